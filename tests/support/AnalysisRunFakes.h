#pragma once

#include "base/Cancellation.h"
#include "base/Clock.h"
#include "capture/ScreenCapturing.h"
#include "capture/ScreenImageEncoding.h"
#include "capture/ScreenTextExtracting.h"
#include "model/NotificationServing.h"
#include "model/ScrylineError.h"
#include "model/ServiceRecords.h"
#include "service/AnalysisServing.h"

#include <QStringList>

#include <exception>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

// Controllable services of an analysis run: each waits its `latency` on the test's
// clock (no wait at all when zero) and then answers as scripted, and each records
// what it was asked.
namespace scryline::test {

namespace detail {
// Waits `latency` unless it is zero; `token` (when given) ends the wait early.
inline QCoro::Task<void> wait(Clock &clock, Duration latency, std::optional<CancelToken> token = std::nullopt)
{
    if (latency <= Duration::zero())
        co_return;
    QCoro::Task<void> sleeping = token ? clock.sleep(latency, *token) : clock.sleep(latency);
    co_await std::move(sleeping);
}
} // namespace detail

// A frame of 2000 × 1200 pixels at 2 pixels per point; cannot be stopped once begun.
class ScriptedCapture final : public ScreenCapturing {
public:
    explicit ScriptedCapture(Clock &clock) : m_clock(clock) {}

    Duration latency{};
    std::optional<ScrylineError> failure;
    std::vector<DisplayID> displays;
    std::vector<bool> crops;
    // The window manager's title bars found on each frame.
    std::vector<WindowTitleBar> titleBars;
    // The frames made and not yet let go by every holder of them.
    std::shared_ptr<int> framesHeld = std::make_shared<int>(0);

    QCoro::Task<CapturedScreen> capture(DisplayID displayID, bool cropToVisibleFrame) override
    {
        displays.push_back(displayID);
        crops.push_back(cropToVisibleFrame);
        const std::optional<ScrylineError> outcome = failure;
        QCoro::Task<void> waiting = detail::wait(m_clock, latency);
        co_await std::move(waiting);
        if (outcome)
            throw *outcome;
        co_return CapturedScreen{countedFrame(), 2.0, QRectF(0, 0, 1000, 600), displayID, titleBars};
    }

private:
    // A white frame over a buffer of its own, counted in framesHeld until its last
    // copy goes.
    QImage countedFrame()
    {
        struct Held {
            std::vector<uchar> pixels;
            std::shared_ptr<int> count;
        };
        auto *held = new Held{std::vector<uchar>(2000 * 1200 * 4, 0xff), framesHeld};
        ++*framesHeld;
        const auto release = [](void *info) {
            auto *frame = static_cast<Held *>(info);
            --*frame->count;
            delete frame;
        };
        return QImage(held->pixels.data(), 2000, 1200, QImage::Format_RGB32, release, held);
    }

    Clock &m_clock;
};

// Text recognition that stops as soon as its token is cancelled.
class ScriptedExtractor final : public ScreenTextExtracting {
public:
    explicit ScriptedExtractor(Clock &clock) : m_clock(clock) {}

    Duration latency{};
    // The transcript, or the error recognition ends with.
    std::variant<ScreenText, std::exception_ptr> outcome = ScreenText{};
    int calls = 0;
    int stoppedEarly = 0;
    int finished = 0;
    std::vector<double> scales;
    std::vector<std::vector<WindowTitleBar>> titleBars;

    QCoro::Task<ScreenText> extract(QImage frame, double pointPixelScale, CancelToken token = {},
                                    std::vector<WindowTitleBar> bars = {}) override
    {
        // Like the real one, which keeps only its smaller copy while it reads.
        frame = QImage();
        ++calls;
        scales.push_back(pointPixelScale);
        titleBars.push_back(std::move(bars));
        const auto result = outcome;
        try {
            QCoro::Task<void> waiting = detail::wait(m_clock, latency, token);
            co_await std::move(waiting);
        } catch (const CancellationError &) {
            ++stoppedEarly;
            throw;
        }
        ++finished;
        if (const auto *error = std::get_if<std::exception_ptr>(&result))
            std::rethrow_exception(*error);
        co_return std::get<ScreenText>(result);
    }

private:
    Clock &m_clock;
};

// JPEG encoding that, like the real one, runs to its end whatever happens.
class ScriptedEncoder final : public ScreenImageEncoding {
public:
    explicit ScriptedEncoder(Clock &clock) : m_clock(clock) {}

