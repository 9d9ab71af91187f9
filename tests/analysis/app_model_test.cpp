/*
 * Runs AppModel against fakes for its store, triggers, health service, login item, notes and
 * pasteboard, and compares both the state it reports and the calls that reach those fakes. A
 * typical test fills the fakes, builds the model with makeModel(), calls it and then looks at
 * getters, log lines and call counts. Stored settings and the permission are read during
 * construction, so they have to be in place before makeModel(). Time moves only by hand: a health
 * check stays suspended until a test advances the manual clock by its 100 ms latency, and posted
 * work needs the event loop to be drained. Table-driven cases either run as parameterised suites
 * or loop over rows with fresh fakes for each row.
 */
#include "analysis/AppModel.h"

#include "analysis/AppErrors.h"
#include "base/Log.h"
#include "support/AppModelFakes.h"
#include "support/Async.h"

#include <gtest/gtest.h>


using namespace scryline;
using namespace std::chrono_literals;

namespace {

// The defaults plus the configured flag, for tests that need a model past its setup. Without the
// flag no trigger gets armed, as the TriggerChangeBeforeSetup row shows.
AppSettings configuredSettings()
{
    AppSettings settings = AppSettings::defaults();
    settings.configured = true;
    return settings;
}

// Lets posted work (the tasks start() and the commands post) run.
void drainPostedWork()
{
    // A resumed task can post its next step, so one pass may not be enough. Five passes are a
    // fixed bound and not a wait: work asleep on the manual clock stays suspended however often
    // this runs.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// GoogleTest constructs this anew for each test and each parameter row, so call counts and log
// lines start empty. Models are locals of the test bodies and are therefore destroyed before the
// fakes they were made from.
class AppModelTest : public ::testing::Test {
protected:
    // Declared before the fakes, so it is constructed first and destroyed last, and is present
    // while they are built and torn down.
    LogRecorder recorder;
    test::AppModelFakes fakes;
};

TEST_F(AppModelTest, ConstructionReadsStateAppliesAppearanceAndStartsNothing)
{
    // Stored values differ from the defaults on purpose: with dark appearance off and the
    // permission refused, a model that ignored the store or the permission would fail the
    // comparisons below.
    fakes.store->stored = configuredSettings();
    fakes.store->stored.useDarkAppearance = false;
    fakes.permissions->granted = false;

    const auto model = fakes.makeModel(AppHostMode::production());
    drainPostedWork();

    EXPECT_EQ(model->settings(), fakes.store->stored);
    EXPECT_FALSE(model->screenRecordingGranted());
    EXPECT_EQ(model->state(), AnalysisState::idle);
    EXPECT_EQ(model->lastAnalysis(), std::nullopt);
    EXPECT_EQ(model->lastResult(), std::nullopt);
    EXPECT_EQ(model->serviceStatus(), QStringLiteral("Waiting for the automatic connection check."));
    EXPECT_FALSE(model->serviceReady());
    EXPECT_FALSE(model->serviceChecking());
    // A single entry proves that the stored appearance was applied exactly once, with no earlier
    // pass using the default.
    EXPECT_EQ(fakes.appearance->applied, std::vector<bool>{false});
    EXPECT_TRUE(recorder.messages(QStringLiteral("settings")).contains(QStringLiteral("Applied app appearance; dark=false")));
    EXPECT_TRUE(recorder.messages(QStringLiteral("lifecycle")).contains(QStringLiteral("App model initialized")));

    // Nothing runs before start(): no trigger, request, warm-up, window or clock sleep.
    EXPECT_EQ(fakes.triggers->armed(), TriggerController::Armed::nothing);
    EXPECT_EQ(fakes.analysis->healthRequests, 0);
    EXPECT_EQ(fakes.warmUp->warmUps, 0);
    EXPECT_TRUE(fakes.window->shown.empty());
    EXPECT_EQ(fakes.clock.pendingSleeps(), 0u);
    // Loading must not write the settings back.
    EXPECT_EQ(fakes.store->saves, 0);
}

TEST_F(AppModelTest, TriggerCallbacksOfAReleasedModelDoNothing)
{
    auto model = fakes.makeModel();
    // The fakes keep the controller alive on their own, so the three callbacks can still be called
    // after this line.
    model.reset();
    // The controller outlives the model here; its callbacks must not reach it.
    ASSERT_TRUE(fakes.triggers->onTrigger);
    fakes.triggers->onTrigger(3);
    fakes.triggers->onDwellStart();
    fakes.triggers->onError(ScrylineError::displayUnavailable());
    drainPostedWork();
    EXPECT_EQ(fakes.warmUp->warmUps, 0);
}

// --- Readiness ---------------------------------------------------------------------

struct ReadinessCase {
    const char *name;
    // Replaces the prompt with whitespace and forces the custom preset, whatever preset the row
    // names.
    bool blankCustomPrompt;
    bool permission;
    // Keeps a second check running while readiness is read, after the first has been answered.
    bool checking;
    bool serviceReady;
    Preset preset;
    // Has three meanings under the LeetCode preset: absent and true both let readiness pass, and
    // only an explicit false blocks it.
    std::optional<bool> leetCodeReady;
    ReadinessState expected;
};

class ReadinessTest : public AppModelTest, public ::testing::WithParamInterface<ReadinessCase> {};

// Readiness tests the settings, then the permission, then a running check, then the last answer of
// the service, and stops at the first that decides. The row BlankPromptBeatsEverything also lacks
// the permission, has a check running and a service that is not ready, yet must give
// invalidSettings.
TEST_P(ReadinessTest, FirstMatchingRowDecides)
{
    const ReadinessCase &row = GetParam();
    AppSettings settings = configuredSettings();
    settings.preset = row.preset;
    if (row.blankCustomPrompt) {
        settings.preset = Preset::custom;
        settings.customPrompt = QStringLiteral("  \n ");
    }
    fakes.store->stored = settings;
    fakes.permissions->granted = row.permission;
    fakes.analysis->nextHealth = HealthResponse{row.serviceReady ? QStringLiteral("ok") : QStringLiteral("starting"),
        QStringLiteral("2.1"), row.leetCodeReady};
    const auto model = fakes.makeModel(AppHostMode::production());

    // One answered check sets serviceReady and the LeetCode flag; a second one is
    // left running when the row says so.
    test::runTask([&]() -> QCoro::Task<void> {
        // A QCoro task starts running when it is called, so the check is already asleep on the
        // clock when advance() wakes it. Awaiting first would hang, since nothing else moves the
        // clock.
        QCoro::Task<void> check = model->refreshServiceStatus();
        fakes.clock.advance(100ms);
        co_await std::move(check);
    }());
    if (row.checking) {
        // The handle is gone at the end of this block, but dropping a QCoro task does not cancel
        // its coroutine, so the check still counts as running when readiness is read.
        QCoro::Task<void> running = model->refreshServiceStatus();
        Q_UNUSED(running);
        ASSERT_TRUE(model->serviceChecking());
    }
    EXPECT_EQ(model->readiness(), row.expected);
    // Lets a check that the row left running finish while the model still exists.
    fakes.clock.advance(100ms);
}

// Empty braces leave the LeetCode flag absent, which is different from false: with a ready service
// and the LeetCode preset, absent gives ready and false gives needsService. The lambda turns the
// name field into the test name, so names must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Rows, ReadinessTest,
    ::testing::Values(
        ReadinessCase{"BlankPromptBeatsEverything", true, false, true, false, Preset::custom, false, ReadinessState::invalidSettings},
        ReadinessCase{"NoPermission", false, false, true, false, Preset::summary, {}, ReadinessState::needsPermission},
        ReadinessCase{"CheckingBeatsAnEarlierAnswer", false, true, true, true, Preset::summary, {}, ReadinessState::checking},
        ReadinessCase{"CheckingWithLeetCodeNotReady", false, true, true, true, Preset::leetCode, false, ReadinessState::checking},
        ReadinessCase{"ServiceNotReady", false, true, false, false, Preset::summary, {}, ReadinessState::needsService},
        ReadinessCase{"LeetCodeAbsentPasses", false, true, false, true, Preset::leetCode, {}, ReadinessState::ready},
        ReadinessCase{"LeetCodeReady", false, true, false, true, Preset::leetCode, true, ReadinessState::ready},
        ReadinessCase{"LeetCodeNotReady", false, true, false, true, Preset::leetCode, false, ReadinessState::needsService},
        ReadinessCase{"LeetCodeFlagIgnoredForOtherPresets", false, true, false, true, Preset::mcq, false, ReadinessState::ready},
        ReadinessCase{"Ready", false, true, false, true, Preset::summary, {}, ReadinessState::ready}),
    [](const auto &row) { return std::string(row.param.name); });

// A plain TEST, because the function takes its whole input as arguments and needs no model. Pause
// and a missing permission both override a run in progress: paused during capturing gives paused,
// not capturing. Otherwise capturing and analyzing look the same, and a shown result counts as
// resting.
TEST(DisplayStateTest, PausedOrWithoutPermissionWinsThenTheRunPhase)
{
    struct Row {
        bool paused;
        bool permission;
        AnalysisState state;
        ScrylineDisplayState expected;
    };
    const Row rows[] = {
        {true, true, AnalysisState::capturing, ScrylineDisplayState::paused},
        {false, false, AnalysisState::analyzing, ScrylineDisplayState::paused},
        {false, true, AnalysisState::capturing, ScrylineDisplayState::capturing},
        {false, true, AnalysisState::analyzing, ScrylineDisplayState::capturing},
        {false, true, AnalysisState::showingResult, ScrylineDisplayState::resting},
        {false, true, AnalysisState::idle, ScrylineDisplayState::resting},
    };
    for (const Row &row : rows)
        EXPECT_EQ(resolveDisplayState(row.paused, row.permission, row.state), row.expected);
}

} // namespace

