// The whole application as a user meets it, on a desktop of the test's own: an X
// server with two monitors, a window manager, a tray host, a session bus with an
// unlocked keyring, the development service on a free loopback port, and a stand-in
// browser on PATH. Screens are read back from the X server (windows, pixels, the
// clipboard), from the service's requests and from the application's log.

#include "account/AuthClient.h"
#include "account/AuthenticationCoordinator.h"
#include "model/SettingsStore.h"
#include "platform/BrowserWebAuthenticator.h"
#include "platform/SecretServiceCredentialStore.h"
#include "platform/SingleInstanceService.h"
#include "platform/SystemDeviceIdentity.h"
#include "platform/UserDefaults.h"

#include "support/Async.h"
#include "support/FakeAccountService.h"
#include "support/FakeHttpServer.h"
#include "support/FakeScrylineService.h"
#include "support/PrivateXServer.h"
#include "support/XDesktopProbes.h"
#include "support/ScreenTextFixtures.h"
#include "support/SessionBusFixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QRect>
#include <QTemporaryDir>

#include <memory>
#include <optional>

using namespace scryline;
using test::spinUntil;

namespace {

// The two monitors, side by side; the text-dense window goes on the second.
const QRect firstMonitor(0, 0, 1280, 800);
const QRect secondMonitor(1280, 0, 1280, 800);

struct ToolRun {
    int exitCode = -1;
    QString output;
};

// Waits for `process` with the event loop running, so that the service in this
// process goes on answering the application meanwhile.
bool finishes(QProcess &process, int timeoutMs)
{
    return spinUntil([&] { return process.state() == QProcess::NotRunning; }, timeoutMs);
}

ToolRun runTool(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    ToolRun run;
    if (!finishes(process, 10000)) {
        process.kill();
        process.waitForFinished(2000);
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    return run;
}

// The desktop, the service and the user's folders; everything is gone with the object.
class DesktopSession {
public:
    bool start(QString &error)
    {
        if (!home.isValid())
            return fail(error, QStringLiteral("no home folder"));
        for (const char *folder : {"config", "bin", "Documents"})
            QDir(home.path()).mkpath(QString::fromLatin1(folder));
        if (!bus.start())
            return fail(error, QStringLiteral("the session bus did not start"));
        // Everything in this process and its children talks to the private bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
        if (!keyring.start())
            return fail(error, QStringLiteral("keyring: ") + keyring.error());

        if (!x.start(QSize(secondMonitor.right() + 1, secondMonitor.bottom() + 1)))
            return fail(error, QStringLiteral("Xvfb did not start: ") + x.startError());
        if (!x.setMonitor(QStringLiteral("First"), QStringLiteral("1280/338x800/211+0+0"), QStringLiteral("screen"))
            || !x.setMonitor(QStringLiteral("Second"), QStringLiteral("1280/338x800/211+1280+0"), QStringLiteral("none")))
            return fail(error, QStringLiteral("the monitors could not be set up"));
        if (!x.startWindowManager())
            return fail(error, QStringLiteral("openbox did not start"));
        if (!x.startTrayHost())
            return fail(error, QStringLiteral("trayer did not start"));

        if (!server.listen())
            return fail(error, QStringLiteral("the development service could not listen"));
        accounts = std::make_unique<test::FakeAccountService>(server.baseURL());
        server.setHandler([this](const test::FakeHttpServer::Request &request) {
            if (test::FakeAccountService::handles(request))
                return accounts->respond(request);
            if (request.path() == "/v1/analyze" && analyzeOverride)
                return *analyzeOverride;
            return service.respond(request);
        });
        writeBrowser();
        return true;
    }

    // The environment of every program of this desktop.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = x.environment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("PATH"), home.filePath(QStringLiteral("bin")) + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        return env;
    }

    ToolRun tool(const QString &program, const QStringList &arguments) const
    {
        return runTool(program, arguments, environment());
    }

    QString settingsFile() const { return home.filePath(QStringLiteral("config/com.vellmar.Scryline.conf")); }
    void storeSettings(const AppSettings &settings) const
    {
        SettingsStore(std::make_shared<UserDefaults>(settingsFile())).save(settings);
    }

    // The text the clipboard holds now (empty when nobody owns it).
    QString clipboard() const
    {
        return tool(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")})
            .output;
    }

    // The tray panel's height: the application's icon docked there is no overlay.
    static constexpr int trayHeight = 24;
    static bool isOverlay(const QRect &window) { return window.height() > trayHeight; }

    // Visible windows of the application in root coordinates: its overlays, or with
    // `overlays` false its icon in the tray.
    std::vector<QRect> applicationWindows(bool overlays = true) const
    {
        std::vector<QRect> windows;
        const ToolRun ids = tool(QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"), QStringLiteral("scryline")});
        for (const QString &id : ids.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const ToolRun shape = tool(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id});
            QRect rect;
            for (const QString &line : shape.output.split(QLatin1Char('\n'))) {
                const QString value = line.section(QLatin1Char('='), 1);
                if (line.startsWith(QLatin1String("X=")))
                    rect.moveLeft(value.toInt());
                else if (line.startsWith(QLatin1String("Y=")))
                    rect.moveTop(value.toInt());
                else if (line.startsWith(QLatin1String("WIDTH=")))
                    rect.setWidth(value.toInt());
                else if (line.startsWith(QLatin1String("HEIGHT=")))
                    rect.setHeight(value.toInt());
            }
            if (rect.width() > 1 && rect.height() > 1 && isOverlay(rect) == overlays)
                windows.push_back(rect);
        }
        return windows;
    }

    // The words tesseract reads in `area` of the screen now.
    QString textIn(const QRect &area) const
    {
        const QString picture = home.filePath(QStringLiteral("read.png"));
        QProcessEnvironment env = environment();
        // One thread: several on a small machine make tesseract crawl.
        env.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
        QProcess shell;
        shell.setProcessEnvironment(env);
        shell.start(QStringLiteral("sh"),
            {QStringLiteral("-c"),
                QStringLiteral("xwd -root -silent | convert xwd:- -crop \"$0\" -resize 200% \"$1\" && tesseract \"$1\" - "
                               "2>/dev/null"),
                QStringLiteral("%1x%2+%3+%4").arg(area.width()).arg(area.height()).arg(area.x()).arg(area.y()), picture});
        finishes(shell, 30000);
        return QString::fromUtf8(shell.readAllStandardOutput()).simplified();
    }

    // How the words to find are drawn on the dark appearance: light on its surfaces, or
    // dark on a bright filled button.
    enum class Ink { light, onBrightButton };

    // Where tesseract reads `phrase` (words on one line) in `area` of the screen now:
    // the centre of its first match, in root coordinates.
    std::optional<QPoint> findPhrase(const QRect &area, const QString &phrase, Ink ink = Ink::light) const
    {
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
        QProcess shell;
        shell.setProcessEnvironment(env);
        // Read at twice the size and in black on white, the way tesseract's page layout
        // finds even a button's caption: light words turned dark, or dark words on a
        // bright button with everything around the button washed out (tesseract takes
        // a filled shape for a picture otherwise).
        const QString inking = ink == Ink::light ? QStringLiteral("-negate -threshold 60%")
                                                 : QStringLiteral("-threshold 50% -fill white -draw 'color 0,0 floodfill'");
        shell.start(QStringLiteral("sh"),
            {QStringLiteral("-c"),
                QStringLiteral("xwd -root -silent | convert xwd:- -crop \"$0\" +repage -colorspace Gray -resize 200% "
                               "%1 \"$1\" && tesseract \"$1\" - tsv 2>/dev/null")
                    .arg(inking),
                QStringLiteral("%1x%2+%3+%4").arg(area.width()).arg(area.height()).arg(area.x()).arg(area.y()),
                home.filePath(QStringLiteral("find.png"))});
        finishes(shell, 30000);
        const QStringList wanted = phrase.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        struct Word {
            QString line;
            QString text;
            QRect box;
        };
        std::vector<Word> words;
        for (const QString &row : QString::fromUtf8(shell.readAllStandardOutput()).split(QLatin1Char('\n'))) {
            const QStringList columns = row.split(QLatin1Char('\t'));
            if (columns.size() < 12 || columns[0] != QLatin1String("5"))
                continue;
            QString text = columns[11].trimmed();
            text.remove(QRegularExpression(QStringLiteral("[^\\w]")));
            words.push_back({columns.mid(1, 4).join(QLatin1Char('.')), text,
                QRect(columns[6].toInt() / 2, columns[7].toInt() / 2, columns[8].toInt() / 2, columns[9].toInt() / 2)});
        }
        for (size_t first = 0; first + wanted.size() <= words.size(); ++first) {
            QRect box;
            bool matches = true;
            for (qsizetype index = 0; index < wanted.size() && matches; ++index) {
                const Word &word = words[first + size_t(index)];
                matches = word.line == words[first].line && word.text == wanted[index];
                box = box.united(word.box);
            }
            if (matches)
                return box.center() + area.topLeft();
        }
        return std::nullopt;
    }

    void click(QPoint point, int button = 1) const
    {
        tool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(point.x()),
                                            QString::number(point.y()), QStringLiteral("click"), QString::number(button)});
    }

