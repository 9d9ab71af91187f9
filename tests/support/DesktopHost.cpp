#include "support/DesktopHost.h"

#include "account/AuthClient.h"
#include "account/AuthenticationCoordinator.h"
#include "model/SettingsStore.h"
#include "platform/BrowserWebAuthenticator.h"
#include "platform/SecretServiceCredentialStore.h"
#include "platform/SingleInstanceService.h"
#include "platform/SystemDeviceIdentity.h"
#include "platform/UserDefaults.h"
#include "support/Async.h"
#include "support/StartedTask.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimer>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <unistd.h>


namespace scryline::test {

namespace {

// Waits for `process` with the event loop running; false when it did not end in time.
bool finishes(QProcess &process, int timeoutMs)
{
    return waitUntil([&] { return process.state() == QProcess::NotRunning; }, timeoutMs, 10);
}

// `area` of the root of `display` as the server shows it now (one image of the root,
// as for saveScreen), the part of it on the root; null when it could not be read.
// Read over a connection of our own: dumping the whole root through ImageMagick costs
// seconds on a busy machine, and the screen is read back at every poll of a step.
QImage rootArea(const QString &display, const QRect &area)
{
    xcb_connection_t *connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    QImage image;
    if (!xcb_connection_has_error(connection)) {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        const QRect shown = area.intersected(QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels));
        // A 24-bit root comes as 32-bit pixels, the layout of QImage::Format_RGB32.
        if (!shown.isEmpty() && screen->root_depth == 24) {
            xcb_get_image_reply_t *reply = xcb_get_image_reply(connection,
                xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, int16_t(shown.x()),
                    int16_t(shown.y()), uint16_t(shown.width()), uint16_t(shown.height()), ~0u),
                nullptr);
            const std::size_t rowBytes = std::size_t(shown.width()) * 4;
            if (reply && reply->depth == 24
                && std::size_t(xcb_get_image_data_length(reply)) >= rowBytes * std::size_t(shown.height())) {
                image = QImage(shown.size(), QImage::Format_RGB32);
                const uint8_t *data = xcb_get_image_data(reply);
                for (int y = 0; y < shown.height(); ++y) {
                    auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
                    std::memcpy(row, data + std::size_t(y) * rowBytes, rowBytes);
                    for (int x = 0; x < shown.width(); ++x)
                        row[x] |= 0xff000000u;
                }
            }
            std::free(reply);
        }
    }
    xcb_disconnect(connection);
    return image;
}

// Saves `area` of the root as rootArea() reads it as a picture at `path`; PPM states
// no resolution, so tesseract estimates the text's own.
bool saveRootArea(const QString &display, const QRect &area, const QString &path)
{
    const QImage image = rootArea(display, area);
    return !image.isNull() && image.save(path, "PPM");
}

// Where `window` of `display` stands in root coordinates (null when it is gone): the
// server's own answer, which for a window inside a window manager's frame xdotool
// gives off by the frame's decoration.
QRect rootGeometry(const QString &display, xcb_window_t window)
{
    xcb_connection_t *connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    QRect rect;
    if (!xcb_connection_has_error(connection)) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        xcb_get_geometry_reply_t *geometry
            = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
        xcb_translate_coordinates_reply_t *place = xcb_translate_coordinates_reply(
            connection, xcb_translate_coordinates(connection, window, root, 0, 0), nullptr);
        if (geometry && place)
            rect = QRect(place->dst_x, place->dst_y, geometry->width, geometry->height);
        std::free(geometry);
        std::free(place);
    }
    xcb_disconnect(connection);
    return rect;
}

} // namespace

AppSettings finishedSetup()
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

DesktopHost::DesktopHost(std::vector<Monitor> monitors) : m_monitors(std::move(monitors)) {}

DesktopHost::~DesktopHost()
{
    // This process reaches the keyring through libsecret; the bus goes with this host
    // and the next case starts its own.
    releaseSecretServiceConnection();
    if (!m_busConnection.isEmpty())
        QDBusConnection::disconnectFromBus(m_busConnection);
}

