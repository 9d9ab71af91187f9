#include "service/AnalysisTelemetry.h"

#include "base/Log.h"
#include "model/AnalysisRecords.h"

namespace scryline {

namespace ScrylineSignpost::detail {

namespace {
std::atomic<quint64> nextIntervalID{1};
} // namespace

quint64 beginInterval(const char *name)
{
    const quint64 id = nextIntervalID.fetch_add(1, std::memory_order_relaxed);
    logDebug(ScrylineLog::timing(), QStringLiteral("Interval began; name=%1 id=%2").arg(QLatin1StringView(name)).arg(id));
    return id;
}

qint64 endInterval(const char *name, quint64 id, Duration elapsed)
{
    const qint64 milliseconds = AnalysisTimings::milliseconds(elapsed);
    logDebug(ScrylineLog::timing(),
        QStringLiteral("Interval ended; name=%1 id=%2 milliseconds=%3").arg(QLatin1StringView(name)).arg(id).arg(milliseconds));
    return milliseconds;
}

void abandonInterval(const char *name, quint64 id)
{
    logDebug(ScrylineLog::timing(),
        QStringLiteral("Interval ended without a result; name=%1 id=%2").arg(QLatin1StringView(name)).arg(id));
}

} // namespace ScrylineSignpost::detail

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
    if (token.isCancelled())
        co_return;
    const auto current = state.lock();
    if (!current)
        co_return;
    current->timer.reset();
    current->hasElapsed = true;
    onElapse();
}

AnalysisTelemetry AnalysisTelemetry::make(const AnalysisTimings &timings, qint64 networkMS, qint64 totalMS,
    AnalysisInputMode inputMode, qint64 screenTextChars, bool sloExceeded)
{
    return AnalysisTelemetry{
        .captureMS = timings.captureMS,
        .ocrMS = timings.ocrMS,
        .encodeMS = timings.encodeMS,
        .networkMS = networkMS,
        .totalMS = totalMS,
        .inputMode = inputMode,
        .screenTextChars = screenTextChars,
        .imagePixelWidth = timings.imagePixelWidth,
        .imagePixelHeight = timings.imagePixelHeight,
        .ocrFallback = timings.ocrFallback,
        .sloExceeded = sloExceeded,
    };
}

void AnalysisTelemetry::log() const
{
    logDefault(ScrylineLog::timing(),
        QStringLiteral("Analysis timing; captureMS=%1 ocrMS=%2 encodeMS=%3 networkMS=%4 totalMS=%5 inputMode=%6 "
                       "screenTextCharsBucket=%7 imagePixelWidth=%8 imagePixelHeight=%9 ocrFallback=%10 sloExceeded=%11")
            .arg(captureMS)
            .arg(ocrMS)
            .arg(encodeMS)
            .arg(networkMS)
            .arg(totalMS)
            .arg(logLabel(inputMode))
            .arg(LogBand::screenTextChars(screenTextChars))
            .arg(imagePixelWidth)
            .arg(imagePixelHeight)
            .arg(logBool(ocrFallback), logBool(sloExceeded)));
}

} // namespace scryline
