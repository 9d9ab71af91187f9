#include "overlay/OverlayCaptureHiding.h"

#include "overlay/OverlayCoordinator.h"
#include "overlay/OverlayDisplayServing.h"
#include "overlay/OverlayPanel.h"

namespace scryline {

OverlayCaptureHiding::OverlayCaptureHiding(OverlayCoordinator *coordinator, std::shared_ptr<CaptureWindowHiding> others,
    Duration settleTime, Clock &clock, std::shared_ptr<ScreenRepaintWatching> repaints)
    : m_coordinator(coordinator), m_others(std::move(others)), m_settleTime(settleTime), m_clock(clock),
      m_repaints(std::move(repaints)), m_wait(clock)
{
}

QCoro::Task<void> OverlayCaptureHiding::hideForCapture(std::optional<Clock::Instant> deadline)
{
    const auto others = m_others;
    OverlayCoordinator *coordinator = m_coordinator;

    if (m_depth++ == 0) {
        // The panels are followed from before they go; `others` waits for the rest of
        // our windows itself, at the same time, until the same deadline.
        m_deadline = deadline.value_or(m_clock.now() + m_settleTime);
        m_wait.begin(m_deadline);
        const std::vector<WId> shown = coordinator ? coordinator->panelsOnScreen() : std::vector<WId>();
        if (m_repaints && !shown.empty())
            m_wait.follow(*m_repaints, shown);
        if (!coordinator || !coordinator->hidePanelsForCapture()) {
            m_wait.finish();
        } else if (m_wait.following()) {
            m_wait.windowsGone();
        } else if (OverlayDisplayServing *display = OverlayPanel::displayServing()) {
            // The unmaps sent before are done before the wait begins.
            display->roundTrip();
        }
    } else if (coordinator) {
        // Counted, so that the panels come back with the outermost capture.
        coordinator->hidePanelsForCapture();
    }
    // A nested capture waits too: the outer one may still be settling. The two waits
    // run together: one settle time from the outermost capture's start bounds both.
    // Nothing of this object is touched after the wait: a hiding that nobody awaits
    // (a run's head) may end after it.
    QCoro::Task<void> settling = m_wait.over();
    if (others)
        co_await others->hideForCapture(m_deadline);
    co_await std::move(settling);
}

std::optional<QRegion> OverlayCaptureHiding::notDrawnAgain() const
{
    if (m_depth == 0)
        return std::nullopt;
    return m_wait.notDrawnAgain(m_others ? m_others->notDrawnAgain() : std::nullopt);
}

QRegion OverlayCaptureHiding::windowsArea() const
{
    if (m_depth == 0)
        return {};
    return m_wait.area() + (m_others ? m_others->windowsArea() : QRegion());
}

void OverlayCaptureHiding::showAgain()
{
    // A wait still under way (a hiding that nobody awaits any more) ends now.
    if (m_depth > 0 && --m_depth == 0)
        m_wait.end();
    if (m_others)
        m_others->showAgain();
    if (OverlayCoordinator *coordinator = m_coordinator)
        coordinator->showPanelsAfterCapture();
}

} // namespace scryline