    Duration latency{};
    std::optional<ScrylineError> failure;
    ReducedScreenImage image{QByteArray(20000, 'j'), 1024, 614};
    std::vector<int> longEdges;
    std::vector<double> qualities;
    int finished = 0;

    QCoro::Task<ReducedScreenImage> encode(QImage frame, int longEdge, double quality) override
    {
        // Like the real one, which keeps only its reduced copy while it encodes.
        frame = QImage();
        longEdges.push_back(longEdge);
        qualities.push_back(quality);
        const std::optional<ScrylineError> outcome = failure;
        const ReducedScreenImage result = image;
        QCoro::Task<void> waiting = detail::wait(m_clock, latency);
        co_await std::move(waiting);
        ++finished;
        if (outcome)
            throw *outcome;
        co_return result;
    }

private:
    Clock &m_clock;
};

// The analysis service: health answers at once; an analysis waits `latency` (ended
// early by a cancelled token, as an aborted reply is, unless `ignoresCancellation`)
// and then answers `reply`.
class ScriptedAnalysisService final : public AnalysisServing {
public:
    explicit ScriptedAnalysisService(Clock &clock) : m_clock(clock) {}

    struct Request {
        AnalysisPayload payload;
        AppSettings settings;
        QString accessToken;
        CancelToken token;
    };

    HealthResponse health_{QStringLiteral("ok"), QStringLiteral("1.0"), {}};
    int healthRequests = 0;
    Duration latency{};
    bool ignoresCancellation = false;
    std::variant<AnalyzeResponse, std::exception_ptr> reply = AnalyzeResponse{
        QStringLiteral("req-1"), QStringLiteral("B"), ResultKind::choice, std::nullopt, std::nullopt};
    std::vector<Request> requests;
    int aborted = 0;

    QCoro::Task<HealthResponse> health(CancelToken = {}) override
    {
        ++healthRequests;
        co_return health_;
    }

    QCoro::Task<AnalyzeResponse> analyze(AnalysisPayload payload, AppSettings settings, QString accessToken,
        CancelToken token = {}) override
    {
        requests.push_back({payload, settings, accessToken, token});
        const auto result = reply;
        try {
            QCoro::Task<void> waiting = detail::wait(m_clock, latency,
                ignoresCancellation ? std::nullopt : std::optional<CancelToken>(token));
            co_await std::move(waiting);
        } catch (const CancellationError &) {
            ++aborted;
            throw;
        }
        if (const auto *error = std::get_if<std::exception_ptr>(&result))
            std::rethrow_exception(*error);
        co_return std::get<AnalyzeResponse>(result);
    }

private:
    Clock &m_clock;
};

// Desktop notifications whose delivery takes `latency`; `events` records each one
// when it has been delivered.
class ScriptedNotifications final : public NotificationServing {
public:
    explicit ScriptedNotifications(Clock &clock, QStringList *events = nullptr) : m_clock(clock), m_events(events) {}

    Duration latency{};
    int copied = 0;
    QStringList notesFailures;

    QCoro::Task<bool> requestAuthorization() override { co_return true; }
    QCoro::Task<void> notifyCopied() override
    {
        QCoro::Task<void> waiting = detail::wait(m_clock, latency);
        co_await std::move(waiting);
        ++copied;
        if (m_events)
            m_events->append(QStringLiteral("notifyCopied"));
    }
    QCoro::Task<void> notifyNotesFailure(QString message) override
    {
        notesFailures.append(message);
        co_return;
    }

private:
    Clock &m_clock;
    QStringList *m_events;
};

} // namespace scryline::test