    // Clicks `phrase` in `area` once it shows; false when it did not show in time.
    bool clickPhrase(const QRect &area, const QString &phrase, Ink ink = Ink::light, int timeoutMs = 15000) const
    {
        std::optional<QPoint> found;
        if (!spinUntil([&] { return (found = findPhrase(area, phrase, ink)).has_value(); }, timeoutMs))
            return false;
        click(*found);
        return true;
    }

    // The whole screen now.
    QImage screenImage() const
    {
        const QString path = home.filePath(QStringLiteral("screen.png"));
        QProcess shell;
        shell.setProcessEnvironment(environment());
        shell.start(QStringLiteral("sh"), {QStringLiteral("-c"),
                                              QStringLiteral("xwd -root -silent | convert xwd:- \"$0\""), path});
        finishes(shell, 20000);
        return QImage(path);
    }

    // Another program's copy: xclip owns the clipboard with `text` until someone
    // else takes it.
    bool copyAsAnotherProgram(const QString &text) const
    {
        // xclip stays behind to serve the copy; its output goes nowhere, so that it
        // does not hold this process's pipes.
        return tool(QStringLiteral("sh"), {QStringLiteral("-c"),
                                              QStringLiteral("printf '%s' \"$0\" | xclip -selection clipboard "
                                                             ">/dev/null 2>&1"),
                                              text})
                   .exitCode
            == 0;
    }

    // Keeps a picture of the whole desktop beside the test program.
    void screenshot(const QString &name) const
    {
        const QString path = QDir::current().filePath(QStringLiteral("e2e-%1.png").arg(name));
        QProcess shell;
        shell.setProcessEnvironment(environment());
        shell.start(QStringLiteral("sh"), {QStringLiteral("-c"),
                                              QStringLiteral("xwd -root -silent | convert xwd:- \"$0\""), path});
        finishes(shell, 20000);
    }

