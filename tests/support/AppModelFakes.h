/*
 * Provides in-memory fakes for the services an AppModel needs and wires them, together with real
 * trigger, overlay and authentication coordinators, into AppModel::Services. A test scripts
 * answers through public fields, drives the model from makeModel(), then reads the counters and
 * lists the fakes filled. The settings store, permissions and login service also write to one
 * shared CallJournal, which shows the order of calls across them. One ManualClock is passed to the
 * health checks, triggers, overlays and account fakes, so they share a single time.
 */
#pragma once

#include "account/AuthenticationCoordinator.h"
#include "analysis/AppModel.h"
#include "base/Cancellation.h"
#include "capture/PermissionServing.h"
#include "capture/ScreenCaptureService.h"
#include "capture/ScreenCaptureWarmUp.h"
#include "capture/ScreenImageReducer.h"
#include "capture/ScreenTextExtractor.h"
#include "capture/TextRecognitionWarming.h"
#include "capture/TriggerController.h"
#include "model/AppRelaunching.h"
#include "support/FakeEventSound.h"
#include "model/LaunchAtLoginServing.h"
#include "model/NotificationServing.h"
#include "model/ScrylineError.h"
#include "model/ServiceRecords.h"
#include "model/SettingsStore.h"
#include "overlay/OverlayCoordinator.h"
#include "overlay/OverlayPasteboard.h"
#include "overlay/ScrylinePasteboard.h"
#include "service/AnalysisClient.h"
#include "service/NotesService.h"
#include "support/AccountFakes.h"
#include "support/FakeAnnouncer.h"
#include "support/FakeGlobalHotKeys.h"
#include "support/FakeOverlayScreens.h"
#include "support/FakePointerLocator.h"
#include "support/ManualClock.h"

#include <QStringList>

#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>

namespace scryline::test {

// The calls the fakes below saw, in order, as short words ("save", "login:true").
struct CallJournal {
    QStringList calls;
    void note(const QString &call) { calls.append(call); }
};

// Settings held in memory, starting from the defaults. Saves and resets are both counted and
// journaled, while load() leaves no trace, so extra loads do not disturb a test that compares the
// whole journal.
class FakeSettingsStore final : public SettingsStoring {
public:
    explicit FakeSettingsStore(std::shared_ptr<CallJournal> journal) : m_journal(std::move(journal)) {}

    AppSettings stored = AppSettings::defaults();
    int saves = 0;
    int resets = 0;

    AppSettings load() override { return stored; }
    void save(const AppSettings &settings) override
    {
        ++saves;
        stored = settings;
        m_journal->note(QStringLiteral("save"));
    }
    void reset() override
    {
        // A reset does not count as a save: after one save() and one reset(), saves and resets are
        // both 1 and stored is back at the defaults.
        ++resets;
        stored = AppSettings::defaults();
        m_journal->note(QStringLiteral("reset"));
    }

private:
    std::shared_ptr<CallJournal> m_journal;
};

// Health answers scripted by the test; each check waits `latency` on the test's clock
// so that a test can look at the model while the check runs.
class FakeAnalysisService final : public AnalysisServing {
public:
    explicit FakeAnalysisService(Clock &clock) : m_clock(clock) {}

    // An answer, or the error the check fails with.
    std::variant<HealthResponse, ScrylineError> nextHealth = HealthResponse{QStringLiteral("ok"), QStringLiteral("1.0"), {}};
    // Unlike the scripted services that use detail::wait, a zero latency here still goes through
    // the clock's sleep().
    Duration latency = std::chrono::milliseconds(100);
    int healthRequests = 0;

    QCoro::Task<HealthResponse> health(CancelToken token = {}) override
    {
        ++healthRequests;
        // Copied before the wait, so a test that changes nextHealth while a check is waiting
        // affects the next check and not the one under way.
        const auto outcome = nextHealth;
        QCoro::Task<void> waiting = m_clock.sleep(latency, token);
        try {
            co_await std::move(waiting);
        } catch (const CancellationError &) {
            // A cancelled wait reaches the caller as an unavailable service instead of a
            // CancellationError, and the scripted outcome is dropped.
            throw ScrylineError::serviceUnavailable();
        }
        if (const auto *error = std::get_if<ScrylineError>(&outcome))
            throw *error;
        co_return std::get<HealthResponse>(outcome);
    }

