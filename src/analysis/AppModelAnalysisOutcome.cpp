// What a run's answer becomes: the last result, the clipboard copy, the sound, the
// result overlay and the LeetCode note.
#include "analysis/AnalysisRun.h"
#include "analysis/AppModel.h"
#include "model/EventSoundPlaying.h"

#include "account/AuthenticationCoordinator.h"
#include "base/Log.h"
#include "base/LogText.h"
#include "model/NotificationServing.h"
#include "model/ServiceRecords.h"
#include "overlay/OverlayCoordinator.h"
#include "overlay/ScrylinePasteboard.h"
#include "service/AnalysisTelemetry.h"
#include "service/NotesService.h"

#include <QTimer>

namespace scryline {

QCoro::Task<void> AppModel::completeRun(std::shared_ptr<AnalysisRun> run, AnalyzeResponse response, qint64 networkMS)
{
    QPointer<AppModel> self(this);
    const qint64 totalMS = AnalysisTimings::milliseconds(run->clock.now() - run->start);
    run->deadline.cancel();
    run->token.throwIfCancelled();

    // Written for superseded runs too: the time was spent either way.
    logDefault(ScrylineLog::network(), QStringLiteral("Analysis response received; requestID=%1 kind=%2")
                                           .arg(logText(response.requestID), rawValue(response.resultKind)));
    AnalysisTelemetry::make(run->timings, networkMS, totalMS, run->inputMode,
        run->textSignals ? qint64(run->textSignals->charCount) : 0, run->deadline.hasElapsed())
        .log();

    if (!owns(run->runID)) {
        logInfo(ScrylineLog::lifecycle(), QStringLiteral("Discarding a superseded analysis result"));
        co_return;
    }
    const AppSettings &settings = run->settings;
    m_overlays->clearWorking();
    setLastAnalysis(LastAnalysis{response.result, response.resultKind, response.questionTitle, response.answerStatus,
        m_clock.currentDateTime()});
    setState(AnalysisState::showingResult);

    // A copy the system refused is neither announced nor shown as done: the overlay
    // offers its Copy button instead, and shows the answer even where only the
    // clipboard was to carry it, so the answer is not lost without a word.
    std::optional<bool> copiedToClipboard;
    if (copiesToClipboard(settings.deliveryMode)) {
        if (!copyResult(response.result, settings))
            copiedToClipboard = false;
        else if (settings.notifyOnCopy) {
            const std::shared_ptr<NotificationServing> notifications = m_notificationService;
            QCoro::Task<void> notifying = notifications->notifyCopied();
            co_await std::move(notifying);
            if (!self || run->lifetime.isCancelled())
                throw CancellationError();
            // A new trigger, an error, a sign-out or an eviction may have come while
            // the notification was delivered: a signed-out session's answer must not
            // appear after the sign-out.
            if (!owns(run->runID)) {
                logInfo(ScrylineLog::lifecycle(), QStringLiteral("Discarding a superseded analysis result"));
                co_return;
            }
            run->token.throwIfCancelled();
        }
    }
    if (settings.soundWhenReady)
        m_readySound->play();
    if (showsOnScreen(settings.deliveryMode) || copiedToClipboard == false) {
        m_overlays->showResult(response.result, response.resultKind, response.questionTitle, response.answerStatus,
            run->displayID, settings, copiedToClipboard);
    }
    if (settings.preset == Preset::leetCode) {
        if (settings.saveLeetCodeNotes)
            saveLeetCodeNote(response, run->runID, run->displayID, settings);
        else
            logInfo(ScrylineLog::lifecycle(), QStringLiteral("Notes saving is off; the LeetCode result was not written to Notes"));
    }
    setState(AnalysisState::idle);
    logDefault(ScrylineLog::lifecycle(), QStringLiteral("Analysis completed"));
}

bool AppModel::copyResult(const QString &result, const AppSettings &settings)
{
    if (!writeResultCopy(*m_pasteboard, settings.clipboardValue(result))) {
        // Whatever is on the clipboard now is someone else's: no end of the session
        // may clear it.
        m_copiedPasteboardChangeCount.reset();
        logError(ScrylineLog::lifecycle(), QStringLiteral("Copying the result to the pasteboard failed"));
        return false;
    }
    m_copiedPasteboardChangeCount = m_pasteboard->changeCount();
    return true;
}

void AppModel::saveLeetCodeNote(const AnalyzeResponse &response, int runID, DisplayID displayID,
    const AppSettings &settings)
{
    LeetCodeNote note{response.questionTitle.value_or(QStringLiteral("LeetCode solution")),
        response.answerStatus.value_or(LeetCodeAnswerStatus::liveUnvalidated), response.result,
        m_clock.currentDateTime()};
    if (m_noteSaveTask)
        m_noteSaveTask->cancel();
    const CancelToken token = m_lifetime.child();
    m_noteSaveTask = token;
    QTimer::singleShot(0, this, [this, note = std::move(note), runID, displayID, settings, token] {
        QCoro::Task<void> saving = runNoteSave(note, runID, displayID, settings, token);
        Q_UNUSED(saving);
    });
}

QCoro::Task<void> AppModel::runNoteSave(LeetCodeNote note, int runID, DisplayID displayID, AppSettings settings,
    CancelToken token)
{
    QPointer<AppModel> self(this);
    const CancelToken lifetime = m_lifetime;
    const std::shared_ptr<NotesServing> notes = m_notesService;
    const std::shared_ptr<NotificationServing> notifications = m_notificationService;
    // A save cancelled before it began (by a newer save, the end of the session or
    // quitting) ends as a failed one: its cancellers have moved the run on, so it
    // is logged as superseded and never shown.
    bool failed = token.isCancelled();
    QString failureMessage;
    if (!failed) {
        if (!owns(runID) || !m_authentication->state().isSignedIn())
            co_return;
        try {
            QCoro::Task<void> creating = notes->createLeetCodeNote(note);
            co_await std::move(creating);
        } catch (const NotesServiceError &error) {
            failed = true;
            failureMessage = error.message();
        } catch (const std::exception &error) {
            failed = true;
            failureMessage = QString::fromUtf8(error.what());
        } catch (...) {
            failed = true;
            failureMessage = NotesServiceError::creationFailed().message();
        }
        // Cancelled while the note was written: the note stays in the folder, and the
        // save ends as a cancelled one.
        failed = failed || token.isCancelled();
    }
    if (!failed) {
        logDefault(ScrylineLog::lifecycle(), QStringLiteral("LeetCode result saved to Notes"));
        co_return;
    }
    logError(ScrylineLog::lifecycle(), QStringLiteral("LeetCode result could not be saved to Notes"));
    if (!self || lifetime.isCancelled())
        co_return;
    if (token.isCancelled() || !owns(runID)) {
        logInfo(ScrylineLog::lifecycle(), QStringLiteral("A superseded LeetCode note failed to save; not surfacing it"));
        co_return;
    }
    m_lastNotesError = failureMessage;
    m_overlays->showNotesStatus(failureMessage, displayID, settings);
    QCoro::Task<void> notifying = notifications->notifyNotesFailure(failureMessage);
    co_await std::move(notifying);
}

} // namespace scryline