    // Signs in through the stand-in browser as the application would, from this
    // process: the browser's `scryline <callback>` reaches the bus name this process
    // holds, and the session lands in the keyring the application then restores.
    // Empty when signed in, otherwise what went wrong.
    QString signInThroughBrowser()
    {
        SingleInstanceService instance;
        if (instance.startOrForward({}) != SingleInstanceService::Launch::primary)
            return QStringLiteral("the bus name is taken");
        const QProcessEnvironment env = environment();
        const QString browserPath = home.filePath(QStringLiteral("bin/xdg-open"));
        auto browser = std::make_shared<BrowserWebAuthenticator>(instance, [env, browserPath](const QUrl &page) {
            QProcess opener;
            opener.setProcessEnvironment(env);
            opener.setProgram(browserPath);
            opener.setArguments({page.toString(QUrl::FullyEncoded)});
            return opener.startDetached();
        });
        AuthenticationCoordinator coordinator(std::make_shared<AuthClient>(server.baseURL()),
            std::make_shared<KeychainCredentialStore>(), browser, std::make_shared<SystemDeviceIdentity>(), nullptr,
            Clock::system(), true);
        test::runTask(coordinator.loadProviders());
        test::runTask(coordinator.signIn(AuthProvider::github));
        const AuthenticationState state = coordinator.state();
        if (state.isSignedIn())
            return {};
        return QStringLiteral("state %1: %2; requests:\n%3")
            .arg(int(state.kind()))
            .arg(state.failureMessage().value_or(QString()), requestLog());
    }

    // The requests the service received, one "METHOD target" line each.
    QString requestLog() const
    {
        QString lines;
        for (const test::FakeHttpServer::Request &request : server.requests())
            lines += QString::fromUtf8(request.method + ' ' + request.target + '\n');
        return lines;
    }

    // The analysis requests the service received, as JSON bodies.
    std::vector<QJsonObject> analyzeRequests() const
    {
        std::vector<QJsonObject> bodies;
        for (const test::FakeHttpServer::Request &request : server.requests()) {
            if (request.path() == "/v1/analyze")
                bodies.push_back(QJsonDocument::fromJson(request.body).object());
        }
        return bodies;
    }

    test::PrivateSessionBus bus{test::PrivateSessionBus::Activation::none};
    test::ThrowawayKeyring keyring;
    test::PrivateXServer x;
    test::FakeHttpServer server;
    test::FakeScrylineService service;
    std::unique_ptr<test::FakeAccountService> accounts;
    // Replaces the analysis answer while set.
    std::optional<test::FakeHttpServer::Response> analyzeOverride;
    QTemporaryDir home;

private:
    static bool fail(QString &error, const QString &reason)
    {
        error = reason;
        return false;
    }