    QCoro::Task<AnalyzeResponse> analyze(AnalysisPayload, AppSettings, QString, CancelToken = {}) override
    {
        throw std::logic_error("no analysis in these tests");
        // Never reached, but the co_return makes this function a coroutine. The exception is
        // therefore kept in the task and thrown where the caller awaits it, as a real failure
        // would be; without this line it would leave the call itself.
        co_return AnalyzeResponse{};
    }

private:
    Clock &m_clock;
};

// Fills the capture slot of Services for tests that should not capture. A call ends in an error
// instead of a blank frame that the model might go on to use.
class UnusedCapture final : public ScreenCapturing {
public:
    QCoro::Task<CapturedScreen> capture(DisplayID, bool) override
    {
        throw std::logic_error("no capture in these tests");
        co_return CapturedScreen{};
    }
};

// Fails on use like UnusedCapture, so an unexpected encoding does not pass for an empty image.
class UnusedEncoder final : public ScreenImageEncoding {
public:
    QCoro::Task<ReducedScreenImage> encode(QImage, int, double) override
    {
        throw std::logic_error("no encoding in these tests");
        co_return ReducedScreenImage{};
    }
};

// Fails on use as well; an empty transcript could otherwise be taken for a screen without text.
class UnusedExtractor final : public ScreenTextExtracting {
public:
    QCoro::Task<ScreenText> extract(QImage, double, CancelToken = {}, std::vector<WindowTitleBar> = {}) override
    {
        throw std::logic_error("no text recognition in these tests");
        co_return ScreenText{};
    }
};

// Counts the two kinds of warm-up separately and finishes at once. The counters do not tell which
// kind came first.
class CountingWarmUp final : public CaptureWarming {
public:
    int warmUps = 0;
    int readyAgains = 0;
    QCoro::Task<void> warmUp() override
    {
        ++warmUps;
        co_return;
    }
    QCoro::Task<void> readyAgain() override
    {
        ++readyAgains;
        co_return;
    }
};

// What the model asked of the text recognition's warm-up, in order: "standby:true",
// "standby:false", "warmUp".
class RecordingTextWarmUp final : public TextRecognitionWarming {
public:
    QStringList calls;
    void setStandby(bool standby) override
    {
        calls.append(QStringLiteral("standby:") + QLatin1String(standby ? "true" : "false"));
    }
    void warmUp() override { calls.append(QStringLiteral("warmUp")); }
};

// Screen recording permission that a test can grant or withdraw at any time through the granted
// field. Requests and openings of the system settings go to the journal; plain reads are counted
// instead, so repeated polling does not fill it.
class FakePermissions final : public PermissionServing {
public:
    explicit FakePermissions(std::shared_ptr<CallJournal> journal) : m_journal(std::move(journal)) {}

    bool granted = true;
    // What the system decides when asked.
    bool grantOnRequest = false;
    int reads = 0;

    bool hasScreenRecording() const override
    {
        // The interface makes this read const, so the counter is raised through a cast. That is
        // defined only while the object itself was not created const.
        ++const_cast<FakePermissions *>(this)->reads;
        return granted;
    }
    bool requestScreenRecording() override
    {
        m_journal->note(QStringLiteral("requestPermission"));
        if (grantOnRequest)
            granted = true;
        // Returns the state after the request. A request can turn granted on but never off: with
        // grantOnRequest false, a permission already granted stays granted.
        return granted;
    }
    void openScreenRecordingSettings() override { m_journal->note(QStringLiteral("openPermissionSettings")); }

private:
    std::shared_ptr<CallJournal> m_journal;
};

class FakeLoginService final : public LaunchAtLoginServing {
public:
    explicit FakeLoginService(std::shared_ptr<CallJournal> journal) : m_journal(std::move(journal)) {}

    bool enabled = false;
    bool fails = false;

    bool isEnabled() const override { return enabled; }
    void setEnabled(bool value) override
    {
        // Noted before the failure check, so the journal holds attempts. With fails set,
        // setEnabled(true) leaves "login:true" in the journal while enabled keeps its old value.
        m_journal->note(QStringLiteral("login:") + (value ? QStringLiteral("true") : QStringLiteral("false")));
        if (fails)
            throw LaunchAtLoginError("The login item could not be changed.");
        enabled = value;
    }

private:
    std::shared_ptr<CallJournal> m_journal;
};

// Answers authorization requests with the allow field and counts them. Copy notifications finish
// at once and are not recorded.
class FakeNotifications final : public NotificationServing {
public:
    bool allow = true;
    int authorizationRequests = 0;