bool DesktopHost::start(QString &error, int xftDpi)
{
    const auto fail = [&error](const QString &reason) {
        error = reason;
        return false;
    };
    if (!m_home.isValid() || m_monitors.empty())
        return fail(QStringLiteral("no home folder or no monitor"));
    for (const char *folder : {"config", "bin", "Documents"})
        QDir(m_home.path()).mkpath(QString::fromLatin1(folder));
    if (!m_bus.start())
        return fail(QStringLiteral("the session bus did not start"));
    // Everything in this process and its children talks to the private bus.
    m_busAddress.emplace("DBUS_SESSION_BUS_ADDRESS", m_bus.address().toUtf8());
    static int hosts = 0;
    m_busConnection = QStringLiteral("scryline-test-desktop-%1").arg(++hosts);
    if (!QDBusConnection::connectToBus(m_bus.address(), m_busConnection).isConnected())
        return fail(QStringLiteral("the session bus took no connection"));
    if (!m_keyring.start())
        return fail(QStringLiteral("keyring: ") + m_keyring.error());

    QRect root;
    for (const Monitor &monitor : m_monitors)
        root = root.united(monitor.geometry);
    // Programs that draw with the server's own fonts (xfontsel, xmessage) see the same
    // faces on every machine: the scalable faces and the server's built-in ones, not
    // whatever bitmap fonts the machine has installed beside them, which come first in
    // the server's default font path and would change what those programs show.
    if (!m_x.start(QSize(root.right() + 1, root.bottom() + 1),
                   {QStringLiteral("-fp"), QStringLiteral("/usr/share/fonts/X11/Type1,built-ins")}))
        return fail(QStringLiteral("Xvfb did not start: ") + m_x.startError());
    // Physical sizes that make the monitor as dense as its toolkit scale says.
    const double dotsPerMm = xftDpi / 25.4;
    for (std::size_t i = 0; i < m_monitors.size(); ++i) {
        const QRect g = m_monitors[i].geometry;
        const QString geometry = QStringLiteral("%1/%2x%3/%4+%5+%6")
                                     .arg(g.width())
                                     .arg(int(g.width() / dotsPerMm))
                                     .arg(g.height())
                                     .arg(int(g.height() / dotsPerMm))
                                     .arg(g.x())
                                     .arg(g.y());
        if (!m_x.setMonitor(m_monitors[i].name, geometry, i == 0 ? QStringLiteral("screen") : QStringLiteral("none")))
            return fail(QStringLiteral("the monitors could not be set up"));
    }
    if (xftDpi != 96) {
        QProcess xrdb;
        xrdb.setProcessEnvironment(m_x.environment());
        xrdb.start(QStringLiteral("xrdb"), {QStringLiteral("-merge")});
        xrdb.write(QStringLiteral("Xft.dpi: %1\n").arg(xftDpi).toLatin1());
        xrdb.closeWriteChannel();
        if (!xrdb.waitForFinished(10000) || xrdb.exitCode() != 0)
            return fail(QStringLiteral("xrdb could not set the resolution"));
    }
    if (!m_x.startWindowManager(m_windowManagerTheme, m_windowManager))
        return fail(m_windowManager + QStringLiteral(" did not start"));
    if (!m_x.startTrayHost())
        return fail(QStringLiteral("trayer did not start"));

    if (!m_server.listen(hostsInstalledProgram() ? installedServicePort : 0))
        return fail(QStringLiteral("the development service could not listen"));
    m_accounts = std::make_unique<FakeAccountService>(m_server.baseURL());
    m_server.setHandler([this](const FakeHttpServer::Request &request) {
        if (FakeAccountService::handles(request))
            return m_accounts->respond(request);
        if (request.path() == "/v1/analyze") {
            m_analyzeArrivals.push_back(std::chrono::steady_clock::now());
            if (m_analyzeResponse)
                return *m_analyzeResponse;
        }
        return m_service.respond(request);
    });
    writeBrowser("exec \"" + hostedProgram().toUtf8() + "\"");
    return true;
}

