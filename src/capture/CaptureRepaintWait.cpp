/*
 * Joins two conditions into one signal: the followed windows' area is drawn again, and so is every
 * place taken in. Cancelling m_drawn is that signal, so here cancellation means the wait is over,
 * not that it failed. Watch and place callbacks lead to overOnceAllDrawn(), and over() sleeps on
 * the token until the deadline.
 */
#include "capture/CaptureRepaintWait.h"

#include <algorithm>

namespace scryline {

void CaptureRepaintWait::begin(Clock::Instant deadline)
{
    m_placesDrawn.clear();
    m_places.clear();
    m_watch.reset();
    m_area = QRegion();
    // A new token, because the previous wait may have left the old one cancelled.
    m_drawn = CancelToken();
    m_windowsDrawn = false;
    m_deadline = deadline;
    // With both set, follow() and takeIn() return early and over() does not suspend.
    if (deadline <= m_clock.now()) {
        m_windowsDrawn = true;
        m_drawn.cancel();
    }
}

void CaptureRepaintWait::follow(ScreenRepaintWatching &repaints, const std::vector<WId> &windows)
{
    if (m_windowsDrawn)
        return;
    // Once drawn again there is nothing more to follow.
    m_watch = repaints.watch(windows, [this] {
        m_watch.reset();
        m_windowsDrawn = true;
        overOnceAllDrawn();
    });
    // The callback can run inside watch(), before its result is assigned to m_watch. Its own reset
    // then comes too early, so the watch is dropped here.
    if (m_windowsDrawn) {
        // Drawn at once: nothing was on the screen.
        m_watch.reset();
        return;
    }
    // Nothing counts as drawn before the windows go: this is all they take up.
    if (m_watch)
        m_area = m_watch->notYetDrawn();
}

void CaptureRepaintWait::takeIn(WindowDepartures::Places places)
{
    if (m_drawn.isCancelled())
        return;
    for (std::shared_ptr<const WindowDepartures::Place> &place : places) {
        if (place->drawn().isCancelled())
            continue;
        // Registered before the move below empties `place`.
        m_placesDrawn.push_back(place->drawn().onCancel([this] { overOnceAllDrawn(); }));
        m_places.push_back(std::move(place));
    }
}

void CaptureRepaintWait::windowsGone()
{
    if (m_watch)
        m_watch->windowsGone();
}

void CaptureRepaintWait::finish()
{
    m_watch.reset();
    m_windowsDrawn = true;
    overOnceAllDrawn();
}

void CaptureRepaintWait::end()
{
    m_placesDrawn.clear();
    m_places.clear();
    m_watch.reset();
    m_windowsDrawn = true;
    m_drawn.cancel();
    m_area = QRegion();
}

void CaptureRepaintWait::overOnceAllDrawn()
{
    // True for an empty list, so without places the windows alone decide.
    const bool placesDrawn = std::ranges::all_of(m_places, [](const auto &place) { return place->drawn().isCancelled(); });
    if (m_windowsDrawn && placesDrawn)
        m_drawn.cancel();
}

QCoro::Task<void> CaptureRepaintWait::over() const
{
    // Copied before suspending, because this object may be gone on resumption. The clock is held
    // by reference and has to outlive the sleep.
    const CancelToken drawn = m_drawn;
    Clock &clock = m_clock;
    const Clock::Instant deadline = m_deadline;
    if (drawn.isCancelled() || clock.now() >= deadline)
        co_return;
    try {
        // Reaching the deadline returns normally, while cancelling the token throws; both end the
        // wait. With a 300 ms bound and 120 ms gone, at most 180 ms are slept.
        co_await clock.sleep(deadline - clock.now(), drawn);
    } catch (const CancellationError &) {
        // Drawn again before the bound.
    }
}

std::optional<QRegion> CaptureRepaintWait::notDrawnAgain(std::optional<QRegion> others) const
{
    if (m_drawn.isCancelled())
        return others;
    std::optional<QRegion> result = std::move(others);
    // Turns an absent region into an empty one before adding, so the result has a value once a
    // part is added, even an empty part.
    const auto add = [&result](const QRegion &part) { result = result.value_or(QRegion()) + part; };
    if (m_watch)
        add(m_watch->notYetDrawn());
    for (const std::shared_ptr<const WindowDepartures::Place> &place : m_places) {
        if (!place->drawn().isCancelled())
            add(place->notYetDrawn());
    }
    return result;
}

QRegion CaptureRepaintWait::area() const
{
    QRegion area = m_area;
    // Places already drawn again count too; they stay in the list until begin() or end().
    for (const std::shared_ptr<const WindowDepartures::Place> &place : m_places)
        area += place->area();
    return area;
}

} // namespace scryline
