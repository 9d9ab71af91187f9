/*
 * Readies the capture path ahead of use and gives its memory back after an idle spell. Both entry
 * points go through one measured prepare, which notes when it ended and starts a cool-down unless
 * one already waits. The coroutines work on a shared state block and copy what they need from the
 * object before they first suspend.
 */
#include "capture/ScreenCaptureWarmUp.h"

#include "base/Cancellation.h"
#include "base/Log.h"
#include "base/Signpost.h"
#include "capture/TesseractRecognizer.h"

namespace scryline {

ScreenCaptureWarmUp::ScreenCaptureWarmUp(std::shared_ptr<PermissionServing> permission,
    std::shared_ptr<ScreenGrabbing> grabber, Clock &clock)
    : m_permission(std::move(permission)), m_grabber(std::move(grabber)), m_clock(clock)
{
    // One notion of an idle application: the frame memory goes when the engines do.
    m_state->idleTime = recognitionEngineIdleTime;
}

void ScreenCaptureWarmUp::setIdleTime(Duration idleTime)
{
    m_state->idleTime = idleTime;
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
    // Counted from the last start, even of an attempt that failed: with 2 s, a call 1.5 s after it
    // returns at once.
    if (state->lastAttemptedAt && clock.now() - *state->lastAttemptedAt < minimumInterval)
        co_return;
    state->lastAttemptedAt = clock.now();
    state->isWarming = true;

    co_await prepareMeasured(state, grabber, clock);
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
        // Cleared before the wait, so that a request arriving during this prepare earns another
        // pass; three such requests still earn only one.
        state->readyingAgain = false;
        co_await prepareMeasured(state, grabber, clock);
    } while (state->readyingAgain);
    state->isReadying = false;
}

QCoro::Task<void> ScreenCaptureWarmUp::prepareMeasured(std::shared_ptr<State> state,
    std::shared_ptr<ScreenGrabbing> grabber, Clock &clock)
{
    auto body = [grabber] { return grabber->prepare(); };
    ++state->preparing;
    const Measured<bool> prepared = co_await ScrylineSignpost::measure(ScrylineSignpost::warmUp, std::move(body), clock);
    // Must drop before the cool-down starts below: that task runs at once up to its first wait,
    // and would leave if it still saw this prepare counted.
    --state->preparing;
    logDebug(ScrylineLog::capture(), QStringLiteral("Capture path warm-up finished; succeeded=%1 durationMS=%2")
                                         .arg(logBool(prepared.value))
                                         .arg(prepared.milliseconds));
    // A failed prepare may still have readied part of the path; it cools down too.
    state->lastPreparedAt = clock.now();
    if (!state->isCoolingDown) {
        state->isCoolingDown = true;
        QCoro::Task<void> coolingDown = coolDownWhenIdle(state, grabber, clock);
        Q_UNUSED(coolingDown);
    }
}

QCoro::Task<void> ScreenCaptureWarmUp::coolDownWhenIdle(std::shared_ptr<State> state,
    std::shared_ptr<ScreenGrabbing> grabber, Clock &clock)
{
    try {
        for (;;) {
            // A prepare running now wins; it starts the next cool-down when it ends.
            if (state->preparing > 0) {
                state->isCoolingDown = false;
                co_return;
            }
            // Worked out afresh after each sleep: with 60 s idle time and prepares ending at 0 and
            // 40 s, the wake at 60 s finds 40 s left and sleeps on.
            const Duration remaining = *state->lastPreparedAt + state->idleTime - clock.now();
            if (remaining <= Duration::zero())
                break;
            co_await clock.sleep(remaining);
        }
    } catch (const CancellationError &) {
        // The clock, or the event loop under it, went: the application is ending.
        state->isCoolingDown = false;
        co_return;
    }
    // Cleared before the release is awaited, so that a prepare ending meanwhile can start its own
    // cool-down.
    state->isCoolingDown = false;
    co_await grabber->release();
    logDebug(ScrylineLog::capture(), QStringLiteral("Capture path cooled down"));
}

} // namespace scryline