QProcessEnvironment DesktopHost::environment() const
{
    QProcessEnvironment env = m_x.environment();
    env.insert(QStringLiteral("HOME"), m_home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("PATH"), m_home.filePath(QStringLiteral("bin")) + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return env;
}

DesktopHost::ToolRun DesktopHost::tool(const QString &program, const QStringList &arguments, int timeoutMs,
    const QProcessEnvironment &extraEnvironment) const
{
    QProcess process;
    QProcessEnvironment env = environment();
    for (const QString &name : extraEnvironment.keys())
        env.insert(name, extraEnvironment.value(name));
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    ToolRun run;
    if (!finishes(process, timeoutMs)) {
        process.kill();
        process.waitForFinished(2000);
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    run.errors = QString::fromUtf8(process.readAllStandardError());
    return run;
}

QStringList DesktopHost::windowIds(const QStringList &criteria) const
{
    ToolRun run;
    for (int attempt = 0; attempt < 50; ++attempt) {
        run = tool(QStringLiteral("xdotool"), QStringList{QStringLiteral("search")} + criteria);
        if (!run.errors.contains(QLatin1String("X Error")) && run.exitCode >= 0)
            break;
    }
    return run.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString DesktopHost::settingsFile() const
{
    return m_home.filePath(QStringLiteral("config/com.vellmar.Scryline.conf"));
}

void DesktopHost::storeSettings(const AppSettings &settings) const
{
    SettingsStore(std::make_shared<UserDefaults>(settingsFile())).save(settings);
}

QString DesktopHost::signInThroughBrowser()
{
    SingleInstanceService instance{QDBusConnection(m_busConnection)};
    if (instance.startOrForward({}) != SingleInstanceService::Launch::primary)
        return QStringLiteral("the bus name is taken");
    const QProcessEnvironment env = environment();
    const QString browserPath = m_home.filePath(QStringLiteral("bin/xdg-open"));
    // The stand-in browser is followed to its end: a browser that fails never calls
    // back, and the sign-in would wait for it far longer than any test may take.
    // Its failure is told from its output below, not by the opener's report.
    auto standIn = std::make_shared<std::unique_ptr<QProcess>>();
    const auto openPage = [env, browserPath, standIn](const QUrl &page, std::function<void()>) {
        auto opener = std::make_unique<QProcess>();
        opener->setProcessEnvironment(env);
        opener->setProcessChannelMode(QProcess::MergedChannels);
        opener->start(browserPath, {page.toString(QUrl::FullyEncoded)});
        const bool started = opener->waitForStarted();
        *standIn = std::move(opener);
        return started;
    };
    auto browser = std::make_shared<BrowserWebAuthenticator>(instance, openPage);
    AuthenticationCoordinator coordinator(std::make_shared<AuthClient>(m_server.baseURL()),
        std::make_shared<KeychainCredentialStore>(), browser, std::make_shared<SystemDeviceIdentity>(), nullptr,
        Clock::system(), true);
    runTask(coordinator.loadProviders());
    const auto signingIn = startTask(coordinator.signIn(AuthProvider::github));

    // Generous bounds for a busy machine, well inside a scenario's time: the browser
    // fetches the page and starts the application with the callback, which hands it
    // over and ends; the callback is then a turn of the event loop away.
    QString standInFailure;
    QElapsedTimer sinceStart;
    sinceStart.start();
    QElapsedTimer sinceBrowserEnded;
    spinUntil([&] {
        if (signingIn->done)
            return true;
        QProcess *opener = standIn->get();
        if (!opener || opener->state() != QProcess::NotRunning) {
            if (sinceStart.elapsed() < 120000)
                return false;
            standInFailure = opener ? QStringLiteral("the stand-in browser was still running after two minutes")
                                    : QStringLiteral("the stand-in browser never started");
            return true;
        }
        if (opener->exitStatus() != QProcess::NormalExit || opener->exitCode() != 0) {
            standInFailure = QStringLiteral("the stand-in browser failed (exit code %1)").arg(opener->exitCode());
            return true;
        }
        if (!sinceBrowserEnded.isValid())
            sinceBrowserEnded.start();
        if (sinceBrowserEnded.elapsed() < 20000)
            return false;
        standInFailure = QStringLiteral("no callback 20 s after the stand-in browser ended");
        return true;
    }, 180000);
    if (!signingIn->done) {
        // Ends the waiting sign-in, which must be over before the coordinator goes.
        browser->cancel();
        spinUntil([&] { return signingIn->done; }, 20000);
        if (standInFailure.isEmpty())
            standInFailure = QStringLiteral("the sign-in did not end");
        QString output;
        if (QProcess *opener = standIn->get()) {
            if (opener->state() != QProcess::NotRunning) {
                opener->kill();
                opener->waitForFinished(5000);
            }
            output = QString::fromLocal8Bit(opener->readAll()).trimmed();
        }
        return QStringLiteral("%1; its output:\n%2\nrequests:\n%3").arg(standInFailure, output, requestLog());
    }
    const AuthenticationState state = coordinator.state();
    if (state.isSignedIn())
        return {};
    return QStringLiteral("state %1: %2; requests:\n%3")
        .arg(int(state.kind()))
        .arg(state.failureMessage().value_or(QString()), requestLog());
}

std::unique_ptr<QProcess> DesktopHost::showImage(const QImage &image, QPoint topLeft, const QString &title)
{
    const QString file = m_home.filePath(QStringLiteral("%1.png").arg(title.simplified().replace(QLatin1Char(' '), QLatin1Char('-'))));
    if (!image.save(file))
        return nullptr;
    auto viewer = std::make_unique<QProcess>();
    viewer->setProcessEnvironment(environment());
    viewer->start(QStringLiteral("display"), {QStringLiteral("-title"), title, QStringLiteral("-geometry"),
                                                 QStringLiteral("+%1+%2").arg(topLeft.x()).arg(topLeft.y()), file});
    QStringList ids;
    const bool mapped = spinUntil([&] {
        ids = windowIds({QStringLiteral("--onlyvisible"), QStringLiteral("--name"), title});
        return !ids.isEmpty();
    }, 20000);
    if (!mapped)
        return nullptr;
    // The viewer maps its window before it draws the picture there, and a busy machine
    // may leave it blank for long: shown once the screen holds some of the picture's
    // ink where it drew it (it draws what is exposed at once; other windows may cover
    // the rest). A window wholly covered is taken as it is after a while, and one whose
    // viewer shrank a picture larger than the screen as soon as it is mapped.
    const QImage picture = image.convertToFormat(QImage::Format_RGB32);
    const auto drawnIn = [&picture](const QImage &now, QPoint from) {
        constexpr int run = 32; // pixels side by side, not all alike in the picture
        for (int y = 0; y < now.height(); ++y) {
            const QRgb *want = reinterpret_cast<const QRgb *>(picture.constScanLine(from.y() + y)) + from.x();
            const QRgb *got = reinterpret_cast<const QRgb *>(now.constScanLine(y));
            for (int x = 0; x + run <= now.width(); x += run) {
                const bool inked = std::any_of(want + x, want + x + run, [&](QRgb pixel) { return pixel != want[x]; });
                if (inked && std::equal(want + x, want + x + run, got + x))
                    return true;
            }
        }
        return false;
    };
    for (const QString &id : ids) {
        const QRect window = rootGeometry(m_x.display(), id.toUInt());
        if (window.size() != image.size())
            continue;
        // What of it lies on the root, from the picture's own corner there.
        const QPoint from(std::max(0, -window.x()), std::max(0, -window.y()));
        spinUntil([&] {
            const QImage now = rootArea(m_x.display(), window);
            return !now.isNull() && drawnIn(now, from);
        }, 10000);
        break;
    }
    return viewer;
}

void DesktopHost::pointAt(QPoint point) const
{
    tool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y())});
}

