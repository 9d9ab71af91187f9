#pragma once

#include "capture/WindowDepartures.h"
#include "platform/VisibleWindowHider.h"
#include "platform/X11RepaintWatcher.h"
#include "platform/X11WindowsOutOfSight.h"
#include "ui/kit/WindowLeaving.h"

#include <QWindow>

#include <functional>
#include <memory>
#include <optional>

namespace scryline {

// Takes the shown `window` out of sight at once without unmapping it, as a leaving
// takes our windows off the screen, so that a compositing manager draws its place anew
// in its next frame without a fade: a popup is moved beyond every monitor, holding its
// grabs; a window that the window manager frames has its frame shaped to nothing, its
// shadow gone first, and keeps the keyboard. Returns once the server has done so, what
// brings it back, taken by a capture; none for a window without a frame (nothing is
// done). Main thread.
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
// without it. Otherwise a framed window that has left is hidden once no capture holds
// the screen, its frame unmapped with it while it still shows nothing, whatever the
// window manager does to the frame as it lets go. Without a compositing manager an
// unmapped window shows nothing of itself: nothing is done.
class X11WindowLeaving final : public WindowLeaving {
public:
    explicit X11WindowLeaving(std::shared_ptr<VisibleWindowHider> hider = VisibleWindowHider::shared(),
        std::shared_ptr<ScreenRepaintWatching> repaints = X11RepaintWatcher::shared());
    ~X11WindowLeaving() override;
    X11WindowLeaving(const X11WindowLeaving &) = delete;
    X11WindowLeaving &operator=(const X11WindowLeaving &) = delete;

    bool leave(QWidget &window, std::function<void()> hide) override;
    void stay(QWidget &window) override;
    // Withdraws the shown `window` (the popover, for its owner): moved beyond every
    // monitor at once, where a compositing manager draws its place anew at once, with
    // or without one, its grabs kept, held among our windows out of sight as a
    // withdrawal and its place followed among the departures, and hidden through `hide`
    // once that place has been drawn anew, if it still stands away and is still being
    // withdrawn then, or if it was hidden meanwhile (the toolkit closes its popups by
    // itself) and is still being withdrawn. Ended meanwhile (it opens anew:
    // endWithdrawals()), or put back in its place, it is left as it is. False where the
    // place cannot be followed: nothing is done or held. Main thread.
    bool withdraw(QWindow &window, std::function<void()> hide);
    // Ends every withdrawal under way: the windows stay where their owner places them.
    void endWithdrawals();
    // Takes the shown `window`, one that no window manager places (a closed overlay),
    // off the screen for good: moved beyond every monitor at once, `afterMove` run
    // once it has been asked to stand there (returning once the server has done so),
    // held among our windows out of sight as leaving and its place followed among the
    // departures, and hidden through `goes` once that place has been drawn anew or is
    // no longer followed, or once it was put back, hidden or deleted meanwhile. Unlike
    // leave(), whether a compositing manager runs or not. False where the place cannot
    // be followed: nothing is done or held. Main thread.
    bool leaveForGood(QWindow &window, std::function<void()> afterMove, std::function<void()> goes);
    // From our windows out of sight: a popup withdrawn by its owner is leaving too.
    bool isLeaving(const QWidget &window) const override;

private:
    // Puts `leaving` back on the screen as it stood, where it is still shown.
    static void putBack(const X11OutOfSight &leaving);

    std::shared_ptr<VisibleWindowHider> m_hider;
    std::shared_ptr<ScreenRepaintWatching> m_repaints;
    // Our windows out of sight, the hider's: those on their way off the screen are
    // kept there until hidden or put back.
    std::shared_ptr<X11WindowsOutOfSight> m_outOfSight;
};

} // namespace scryline
