/*
 * Runs a one-shot timer as a detached coroutine that shares its State with the owning object. The
 * coroutine holds only a weak reference, so it does not keep the state alive while it sleeps.
 */
#include "base/SoftDeadline.h"

namespace scryline {

SoftDeadline::SoftDeadline(Clock &clock) : m_clock(clock), m_state(std::make_shared<State>()) {}

SoftDeadline::~SoftDeadline()
{
    cancel();
}

void SoftDeadline::arm(Duration after, std::function<void()> onElapse)
{
    cancel();
    m_state->hasElapsed = false;
    CancelToken token;
    m_state->timer = token;
    // Detached: the task ends by itself when it elapses or is cancelled.
    auto timer = runTimer(m_clock, after, token, m_state, std::move(onElapse));
}

void SoftDeadline::cancel()
{
    if (auto timer = std::exchange(m_state->timer, std::nullopt))
        timer->cancel();
}

QCoro::Task<void> SoftDeadline::runTimer(Clock &clock, Duration after, CancelToken token, std::weak_ptr<State> state,
    std::function<void()> onElapse)
{
    try {
        co_await clock.sleep(after, token);
    } catch (const CancellationError &) {
        co_return;
    }
    // A cancel may arrive after the sleep has finished but before this code resumes.
    if (token.isCancelled())
        co_return;
    const auto current = state.lock();
    if (!current)
        co_return;
    // The state is settled before the callback, so `onElapse` may call arm() again without its new
    // timer being cleared here.
    current->timer.reset();
    current->hasElapsed = true;
    onElapse();
}

} // namespace scryline
