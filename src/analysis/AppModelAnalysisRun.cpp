// One analysis run from its head to the request: capture, text recognition and JPEG
// encoding side by side, the choice of what to send, and the request itself.
#include "analysis/AnalysisRun.h"
#include "analysis/AnalysisStages.h"
#include "analysis/AppModel.h"

#include "base/Log.h"
#include "base/LogBand.h"
#include "base/Signpost.h"
#include "capture/ScreenCapturing.h"
#include "capture/ScreenImagePolicy.h"
#include "model/ScrylineError.h"
#include "overlay/OverlayCoordinator.h"
#include "service/AnalysisServing.h"

#include <QTimer>

namespace scryline {

namespace {

// Ends the run without another effect once the model is gone (its destructor cancels
// `lifetime` before anything of the model is released).
void ensureModelAlive(const QPointer<AppModel> &self, const CancelToken &lifetime)
{
    if (!self || lifetime.isCancelled())
        throw CancellationError();
}

QString captureLine(const AppSettings &settings, const ReducedScreenImage &image, const AnalysisTimings &timings,
    AnalysisInputMode inputMode, const std::optional<ScreenTextSignals> &textSignals)
{
    return QStringLiteral("Capture completed; mode=%1 pixelWidth=%2 pixelHeight=%3 jpegBytesBucket=%4 "
                          "screenTextCharsBucket=%5 sendsImage=%6 sendsText=%7 ocrFallback=%8 captureMS=%9 ocrMS=%10 "
                          "encodeMS=%11")
        .arg(rawValue(settings.analysisMode))
        .arg(image.pixelWidth)
        .arg(image.pixelHeight)
        .arg(LogBand::imageBytes(image.data.size()))
        .arg(LogBand::screenTextChars(textSignals ? qint64(textSignals->charCount) : 0))
        .arg(logBool(sendsImage(inputMode)))
        .arg(logBool(sendsText(inputMode)))
        .arg(logBool(timings.ocrFallback))
        .arg(timings.captureMS)
        .arg(timings.ocrMS)
        .arg(timings.encodeMS);
}

} // namespace

void AppModel::analyzeAuthenticated(DisplayID displayID, const QString &accessToken)
{
    // The settings may have changed while the token was fetched.
    if (!settingsAllowAnalysis())
        return;
    if (!m_settings.hasValidCustomPrompt()) {
        showError(SettingsValidationError::missingCustomPrompt(), displayID);
        return;
    }
    if (m_settings.preset == Preset::leetCode && m_leetCodeServiceReady == false) {
        logError(ScrylineLog::lifecycle(),
            QStringLiteral("LeetCode analysis ignored because the service reported no LeetCode memory"));
        showError(ScrylineError::leetCodeMemoryUnavailable(), displayID);
        // The service may have loaded its memory since: ask again.
        QTimer::singleShot(0, this, [this] {
            QCoro::Task<void> checking = refreshServiceStatus();
            Q_UNUSED(checking);
        });
        return;
    }

    logDefault(ScrylineLog::lifecycle(), QStringLiteral("Analysis started; display=%1 preset=%2")
                                             .arg(displayID)
                                             .arg(rawValue(m_settings.preset)));
    // The counter moves before the previous run is cancelled: a run that reacts to its
    // cancellation at once already finds itself superseded and leaves everything to
    // this one.
    const int runID = ++m_analysisRunID;
    if (m_analysisTask)
        m_analysisTask->cancel();
    // X11 cannot leave our windows out of the frame, so they leave the screen before any
    // overlay is closed or shown, the repaint of what they covered followed from before
    // they go; what the head shows (the working overlay) appears once the frame is
    // taken. A run's frame thus never waits for its own working overlay.
    std::optional<CaptureWindowsAway> windowsAway;
    if (m_captureWindows)
        windowsAway.emplace(m_captureWindows);
    clearAllOverlays();
    m_lastNotesError.reset();
    setState(AnalysisState::capturing);

    const CancelToken token = m_lifetime.child();
    auto run = std::make_shared<AnalysisRun>(runID, displayID, accessToken, m_settings, m_clock, m_clock.now(), token,
        m_lifetime);
    if (windowsAway)
        run->windowsAway.emplace(std::move(*windowsAway));
    if (run->settings.showProcessingOverlay)
        m_overlays->showWorking(displayID, run->settings);
    else
        logDebug(ScrylineLog::overlay(), QStringLiteral("Working overlay hidden by user setting"));

    m_analysisTask = token;
    // The run starts at the next turn of the event loop; a model that goes first
    // drops it.
    QTimer::singleShot(0, this, [this, run] {
        QCoro::Task<void> running = runAnalysis(run);
        Q_UNUSED(running);
    });
}

QCoro::Task<void> AppModel::runAnalysis(std::shared_ptr<AnalysisRun> run)
{
    QPointer<AppModel> self(this);
    // The run's own references: a service outlives every wait of the run on it.
    const std::shared_ptr<ScreenCapturing> captureService = m_captureService;
    const std::shared_ptr<ScreenTextExtracting> extractor = m_textExtractor;
    const std::shared_ptr<ScreenImageEncoding> encoder = m_imageReducer;
    const std::shared_ptr<AnalysisServing> analysisService = m_analysisService;
    Clock &clock = run->clock;
    const AppSettings &settings = run->settings;

    std::exception_ptr failure;
    try {
        // A run cancelled before it began takes no screenshot.
        run->token.throwIfCancelled();

        const DisplayID displayID = run->displayID;
        auto captureBody = [captureService, displayID] { return captureService->capture(displayID, true); };
        QCoro::Task<Measured<CapturedScreen>> capturing =
            ScrylineSignpost::measure(ScrylineSignpost::capture, captureBody, clock);
        // The children hold the frame while they need it and the run keeps none, so
        // the full-size frame goes once the recognition copy and the JPEG are made
        // rather than when the recognition ends.
        Measured<CapturedScreen> captured = co_await std::move(capturing);
        run->windowsAway.reset();
        ensureModelAlive(self, run->lifetime);
        run->timings.captureMS = captured.milliseconds;
        run->token.throwIfCancelled();

        const bool leetCode = settings.preset == Preset::leetCode;
        const int longEdge =
            ScreenImagePolicy::jpegLongEdgeFor(leetCode ? AnalysisMode::hyperAccurate : settings.analysisMode);
        std::optional<ScreenText> screenText;
        std::optional<Measured<ReducedScreenImage>> encoded;
        if (runReadsText(settings)) {
            // Both start before either is awaited. The text is awaited first and never
            // throws, so both have ended before an encoding error moves on.
            QCoro::Task<std::optional<ScreenText>> reading = AnalysisStages::readScreenText(
                extractor, captured.value.image, captured.value.pointPixelScale, run->token, clock,
                captured.value.titleBars);
            QCoro::Task<Measured<ReducedScreenImage>> encoding =
                AnalysisStages::encode(encoder, std::move(captured.value.image), longEdge, clock);
            screenText = co_await std::move(reading);
            encoded = co_await std::move(encoding);
        } else {
            QCoro::Task<Measured<ReducedScreenImage>> encoding =
                AnalysisStages::encode(encoder, std::move(captured.value.image), longEdge, clock);
            encoded = co_await std::move(encoding);
        }
        ensureModelAlive(self, run->lifetime);
        // The capture path let go of what this frame needed once the copies were made;
        // it is readied again for the next capture while the request is under way.
        readyCapturePathAgain();

        // The request stage.
        const ReducedScreenImage &image = encoded->value;
        run->timings.ocrMS = screenText ? screenText->durationMS : 0;
        run->timings.encodeMS = encoded->milliseconds;
        run->token.throwIfCancelled();

        if (screenText && !screenText->text.isEmpty())
            run->textSignals = screenText->textSignals;

        if (leetCode && (!screenText || screenText->text.trimmed().isEmpty())) {
            logError(ScrylineLog::capture(),
                QStringLiteral("LeetCode capture produced no readable screen text; the screenshot was not sent"));
            if (owns(run->runID))
                showError(ScrylineError::leetCodeTextUnavailable(), run->displayID);
            co_return;
        }

        run->inputMode =
            leetCode ? AnalysisInputMode::textAndImage : AnalysisInputRule::resolve(settings.analysisMode, run->textSignals);
        run->timings.ocrFallback = isOCRFallback(run->inputMode, settings.analysisMode);
        if (sendsImage(run->inputMode)) {
            run->timings.imagePixelWidth = image.pixelWidth;
            run->timings.imagePixelHeight = image.pixelHeight;
        }
        logDefault(ScrylineLog::capture(), captureLine(settings, image, run->timings, run->inputMode, run->textSignals));

        if (!owns(run->runID))
            co_return;
        setState(AnalysisState::analyzing);
        armSoftDeadline(run->deadline, run->runID);
        logDefault(ScrylineLog::network(), QStringLiteral("Sending analysis request"));
        run->timings.clientMS = AnalysisTimings::milliseconds(clock.now() - run->start);

        AnalysisPayload payload;
        if (sendsImage(run->inputMode))
            payload.jpeg = image.data;
        if (sendsText(run->inputMode) && screenText)
            payload.screenText = screenText->text;
        payload.timings = run->timings;
        auto requestBody = [analysisService, payload, runSettings = run->settings, accessToken = run->accessToken,
                               runToken = run->token] {
            return analysisService->analyze(payload, runSettings, accessToken, runToken);
        };
        QCoro::Task<Measured<AnalyzeResponse>> requesting =
            ScrylineSignpost::measure(ScrylineSignpost::network, requestBody, clock);
        Measured<AnalyzeResponse> answer = co_await std::move(requesting);
        ensureModelAlive(self, run->lifetime);

        QCoro::Task<void> completing = completeRun(run, std::move(answer.value), answer.milliseconds);
        co_await std::move(completing);
    } catch (...) {
        failure = std::current_exception();
    }
    // The windows come back before a failure shows its overlay.
    run->windowsAway.reset();
    run->deadline.cancel();
    if (!failure || !self || run->lifetime.isCancelled())
        co_return;
    handleRunFailure(failure, run->runID, run->displayID);
}

void AppModel::armSoftDeadline(SoftDeadline &deadline, int runID)
{
    QPointer<AppModel> self(this);
    const CancelToken lifetime = m_lifetime;
    deadline.arm(AnalysisSLO::softDeadline, [self, lifetime, runID] {
        if (!self || lifetime.isCancelled() || !self->owns(runID))
            return;
        logDefault(ScrylineLog::timing(),
            QStringLiteral("Soft deadline elapsed; the analysis is still running; softDeadlineMS=%1")
                .arg(std::chrono::duration_cast<std::chrono::milliseconds>(AnalysisSLO::softDeadline).count()));
        self->m_overlays->markWorkingSlow();
    });
}

} // namespace scryline