void DesktopHost::click(QPoint point, int button) const
{
    tool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()),
                                        QStringLiteral("click"), QString::number(button)});
}

QString DesktopHost::clipboard() const
{
    return tool(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")})
        .output;
}

bool DesktopHost::copyAsAnotherProgram(const QString &text) const
{
    // xclip stays behind to serve the copy; its output goes nowhere, so that it does
    // not hold this process's pipes.
    return tool(QStringLiteral("sh"),
               {QStringLiteral("-c"), QStringLiteral("printf '%s' \"$0\" | xclip -selection clipboard >/dev/null 2>&1"), text})
               .exitCode
        == 0;
}

std::vector<QRect> DesktopHost::applicationWindows(bool overlays) const
{
    std::vector<QRect> windows;
    const QStringList ids = windowIds({QStringLiteral("--onlyvisible"), QStringLiteral("--class"), QStringLiteral("scryline")});
    for (const QString &id : ids) {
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
        const bool overlay = rect.height() > trayHeight;
        if (rect.width() > 1 && rect.height() > 1 && overlay == overlays)
            windows.push_back(rect);
    }
    return windows;
}

// The screen is read as the server shows it, one image of the root. (xwd rebuilds
// the picture from the windows it finds once they use colormaps of their own, as the
// toolkit's do, and then paints the cut-away corners of shaped windows black, and
// override-redirect windows such as tool tips as black boxes, which the screen does
// not show.)
bool DesktopHost::saveScreen(const QString &path) const
{
    return tool(QStringLiteral("import"), {QStringLiteral("-silent"), QStringLiteral("-window"), QStringLiteral("root"), path},
               20000)
               .exitCode
        == 0;
}

QImage DesktopHost::screenImage() const
{
    const QString path = m_home.filePath(QStringLiteral("screen.png"));
    return saveScreen(path) ? QImage(path) : QImage();
}

QString DesktopHost::textIn(const QRect &area) const
{
    const QString shown = m_home.filePath(QStringLiteral("read-area.ppm"));
    if (!saveRootArea(m_x.display(), area, shown))
        return {};
    // One thread each: more on a busy machine make ImageMagick and tesseract crawl.
    return tool(QStringLiteral("sh"),
               {QStringLiteral("-c"),
                   QStringLiteral("export OMP_THREAD_LIMIT=1; convert \"$0\" -resize 200% \"$1\" && "
                                  "tesseract \"$1\" - 2>/dev/null"),
                   shown, m_home.filePath(QStringLiteral("read.png"))},
               30000)
        .output.simplified();
}

std::optional<QPoint> DesktopHost::findPhrase(const QRect &area, const QString &phrase, Ink ink) const
{
    // Read at twice the size and in black on white, the way tesseract's page layout
    // finds even a button's caption: light words turned dark, or dark words on a
    // bright button with everything around the button washed out (tesseract takes a
    // filled shape for a picture otherwise).
    QString inking;
    switch (ink) {
    case Ink::light:
        inking = QStringLiteral("-negate -threshold 60%");
        break;
    case Ink::dark:
        inking = QStringLiteral("-threshold 65%");
        break;
    case Ink::onBrightButton:
        inking = QStringLiteral("-threshold 50% -fill white -draw 'color 0,0 floodfill'");
        break;
    }
    const QString shown = m_home.filePath(QStringLiteral("find-area.ppm"));
    if (!saveRootArea(m_x.display(), area, shown))
        return std::nullopt;
    const ToolRun read = tool(QStringLiteral("sh"),
        {QStringLiteral("-c"),
            QStringLiteral("export OMP_THREAD_LIMIT=1; convert \"$0\" -colorspace Gray -resize 200% %1 \"$1\" && "
                           "tesseract \"$1\" - tsv 2>/dev/null")
                .arg(inking),
            shown, m_home.filePath(QStringLiteral("find.png"))},
        30000);
    const QStringList wanted = phrase.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    struct Word {
        QString line;
        QString text;
        QRect box;
    };
    std::vector<Word> words;
    static const QRegularExpression notWord(QStringLiteral("[^\\w]"));
    for (const QString &row : read.output.split(QLatin1Char('\n'))) {
        const QStringList columns = row.split(QLatin1Char('\t'));
        if (columns.size() < 12 || columns[0] != QLatin1String("5"))
            continue;
        QString text = columns[11].trimmed();
        text.remove(notWord);
        words.push_back({columns.mid(1, 4).join(QLatin1Char('.')), text,
            QRect(columns[6].toInt() / 2, columns[7].toInt() / 2, columns[8].toInt() / 2, columns[9].toInt() / 2)});
    }
    for (size_t first = 0; first + size_t(wanted.size()) <= words.size(); ++first) {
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

bool DesktopHost::clickPhrase(const QRect &area, const QString &phrase, Ink ink, int timeoutMs) const
{
    std::optional<QPoint> found;
    if (!spinUntil([&] { return (found = findPhrase(area, phrase, ink)).has_value(); }, timeoutMs))
        return false;
    click(*found);
    return true;
}

QString DesktopHost::requestLog() const
{
    QString lines;
    for (const FakeHttpServer::Request &request : m_server.requests())
        lines += QString::fromUtf8(request.method + ' ' + request.target + '\n');
    return lines;
}

std::vector<QJsonObject> DesktopHost::analyzeRequests() const
{
    std::vector<QJsonObject> bodies;
    for (const FakeHttpServer::Request &request : m_server.requests()) {
        if (request.path() == "/v1/analyze")
            bodies.push_back(QJsonDocument::fromJson(request.body).object());
    }
    return bodies;
}

void DesktopHost::handCallbacksTo(const QByteArray &command)
{
    writeBrowser(command);
}

// The desktop's browser: opens the sign-in page, chooses to continue, and hands the
// callback address on with `handOver`: to a new `scryline`, as the desktop's URL
// handler would, unless a test has it go through that handler.
void DesktopHost::writeBrowser(const QByteArray &handOver)
{
    const QString path = m_home.filePath(QStringLiteral("bin/xdg-open"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("#!/bin/sh\n"
               "page=$(curl --noproxy '*' -fsS \"$1\") || exit 1\n"
               "callback=$(printf '%s' \"$page\" | sed -n 's/.*<a href=\"\\([^\"]*\\)\">Continue as.*/\\1/p' "
               "| sed 's/&amp;/\\&/g')\n"
               "[ -n \"$callback\" ] || exit 1\n"
               + handOver + " \"$callback\"\n");
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// --- HostedApp ---------------------------------------------------------------------

QString hostedProgram()
{
    const QString installed = qEnvironmentVariable("SCRYLINE_HOSTED_PROGRAM");
    return installed.isEmpty() ? QStringLiteral(SCRYLINE_APP_BINARY) : installed;
}

bool hostsInstalledProgram()
{
    return !qEnvironmentVariableIsEmpty("SCRYLINE_HOSTED_PROGRAM");
}

HostedApp::HostedApp(const DesktopHost &host, QStringList arguments, const QProcessEnvironment &extraEnvironment)
{
    QProcessEnvironment env = host.environment();
    for (const QString &name : extraEnvironment.keys())
        env.insert(name, extraEnvironment.value(name));
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    if (!hostsInstalledProgram())
        arguments.append(QStringLiteral("--testing-service=") + host.server().baseURL().toString());
    m_process.start(hostedProgram(), arguments);
    m_process.waitForStarted();
}

HostedApp::~HostedApp()
{
    stop();
}

void HostedApp::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool HostedApp::waitForLine(const QString &text, int timeoutMs)
{
    return waitUntil([&] { return log().contains(text); }, timeoutMs, 20);
}

int HostedApp::waitForExit(int timeoutMs)
{
    if (!finishes(m_process, timeoutMs))
        return -1;
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

QString HostedApp::log()
{
    m_log += QString::fromUtf8(m_process.readAll());
    return m_log;
}

qint64 HostedApp::statusValue(const char *field) const
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid()));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').front().toLongLong();
    }
    return 0;
}

bool HostedApp::resetPeakResident() const
{
    QFile clearRefs(QStringLiteral("/proc/%1/clear_refs").arg(pid()));
    return clearRefs.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && clearRefs.write("5", 1) == 1;
}

HostedApp::CpuTimes HostedApp::cpuTimes() const
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid()));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    // The command name may hold spaces and parentheses: the fields start after the
    // last ")". utime and stime are the 14th and 15th fields, the 12th and 13th after it.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return {};
    const double ticksPerSecond = double(::sysconf(_SC_CLK_TCK));
    return {double(fields.at(11).toLongLong()) / ticksPerSecond, double(fields.at(12).toLongLong()) / ticksPerSecond};
}