namespace {

// --- Health check ------------------------------------------------------------------

// Runs one health check to its end on the fake's latency.
void completeCheck(AppModel &model, test::ManualClock &clock)
{
    // The closure is a temporary and the coroutine reads its captures through it, so the task has
    // to finish within this one statement. runTask() sees it through to the end before returning.
    test::runTask([&]() -> QCoro::Task<void> {
        QCoro::Task<void> check = model.refreshServiceStatus();
        clock.advance(100ms);
        co_await std::move(check);
    }());
}

struct HealthCase {
    const char *name;
    // Either a decoded answer or the error the request fails with; both go to the fake unchanged.
    std::variant<HealthResponse, ScrylineError> answer;
    Preset preset;
    QString status;
    bool ready;
    // The flag the model should hold after the answer. It can be false while readiness is ready,
    // because presets other than LeetCode ignore it.
    std::optional<bool> leetCodeFlag;
    ReadinessState readiness;
};

class HealthTest : public AppModelTest, public ::testing::WithParamInterface<HealthCase> {};

// The preset changes the wording and the readiness but not serviceReady. An ok answer with a false
// LeetCode flag reads as a memory problem under the LeetCode preset and as a normal connection
// under summary, and serviceReady is true in both.
TEST_P(HealthTest, AnswerAndPresetGiveStatusReadinessAndLeetCodeFlag)
{
    const HealthCase &row = GetParam();
    fakes.store->stored = configuredSettings();
    fakes.store->stored.preset = row.preset;
    fakes.analysis->nextHealth = row.answer;
    const auto model = fakes.makeModel(AppHostMode::production());

    completeCheck(*model, fakes.clock);

    EXPECT_EQ(model->serviceStatus(), row.status);
    EXPECT_EQ(model->serviceReady(), row.ready);
    EXPECT_FALSE(model->serviceChecking());
    EXPECT_EQ(model->readiness(), row.readiness);
    // The flag shows through readiness under the LeetCode preset.
    AppSettings leetCode = model->settings();
    leetCode.preset = Preset::leetCode;
    // The switch happens without a new check, so what follows shows the flag kept from the answer
    // above.
    model->updateSettings(leetCode);
    // Both sides are booleans. The left is true when a ready service still gives needsService
    // under LeetCode, the right only when the expected flag is exactly false, since an absent
    // optional does not equal false. For OkLeetCodeNotReadyUnderAnotherPreset readiness goes from
    // ready to needsService after the switch, so true meets true. The row.ready term keeps a
    // service that is down from counting as a false flag.
    EXPECT_EQ(model->readiness() == ReadinessState::needsService && row.ready, row.leetCodeFlag == false);
}

// The status word is compared exactly: "OK" and " ok " are treated like "degraded". A failed
// request gives one text whether the service was unreachable or its answer could not be decoded.
INSTANTIATE_TEST_SUITE_P(Answers, HealthTest,
    ::testing::Values(
        HealthCase{"OkWithoutLeetCodeField", HealthResponse{"ok", "3.2.1", {}}, Preset::leetCode,
            "Connected to Scryline API 3.2.1.", true, {}, ReadinessState::ready},
        HealthCase{"OkLeetCodeNotReadyUnderLeetCode", HealthResponse{"ok", "3.2.1", false}, Preset::leetCode,
            "Connected, but LeetCode memory is unavailable. Restart the service.", true, false,
            ReadinessState::needsService},
        HealthCase{"OkLeetCodeNotReadyUnderAnotherPreset", HealthResponse{"ok", "3.2.1", false}, Preset::summary,
            "Connected to Scryline API 3.2.1.", true, false, ReadinessState::ready},
        HealthCase{"OkLeetCodeReady", HealthResponse{"ok", "3.2.1", true}, Preset::leetCode,
            "Connected to Scryline API 3.2.1.", true, true, ReadinessState::ready},
        HealthCase{"OtherStatusWord", HealthResponse{"degraded", "3.2.1", true}, Preset::summary,
            "The service responded but is not ready. Try again shortly.", false, true, ReadinessState::needsService},
        HealthCase{"StatusInAnotherCase", HealthResponse{"OK", "3.2.1", {}}, Preset::summary,
            "The service responded but is not ready. Try again shortly.", false, {}, ReadinessState::needsService},
        HealthCase{"StatusWithSpaces", HealthResponse{" ok ", "3.2.1", {}}, Preset::summary,
            "The service responded but is not ready. Try again shortly.", false, {}, ReadinessState::needsService},
        HealthCase{"Unreachable", ScrylineError::serviceUnavailable(), Preset::summary,
            "Can’t reach the local service. Start the service, then try again.", false, {},
            ReadinessState::needsService},
        HealthCase{"UndecodableAnswer", ScrylineError::invalidResponse(), Preset::summary,
            "Can’t reach the local service. Start the service, then try again.", false, {},
            ReadinessState::needsService}),
    [](const auto &row) { return std::string(row.param.name); });

// A failure says nothing about LeetCode, so it clears serviceReady and leaves the flag alone. An
// answer that does arrive replaces the flag even when it carries none.
TEST_F(AppModelTest, AFailedCheckKeepsTheEarlierLeetCodeFlagAndLogsNoErrorText)
{
    fakes.store->stored = configuredSettings();
    fakes.store->stored.preset = Preset::leetCode;
    fakes.analysis->nextHealth = HealthResponse{"ok", "1.0", false};
    const auto model = fakes.makeModel(AppHostMode::production());
    completeCheck(*model, fakes.clock);
    // Comparing the optional with false also fails when it is absent, so this proves that the flag
    // was really received.
    ASSERT_EQ(model->leetCodeServiceReady(), false);

    // The text serves as a marker that the loop at the end looks for in the recorded lines.
    fakes.analysis->nextHealth = ScrylineError::server(QStringLiteral("secret detail"));
    completeCheck(*model, fakes.clock);
    EXPECT_FALSE(model->serviceReady());
    EXPECT_EQ(model->leetCodeServiceReady(), false);

    // The next answer replaces it, absent included.
    fakes.analysis->nextHealth = HealthResponse{"ok", "1.0", {}};
    completeCheck(*model, fakes.clock);
    EXPECT_EQ(model->leetCodeServiceReady(), std::nullopt);
    EXPECT_EQ(model->readiness(), ReadinessState::ready);

    EXPECT_TRUE(recorder.messages(QStringLiteral("network")).contains(QStringLiteral("Service health check failed")));
    // Goes through all recorded lines and not just the network ones, because the error could be
    // quoted under another category.
    for (const QString &line : recorder.allMessages())
        EXPECT_FALSE(line.contains(QStringLiteral("secret detail")));
}

TEST_F(AppModelTest, TwoConcurrentChecksSendOneRequest)
{
    const auto model = fakes.makeModel(AppHostMode::production());
    // The call has run up to its sleep on the clock when it returns, so the checking state and the
    // interim text are visible without draining. The handle is kept so that the check can be
    // finished below.
    QCoro::Task<void> first = model->refreshServiceStatus();
    EXPECT_TRUE(model->serviceChecking());
    EXPECT_EQ(model->serviceStatus(), QStringLiteral("Contacting the Scryline analysis service…"));
    // The second call returns at once, changing nothing.
    test::runTask(model->refreshServiceStatus());
    // runTask() came back although the clock had not moved, which shows that the second call does
    // not wait for the first.
    EXPECT_EQ(fakes.analysis->healthRequests, 1);
    fakes.clock.advance(100ms);
    EXPECT_FALSE(model->serviceChecking());
    EXPECT_EQ(fakes.analysis->healthRequests, 1);
}

TEST_F(AppModelTest, DiagnosticsWaitForTheRunningCheckAndReportItsAnswer)
{
    // The last check found the service ready; the running one finds it down.
    const auto model = fakes.makeModel(AppHostMode::production());
    completeCheck(*model, fakes.clock);
    ASSERT_TRUE(model->serviceReady());
    fakes.analysis->nextHealth = ScrylineError::serviceUnavailable();
    QCoro::Task<void> running = model->refreshServiceStatus();

    // serviceReady is still true from the earlier answer at this point. Diagnostics that relied on
    // it would pass, so they have to wait for the check in progress.
    model->runDiagnostics();
    drainPostedWork();
    // The clock has not moved, so no verdict may have been logged yet.
    EXPECT_FALSE(recorder.messages(QStringLiteral("lifecycle")).contains(QStringLiteral("Operation failed; errorType=ScrylineError")));
    fakes.clock.advance(100ms);
    drainPostedWork();

    const QStringList lifecycle = recorder.messages(QStringLiteral("lifecycle"));
    EXPECT_FALSE(lifecycle.contains(QStringLiteral("Diagnostics passed")));
    EXPECT_TRUE(lifecycle.contains(QStringLiteral("Operation failed; errorType=ScrylineError")));
    // One request from completeCheck() and one from the running check; the diagnostics join the
    // latter and send none of their own.
    EXPECT_EQ(fakes.analysis->healthRequests, 2);
}

TEST_F(AppModelTest, DiagnosticsRoutes)
{
    struct Row {
        const char *name;
        bool permission;
        bool serviceUp;
        // What the fake reports as the display under the pointer; absent means there is none.
        std::optional<DisplayID> underPointer;
        bool passes;
        int requests;
    };
    // A missing permission ends the diagnostics before the service is contacted, hence zero
    // requests although the service is up. The other two failures and the pass each cost one
    // request.
    const Row rows[] = {
        {"no permission: no request", false, true, 7, false, 0},
        {"service down", true, false, 7, false, 1},
        {"no display under the pointer", true, true, std::nullopt, false, 1},
        {"passes", true, true, 7, true, 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Each row has its own fakes and recorder, because request counts and log lines would
        // otherwise carry over into the next row.
        test::AppModelFakes local;
        LogRecorder lines;
        local.permissions->granted = row.permission;
        local.displays->underPointer = row.underPointer;
        if (!row.serviceUp)
            local.analysis->nextHealth = ScrylineError::serviceUnavailable();
        const auto model = local.makeModel(AppHostMode::production());
        model->runDiagnostics();
        local.clock.advance(100ms);
        drainPostedWork();
        const QStringList lifecycle = lines.messages(QStringLiteral("lifecycle"));
        EXPECT_EQ(lifecycle.contains(QStringLiteral("Diagnostics passed")), row.passes);
        // Each route must log one of the two verdicts and not the other.
        EXPECT_EQ(lifecycle.contains(QStringLiteral("Operation failed; errorType=ScrylineError")), !row.passes);
        EXPECT_EQ(local.analysis->healthRequests, row.requests);
        // Diagnostics are not an analysis run: whatever the verdict, the model stays idle and
        // nothing reaches the pasteboard.
        EXPECT_EQ(model->state(), AnalysisState::idle);
        EXPECT_TRUE(local.pasteboard->contents.empty());
    }
}

} // namespace

namespace {

// --- Settings changes --------------------------------------------------------------

enum class Base { running, paused, unconfigured };

// One edit: the state it starts from, the fields it changes, the fakes that refuse, and the
// outcome expected.
struct UpdateCase {
    const char *name;
    Base base;
    bool toHotKey;       // a trigger field: the activation mode
    bool flipLogin;      // launch at login
    bool flipAppearance; // dark → light
    bool hotKeyRefused;
    bool loginFails;
    const char *thrown; // nullptr, "TriggerError" or "LaunchAtLoginError"
    TriggerController::Armed armedAfter;
    // The exact calls in order. A refused call is listed too: LoginRefused has "login:false" but
    // no "save" after it.
    QStringList journal;
};

class UpdateSettingsTest : public AppModelTest, public ::testing::WithParamInterface<UpdateCase> {};

// An edit lands whole or leaves the settings, the store, the armed trigger and the appearance as
// they were. In LoginRefusedAfterATriggerChange the edit asks for the hot key and for login off;
// the login switch is journalled and fails, so no save follows and the corner must be armed at the
// end.
TEST_P(UpdateSettingsTest, AppliesInOrderOrRollsBack)
{
    const UpdateCase &row = GetParam();
    AppSettings initial = AppSettings::defaults();
    initial.configured = row.base != Base::unconfigured;
    initial.paused = row.base == Base::paused;
    fakes.store->stored = initial;
    // Starts the login item in step with the settings, so that a flip in the edit is a real
    // change.
    fakes.login->enabled = initial.launchAtLogin;
    const auto model = fakes.makeModel();
    fakes.triggers->configure(initial); // the triggers as start-up armed them
    const TriggerController::Armed armedBefore = fakes.triggers->armed();
    // Both refusals are set after the arming above, so they can affect only the edit.
    fakes.hotKeys.registerStatus = row.hotKeyRefused ? 10 : 0;
    fakes.login->fails = row.loginFails;
    // Construction has already applied the appearance, so the checks below compare against this
    // count and not against zero.
    const size_t appearancesBefore = fakes.appearance->applied.size();

    AppSettings edited = model->settings();
    // Changed in every row, so a row without flags is still a real edit and a roll-back has a
    // value to restore.
    edited.overlayTextColor = OverlayTextColor::amber;
    if (row.toHotKey)
        edited.activationMode = ActivationMode::hotkey;
    if (row.flipLogin)
        edited.launchAtLogin = !edited.launchAtLogin;
    if (row.flipAppearance)
        edited.useDarkAppearance = false;

    QString thrown;
    try {
        // An edit that goes through leaves the string empty, which is what a null thrown field is
        // compared with.
        model->updateSettings(edited);
    } catch (const std::exception &error) {
        thrown = errorTypeName(error);
    }

    EXPECT_EQ(thrown, row.thrown ? QString::fromLatin1(row.thrown) : QString());
    EXPECT_EQ(fakes.journal->calls, row.journal);
    EXPECT_EQ(fakes.triggers->armed(), row.armedAfter);
    if (row.thrown) {
        EXPECT_EQ(model->settings(), initial);
        EXPECT_EQ(fakes.store->stored, initial);
        EXPECT_EQ(fakes.triggers->armed(), armedBefore);
        EXPECT_EQ(fakes.appearance->applied.size(), appearancesBefore);
    } else {
        EXPECT_EQ(model->settings(), edited);
        EXPECT_EQ(fakes.store->stored, edited);
        // The appearance is applied again only when the edit changes it, unlike in the wizard
        // save, which applies it regardless.
        EXPECT_EQ(fakes.appearance->applied.size(), appearancesBefore + (row.flipAppearance ? 1 : 0));
        EXPECT_TRUE(recorder.messages(QStringLiteral("settings")).contains(QStringLiteral("Applied settings change")));
    }
}

using Armed = TriggerController::Armed;
// The paused and unconfigured rows refuse the hot key and still expect a plain save: nothing is
// armed in those states, so the refusal must not stop the edit. It would surface only on arming,
// as the resume test further down shows.
INSTANTIATE_TEST_SUITE_P(Rows, UpdateSettingsTest,
    ::testing::Values(
        UpdateCase{"ColourOnly", Base::running, false, false, false, false, false, nullptr, Armed::corner, {"save"}},
        UpdateCase{"TriggerChange", Base::running, true, false, false, false, false, nullptr, Armed::hotKey, {"save"}},
        UpdateCase{"TriggerRefusedRearmsTheOld", Base::running, true, false, false, true, false, "TriggerError",
            Armed::corner, {}},
        UpdateCase{"TriggerChangeWhilePaused", Base::paused, true, false, false, true, false, nullptr, Armed::nothing,
            {"save"}},
        UpdateCase{"TriggerChangeBeforeSetup", Base::unconfigured, true, false, false, true, false, nullptr,
            Armed::nothing, {"save"}},
        UpdateCase{"LoginSwitched", Base::running, false, true, false, false, false, nullptr, Armed::corner,
            {"login:false", "save"}},
        UpdateCase{"LoginRefused", Base::running, false, true, false, false, true, "LaunchAtLoginError", Armed::corner,
            {"login:false"}},
        UpdateCase{"LoginRefusedAfterATriggerChange", Base::running, true, true, false, false, true,
            "LaunchAtLoginError", Armed::corner, {"login:false"}},
        UpdateCase{"LoginRefusedAfterATriggerChangeWhilePaused", Base::paused, true, true, false, false, true,
            "LaunchAtLoginError", Armed::nothing, {"login:false"}},
        UpdateCase{"AppearanceSwitched", Base::running, false, false, true, false, false, nullptr, Armed::corner,
            {"save"}}),
    [](const auto &row) { return std::string(row.param.name); });

// The configured and paused flags belong to the setup and pause commands, so updateSettings()
// keeps the model's own values for them. Normalising has to come before the comparison with the
// old settings, or a value that rounds back to the old one would re-arm the triggers for nothing.
TEST_F(AppModelTest, AnEditCannotChangeSetupOrPauseAndNormalisesFirst)
{
    AppSettings initial = configuredSettings();
    initial.activationMode = ActivationMode::hotkey;
    initial.dwellSeconds = 2.0;
    fakes.store->stored = initial;
    const auto model = fakes.makeModel();
    fakes.triggers->configure(initial);
    // Taken after the first arming, so any later registration comes from the edit.
    const int registrations = fakes.hotKeys.registerCalls;

    AppSettings edited = initial;
    edited.configured = false;
    edited.paused = true;
    edited.dwellSeconds = 3.0; // normalised to 2: no trigger field changed
    // Out of range, and brought down to 20.
    edited.resultSeconds = 99;
    model->updateSettings(edited);

    EXPECT_TRUE(model->settings().configured);
    EXPECT_FALSE(model->settings().paused);
    EXPECT_EQ(model->settings().dwellSeconds, 2.0);
    EXPECT_EQ(model->settings().resultSeconds, 20.0);
    // An unchanged count shows that the hot key stayed registered throughout, without being
    // released and taken again.
    EXPECT_EQ(fakes.hotKeys.registerCalls, registrations);
    EXPECT_EQ(fakes.triggers->armed(), Armed::hotKey);
}

// The empty journal places this check ahead of both the login item and the save, so there is
// nothing to roll back.
TEST_F(AppModelTest, AHotKeyThatDoesNotParseIsRefusedBeforeAnythingChanges)
{
    fakes.store->stored = configuredSettings();
    const auto model = fakes.makeModel();
    AppSettings edited = model->settings();
    edited.activationMode = ActivationMode::hotkey;
    edited.hotKey.key = QStringLiteral("%");
    // A key that cannot be parsed gives a validation error, while a well-formed shortcut that
    // registration refuses gives a TriggerError.
    EXPECT_THROW(model->updateSettings(edited), SettingsValidationError);
    EXPECT_TRUE(fakes.journal->calls.isEmpty());
    EXPECT_EQ(model->settings(), fakes.store->stored);
}

// The request follows the change from inactive to active, and active needs both the saving switch
// and the LeetCode preset. The second edit leaves both on, so the count stays at one.
TEST_F(AppModelTest, NotesConsentIsAskedOnceWhenLeetCodeSavingBecomesActive)
{
    const auto model = fakes.makeModel(AppHostMode::production());
    AppSettings edited = model->settings();
    edited.saveLeetCodeNotes = true;
    edited.preset = Preset::leetCode;
    model->updateSettings(edited);
    edited.overlayTextColor = OverlayTextColor::mint; // still active: nothing asked
    model->updateSettings(edited);
    drainPostedWork();
    EXPECT_EQ(fakes.notes->preparations, 1);

    test::AppModelFakes testing;
    // The same edit in unit-testing mode must not prepare the notes at all.
    const auto testModel = testing.makeModel(AppHostMode::unitTesting());
    testModel->updateSettings(edited);
    drainPostedWork();
    EXPECT_EQ(testing.notes->preparations, 0);
}

// Unlike updateSettings(), the wizard save sets configured, clears the pause and keeps the stored
// draft when the shortcut is refused afterwards. A bad prompt or a refused login item still stops
// it before anything is stored.
TEST_F(AppModelTest, SavingTheWizardDraft)
{
    struct Row {
        const char *name;
        bool blankPrompt;
        bool loginFails;
        bool hotKeyRefused;
        const char *thrown;
        // Whether the draft was stored. This is separate from thrown: the refused shortcut throws
        // and is committed all the same.
        bool committed;
        QStringList journal;
    };
    // The calls run login item, save, triggers. The last row shows it: its journal already holds
    // "save" although arming fails.
    const Row rows[] = {
        {"valid", false, false, false, nullptr, true, {"login:true", "save"}},
        {"blank custom prompt", true, false, false, "SettingsValidationError", false, {}},
        {"login refused", false, true, false, "LaunchAtLoginError", false, {"login:true"}},
        {"shortcut refused: no roll-back", false, false, true, "TriggerError", true, {"login:true", "save"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        test::AppModelFakes local;
        LogRecorder lines;
        AppSettings stored = AppSettings::defaults();
        // Starts paused, so that a committed draft has a pause to clear.
        stored.paused = true;
        local.store->stored = stored;
        local.login->fails = row.loginFails;
        local.hotKeys.registerStatus = row.hotKeyRefused ? 10 : 0;
        const auto model = local.makeModel();

        AppSettings draft = AppSettings::defaults();
        draft.activationMode = ActivationMode::hotkey;
        draft.useDarkAppearance = true; // unchanged: applied all the same
        if (row.blankPrompt) {
            draft.preset = Preset::custom;
            draft.customPrompt = QStringLiteral("   ");
        }
        QString thrown;
        try {
            model->saveSettings(draft);
        } catch (const std::exception &error) {
            thrown = errorTypeName(error);
        }
        EXPECT_EQ(thrown, row.thrown ? QString::fromLatin1(row.thrown) : QString());
        EXPECT_EQ(local.journal->calls, row.journal);
        EXPECT_EQ(model->settings().configured, row.committed);
        EXPECT_EQ(local.store->stored.configured, row.committed);
        if (row.committed) {
            EXPECT_FALSE(model->settings().paused);
        }
        // A refused shortcut leaves nothing armed; there is no return to the corner trigger.
        EXPECT_EQ(local.triggers->armed(), row.committed && !row.hotKeyRefused ? Armed::hotKey : Armed::nothing);
        const QStringList settingsLines = lines.messages(QStringLiteral("settings"));
        // Written before the validation, also for a draft that is refused.
        EXPECT_TRUE(settingsLines.contains(QStringLiteral("Saving wizard settings; activation=hotkey preset=%1 launchAtLogin=true")
                .arg(row.blankPrompt ? QStringLiteral("custom") : QStringLiteral("summary"))));
        // Logged only after the triggers are armed, so the refused shortcut lacks this line even
        // though its settings were stored.
        EXPECT_EQ(settingsLines.contains(QStringLiteral("Wizard settings applied")), row.committed && !row.hotKeyRefused);
        // Construction accounts for one application and a committed draft for the second, even
        // though the value is the same.
        EXPECT_EQ(local.appearance->applied.size(), row.committed ? 2u : 1u);
    }
}

TEST_F(AppModelTest, PausingTwiceStoresEachTimeAndTheTriggersFollow)
{
    fakes.store->stored = configuredSettings();
    const auto model = fakes.makeModel();
    // Construction arms nothing, so the corner is armed here to give the first toggle something to
    // disarm.
    fakes.triggers->configure(model->settings());

    model->togglePaused();
    EXPECT_TRUE(model->settings().paused);
    EXPECT_TRUE(fakes.store->stored.paused);
    EXPECT_EQ(fakes.triggers->armed(), Armed::nothing);
    EXPECT_EQ(model->displayState(), ScrylineDisplayState::paused);

    model->togglePaused();
    EXPECT_FALSE(model->settings().paused);
    EXPECT_FALSE(fakes.store->stored.paused);
    EXPECT_EQ(fakes.triggers->armed(), Armed::corner);
    // One save for each toggle, with nothing merged or skipped although the second restores the
    // first value.
    EXPECT_EQ(fakes.store->saves, 2);
    EXPECT_EQ(recorder.messages(QStringLiteral("lifecycle")).filter(QStringLiteral("Pause state changed")),
        (QStringList{"Pause state changed; paused=true", "Pause state changed; paused=false"}));
}

// Resuming is stored before the shortcut is tried and is not undone by a refusal. No exception may
// leave togglePaused() either, since the call below would fail the test; the model has to report
// the error itself.
TEST_F(AppModelTest, ResumingWithARefusedShortcutStaysResumedAndShowsTheError)
{
    AppSettings initial = configuredSettings();
    initial.paused = true;
    initial.activationMode = ActivationMode::hotkey;
    fakes.store->stored = initial;
    // Can be set before construction, because a paused model does not try to register the shortcut
    // until it resumes.
    fakes.hotKeys.registerStatus = 10;
    const auto model = fakes.makeModel();
    model->togglePaused();
    EXPECT_FALSE(model->settings().paused);
    EXPECT_FALSE(fakes.store->stored.paused);
    EXPECT_TRUE(recorder.messages(QStringLiteral("trigger")).contains(QStringLiteral("Trigger configuration failed")));
    EXPECT_TRUE(recorder.messages(QStringLiteral("lifecycle")).contains(QStringLiteral("Operation failed; errorType=TriggerError")));
}

TEST_F(AppModelTest, CopyNotifications)
{
    struct Row {
        const char *name;
        bool enable;
        bool allowed;
        // Tells whether the wish was carried out, not the new setting: disabling returns true
        // while the stored value becomes false.
        bool result;
        bool stored;
        int requests;
    };
    const Row rows[] = {
        {"enable, allowed", true, true, true, true, 1},
        {"enable, refused", true, false, false, false, 1},
        {"disable: nothing asked", false, false, true, false, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        test::AppModelFakes local;
        // Starts from the opposite of what is asked for. In the refused row that is false, so the
        // stored false means that the setting was left alone.
        local.store->stored.notifyOnCopy = !row.enable;
        local.notifications->allow = row.allowed;
        const auto model = local.makeModel();
        EXPECT_EQ(test::runTask(model->setCopyNotificationsEnabled(row.enable)), row.result);
        EXPECT_EQ(local.store->stored.notifyOnCopy, row.stored);
        EXPECT_EQ(local.notifications->authorizationRequests, row.requests);
    }
}

} // namespace

namespace {

// --- Clipboard claim and the end of the session ----------------------------------

TEST(ClipboardClaimTest, OnlyAnUnchangedClaimIsCleared)
{
    // A claim is cleared only when it equals the present count: 5 against 5 clears, while 5
    // against 6 means that something was copied since. An absent claim is tried against 0 as well,
    // so that it cannot pass for a claim of zero.
    EXPECT_FALSE(AppModel::shouldClearCopiedPasteboard(std::nullopt, 0));
    EXPECT_FALSE(AppModel::shouldClearCopiedPasteboard(std::nullopt, 5));
    EXPECT_TRUE(AppModel::shouldClearCopiedPasteboard(5, 5));
    EXPECT_FALSE(AppModel::shouldClearCopiedPasteboard(5, 6));
}

TEST_F(AppModelTest, TheEndOfTheSessionClosesEveryOverlayAndRemovesOurCopy)
{
    // Without the permission, runDiagnostics() fails before any request, which opens an overlay
    // without moving the clock.
    fakes.permissions->granted = false;
    const auto model = fakes.makeModel();
    model->runDiagnostics(); // the permission error overlay
    // An open panel is a precondition: without one, the null check after the sign-out would prove
    // nothing.
    ASSERT_NE(fakes.overlays->resultPanel(), nullptr);
    fakes.overlayPasteboard->copy(QStringLiteral("answer"), model->settings());
    // Counted after the copy, so that a clear made while copying is not taken for the removal of
    // our text.
    const int clearsAfterCopy = fakes.pasteboard->clears;

    // Nothing is drained afterwards, so the model has to close the overlay and clear the
    // pasteboard within this call.
    fakes.authentication->signOutLocallyAfterEviction();
    EXPECT_EQ(fakes.overlays->resultPanel(), nullptr);
    EXPECT_EQ(model->state(), AnalysisState::idle);
    EXPECT_EQ(model->lastResult(), std::nullopt);
    EXPECT_EQ(fakes.pasteboard->clears, clearsAfterCopy + 1);
    EXPECT_TRUE(fakes.pasteboard->contents.empty());

    // The claim went with it: quitting clears nothing more.
    model->terminate();
    EXPECT_EQ(fakes.pasteboard->clears, clearsAfterCopy + 1);
    // The settings and the triggers' state are left as they were.
    EXPECT_EQ(model->settings(), fakes.store->stored);
}

TEST_F(AppModelTest, ACopyOfAnotherApplicationAfterOursSurvivesTheSessionEnd)
{
    const auto model = fakes.makeModel();
    fakes.overlayPasteboard->copy(QStringLiteral("answer"), model->settings());
    // Moves the pasteboard on after our claim was taken, which is the 5 against 6 case above in
    // practice.
    fakes.pasteboard->externalCopy(QStringLiteral("the user's"));
    const int clears = fakes.pasteboard->clears;
    fakes.authentication->signOutLocallyAfterEviction();
    EXPECT_EQ(fakes.pasteboard->clears, clears);
    EXPECT_EQ(fakes.pasteboard->contents.at(QString::fromLatin1(plainTextPasteboardType)), QStringLiteral("the user's"));
}

TEST_F(AppModelTest, AReleasedModelIgnoresTheCoordinatorAndTheOverlayCopy)
{
    auto model = fakes.makeModel();
    // Both the overlay pasteboard and the authentication object outlive the model, so the calls
    // below still run and must not reach it.
    model.reset();
    fakes.overlayPasteboard->copy(QStringLiteral("answer"), AppSettings::defaults());
    // Taken after the copy. With the model gone nobody acts on the sign-out, so the count must
    // stay the same and the copied text remains.
    const int clears = fakes.pasteboard->clears;
    fakes.authentication->signOutLocallyAfterEviction();
    EXPECT_EQ(fakes.pasteboard->clears, clears);
}

} // namespace
