#pragma once

#include "base/Cancellation.h"
#include "base/Clock.h"
#include "capture/ScreenRepaintWatching.h"

#include <QRegion>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class QWindow;

namespace scryline {

// The places on the screen that windows of ours left lately (closed, hidden), each
// followed from before its windows went until the window system has drawn it anew
// without them. A compositing manager may fade a window out for a good while after it
// is unmapped, and a program below repaints what it uncovered only some time later:
// until then, what shows there is still ours, and a capture that begins meanwhile
// waits for it as it waits for the windows it takes away itself. A place is forgotten
// once drawn, or once `memory` has passed since its windows went. Main thread.
class WindowDepartures {
public:
    // How long a place is followed at most: until then a capture waits for what is not
    // drawn of it and paints over what is left, after that neither. A window's fade is
    // a desktop's setting: picom's default takes about 350 ms, a slow one a second or
    // more, drawn late on a busy machine. Three seconds cover those. A place that takes
    // longer (a page that keeps drawing all of where a window faded, which is not told
    // from a fade) is no longer waited for after that.
    static constexpr std::chrono::milliseconds defaultMemory{3000};

    // One place left, followed until drawn anew.
    class Place {
    public:
        // What its windows took up (device pixels of the root) as they went.
        QRegion area() const { return m_area; }
        // What the window system has not drawn anew of it so far, or where a window
        // that was unmapped may still be fading out; empty once drawn.
        QRegion notYetDrawn() const;
        // Cancelled once the place has been drawn anew.
        CancelToken drawn() const { return m_drawn; }

    private:
        friend class WindowDepartures;
        // Reports the place drawn anew. None once drawn, and for a moment while windows
        // that still showed there are about to be followed anew.
        std::unique_ptr<ScreenRepaintWatching::Watch> m_watch;
        QRegion m_area;
        Clock::Instant m_left{};
        CancelToken m_drawn;
        bool m_gone = false;
    };
    using Places = std::vector<std::shared_ptr<const Place>>;

    // Without `repaints`, nothing is followed.
    WindowDepartures(std::shared_ptr<ScreenRepaintWatching> repaints, Clock &clock, Duration memory = defaultMemory);
    ~WindowDepartures();
    WindowDepartures(const WindowDepartures &) = delete;
    WindowDepartures &operator=(const WindowDepartures &) = delete;

    // `windows` are about to leave the screen: call it while they are still shown.
    // Their place is followed from now on; say once they have gone (left()). Returns
    // the place, for whoever must know when it is drawn anew; none when nothing is
    // followed (the window system cannot tell, or the windows showed nowhere).
    std::shared_ptr<const Place> leaving(const std::vector<WId> &windows);
    // The windows given to leaving() so far have been taken off the screen (the
    // requests that take them away are sent).
    void left();
    // Takes `windows` off the screen without the fade a compositing manager may give
    // one that is unmapped in sight: `moveAway` moves them beyond every monitor and
    // returns once the window system has done so, their place is followed as one
    // they left, and `hide` unmaps them once it has been drawn anew, or once it is no
    // longer followed: unmapped before a compositor has drawn a frame that took in
    // the move, a window may still be faded out where it stood. `hide` runs even if
    // these departures have gone by then. Whether it took that way: where the place
    // cannot be followed, neither is called.
    // A window system may draw the place anew with the windows still in it, where it
    // does not take them away as `moveAway` asked: where the place is drawn and
    // `stillShown` says that the windows still show there, they have not left. They
    // are then hidden at once, their place followed on from before the hide, and it
    // counts as drawn only once it has been drawn anew without them.
    bool leaveBeforeHiding(const std::vector<WId> &windows, const std::function<void()> &moveAway,
        std::function<void()> hide, std::function<bool()> stillShown = {});
    // Takes the shown `window` off the screen as leaveBeforeHiding() does, beyond every
    // monitor (CaptureWindowHiding::awayFromTheScreen()): `afterMove` runs once the
    // window has been asked to stand there, brings whatever its owner keeps of the
    // window's place in step, and returns once the window system has done what the
    // toolkit asked of it; `hide` runs once the place
    // has been drawn anew, or is no longer followed, if the window still stands away
    // then. Put back on the screen by its owner meanwhile, hidden or deleted, it is left
    // as it is, and `leftAlone` runs instead. False where the place cannot be followed:
    // nothing is done, neither is called.
    bool moveAwayBeforeHiding(QWindow &window, const std::function<void()> &afterMove, std::function<void()> hide,
        std::function<void()> leftAlone = {});
    // The places whose windows went less than `memory` ago and that are not drawn
    // anew yet, for a capture that begins now. They are followed on while anyone
    // holds them.
    Places recent();
    // How long a place is followed at most.
    Duration memory() const { return m_memory; }

private:
    struct Followed;

    // leaving(), with what to do once the place is no longer followed, and, for
    // windows taken away while still mapped, whether they still show there once it is
    // drawn.
    std::shared_ptr<const Place> follow(
        const std::vector<WId> &windows, std::function<void()> forgotten, std::function<bool()> stillShown);

    std::shared_ptr<ScreenRepaintWatching> m_repaints;
    Clock &m_clock;
    Duration m_memory;
    // Shared with the waits that forget each place when its time is up.
    std::shared_ptr<Followed> m_followed;
};

} // namespace scryline
