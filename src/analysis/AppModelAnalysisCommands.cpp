// The last result again, on the clipboard or on screen, and the sample overlay:
// neither captures nor asks the service.
#include "analysis/AppModel.h"

#include "base/Log.h"
#include "model/ScrylineError.h"
#include "overlay/OverlayCoordinator.h"

namespace scryline {

namespace {
const QString testOverlayText = QStringLiteral(
    "This is where Scryline will display its analysis result. This test sends no screenshot and makes no API request.");
} // namespace

void AppModel::copyLastResult()
{
    const std::optional<QString> text = lastResult();
    if (!text)
        return;
    // The current settings decide the prompt line; the delivery mode and the copy
    // notification play no part here.
    if (copyResult(*text, m_settings))
        logInfo(ScrylineLog::lifecycle(), QStringLiteral("Copied the last result to the pasteboard"));
}

void AppModel::showLastResultAgain()
{
    if (!m_lastAnalysis) {
        logInfo(ScrylineLog::overlay(), QStringLiteral("Show again ignored because there is no result to show"));
        return;
    }
    const std::optional<DisplayID> displayID = m_displays->displayUnderPointer();
    if (!displayID) {
        showError(ScrylineError::displayUnavailable(), std::nullopt);
        return;
    }
    // A copy: showing the overlay must not depend on the stored value staying put.
    const LastAnalysis last = *m_lastAnalysis;
    logDefault(ScrylineLog::overlay(), QStringLiteral("Re-presenting the last result; display=%1 kind=%2")
                                           .arg(*displayID)
                                           .arg(rawValue(last.kind)));
    m_overlays->showResult(last.text, last.kind, last.questionTitle, last.answerStatus, *displayID, m_settings, false);
}

void AppModel::showTestOverlay()
{
    const std::optional<DisplayID> displayID = m_displays->displayUnderPointer();
    if (!displayID) {
        showError(ScrylineError::displayUnavailable(), std::nullopt);
        return;
    }
    logDefault(ScrylineLog::overlay(), QStringLiteral("Test overlay requested; display=%1").arg(*displayID));
    m_overlays->showResult(testOverlayText, ResultKind::text, std::nullopt, std::nullopt, *displayID, m_settings, false);
}

} // namespace scryline
