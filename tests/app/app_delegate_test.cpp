#include "app/AppComposition.h"
#include "app/AppDelegate.h"
#include "app/AppLaunch.h"

#include "base/Log.h"
#include "support/AppModelFakes.h"
#include "support/FakeTray.h"

#include <gtest/gtest.h>

using namespace scryline;
using namespace std::chrono_literals;

namespace {

void drainPostedWork()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

TEST(LaunchArgumentsTest, SwitchesAndHandedOverURIs)
{
    const LaunchArguments plain = LaunchArguments::parse({});
    EXPECT_FALSE(plain.unregisterLoginItem || plain.resetSettings || plain.launchedAsLoginItem || plain.replacesInstance);
    EXPECT_TRUE(plain.uris.isEmpty());

    const LaunchArguments both = LaunchArguments::parse({"--reset-settings", "--unregister-login-item"});
    EXPECT_TRUE(both.unregisterLoginItem);
    EXPECT_FALSE(both.resetSettings);
    EXPECT_TRUE(LaunchArguments::parse({"--reset-settings"}).resetSettings);

    const LaunchArguments login = LaunchArguments::parse({"--login-launch"});
    EXPECT_TRUE(login.launchedAsLoginItem);
    EXPECT_TRUE(login.uris.isEmpty());

    const LaunchArguments callback =
        LaunchArguments::parse({"--replace-instance", "com.vellmar.scryline.oauth:/callback?code=1"});
    EXPECT_TRUE(callback.replacesInstance);
    EXPECT_EQ(callback.uris, QStringList{"com.vellmar.scryline.oauth:/callback?code=1"});
    // Switches count only as whole arguments.
    EXPECT_FALSE(LaunchArguments::parse({"--reset-settings=1"}).resetSettings);

    // The end-to-end host's service address is a switch, never a handed-over URI.
    const LaunchArguments testing = LaunchArguments::parse({"--testing-service=http://127.0.0.1:4711"});
    EXPECT_EQ(testing.testingService, QString("http://127.0.0.1:4711"));
    EXPECT_TRUE(testing.uris.isEmpty());
    EXPECT_FALSE(plain.testingService.has_value());

    // A benchmark's shorter idle time for the recognition engines: whole seconds only.
    EXPECT_EQ(LaunchArguments::parse({"--testing-recognition-idle-seconds=10"}).testingRecognitionIdleTime,
        std::chrono::seconds(10));
    for (const char *refused : {"--testing-recognition-idle-seconds=", "--testing-recognition-idle-seconds=-1",
             "--testing-recognition-idle-seconds=2.5"})
        EXPECT_FALSE(LaunchArguments::parse({refused}).testingRecognitionIdleTime.has_value()) << refused;
    EXPECT_FALSE(plain.testingRecognitionIdleTime.has_value());
}

// The installed program reads the command line without the test hosts' switches, so
// that even a build with the testing hooks cannot be pointed at fixtures or another
// service from its command line; everything else stays, in order.
TEST(LaunchArgumentsTest, TheInstalledProgramDropsOnlyTheTestHostsSwitches)
{
    const QStringList given{"--ui-testing", "--login-launch", "--ui-testing-configured",
        "--testing-service=http://127.0.0.1:4711", "com.vellmar.scryline.oauth://callback?code=1",
        "--testing-recognition-idle-seconds=10", "--replace-instance", "--uitesting"};
    EXPECT_EQ(LaunchArguments::withoutTestHostSwitches(given),
        QStringList({"--login-launch", "com.vellmar.scryline.oauth://callback?code=1", "--replace-instance", "--uitesting"}));
    const LaunchArguments installed = LaunchArguments::parse(LaunchArguments::withoutTestHostSwitches(given));
    EXPECT_FALSE(installed.testingService.has_value());
    EXPECT_FALSE(installed.testingRecognitionIdleTime.has_value());
    EXPECT_TRUE(installed.launchedAsLoginItem);
}

// General opens after a launch only when nothing else would show. On a desktop
// without a tray, a login launch of a complete setup whose icon the user wants opens
// it too, once the tray had its time.
TEST(AppLaunchBehaviorTest, GeneralOpensOnlyWhenNothingElseWouldShow)
{
    for (const bool configured : {false, true}) {
        for (const bool showInMenuBar : {false, true}) {
            for (const bool loginItem : {false, true}) {
                AppSettings settings = AppSettings::defaults();
                settings.configured = configured;
                settings.showInMenuBar = showInMenuBar;
                EXPECT_EQ(AppLaunchBehavior::shouldPresentSettingsAfterLaunch(settings, loginItem),
                    configured && !showInMenuBar && !loginItem)
                    << configured << showInMenuBar << loginItem;
                EXPECT_EQ(AppLaunchBehavior::shouldPresentSettingsWithoutTray(settings, loginItem),
                    configured && showInMenuBar && loginItem)
                    << configured << showInMenuBar << loginItem;
            }
        }
    }
}

TEST(TestHostGuardTest, FixtureAccountsTalkOnlyToAServiceOnThisComputer)
{
    const struct {
        const char *url;
        bool allowed;
    } rows[] = {
        {"http://127.0.0.1:8787", true},
        {"http://localhost:8787", true},
        {"http://[::1]:8787", true},
        {"http://127.0.0.2:8787", true},
        {"https://api.scryline.example", false},
        {"https://10.0.0.1", false},
        {"https://localhost.example.com", false},
    };
    for (const auto &row : rows)
        EXPECT_EQ(allowsTestHost(QUrl(QString::fromLatin1(row.url))), row.allowed) << row.url;
    EXPECT_FALSE(allowsTestHost(std::nullopt));
}

using test::FakeTray;
using test::FakeTrayStatusItem;

class AppDelegateTest : public ::testing::Test {
protected:
    std::unique_ptr<AppDelegate> makeDelegate(AppModel &model)
    {
        return std::make_unique<AppDelegate>(model,
            [this](AppModel &) {
                events.append(QStringLiteral("status item made"));
                events.append(recorder.allMessages().filter(QStringLiteral("Starting app model")).isEmpty()
                        ? QStringLiteral("before start")
                        : QStringLiteral("after start"));
                return std::make_unique<FakeTrayStatusItem>(events);
            },
            fakes.clock);
    }