    // The desktop's browser: opens the sign-in page, chooses to continue, and hands the
    // callback address to a new `scryline`, as the desktop's URL handler would.
    void writeBrowser()
    {
        const QString path = home.filePath(QStringLiteral("bin/xdg-open"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("#!/bin/sh\n"
                   "page=$(curl --noproxy '*' -fsS \"$1\") || exit 1\n"
                   "callback=$(printf '%s' \"$page\" | sed -n 's/.*<a href=\"\\([^\"]*\\)\">Continue as.*/\\1/p' "
                   "| sed 's/&amp;/\\&/g')\n"
                   "[ -n \"$callback\" ] || exit 1\n"
                   "exec \"" SCRYLINE_APP_BINARY "\" \"$callback\"\n");
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
};

// One run of the application on the session's desktop.
class AppProcess {
public:
    AppProcess(const DesktopSession &session, QStringList arguments)
    {
        m_process.setProcessEnvironment(session.environment());
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        arguments.append(QStringLiteral("--testing-service=") + session.server.baseURL().toString());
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

    bool waitForLine(const QString &text, int timeoutMs = 20000)
    {
        return spinUntil([&] { return log().contains(text); }, timeoutMs);
    }
    int waitForExit(int timeoutMs = 20000)
    {
        if (!spinUntil([&] { return m_process.state() == QProcess::NotRunning; }, timeoutMs))
            return -1;
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    QString log()
    {
        m_log += QString::fromUtf8(m_process.readAll());
        return m_log;
    }
    // Lines of the log after `mark` characters.
    QString logSince(qsizetype mark) { return log().mid(mark); }
    qint64 pid() const { return m_process.processId(); }

    // Resident memory now, in kibibytes (0 when unreadable).
    qint64 residentKiB() const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid()));
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').front().toLongLong();
        }
        return 0;
    }

private:
    QProcess m_process;
    QString m_log;
};

class DesktopSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(session.start(error)) << error.toStdString();
    }

    // A finished setup that captures with Super+Alt+E, text only, onto the screen and
    // the clipboard, the result kept until dismissed.
    static AppSettings shortcutSettings()
    {
        AppSettings settings = AppSettings::defaults();
        settings.configured = true;
        settings.showInMenuBar = true;
        settings.launchAtLogin = false;
        settings.activationMode = ActivationMode::hotkey;
        settings.analysisMode = AnalysisMode::hyperPrivate;
        settings.deliveryMode = DeliveryMode::both;
        settings.keepUntilDismissed = true;
        return settings;
    }

    // Presses the capture shortcut until the application reports it (a busy machine may
    // let a press pass before the application reads its events).
    bool pressShortcut(AppProcess &app)
    {
        const qsizetype mark = app.log().size();
        for (int attempt = 0; attempt < 5; ++attempt) {
            session.tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("super+alt+e")});
            if (spinUntil([&] { return app.logSince(mark).contains(QStringLiteral("Global shortcut fired")); }, 3000))
                return true;
        }
        return false;
    }

    // Signs in, stores `settings` and starts the application, which restores the session
    // and arms its trigger.
    std::unique_ptr<AppProcess> startSignedIn(const AppSettings &settings, const QString &armedLine)
    {
        const QString signInFailure = session.signInThroughBrowser();
        EXPECT_TRUE(signInFailure.isEmpty()) << signInFailure.toStdString();
        session.storeSettings(settings);
        auto app = std::make_unique<AppProcess>(session, QStringList{});
        EXPECT_TRUE(app->waitForLine(armedLine)) << app->log().toStdString();
        EXPECT_TRUE(spinUntil(
            [&] { return session.requestLog().contains(QStringLiteral("POST /v1/auth/refresh")); }, 20000))
            << session.requestLog().toStdString();
        return app;
    }

    // The application's visible windows once there is at least one.
    std::vector<QRect> waitForWindows()
    {
        std::vector<QRect> windows;
        spinUntil([&] {
            windows = session.applicationWindows();
            return !windows.empty();
        }, 10000);
        return windows;
    }

    // Starts `scryline` again, which hands over to the running one: its settings window
    // comes up. The window's place, or an empty rectangle when it did not show.
    QRect openSettingsWindow(AppProcess &app)
    {
        AppProcess second(session, {});
        EXPECT_EQ(second.waitForExit(), 0) << second.log().toStdString();
        std::vector<QRect> windows;
        spinUntil([&] {
            windows = session.applicationWindows();
            return windows.size() == 1;
        }, 10000);
        EXPECT_EQ(windows.size(), 1u) << app.log().toStdString();
        return windows.size() == 1 ? windows.front() : QRect();
    }

    // Signs out with the Account pane's button.
    void signOutFromTheAccountPane(AppProcess &app)
    {
        const QRect window = openSettingsWindow(app);
        ASSERT_FALSE(window.isEmpty());
        ASSERT_TRUE(session.clickPhrase(band(window, 0, 100), QStringLiteral("Account")));
        ASSERT_TRUE(session.clickPhrase(band(window, window.height() / 2, window.height() / 2), QStringLiteral("Sign out")))
            << app.log().toStdString();
        ASSERT_TRUE(spinUntil([] { return !KeychainCredentialStore().load().has_value(); }, 10000))
            << app.log().toStdString();
    }

    // Runs the shortcut on the text page until the answer is on the clipboard, and
    // closes the answer; the answer's text.
    QString answerOnTheClipboard(AppProcess &app)
    {
        pointAt(secondMonitor.center());
        EXPECT_TRUE(pressShortcut(app)) << app.log().toStdString();
        EXPECT_TRUE(app.waitForLine(QStringLiteral("Analysis completed"), 30000)) << app.log().toStdString();
        QString copied;
        EXPECT_TRUE(spinUntil([&] { return !(copied = session.clipboard()).isEmpty(); }, 10000));
        session.tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
        EXPECT_TRUE(spinUntil([&] { return session.applicationWindows().empty(); }, 10000));
        return copied;
    }

    // The rows from `top` of `window`, `height` high.
    static QRect band(const QRect &window, int top, int height)
    {
        return QRect(window.left(), window.top() + top, window.width(), height);
    }

    void pointAt(QPoint point)
    {
        session.tool(QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y())});
    }

    // A rendered page of known text filling most of the second monitor, in an image
    // viewer the window manager manages like any other application's window.
    std::unique_ptr<QProcess> showTextPage(QStringList &drawn)
    {
        const QRect page = secondMonitor.adjusted(40, 40, -40, -40);
        const QString file = session.home.filePath(QStringLiteral("page.png"));
        test::editorAndStatementScreen(page.size(), 1, 60, &drawn).save(file);
        auto viewer = std::make_unique<QProcess>();
        viewer->setProcessEnvironment(session.environment());
        viewer->start(QStringLiteral("display"), {QStringLiteral("-title"), QStringLiteral("Known text"),
                                                     QStringLiteral("-geometry"),
                                                     QStringLiteral("+%1+%2").arg(page.x()).arg(page.y()), file});
        const bool shown = spinUntil([&] {
            return session.tool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                               QStringLiteral("--name"), QStringLiteral("Known text")})
                       .exitCode == 0;
        }, 10000);
        EXPECT_TRUE(shown);
        return viewer;
    }

    DesktopSession session;
};

