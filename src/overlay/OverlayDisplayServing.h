#pragma once

#include <QWidget>

namespace scryline {

// What the overlay panels need of the display server and its window and compositing
// managers, beyond what the toolkit offers. Windows are the toolkit's native window
// ids. Where there is no such server (the offscreen platform) nothing is installed
// and the panels go without: opaque, no hints, no restacking.
class OverlayDisplayServing {
public:
    virtual ~OverlayDisplayServing() = default;

    // Whether a compositing manager runs, so that see-through pixels are blended.
    virtual bool compositorRunning() = 0;
    // Before the window is first mapped: above other windows, on every desktop, out
    // of the task bar and the pager; a drop shadow only when `hasShadow`.
    virtual void setDesktopHints(WId window, bool hasShadow) = 0;
    // Maps the window now, ahead of the toolkit's showing it.
    virtual void map(WId window) = 0;
    // The same states asked of the window manager for a window it already manages.
    virtual void requestDesktopStates(WId window) = 0;
    // Puts `window` directly below the top-level window (or its frame) holding `other`.
    virtual void stackBelow(WId window, WId other) = 0;
    // Returns once the server has handled every request sent before.
    virtual void roundTrip() = 0;
};

} // namespace scryline
