#include "overlay/OverlayCaptureHiding.h"

#include "overlay/OverlayCoordinator.h"
#include "overlay/OverlayDisplayServing.h"
#include "overlay/OverlayPanel.h"

namespace scryline {

OverlayCaptureHiding::OverlayCaptureHiding(OverlayCoordinator *coordinator, std::shared_ptr<CaptureWindowHiding> others,
    Duration settleTime, Clock &clock, std::shared_ptr<ScreenRepaintWatching> repaints)
    : m_coordinator(coordinator), m_others(std::move(others)), m_settleTime(settleTime), m_clock(clock),
      m_repaints(std::move(repaints))
{
}

QCoro::Task<void> OverlayCaptureHiding::hideForCapture()
{
    const auto others = m_others;
    const Duration settleTime = m_settleTime;
    Clock &clock = m_clock;
    OverlayCoordinator *coordinator = m_coordinator;

    if (m_depth++ == 0) {
        // The panels are followed from before they go; `others` waits for the rest of
        // our windows itself, at the same time.
        m_repainted = CancelToken();
        m_hiddenAt = clock.now();
        if (m_repaints && coordinator) {
            const std::vector<WId> shown = coordinator->panelsOnScreen();
            // Once drawn again there is nothing more to follow.
            if (!shown.empty())
                m_watch = m_repaints->watch(shown, [this] {
                    m_repainted.cancel();
                    m_watch.reset();
                });
        }
        if (!coordinator || !coordinator->hidePanelsForCapture()) {
            m_watch.reset();
            m_repainted.cancel();
        } else if (m_watch) {
            m_watch->windowsGone();
        } else if (OverlayDisplayServing *display = OverlayPanel::displayServing()) {
            // The unmaps sent before are done before the wait begins.
            display->roundTrip();
        }
    } else if (coordinator) {
        // Counted, so that the panels come back with the outermost capture.
        coordinator->hidePanelsForCapture();
    }
    const Clock::Instant deadline = m_hiddenAt + settleTime;
    if (others)
        co_await others->hideForCapture();
    // A nested capture waits too: the outer one may still be settling. The two waits
    // run together: one settle time from the outermost capture's start bounds both.
    // Nothing of this object is touched after the wait: a hiding that nobody awaits
    // (a run's head) may end after it.
    if (const CancelToken repainted = m_repainted; !repainted.isCancelled() && clock.now() < deadline) {
        try {
            co_await clock.sleep(deadline - clock.now(), repainted);
        } catch (const CancellationError &) {
            // Drawn again before the settle time was up.
        }
    }
}

std::optional<QRegion> OverlayCaptureHiding::notDrawnAgain() const
{
    if (m_depth == 0)
        return std::nullopt;
    return withNotYetDrawn(m_others ? m_others->notDrawnAgain() : std::nullopt, m_watch.get(), m_repainted.isCancelled());
}

void OverlayCaptureHiding::showAgain()
{
    if (m_depth > 0 && --m_depth == 0) {
        m_watch.reset();
        // A wait still under way (a hiding that nobody awaits any more) ends now.
        m_repainted.cancel();
    }
    if (m_others)
        m_others->showAgain();
    if (OverlayCoordinator *coordinator = m_coordinator)
        coordinator->showPanelsAfterCapture();
}

} // namespace scryline
