#include "capture/ScreenCaptureWarmUp.h"

#include "base/Log.h"
#include "base/Signpost.h"

namespace scryline {

ScreenCaptureWarmUp::ScreenCaptureWarmUp(std::shared_ptr<PermissionServing> permission,
    std::shared_ptr<ScreenGrabbing> grabber, Clock &clock)
    : m_permission(std::move(permission)), m_grabber(std::move(grabber)), m_clock(clock)
{
}

QCoro::Task<void> ScreenCaptureWarmUp::warmUp()
{
    const auto state = m_state;
    const auto grabber = m_grabber;
    Clock &clock = m_clock;

    if (!m_permission->hasScreenRecording())
        co_return;
    if (state->isWarming)
        co_return;
    if (state->lastAttemptedAt && clock.now() - *state->lastAttemptedAt < minimumInterval)
        co_return;
    state->lastAttemptedAt = clock.now();
    state->isWarming = true;

    co_await prepareMeasured(grabber, clock);
    state->isWarming = false;
}

QCoro::Task<void> ScreenCaptureWarmUp::readyAgain()
{
    const auto state = m_state;
    const auto grabber = m_grabber;
    Clock &clock = m_clock;

    if (!m_permission->hasScreenRecording())
        co_return;
    if (state->isReadying) {
        state->readyingAgain = true;
        co_return;
    }
    state->isReadying = true;
    do {
        state->readyingAgain = false;
        co_await prepareMeasured(grabber, clock);
    } while (state->readyingAgain);
    state->isReadying = false;
}

QCoro::Task<void> ScreenCaptureWarmUp::prepareMeasured(std::shared_ptr<ScreenGrabbing> grabber, Clock &clock)
{
    auto body = [grabber] { return grabber->prepare(); };
    const Measured<bool> prepared = co_await ScrylineSignpost::measure(ScrylineSignpost::warmUp, std::move(body), clock);
    logDebug(ScrylineLog::capture(), QStringLiteral("Capture path warm-up finished; succeeded=%1 durationMS=%2")
                                         .arg(logBool(prepared.value))
                                         .arg(prepared.milliseconds));
}

} // namespace scryline
