#pragma once

#include <functional>

class QWindow;

namespace scryline {

// How a closed overlay panel leaves the screen: the window system's one way off the
// screen for our windows, which keeps the record of which of them are out of sight.
// A compositing manager may fade a window that is unmapped in sight out for a good
// while, where a capture that begins meanwhile would see it; a window moved beyond
// every monitor is gone from its next frame. Main thread.
class OverlayLeaving {
public:
    virtual ~OverlayLeaving() = default;

    // Takes the shown `window`, one that no window manager places, off the screen for
    // good: moved beyond every monitor, where `afterMove` runs once it has been asked
    // to stand there (it brings whatever its owner keeps of the window's place in step,
    // and returns once the window system has done what was asked of it); its place is
    // followed as one our windows left, which every capture waits for; and `goes`
    // (which hides it) runs once, when that place has been drawn anew or is no longer
    // followed, or once the window has been put back, hidden or deleted meanwhile: a
    // closed panel never comes back. `goes` may run after the caller has gone. False
    // where the place cannot be followed: nothing is done, neither runs, and the caller
    // hides the window at once.
    virtual bool leave(QWindow &window, std::function<void()> afterMove, std::function<void()> goes) = 0;
};

} // namespace scryline