    QCoro::Task<bool> requestAuthorization() override
    {
        ++authorizationRequests;
        co_return allow;
    }
    QCoro::Task<void> notifyCopied() override { co_return; }
};

// Accepts notes and drops them; the preparations are what a test can observe here.
class FakeNotes final : public NotesServing {
public:
    int preparations = 0;
    QCoro::Task<void> createLeetCodeNote(LeetCodeNote) override { co_return; }
    QCoro::Task<void> prepareForLeetCodeSaving() override
    {
        ++preparations;
        co_return;
    }
};

class FakeRelauncher final : public AppRelaunching {
public:
    bool fails = false;
    int relaunches = 0;
    QCoro::Task<void> relaunch() override
    {
        // Counted before the refusal, so relaunches includes failed attempts.
        ++relaunches;
        if (fails)
            throw RelaunchError("refused");
        co_return;
    }
};

// A clipboard in memory with the change count the system keeps: every write, ours or
// another application's, raises it.
class FakePasteboard final : public ScrylinePasteboard {
public:
    int count = 0;
    // Type → text of the current contents.
    std::map<QString, QString> contents;
    int clears = 0;

    int changeCount() const override { return count; }
    // Set when the system refuses every write and clear (another application took
    // the clipboard at a time newer than ours): the clipboard stays as it was.
    bool refusesWrites = false;
    void clear() override
    {
        // Counts the requests to clear, refused ones included, whereas count moves only when the
        // contents really change hands.
        ++clears;
        if (refusesWrites)
            return;
        ++count;
        contents.clear();
    }
    bool setString(const QString &text, const QString &type) override
    {
        if (refusesWrites)
            return false;
        // A write adds its type beside those already present and raises the count by one. From a
        // count of 0, clear() and then two types give 3, with both types held. Writing the same
        // type again replaces its text and still raises the count.
        ++count;
        contents[type] = text;
        return true;
    }
    // Another application copies `text`.
    void externalCopy(const QString &text)
    {
        // Replaces the contents of all types in one step, so the count rises by one and not by two
        // as with clear() and setString(). It ignores refusesWrites, which binds only our own
        // writes.
        ++count;
        contents = {{QString::fromLatin1(plainTextPasteboardType), text}};
    }
};

// Both answers default to display 7, the one AppModelFakes gives its overlay screens. An empty
// optional stands for no display found.
class FakeDisplays final : public DisplayLocating {
public:
    std::optional<DisplayID> underPointer = 7;
    std::optional<DisplayID> main = 7;
    std::optional<DisplayID> displayUnderPointer() const override { return underPointer; }
    std::optional<DisplayID> mainDisplay() const override { return main; }
};

// Keeps the requested appearances in order, repeats included, so a test can see a redundant
// change.
class FakeAppearance final : public AppearanceApplying {
public:
    std::vector<bool> applied;
    void apply(bool dark) override { applied.push_back(dark); }
};

// Records the requested destinations without opening a window, so its size is the number of times
// the model asked.
class FakeConfigurationWindow final : public ConfigurationWindowPresenting {
public:
    std::vector<SettingsDestination> shown;
    void show(AppModel &, SettingsDestination destination) override { shown.push_back(destination); }
};

// Every fake of a model, wired into Services. The trigger controller is the real one
// over fake hot keys and a fake pointer.
struct AppModelFakes {
    // Members are initialized in the order they are declared, and later ones are built from
    // earlier ones: the journal and clock must stay above the fakes that take them, and hotKeys
    // and pointer above triggers. Destruction runs the other way, so the clock outlasts the
    // members that refer to it.
    std::shared_ptr<CallJournal> journal = std::make_shared<CallJournal>();
    ManualClock clock;
    std::shared_ptr<FakeSettingsStore> store = std::make_shared<FakeSettingsStore>(journal);
    std::shared_ptr<FakeAnalysisService> analysis = std::make_shared<FakeAnalysisService>(clock);
    std::shared_ptr<CountingWarmUp> warmUp = std::make_shared<CountingWarmUp>();
    std::shared_ptr<RecordingTextWarmUp> textWarmUp = std::make_shared<RecordingTextWarmUp>();
    std::shared_ptr<FakePermissions> permissions = std::make_shared<FakePermissions>(journal);
    std::shared_ptr<FakeLoginService> login = std::make_shared<FakeLoginService>(journal);
    std::shared_ptr<FakeNotifications> notifications = std::make_shared<FakeNotifications>();
    std::shared_ptr<FakeNotes> notes = std::make_shared<FakeNotes>();
    std::shared_ptr<FakeRelauncher> relauncher = std::make_shared<FakeRelauncher>();
    std::shared_ptr<FakePasteboard> pasteboard = std::make_shared<FakePasteboard>();
    std::shared_ptr<FakeDisplays> displays = std::make_shared<FakeDisplays>();
    std::shared_ptr<FakeEventSound> readySound = std::make_shared<FakeEventSound>();
    std::shared_ptr<FakeAppearance> appearance = std::make_shared<FakeAppearance>();
    std::shared_ptr<FakeConfigurationWindow> window = std::make_shared<FakeConfigurationWindow>();
    FakeGlobalHotKeys hotKeys;
    std::shared_ptr<FakePointerLocator> pointer = std::make_shared<FakePointerLocator>();
    std::shared_ptr<TriggerController> triggers = std::make_shared<TriggerController>(hotKeys, pointer, clock);
    // One display, 7, which is also the primary one.
    std::shared_ptr<FakeOverlayScreens> screens = [] {
        auto result = std::make_shared<FakeOverlayScreens>();
        result->displays[7] = QRect(0, 0, 1440, 875);
        result->primary = QRect(0, 0, 1440, 875);
        return result;
    }();
    std::shared_ptr<FakeAnnouncer> announcer = std::make_shared<FakeAnnouncer>();
    // Built over the same fake pasteboard that services() gives the model, so copies made from an
    // overlay and by the model show up in one change count.
    std::shared_ptr<OverlayPasteboard> overlayPasteboard = std::make_shared<OverlayPasteboard>(*pasteboard);
    std::shared_ptr<OverlayCoordinator> overlays =
        std::make_shared<OverlayCoordinator>(hotKeys, screens, announcer, *overlayPasteboard, clock);
    // Shares the model's clock, so the access token of the default coordinator expires 15 minutes
    // after the time this clock showed when the fakes were built.
    AccountFakes account{clock};
    // Signed in unless a test gives the model another coordinator.
    std::shared_ptr<AuthenticationCoordinator> authentication = account.signedIn();
    int quits = 0;

