/*
 * Starts the model and keeps its triggers, text standby, permission and readiness in step with the
 * settings. start() first lets the host mode decide how far to go, then posts the session restore,
 * the capture warm-up and the service check, and arms the triggers directly. UI-test hosts take
 * their state from command-line switches, which later refreshes must not overwrite. Readiness and
 * display state are worked out from the model's fields on request, so they hold no state of their
 * own.
 */
#include "analysis/AppModel.h"

#include "account/AuthenticationCoordinator.h"
#include "base/Log.h"
#include "capture/PermissionServing.h"
#include "capture/ScreenCaptureWarmUp.h"
#include "capture/TextRecognitionWarming.h"
#include "capture/TriggerController.h"
#include "model/SettingsStore.h"

#include <QTimer>

namespace scryline {

namespace {
using namespace std::chrono_literals;

const QString testServiceConnected = QStringLiteral("Connected to the Scryline test service.");
const QString testServiceUnavailable = QStringLiteral("The Scryline test service is unavailable.");

constexpr Duration setupWizardDelay = 500ms;
constexpr Duration uiTestWindowDelay = 300ms;
} // namespace

void AppModel::start()
{
    logDefault(ScrylineLog::lifecycle(), QStringLiteral("Starting app model; configured=%1 paused=%2")
                                             .arg(logBool(m_settings.configured), logBool(m_settings.paused)));
    if (m_hostMode.isUITesting()) {
        // Stays false unless startUITesting sets it, so a configured UI-test host ends its start
        // here, with its own window already scheduled.
        bool startContinues = false;
        startUITesting(startContinues);
        if (!startContinues)
            return;
    }
    if (m_hostMode.isUnitTesting()) {
        logDebug(ScrylineLog::lifecycle(), QStringLiteral("Unit testing mode enabled; app lifecycle is inactive"));
        return;
    }

    // The tasks run after start() has returned, on the main thread, in no fixed order
    // of completion. The posted calls die with the model.
    QTimer::singleShot(0, this, [this] {
        // Dropping a QCoro task does not cancel its coroutine: it has already run to its first
        // suspension and continues from there. The other discarded tasks here rely on the same.
        QCoro::Task<void> restoring = restoreSession();
        Q_UNUSED(restoring);
    });
    applyTriggers();
    if (!m_hostMode.isTesting())
        warmUpCapturePath();
    // No check is posted for a UI-test host, whose service state comes from its switches.
    if (!m_hostMode.isUITesting()) {
        QTimer::singleShot(0, this, [this] {
            QCoro::Task<void> checking = refreshServiceStatus();
            Q_UNUSED(checking);
        });
    }
    if (!m_settings.configured) {
        logDefault(ScrylineLog::lifecycle(), QStringLiteral("First run detected; scheduling setup wizard"));
        // Called directly rather than posted, since it suspends in its own delay and checks
        // afterwards that the model is still there.
        QCoro::Task<void> opening = openWindowAfter(setupWizardDelay, false);
        Q_UNUSED(opening);
    }
}

// Without the configured switch, this only prepares defaults and the onboarding state and lets
// start() go on. With it, the host gets a finished setup and a window after 300 ms, and start()
// stops.
void AppModel::startUITesting(bool &startContinues)
{
    logDebug(ScrylineLog::lifecycle(), QStringLiteral("UI testing mode enabled"));
    m_settingsStore->reset();
    AppSettings settings = AppSettings::defaults();
    if (m_hostMode.hasSwitch(QStringLiteral("--ui-testing-light")))
        settings.useDarkAppearance = false;
    setSettings(settings);
    applyAppearance(settings.useDarkAppearance);

    if (m_hostMode.hasSwitch(QStringLiteral("--ui-testing-onboarding-ready"))) {
        setScreenRecordingGranted(true);
        setServiceReady(true);
        setServiceStatus(testServiceConnected);
    }
    // Given together with the switch above, this one wins.
    if (m_hostMode.hasSwitch(QStringLiteral("--ui-testing-onboarding-denied"))) {
        setScreenRecordingGranted(false);
        setServiceReady(false);
        setServiceStatus(testServiceUnavailable);
    }
    if (!m_hostMode.hasSwitch(QStringLiteral("--ui-testing-configured"))) {
        startContinues = true;
        return;
    }

    settings.configured = true;
    // Permission and service count as present unless a switch takes them away. These values
    // replace the ones an onboarding switch set above.
    setScreenRecordingGranted(!m_hostMode.hasSwitch(QStringLiteral("--ui-testing-needs-permission")));
    const bool ready = !m_hostMode.hasSwitch(QStringLiteral("--ui-testing-needs-service"));
    setServiceReady(ready);
    setServiceStatus(ready ? testServiceConnected : testServiceUnavailable);
    if (m_hostMode.hasSwitch(QStringLiteral("--ui-testing-invalid-prompt"))) {
        settings.preset = Preset::custom;
        settings.customPrompt.clear();
    }
    // Published a second time because `settings` is a local copy, edited since the first call.
    setSettings(settings);
    m_settingsStore->save(m_settings);
    QCoro::Task<void> opening = openWindowAfter(uiTestWindowDelay, true);
    Q_UNUSED(opening);
    startContinues = false;
}

QCoro::Task<void> AppModel::restoreSession()
{
    // The coordinator outlives nothing of the model's: it is held for the restore.
    const std::shared_ptr<AuthenticationCoordinator> authentication = m_authentication;
    QCoro::Task<void> restoring = authentication->restore();
    co_await std::move(restoring);
}

// Serves the first-run wizard (500 ms, no analysis) and the configured UI-test host (300 ms,
// analysis allowed). Only a cancelled sleep is caught; another error ends the coroutine before the
// window opens.
QCoro::Task<void> AppModel::openWindowAfter(Duration delay, bool analyzeMainDisplay)
{
    QPointer<AppModel> self(this);
    Clock &clock = m_clock;
    const CancelToken lifetime = m_lifetime;
    try {
        QCoro::Task<void> sleeping = clock.sleep(delay, lifetime);
        co_await std::move(sleeping);
    } catch (const CancellationError &) {
        // An interrupted wait still opens the window, unless the model is going.
    }
    // Must precede every use of a member: the model may have been destroyed during the sleep, and
    // `self` and `lifetime` are locals that outlast it.
    if (!self || lifetime.isCancelled())
        co_return;
    if (m_configurationWindow)
        m_configurationWindow->show(*this, SettingsDestination::general);
    // Both conditions are needed, so the first-run path, which passes false, never starts an
    // analysis.
    if (analyzeMainDisplay && m_hostMode.hasSwitch(QStringLiteral("--ui-testing-auth-required"))) {
        if (const std::optional<DisplayID> display = m_displays->mainDisplay())
            analyze(*display);
    }
}

// Shows an arming error instead of throwing it, unlike updateSettings, so start() and
// togglePaused() carry on after a failure.
void AppModel::applyTriggers()
{
    try {
        m_triggerController->configure(m_settings);
    } catch (const std::exception &error) {
        logError(ScrylineLog::trigger(), QStringLiteral("Trigger configuration failed"));
        showError(error, std::nullopt);
    }
    // Runs after a failure as well, because the standby depends on what is armed now, not on what
    // was asked for.
    updateTextStandby();
}

void AppModel::updateTextStandby()
{
    // Test hosts run no recognition of their own.
    if (m_hostMode.isTesting())
        return;
    // Standby needs both an armed trigger and settings whose run reads text; losing either one
    // ends it.
    const bool standby =
        m_triggerController->armed() != TriggerController::Armed::nothing && runReadsText(m_settings);
    // Callers may come here after every edit; the service hears only of actual changes.
    if (m_textStandby == standby)
        return;
    m_textStandby = standby;
    m_textWarmUp->setStandby(standby);
}

void AppModel::warmUpTextRecognition()
{
    // Depends on the settings alone: unlike the standby, it does not ask whether a trigger is
    // armed.
    if (runReadsText(m_settings))
        m_textWarmUp->warmUp();
}

void AppModel::warmUpCapturePath()
{
    // The warm-up service decides by itself whether to do anything; the task needs
    // nothing of the model.
    QTimer::singleShot(0, this, [warmUp = m_captureWarmUp] {
        // The lambda captured the service itself, so nothing here reaches back into the model once
        // the coroutine is under way.
        QCoro::Task<void> warming = warmUp->warmUp();
        Q_UNUSED(warming);
    });
}

void AppModel::readyCapturePathAgain()
{
    // Posted, so the caller finishes its own work before the capture path is readied.
    QTimer::singleShot(0, this, [warmUp = m_captureWarmUp] {
        QCoro::Task<void> readying = warmUp->readyAgain();
        Q_UNUSED(readying);
    });
}

// The first unmet condition wins, so the order is the priority. With screen access missing during
// a service check, the answer is needsPermission, not checking.
ReadinessState AppModel::readiness() const
{
    if (!m_settings.hasValidCustomPrompt())
        return ReadinessState::invalidSettings;
    if (!m_screenRecordingGranted)
        return ReadinessState::needsPermission;
    // Asked before m_serviceReady, which keeps the result of the previous check until the running
    // one ends.
    if (m_serviceChecking)
        return ReadinessState::checking;
    if (!m_serviceReady)
        return ReadinessState::needsService;
    // Missing LeetCode memory holds back only the leetCode preset; the others stay ready on the
    // same service.
    if (m_settings.preset == Preset::leetCode && m_leetCodeServiceReady == false)
        return ReadinessState::needsService;
    return ReadinessState::ready;
}

ScrylineDisplayState AppModel::displayState() const
{
    return resolveDisplayState(m_settings.paused, m_screenRecordingGranted, m_state);
}

void AppModel::refreshSystemState()
{
    // A UI-test host keeps the permission its switches fixed.
    if (m_hostMode.hasSwitch(QStringLiteral("--ui-testing-onboarding-ready"))
        || m_hostMode.hasSwitch(QStringLiteral("--ui-testing-onboarding-denied"))
        || m_hostMode.hasSwitch(QStringLiteral("--ui-testing-configured")))
        return;
    // A UI-test host with none of these three switches, such as one given only the light
    // appearance, still reads the real permission.
    setScreenRecordingGranted(m_permissionService->hasScreenRecording());
}

void AppModel::requestScreenRecording()
{
    m_permissionService->requestScreenRecording();
    // Read again at once, so the system settings open only if access is still missing after the
    // request.
    refreshSystemState();
    if (!m_screenRecordingGranted && !m_hostMode.isUITesting())
        m_permissionService->openScreenRecordingSettings();
}

} // namespace scryline
