#include "model/SettingsStore.h"
#include "platform/SingleInstanceService.h"
#include "platform/UserDefaults.h"
#include "platform/X11HotKeyHub.h"
#include "support/Async.h"
#include "support/SessionBusFixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <X11/keysym.h>

#include <csignal>

// The program as the desktop starts it: one instance per session, the maintenance
// switches, and the hand-over of a relaunch. Each test runs on a session bus of its
// own (without a Secret Service: the stored session is then unavailable, which the
// start-up survives) and the test script's X server, with configuration folders of
// its own.

using namespace scryline;

namespace {

// One run of the application binary.
class AppProcess {
public:
    AppProcess(const test::PrivateSessionBus &bus, const QTemporaryDir &home, const QStringList &arguments)
    {
        QProcessEnvironment environment = bus.childEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), qEnvironmentVariable("DISPLAY"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral(SCRYLINE_APP_BINARY), arguments);
        m_process.waitForStarted();
    }
    ~AppProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // Waits (spinning this process's event loop) until the program has logged a line
    // containing `text`.
    bool waitForLine(const QString &text, int timeoutMs = 15000)
    {
        return test::spinUntil([&] { return output().contains(text); }, timeoutMs);
    }
    // Waits for the program to end; its exit code, or -1 when it did not end.
    int waitForExit(int timeoutMs = 15000)
    {
        if (!test::spinUntil([&] { return m_process.state() == QProcess::NotRunning; }, timeoutMs))
            return -1;
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    // Sends `signalNumber` to the program, as a logout or `kill` would.
    void signal(int signalNumber) { ::kill(static_cast<pid_t>(m_process.processId()), signalNumber); }
    qint64 processId() const { return m_process.processId(); }
    QString output()
    {
        m_output += QString::fromUtf8(m_process.readAll());
        return m_output;
    }

private:
    QProcess m_process;
    QString m_output;
};

class AppEntryTest : public ::testing::Test {
protected:
    AppEntryTest()
    {
        QDir(home.path()).mkpath(QStringLiteral("config/autostart"));
        QDir(home.path()).mkpath(QStringLiteral("data"));
    }
    void SetUp() override { ASSERT_TRUE(bus.start()); }

    QString settingsFile() const { return home.filePath(QStringLiteral("config/com.vellmar.Scryline.conf")); }
    QString autostartFile() const { return home.filePath(QStringLiteral("config/autostart/com.vellmar.Scryline.desktop")); }
    void storeSettings(const AppSettings &settings) const
    {
        SettingsStore(std::make_shared<UserDefaults>(settingsFile())).save(settings);
    }
    static void touch(const QString &path)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\nName=Scryline\nExec=scryline --login-launch\n");
    }

    test::PrivateSessionBus bus{test::PrivateSessionBus::Activation::none};
    QTemporaryDir home;
};

TEST_F(AppEntryTest, ASecondStartHandsOverAndTheRunningInstanceOpensGeneral)
{
    AppProcess running(bus, home, {});
    ASSERT_TRUE(running.waitForLine(QStringLiteral("Starting app model"))) << running.output().toStdString();

    AppProcess second(bus, home, {});
    EXPECT_EQ(second.waitForExit(), 0) << second.output().toStdString();
    EXPECT_FALSE(second.output().contains(QStringLiteral("Starting app model")));
    // Activate: Settings › General.
    EXPECT_TRUE(running.waitForLine(QStringLiteral("Opening Scryline configuration"))) << running.output().toStdString();
}

