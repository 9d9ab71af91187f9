// The analysis run arrives in AppModelAnalysis*.cpp, which replace this file. Until
// then a trigger is logged and refused, and errors reach the user the way the run
// will report them.
#include "analysis/AppModel.h"

#include "analysis/AppErrors.h"
#include "base/Log.h"
#include "model/ScrylineError.h"
#include "overlay/OverlayCoordinator.h"

namespace scryline {

void AppModel::analyze(DisplayID displayID)
{
    logError(ScrylineLog::lifecycle(),
        QStringLiteral("Analysis ignored because this build cannot analyse yet; display=%1").arg(displayID));
}

void AppModel::showError(const std::exception &error, std::optional<DisplayID> displayID)
{
    const QString message = ScrylineError::sanitize(userFacingMessage(error));
    logError(ScrylineLog::lifecycle(), QStringLiteral("Operation failed; errorType=") + errorTypeName(error));
    ++m_analysisRunID;
    if (m_analysisTask)
        m_analysisTask->cancel();
    m_overlays->clearWorking();
    setState(AnalysisState::idle);
    m_overlays->showError(message, displayID, m_settings);
}

} // namespace scryline
