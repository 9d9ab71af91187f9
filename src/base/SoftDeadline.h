#pragma once

#include "base/Cancellation.h"
#include "base/Clock.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace scryline {

// The service-level objective for an answer.
namespace AnalysisSLO {
inline constexpr std::chrono::seconds softDeadline{5};
} // namespace AnalysisSLO

// A one-shot main-thread timer that tells a run its answer is late. It never limits
// the request; it only calls back once when the time is up and remembers that it did.
class SoftDeadline {
public:
    explicit SoftDeadline(Clock &clock = Clock::system());
    // Stops a running timer: its callback is never called.
    ~SoftDeadline();
    SoftDeadline(const SoftDeadline &) = delete;
    SoftDeadline &operator=(const SoftDeadline &) = delete;

    // Replaces any running timer with a new one and clears hasElapsed(). When the time
    // is up, isArmed() turns false, hasElapsed() true, and then `onElapse` runs (on the
    // main thread; it must not throw).
    void arm(Duration after, std::function<void()> onElapse);
    void arm(std::function<void()> onElapse) { arm(AnalysisSLO::softDeadline, std::move(onElapse)); }
    // Stops the running timer, if any; hasElapsed() is left as it is.
    void cancel();

    bool isArmed() const { return m_state->timer.has_value(); }
    bool hasElapsed() const { return m_state->hasElapsed; }

private:
    struct State {
        std::optional<CancelToken> timer;
        bool hasElapsed = false;
    };
    static QCoro::Task<void> runTimer(Clock &clock, Duration after, CancelToken token, std::weak_ptr<State> state,
        std::function<void()> onElapse);

    Clock &m_clock;
    std::shared_ptr<State> m_state;
};

} // namespace scryline
