#pragma once

#include "base/Cancellation.h"
#include "base/Clock.h"
#include "model/AnalysisInputMode.h"
#include "model/AnalysisRecords.h"

#include <qcoro/qcorotask.h>

#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace scryline {

// Sizes of screen content are logged only rounded down to coarse buckets, so that a
// log line never tells how much was on the screen.
namespace LogBand {
inline constexpr qint64 imageBytesWidth = 8192;
inline constexpr qint64 screenTextCharsWidth = 500;

// `value` rounded down to a multiple of `width`; 0 when either is below 1.
constexpr qint64 floor(qint64 value, qint64 width)
{
    return value < 1 || width < 1 ? 0 : value / width * width;
}
constexpr qint64 imageBytes(qint64 count) { return floor(count, imageBytesWidth); }
constexpr qint64 screenTextChars(qint64 count) { return floor(count, screenTextCharsWidth); }
} // namespace LogBand

// The result of a measured phase and how long it took, in whole milliseconds.
template <typename T>
struct Measured {
    T value;
    qint64 milliseconds = 0;
};

template <>
struct Measured<void> {
    qint64 milliseconds = 0;
};

// Named intervals of a run's phases on the "timing" category: each measured phase
// logs its start and its end with the elapsed whole milliseconds.
namespace ScrylineSignpost {
inline constexpr char capture[] = "capture";
inline constexpr char ocr[] = "ocr";
inline constexpr char encode[] = "encode";
inline constexpr char network[] = "network";
inline constexpr char warmUp[] = "warmUp";

namespace detail {
template <typename Awaitable>
struct TaskValue;
template <typename T>
struct TaskValue<QCoro::Task<T>> {
    using type = T;
};

quint64 beginInterval(const char *name);
// Logs the end of a completed interval and returns its whole milliseconds (never
// below 0).
qint64 endInterval(const char *name, quint64 id, Duration elapsed);
// Logs the end of an interval whose phase threw.
void abandonInterval(const char *name, quint64 id);
} // namespace detail

// Runs `body` (a callable returning QCoro::Task<T>) inside the named interval, timed
// on `clock`. Whatever the body throws, cancellation included, is rethrown unchanged
// after the interval was ended; no duration is produced then.
template <typename Body>
auto measure(const char *name, Body body, const Clock &clock = Clock::system())
    -> QCoro::Task<Measured<typename detail::TaskValue<std::invoke_result_t<Body &>>::type>>
{
    using T = typename detail::TaskValue<std::invoke_result_t<Body &>>::type;
    const quint64 id = detail::beginInterval(name);
    const Clock::Instant start = clock.now();
    try {
        if constexpr (std::is_void_v<T>) {
            co_await body();
            co_return Measured<void>{detail::endInterval(name, id, clock.now() - start)};
        } else {
            T value = co_await body();
            const qint64 milliseconds = detail::endInterval(name, id, clock.now() - start);
            co_return Measured<T>{std::move(value), milliseconds};
        }
    } catch (...) {
        detail::abandonInterval(name, id);
        throw;
    }
}
} // namespace ScrylineSignpost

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

// The one timing line of a run that returned an answer: where its time went and what
// was sent, never what was on the screen.
struct AnalysisTelemetry {
    qint64 captureMS = 0;
    qint64 ocrMS = 0;
    qint64 encodeMS = 0;
    qint64 networkMS = 0;
    qint64 totalMS = 0;
    AnalysisInputMode inputMode = AnalysisInputMode::image;
    // Exact here; only its bucket is logged.
    qint64 screenTextChars = 0;
    qint64 imagePixelWidth = 0;
    qint64 imagePixelHeight = 0;
    bool ocrFallback = false;
    bool sloExceeded = false;

    bool operator==(const AnalysisTelemetry &) const = default;

    // The phase times, image size and fallback flag come from the timings; their
    // client total is not carried over.
    static AnalysisTelemetry make(const AnalysisTimings &timings, qint64 networkMS, qint64 totalMS,
        AnalysisInputMode inputMode, qint64 screenTextChars, bool sloExceeded);

    // Writes "Analysis timing; …" on the timing category at the default level.
    void log() const;
};

} // namespace scryline
