#pragma once

#include "account/AuthenticationRecords.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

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

// `laptop` or `desktop` from hostname1's chassis word (a tablet counts as a laptop);
// a word that does not decide (absent, blank, server, vm, …) leaves it to the
// battery test, which runs only then.
DeviceKind kind(const std::optional<QString> &chassis, const std::function<bool()> &hasInternalBattery);

// "<NAME> <VERSION_ID>" from os-release text (NAME defaults to "Linux", a missing
// VERSION_ID is left out), cleaned like a name and bounded to 32 scalars.
QString osVersion(const std::optional<QByteArray> &osRelease);

} // namespace DeviceMetadata

} // namespace scryline
