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
    Duration settleTime, Clock &clock)
    : m_coordinator(coordinator), m_others(std::move(others)), m_settleTime(settleTime), m_clock(clock)
{
}

QCoro::Task<void> OverlayCaptureHiding::hideForCapture()
{
    const auto others = m_others;
    OverlayCoordinator *coordinator = m_coordinator;
    if (coordinator && coordinator->hidePanelsForCapture()) {
        roundTrip();
        co_await m_clock.sleep(m_settleTime);
    }
    if (others)
        co_await others->hideForCapture();
}

void OverlayCaptureHiding::showAgain()
{
    if (m_others)
        m_others->showAgain();
    if (OverlayCoordinator *coordinator = m_coordinator)
        coordinator->showPanelsAfterCapture();
}

} // namespace scryline
