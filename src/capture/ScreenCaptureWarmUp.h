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
// minimumInterval of the previous start. Once the idle time has passed since the
// last warm-up or readying ended, with none since, the grabber gives back what they
// readied: an idle application holds no frame memory. Main thread.
class ScreenCaptureWarmUp final : public CaptureWarming {
public:
    static constexpr std::chrono::seconds minimumInterval{2};

    ScreenCaptureWarmUp(std::shared_ptr<PermissionServing> permission, std::shared_ptr<ScreenGrabbing> grabber,
        Clock &clock = Clock::system());

    QCoro::Task<void> warmUp() override;
    // One at a time; one asked for while another runs follows it once.
    QCoro::Task<void> readyAgain() override;

    // How long the capture path stays ready without a warm-up or readying: the
    // recognition engines' idle time unless set. Meant for before the first warm-up:
    // a cool-down already waiting wakes no sooner than the time it began with.
    void setIdleTime(Duration idleTime);

private:
    // Shared with running warm-ups and the cool-down, which may outlive this object.
    struct State {
        std::optional<Clock::Instant> lastAttemptedAt;
        bool isWarming = false;
        bool isReadying = false;
        bool readyingAgain = false; // asked for while one ran
        Duration idleTime{};
        int preparing = 0;                          // warm-ups and readyings running
        std::optional<Clock::Instant> lastPreparedAt; // when the last of them ended
        bool isCoolingDown = false;                 // a cool-down waits for the idle time
    };

    static QCoro::Task<void> prepareMeasured(std::shared_ptr<State> state, std::shared_ptr<ScreenGrabbing> grabber,
        Clock &clock);
    // Waits until the idle time has passed since the last prepare ended, then has the
    // grabber give its memory back once; ends early when a prepare runs (its end
    // starts the next cool-down).
    static QCoro::Task<void> coolDownWhenIdle(std::shared_ptr<State> state, std::shared_ptr<ScreenGrabbing> grabber,
        Clock &clock);

    std::shared_ptr<PermissionServing> m_permission;
    std::shared_ptr<ScreenGrabbing> m_grabber;
    Clock &m_clock;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace scryline
