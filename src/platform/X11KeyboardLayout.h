#pragma once

#include "ui/settings/KeyboardLayoutReading.h"

#include <memory>

namespace scryline {

// The keyboard mapping of the application's X connection (xcb-keysyms), read
// afresh for each key so that a layout switch is seen at once.
class X11KeyboardLayout final : public KeyboardLayoutReading {
public:
    std::optional<quint32> unshiftedKeysym(quint32 keycode) const override;
};

} // namespace scryline
