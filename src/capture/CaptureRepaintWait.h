#pragma once

#include "base/Cancellation.h"
#include "base/Clock.h"
#include "capture/ScreenRepaintWatching.h"
#include "capture/WindowDepartures.h"

#include <qcoro/qcorotask.h>

#include <QRegion>

#include <memory>
#include <optional>
#include <vector>

namespace scryline {

// How long a capture waits for what some of our windows covered to be drawn again,
// for every part that takes windows off the screen: from the moment the outermost
// capture took them away until the window system has drawn their area anew (followed
// from before they went), and the places that windows of ours left shortly before
// too, and never beyond the capture's deadline. Captures that nest in it share the
// wait: a nested one waits for what is left of it, and goes ahead at once once it is
// over. Main thread.
class CaptureRepaintWait {
public:
    explicit CaptureRepaintWait(Clock &clock) : m_clock(clock) {}
    CaptureRepaintWait(const CaptureRepaintWait &) = delete;
    CaptureRepaintWait &operator=(const CaptureRepaintWait &) = delete;

    // A new wait, over at `deadline` at the latest; one not after now waits for
    // nothing.
    void begin(Clock::Instant deadline);
    // Follows the area `windows` take up with `repaints`: the wait ends once it is
    // drawn again. Call it after begin(), while the windows are still on the screen.
    // Without it the wait lasts its bound.
    void follow(ScreenRepaintWatching &repaints, const std::vector<WId> &windows);
    // Waits also until `places` that windows of ours left before the capture are drawn
    // anew (WindowDepartures::recent()). Call it after begin().
    void takeIn(WindowDepartures::Places places);
    // Whether the area is followed and not drawn again yet.
    bool following() const { return m_watch != nullptr; }
    // The windows are off the screen: only what is drawn from now on counts.
    void windowsGone();
    // Nothing was taken away after all: the wait is over, but for the places taken in.
    void finish();
    // The outermost capture is over: the following ends, and so does a wait still
    // under way (a hiding that nobody awaits any more).
    void end();

    // Resumes once the wait is over. Nothing of this object is touched once it has
    // suspended: a hiding that nobody awaits (a run's head) may go before its wait ends.
    QCoro::Task<void> over() const;

    // Where the wait ran out, what the window system has not drawn anew yet of the
    // followed area and of the places taken in (device pixels of the root), joined to
    // what `others` left; otherwise `others`.
    std::optional<QRegion> notDrawnAgain(std::optional<QRegion> others) const;
    // The area the followed windows took up when they went, and the places taken in
    // (device pixels of the root); empty when nothing was followed.
    QRegion area() const;

private:
    // Ends the wait once the windows' area and every place taken in are drawn again.
    void overOnceAllDrawn();

    Clock &m_clock;
    Clock::Instant m_deadline{};
    // Cancelled once all is drawn again, or when there is nothing to wait for.
    CancelToken m_drawn;
    // Whether the followed windows' area is drawn again, or nothing was taken away.
    bool m_windowsDrawn = false;
    std::unique_ptr<ScreenRepaintWatching::Watch> m_watch;
    QRegion m_area;
    WindowDepartures::Places m_places;
    std::vector<CancelToken::Registration> m_placesDrawn;
};

} // namespace scryline
