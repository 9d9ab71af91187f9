#pragma once

#include <QtGlobal>

#include <optional>

namespace scryline {

// What the keyboard layout puts on a physical key: its symbol without Shift or any
// other level, so that Shift+1 reads as the key 1 and not as "!".
class KeyboardLayoutReading {
public:
    virtual ~KeyboardLayoutReading() = default;
    // The X key symbol of `keycode` in the first group at the first level; absent
    // for a key the layout leaves empty or without a window system.
    virtual std::optional<quint32> unshiftedKeysym(quint32 keycode) const = 0;
};

} // namespace scryline
