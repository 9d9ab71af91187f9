#include "analysis/AppModel.h"

#include "analysis/AppErrors.h"
#include "base/Log.h"
#include "capture/TriggerController.h"
#include "model/AppRelaunching.h"
#include "overlay/ScrylinePasteboard.h"

namespace scryline {

bool AppModel::shouldClearCopiedPasteboard(std::optional<int> copiedChangeCount, int currentChangeCount)
{
    return copiedChangeCount.has_value() && *copiedChangeCount == currentChangeCount;
}

void AppModel::recordOverlayCopy(int changeCount)
{
    m_copiedPasteboardChangeCount = changeCount;
}

void AppModel::clearSessionPrivacyState()
{
    if (m_noteSaveTask)
        m_noteSaveTask->cancel();
    m_noteSaveTask.reset();
    // Only Scryline's own last copy goes: anything written since belongs to the user.
    if (shouldClearCopiedPasteboard(m_copiedPasteboardChangeCount, m_pasteboard->changeCount()))
        m_pasteboard->clear();
    m_copiedPasteboardChangeCount.reset();
}

void AppModel::authenticationDidClearSession()
{
    if (m_authenticationTask)
        m_authenticationTask->cancel();
    // Every later visible step of a run in flight is now a no-op.
    ++m_analysisRunID;
    if (m_analysisTask)
        m_analysisTask->cancel();
    clearSessionPrivacyState();
    clearAllOverlays();
    setLastAnalysis(std::nullopt);
    m_lastNotesError.reset();
    setState(AnalysisState::idle);
}

QCoro::Task<bool> AppModel::relaunch()
{
    logDefault(ScrylineLog::lifecycle(), QStringLiteral("Relaunch requested"));
    QPointer<AppModel> self(this);
    const CancelToken lifetime = m_lifetime;
    const std::shared_ptr<AppRelaunching> relaunchService = m_relaunchService;
    QString failureType;
    try {
        co_await relaunchService->relaunch();
    } catch (const std::exception &error) {
        failureType = errorTypeName(error);
    } catch (...) {
        failureType = QStringLiteral("unknown");
    }
    if (!failureType.isEmpty()) {
        logError(ScrylineLog::lifecycle(), QStringLiteral("Relaunch failed; errorType=") + failureType);
        co_return false;
    }
    logDefault(ScrylineLog::lifecycle(), QStringLiteral("Replacement instance started; quitting this one"));
    if (self && !lifetime.isCancelled() && !self->m_hostMode.isTesting())
        self->terminate();
    co_return true;
}

void AppModel::releaseBeforeExit()
{
    clearSessionPrivacyState();
}

void AppModel::terminate()
{
    logDefault(ScrylineLog::lifecycle(), QStringLiteral("Quit requested"));
    m_terminating = true;
    if (m_analysisTask)
        m_analysisTask->cancel();
    // Before the application ends: on the way out the toolkit hands a clipboard it
    // still owns to the clipboard manager, which must never receive our copy.
    clearSessionPrivacyState();
    m_triggerController->invalidate();
    invalidateOverlays();
    if (m_quitApplication)
        m_quitApplication();
}

} // namespace scryline