    // How the desktop's tray stands while the setup wizard is open: there all along,
    // never, or coming or going after the launch.
    enum class Tray { there, none, comes, goes };

    // A delegate for `model` launched on a desktop whose tray is there or not, past
    // every wait of the launch; then the tray comes or goes as `tray` says. Setup is
    // not done, so the launch opens nothing of its own.
    std::unique_ptr<AppDelegate> launchWhileSettingUp(AppModel &model, test::AppModelFakes &local, Tray tray, bool loginItem)
    {
        auto desktopTray = std::make_shared<FakeTray>();
        desktopTray->available = tray == Tray::there || tray == Tray::goes;
        auto delegate = std::make_unique<AppDelegate>(
            model, [this, desktopTray](AppModel &) { return std::make_unique<FakeTrayStatusItem>(events, desktopTray); },
            local.clock);
        delegate->launch(loginItem);
        drainPostedWork();
        local.clock.advance(AppDelegate::trayWaitAtLogin + 1s);
        drainPostedWork();
        EXPECT_TRUE(local.window->shown.empty()) << "setup is not done: the launch opens nothing of its own";
        if (tray == Tray::comes)
            desktopTray->set(true);
        if (tray == Tray::goes)
            desktopTray->set(false);
        return delegate;
    }

    LogRecorder recorder;
    test::AppModelFakes fakes;
    QStringList events;
};

TEST_F(AppDelegateTest, LaunchMakesTheStatusItemThenStartsAndMayOpenGeneral)
{
    struct Row {
        const char *name;
        bool showInMenuBar;
        bool loginItem;
        bool opens;
    };
    const Row rows[] = {
        {"hidden tray icon", false, false, true},
        {"hidden tray icon, login launch", false, true, false},
        {"tray icon shown", true, false, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        test::AppModelFakes local;
        local.store->stored.configured = true;
        local.store->stored.showInMenuBar = row.showInMenuBar;
        const auto model = local.makeModel(AppHostMode::unitTesting());
        AppDelegate delegate(*model, {}, local.clock);
        delegate.launch(row.loginItem);
        drainPostedWork();
        local.clock.advance(249ms);
        EXPECT_TRUE(local.window->shown.empty());
        local.clock.advance(1ms);
        EXPECT_EQ(local.window->shown.size(), row.opens ? 1u : 0u);
    }
}

// The model learns that there is no tray, for the settings window to say so. A
// manual launch opens Settings › General as with a hidden icon; a login launch waits
// for a panel that may start after Scryline, and opens it only if the desktop still
// has no tray then and the user wants the icon.
TEST_F(AppDelegateTest, WithoutATrayTheIconCountsAsHidden)
{
    struct Row {
        const char *name;
        bool loginItem;
        bool showInMenuBar;
        bool trayComesWhileWaiting;
        bool opensAtOnce;
        bool opensOnceTheTrayHadItsTime;
    };
    const Row rows[] = {
        {"normal launch", false, true, false, true, true},
        {"login launch", true, true, false, false, true},
        {"login launch, the tray comes while waiting", true, true, true, false, false},
        {"login launch, icon hidden by the user", true, false, false, false, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        test::AppModelFakes local;
        local.store->stored.configured = true;
        local.store->stored.showInMenuBar = row.showInMenuBar;
        const auto model = local.makeModel(AppHostMode::unitTesting());
        auto tray = std::make_shared<FakeTray>();
        tray->available = false;
        AppDelegate delegate(
            *model, [this, tray](AppModel &) { return std::make_unique<FakeTrayStatusItem>(events, tray); }, local.clock);
        delegate.launch(row.loginItem);
        drainPostedWork();
        local.clock.advance(250ms);
        EXPECT_EQ(local.window->shown.size(), row.opensAtOnce ? 1u : 0u);
        EXPECT_FALSE(model->trayAvailable());
        if (row.trayComesWhileWaiting)
            tray->set(true);
        local.clock.advance(AppDelegate::trayWaitAtLogin - 250ms - 1ms);
        EXPECT_EQ(local.window->shown.size(), row.opensAtOnce ? 1u : 0u);
        local.clock.advance(1ms);
        drainPostedWork();
        EXPECT_EQ(local.window->shown.size(), row.opensOnceTheTrayHadItsTime ? 1u : 0u);
    }
}

// The wizard's Finish closes its window. Where the desktop shows no tray at that
// moment, Settings › General opens as at a start of the finished setup, whatever
// started this run (Finish is the user's own act); with a tray, the icon is the way
// back and nothing opens. A Finish whose save fails leaves the wizard open.
TEST_F(AppDelegateTest, FinishingSetupWithoutATrayOpensGeneral)
{
    struct Row {
        const char *name;
        Tray tray;
        bool loginItem;
        bool saveFails;
        bool opens;
    };
    const Row rows[] = {
        {"a tray", Tray::there, false, false, false},
        {"no tray", Tray::none, false, false, true},
        {"no tray, a login launch", Tray::none, true, false, true},
        {"a tray came before Finish", Tray::comes, false, false, false},
        {"the tray went before Finish", Tray::goes, false, false, true},
        {"no tray, the save fails", Tray::none, false, true, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        test::AppModelFakes local;
        const auto model = local.makeModel(AppHostMode::unitTesting());
        const auto delegate = launchWhileSettingUp(*model, local, row.tray, row.loginItem);

        local.login->fails = row.saveFails;
        try {
            model->saveSettings(model->settings());
        } catch (const std::exception &) {
            EXPECT_TRUE(row.saveFails);
        }
        drainPostedWork();
        local.clock.advance(249ms);
        EXPECT_TRUE(local.window->shown.empty()) << "opened before the wizard's window had gone";
        local.clock.advance(1ms);
        drainPostedWork();
        EXPECT_EQ(local.window->shown,
            row.opens ? std::vector<SettingsDestination>{SettingsDestination::general} : std::vector<SettingsDestination>{});
    }
}

// The wizard's Cancel (or its window's close button) drops the draft. Where no tray
// icon shows at that moment, Scryline quits through terminate(), once the wizard's
// window has gone, whatever started this run; with the icon in a tray it stays there.
// A wizard closed by a quit already under way quits nothing a second time.
TEST_F(AppDelegateTest, CancellingSetupWhereNoTrayIconShowsQuits)
{
    struct Row {
        const char *name;
        Tray tray;
        bool showInMenuBar;
        bool loginItem;
        bool alreadyQuitting;
        bool quits;
    };
    const Row rows[] = {
        {"a tray", Tray::there, true, false, false, false},
        {"no tray", Tray::none, true, false, false, true},
        {"no tray, a login launch", Tray::none, true, true, false, true},
        {"a tray came while the wizard was open", Tray::comes, true, false, false, false},
        {"the tray went while the wizard was open", Tray::goes, true, false, false, true},
        {"a tray, the icon hidden", Tray::there, false, false, false, true},
        {"no tray, closed by a quit under way", Tray::none, true, false, true, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        test::AppModelFakes local;
        local.store->stored.showInMenuBar = row.showInMenuBar;
        const auto model = local.makeModel(AppHostMode::unitTesting());
        const auto delegate = launchWhileSettingUp(*model, local, row.tray, row.loginItem);
        if (row.alreadyQuitting)
            model->terminate();
        const int before = local.quits;
        recorder.clear();

        model->cancelSetup();
        EXPECT_EQ(local.quits, before) << "quit inside the wizard's Cancel";
        drainPostedWork();
        EXPECT_EQ(local.quits, before + (row.quits ? 1 : 0));
        EXPECT_EQ(recorder.messages(QStringLiteral("lifecycle")).contains(QStringLiteral("Quit requested")), row.quits);
        EXPECT_FALSE(model->settings().configured);
        EXPECT_TRUE(local.window->shown.empty()) << "a window opened instead";
    }
}

// With a tray at a login launch, nothing opens, however long the tray stays.
TEST_F(AppDelegateTest, WithATrayALoginLaunchOpensNothing)
{
    fakes.store->stored.configured = true;
    fakes.store->stored.showInMenuBar = true;
    const auto model = fakes.makeModel(AppHostMode::unitTesting());
    const auto delegate = makeDelegate(*model);
    delegate->launch(true);
    drainPostedWork();
    fakes.clock.advance(AppDelegate::trayWaitAtLogin + 1s);
    drainPostedWork();
    EXPECT_TRUE(fakes.window->shown.empty());
}

// A panel that starts after Scryline takes the notice away, and one that ends brings
// it back, as often as they come and go.
TEST_F(AppDelegateTest, TheModelFollowsTheTrayBothWays)
{
    int changes = 0;
    const auto model = fakes.makeModel(AppHostMode::unitTesting());
    auto tray = std::make_shared<FakeTray>();
    tray->available = false;
    AppDelegate delegate(
        *model, [this, tray](AppModel &) { return std::make_unique<FakeTrayStatusItem>(events, tray); }, fakes.clock);
    delegate.launch(false);
    drainPostedWork();
    ASSERT_FALSE(model->trayAvailable());
    QObject::connect(model.get(), &AppModel::trayAvailableChanged, [&] { ++changes; });
    for (const bool available : {true, false, true}) {
        tray->set(available);
        EXPECT_EQ(model->trayAvailable(), available);
    }
    EXPECT_EQ(changes, 3);
    // A change that changes nothing is not one.
    tray->set(true);
    EXPECT_EQ(changes, 3);
    EXPECT_TRUE(recorder.messages(QStringLiteral("lifecycle")).contains(QStringLiteral("System tray appeared")));
    EXPECT_TRUE(recorder.messages(QStringLiteral("lifecycle")).contains(QStringLiteral("System tray went away")));
}

TEST_F(AppDelegateTest, TheStatusItemExistsBeforeTheModelStarts)
{
    const auto model = fakes.makeModel(AppHostMode::unitTesting());
    const auto delegate = makeDelegate(*model);
    delegate->launch(false);
    drainPostedWork();
    EXPECT_EQ(events, (QStringList{"status item made", "before start"}));
    EXPECT_TRUE(model->trayAvailable());
    EXPECT_TRUE(recorder.messages(QStringLiteral("lifecycle")).contains(QStringLiteral("Starting app model; configured=false paused=false")));
}

TEST_F(AppDelegateTest, ReopenOpensGeneralEachTime)
{
    const auto model = fakes.makeModel(AppHostMode::unitTesting());
    const auto delegate = makeDelegate(*model);
    delegate->reopen();
    delegate->reopen();
    drainPostedWork();
    EXPECT_EQ(fakes.window->shown, (std::vector<SettingsDestination>{SettingsDestination::general, SettingsDestination::general}));
}

TEST_F(AppDelegateTest, BecomingActiveReReadsThePermission)
{
    const auto model = fakes.makeModel(AppHostMode::unitTesting());
    const auto delegate = makeDelegate(*model);
    fakes.permissions->granted = false;
    delegate->becameActive();
    drainPostedWork();
    EXPECT_FALSE(model->screenRecordingGranted());
}

TEST_F(AppDelegateTest, TerminatingRemovesTheStatusItemBeforeTheLastLine)
{
    const auto model = fakes.makeModel(AppHostMode::unitTesting());
    const auto delegate = makeDelegate(*model);
    delegate->launch(false);
    drainPostedWork();
    events.clear();
    recorder.clear();
    delegate->willTerminate();
    EXPECT_EQ(events, QStringList{"status item invalidated"});
    EXPECT_EQ(recorder.allMessages(), QStringList{"Scryline terminating"});

    // Without a status item only the line is written.
    const auto bare = std::make_unique<AppDelegate>(*model, AppDelegate::StatusItemFactory{}, fakes.clock);
    recorder.clear();
    bare->willTerminate();
    EXPECT_EQ(recorder.allMessages(), QStringList{"Scryline terminating"});
}

TEST_F(AppDelegateTest, ALaunchWaitingForGeneralDiesWithTheDelegate)
{
    fakes.store->stored.configured = true;
    fakes.store->stored.showInMenuBar = false;
    const auto model = fakes.makeModel(AppHostMode::unitTesting());
    auto delegate = makeDelegate(*model);
    delegate->launch(false);
    drainPostedWork();
    delegate.reset();
    fakes.clock.advance(1s);
    EXPECT_TRUE(fakes.window->shown.empty());
}

} // namespace