TEST_F(DesktopSessionTest, TheShortcutAnswersOnTheMonitorUnderThePointerFromTheScreensTextAlone)
{
    const QString signInFailure = session.signInThroughBrowser();
    ASSERT_TRUE(signInFailure.isEmpty()) << signInFailure.toStdString();
    // Only the refresh side of the session is kept, and only in the keyring.
    const std::optional<StoredSession> stored = KeychainCredentialStore().load();
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(stored->refreshToken.startsWith(QStringLiteral("dev-rt-")));

    session.storeSettings(shortcutSettings());
    AppProcess app(session, {});
    ASSERT_TRUE(app.waitForLine(QStringLiteral("Registered global shortcut"))) << app.log().toStdString();
    const QString settingsText = [&] {
        QFile file(session.settingsFile());
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }();
    EXPECT_FALSE(settingsText.contains(QStringLiteral("dev-rt-")));
    EXPECT_FALSE(settingsText.contains(QStringLiteral("dev-at-")));
    // The status item docks in the tray panel at the top of the first monitor.
    EXPECT_TRUE(spinUntil([&] {
        const std::vector<QRect> icons = session.applicationWindows(false);
        return icons.size() == 1 && firstMonitor.contains(icons.front()) && icons.front().top() < 24;
    }, 10000));

    // The stored session is restored with a token refresh.
    ASSERT_TRUE(spinUntil([&] { return session.requestLog().contains(QStringLiteral("POST /v1/auth/refresh")); }, 20000))
        << session.requestLog().toStdString();

    QStringList drawn;
    const auto page = showTextPage(drawn);
    pointAt(secondMonitor.center());
    const qint64 idleKiB = app.residentKiB();
    QElapsedTimer sinceTrigger;
    sinceTrigger.start();
    ASSERT_TRUE(pressShortcut(app)) << app.log().toStdString();

    ASSERT_TRUE(spinUntil([&] { return !session.analyzeRequests().empty(); }, 30000))
        << app.log().toStdString() << session.requestLog().toStdString();
    // Figures for the record, not checks: this machine's speed is not the product's.
    RecordProperty("shortcut_to_request_ms", int(sinceTrigger.elapsed()));
    RecordProperty("resident_idle_kib", int(idleKiB));
    RecordProperty("resident_after_run_kib", int(app.residentKiB()));
    const QJsonObject request = session.analyzeRequests().front();
    EXPECT_FALSE(request.contains(QStringLiteral("image_data_url")));
    const QStringList sent = test::wordsOf(request.value(QStringLiteral("screen_text")).toString());
    int found = 0;
    const QStringList expected = test::wordsOf(drawn);
    for (const QString &word : expected)
        found += sent.contains(word) ? 1 : 0;
    EXPECT_GT(found, expected.size() / 2) << request.value(QStringLiteral("screen_text")).toString().toStdString();

    ASSERT_TRUE(app.waitForLine(QStringLiteral("Analysis completed"), 30000)) << app.log().toStdString();
    // The answer is on the clipboard and in an overlay on the second monitor.
    ASSERT_TRUE(spinUntil([&] { return !session.clipboard().isEmpty(); }, 10000));
    std::vector<QRect> windows;
    ASSERT_TRUE(spinUntil([&] {
        windows = session.applicationWindows();
        return !windows.empty();
    }, 10000)) << app.log().toStdString();
    for (const QRect &window : windows)
        EXPECT_TRUE(secondMonitor.contains(window)) << window.x() << "," << window.y();
    session.screenshot(QStringLiteral("shortcut-result"));

    // Escape closes it; the copy stays on the clipboard.
    session.tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(spinUntil([&] { return session.applicationWindows().empty(); }, 10000));
    EXPECT_FALSE(session.clipboard().isEmpty());

    // A second start hands over to this one, which opens its settings.
    AppProcess second(session, {});
    EXPECT_EQ(second.waitForExit(), 0) << second.log().toStdString();
    EXPECT_TRUE(app.waitForLine(QStringLiteral("Opening Scryline configuration")));
}

TEST_F(DesktopSessionTest, DwellingInTheHotCornerOfTheSecondMonitorSavesTheLeetCodeSolutionAsANote)
{
    AppSettings settings = shortcutSettings();
    settings.activationMode = ActivationMode::corner;
    settings.corner = ScreenCorner::bottomRight;
    settings.preset = Preset::leetCode;
    settings.saveLeetCodeNotes = true;
    std::unique_ptr<AppProcess> app = startSignedIn(settings, QStringLiteral("Starting app model"));
    ASSERT_FALSE(HasFailure());

    QStringList drawn;
    const auto page = showTextPage(drawn);
    pointAt(secondMonitor.center());
    // The pointer stays in the corner for the dwell; the application's own clock decides.
    pointAt(secondMonitor.bottomRight());
    ASSERT_TRUE(app->waitForLine(QStringLiteral("Hot-corner trigger fired"), 10000)) << app->log().toStdString();
    ASSERT_TRUE(app->waitForLine(QStringLiteral("LeetCode result saved to Notes"), 30000)) << app->log().toStdString();
    ASSERT_EQ(session.analyzeRequests().size(), 1u);
    EXPECT_EQ(session.analyzeRequests().front().value(QStringLiteral("preset")).toString(), QStringLiteral("leetcode"));

    // The solution overlay on that monitor, and the note in the notes folder.
    const std::vector<QRect> windows = waitForWindows();
    ASSERT_FALSE(windows.empty()) << app->log().toStdString();
    for (const QRect &window : windows)
        EXPECT_TRUE(secondMonitor.contains(window)) << window.x() << "," << window.y();
    session.screenshot(QStringLiteral("leetcode"));
    const QDir notes(session.home.filePath(QStringLiteral("Documents/Scryline LeetCode")));
    const QStringList files = notes.entryList({QStringLiteral("*.html")}, QDir::Files);
    ASSERT_EQ(files.size(), 1) << notes.path().toStdString();
    QFile note(notes.filePath(files.front()));
    ASSERT_TRUE(note.open(QIODevice::ReadOnly));
    EXPECT_TRUE(note.readAll().contains("<"));
}

