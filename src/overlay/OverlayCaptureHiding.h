#pragma once

#include "base/Clock.h"
#include "capture/CaptureRepaintWait.h"
#include "capture/CaptureWindowHiding.h"
#include "capture/ScreenRepaintWatching.h"

#include <QPointer>

#include <memory>

namespace scryline {

class OverlayCoordinator;

// Keeps the overlays out of a screen grab: the coordinator takes its own panels off
// the screen and, when the grab is over, brings back only what its slots still hold,
// so an overlay dismissed or replaced during the grab does not return. The rest of
// Scryline's windows are left to `others`, which then no longer sees the overlays.
// With `repaints`, the wait ends as soon as what the overlays covered has been drawn
// again; without, it is the settle time. Either way it ends at most one settle time
// after the outermost capture began, `others`' wait included: they are given that
// deadline. Calls nest: a capture within one under way waits for what the outer one
// took away.
class OverlayCaptureHiding final : public CaptureWindowHiding {
public:
    OverlayCaptureHiding(OverlayCoordinator *coordinator, std::shared_ptr<CaptureWindowHiding> others,
        Duration settleTime = defaultSettleTime, Clock &clock = Clock::system(),
        std::shared_ptr<ScreenRepaintWatching> repaints = nullptr);

    using CaptureWindowHiding::hideForCapture;
    QCoro::Task<void> hideForCapture(std::optional<Clock::Instant> deadline) override;
    void showAgain() override;
    std::optional<QRegion> notDrawnAgain() const override;
    QRegion windowsArea() const override;

private:
    QPointer<OverlayCoordinator> m_coordinator;
    std::shared_ptr<CaptureWindowHiding> m_others;
    Duration m_settleTime;
    Clock &m_clock;
    std::shared_ptr<ScreenRepaintWatching> m_repaints;
    int m_depth = 0;
    // Of the outermost capture.
    Clock::Instant m_deadline{};
    CaptureRepaintWait m_wait;
};

} // namespace scryline
