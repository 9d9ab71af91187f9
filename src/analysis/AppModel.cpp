/*
 * Assembles the application's model from its services and keeps what observers see in step with
 * the stored fields. The constructor checks the services, loads the settings and the permission,
 * and only then hooks the model up to the account, overlay clipboard and trigger callbacks,
 * through which later work comes in. State changes go through the setters, which store first and
 * emit afterwards, so a slot reads the new value. Setters whose field feeds readiness or the
 * display state end in publishDerived(), which compares both with the values last announced.
 */
#include "analysis/AppModel.h"

#include "account/AuthenticationCoordinator.h"
#include "base/Log.h"
#include "base/Published.h"
#include "capture/PermissionServing.h"
#include "capture/TriggerController.h"
#include "model/AppRelaunching.h"
#include "model/LaunchAtLoginServing.h"
#include "model/NotificationServing.h"
#include "model/SettingsStore.h"
#include "overlay/OverlayCoordinator.h"
#include "overlay/OverlayPasteboard.h"
#include "overlay/ScrylinePasteboard.h"

#include <stdexcept>

namespace scryline {

namespace {
const QString waitingStatus = QStringLiteral("Waiting for the automatic connection check.");

// Turns a missing service into an exception while the model is being built, instead of a null
// dereference in some later run. The name ends the message, as in "AppModel needs a settings
// store".
template <typename T>
std::shared_ptr<T> required(std::shared_ptr<T> service, const char *name)
{
    if (!service)
        throw std::invalid_argument(std::string("AppModel needs ") + name);
    return service;
}
} // namespace

// Pause and a missing permission outrank a run: paused while analyzing still gives paused.
// Capturing and analyzing share one display state, so the step between them does not change the
// result.
ScrylineDisplayState resolveDisplayState(bool isPaused, bool hasScreenRecording, AnalysisState analysisState)
{
    if (isPaused || !hasScreenRecording)
        return ScrylineDisplayState::paused;
    if (analysisState == AnalysisState::capturing || analysisState == AnalysisState::analyzing)
        return ScrylineDisplayState::capturing;
    return ScrylineDisplayState::resting;
}

// Members are initialised in the order the class declares them, whatever the order of this list.
// `captureWindows` and `quitApplication` are taken over unchecked, the first because a model may
// work without it; `clock` is dereferenced here and must not be null.
AppModel::AppModel(Services services, AppHostMode mode, QObject *parent)
    : QObject(parent)
    , m_serviceStatus(waitingStatus)
    , m_authentication(required(std::move(services.authentication), "an authentication coordinator"))
    , m_settingsStore(required(std::move(services.settingsStore), "a settings store"))
    , m_analysisService(required(std::move(services.analysisService), "an analysis service"))
    , m_captureService(required(std::move(services.captureService), "a capture service"))
    , m_captureWindows(std::move(services.captureWindows))
    , m_captureWarmUp(required(std::move(services.captureWarmUp), "a capture warm-up"))
    , m_imageReducer(required(std::move(services.imageReducer), "an image reducer"))
    , m_textExtractor(required(std::move(services.textExtractor), "a text extractor"))
    , m_textWarmUp(required(std::move(services.textWarmUp), "a text recognition warm-up"))
    , m_permissionService(required(std::move(services.permissionService), "a permission service"))
    , m_loginService(required(std::move(services.loginService), "a login service"))
    , m_notificationService(required(std::move(services.notificationService), "a notification service"))
    , m_notesService(required(std::move(services.notesService), "a notes service"))
    , m_relaunchService(required(std::move(services.relaunchService), "a relaunch service"))
    , m_pasteboard(required(std::move(services.pasteboard), "a pasteboard"))
    , m_overlayPasteboard(required(std::move(services.overlayPasteboard), "the overlays' pasteboard"))
    , m_readySound(required(std::move(services.readySound), "a ready sound"))
    , m_triggerController(required(std::move(services.triggerController), "a trigger controller"))
    , m_overlays(required(std::move(services.overlays), "an overlay coordinator"))
    , m_displays(required(std::move(services.displays), "a display lookup"))
    , m_appearance(required(std::move(services.appearance), "an appearance"))
    , m_quitApplication(std::move(services.quitApplication))
    , m_clock(*services.clock)
    , m_hostMode(std::move(mode))
{
    m_settings = m_settingsStore->load();
    m_screenRecordingGranted = m_permissionService->hasScreenRecording();
    // The derived values are stored without a signal, since nothing can be connected to the model
    // yet. They come after the settings and the permission, which they depend on; otherwise the
    // first publishDerived() would announce a change that never happened.
    m_publishedReadiness = readiness();
    m_publishedDisplayState = displayState();
    wireCallbacks();
    applyAppearance(m_settings.useDarkAppearance);
    logInfo(ScrylineLog::lifecycle(), QStringLiteral("App model initialized"));
}

AppModel::~AppModel()
{
    // Sleeps, the health request and any other task of this model end now; their
    // continuations find the model gone and do nothing.
    m_lifetime.cancel();
}

void AppModel::wireCallbacks()
{
    // Each callback holds the model weakly: a model a test released turns them into
    // no-ops. Assigning replaces whatever the source held before.
    QPointer<AppModel> self(this);
    m_authentication->onSessionCleared = [self] {
        if (self)
            self->authenticationDidClearSession();
    };
    // Direct: the overlay emits inside its copy, so the claim is recorded before the
    // copy returns. The connection ends with the model.
    connect(m_overlayPasteboard.get(), &OverlayPasteboard::didWrite, this, &AppModel::recordOverlayCopy,
        Qt::DirectConnection);
    m_triggerController->onTrigger = [self](quint32 displayID) {
        if (self)
            self->analyze(displayID);
    };
    // A trigger error belongs to no particular display, so the overlay falls back to its own
    // placement.
    m_triggerController->onError = [self](const std::exception &error) {
        if (self)
            self->showError(error, std::nullopt);
    };
    // Both warm-ups begin at the dwell, ahead of the trigger that may follow, so that a run has
    // less to wait for.
    m_triggerController->onDwellStart = [self] {
        if (!self)
            return;
        self->warmUpCapturePath();
        self->warmUpTextRecognition();
    };
}

void AppModel::applyAppearance(bool dark)
{
    m_appearance->apply(dark);
    logDefault(ScrylineLog::settings(), QStringLiteral("Applied app appearance; dark=") + logBool(dark));
}

std::optional<QString> AppModel::lastResult() const
{
    if (!m_lastAnalysis)
        return std::nullopt;
    return m_lastAnalysis->text;
}

void AppModel::clearAllOverlays()
{
    m_overlays->clearAll();
}

void AppModel::invalidateOverlays()
{
    m_overlays->invalidate();
}

void AppModel::showDiagnosticsPassed(DisplayID displayID)
{
    // Goes straight to the overlays and leaves m_lastAnalysis alone, so lastResult() still returns
    // the answer of the last real analysis.
    m_overlays->showResult(QStringLiteral("Diagnostics passed. No screenshot was sent."), ResultKind::text,
        std::nullopt, std::nullopt, displayID, m_settings, false);
}

void AppModel::presentSettings(SettingsDestination destination)
{
    logInfo(ScrylineLog::settings(), QStringLiteral("Opening Scryline configuration"));
    if (m_configurationWindow)
        m_configurationWindow->show(*this, destination);
}

void AppModel::setConfigurationWindow(std::shared_ptr<ConfigurationWindowPresenting> window)
{
    m_configurationWindow = std::move(window);
}

// --- Published state ---------------------------------------------------------

void AppModel::setSettings(const AppSettings &settings)
{
    // Emits on every call, even for equal settings, unlike the setters that compare first. The
    // derived values are still announced only when they moved.
    m_settings = settings;
    emit settingsChanged();
    publishDerived();
}

void AppModel::setState(AnalysisState state)
{
    if (!assignIfChanged(m_state, state))
        return;
    emit stateChanged();
    publishDerived();
}

void AppModel::setLastAnalysis(std::optional<LastAnalysis> analysis)
{
    // No publishDerived() here: neither readiness nor the display state depends on the last
    // result. The signal also notifies for lastResult, which is read from the same field.
    if (assignIfChanged(m_lastAnalysis, std::move(analysis)))
        emit lastAnalysisChanged();
}

void AppModel::setServiceStatus(const QString &status)
{
    if (assignIfChanged(m_serviceStatus, status))
        emit serviceStatusChanged();
}

void AppModel::setScreenRecordingGranted(bool granted)
{
    // Published on every read, also without a change: observers that re-render on it
    // (the tray icon, the permission card) expect a fresh value each time.
    m_screenRecordingGranted = granted;
    emit screenRecordingGrantedChanged();
    publishDerived();
}

void AppModel::setServiceReady(bool ready)
{
    if (!assignIfChanged(m_serviceReady, ready))
        return;
    emit serviceReadyChanged();
    publishDerived();
}

void AppModel::setServiceChecking(bool checking)
{
    // Each service setter publishes readiness by itself, so the order of calls shows. Ending a
    // check before its outcome is stored lets observers briefly see a readiness based on the old
    // outcome.
    if (!assignIfChanged(m_serviceChecking, checking))
        return;
    emit serviceCheckingChanged();
    publishDerived();
}

void AppModel::setLeetCodeServiceReady(std::optional<bool> ready)
{
    // This value has no signal of its own; observers notice it only when it moves readiness.
    m_leetCodeServiceReady = ready;
    publishDerived();
}

void AppModel::setTrayAvailable(bool available)
{
    if (assignIfChanged(m_trayAvailable, available))
        emit trayAvailableChanged();
}

void AppModel::publishDerived()
{
    // Each new value is stored before its signal goes out, so a slot that calls a setter and
    // re-enters here does not get the same change announced twice. The display state is worked out
    // after the readiness slots have run and so includes what they changed.
    if (assignIfChanged(m_publishedReadiness, readiness()))
        emit readinessChanged();
    if (assignIfChanged(m_publishedDisplayState, displayState()))
        emit displayStateChanged();
}

} // namespace scryline
