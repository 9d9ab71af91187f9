#pragma once

#include "base/Clock.h"
#include "capture/CaptureWarming.h"
#include "capture/PermissionServing.h"
#include "capture/ScreenGrabbing.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace scryline {

// Opens what the first capture would otherwise pay for (the grabber's connection
// and shared memory, the monitor query) so that the first capture after a dwell is
// as fast as later ones. At most one warm-up runs at a time, and none starts within
// minimumInterval of the previous start. Main thread.
class ScreenCaptureWarmUp final : public CaptureWarming {
public:
    static constexpr std::chrono::seconds minimumInterval{2};

    ScreenCaptureWarmUp(std::shared_ptr<PermissionServing> permission, std::shared_ptr<ScreenGrabbing> grabber,
        Clock &clock = Clock::system());

    QCoro::Task<void> warmUp() override;
    // One at a time; one asked for while another runs follows it once.
    QCoro::Task<void> readyAgain() override;

private:
    // Shared with running warm-ups, which may outlive this object.
    struct State {
        std::optional<Clock::Instant> lastAttemptedAt;
        bool isWarming = false;
        bool isReadying = false;
        bool readyingAgain = false; // asked for while one ran
    };

    static QCoro::Task<void> prepareMeasured(std::shared_ptr<ScreenGrabbing> grabber, Clock &clock);

    std::shared_ptr<PermissionServing> m_permission;
    std::shared_ptr<ScreenGrabbing> m_grabber;
    Clock &m_clock;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace scryline
