#include "analysis/AppModel.h"

#include "base/Log.h"
#include "support/AppModelFakes.h"
#include "support/Async.h"

#include <gtest/gtest.h>


using namespace scryline;
using namespace std::chrono_literals;

namespace {

AppSettings configuredSettings()
{
    AppSettings settings = AppSettings::defaults();
    settings.configured = true;
    return settings;
}

// Lets posted work (the tasks start() and the commands post) run.
void drainPostedWork()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

class AppModelTest : public ::testing::Test {
protected:
    LogRecorder recorder;
    test::AppModelFakes fakes;
};

TEST_F(AppModelTest, ConstructionReadsStateAppliesAppearanceAndStartsNothing)
{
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
    EXPECT_EQ(fakes.appearance->applied, std::vector<bool>{false});
    EXPECT_TRUE(recorder.messages(QStringLiteral("settings")).contains(QStringLiteral("Applied app appearance; dark=false")));
    EXPECT_TRUE(recorder.messages(QStringLiteral("lifecycle")).contains(QStringLiteral("App model initialized")));

    // Nothing runs before start(): no trigger, request, warm-up, window or clock sleep.
    EXPECT_EQ(fakes.triggers->armed(), TriggerController::Armed::nothing);
    EXPECT_EQ(fakes.analysis->healthRequests, 0);
    EXPECT_EQ(fakes.warmUp->warmUps, 0);
    EXPECT_TRUE(fakes.window->shown.empty());
    EXPECT_EQ(fakes.clock.pendingSleeps(), 0u);
    EXPECT_EQ(fakes.store->saves, 0);
}

TEST_F(AppModelTest, TriggerCallbacksOfAReleasedModelDoNothing)
{
    auto model = fakes.makeModel();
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
    bool blankCustomPrompt;
    bool permission;
    bool checking;
    bool serviceReady;
    Preset preset;
    std::optional<bool> leetCodeReady;
    ReadinessState expected;
};

class ReadinessTest : public AppModelTest, public ::testing::WithParamInterface<ReadinessCase> {};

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
        QCoro::Task<void> check = model->refreshServiceStatus();
        fakes.clock.advance(100ms);
        co_await std::move(check);
    }());
    if (row.checking) {
        QCoro::Task<void> running = model->refreshServiceStatus();
        Q_UNUSED(running);
        ASSERT_TRUE(model->serviceChecking());
    }
    EXPECT_EQ(model->readiness(), row.expected);
    fakes.clock.advance(100ms);
}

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
