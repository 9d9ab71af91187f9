#pragma once

#include "menubar/PopoverWindowing.h"
#include "platform/VisibleWindowHider.h"
#include "platform/X11WindowLeaving.h"

#include <memory>

namespace scryline {

// The popover's window-system side on X11. Withdrawing takes the window off the
// screen through the leaving of our windows (X11WindowLeaving::withdraw()), held among
// our windows out of sight as a withdrawal, which is a leaving to every owner that asks
// (the popover's own window too): moved beyond every monitor, its
// place followed (every capture that begins meanwhile waits for it, and paints over
// what is not drawn at its deadline), and hidden once that place has been drawn anew.
// The desktop's active window is followed through the root's _NET_ACTIVE_WINDOW on a
// connection of its own, read on the main thread's event loop: a change to a window
// that is not one of ours is reported, unless it is the window that was active when
// the popover opened (a change to none is not reported either: window managers report
// none in passing, and then the same window again).
class X11PopoverWindowing final : public PopoverWindowing {
    Q_OBJECT

public:
    // Our windows leave through `windows`' departures and its list of windows out of
    // sight, which a capture asks too. Without it, a withdrawn window is hidden at once.
    explicit X11PopoverWindowing(std::shared_ptr<VisibleWindowHider> windows, QObject *parent = nullptr);
    ~X11PopoverWindowing() override;

    QCoro::Task<void> withdraw(QWindow *window, std::function<void()> hide) override;
    void popoverWillOpen() override;

    // The desktop's active window as this side last read it (none before the first
    // reading or without a server): once it shows a value, whatever that change
    // reported has been reported.
    WId activeWindow() const;

private:
    struct ActiveWindowFollower;

    // Our windows' one way off the screen, whose record of our windows out of sight
    // holds the withdrawals under way until the popover opens anew.
    std::unique_ptr<X11WindowLeaving> m_leaving;
    std::shared_ptr<X11WindowsOutOfSight> m_outOfSight;
    std::unique_ptr<ActiveWindowFollower> m_follower;
};

} // namespace scryline
