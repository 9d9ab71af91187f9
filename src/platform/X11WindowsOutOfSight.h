#pragma once

#include <QPoint>
#include <QPointer>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace scryline {

// A shown window of ours taken out of sight while it stays mapped, and what brings it
// back as it stood.
struct X11OutOfSight {
    // Who took it away: a leaving, which hides it once its place has been drawn anew,
    // or a capture, which brings it back once it is over.
    enum class Taker { leaving, capture };

    QPointer<QWindow> window;
    // Where a popup stood before it was moved away.
    QPoint position;
    // The window manager's frame round it (or the window itself, for a leaving window
    // without one), shaped to nothing; none for a popup.
    xcb_window_t shaped = XCB_NONE;
    // The opacity the shaped window had before, which it gets back; none where it had
    // none.
    std::optional<uint32_t> opacity;
    // Whether the screen still shows the shaped window where it stood: a compositor
    // may draw a window whole whatever its frame's shape. Empty for a popup. It reads
    // the screen through round trips only, and may be asked on any thread.
    std::function<bool()> stillShown;
    Taker taker = Taker::capture;
    // Which taking away it is, given by X11WindowsOutOfSight::hold(): a window that was
    // brought back may be taken away again before what waits for the first one comes.
    quint64 serial = 0;
};

// The windows of ours that are out of sight while mapped until their place is drawn
// anew (a leaving) or until the capture that took them away is over, each with what
// brings it back. The capture's hiding and the leaving of our windows both keep them
// here, so that each asks the other's windows of one list: a window that leaves in its
// place is neither taken away nor brought back by a capture. Main thread.
class X11WindowsOutOfSight {
public:
    // Keeps `outOfSight` until released; returns the serial it goes by.
    quint64 hold(X11OutOfSight outOfSight);
    // The one that goes by `serial`, while it is held; valid until the next change.
    X11OutOfSight *find(quint64 serial);
    // Lets go of the one that goes by `serial`; none where it is no longer held.
    std::optional<X11OutOfSight> release(quint64 serial);
    // Lets go of the first leaving of `window` still held; none where there is none.
    std::optional<X11OutOfSight> releaseLeaving(const QWindow *window);
    // Those that a capture took away, oldest first.
    std::vector<X11OutOfSight> takenByCapture() const;
    // Lets go of every one that a capture took away, and returns them, oldest first.
    std::vector<X11OutOfSight> releaseTakenByCapture();
    // Whether `window` is on its way off the screen by its owner's hand: held as a
    // leaving, until it is hidden, stays, or its owner lets go of it.
    bool isLeaving(const QWindow *window) const;
    // Whether `window` is leaving in its place: shaped to nothing, its geometry still on
    // a monitor, until it is hidden or stays. A capture neither takes it away nor
    // brings it back, and its hiding is no departure of its own.
    bool leavesInPlace(const QWindow *window) const;

private:
    std::vector<X11OutOfSight> m_windows;
    quint64 m_serial = 0;
};

} // namespace scryline
