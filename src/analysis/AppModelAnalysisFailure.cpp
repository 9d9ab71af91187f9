// Where the errors of a run, a trigger or a command reach the user.
#include "analysis/AppErrors.h"
#include "analysis/AppModel.h"

#include "account/AuthenticationCoordinator.h"
#include "base/Log.h"
#include "model/ScrylineError.h"
#include "overlay/OverlayCoordinator.h"

namespace scryline {

namespace {
const QString revokedSessionFallback = QStringLiteral("Scryline could not remove the revoked session.");
} // namespace

void AppModel::showError(const std::exception &error, std::optional<DisplayID> displayID)
{
    const QString message = ScrylineError::sanitize(userFacingMessage(error));
    logError(ScrylineLog::lifecycle(), QStringLiteral("Operation failed; errorType=") + errorTypeName(error));
    // The counter first: the cancelled run finds itself superseded and leaves the
    // error overlay and the idle state alone.
    ++m_analysisRunID;
    if (m_analysisTask)
        m_analysisTask->cancel();
    m_overlays->clearWorking();
    setState(AnalysisState::idle);
    m_overlays->showError(message, displayID, m_settings);
}

void AppModel::handleRunFailure(std::exception_ptr failure, int runID, DisplayID displayID)
{
    // Whether the run is current is read once, before anything acts: the sign-outs
    // below advance the counter, and their overlay is shown all the same.
    const bool current = owns(runID);
    const auto surfaceOrDrop = [&](const std::exception &error) {
        if (current)
            showError(error, displayID);
        else
            logError(ScrylineLog::lifecycle(), QStringLiteral("A superseded analysis failed; not surfacing it"));
    };
    try {
        std::rethrow_exception(failure);
    } catch (const CancellationError &) {
        logInfo(ScrylineLog::lifecycle(), QStringLiteral("Analysis cancelled"));
        if (current) {
            m_overlays->clearWorking();
            setState(AnalysisState::idle);
        }
    } catch (const ScrylineError &error) {
        switch (error.kind()) {
        case ScrylineError::Kind::authenticationRequired:
            // A superseded run never signs anybody out.
            if (!current)
                break;
            // The sign-out closes every overlay, so the card comes after it.
            if (m_authentication->handleUnauthorized()) {
                showAuthenticationRequired(displayID, DeviceEvictedOrigin::afterUpload);
            } else {
                const std::optional<QString> reason = m_authentication->errorMessage();
                showError(ScrylineError::server(reason.value_or(revokedSessionFallback)), displayID);
            }
            break;
        case ScrylineError::Kind::deviceEvicted:
            if (!current)
                break;
            m_authentication->signOutLocallyAfterEviction();
            showDeviceEvicted(displayID, DeviceEvictedOrigin::afterUpload);
            break;
        default:
            surfaceOrDrop(error);
        }
    } catch (const std::exception &error) {
        surfaceOrDrop(error);
    } catch (...) {
        surfaceOrDrop(ScrylineError::invalidResponse());
    }
}

void AppModel::showDeviceEvicted(DisplayID displayID, DeviceEvictedOrigin origin)
{
    logDefault(ScrylineLog::lifecycle(),
        QStringLiteral("Analysis blocked because the account was taken over on another computer; beforeCapture=")
            + logBool(origin == DeviceEvictedOrigin::beforeCapture));
    m_overlays->clearWorking();
    setState(AnalysisState::idle);
    m_overlays->showDeviceEvicted(displayID, origin, m_settings, openAccountAction());
}

} // namespace scryline