TEST_F(DesktopSessionTest, AFirstStartRunsTheWizardArmsTheTriggerAndSignsInFromTheAccountPane)
{
    // A fresh profile: no settings file, nothing in the keyring.
    ASSERT_FALSE(QFile::exists(session.settingsFile()));
    AppProcess app(session, {});
    ASSERT_TRUE(app.waitForLine(QStringLiteral("First run detected"))) << app.log().toStdString();
    const std::vector<QRect> wizard = waitForWindows();
    ASSERT_EQ(wizard.size(), 1u) << app.log().toStdString();
    // Read only where the words are: the wizard's header and its footer of buttons.
    const QRect header = band(wizard.front(), 0, 120);
    const QRect footer = band(wizard.front(), wizard.front().height() - 100, 100);

    using Ink = DesktopSession::Ink;
    ASSERT_TRUE(session.clickPhrase(footer, QStringLiteral("Continue"), Ink::onBrightButton));
    ASSERT_TRUE(spinUntil([&] { return session.findPhrase(header, QStringLiteral("Choose what to capture")).has_value(); },
        15000));
    ASSERT_TRUE(session.clickPhrase(footer, QStringLiteral("Continue"), Ink::onBrightButton));
    ASSERT_TRUE(spinUntil(
        [&] { return session.findPhrase(footer, QStringLiteral("Finish"), Ink::onBrightButton).has_value(); }, 15000));
    session.screenshot(QStringLiteral("first-start-wizard"));
    // Finish waits for the service check; a click before that does nothing.
    const bool finished = spinUntil([&] {
        session.clickPhrase(footer, QStringLiteral("Finish"), Ink::onBrightButton, 5000);
        return spinUntil([&] { return app.log().contains(QStringLiteral("Wizard settings applied")); }, 2000);
    }, 20000);
    ASSERT_TRUE(finished) << app.log().toStdString();
    EXPECT_TRUE(app.waitForLine(QStringLiteral("Starting hot-corner watcher; corner=bottomRight")))
        << app.log().toStdString();
    EXPECT_TRUE(spinUntil([&] { return session.applicationWindows().empty(); }, 10000));
    EXPECT_TRUE(SettingsStore(std::make_shared<UserDefaults>(session.settingsFile())).load().configured);
    // The wizard's "Launch when I log in", on by default, wrote the autostart entry.
    EXPECT_FALSE(QDir(session.home.filePath(QStringLiteral("config/autostart")))
                     .entryList({QStringLiteral("*.desktop")}, QDir::Files)
                     .isEmpty());

    // Signing in from the Account pane goes through the desktop's browser and back.
    AppProcess second(session, {});
    ASSERT_EQ(second.waitForExit(), 0) << second.log().toStdString();
    const std::vector<QRect> settingsWindows = waitForWindows();
    ASSERT_EQ(settingsWindows.size(), 1u) << app.log().toStdString();
    const QRect settingsWindow = settingsWindows.front();
    ASSERT_TRUE(session.clickPhrase(band(settingsWindow, 0, 100), QStringLiteral("Account")));
    // The login tiles sit in the upper half of the pane.
    ASSERT_TRUE(session.clickPhrase(band(settingsWindow, 100, settingsWindow.height() / 2), QStringLiteral("GitHub")))
        << app.log().toStdString();
    ASSERT_TRUE(spinUntil([] { return KeychainCredentialStore().load().has_value(); }, 20000))
        << app.log().toStdString() << session.requestLog().toStdString();
    // The pane shows the account, with the button to sign out at its foot.
    const QRect lowerHalf = band(settingsWindow, settingsWindow.height() / 2, settingsWindow.height() / 2);
    EXPECT_TRUE(spinUntil([&] { return session.findPhrase(lowerHalf, QStringLiteral("Sign out")).has_value(); }, 15000))
        << app.log().toStdString();
    session.screenshot(QStringLiteral("first-start-signed-in"));

    // Only the refresh side of the session is kept, and only in the keyring.
    const std::optional<StoredSession> stored = KeychainCredentialStore().load();
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(stored->refreshToken.startsWith(QStringLiteral("dev-rt-")));
    QFile settingsText(session.settingsFile());
    ASSERT_TRUE(settingsText.open(QIODevice::ReadOnly));
    const QByteArray written = settingsText.readAll();
    EXPECT_FALSE(written.contains("dev-rt-"));
    EXPECT_FALSE(written.contains("dev-at-"));
    EXPECT_FALSE(app.log().contains(stored->refreshToken));
}

// Hyper Accurate sends the frame, and so does Hyper Private when the screen holds too
// little text. Neither frame shows Scryline's own windows: the settings window, and in
// a second run also the answer of the first, are on the captured monitor until the grab.
// That monitor shows nothing else but the background and the tray panel.
struct FrameCase {
    const char *name;
    AnalysisMode mode;
};

void PrintTo(const FrameCase &frame, std::ostream *out)
{
    *out << frame.name;
}

class CapturedFrameTest : public DesktopSessionTest, public ::testing::WithParamInterface<FrameCase> {};

// The desktop's background in these tests: a colour none of Scryline's windows has.
bool isBackground(QColor color)
{
    return color.green() > 150 && color.red() < 90 && color.blue() < 90;
}

