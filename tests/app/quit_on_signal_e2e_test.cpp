#include "model/AppSettings.h"
#include "support/DesktopHost.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcessEnvironment>

#include <csignal>

#include <sys/stat.h>

// A logout ends the running application with SIGTERM: the answer it copied must not
// stay on the clipboard, where a clipboard manager would keep it past the session.

using namespace scryline;
using namespace scryline::test;

namespace {

TEST(QuitOnSignal, ALogoutTakesOurCopyOffTheClipboard)
{
    DesktopHost host{{{QStringLiteral("Main"), QRect(0, 0, 1280, 800)}}};
    QString error;
    ASSERT_TRUE(host.start(error)) << error.toStdString();
    ASSERT_EQ(host.signInThroughBrowser(), QString());

    AppSettings settings = finishedSetup(); // Super+Alt+E
    // The screen itself goes with the request: a bare desktop still gets an answer.
    settings.analysisMode = AnalysisMode::hyperAccurate;
    settings.deliveryMode = DeliveryMode::clipboard;
    host.storeSettings(settings);

    HostedApp app(host, {});
    ASSERT_TRUE(app.waitForLine(QStringLiteral("Registered global shortcut"), 30000)) << app.log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return host.requestLog().contains(QStringLiteral("POST /v1/auth/refresh")); }, 30000, 20))
        << host.requestLog().toStdString();

    host.pointAt(QPoint(640, 400));
    // A busy machine may let a press pass before the application reads its events.
    bool copied = false;
    for (int attempt = 0; attempt < 3 && !copied; ++attempt) {
        host.tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("super+alt+e")});
        copied = waitUntil([&] { return !host.clipboard().isEmpty(); }, 15000, 50);
    }
    ASSERT_TRUE(copied) << app.log().toStdString() << host.requestLog().toStdString();

    ASSERT_EQ(::kill(pid_t(app.pid()), SIGTERM), 0);
    ASSERT_TRUE(app.waitForLine(QStringLiteral("Scryline terminating"), 15000)) << app.log().toStdString();
    app.stop();
    EXPECT_TRUE(app.log().contains(QStringLiteral("Quit requested by signal; signal=SIGTERM"))) << app.log().toStdString();
    EXPECT_EQ(host.clipboard(), QString()) << "our copy outlived the application";
}

// A quit during a capture ends the process without waiting for the capture's text
// engines. Their language data here is a pipe that nobody writes: an engine being made
// would never be ready, as one on a machine too busy to make it in time.
TEST(QuitOnSignal, AQuitDuringACaptureDoesNotWaitForTheTextEngines)
{
    DesktopHost host{{{QStringLiteral("Main"), QRect(0, 0, 1280, 800)}}};
    QString error;
    ASSERT_TRUE(host.start(error)) << error.toStdString();
    ASSERT_EQ(host.signInThroughBrowser(), QString());
    host.storeSettings(finishedSetup()); // Super+Alt+E

    const QString languageData = host.homePath(QStringLiteral("tessdata"));
    ASSERT_TRUE(QDir().mkpath(languageData));
    ASSERT_EQ(::mkfifo(QFile::encodeName(languageData + QStringLiteral("/eng.traineddata")).constData(), 0600), 0);
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("TESSDATA_PREFIX"), languageData);

    HostedApp app(host, {}, environment);
    ASSERT_TRUE(app.waitForLine(QStringLiteral("Registered global shortcut"), 30000)) << app.log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return host.requestLog().contains(QStringLiteral("POST /v1/auth/refresh")); }, 30000, 20))
        << host.requestLog().toStdString();
    host.pointAt(QPoint(640, 400));
    // A busy machine may let a press pass before the application reads its events.
    bool capturing = false;
    for (int attempt = 0; attempt < 3 && !capturing; ++attempt) {
        host.tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("super+alt+e")});
        capturing = app.waitForLine(QStringLiteral("Capture requested"), 5000);
    }
    ASSERT_TRUE(capturing) << app.log().toStdString();

    ASSERT_EQ(::kill(pid_t(app.pid()), SIGTERM), 0);
    ASSERT_TRUE(app.waitForLine(QStringLiteral("Scryline terminating"), 15000)) << app.log().toStdString();
    EXPECT_EQ(app.waitForExit(), 0) << "still waiting for the text engines\n" << app.log().toStdString();
}

} // namespace
