#pragma once

#include "platform/X11RepaintServer.h"

#include <QTimer>

#include <chrono>
#include <optional>
#include <utility>
#include <vector>

namespace scryline {

// Without a compositing manager: what our windows uncover is drawn on the screen
// itself, by the server and by the programs of the windows below.
//
// The area goes through two moments: until the server has taken our windows away,
// whatever it draws there may be its own fill of what they uncover with the
// background of the window below; from then on, only drawing counts. A window whose
// program repaints what is uncovered usually has a background that the server fills at
// once, before the program draws its content, later or much later: the fill counts
// for nothing. A window without a background gets no fill, and our window's pixels
// stay where it stood until its program draws. Only where nobody repaints (the window
// manager's decorations, a bare desktop) is the server's fill what stays, and where
// the server keeps a window's contents (backing store, as image viewers ask for): it
// puts them back itself, and the window's program, never told, draws nothing.
//
// Where the server's fill ends is told by a mark the toolkit sends right after the
// requests that take our windows away: the server does them in that order, and a
// program below can only draw once it has heard of what was uncovered, after the
// fill. A program that draws at once may well draw before this connection could ask
// the server anything, so nothing made later than the mark is taken for the fill.
// The toolkit may have sent the requests before the mark could follow them, and a
// program may even draw before the mark: the server fills each uncovered pixel once,
// so whatever is drawn again over the fill is a program's drawing.
//
// A window the window manager manages is taken away in two steps: the program unmaps
// its window, and the window manager, once it has heard of that, takes the frame
// around it away. Until the last of the frames has gone, whatever the server draws
// there is still of the first moment: the fill ends where this connection asks the
// server once it is told that the last frame went.
//
// A program's first drawing after the fill need not be its page: many clear all of
// their window first and then draw what it holds, part after part (a text that
// answers an exposure), or move what they drew before with a copy of their window's
// own pixels, the fill among them, before they read that a part was uncovered (a log
// that scrolls). So a part counts as drawn once a program has drawn it twice since
// the fill, or once and the programs have then drawn no part of the area for the
// first or the second time for a moment: they have drawn what they were going to.
class X11UncoveredAreaWatch final : public X11AreaWatch {
public:
    X11UncoveredAreaWatch(std::shared_ptr<X11RepaintServer> server, xcb_damage_damage_t damage,
        const std::vector<X11WatchedWindow> &windows, std::function<void()> repainted);

    void windowsGone() override;
    QRegion notYetDrawn() const override;
    bool waitsFor(xcb_window_t window) const override;
    void leftTheScreen(xcb_window_t window, bool moved) override;
    void drawn(xcb_damage_damage_t damage, const QRect &rect, const xcb_generic_event_t &event) override;
    void marked() override { m_markSeen = true; }

protected:
    bool isDrawn() const override;

private:
    using TimePoint = std::chrono::steady_clock::time_point;

    // A program drew `drawing` (root coordinates) since the fill.
    void drawnByAProgram(const QRegion &drawing);
    // Whether some part drawn once waits for the programs' drawing of the area to rest.
    bool resting(TimePoint now) const;
    // Wakes the watch when that rest ends.
    void awaitRest();

    // Whether what the server draws now may still be its fill.
    bool filling(const xcb_generic_event_t &event) const;
    // The windows and their frames are gone: every event up to here is read, and the
    // server's own painting is taken into account. The callback may end this watch.
    void settle();

    // What no program has drawn since the fill.
    QRegion m_pending;
    // What a program has drawn once since and not again, and when a program last drew
    // a part for the first or the second time.
    QRegion m_once;
    std::optional<TimePoint> m_lastProgress;
    QTimer m_rest;
    // The window manager's frames around the windows that it has not taken away yet.
    std::vector<xcb_window_t> m_framesUp;
    // What the server drew before it had taken the windows away.
    QRegion m_filled;
    // Since the last of the frames went (at once where there are none): what was drawn
    // there so far, which the server's fill covers once.
    bool m_uncovering = false;
    QRegion m_drawnSinceUncovered;
    bool m_windowsGone = false;
    bool m_settled = false;
    bool m_markSeen = false;
    // Without a mark: the request of this connection's after which only drawing counts.
    std::optional<uint32_t> m_gone;
};

} // namespace scryline
