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

    // The panels are followed from before they go; `others` waits for the rest of our
    // windows itself, and the wait below ends once what the panels covered has been
    // drawn again.
    CancelToken repainted;
    std::unique_ptr<ScreenRepaintWatching::Watch> watch;
    if (m_repaints && coordinator) {
        const std::vector<WId> shown = coordinator->panelsOnScreen();
        if (!shown.empty())
            watch = m_repaints->watch(shown, [repainted] { repainted.cancel(); });
    }

    if (!coordinator || !coordinator->hidePanelsForCapture()) {
        watch.reset();
        if (others)
            co_await others->hideForCapture();
        co_return;
    }
    // The unmaps sent before are done before the wait begins.
    if (OverlayDisplayServing *display = OverlayPanel::displayServing())
        display->roundTrip();
    if (!watch) {
        co_await clock.sleep(settleTime);
        if (others)
            co_await others->hideForCapture();
        co_return;
    }
    if (others)
        co_await others->hideForCapture();
    if (!repainted.isCancelled()) {
        try {
            co_await clock.sleep(settleTime, repainted);
        } catch (const CancellationError &) {
            // Drawn again before the settle time was up.
        }
    }
}

void OverlayCaptureHiding::showAgain()
{
    if (m_others)
        m_others->showAgain();
    if (OverlayCoordinator *coordinator = m_coordinator)
        coordinator->showPanelsAfterCapture();
}

} // namespace scryline
