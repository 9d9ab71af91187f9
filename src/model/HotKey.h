#pragma once

#include "base/StrictJson.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace scryline {

// The global keyboard shortcut: up to four modifier flags and one key character.
// Stored and shown as "cmd", "alt", "ctrl", "shift" (in that order) and the key,
// joined by "+"; on X11, cmd is the Super modifier.
struct HotKey {
    bool command = false;
    bool option = false;
    bool control = false;
    bool shift = false;
    // One character; upper-case when it came from parse().
    QString key;

    // Compares all five fields; the key exactly ("e" and "E" differ).
    bool operator==(const HotKey &) const = default;

    // "cmd+alt+E": the set modifiers in fixed order, then the key upper-cased.
    QString displayValue() const;

    // Reads the text form back, forgiving blanks, letter case, empty pieces and
    // repeated modifiers. Throws SettingsValidationError::invalidHotKey for any text
    // that is not at least one known modifier followed by one letter or number.
    static HotKey parse(const QString &text);

    // The key that `text` names, in the one form a shortcut keeps it: upper-cased and
    // composed (NFC), so that a letter typed with a combining accent and the same
    // letter precomposed are one key. Absent unless that is exactly one letter or
    // number.
    static std::optional<QString> normalizedKey(const QString &text);

    // {"command", "option", "control", "shift", "key"}; all five required.
    QJsonObject toJson() const;
    static HotKey fromJson(const JsonReader &json);
};

} // namespace scryline
