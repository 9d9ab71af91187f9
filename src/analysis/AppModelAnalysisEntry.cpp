// The door of every analysis: the setup, pause and sign-in gates, the access token,
// and the open-account action of the account cards.
#include "analysis/AppModel.h"

#include "account/AuthenticationCoordinator.h"
#include "account/AuthenticationError.h"
#include "base/Log.h"
#include "model/ScrylineError.h"
#include "overlay/OverlayCoordinator.h"

#include <QTimer>

#include <stdexcept>

namespace scryline {

bool AppModel::runReadsText(const AppSettings &settings)
{
    return settings.preset == Preset::leetCode || settings.analysisMode == AnalysisMode::hyperPrivate;
}

bool AppModel::settingsAllowAnalysis() const
{
    if (!m_settings.configured) {
        logError(ScrylineLog::lifecycle(), QStringLiteral("Analysis ignored because setup is incomplete"));
        return false;
    }
    if (m_settings.paused) {
        logInfo(ScrylineLog::lifecycle(), QStringLiteral("Analysis ignored because Scryline is paused"));
        return false;
    }
    return true;
}

void AppModel::analyze(DisplayID displayID)
{
    if (!settingsAllowAnalysis())
        return;
    // Restoring, refreshing, signing in or out and every failure count as signed out;
    // a token request already under way is left alone.
    if (!m_authentication->state().isSignedIn()) {
        showAuthenticationRequired(displayID);
        return;
    }
    // The recognition gets ready while the token is fetched and the frame grabbed.
    warmUpTextRecognition();

    if (m_authenticationTask)
        m_authenticationTask->cancel();
    const CancelToken token = m_lifetime.child();
    m_authenticationTask = token;
    // The request returns before the token is asked for; a model that goes first
    // drops the posted call.
    QTimer::singleShot(0, this, [this, displayID, token] {
        QCoro::Task<void> requesting = requestAccessToken(displayID, token);
        Q_UNUSED(requesting);
    });
}

QCoro::Task<void> AppModel::requestAccessToken(DisplayID displayID, CancelToken token)
{
    QPointer<AppModel> self(this);
    const CancelToken lifetime = m_lifetime;
    const std::shared_ptr<AuthenticationCoordinator> authentication = m_authentication;
    QString accessToken;
    std::exception_ptr failure;
    try {
        token.throwIfCancelled();
        QCoro::Task<QString> asking =
            authentication->validAccessToken(AuthenticationCoordinator::defaultMinimumValidity, token);
        accessToken = co_await std::move(asking);
        token.throwIfCancelled();
    } catch (const CancellationError &) {
        // A newer request or the end of the session took over: nothing to say.
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || lifetime.isCancelled())
        co_return;
    if (!failure) {
        analyzeAuthenticated(displayID, accessToken);
        co_return;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const AuthenticationError &error) {
        if (error.errorCase() == AuthenticationError::expiredSession)
            showAuthenticationRequired(displayID);
        else
            showError(error, displayID);
    } catch (const std::exception &error) {
        showError(error, displayID);
    } catch (...) {
        showError(ScrylineError::serviceUnavailable(), displayID);
    }
}

void AppModel::analyzeCurrentDisplay()
{
    logDefault(ScrylineLog::lifecycle(), QStringLiteral("Manual analysis requested"));
    const std::optional<DisplayID> displayID = m_displays->displayUnderPointer();
    if (!displayID) {
        logError(ScrylineLog::capture(), QStringLiteral("Manual analysis could not resolve the display under the pointer"));
        showError(ScrylineError::displayUnavailable(), std::nullopt);
        return;
    }
    analyze(*displayID);
}

void AppModel::showAuthenticationRequired(DisplayID displayID, DeviceEvictedOrigin origin)
{
    logDefault(ScrylineLog::lifecycle(), QStringLiteral("Analysis blocked because authentication is required"));
    m_overlays->showAuthenticationRequired(displayID, m_settings, openAccountAction(), origin);
}

std::function<void()> AppModel::openAccountAction()
{
    // The card may outlive the model (or be clicked while it goes).
    QPointer<AppModel> self(this);
    const CancelToken lifetime = m_lifetime;
    return [self, lifetime] {
        if (self && !lifetime.isCancelled())
            self->presentSettings(SettingsDestination::account);
    };
}

} // namespace scryline
