#pragma once

#include "capture/GlobalHotKeyServing.h"
#include "model/HotKey.h"

#include <QString>

#include <optional>

namespace scryline::CaptureHotKey {

// The capture shortcut's identity among the process's hot keys.
inline constexpr HotKeyIdentity identity{fourCharCode("SCRY"), 1};

// The key symbol registered for a shortcut key, looked up upper-cased: the letters
// A to Z, the digits 0 to 9 and = - ] [ ' ; \ , / . ` (47 keys). Every other key,
// Return, Tab, Space, Escape, function, arrow and keypad keys and letters beyond
// ASCII included, has none and cannot be a capture shortcut.
std::optional<quint32> keysym(const QString &key);

// The modifier bits of a shortcut: cmd → Super, alt → Alt, ctrl → Control,
// shift → Shift. No modifiers registers the bare key.
quint16 modifiers(const HotKey &hotKey);

} // namespace scryline::CaptureHotKey