HostedApp::ThreadTotals HostedApp::threadTotals() const
{
    ThreadTotals totals;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid());
    for (const QString &thread : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedule(tasks + QLatin1Char('/') + thread + QStringLiteral("/schedstat"));
        QFile status(tasks + QLatin1Char('/') + thread + QStringLiteral("/status"));
        if (!schedule.open(QIODevice::ReadOnly) || !status.open(QIODevice::ReadOnly))
            continue; // the thread ended meanwhile
        // The first field: nanoseconds on a processor.
        totals.runSeconds += double(schedule.readAll().split(' ').front().toLongLong()) / 1e9;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:"))
                totals.wakeups += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
        ++totals.threads;
    }
    return totals;
}

// --- OverlayMapWatcher -------------------------------------------------------------

struct OverlayMapWatcher::Connection {
    xcb_connection_t *xcb = nullptr;
    xcb_atom_t wmClass = XCB_ATOM_WM_CLASS;
};

OverlayMapWatcher::OverlayMapWatcher(const QString &display) : m_connection(std::make_unique<Connection>())
{
    m_connection->xcb = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    if (xcb_connection_has_error(m_connection->xcb))
        return;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection->xcb)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_connection->xcb, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(m_connection->xcb);
}

OverlayMapWatcher::~OverlayMapWatcher()
{
    if (m_connection->xcb)
        xcb_disconnect(m_connection->xcb);
}

