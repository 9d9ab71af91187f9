#pragma once

#include "base/Clock.h"
#include "capture/ScreenRepaintWatching.h"
#include "menubar/PopoverWindowing.h"

#include <memory>

namespace scryline {

class VisibleWindowHider;

// The popover's window-system side on X11. Withdrawing hides the window, makes sure
// the server has unmapped it (a round trip on the toolkit's connection, which sent
// the unmap) and waits until what it covered has been drawn again, at most the
// settle time; what is still not drawn of its place then is left to the captures'
// hider of our windows, for the capture that follows to paint over. The desktop's
// active window is followed through the root's
// _NET_ACTIVE_WINDOW on a connection of its own, read on the main thread's event
// loop: a change to a window that is not one of ours is reported, unless it is the
// window that was active when the popover opened (a change to none is not reported
// either: window managers report none in passing, and then the same window again).
class X11PopoverWindowing final : public PopoverWindowing {
    Q_OBJECT

public:
    X11PopoverWindowing(std::shared_ptr<ScreenRepaintWatching> repaints,
        std::shared_ptr<VisibleWindowHider> captureWindows, Duration settleTime, Clock &clock = Clock::system(),
        QObject *parent = nullptr);
    ~X11PopoverWindowing() override;

    QCoro::Task<void> withdraw(QWindow *window, std::function<void()> hide) override;
    void popoverWillOpen() override;

    // The desktop's active window as this side last read it (none before the first
    // reading or without a server): once it shows a value, whatever that change
    // reported has been reported.
    WId activeWindow() const;

private:
    struct ActiveWindowFollower;

    std::shared_ptr<ScreenRepaintWatching> m_repaints;
    std::shared_ptr<VisibleWindowHider> m_captureWindows;
    Duration m_settleTime;
    Clock &m_clock;
    std::unique_ptr<ActiveWindowFollower> m_follower;
};

} // namespace scryline
