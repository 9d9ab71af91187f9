#pragma once

#include <QPoint>
#include <QPointer>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace scryline {

// How a window of ours leaves the screen by its owner's hand.
enum class X11LeavingKind {
    // It is hidden: through the leaving of our windows, once its place is drawn anew.
    hiding,
    // Its owner withdraws it (the popover before an analysis), and hides it once its
    // place is drawn anew, unless it opens anew meanwhile.
    withdrawal,
};

// A shown window of ours taken out of sight while it stays mapped, why, and what
// brings it back as it stood.
struct X11OutOfSight {
    QPointer<QWindow> window;
    // Where it stood before anything took it away (a popup is moved away).
    QPoint position;
    // The window manager's frame round it (or the window itself, for a leaving window
    // without one), shaped to nothing once `shapedAway`; none for a popup.
    xcb_window_t shaped = XCB_NONE;
    // Whether `shaped` has been shaped to nothing, and `opacity` holds what it had
    // before: the opacity it gets back, whoever took it away first.
    bool shapedAway = false;
    // The opacity the shaped window had before it was first taken away; none where it
    // had none.
    std::optional<uint32_t> opacity;
    // Whether the screen still shows the shaped window where it stood: a compositor
    // may draw a window whole whatever its frame's shape. Taken while the window was
    // whole; empty for a popup. It reads the screen through round trips only, and may
    // be asked on any thread.
    std::function<bool()> stillShown;
    // Why it is out of sight, each by the serial of its taking away (none: not for that
    // reason). A capture brings it back once it is over; a leaving, by its owner's hand,
    // hides it once its place has been drawn anew, or brings it back if it stays. A
    // window may be out of sight for both: it comes back only once neither holds it.
    quint64 capture = 0;
    quint64 leaving = 0;
    // What the leaving under way is.
    X11LeavingKind leavingKind = X11LeavingKind::hiding;

    // Whether it leaves in its place: shaped to nothing, its geometry still on a
    // monitor (a popup leaves beyond every monitor instead).
    bool leavesInPlace() const { return leaving != 0 && shaped != XCB_NONE; }
};

// The one record of which windows of ours are out of sight while mapped, and why: taken
// away by a capture until it is over, or leaving by their owner's hand until their
// place is drawn anew (a framed window shaped to nothing where it stands, a popup moved
// beyond every monitor, the popover being withdrawn among them). A window has one entry
// whatever took it away, so that it comes back as it stood before the first of them:
// a window that a capture took away and that then leaves stays away after the capture,
// and a window that stays while a capture holds it comes back with the capture. Each
// taking away goes by a serial of its own: a window that was brought back may be taken
// away again before what waits for the first one comes. Main thread.
class X11WindowsOutOfSight {
public:
    // A capture takes `outOfSight` away; returns the serial the taking goes by. A
    // window already out of sight keeps what brings it back from before.
    quint64 takeForCapture(X11OutOfSight outOfSight);
    // The window the capture that goes by `serial` took away, while it holds it; valid
    // until the next change.
    X11OutOfSight *takenByCapture(quint64 serial);
    // Those that a capture holds, oldest first.
    std::vector<X11OutOfSight> takenByCapture() const;
    // The capture that goes by `serial` lets go of its window early. Returns what brings
    // it back, no longer held, where nothing else holds it; none otherwise.
    std::optional<X11OutOfSight> bringBackFromCapture(quint64 serial);
    // The capture is over: every capture lets go. Returns those that nothing else holds,
    // no longer held, oldest first, to be brought back; those leaving stay held as
    // leaving.
    std::vector<X11OutOfSight> captureOver();

    // `outOfSight`'s window begins to leave; returns the serial the leaving goes by. A
    // window a capture holds already keeps what brings it back from before the capture
    // (its place, its opacity, the look it had while whole); any other leaving of it
    // ends.
    quint64 beginLeaving(X11OutOfSight outOfSight);
    // The window leaving by `serial`, while that leaving is under way; valid until the
    // next change.
    X11OutOfSight *leaving(quint64 serial);
    // The leaving by `serial` ends (the window stays, is hidden, or its owner lets go).
    // Returns what brings it back, no longer held, where nothing else holds it; none
    // where that leaving is no longer under way, or a capture still holds the window
    // (which brings it back once it is over).
    std::optional<X11OutOfSight> endLeaving(quint64 serial);
    // The serial of `window`'s leaving under way, if any.
    std::optional<quint64> leavingOf(const QWindow *window) const;
    // Ends every withdrawal under way, as endLeaving() does, without bringing anything
    // back: the windows stay where their owner places them now.
    void endWithdrawals();

    // Whether `window` is out of sight while mapped, for any reason.
    bool isOutOfSight(const QWindow *window) const;
    // Whether `window` is on its way off the screen by its owner's hand, a withdrawal
    // too: until it is hidden, stays, or its owner lets go of it.
    bool isLeaving(const QWindow *window) const;
    // Whether `window` is being withdrawn by its owner.
    bool isWithdrawn(const QWindow *window) const;
    // Whether a capture holds `window` out of sight.
    bool isTakenByCapture(const QWindow *window) const;
    // Whether `window` is leaving in its place: shaped to nothing, its geometry still on
    // a monitor, until it is hidden or stays. A capture neither takes it away nor
    // brings it back, and its hiding is no departure of its own.
    bool leavesInPlace(const QWindow *window) const;

private:
    // Why a window is held out of sight: the member that holds the serial of that
    // taking away.
    using Reason = quint64 X11OutOfSight::*;

    // Holds `outOfSight`'s window for `reason` by a new serial: its entry, and whether
    // it was out of sight already (the entry then keeps what brings it back from
    // before, and only the serial for `reason` changes).
    std::pair<X11OutOfSight *, bool> hold(Reason reason, X11OutOfSight outOfSight);
    // The window held for `reason` by `serial`, while it is; valid until the next
    // change.
    X11OutOfSight *heldBy(Reason reason, quint64 serial);
    // Lets go of the window held for `reason` by `serial`: what brings it back, no
    // longer held, where nothing else holds it; none otherwise.
    std::optional<X11OutOfSight> letGo(Reason reason, quint64 serial);
    std::vector<X11OutOfSight>::iterator entryOf(const QWindow *window);
    std::vector<X11OutOfSight>::const_iterator entryOf(const QWindow *window) const;

    std::vector<X11OutOfSight> m_windows;
    quint64 m_serial = 0;
};

} // namespace scryline
