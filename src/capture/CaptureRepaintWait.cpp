#include "capture/CaptureRepaintWait.h"

namespace scryline {

void CaptureRepaintWait::begin(Clock::Instant deadline)
{
    m_watch.reset();
    m_area = QRegion();
    m_drawn = CancelToken();
    m_deadline = deadline;
    if (deadline <= m_clock.now())
        m_drawn.cancel();
}

void CaptureRepaintWait::follow(ScreenRepaintWatching &repaints, const std::vector<WId> &windows)
{
    if (m_drawn.isCancelled())
        return;
    // Once drawn again there is nothing more to follow.
    m_watch = repaints.watch(windows, [this, drawn = m_drawn] {
        drawn.cancel();
        m_watch.reset();
    });
    if (m_drawn.isCancelled()) {
        // Drawn at once: nothing was on the screen.
        m_watch.reset();
        return;
    }
    // Nothing counts as drawn before the windows go: this is all they take up.
    if (m_watch)
        m_area = m_watch->notYetDrawn();
}

void CaptureRepaintWait::windowsGone()
{
    if (m_watch)
        m_watch->windowsGone();
}

void CaptureRepaintWait::finish()
{
    m_watch.reset();
    m_drawn.cancel();
}

void CaptureRepaintWait::end()
{
    finish();
    m_area = QRegion();
}

QCoro::Task<void> CaptureRepaintWait::over() const
{
    const CancelToken drawn = m_drawn;
    Clock &clock = m_clock;
    const Clock::Instant deadline = m_deadline;
    if (drawn.isCancelled() || clock.now() >= deadline)
        co_return;
    try {
        co_await clock.sleep(deadline - clock.now(), drawn);
    } catch (const CancellationError &) {
        // Drawn again before the bound.
    }
}

std::optional<QRegion> CaptureRepaintWait::notDrawnAgain(std::optional<QRegion> others) const
{
    if (m_watch && !m_drawn.isCancelled())
        return others.value_or(QRegion()) + m_watch->notYetDrawn();
    return others;
}

} // namespace scryline