    // Reads the members as they are now, so a test that swaps one, such as authentication, must do
    // it before this call. Repeated calls share the same fakes except for the three unused
    // services, which are made anew.
    AppModel::Services services()
    {
        AppModel::Services result;
        result.settingsStore = store;
        result.analysisService = analysis;
        result.captureService = std::make_shared<UnusedCapture>();
        result.captureWarmUp = warmUp;
        result.imageReducer = std::make_shared<UnusedEncoder>();
        result.textExtractor = std::make_shared<UnusedExtractor>();
        result.textWarmUp = textWarmUp;
        result.permissionService = permissions;
        result.loginService = login;
        result.notificationService = notifications;
        result.notesService = notes;
        result.relaunchService = relauncher;
        result.triggerController = triggers;
        result.pasteboard = pasteboard;
        result.overlayPasteboard = overlayPasteboard;
        result.readySound = readySound;
        result.overlays = overlays;
        result.authentication = authentication;
        result.displays = displays;
        result.appearance = appearance;
        // The callback holds this object's address and the clock is passed as a raw pointer. The
        // fakes must therefore stay in place and outlive any model built from the result;
        // declaring them before the model ensures that order in a test.
        result.quitApplication = [this] { ++quits; };
        result.clock = &clock;
        return result;
    }

    // A model over these fakes in `mode`, with the configuration window in place.
    std::unique_ptr<AppModel> makeModel(AppHostMode mode = AppHostMode::unitTesting())
    {
        auto model = std::make_unique<AppModel>(services(), mode);
        // The window is not part of Services and is set after construction, so a model made
        // directly from services() needs this call too if the test is to see its window requests.
        model->setConfigurationWindow(window);
        return model;
    }
};

} // namespace scryline::test