TEST_P(CapturedFrameTest, TheHotCornerSendsAFrameWithoutScrylinesOwnWindows)
{
    ASSERT_EQ(session.tool(QStringLiteral("xsetroot"), {QStringLiteral("-solid"), QStringLiteral("#00c000")}).exitCode, 0);
    AppSettings settings = shortcutSettings();
    settings.activationMode = ActivationMode::corner;
    settings.corner = ScreenCorner::bottomLeft;
    settings.analysisMode = GetParam().mode;
    std::unique_ptr<AppProcess> app = startSignedIn(settings, QStringLiteral("Starting hot-corner watcher"));
    ASSERT_FALSE(HasFailure());

    // The settings window opens on the first monitor, the one the corner is on.
    ASSERT_TRUE(firstMonitor.contains(openSettingsWindow(*app)));

    for (size_t run = 1; run <= 2; ++run) {
        // Scryline's windows are on the screen right before the trigger.
        const std::vector<QRect> shown = session.applicationWindows();
        ASSERT_EQ(shown.size(), run) << app->log().toStdString();
        const QImage screen = session.screenImage();
        for (const QRect &window : shown) {
            ASSERT_TRUE(firstMonitor.contains(window)) << window.x() << "," << window.y();
            EXPECT_FALSE(isBackground(screen.pixelColor(window.center())));
        }
        session.screenshot(QStringLiteral("frame-%1-before-run-%2").arg(QString::fromLatin1(GetParam().name)).arg(run));

        const qsizetype mark = app->log().size();
        // Out of the corner and back in until the application reports the dwell (its
        // watcher must see the pointer leave after the last run).
        const auto fired = [&] { return app->logSince(mark).contains(QStringLiteral("Hot-corner trigger fired")); };
        for (int attempt = 0; attempt < 5 && !fired(); ++attempt) {
            pointAt(firstMonitor.center());
            spinUntil(fired, 300);
            pointAt(firstMonitor.bottomLeft());
            spinUntil(fired, 3000);
        }
        ASSERT_TRUE(fired()) << app->log().toStdString();
        ASSERT_TRUE(spinUntil([&] { return app->logSince(mark).contains(QStringLiteral("Analysis completed")); }, 30000))
            << app->log().toStdString();
        ASSERT_EQ(session.analyzeRequests().size(), run);

        const QJsonObject request = session.analyzeRequests().back();
        const QString dataURL = request.value(QStringLiteral("image_data_url")).toString();
        ASSERT_TRUE(dataURL.startsWith(QStringLiteral("data:image/jpeg;base64,"))) << dataURL.left(40).toStdString();
        const QImage frame = QImage::fromData(QByteArray::fromBase64(dataURL.section(QLatin1Char(','), 1).toLatin1()), "JPEG");
        ASSERT_FALSE(frame.isNull());
        if (GetParam().mode == AnalysisMode::hyperAccurate) {
            EXPECT_TRUE(request.value(QStringLiteral("screen_text")).toString().isEmpty());
        }

        // The frame is the second monitor's background throughout: where the windows
        // were, and anywhere else.
        const double scale = double(frame.width()) / firstMonitor.width();
        for (const QRect &window : shown) {
            const QPoint place = window.translated(-firstMonitor.topLeft()).center() * scale;
            EXPECT_TRUE(isBackground(frame.pixelColor(place))) << "a window of ours at " << place.x() << "," << place.y();
        }
        qsizetype foreign = 0;
        for (int y = 0; y < frame.height(); ++y) {
            for (int x = 0; x < frame.width(); ++x)
                foreign += isBackground(frame.pixelColor(x, y)) ? 0 : 1;
        }
        EXPECT_LT(double(foreign) / (qsizetype(frame.width()) * frame.height()), 0.01);

        // The answer stays on this monitor for the second run.
        ASSERT_TRUE(spinUntil([&] { return session.applicationWindows().size() == 2; }, 10000))
            << app->log().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, CapturedFrameTest,
    ::testing::Values(FrameCase{"accurate", AnalysisMode::hyperAccurate}, FrameCase{"too_little_text", AnalysisMode::hyperPrivate}),
    [](const ::testing::TestParamInfo<FrameCase> &frame) { return std::string(frame.param.name); });

// Sign-out takes Scryline's own copy off the clipboard, and only that: a copy another
// program made after it is the user's.
struct SignOutCase {
    const char *name;
    bool anotherProgramCopiesLater;
};

void PrintTo(const SignOutCase &signOut, std::ostream *out)
{
    *out << signOut.name;
}

class SignOutClipboardTest : public DesktopSessionTest, public ::testing::WithParamInterface<SignOutCase> {};

TEST_P(SignOutClipboardTest, SigningOutClearsOnlyScrylinesOwnCopy)
{
    std::unique_ptr<AppProcess> app = startSignedIn(shortcutSettings(), QStringLiteral("Registered global shortcut"));
    ASSERT_FALSE(HasFailure());
    QStringList drawn;
    const auto page = showTextPage(drawn);
    const QString answer = answerOnTheClipboard(*app);
    ASSERT_FALSE(HasFailure());

    const QString theirs = QStringLiteral("Copied by another program");
    if (GetParam().anotherProgramCopiesLater) {
        ASSERT_TRUE(session.copyAsAnotherProgram(theirs));
        ASSERT_TRUE(spinUntil([&] { return session.clipboard() == theirs; }, 10000));
    }
    signOutFromTheAccountPane(*app);
    ASSERT_FALSE(HasFailure());
    session.screenshot(QStringLiteral("sign-out-") + QString::fromLatin1(GetParam().name));
    const QString expected = GetParam().anotherProgramCopiesLater ? theirs : QString();
    EXPECT_TRUE(spinUntil([&] { return session.clipboard() == expected; }, 10000))
        << "clipboard: " << session.clipboard().toStdString() << "; the answer was: " << answer.toStdString();
}

INSTANTIATE_TEST_SUITE_P(SignOut, SignOutClipboardTest,
    ::testing::Values(SignOutCase{"scrylines_copy_cleared", false}, SignOutCase{"later_copy_kept", true}),
    [](const ::testing::TestParamInfo<SignOutCase> &signOut) { return std::string(signOut.param.name); });

TEST_F(DesktopSessionTest, QuittingFromTheTrayMenuLeavesNeitherTheCopyNorTheShortcutBehind)
{
    // A clipboard manager, as on most desktops: whatever the application still owns
    // as it quits, it offers there.
    test::ClipboardManagerStandIn clipboardManager(session.x.display());
    ASSERT_TRUE(clipboardManager.isRunning());
    std::unique_ptr<AppProcess> app = startSignedIn(shortcutSettings(), QStringLiteral("Registered global shortcut"));
    ASSERT_FALSE(HasFailure());
    // Super+Alt+E: X's keysym for e with Mod4 and Mod1. While Scryline runs, it is Scryline's.
    constexpr xcb_keysym_t keyE = 0x65;
    constexpr uint16_t superAlt = XCB_MOD_MASK_4 | XCB_MOD_MASK_1;
    EXPECT_FALSE(test::KeyGrabProbe(session.x.display()).grab(keyE, superAlt));

    QStringList drawn;
    const auto page = showTextPage(drawn);
    const QString answer = answerOnTheClipboard(*app);
    ASSERT_FALSE(HasFailure());

    // The menu of the icon in the tray, opened with the settings window up: its last
    // item quits.
    const QRect settingsWindow = openSettingsWindow(*app);
    ASSERT_FALSE(settingsWindow.isEmpty());
    const std::vector<QRect> icons = session.applicationWindows(false);
    ASSERT_EQ(icons.size(), 1u);
    session.click(icons.front().center(), 3);
    std::vector<QRect> menus;
    ASSERT_TRUE(spinUntil([&] {
        menus.clear();
        for (const QRect &window : session.applicationWindows()) {
            if (window != settingsWindow)
                menus.push_back(window);
        }
        return menus.size() == 1;
    }, 10000)) << app->log().toStdString();
    std::optional<QPoint> quit;
    ASSERT_TRUE(spinUntil([&] { return (quit = session.findPhrase(menus.front(), QStringLiteral("Quit Scryline"))).has_value(); },
        15000));
    session.screenshot(QStringLiteral("quit-menu"));
    session.click(*quit);
    EXPECT_EQ(app->waitForExit(), 0) << app->log().toStdString();

    // Nothing of Scryline's on the clipboard: not offered to the clipboard manager, and
    // not left behind.
    EXPECT_EQ(clipboardManager.saveRequests(), 0);
    EXPECT_TRUE(session.clipboard().isEmpty()) << "the answer was: " << answer.toStdString();
    // The shortcut now reaches another program.
    test::KeyGrabProbe other(session.x.display());
    ASSERT_TRUE(other.grab(keyE, superAlt));
    session.tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("super+alt+e")});
    EXPECT_TRUE(spinUntil([&] { return other.receivedPress(); }, 5000));
}

