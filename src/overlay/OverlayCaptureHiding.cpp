#include "overlay/OverlayCaptureHiding.h"

#include "overlay/OverlayCoordinator.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>

namespace scryline {

namespace {

// One round trip on the toolkit's connection: the unmaps sent before it are done.
void roundTrip()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (xcb_connection_t *connection = x11 ? x11->connection() : nullptr)
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

} // namespace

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
    roundTrip();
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