bool OverlayMapWatcher::isConnected() const
{
    return m_connection->xcb && !xcb_connection_has_error(m_connection->xcb);
}

void OverlayMapWatcher::poll()
{
    if (!isConnected())
        return;
    xcb_connection_t *xcb = m_connection->xcb;
    while (xcb_generic_event_t *event = xcb_poll_for_event(xcb)) {
        const auto at = std::chrono::steady_clock::now();
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_MAP_NOTIFY) {
            const auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
            const xcb_window_t window = map->window;
            // Overlays bypass the window manager; managed windows are its frames' business.
            if (map->override_redirect) {
                xcb_get_property_reply_t *klass = xcb_get_property_reply(xcb,
                    xcb_get_property(xcb, 0, window, m_connection->wmClass, XCB_ATOM_STRING, 0, 64), nullptr);
                const QByteArray name = klass ? QByteArray(static_cast<const char *>(xcb_get_property_value(klass)),
                                                    xcb_get_property_value_length(klass))
                                              : QByteArray();
                std::free(klass);
                xcb_get_geometry_reply_t *shape = xcb_get_geometry_reply(xcb, xcb_get_geometry(xcb, window), nullptr);
                const QRect geometry = shape ? QRect(shape->x, shape->y, shape->width, shape->height) : QRect();
                std::free(shape);
                if (name.toLower().contains("scryline")) {
                    m_mapped.push_back({at, geometry});
                    m_open.push_back(window);
                }
            }
        } else if (type == XCB_UNMAP_NOTIFY || type == XCB_DESTROY_NOTIFY) {
            const xcb_window_t window = type == XCB_UNMAP_NOTIFY
                ? reinterpret_cast<xcb_unmap_notify_event_t *>(event)->window
                : reinterpret_cast<xcb_destroy_notify_event_t *>(event)->window;
            m_open.erase(std::remove(m_open.begin(), m_open.end(), window), m_open.end());
        }
        std::free(event);
    }
}

// --- Waiting -----------------------------------------------------------------------

bool waitUntil(const std::function<bool()> &done, int timeoutMs, int checkMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(checkMs);
    tick.start();
    QEventLoop loop;
    while (!done()) {
        if (elapsed.elapsed() > timeoutMs)
            return false;
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace scryline::test
