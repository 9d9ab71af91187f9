#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace scryline {

// One entry of /sys/class/power_supply.
struct PowerSupply {
    QString type;  // "Battery", "Mains", "USB", …
    QString scope; // "System", "Device" or empty when the driver does not say
};

// The raw facts a registration is made from, read anew on every call. Every fact
// may be missing; none of them fails.
class SystemFacts {
public:
    virtual ~SystemFacts() = default;

    // The user's chosen name for the computer (hostname1 PrettyHostname).
    virtual std::optional<QString> prettyHostname() const = 0;
    virtual QString hostName() const = 0;
    // hostname1's chassis word: "laptop", "desktop", "tablet", "server", "vm", …
    virtual std::optional<QString> chassis() const = 0;
    virtual std::vector<PowerSupply> powerSupplies() const = 0;
    // The text of os-release(5).
    virtual std::optional<QByteArray> osRelease() const = 0;
};

namespace DeviceMetadata {
// True when one supply is a battery of the system itself (not of a mouse or a
// keyboard, whose scope is "Device").
bool hasInternalBattery(const std::vector<PowerSupply> &supplies);
} // namespace DeviceMetadata

} // namespace scryline