// The output of a helper program, empty when it failed.
QString outputOf(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The window manager and task switcher show the mark for each of our windows: every
// window on screen carries it as its icon.
TEST_F(AppEntryTest, EveryWindowOnScreenCarriesTheApplicationIcon)
{
    AppProcess running(bus, home, {});
    ASSERT_TRUE(running.waitForLine(QStringLiteral("Starting app model"))) << running.output().toStdString();
    AppProcess second(bus, home, {});
    EXPECT_EQ(second.waitForExit(), 0) << second.output().toStdString();
    ASSERT_TRUE(running.waitForLine(QStringLiteral("Opening Scryline configuration"))) << running.output().toStdString();

    QStringList windows;
    ASSERT_TRUE(test::spinUntil([&] {
        windows = outputOf(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                          QStringLiteral("--pid"), QString::number(running.processId())})
                      .split(u'\n', Qt::SkipEmptyParts);
        return !windows.isEmpty();
    })) << "no window of the program on screen";
    for (const QString &window : windows) {
        const QString icon = outputOf(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_ICON")});
        EXPECT_TRUE(icon.contains(QStringLiteral("Icon (48 x 48)"))) << window.toStdString() << ": " << icon.left(200).toStdString();
    }
}

TEST_F(AppEntryTest, ResetSettingsRemovesTheSettingsFileAndQuits)
{
    AppSettings settings = AppSettings::defaults();
    settings.configured = true;
    storeSettings(settings);
    ASSERT_TRUE(QFile::exists(settingsFile()));

    AppProcess reset(bus, home, {QStringLiteral("--reset-settings")});
    EXPECT_EQ(reset.waitForExit(), 0);
    EXPECT_FALSE(QFile::exists(settingsFile()));
    const QString output = reset.output();
    EXPECT_TRUE(output.contains(QStringLiteral("Scryline launched; version=")));
    EXPECT_TRUE(output.contains(QStringLiteral("Resetting settings from command line")));
    EXPECT_FALSE(output.contains(QStringLiteral("App model initialized")));
}

TEST_F(AppEntryTest, UnregisteringWinsOverResettingAndBothQuit)
{
    storeSettings(AppSettings::defaults());
    touch(autostartFile());

    AppProcess both(bus, home, {QStringLiteral("--reset-settings"), QStringLiteral("--unregister-login-item")});
    EXPECT_EQ(both.waitForExit(), 0);
    EXPECT_FALSE(QFile::exists(autostartFile()));
    EXPECT_TRUE(QFile::exists(settingsFile()));
    const QString output = both.output();
    EXPECT_TRUE(output.contains(QStringLiteral("Unregistering launch at login from command line")));
    EXPECT_FALSE(output.contains(QStringLiteral("Resetting settings from command line")));
    EXPECT_FALSE(output.contains(QStringLiteral("App model initialized")));
}

TEST_F(AppEntryTest, ARelaunchTakesTheBusNameAndTheShortcutOnlyWhenTheOldInstanceLetsGo)
{
    AppSettings settings = AppSettings::defaults();
    settings.configured = true;
    settings.activationMode = ActivationMode::hotkey; // Super+Alt+E
    storeSettings(settings);

    // This test process plays the old instance: it owns the name and the shortcut,
    // through a connection of its own that goes with this case's bus.
    const QString connection = QStringLiteral("old instance");
    const auto closeConnection = qScopeGuard([&] { QDBusConnection::disconnectFromBus(connection); });
    auto old = std::make_unique<SingleInstanceService>(QDBusConnection::connectToBus(bus.address(), connection));
    ASSERT_EQ(old->startOrForward({}), SingleInstanceService::Launch::primary);
    X11HotKeyHub &hub = X11HotKeyHub::instance();
    const GlobalHotKeyServing::Result grab =
        hub.registerHotKey(XK_e, HotKeyModifier::super | HotKeyModifier::alt, {fourCharCode("TEST"), 1});
    ASSERT_EQ(grab.status, HotKeyStatus::ok);

    AppProcess replacement(bus, home, {QStringLiteral("--replace-instance")});
    // It waits for us instead of handing over to us and leaving.
    test::spinUntil([] { return false; }, 1000);
    EXPECT_FALSE(replacement.output().contains(QStringLiteral("Starting app model"))) << replacement.output().toStdString();
    EXPECT_EQ(replacement.waitForExit(100), -1);

    // The old instance quits: the shortcut first, then the name.
    hub.unregisterHotKey(grab.token);
    old.reset();
    ASSERT_TRUE(replacement.waitForLine(QStringLiteral("Registered global shortcut; shortcut=cmd+alt+E")))
        << replacement.output().toStdString();

    // The shortcut works in the new instance. Pressed again when a busy machine lets
    // the first press pass before the new instance reads its events.
    bool fired = false;
    for (int attempt = 0; attempt < 5 && !fired; ++attempt) {
        ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("super+alt+e")}), 0);
        fired = replacement.waitForLine(QStringLiteral("Global shortcut fired"), 3000);
    }
    EXPECT_TRUE(fired) << replacement.output().toStdString();
}

class AppEntrySignalTest : public AppEntryTest, public ::testing::WithParamInterface<int> {};

TEST_P(AppEntrySignalTest, ASignalQuitsTheWayTheMenuDoesAndASecondOneDoesNoHarm)
{
    AppProcess running(bus, home, {});
    ASSERT_TRUE(running.waitForLine(QStringLiteral("Starting app model"))) << running.output().toStdString();

    running.signal(GetParam());
    // Another one at once, while the first is being handled or the program ends.
    running.signal(GetParam());
    EXPECT_EQ(running.waitForExit(), 0) << running.output().toStdString();
    const QString output = running.output();
    // The model's quit ran once (run cancelled, our clipboard copy removed), then the
    // exit: one "Quit requested by signal" from the reader, one "Quit requested" from
    // the model.
    EXPECT_EQ(output.count(QStringLiteral("Quit requested by signal")), 1) << output.toStdString();
    EXPECT_EQ(output.count(QStringLiteral("Quit requested")), 2) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("Scryline terminating"))) << output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Signals, AppEntrySignalTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP));

} // namespace
