#pragma once

#include "overlay/OverlayDisplayServing.h"

namespace scryline {

// The overlay panels' window hints, stacking and compositor check over the toolkit's
// own X connection (EWMH). Without an X connection every call does nothing and no
// compositor runs.
class X11OverlayDisplay final : public OverlayDisplayServing {
public:
    bool compositorRunning() override;
    void setDesktopHints(WId window, bool hasShadow) override;
    void map(WId window) override;
    void requestDesktopStates(WId window) override;
    void stackBelow(WId window, WId other) override;
    void roundTrip() override;
};

} // namespace scryline
