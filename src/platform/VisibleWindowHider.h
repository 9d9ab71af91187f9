#pragma once

#include "base/Clock.h"
#include "capture/CaptureRepaintWait.h"
#include "capture/CaptureWindowHiding.h"
#include "capture/ScreenRepaintWatching.h"
#include "capture/WindowDepartures.h"
#include "platform/X11RepaintWatcher.h"
#include "platform/X11WindowsOutOfSight.h"

#include <QPointer>
#include <QWindow>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace scryline {

// Hides every visible top-level window of this process, except those that bypass
// the window manager (the tray icon embedded in the desktop's panel) and those that
// stand beyond every monitor, waits until the server has unmapped them and what they
// covered has been drawn again (by the windows below, or by a compositing manager),
// at most the settle time (or until the deadline of the capture it is a part of), and
// shows them again afterwards. A popup of ours that had the keyboard is brought back only
// once the toolkit has taken the keyboard for gone, so that the toolkit does not
// close it when it is already back. A window closed or deleted
// meanwhile stays away; the one that was active is active again once the window
// manager gives it the keyboard back.
//
// Under a compositing manager, which may fade an unmapped window out for longer than
// the wait, in sight, popups and framed windows are not unmapped but taken out of sight
// as a leaving takes them off the screen (x11TakeOutOfSight()), which the compositor
// draws at its next frame without a fade; they come back the same way, at their place,
// whole, and the one that had the keyboard has kept it.
//
// A top-level window of this process first shown while a capture holds our windows (the
// popover, the configuration window, the tray menu, a tool tip) is taken away as the
// others were as soon as it is shown, its place followed in the capture's wait, and
// comes back with them.
//
// A top-level window of this process that left a monitor shortly before the capture
// (closed, hidden) may still show where it stood: a compositing manager may be fading
// it out, a program below may not have repainted yet. From its hiding on, its place is
// followed until drawn anew (at most `departureMemory`), and the capture waits for it
// too, within the same settle time.
class VisibleWindowHider final : public CaptureWindowHiding {
public:
    explicit VisibleWindowHider(std::shared_ptr<ScreenRepaintWatching> repaints = X11RepaintWatcher::shared(),
        Duration settleTime = defaultSettleTime, Clock &clock = Clock::system(),
        Duration departureMemory = WindowDepartures::defaultMemory);
    ~VisibleWindowHider() override;
    VisibleWindowHider(const VisibleWindowHider &) = delete;
    VisibleWindowHider &operator=(const VisibleWindowHider &) = delete;

    // The process's hider: overlapping captures share its nesting.
    static std::shared_ptr<VisibleWindowHider> shared();

    using CaptureWindowHiding::hideForCapture;
    QCoro::Task<void> hideForCapture(std::optional<Clock::Instant> deadline) override;
    void showAgain() override;
    std::optional<QRegion> notDrawnAgain() const override;
    QRegion windowsArea() const override;

    // The places our windows left lately, which every capture waits for: a window that
    // leaves the screen by other means than being hidden (moved off every monitor,
    // shaped to nothing) is told of there by the leaving of our windows
    // (X11WindowLeaving). Main thread.
    std::shared_ptr<WindowDepartures> departures() const { return m_departures; }
    // Our windows out of sight while mapped: those this hider took away for a capture,
    // and those leaving the screen by their owner's hand through the leaving of our
    // windows (popups, the popover being withdrawn, closed overlays, framed windows).
    // Those among them that leave in their place (shaped to nothing, their geometry
    // still on a monitor) a capture neither takes away nor shows again, and their
    // hiding is no departure of their own. Main thread.
    std::shared_ptr<X11WindowsOutOfSight> outOfSight() const { return m_outOfSight; }
    // Runs `done` once no capture holds our windows: now, or once the outermost one has
    // shown them again. Main thread.
    void whenNoCapture(std::function<void()> done);

private:
    std::shared_ptr<ScreenRepaintWatching> m_repaints;
    Duration m_settleTime;
    Clock &m_clock;
    int m_depth = 0;
    // The windows the outermost capture unmapped.
    std::vector<QPointer<QWindow>> m_hidden;
    // Those it took out of sight instead, mapped as they are, and the windows leaving
    // in their place by their owners' hand.
    std::shared_ptr<X11WindowsOutOfSight> m_outOfSight = std::make_shared<X11WindowsOutOfSight>();
    // The one of them that had the keyboard.
    QPointer<QWindow> m_focused;
    // Of the outermost capture, when an open popup of ours was among the windows:
    // follows the toolkit until it has let the popup's keyboard go.
    struct KeyboardHandOver;
    std::shared_ptr<KeyboardHandOver> m_handOver;
    // Of the outermost capture.
    CaptureRepaintWait m_wait;
    // Of the outermost capture: cancelled once its windows are off the screen (its
    // wait over, and those that still showed then unmapped and waited for), or once it
    // is over. Nested captures wait for it.
    CancelToken m_settled;
    // The places our windows left lately, and what tells of each window leaving.
    std::shared_ptr<WindowDepartures> m_departures;
    class DepartureHook;
    std::unique_ptr<DepartureHook> m_departureHook;
    // Set while the capture takes the windows away itself.
    bool m_takingAway = false;
    // Counts the outermost captures: one that resumes after its windows were shown
    // again, and another capture began, has nothing left to do with them.
    quint64 m_round = 0;
    // Takes `window`, shown while the capture that went by `round` holds our windows,
    // away as that capture took the others, its place followed in the capture's wait.
    void takeAwayShownMidCapture(QPointer<QWindow> window, quint64 round);
    // Unmaps the windows taken out of sight that the screen still shows once their
    // place was told drawn, and waits for their place anew until `deadline`.
    QCoro::Task<void> hideWhereStillShown(Clock::Instant deadline);
    // Where the frames of the windows it unmapped stood.
    std::vector<std::pair<QPointer<QWindow>, QPoint>> m_framePositions;
    // What waits for the outermost capture to end.
    std::vector<std::function<void()>> m_whenNoCapture;
};

} // namespace scryline
