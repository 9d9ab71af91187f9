/*
 * Exercises an app model from start() to quitting: which trigger it arms, what it warms up, when a
 * window opens, and how the host mode changes all of that. The model tests fill a set of fakes
 * with stored settings, permissions or pointer positions, build a model from them with makeModel,
 * drive it, and then read the counters and call lists the fakes kept. Time stands on a clock the
 * test moves by hand, and posted work waits until the Qt event loop is pumped, so the order of
 * draining and advancing is part of what is checked. Table-driven model tests build new fakes for
 * each row, so no count carries over from one row to the next. The AppHostModeTest cases need no
 * model: they check how switches are parsed and which sign-in state each mode seeds.
 */
#include "analysis/AppModel.h"

#include "base/Log.h"
#include "capture/CaptureHotKey.h"
#include "model/HotKey.h"
#include "support/AppModelFakes.h"
#include "support/Async.h"

#include <gtest/gtest.h>

using namespace scryline;
using namespace std::chrono_literals;
using Armed = TriggerController::Armed;

namespace {

// One pass of the event loop may run work that posts more work, so five passes let short chains of
// posted calls finish. It does not move the fakes' clock, so anything that waits on a delay stays
// pending until a test advances it.
void drainPostedWork()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Takes the list by value, so prepending changes only the copy. The main switch has to be there,
// because the others are ignored without it, as SwitchesActOnlyWithTheUITestingSwitch shows.
AppHostMode uiTesting(QStringList switches)
{
    switches.prepend(QStringLiteral("--ui-testing"));
    return AppHostMode::fromArguments(switches);
}

class StartupTest : public ::testing::Test {
protected:
    // Declared before the fakes, so it is constructed before them and destroyed after them.
    LogRecorder recorder;
    test::AppModelFakes fakes;
};

TEST_F(StartupTest, AUnitTestHostStartsNothing)
{
    // Setup is marked complete so that the silence checked below can only come from the host mode,
    // not from an unfinished first run.
    fakes.store->stored.configured = true;
    const auto model = fakes.makeModel(AppHostMode::unitTesting());
    // Drops whatever building the model logged. The comparison below is against the exact list of
    // messages, so only lines from start() onwards may be in it.
    recorder.clear();
    model->start();
    // One second is past the 500 ms after which a first run shows its window, so a delayed window
    // would have appeared by the time of the checks.
    fakes.clock.advance(1s);
    drainPostedWork();

    EXPECT_EQ(recorder.allMessages(), (QStringList{"Starting app model; configured=true paused=false",
                                          "Unit testing mode enabled; app lifecycle is inactive"}));
    EXPECT_EQ(fakes.triggers->armed(), Armed::nothing);
    EXPECT_EQ(fakes.analysis->healthRequests, 0);
    EXPECT_EQ(fakes.warmUp->warmUps, 0);
    EXPECT_TRUE(fakes.textWarmUp->calls.isEmpty());
    EXPECT_TRUE(fakes.window->shown.empty());
}

TEST_F(StartupTest, ANormalLaunch)
{
    struct Row {
        const char *name;
        bool configured;
        bool paused;
        Armed armed;
        bool wizard;
    };
    const Row rows[] = {
        {"configured: the trigger, no window", true, false, Armed::corner, false},
        {"first run: no trigger, the wizard after 500 ms", false, false, Armed::nothing, true},
        {"paused: no trigger, the rest runs", true, true, Armed::nothing, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        test::AppModelFakes local;
        local.store->stored.configured = row.configured;
        local.store->stored.paused = row.paused;
        const auto model = local.makeModel(AppHostMode::production());
        model->start();
        // Read before the posted work is drained: arming has to happen inside start() itself,
        // while the warm-up and the health request are only looked for after the drain.
        EXPECT_EQ(local.triggers->armed(), row.armed);
        drainPostedWork();
        EXPECT_EQ(local.warmUp->warmUps, 1);
        EXPECT_EQ(local.analysis->healthRequests, 1);
        // Draining finishes no check by itself: the request has gone out, but the model still
        // counts as checking because the clock has not moved yet.
        EXPECT_TRUE(model->serviceChecking());
        // 499 ms and then 1 ms pin the wizard's wait at exactly 500 ms. For the configured rows
        // both checks expect an empty list, so no window may open at either point.
        local.clock.advance(499ms);
        EXPECT_TRUE(local.window->shown.empty());
        local.clock.advance(1ms);
        EXPECT_EQ(local.window->shown,
            row.wizard ? std::vector<SettingsDestination>{SettingsDestination::general} : std::vector<SettingsDestination>{});
    }
}

// --- Text recognition ahead of the runs -----------------------------------------

// A part of the recognition stands by from the start while an armed trigger may start
// a run that reads the screen's text; nothing of it is held otherwise.
TEST_F(StartupTest, TheRecognitionStandsByFromTheStartWhileATriggerForTextIsArmed)
{
    struct Row {
        const char *name;
        bool configured;
        bool paused;
        Preset preset;
        AnalysisMode mode;
        bool standby;
    };
    // Standby needs three things at once: setup complete, not paused, and a run that reads text.
    // The mode alone does not decide the last one: with hyperAccurate the mcq preset gives false,
    // but leetCode gives true.
    const Row rows[] = {
        {"armed, text first", true, false, Preset::mcq, AnalysisMode::hyperPrivate, true},
        {"armed, LeetCode reads the text in accurate mode too", true, false, Preset::leetCode,
            AnalysisMode::hyperAccurate, true},
        {"armed, the image only", true, false, Preset::mcq, AnalysisMode::hyperAccurate, false},
        {"setup incomplete", false, false, Preset::mcq, AnalysisMode::hyperPrivate, false},
        {"paused", true, true, Preset::mcq, AnalysisMode::hyperPrivate, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        test::AppModelFakes local;
        local.store->stored.configured = row.configured;
        local.store->stored.paused = row.paused;
        local.store->stored.preset = row.preset;
        local.store->stored.analysisMode = row.mode;
        const auto model = local.makeModel(AppHostMode::production());
        EXPECT_TRUE(local.textWarmUp->calls.isEmpty()) << "before start()";
        model->start();
        drainPostedWork();
        // One call is expected even when the answer is no: the model reports standby:false
        // explicitly instead of staying silent. Comparing the whole list also rules out a repeated
        // call or an early warmUp.
        const QStringList expected{row.standby ? "standby:true" : "standby:false"};
        EXPECT_EQ(local.textWarmUp->calls, expected);
        // The model lets no time end it: only a change of the trigger or the settings.
        local.clock.advance(1h);
        drainPostedWork();
        EXPECT_EQ(local.textWarmUp->calls, expected);
    }
}

TEST_F(StartupTest, TheStandbyFollowsTheArmedTriggerAndTheSettings)
{
    fakes.store->stored.configured = true;
    fakes.store->stored.analysisMode = AnalysisMode::hyperPrivate;
    const auto model = fakes.makeModel(AppHostMode::production());
    model->start();
    // A reference to the fake's own list, not a copy, so each check below sees the calls made
    // since. Nothing is drained in this test, so the standby has to change within the very call
    // that changes the trigger or the settings.
    QStringList &calls = fakes.textWarmUp->calls;
    EXPECT_EQ(calls, QStringList{"standby:true"});

    model->togglePaused();
    EXPECT_EQ(calls.last(), "standby:false");
    model->togglePaused();
    EXPECT_EQ(calls.last(), "standby:true");

    // This copy is edited step by step and keeps its earlier changes. The second update therefore
    // changes two things at once, the mode back to hyperPrivate and the trigger to the shortcut,
    // and standby must return with a shortcut armed just as it did with the corner.
    AppSettings edited = model->settings();
    edited.analysisMode = AnalysisMode::hyperAccurate;
    model->updateSettings(edited);
    EXPECT_EQ(calls.last(), "standby:false");
    edited.analysisMode = AnalysisMode::hyperPrivate;
    edited.activationMode = ActivationMode::hotkey;
    model->updateSettings(edited);
    EXPECT_EQ(calls.last(), "standby:true");
    // A change that leaves both alone says nothing again.
    const qsizetype before = calls.size();
    edited.dwellSeconds = 1.0;
    model->updateSettings(edited);
    // The number of calls is compared because last() could not tell a repeated standby:true from
    // none at all.
    EXPECT_EQ(calls.size(), before);

    // A shortcut the desktop refuses while the wizard saves leaves nothing armed.
    fakes.hotKeys.registerStatus = 10;
    // The draft inherits the hotkey activation set above, so saving a different shortcut means
    // registering it, which the fake now refuses. The save throws to its caller, and the standby
    // must still be withdrawn along with the trigger.
    AppSettings draft = model->settings();
    draft.hotKey = HotKey::parse(QStringLiteral("cmd+alt+K"));
    EXPECT_ANY_THROW(model->saveSettings(draft));
    EXPECT_EQ(fakes.triggers->armed(), Armed::nothing);
    EXPECT_EQ(calls.last(), "standby:false");
}

// The rest of the recognition is readied the moment a trigger begins, so that it is
// made while the token is fetched and the frame grabbed.
TEST_F(StartupTest, ATriggerThatBeginsReadiesTheRecognition)
{
    enum class Begin { cornerEntered, shortcutPressed, analyseThisScreen };
    struct Row {
        const char *name;
        Begin begin;
        bool signedIn;
        AnalysisMode mode;
        bool warmed;
    };
    const Row rows[] = {
        {"the pointer enters the hot corner", Begin::cornerEntered, true, AnalysisMode::hyperPrivate, true},
        {"the shortcut is pressed", Begin::shortcutPressed, true, AnalysisMode::hyperPrivate, true},
        {"Analyse this screen is chosen", Begin::analyseThisScreen, true, AnalysisMode::hyperPrivate, true},
        {"the image only: nothing to read", Begin::shortcutPressed, true, AnalysisMode::hyperAccurate, false},
        {"signed out: no run follows", Begin::analyseThisScreen, false, AnalysisMode::hyperPrivate, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        test::AppModelFakes local;
        // The stored settings and the sign-in state have to be in place before makeModel is
        // called, since the model is built from these fakes.
        local.store->stored.configured = true;
        local.store->stored.analysisMode = row.mode;
        local.store->stored.activationMode =
            row.begin == Begin::shortcutPressed ? ActivationMode::hotkey : ActivationMode::corner;
        if (!row.signedIn)
            local.authentication = local.account.coordinator(true);
        // One screen of 1440 by 900 with the pointer at its centre, so that start() does not find
        // the pointer already in a corner. The corner row later moves it to (1439, 899), one unit
        // inside the bottom right edges.
        local.pointer->screens = {{QRectF(0, 0, 1440, 900), 7}};
        local.pointer->pointer = QPointF(720, 450);
        const auto model = local.makeModel(AppHostMode::production());
        model->start();
        // start() has already reported the standby, with true or false depending on the mode. Both
        // are removed so that only what the trigger causes is compared below, and the assertion
        // after them proves that start() alone made no warmUp call.
        local.textWarmUp->calls.removeAll(QStringLiteral("standby:true"));
        local.textWarmUp->calls.removeAll(QStringLiteral("standby:false"));
        ASSERT_TRUE(local.textWarmUp->calls.isEmpty());

        switch (row.begin) {
        case Begin::cornerEntered:
            local.pointer->pointer = QPointF(1439, 899);
            local.triggers->tickCorner(); // entered; the dwell has not passed
            break;
        case Begin::shortcutPressed:
            // An assertion rather than an expectation, because the row that reads only the image
            // expects no warmUp. If the press reached no handler, that row would pass without
            // having tested anything.
            ASSERT_TRUE(local.hotKeys.press(CaptureHotKey::identity));
            break;
        case Begin::analyseThisScreen:
            model->analyzeCurrentDisplay();
            break;
        }
        // Checked before draining: the warm-up has to be asked for in the same call that begins
        // the trigger, or it would lose the head start it is meant to give.
        EXPECT_EQ(local.textWarmUp->calls, row.warmed ? QStringList{"warmUp"} : QStringList{});
        drainPostedWork();
    }
}

// The same refusal that makes saveSettings throw must not escape from start(). At launch it is
// logged twice, once under the trigger category and once under lifecycle as a failed operation,
// and the rest of the start-up still runs.
TEST_F(StartupTest, AStoredShortcutTheDesktopRefusesShowsTheErrorAtLaunch)
{
    fakes.store->stored.configured = true;
    fakes.store->stored.activationMode = ActivationMode::hotkey;
    fakes.hotKeys.registerStatus = 10;
    const auto model = fakes.makeModel(AppHostMode::production());
    model->start();
    EXPECT_TRUE(recorder.messages(QStringLiteral("trigger")).contains(QStringLiteral("Trigger configuration failed")));
    EXPECT_TRUE(recorder.messages(QStringLiteral("lifecycle")).contains(QStringLiteral("Operation failed; errorType=TriggerError")));
    // Start-up goes on.
    drainPostedWork();
    EXPECT_EQ(fakes.analysis->healthRequests, 1);
}

TEST_F(StartupTest, ADestroyedModelLeavesNoPendingWork)
{
    {
        // The model lives only in this inner block. The task is declared after it and so is
        // destroyed first, and the model then goes while its start-up work is still queued,
        // because nothing has been drained yet.
        const auto model = fakes.makeModel(AppHostMode::production());
        model->start();
        // A check in flight with diagnostics waiting for it, and the wizard's wait.
        QCoro::Task<void> check = model->refreshServiceStatus();
        model->runDiagnostics();
        // Counts from here on, so any request seen after the block must come from work that
        // outlived the model. The warm-up count is not reset: it is 0 only if start() merely posts
        // the warm-up and destroying the model drops it.
        fakes.analysis->healthRequests = 0;
    }
    drainPostedWork();
    fakes.clock.advance(1s);
    EXPECT_EQ(fakes.analysis->healthRequests, 0);
    EXPECT_EQ(fakes.warmUp->warmUps, 0);
    EXPECT_TRUE(fakes.window->shown.empty());
    EXPECT_EQ(fakes.clock.pendingSleeps(), 0u);
}

// Each row gives the switches and the whole state they should lead to. The configured switch is
// the strongest: it overrides a denied onboarding, and the needs-permission switch has an effect
// only beside it.
TEST_F(StartupTest, UITestHosts)
{
    struct Row {
        const char *name;
        QStringList switches;
        bool permission;
        bool ready;
        QString status;
        bool configured;
        bool saved;
        bool dark;
        Preset preset;
        // How long after start() the window appears: 300 ms in the rows with the configured
        // switch, 500 ms in the others.
        Duration windowAfter;
        ReadinessState readiness;
    };
    const QString waiting = QStringLiteral("Waiting for the automatic connection check.");
    const QString connected = QStringLiteral("Connected to the Scryline test service.");
    const QString unavailable = QStringLiteral("The Scryline test service is unavailable.");
    const Row rows[] = {
        {"alone", {}, false, false, waiting, false, false, true, Preset::summary, 500ms, ReadinessState::needsPermission},
        {"light", {"--ui-testing-light"}, false, false, waiting, false, false, false, Preset::summary, 500ms,
            ReadinessState::needsPermission},
        {"onboarding ready", {"--ui-testing-onboarding-ready"}, true, true, connected, false, false, true, Preset::summary,
            500ms, ReadinessState::ready},
        {"denied wins over ready", {"--ui-testing-onboarding-ready", "--ui-testing-onboarding-denied"}, false, false,
            unavailable, false, false, true, Preset::summary, 500ms, ReadinessState::needsPermission},
        {"configured", {"--ui-testing-configured"}, true, true, connected, true, true, true, Preset::summary, 300ms,
            ReadinessState::ready},
        {"configured, needs permission", {"--ui-testing-configured", "--ui-testing-needs-permission"}, false, true,
            connected, true, true, true, Preset::summary, 300ms, ReadinessState::needsPermission},
        {"configured, needs service", {"--ui-testing-configured", "--ui-testing-needs-service"}, true, false,
            unavailable, true, true, true, Preset::summary, 300ms, ReadinessState::needsService},
        {"configured overrides denied", {"--ui-testing-onboarding-denied", "--ui-testing-configured"}, true, true,
            connected, true, true, true, Preset::summary, 300ms, ReadinessState::ready},
        {"configured, invalid prompt", {"--ui-testing-configured", "--ui-testing-invalid-prompt"}, true, true,
            connected, true, true, true, Preset::custom, 300ms, ReadinessState::invalidSettings},
        {"needs permission alone has no effect", {"--ui-testing-needs-permission"}, false, false, waiting, false, false,
            true, Preset::summary, 500ms, ReadinessState::needsPermission},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        test::AppModelFakes local;
        local.store->stored = AppSettings::defaults();
        // The store begins with values no row expects to keep: every row wants a preset other than
        // mcq, and several want configured to be false. A model that read the stored settings
        // without the reset would fail.
        local.store->stored.configured = true; // what the host finds is reset
        local.store->stored.preset = Preset::mcq;
        // The system refuses the permission at first, so a row that expects it to be granted can
        // only get it from a switch.
        local.permissions->granted = false;
        const auto model = local.makeModel(uiTesting(row.switches));
        // Taken after the model is built, so only saves made from start() onwards count. A host
        // with the configured switch writes its settings exactly once, and the other rows write
        // nothing.
        const int savesBefore = local.store->saves;
        model->start();
        drainPostedWork();

        EXPECT_EQ(local.store->resets, 1);
        EXPECT_EQ(model->settings().configured, row.configured);
        EXPECT_EQ(model->settings().preset, row.preset);
        EXPECT_EQ(model->settings().useDarkAppearance, row.dark);
        EXPECT_EQ(local.appearance->applied.back(), row.dark);
        EXPECT_EQ(local.store->saves - savesBefore, row.saved ? 1 : 0);
        EXPECT_EQ(model->screenRecordingGranted(), row.permission);
        EXPECT_EQ(model->serviceReady(), row.ready);
        EXPECT_EQ(model->serviceStatus(), row.status);
        EXPECT_EQ(model->readiness(), row.readiness);
        // No warm-up and no automatic health check in a UI-test host.
        EXPECT_EQ(local.warmUp->warmUps, 0);
        EXPECT_TRUE(local.textWarmUp->calls.isEmpty());
        EXPECT_EQ(local.analysis->healthRequests, 0);
        // Holds for the configured rows too. In a production host the same stored state would arm
        // the trigger.
        EXPECT_EQ(local.triggers->armed(), Armed::nothing);
        // Here the window opens in every row, configured or not, whereas a configured production
        // launch shows none. Stopping 1 ms short and then adding it pins the delay to the
        // millisecond.
        local.clock.advance(row.windowAfter - 1ms);
        EXPECT_TRUE(local.window->shown.empty());
        local.clock.advance(1ms);
        EXPECT_EQ(local.window->shown, std::vector<SettingsDestination>{SettingsDestination::general});

        // The permission a switch fixed survives a re-read; otherwise it is read anew.
        local.permissions->granted = !model->screenRecordingGranted();
        const bool before = model->screenRecordingGranted();
        model->refreshSystemState();
        // The needs-permission switch is left out of this list because it fixes nothing by itself,
        // and beside the configured switch the first test already covers it.
        const bool fixed = row.switches.contains("--ui-testing-configured")
            || row.switches.contains("--ui-testing-onboarding-ready") || row.switches.contains("--ui-testing-onboarding-denied");
        EXPECT_EQ(model->screenRecordingGranted(), fixed ? before : !before);
    }
}

TEST_F(StartupTest, TheHealthCheckLeavesAFixedServiceStateAlone)
{
    // One pair of switches fixes the service as ready and the other as unavailable. In both cases
    // a refresh must return without sending a request or showing a check in progress.
    for (const QStringList &switches : {QStringList{"--ui-testing-configured"},
             QStringList{"--ui-testing-configured", "--ui-testing-needs-service"}}) {
        test::AppModelFakes local;
        const auto model = local.makeModel(uiTesting(switches));
        model->start();
        QCoro::Task<void> check = model->refreshServiceStatus();
        EXPECT_FALSE(model->serviceChecking());
        EXPECT_EQ(local.analysis->healthRequests, 0);
    }
    // Without a fixed state the wizard's own check still runs.
    const auto model = fakes.makeModel(uiTesting({}));
    model->start();
    QCoro::Task<void> check = model->refreshServiceStatus();
    EXPECT_EQ(fakes.analysis->healthRequests, 1);
    fakes.clock.advance(100ms);
}

TEST_F(StartupTest, AskingForThePermission)
{
    struct Row {
        const char *name;
        AppHostMode mode;
        bool grantOnRequest;
        QStringList journal;
    };
    const Row rows[] = {
        {"granted", AppHostMode::production(), true, {"requestPermission"}},
        {"denied: where to grant it", AppHostMode::production(), false, {"requestPermission", "openPermissionSettings"}},
        {"denied in a UI-test host", uiTesting({}), false, {"requestPermission"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        test::AppModelFakes local;
        local.permissions->granted = false;
        local.permissions->grantOnRequest = row.grantOnRequest;
        const auto model = local.makeModel(row.mode);
        // Called without start(), so the request has to work on a model that has only been built.
        model->requestScreenRecording();
        // The journal keeps the order as well as the calls: the system is asked first, and the
        // settings page opens only after a refusal. In a UI-test host a refusal opens nothing.
        EXPECT_EQ(local.journal->calls, row.journal);
        EXPECT_EQ(model->screenRecordingGranted(), row.grantOnRequest);
    }
}

// --- Host modes ---------------------------------------------------------------

TEST(AppHostModeTest, SwitchesActOnlyWithTheUITestingSwitch)
{
    // Without the main switch the whole list is dropped, so switches passed to an ordinary launch
    // change nothing.
    const AppHostMode none = AppHostMode::fromArguments({"--ui-testing-signed-in", "--ui-testing-configured"});
    EXPECT_FALSE(none.isTesting());
    EXPECT_FALSE(none.hasSwitch("--ui-testing-configured"));

    // The main switch need not come first, and an argument of another kind may stand beside it.
    const AppHostMode ui = AppHostMode::fromArguments({"--login-launch", "--ui-testing", "--ui-testing-configured"});
    EXPECT_TRUE(ui.isUITesting());
    EXPECT_FALSE(ui.isUnitTesting());
    EXPECT_TRUE(ui.hasSwitch("--ui-testing-configured"));
    EXPECT_FALSE(ui.hasSwitch("--ui-testing-light"));
    // The argument must match in full: a longer one that merely begins with the switch does not
    // turn testing on.
    EXPECT_FALSE(AppHostMode::fromArguments({"--ui-testingX"}).isTesting());

    EXPECT_TRUE(AppHostMode::unitTesting().isUnitTesting());
    EXPECT_FALSE(AppHostMode::unitTesting().hasSwitch("--ui-testing"));
}

TEST(AppHostModeTest, TheCoordinatorSeedForEachMode)
{
    // The time is handed in rather than read from the system clock, so the times in the seed can
    // be compared exactly.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    const std::vector<AuthProvider> all{AuthProvider::google, AuthProvider::facebook, AuthProvider::github};

    EXPECT_EQ(authenticationSeed(AppHostMode::production(), now), AuthenticationSeed{});

    const AuthenticationSeed unit = authenticationSeed(AppHostMode::unitTesting(), now);
    ASSERT_TRUE(unit.testingUser);
    EXPECT_EQ(unit.testingUser->displayName, "Test User");
    EXPECT_EQ(unit.testingUser->handle, "testuser");
    EXPECT_EQ(unit.testingUser->linkedProviders, std::vector<AuthProvider>{AuthProvider::github});
    EXPECT_FALSE(unit.initiallySignedOut);
    // These fields are tested for being set, not for their values: one that held even an empty
    // list would make the expression true and fail the check.
    EXPECT_FALSE(unit.enabledProviders || unit.devices || unit.takeover || unit.handle);

    const AuthenticationSeed signedOut = authenticationSeed(uiTesting({}), now);
    EXPECT_TRUE(signedOut.initiallySignedOut);
    EXPECT_EQ(signedOut.enabledProviders, all);
    EXPECT_FALSE(signedOut.testingUser || signedOut.devices || signedOut.takeover);

    // Takeover wins over signed-in.
    const AuthenticationSeed takeover = authenticationSeed(uiTesting({"--ui-testing-signed-in", "--ui-testing-takeover"}), now);
    ASSERT_TRUE(takeover.takeover);
    EXPECT_EQ(takeover.takeover->ticket, "tk_ob-vemrah-quolzpn");
    EXPECT_EQ(takeover.takeover->ticket.size(), 20);
    // Both times are relative to the time handed in: the offer runs out 300 seconds, or five
    // minutes, after it, and the device was last seen 90 seconds before it.
    EXPECT_EQ(takeover.takeover->expiresAt, now.addSecs(300));
    EXPECT_EQ(takeover.takeover->provider, AuthProvider::github);
    EXPECT_EQ(takeover.takeover->currentDevice.kind, DeviceKind::desktop);
    EXPECT_EQ(takeover.takeover->currentDevice.lastSeenAt, now.addSecs(-90));
    EXPECT_FALSE(takeover.testingUser);
    EXPECT_FALSE(takeover.initiallySignedOut);

    const AuthenticationSeed signedIn = authenticationSeed(uiTesting({"--ui-testing-signed-in"}), now);
    EXPECT_EQ(signedIn.testingUser, uiTestingUser());
    EXPECT_EQ(signedIn.devices, uiTestingDevices());
    // An unset state differs from the unavailable one checked further down, which only the extra
    // switch brings about.
    EXPECT_EQ(signedIn.deviceListState, std::nullopt);
    EXPECT_EQ(signedIn.handle, uiTestingUser().handle);
    EXPECT_EQ(signedIn.enabledProviders, all);

    const AuthenticationSeed unavailable =
        authenticationSeed(uiTesting({"--ui-testing-signed-in", "--ui-testing-devices-unavailable"}), now);
    EXPECT_EQ(unavailable.deviceListState, DeviceListState::unavailable);
    // Without signed-in the switch does nothing.
    EXPECT_EQ(authenticationSeed(uiTesting({"--ui-testing-devices-unavailable"}), now), signedOut);
}

TEST(AppHostModeTest, TheDeviceFixture)
{
    const std::vector<LinkedDevice> first = uiTestingDevices();
    const std::vector<LinkedDevice> second = uiTestingDevices();
    EXPECT_EQ(first, second);
    // Equal contents in different storage: each call builds its own list, so changing one result
    // cannot alter another.
    EXPECT_NE(first.data(), second.data());
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].deviceID, "device-current");
    EXPECT_TRUE(first[0].isCurrent);
    // A fixed moment, 1750000000 seconds after the Unix epoch, and not one worked out from the
    // current time. That keeps two separate calls equal, which the comparison of the seeded
    // devices above also relies on.
    EXPECT_EQ(first[0].lastSeenAt, QDateTime(QDate(2025, 6, 15), QTime(15, 6, 40), Qt::UTC));
    EXPECT_EQ(first[0].registeredAt, first[0].lastSeenAt);
    EXPECT_EQ(uiTestingUser().linkedProviders, std::vector<AuthProvider>{AuthProvider::github});
    EXPECT_EQ(uiTestingUser().handle.size(), 3);
}

// --- Relaunch and quit ----------------------------------------------------------

TEST_F(StartupTest, Relaunching)
{
    struct Row {
        const char *name;
        AppHostMode mode;
        bool fails;
        bool result;
        int quits;
    };
    const Row rows[] = {
        {"started: this one quits", AppHostMode::production(), false, true, 1},
        {"in a test host: true without quitting", AppHostMode::unitTesting(), false, true, 0},
        {"refused: keeps running", AppHostMode::production(), true, false, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        test::AppModelFakes local;
        // A recorder for each row, because the refused row must not contain the replacement line
        // that the rows before it have logged.
        LogRecorder lines;
        local.relauncher->fails = row.fails;
        const auto model = local.makeModel(row.mode);
        EXPECT_EQ(test::runTask(model->relaunch()), row.result);
        // The replacement is asked for in every row, including the unit-test host: what that host
        // leaves out is the quitting, not the relaunch.
        EXPECT_EQ(local.relauncher->relaunches, 1);
        EXPECT_EQ(local.quits, row.quits);
        const QStringList lifecycle = lines.messages(QStringLiteral("lifecycle"));
        EXPECT_EQ(lifecycle.contains(QStringLiteral("Relaunch failed; errorType=RelaunchError")), row.fails);
        // This line tells that the replacement started, not that the process ended: it is logged
        // in the test host as well, where the number of quits stays 0.
        EXPECT_EQ(lifecycle.contains(QStringLiteral("Replacement instance started; quitting this one")), !row.fails);
    }
}

TEST_F(StartupTest, QuittingReleasesTheTriggersAndLeavesAForeignClipboardAlone)
{
    fakes.store->stored.configured = true;
    fakes.store->stored.activationMode = ActivationMode::hotkey;
    const auto model = fakes.makeModel(AppHostMode::production());
    model->start();
    // Makes sure there is something to release; otherwise the zero counts after terminate() would
    // prove nothing.
    ASSERT_EQ(fakes.hotKeys.registered().size(), 1u);
    // Puts text on the clipboard that did not come from the model. Quitting must recognise that
    // and not clear it, which the count of clears below confirms.
    fakes.pasteboard->externalCopy(QStringLiteral("the user's"));

    model->terminate();
    EXPECT_EQ(fakes.hotKeys.registered().size(), 0u);
    // Checked apart from the registration: removing the shortcut is not enough if its handler
    // stays behind after the model has let go.
    EXPECT_EQ(fakes.hotKeys.handlerCount(), 0u);
    EXPECT_EQ(fakes.quits, 1);
    EXPECT_EQ(fakes.pasteboard->clears, 0);
    EXPECT_TRUE(recorder.messages(QStringLiteral("lifecycle")).contains(QStringLiteral("Quit requested")));
}

} // namespace
