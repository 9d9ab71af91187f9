#pragma once

#include "analysis/AppHostMode.h"
#include "analysis/AppPresentation.h"
#include "base/BuildConfig.h"
#include "base/Cancellation.h"
#include "base/Clock.h"
#include "model/AnalysisRecords.h"
#include "model/AppSettings.h"
#include "model/Options.h"
#include "overlay/DeviceEvictedOrigin.h"

#include <qcoro/qcorotask.h>

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace scryline {

class AnalysisServing;
class AppRelaunching;
class AuthenticationCoordinator;
class CaptureWarming;
class CaptureWindowHiding;
class LaunchAtLoginServing;
class NotesServing;
class NotificationServing;
class OverlayCoordinator;
class OverlayPasteboard;
class PermissionServing;
class EventSoundPlaying;
class ScreenCapturing;
class ScreenImageEncoding;
class ScreenTextExtracting;
class ScrylinePasteboard;
class SettingsStoring;
class SoftDeadline;
class TextRecognitionWarming;
class TriggerController;
struct AnalyzeResponse;
struct LeetCodeNote;
struct ReducedScreenImage;
struct ScreenText;

// The last completed result.
struct LastAnalysis {
    QString text;
    ResultKind kind = ResultKind::text;
    std::optional<QString> questionTitle;
    std::optional<LeetCodeAnswerStatus> answerStatus;
    QDateTime completedAt;

    bool operator==(const LastAnalysis &) const = default;
};
using OptionalLastAnalysis = std::optional<LastAnalysis>;

// The application's one model: what the tray item, the popover and the configuration
// window show, the services of the lower layers behind their protocols, and the
// trigger controller, the overlays, the account coordinator and the clipboard it owns.
// Observers connect to the NOTIFY signals and call its commands. Main thread only.
//
// The constructor starts nothing (no task, grab, timer, request or window); start()
// brings the model to life. Destroying a model (tests build several) stops its own
// tasks, and the callbacks it gave other objects turn into no-ops.
//
// The operations live in one file per concern:
//   AppModel.cpp          construction, wiring, appearance, published state
//   AppModelSession.cpp   clipboard claim, end of the account session, relaunch, quit
//   AppModelStartup.cpp   start(), triggers, warm-up, readiness, permission
//   AppModelHealth.cpp    service health check and diagnostics
//   AppModelSettings.cpp  settings changes, pause, copy notifications
//   AppModelAnalysis*.cpp the analysis run (entry, run, outcome, failures, commands)
class AppModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(scryline::AppSettings settings READ settings NOTIFY settingsChanged)
    Q_PROPERTY(scryline::AnalysisState state READ state NOTIFY stateChanged)
    Q_PROPERTY(scryline::OptionalLastAnalysis lastAnalysis READ lastAnalysis NOTIFY lastAnalysisChanged)
    Q_PROPERTY(QString serviceStatus READ serviceStatus NOTIFY serviceStatusChanged)
    Q_PROPERTY(bool screenRecordingGranted READ screenRecordingGranted NOTIFY screenRecordingGrantedChanged)
    Q_PROPERTY(bool serviceReady READ serviceReady NOTIFY serviceReadyChanged)
    Q_PROPERTY(bool serviceChecking READ serviceChecking NOTIFY serviceCheckingChanged)
    Q_PROPERTY(std::optional<QString> lastResult READ lastResult NOTIFY lastAnalysisChanged)
    Q_PROPERTY(scryline::ReadinessState readiness READ readiness NOTIFY readinessChanged)
    Q_PROPERTY(scryline::ScrylineDisplayState displayState READ displayState NOTIFY displayStateChanged)
    Q_PROPERTY(bool trayAvailable READ trayAvailable NOTIFY trayAvailableChanged)

public:
    // Everything the model works with, in the order the model declares it. The
    // composition root (app/) fills it with the Linux implementations; tests with
    // fakes. Every pointer is required.
    struct Services {
        std::shared_ptr<SettingsStoring> settingsStore;
        std::shared_ptr<AnalysisServing> analysisService;
        std::shared_ptr<ScreenCapturing> captureService;
        // The windows the capture service takes off the screen for its grab; the head
        // of a run takes them off before it closes or shows an overlay. None: the
        // working overlay shows at once.
        std::shared_ptr<CaptureWindowHiding> captureWindows;
        std::shared_ptr<CaptureWarming> captureWarmUp;
        std::shared_ptr<ScreenImageEncoding> imageReducer;
        std::shared_ptr<ScreenTextExtracting> textExtractor;
        // Readies the text recognition ahead of the runs (usually the extractor).
        std::shared_ptr<TextRecognitionWarming> textWarmUp;
        std::shared_ptr<PermissionServing> permissionService;
        std::shared_ptr<LaunchAtLoginServing> loginService;
        std::shared_ptr<NotificationServing> notificationService;
        std::shared_ptr<NotesServing> notesService;
        std::shared_ptr<AppRelaunching> relaunchService;
        std::shared_ptr<TriggerController> triggerController;
        std::shared_ptr<OverlayCoordinator> overlays;
        std::shared_ptr<AuthenticationCoordinator> authentication;
        std::shared_ptr<ScrylinePasteboard> pasteboard;
        // The overlays' Copy button over `pasteboard`; the model records the change
        // count it reports as its clipboard claim. Outlives `overlays`, which use it.
        std::shared_ptr<OverlayPasteboard> overlayPasteboard;
        // The sound of a finished analysis, when the user wants one.
        std::shared_ptr<EventSoundPlaying> readySound;

        // The screens: which display is under the pointer, which is the main one.
        std::shared_ptr<DisplayLocating> displays;
        // Switches the application between the dark and the light palette.
        std::shared_ptr<AppearanceApplying> appearance;
        // Ends the application's event loop (after terminate() has cleaned up).
        std::function<void()> quitApplication;
        // Sleeps and the run's timings.
        Clock *clock = &Clock::system();
    };

    explicit AppModel(Services services, AppHostMode mode = {}, QObject *parent = nullptr);
    ~AppModel() override;
    AppModel(const AppModel &) = delete;
    AppModel &operator=(const AppModel &) = delete;

    // --- Published state -------------------------------------------------------
    const AppSettings &settings() const { return m_settings; }
    AnalysisState state() const { return m_state; }
    const std::optional<LastAnalysis> &lastAnalysis() const { return m_lastAnalysis; }
    const QString &serviceStatus() const { return m_serviceStatus; }
    bool screenRecordingGranted() const { return m_screenRecordingGranted; }
    bool serviceReady() const { return m_serviceReady; }
    bool serviceChecking() const { return m_serviceChecking; }
    // The text of the last analysis; absent without one.
    std::optional<QString> lastResult() const;

    AuthenticationCoordinator &authentication() const { return *m_authentication; }
    const std::optional<QString> &lastNotesError() const { return m_lastNotesError; }
    void setLastNotesError(std::optional<QString> error) { m_lastNotesError = std::move(error); }
    const AppHostMode &hostMode() const { return m_hostMode; }
    // The run counter: every new run, shown error and session end advances it.
    int analysisRunID() const { return m_analysisRunID; }
    // What the last health answer said of the service's LeetCode memory.
    std::optional<bool> leetCodeServiceReady() const { return m_leetCodeServiceReady; }
    // Whether the desktop has a tray for the status item, followed as trays come and
    // go (true until the launch says otherwise). The settings window tells the user
    // when there is none.
    bool trayAvailable() const { return m_trayAvailable; }
    void setTrayAvailable(bool available);

    // --- Start-up, triggers and readiness ----------------------------------------
    // Called once, after the tray item exists.
    void start();
    // What Scryline still needs before an analysis can succeed (first match: a blank
    // custom prompt, the permission, a running check, the service, LeetCode memory).
    ReadinessState readiness() const;
    ScrylineDisplayState displayState() const;
    // The permission as last read; does not ask the system.
    bool hasScreenRecording() const { return m_screenRecordingGranted; }
    // Re-reads the screen-recording permission (never prompts).
    void refreshSystemState();
    // Asks for the permission and shows where to grant it when still missing.
    void requestScreenRecording();

    // --- Service health and diagnostics -----------------------------------------
    // One check at a time; a call while one runs returns at once. Never throws.
    QCoro::Task<void> refreshServiceStatus();
    // Checks the permission and the service and reports the outcome in an overlay.
    void runDiagnostics();

    // --- Settings ---------------------------------------------------------------
    // Applies an edited copy at once. Throws SettingsValidationError, TriggerError or
    // LaunchAtLoginError; a refused change leaves settings, storage and triggers as
    // they were.
    void updateSettings(const AppSettings &edited);
    // Commits the setup wizard's draft (setup complete, not paused). Throws; once
    // everything is applied it emits setupFinished.
    void saveSettings(const AppSettings &draft);
    // The setup wizard went without Finish (its Cancel or its window's close button):
    // its draft is dropped and nothing is saved. Emits setupCancelled, unless
    // Scryline is already quitting (the quit closes the wizard's window too).
    void cancelSetup();
    void togglePaused();
    // True when the wanted state was stored.
    QCoro::Task<bool> setCopyNotificationsEnabled(bool enabled);
    // Lets go of the capture shortcut while the shortcut recorder listens, so that
    // pressing it records it instead of capturing; false takes it back.
    void setCaptureShortcutSuspended(bool suspended);

    // --- Windows ----------------------------------------------------------------
    // Opens the configuration window on `destination` (or brings it forward).
    void presentSettings(SettingsDestination destination = SettingsDestination::general);
    // The configuration window arrives with the settings UI; until one is set,
    // presentSettings() only logs.
    void setConfigurationWindow(std::shared_ptr<ConfigurationWindowPresenting> window);

    // --- Relaunch and quit ------------------------------------------------------
    // True when the replacement instance started (this one then quits, outside the
    // test modes).
    QCoro::Task<bool> relaunch();
    // Stops the run, removes Scryline's own clipboard copy, releases the triggers
    // and overlays, then quits the application.
    void terminate();
    // The application is ending by any path: Scryline's own clipboard copy goes
    // first (terminate() has done so already on the orderly path).
    void releaseBeforeExit();

    // --- The analysis run -------------------------------------------------------
    // A trigger or a command asks for an analysis of one display.
    void analyze(DisplayID displayID);
    // The display under the pointer.
    void analyzeCurrentDisplay();
    void copyLastResult();
    void showLastResultAgain();
    void showTestOverlay();

    // Whether the clipboard still holds Scryline's last write.
    static bool shouldClearCopiedPasteboard(std::optional<int> copiedChangeCount, int currentChangeCount);

#if SCRYLINE_TESTING_HOOKS
    // Observers' tests set the published run state and result directly.
    void setStateForTesting(AnalysisState state) { setState(state); }
    void setLastAnalysisForTesting(std::optional<LastAnalysis> analysis) { setLastAnalysis(std::move(analysis)); }
#endif

signals:
    void settingsChanged();
    void stateChanged();
    void lastAnalysisChanged();
    void serviceStatusChanged();
    void screenRecordingGrantedChanged();
    void serviceReadyChanged();
    void serviceCheckingChanged();
    void readinessChanged();
    void displayStateChanged();
    void trayAvailableChanged();
    // The setup wizard's draft was committed whole (the wizard closes next).
    void setupFinished();
    // The setup wizard closed without Finish; its draft is gone.
    void setupCancelled();

private:
    struct ServiceCheck;

    // --- Published-state writers: each emits its signal and the derived ones ------
    void setSettings(const AppSettings &settings);
    void setState(AnalysisState state);
    void setLastAnalysis(std::optional<LastAnalysis> analysis);
    void setServiceStatus(const QString &status);
    void setScreenRecordingGranted(bool granted);
    void setServiceReady(bool ready);
    void setServiceChecking(bool checking);
    void setLeetCodeServiceReady(std::optional<bool> ready);
    // Emits readinessChanged/displayStateChanged when the derived values moved.
    void publishDerived();

    void wireCallbacks();
    void applyAppearance(bool dark);
    // The overlay coordinator's clearAll() and invalidate().
    void clearAllOverlays();
    void invalidateOverlays();
    // The passing diagnosis as a text result on `displayID`.
    void showDiagnosticsPassed(DisplayID displayID);

    // --- Session end (AppModelSession.cpp) ---------------------------------------
    void clearSessionPrivacyState();
    void authenticationDidClearSession();
    // The overlay's copy control wrote the clipboard; `changeCount` is now our claim.
    void recordOverlayCopy(int changeCount);

    // --- Start-up (AppModelStartup.cpp) -----------------------------------------
    void startUITesting(bool &startContinues);
    void applyTriggers();
    void warmUpCapturePath();
    void readyCapturePathAgain();
    // Keeps part of the text recognition ready while an armed trigger may start a run
    // that reads text (outside the test hosts); called wherever the triggers or the
    // settings change.
    void updateTextStandby();
    // A run that may read text is about to start: the recognition gets ready while
    // the frame is grabbed.
    void warmUpTextRecognition();
    QCoro::Task<void> restoreSession();
    QCoro::Task<void> openWindowAfter(Duration delay, bool analyzeMainDisplay);

    // --- Health (AppModelHealth.cpp) --------------------------------------------
    QCoro::Task<bool> testService();
    QCoro::Task<void> diagnose();

    // --- Settings (AppModelSettings.cpp) ----------------------------------------
    void prepareNotesIfLeetCodeSavingBecameActive(const AppSettings &from, const AppSettings &to);

    // --- The analysis run (AppModelAnalysis*.cpp) -------------------------------
    struct AnalysisRun;
    // `origin` afterUpload: the service refused a request that carried the screen.
    void showAuthenticationRequired(DisplayID displayID,
        DeviceEvictedOrigin origin = DeviceEvictedOrigin::beforeCapture);
    // The open-account action of the two account cards.
    std::function<void()> openAccountAction();
    QCoro::Task<void> requestAccessToken(DisplayID displayID, CancelToken token);
    QCoro::Task<void> runAnalysis(std::shared_ptr<AnalysisRun> run);
    // The answer of a run whose request returned. Throws CancellationError when the
    // run was cancelled or the model went meanwhile.
    QCoro::Task<void> completeRun(std::shared_ptr<AnalysisRun> run, AnalyzeResponse response, qint64 networkMS);
    // Where every error of a run ends.
    void handleRunFailure(std::exception_ptr failure, int runID, DisplayID displayID);
    QCoro::Task<void> runNoteSave(LeetCodeNote note, int runID, DisplayID displayID, AppSettings settings,
        CancelToken token);
    void analyzeAuthenticated(DisplayID displayID, const QString &accessToken);
    // Setup complete and not paused; otherwise logs why the analysis is ignored.
    bool settingsAllowAnalysis() const;
    // Whether a run with `settings` recognises the screen's text.
    static bool runReadsText(const AppSettings &settings);
    // Where every failure reaches the user: sanitised message, the run superseded,
    // the error overlay. `displayID` absent: the overlay's fallback placement.
    void showError(const std::exception &error, std::optional<DisplayID> displayID);
    bool owns(int runID) const { return runID == m_analysisRunID; }
    void armSoftDeadline(SoftDeadline &deadline, int runID);
    // False when the system refused a write: then nothing of ours is claimed.
    bool copyResult(const QString &result, const AppSettings &settings);
    void saveLeetCodeNote(const AnalyzeResponse &response, int runID, DisplayID displayID, const AppSettings &settings);
    void showDeviceEvicted(DisplayID displayID, DeviceEvictedOrigin origin);

    // --- Stored fields, in declared order --------------------------------------
    AppSettings m_settings;
    AnalysisState m_state = AnalysisState::idle;
    std::optional<LastAnalysis> m_lastAnalysis;
    QString m_serviceStatus;
    bool m_screenRecordingGranted = false;
    bool m_serviceReady = false;
    bool m_serviceChecking = false;
    std::shared_ptr<AuthenticationCoordinator> m_authentication;
    std::optional<QString> m_lastNotesError;
    std::shared_ptr<SettingsStoring> m_settingsStore;
    std::shared_ptr<AnalysisServing> m_analysisService;
    std::shared_ptr<ScreenCapturing> m_captureService;
    std::shared_ptr<CaptureWindowHiding> m_captureWindows;
    std::shared_ptr<CaptureWarming> m_captureWarmUp;
    std::shared_ptr<ScreenImageEncoding> m_imageReducer;
    std::shared_ptr<ScreenTextExtracting> m_textExtractor;
    std::shared_ptr<TextRecognitionWarming> m_textWarmUp;
    std::shared_ptr<PermissionServing> m_permissionService;
    std::shared_ptr<LaunchAtLoginServing> m_loginService;
    std::shared_ptr<NotificationServing> m_notificationService;
    std::shared_ptr<NotesServing> m_notesService;
    std::shared_ptr<AppRelaunching> m_relaunchService;
    std::shared_ptr<ScrylinePasteboard> m_pasteboard;
    std::shared_ptr<OverlayPasteboard> m_overlayPasteboard;
    std::shared_ptr<EventSoundPlaying> m_readySound;
    std::shared_ptr<TriggerController> m_triggerController;
    std::shared_ptr<OverlayCoordinator> m_overlays;
    // Task handles: cancelling one asks its task to stop and does not wait.
    std::optional<CancelToken> m_analysisTask;
    std::optional<CancelToken> m_authenticationTask;
    std::optional<CancelToken> m_noteSaveTask;
    // The clipboard's change count right after Scryline's own last write.
    std::optional<int> m_copiedPasteboardChangeCount;
    // Whether the last health answer reported the service's LeetCode memory ready;
    // absent until one reported it.
    std::optional<bool> m_leetCodeServiceReady;
    bool m_trayAvailable = true;
    // The run counter: a run owns the value it started with.
    int m_analysisRunID = 0;

    // --- Collaborators and bookkeeping of this build ----------------------------
    std::shared_ptr<DisplayLocating> m_displays;
    std::shared_ptr<AppearanceApplying> m_appearance;
    std::shared_ptr<ConfigurationWindowPresenting> m_configurationWindow;
    std::function<void()> m_quitApplication;
    // Set by terminate(): what closes on the way out is no act of the user's.
    bool m_terminating = false;
    Clock &m_clock;
    AppHostMode m_hostMode;
    // Cancelled when the model goes: every task the model started ends with it.
    CancelToken m_lifetime;
    // The running health check, which diagnostics wait for instead of reporting on
    // stale data.
    std::shared_ptr<ServiceCheck> m_serviceCheck;
    // What the text recognition was last told about standby; absent before start().
    std::optional<bool> m_textStandby;
    ReadinessState m_publishedReadiness = ReadinessState::checking;
    ScrylineDisplayState m_publishedDisplayState = ScrylineDisplayState::resting;
};

} // namespace scryline
