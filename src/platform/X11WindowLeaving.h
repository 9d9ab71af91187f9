#pragma once

#include "capture/WindowDepartures.h"
#include "platform/VisibleWindowHider.h"
#include "platform/X11RepaintWatcher.h"
#include "ui/kit/WindowLeaving.h"

#include <QPointer>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace scryline {

// Moves the shown `window` beyond every monitor, where a compositing manager draws its
// place anew at once, follows that place among `departures` and hides the window,
// through `hide`, once it has been drawn anew, unless the window has been put back on
// the screen by then. False where the place cannot be followed: nothing is done.
// Main thread.
bool x11MoveAwayBeforeHiding(WindowDepartures &departures, QWindow &window, std::function<void()> hide);

// A shown window of ours taken out of sight while it stays mapped, and what brings it
// back as it stood.
struct X11OutOfSight {
    QPointer<QWindow> window;
    // Where a popup stood before it was moved away.
    QPoint position;
    // The window manager's frame round it, shaped to nothing, for a framed window.
    xcb_window_t shaped = XCB_NONE;
    // The opacity that frame had before, which it gets back; none where it had none.
    std::optional<uint32_t> opacity;
    // Whether the screen still shows the framed window where it stood: a compositor
    // may draw a window whole whatever its frame's shape. Empty for a popup.
    std::function<bool()> stillShown;
};

// Takes the shown `window` out of sight at once without unmapping it, as a leaving
// takes our windows off the screen, so that a compositing manager draws its place anew
// in its next frame without a fade: a popup is moved beyond every monitor, holding its
// grabs; a window that the window manager frames has its frame shaped to nothing, its
// shadow gone first, and keeps the keyboard. Returns once the server has done so; none
// for a window without a frame (nothing is done). Main thread.
std::optional<X11OutOfSight> x11TakeOutOfSight(QWindow &window);
// Brings back a window taken out of sight, where it is still shown: at its place,
// whole, with its shadow. Main thread.
void x11BringBack(const X11OutOfSight &outOfSight);

// Our windows leave the screen on X11 under a compositing manager without its fade,
// through the departures of `hider`: a window that bypasses the window manager (a
// popup) lets go of the toolkit's keyboard and pointer grabs and is moved beyond every
// monitor; one that the window manager frames (which keeps part of a window on the
// screen wherever it is asked to stand) has its frame shaped to nothing, which the
// compositor takes at its next frame, without a fade. A compositor may draw the frame
// whole whatever its shape: where the window still shows once its place has been
// drawn, it has not left, and it is hidden then, its place followed until drawn
// without it. Without a compositing manager an unmapped window shows nothing of
// itself: nothing is done.
class X11WindowLeaving final : public WindowLeaving {
public:
    explicit X11WindowLeaving(std::shared_ptr<VisibleWindowHider> hider = VisibleWindowHider::shared(),
        std::shared_ptr<X11RepaintWatcher> repaints = X11RepaintWatcher::shared());
    ~X11WindowLeaving() override;
    X11WindowLeaving(const X11WindowLeaving &) = delete;
    X11WindowLeaving &operator=(const X11WindowLeaving &) = delete;

    bool leave(QWidget &window, std::function<void()> hide) override;
    void stay(QWidget &window) override;

private:
    // A window on its way off the screen.
    struct Leaving {
        QPointer<QWindow> window;
        // Where it stood, for a popup moved away.
        QPoint position;
        // The top-level window shaped to nothing, for one that was shaped.
        xcb_window_t shaped = XCB_NONE;
        // Which leaving of the window it is: the hide of an earlier one that it stayed
        // through, which may still come, is not this one's.
        quint64 serial = 0;
        // The opacity the shaped window had before, which it gets back.
        std::shared_ptr<std::optional<uint32_t>> opacity = std::make_shared<std::optional<uint32_t>>();
    };
    using LeavingWindows = std::vector<Leaving>;

    // Puts `leaving` back on the screen as it stood, where it is still shown.
    void putBack(const Leaving &leaving);

    std::shared_ptr<VisibleWindowHider> m_hider;
    std::shared_ptr<X11RepaintWatcher> m_repaints;
    // Shared with the hides to come: a window that stays is taken out.
    std::shared_ptr<LeavingWindows> m_leaving = std::make_shared<LeavingWindows>();
    quint64 m_serial = 0;
};

} // namespace scryline
