#pragma once

#include "account/AuthenticationRecords.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace scryline {

// What this computer tells the account service about itself when it signs in or
// takes an account over.
struct DeviceRegistration {
    QString identifier; // stable across runs
    QString name;       // display name
    DeviceKind kind;
    QString osVersion;  // operating system and version, such as "Debian GNU/Linux 12"

    // Identifier of 16 to 64 characters (grapheme clusters), a name of 1 to 60
    // Unicode scalars, a known kind and a version of 1 to 32 Unicode scalars.
    bool isComplete() const;

    bool operator==(const DeviceRegistration &) const = default;
};

// How the account code asks for this computer's registration.
class DeviceIdentifying {
public:
    virtual ~DeviceIdentifying() = default;
    // Throws AuthenticationError(unavailable) when the identifier cannot be read or stored.
    virtual DeviceRegistration registration() = 0;
};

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

// Keeps this computer's identifier. The identifier is not a secret, only a stable
// name, so a store may be a plain private file where no secret store exists.
class DeviceIdentifierStore {
public:
    virtual ~DeviceIdentifierStore() = default;
    // The stored identifier or nothing; throws AuthenticationError(unavailable) when
    // the store fails or holds something that is not a non-empty UTF-8 text.
    virtual std::optional<QString> load() = 0;
    // Throws AuthenticationError(unavailable) when the store fails.
    virtual void save(const QString &identifier) = 0;
};

// Pure rules that turn raw facts into registration values.
namespace DeviceMetadata {

inline constexpr qsizetype maximumNameLength = 60;      // Unicode scalars
inline constexpr qsizetype maximumOsVersionLength = 32; // Unicode scalars
inline constexpr char fallbackName[] = "Computer";
inline constexpr char fallbackOsName[] = "Linux";

// Control and format characters become spaces, white-space runs one space with none
// at either end, then whole characters are kept from the front while their scalars
// total at most 60. An absent or emptied name gives the fallback name.
QString sanitizeName(const std::optional<QString> &rawName);

// The kind from hostname1's chassis word; a word that does not decide (absent,
// blank, server, vm, …) leaves it to the battery test, which runs only then.
DeviceKind kind(const std::optional<QString> &chassis, const std::function<bool()> &hasInternalBattery);

// True when one supply is a battery of the system itself (not of a mouse or a
// keyboard, whose scope is "Device").
bool hasInternalBattery(const std::vector<PowerSupply> &supplies);

// "<NAME> <VERSION_ID>" from os-release text (NAME defaults to "Linux", a missing
// VERSION_ID is left out), cleaned like a name and bounded to 32 scalars.
QString osVersion(const std::optional<QByteArray> &osRelease);

} // namespace DeviceMetadata

} // namespace scryline