// A right click on the tray icon while no window of Scryline's is shown: the menu
// takes the keyboard, which makes the application active and has the screen access
// read again. The menu stays open through that, and its Quit can be reached.
TEST_F(DesktopSessionTest, TheTrayMenuStaysOpenWithNoWindowShown)
{
    std::unique_ptr<AppProcess> app = startSignedIn(shortcutSettings(), QStringLiteral("Registered global shortcut"));
    ASSERT_FALSE(HasFailure());
    const std::vector<QRect> icons = session.applicationWindows(false);
    ASSERT_EQ(icons.size(), 1u);
    session.click(icons.front().center(), 3);
    std::vector<QRect> menus;
    ASSERT_TRUE(spinUntil([&] { return (menus = session.applicationWindows()).size() == 1; }, 10000))
        << app->log().toStdString();
    std::optional<QPoint> quit;
    ASSERT_TRUE(spinUntil([&] { return (quit = session.findPhrase(menus.front(), QStringLiteral("Quit Scryline"))).has_value(); },
        15000)) << "the menu closed: " << session.applicationWindows().size() << " windows shown";
    session.click(*quit);
    EXPECT_EQ(app->waitForExit(), 0) << app->log().toStdString();
}

// The service refuses the upload: the card on the monitor of the capture says so, and
// the account is signed out where the service says the session is over.
struct RefusalCase {
    const char *name;
    const char *code;
    const char *logLine;
    const char *cardWords; // read off the card
};

void PrintTo(const RefusalCase &refusal, std::ostream *out)
{
    *out << refusal.name;
}

class ServiceRefusalTest : public DesktopSessionTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ServiceRefusalTest, TheCardAppearsOnTheCapturedMonitorAndTheSessionEnds)
{
    const RefusalCase &refusal = GetParam();
    std::unique_ptr<AppProcess> app = startSignedIn(shortcutSettings(), QStringLiteral("Registered global shortcut"));
    ASSERT_FALSE(HasFailure());
    session.analyzeOverride = test::FakeHttpServer::Response::json(401,
        QStringLiteral(R"({"error":{"code":"%1","message":"Refused.","request_id":"e2e-1"}})")
            .arg(QString::fromLatin1(refusal.code))
            .toUtf8());

    QStringList drawn;
    const auto page = showTextPage(drawn);
    pointAt(secondMonitor.center());
    ASSERT_TRUE(pressShortcut(*app)) << app->log().toStdString();
    ASSERT_TRUE(app->waitForLine(QString::fromLatin1(refusal.logLine), 30000)) << app->log().toStdString();

    const std::vector<QRect> windows = waitForWindows();
    ASSERT_FALSE(windows.empty()) << app->log().toStdString();
    for (const QRect &window : windows)
        EXPECT_TRUE(secondMonitor.contains(window)) << window.x() << "," << window.y();
    // The card fades in: read until its sentence shows.
    QString cards;
    const bool read = spinUntil([&] {
        cards.clear();
        for (const QRect &window : session.applicationWindows())
            cards += session.textIn(window) + QLatin1Char(' ');
        return cards.contains(QString::fromLatin1(refusal.cardWords), Qt::CaseInsensitive);
    }, 15000);
    session.screenshot(QStringLiteral("refusal-") + QString::fromLatin1(refusal.name));
    EXPECT_TRUE(read) << cards.toStdString() << " in " << windows.size() << " windows, first "
                      << windows.front().x() << "," << windows.front().y() << " " << windows.front().width() << "x"
                      << windows.front().height();

    // Signed out: the keyring no longer holds the session.
    EXPECT_TRUE(spinUntil([] { return !KeychainCredentialStore().load().has_value(); }, 10000));
}

INSTANTIATE_TEST_SUITE_P(Refusals, ServiceRefusalTest,
    ::testing::Values(
        RefusalCase{"unauthorized", "unauthorized", "Analysis blocked because authentication is required",
            "not analysed"},
        RefusalCase{"evicted", "device_evicted",
            "Analysis blocked because the account was taken over on another computer; beforeCapture=false",
            "not analysed"}),
    [](const ::testing::TestParamInfo<RefusalCase> &refusal) { return std::string(refusal.param.name); });

} // namespace
