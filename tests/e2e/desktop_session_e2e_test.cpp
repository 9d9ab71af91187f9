// The whole application as a user meets it, on a desktop of the test's own: an X
// server with two monitors, a window manager, a tray host, a session bus with an
// unlocked keyring, the development service on a free loopback port, and a stand-in
// browser on PATH. Screens are read back from the X server (windows, pixels, the
// clipboard), from the service's requests and from the application's log.

#include "account/AuthenticationError.h"
#include "model/SettingsStore.h"
#include "platform/SecretServiceCredentialStore.h"
#include "platform/UserDefaults.h"

#include "support/Async.h"
#include "support/DesktopHost.h"
#include "support/DesktopWindows.h"
#include "support/ForeignXWindow.h"
#include "support/ScreenTextFixtures.h"
#include "support/XDesktopProbes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QRect>
#include <QRegion>
#include <QRegularExpression>

#include <algorithm>
#include <csignal>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>

using namespace scryline;
using test::DesktopHost;
using test::HostedApp;
using test::spinUntil;
using Ink = DesktopHost::Ink;

namespace {

// The two monitors, side by side; the text-dense window goes on the second.
const QRect firstMonitor(0, 0, 1280, 800);
const QRect secondMonitor(1280, 0, 1280, 800);

// The application's appearance: a scenario that runs in both shows its key screens in
// both, and reads their words with the ink each uses.
enum class Appearance { dark, light };

std::string nameOf(Appearance appearance)
{
    return appearance == Appearance::dark ? "dark" : "light";
}

using test::tkLinesPage;

void PrintTo(Appearance appearance, std::ostream *out)
{
    *out << nameOf(appearance);
}

// The words between the two numbers of each line of the log page (logPageScript()).
const QStringList logWords{QStringLiteral("amber"), QStringLiteral("basil"), QStringLiteral("cedar"),
    QStringLiteral("delta"), QStringLiteral("ember"), QStringLiteral("fable"), QStringLiteral("garnet"),
    QStringLiteral("harbor"), QStringLiteral("ivory"), QStringLiteral("jasper"), QStringLiteral("kettle"),
    QStringLiteral("lantern"), QStringLiteral("meadow")};

// A Tk log filling its window (the script's arguments: how often it takes a new line,
// in milliseconds, then its place): a text of rows 27 pixels apart, each its number in
// six digits, the log's words and the number again; each new line comes at the
// bottom and the first goes, so every row shows the line that was below it, moved up
// by the text's own copy of what it had drawn, as a log that scrolls.
QByteArray logPageScript()
{
    return QByteArray("lassign $argv every x y width height\n"
                      "wm title . {Log page}\n"
                      "wm geometry . ${width}x${height}+$x+$y\n"
                      ". configure -background white\n"
                      "set rows [expr {($height - 70) / 27}]\n"
                      "text .t -background white -foreground black -font {{DejaVu Sans} -19} -spacing1 2 -spacing3 3 "
                      "-borderwidth 0 -highlightthickness 0 -padx 14 -pady 12 -wrap none -cursor {} -height $rows\n"
                      "pack .t -fill x -anchor n\n"
                      "set words {")
        + logWords.join(QLatin1Char(' ')).toLatin1()
        + "}\n"
          "set count 0\n"
          "proc line {} { format {%06d %s %06d} [incr ::count] $::words $::count }\n"
          ".t insert end [line]\n"
          "for {set i 1} {$i < $rows} {incr i} { .t insert end \"\\n[line]\" }\n"
          "proc step {} {\n"
          "    .t delete 1.0 2.0\n"
          "    .t insert end \"\\n[line]\"\n"
          "    after $::every step\n"
          "}\n"
          "after $every step\n"
          "tkwait visibility .t\n"
          "update\n"
          "puts shown\n"
          "flush stdout\n";
}

// What keeps the log page's lines in `text` from being one moment of the page: a line
// that is not whole (its two numbers alike, each word of the log between them), a line
// whose number does not follow the one before it (a line twice, or one missing), or
// fewer than `least` lines. The first and the last line of the log are left out: the
// text moves its lines up with a copy and then draws those two anew, and a frame
// taken between the two shows the log so, whoever takes it. Empty when none.
QStringList logLinesNotOfOneMoment(const QString &text, int least)
{
    static const QRegularExpression number(QStringLiteral("^\\d{6}$"));
    QStringList lines;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QStringList words = test::wordsOf(line);
        if (std::ranges::any_of(words, [](const QString &word) { return number.match(word).hasMatch(); }))
            lines << line;
    }
    QStringList faults;
    std::optional<int> previous;
    int whole = 0;
    for (const QString &line : lines.mid(1, lines.size() - 2)) {
        const QStringList words = test::wordsOf(line);
        if (words.size() != logWords.size() + 2 || words.mid(1, logWords.size()) != logWords
            || !number.match(words.front()).hasMatch() || words.front() != words.back()) {
            faults << QStringLiteral("not whole: ") + line;
            previous.reset();
            continue;
        }
        const int at = words.front().toInt();
        if (previous && at != *previous + 1)
            faults << QStringLiteral("after %1: ").arg(*previous) + line;
        previous = at;
        ++whole;
    }
    if (whole < least)
        faults << QStringLiteral("%1 whole lines of %2").arg(whole).arg(least);
    return faults;
}

// Whether the keyring holds no session any more. The application removes its item
// while this process may be reading it: a read that meets the item half gone fails,
// which says nothing yet, and the wait goes on.
bool keyringHoldsNoSession()
{
    try {
        return !KeychainCredentialStore().load().has_value();
    } catch (const AuthenticationError &) {
        return false;
    }
}

// The words of `expected` that `text` lacks, in order.
QStringList missingInOrder(const QString &text, const QStringList &expected)
{
    const QStringList words = test::wordsOf(text);
    qsizetype from = 0;
    QStringList missing;
    for (const QString &word : test::wordsOf(expected)) {
        const qsizetype at = words.indexOf(word, from);
        if (at < 0)
            missing.append(word);
        else
            from = at + 1;
    }
    return missing;
}

class DesktopSessionTest : public ::testing::Test {
protected:
    // Starts `process` as wish running `script`, saved in the desktop's home as `name`,
    // with `arguments`; false when the script could not be saved.
    bool startWish(QProcess &process, const QString &name, const QByteArray &script, const QStringList &arguments) const
    {
        return test::startWish(host, process, name, script, arguments);
    }

    void SetUp() override
    {
        QString error;
        host.setWindowManagerTheme(windowManagerTheme());
        host.setWindowManager(windowManager());
        ASSERT_TRUE(host.start(error)) << error.toStdString();
    }

    // The window manager's theme; empty, its default.
    virtual QString windowManagerTheme() const { return {}; }
    // The window manager the desktop runs.
    virtual QString windowManager() const { return QStringLiteral("openbox"); }

    // The finished setup in this scenario's appearance.
    AppSettings setup() const
    {
        AppSettings settings = test::finishedSetup();
        settings.useDarkAppearance = appearance == Appearance::dark;
        return settings;
    }

    // How the application's own words are drawn in this scenario's appearance.
    Ink textInk() const { return appearance == Appearance::dark ? Ink::light : Ink::dark; }

    // Presses the capture shortcut until the application reports it (a busy machine may
    // let a press pass before the application reads its events).
    bool pressShortcut(HostedApp &app)
    {
        const qsizetype mark = app.log().size();
        for (int attempt = 0; attempt < 5; ++attempt) {
            host.tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("super+alt+e")});
            if (spinUntil([&] { return app.logSince(mark).contains(QStringLiteral("Global shortcut fired")); }, 3000))
                return true;
        }
        return false;
    }

    // Signs in, stores `settings` and starts the application, which restores the session
    // and arms its trigger.
    std::unique_ptr<HostedApp> startSignedIn(const AppSettings &settings, const QString &armedLine)
    {
        const QString signInFailure = host.signInThroughBrowser();
        EXPECT_TRUE(signInFailure.isEmpty()) << signInFailure.toStdString();
        host.storeSettings(settings);
        auto app = std::make_unique<HostedApp>(host, QStringList{});
        EXPECT_TRUE(app->waitForLine(armedLine)) << app->log().toStdString();
        EXPECT_TRUE(spinUntil(
            [&] { return host.requestLog().contains(QStringLiteral("POST /v1/auth/refresh")); }, 20000))
            << host.requestLog().toStdString();
        return app;
    }

    // The application's visible windows once there is at least one.
    std::vector<QRect> waitForWindows()
    {
        std::vector<QRect> windows;
        spinUntil([&] {
            windows = host.applicationWindows();
            return !windows.empty();
        }, 10000);
        return windows;
    }

    // Starts `scryline` again, which hands over to the running one: its settings window
    // comes up. The window's place, or an empty rectangle when it did not show.
    QRect openSettingsWindow(HostedApp &app)
    {
        HostedApp second(host, {});
        EXPECT_EQ(second.waitForExit(), 0) << second.log().toStdString();
        std::vector<QRect> windows;
        spinUntil([&] {
            windows = host.applicationWindows();
            return windows.size() == 1;
        }, 10000);
        EXPECT_EQ(windows.size(), 1u) << app.log().toStdString();
        return windows.size() == 1 ? windows.front() : QRect();
    }

    // Opens the menu of the icon in the tray with no window of ours shown: the menu's
    // place, or an empty rectangle when it did not show.
    QRect openTrayMenu(HostedApp &app)
    {
        const std::vector<QRect> icons = host.applicationWindows(false);
        EXPECT_EQ(icons.size(), 1u);
        if (icons.size() != 1)
            return {};
        host.click(icons.front().center(), 3);
        std::vector<QRect> menus;
        EXPECT_TRUE(spinUntil([&] { return (menus = host.applicationWindows()).size() == 1; }, 10000))
            << app.log().toStdString();
        return menus.size() == 1 ? menus.front() : QRect();
    }

    // Signs out with the Account pane's button.
    void signOutFromTheAccountPane(HostedApp &app)
    {
        const QRect window = openSettingsWindow(app);
        ASSERT_FALSE(window.isEmpty());
        ASSERT_TRUE(host.clickPhrase(band(window, 0, 100), QStringLiteral("Account"), textInk()));
        ASSERT_TRUE(host.clickPhrase(band(window, window.height() / 2, window.height() / 2), QStringLiteral("Sign out"),
            textInk()))
            << app.log().toStdString();
        ASSERT_TRUE(spinUntil(keyringHoldsNoSession, 10000))
            << app.log().toStdString();
    }

    // Runs the shortcut on the text page until the answer is on the clipboard, and
    // closes the answer; the answer's text.
    QString answerOnTheClipboard(HostedApp &app)
    {
        host.pointAt(secondMonitor.center());
        EXPECT_TRUE(pressShortcut(app)) << app.log().toStdString();
        EXPECT_TRUE(app.waitForLine(QStringLiteral("Analysis completed"), 30000)) << app.log().toStdString();
        QString copied;
        EXPECT_TRUE(spinUntil([&] { return !(copied = host.clipboard()).isEmpty(); }, 10000));
        host.tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
        EXPECT_TRUE(spinUntil([&] { return host.applicationWindows().empty(); }, 10000));
        return copied;
    }

    // The rows from `top` of `window`, `height` high.
    static QRect band(const QRect &window, int top, int height)
    {
        return QRect(window.left(), window.top() + top, window.width(), height);
    }

    // A rendered page of known text filling most of the second monitor, in an image
    // viewer the window manager manages like any other application's window.
    std::unique_ptr<QProcess> showTextPage(QStringList &drawn)
    {
        const QRect page = secondMonitor.adjusted(40, 40, -40, -40);
        std::unique_ptr<QProcess> viewer = host.showImage(
            test::editorAndStatementScreen(page.size(), 1, 60, &drawn), page.topLeft(), QStringLiteral("Known text"));
        EXPECT_TRUE(viewer);
        return viewer;
    }

    // Keeps a picture of the whole desktop beside the test program, named for the
    // moment and the appearance.
    void screenshot(const QString &name) const
    {
        host.saveScreen(QDir::current().filePath(
            QStringLiteral("e2e-%1-%2.png").arg(name, QString::fromStdString(nameOf(appearance)))));
    }

    DesktopHost host{{{QStringLiteral("First"), firstMonitor}, {QStringLiteral("Second"), secondMonitor}}};
    Appearance appearance = Appearance::dark;
};

// Scenarios run once in each appearance.
class InEachAppearance : public DesktopSessionTest, public ::testing::WithParamInterface<Appearance> {
protected:
    void SetUp() override
    {
        appearance = GetParam();
        DesktopSessionTest::SetUp();
    }
};

INSTANTIATE_TEST_SUITE_P(Appearances, InEachAppearance, ::testing::Values(Appearance::dark, Appearance::light),
    [](const ::testing::TestParamInfo<Appearance> &scenario) { return nameOf(scenario.param); });

TEST_P(InEachAppearance, TheShortcutAnswersOnTheMonitorUnderThePointerFromTheScreensTextAlone)
{
    const QString signInFailure = host.signInThroughBrowser();
    ASSERT_TRUE(signInFailure.isEmpty()) << signInFailure.toStdString();
    // Only the refresh side of the session is kept, and only in the keyring.
    const std::optional<StoredSession> stored = KeychainCredentialStore().load();
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(stored->refreshToken.startsWith(QStringLiteral("dev-rt-")));

    host.storeSettings(setup());
    HostedApp app(host, {});
    ASSERT_TRUE(app.waitForLine(QStringLiteral("Registered global shortcut"))) << app.log().toStdString();
    const QString settingsText = [&] {
        QFile file(host.settingsFile());
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }();
    EXPECT_FALSE(settingsText.contains(QStringLiteral("dev-rt-")));
    EXPECT_FALSE(settingsText.contains(QStringLiteral("dev-at-")));
    // The status item docks in the tray panel at the top of the first monitor.
    EXPECT_TRUE(spinUntil([&] {
        const std::vector<QRect> icons = host.applicationWindows(false);
        return icons.size() == 1 && firstMonitor.contains(icons.front()) && icons.front().top() < 24;
    }, 10000));

    // The stored session is restored with a token refresh.
    ASSERT_TRUE(spinUntil([&] { return host.requestLog().contains(QStringLiteral("POST /v1/auth/refresh")); }, 20000))
        << host.requestLog().toStdString();

    QStringList drawn;
    const auto page = showTextPage(drawn);
    host.pointAt(secondMonitor.center());
    const qint64 idleKiB = app.statusValue("VmRSS");
    QElapsedTimer sinceTrigger;
    sinceTrigger.start();
    ASSERT_TRUE(pressShortcut(app)) << app.log().toStdString();

    ASSERT_TRUE(spinUntil([&] { return !host.analyzeRequests().empty(); }, 30000))
        << app.log().toStdString() << host.requestLog().toStdString();
    // Figures for the record, not checks: this machine's speed is not the product's.
    RecordProperty("shortcut_to_request_ms", int(sinceTrigger.elapsed()));
    RecordProperty("resident_idle_kib", int(idleKiB));
    RecordProperty("resident_after_run_kib", int(app.statusValue("VmRSS")));
    const QJsonObject request = host.analyzeRequests().front();
    EXPECT_FALSE(request.contains(QStringLiteral("image_data_url"))) << app.log().toStdString();
    const QStringList sent = test::wordsOf(request.value(QStringLiteral("screen_text")).toString());
    int found = 0;
    const QStringList expected = test::wordsOf(drawn);
    for (const QString &word : expected)
        found += sent.contains(word) ? 1 : 0;
    EXPECT_GT(found, expected.size() / 2) << request.value(QStringLiteral("screen_text")).toString().toStdString();
    if (HasFailure())
        screenshot(QStringLiteral("shortcut-answer-failed"));

    ASSERT_TRUE(app.waitForLine(QStringLiteral("Analysis completed"), 30000)) << app.log().toStdString();
    // The answer is on the clipboard and in an overlay on the second monitor.
    ASSERT_TRUE(spinUntil([&] { return !host.clipboard().isEmpty(); }, 10000));
    std::vector<QRect> windows;
    ASSERT_TRUE(spinUntil([&] {
        windows = host.applicationWindows();
        return !windows.empty();
    }, 10000)) << app.log().toStdString();
    for (const QRect &window : windows)
        EXPECT_TRUE(secondMonitor.contains(window)) << window.x() << "," << window.y();
    screenshot(QStringLiteral("shortcut-result"));

    // Escape closes it; the copy stays on the clipboard.
    host.tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(spinUntil([&] { return host.applicationWindows().empty(); }, 10000));
    EXPECT_FALSE(host.clipboard().isEmpty());

    // A second start hands over to this one, which opens its settings.
    HostedApp second(host, {});
    EXPECT_EQ(second.waitForExit(), 0) << second.log().toStdString();
    EXPECT_TRUE(app.waitForLine(QStringLiteral("Opening Scryline configuration")));
}

// Whether `area` of `screen` shows `drawn` pixel for pixel (the colours; a screen
// grab's unused alpha byte is no part of what shows).
bool showsAsDrawn(const QImage &screen, const QRect &area, const QImage &drawn)
{
    if (!screen.rect().contains(area) || area.size() != drawn.size())
        return false;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            if ((screen.pixel(area.x() + x, area.y() + y) & RGB_MASK) != (drawn.pixel(x, y) & RGB_MASK))
                return false;
        }
    }
    return true;
}

// A page in a window that the window manager decorates in one of its themes: icon,
// title and buttons in the bar above the page, the page's text reaching under both
// ends of the bar.
class WindowTitleTest : public DesktopSessionTest, public ::testing::WithParamInterface<const char *> {
protected:
    QString windowManagerTheme() const override { return QString::fromLatin1(GetParam()); }

    // Captures the monitor under the pointer with the shortcut; the screen text sent,
    // or nothing when no analysis completed.
    std::optional<QString> captureText(HostedApp &app)
    {
        const size_t before = host.analyzeRequests().size();
        const qsizetype mark = app.log().size();
        if (!pressShortcut(app)
            || !spinUntil([&] { return app.logSince(mark).contains(QStringLiteral("Analysis completed")); }, 30000)
            || host.analyzeRequests().size() != before + 1)
            return std::nullopt;
        return host.analyzeRequests().back().value(QStringLiteral("screen_text")).toString();
    }

    // Once `area` shows `drawn` (a popup just shown), captures as captureText() does and
    // keeps a screenshot named `shot`.
    std::optional<QString> captureOnceShown(HostedApp &app, const QRect &area, const QImage &drawn, const QString &shot)
    {
        if (!spinUntil([&] { return showsAsDrawn(host.screenImage(), area, drawn); }, 10000))
            return std::nullopt;
        std::optional<QString> sent = captureText(app);
        screenshot(shot);
        return sent;
    }

    // Where the window manager put the client window titled `title` (root coordinates).
    QRect clientGeometry(const QString &title) const { return test::clientGeometry(host, title); }

    // The same once the window manager shows the window; empty when it did not within
    // `timeoutMs`. Before, the window found by its title may not have its place yet: Tk
    // names its window while it is one pixel at the root's corner, and sizes and
    // places it afterwards.
    QRect shownClientGeometry(const QString &title, int timeoutMs = 20000) const
    {
        return test::shownClientGeometry(host, title, timeoutMs);
    }

    // What xwininfo says of the windows `arguments` name. It walks the window tree and
    // fails on a window that goes meanwhile: only a whole answer or its own "no such
    // window" counts, anything else is asked again.
    QString windowInfo(const QStringList &arguments) const { return test::windowInfo(host, arguments); }

    // Where the window that `selector` names to xwininfo lies (root coordinates), its
    // inside from the border's outer corner, or all of it with its border.
    QRect windowGeometry(const QStringList &selector, bool withBorder = false) const
    {
        return test::windowGeometry(host, selector, withBorder);
    }

    // A window of another program that the window manager never sees (a tooltip, a
    // menu), and where it lies once shown (nothing when it never showed).
    using Popup = test::Popup;

    // A tooltip: xmessage as an override-redirect window, its words beside a scroll
    // bar's stub inside a frame, with its outer corner at `at`.
    Popup showTooltip(QPoint at)
    {
        Popup tooltip{std::make_unique<QProcess>(), {}};
        tooltip.process->setProcessEnvironment(host.environment());
        tooltip.process->start(QStringLiteral("xmessage"),
                               {QStringLiteral("-xrm"), QStringLiteral("*overrideRedirect: true"), QStringLiteral("-geometry"),
                                QStringLiteral("+%1+%2").arg(at.x()).arg(at.y()), QStringLiteral("-buttons"), QString(),
                                test::tooltipText()});
        // It names itself nowhere: it is the root's child whose corner lies at `at`.
        tooltip.area = rootChildArea(at, 20000);
        return tooltip;
    }

    // Ends the popup's program and waits until the popup is gone.
    void closePopup(Popup &popup) { EXPECT_TRUE(test::closePopup(host, popup)); }

    // The menus of other programs: Qt's in two of its widget styles (Fusion, a 1 px
    // frame; Windows, a 2 px raised frame), Tk's (a raised relief; posted, or popped up
    // as a program pops one up on a right click) and GTK's (a 1 px frame around room of
    // its own), and GTK's tooltip (light words on a black box), each an
    // override-redirect window shown without a grab, so that the capture shortcut
    // still reaches the application. The tooltip's lines are its items. Tk's tooltip
    // is one line on a pale yellow box with a thin black frame, 192 × 27.
    using MenuLook = test::MenuLook;
    static QString menuName(MenuLook look) { return test::menuName(look); }
    // The four items of every menu shown.
    static QStringList menuItems() { return test::popupMenuItems(); }
    // What a popup in `look` shows unless told otherwise, one line each. The tooltip
    // says a sentence in two lines: alone on the desktop, fewer words than a menu's are
    // sent as the screenshot instead of as text.
    static QStringList itemsOf(MenuLook look) { return test::itemsOf(look); }

    // Shows a menu of `items` (itemsOf() unless told; Qt's menus show what follows a
    // tab as the item's shortcut) in `look` with its outer corner at `at`, once its
    // program says it is on the screen.
    Popup showMenu(MenuLook look, QPoint at, QStringList items = {}) { return test::showMenu(host, look, at, items); }

    // How each menu of `which` looks once drawn, shown on the plain desktop of the
    // second monitor.
    void lookOfEachMenu(std::map<MenuLook, QImage> &looks,
                        std::initializer_list<MenuLook> which = {MenuLook::qtFusion, MenuLook::qtWindows, MenuLook::tk})
    {
        for (const MenuLook look : which) {
            const std::string name = menuName(look).toStdString();
            Popup menu = showMenu(look, secondMonitor.topLeft() + QPoint(100, 300));
            ASSERT_FALSE(menu.area.isEmpty()) << name << ": exit " << menu.process->exitCode() << " "
                                              << menu.process->readAllStandardError().toStdString();
            looks[look] = settledLook(menu.area);
            ASSERT_FALSE(looks[look].isNull()) << name;
            closePopup(menu);
        }
    }

    // How `area` of the screen looks once it has drawn: two screens alike, and more
    // than the desktop's ground alone. Null when it never settled.
    QImage settledLook(const QRect &area) { return test::settledLook(host, area); }

    // Where the root's child whose outer corner lies at `at` lies with its border, once
    // there is one (within `timeoutMs`); empty when none came.
    QRect rootChildArea(QPoint at, int timeoutMs) const { return test::rootChildArea(host, at, timeoutMs); }

    // The root's child whose outer corner lies at `at`, as xwininfo names it; empty when
    // there is none.
    QString rootChildAt(QPoint at) const { return test::rootChildAt(host, at); }

    // A page in a window the window manager frames, and how it was read alone.
    struct ShownPage {
        std::unique_ptr<QProcess> window;
        QRect client;
        QStringList lines; // read below the title, line by line
    };

    // Shows `page` in a window titled `title` on the second monitor and reads it with
    // the pointer there: the title is the first line read, and the lines below it give
    // every word of `drawn` in order.
    void showPageAndReadItAlone(HostedApp &app, const QImage &page, const QString &title, const QStringList &drawn,
                                ShownPage &shown)
    {
        shown.window = host.showImage(page, secondMonitor.topLeft() + QPoint(200, 200), title);
        ASSERT_TRUE(shown.window) << title.toStdString();
        shown.client = clientGeometry(title);
        ASSERT_FALSE(shown.client.isEmpty()) << title.toStdString();
        host.pointAt(secondMonitor.center());
        const std::optional<QString> alone = captureText(app);
        ASSERT_TRUE(alone) << app.log().toStdString();
        ASSERT_EQ(alone->section(QLatin1Char('\n'), 0, 0).toStdString(), title.toStdString()) << alone->toStdString();
        shown.lines = alone->section(QLatin1Char('\n'), 1).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_TRUE(missingInOrder(shown.lines.join(QLatin1Char('\n')), drawn).isEmpty()) << alone->toStdString();
    }

    // Where the window titled `title` draws its title within `bar` (root coordinates):
    // the columns that change while the window bears another name, across the bar's
    // rows. Empty when nothing changed.
    QRect titleColumns(const QString &title, const QRect &bar)
    {
        const QString id = host.windowIds({QStringLiteral("--name"), title}).value(0);
        const QImage named = settledLook(bar);
        if (id.isEmpty() || named.isNull())
            return {};
        const auto rename = [&](const QString &name) {
            EXPECT_TRUE(askWindowManager({QStringLiteral("-i"), QStringLiteral("-r"), id, QStringLiteral("-N"), name}));
        };
        rename(QStringLiteral("I"));
        QImage renamed;
        spinUntil([&] { return (renamed = host.screenImage().copy(bar)) != named; }, 10000);
        rename(title);
        EXPECT_TRUE(spinUntil([&] { return host.screenImage().copy(bar) == named; }, 10000)) << title.toStdString();
        int first = bar.width();
        int last = -1;
        for (int x = 0; x < bar.width() && renamed != named; ++x) {
            for (int y = 0; y < bar.height(); ++y) {
                if (renamed.pixel(x, y) != named.pixel(x, y)) {
                    first = std::min(first, x);
                    last = x;
                    break;
                }
            }
        }
        return last < 0 ? QRect() : QRect(bar.left() + first, bar.top(), last - first + 1, bar.height());
    }

    // How tall the window manager draws the bar of the window titled `title`: the top
    // of the frame extents it names; 0 until it names them.
    int barHeight(const QString &title) const
    {
        int height = 0;
        spinUntil([&] {
            const QString extents =
                host.tool(QStringLiteral("xprop"), {QStringLiteral("-name"), title, QStringLiteral("_NET_FRAME_EXTENTS")}).output;
            // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom"
            height = extents.section(QLatin1Char('='), 1).split(QLatin1Char(',')).value(2).trimmed().toInt();
            return height > 0;
        }, 10000);
        return height;
    }

    // Has wmctrl ask the window manager for something about a window. A window is named
    // to the manager before the manager lists it (and a list read while windows come
    // and go may fail): the request is made again until it goes through.
    bool askWindowManager(const QStringList &arguments) const
    {
        return spinUntil([&] { return host.tool(QStringLiteral("wmctrl"), arguments).exitCode == 0; }, 10000);
    }

    // Ends `window` and waits until no window titled `title` shows.
    // A small window on the first monitor, titled focusHolderTitle, that a test gives
    // the focus to take it away from the pages it reads.
    const QString focusHolderTitle = QStringLiteral("Focus Holder");
    std::unique_ptr<QProcess> showFocusHolder();

    void closeWindow(std::unique_ptr<QProcess> window, const QString &title)
    {
        window->kill();
        window->waitForFinished();
        EXPECT_TRUE(spinUntil([&] { return host.windowIds({QStringLiteral("--name"), title}).isEmpty(); }, 10000))
            << title.toStdString();
    }

    // Three Tk pages of 640 × 300 cascaded down to the right on the second monitor, each
    // 290 pixels right of the one before and 90 below it, the first with its frame at
    // `first`: "Birch Notes", "Cedar Log" and "Maple Index", each page five lines that
    // begin with its first word ("Birch ledger opened before noon", …, or each of
    // `what` after it), 22 pixels apart from `firstLine` in DejaVu Sans of `pointSize`.
    struct CascadedPage {
        QString name;
        QString title;
        QStringList lines;
        std::unique_ptr<QProcess> process;
        QRect client;
    };
    void showCascade(QPoint first, std::vector<CascadedPage> &cascade, QPoint firstLine = QPoint(16, 16),
                     int pointSize = 10, QStringList what = {})
    {
        if (what.isEmpty()) {
            for (const char *said : {"ledger opened", "stock counted", "orders shipped", "invoices filed", "crates stacked"})
                what.append(QString::fromLatin1(said) + QStringLiteral(" before noon"));
        }
        const QByteArray script = tkLinesPage(QSize(640, 300), firstLine, pointSize);
        const QStringList names = {QStringLiteral("Birch"), QStringLiteral("Cedar"), QStringLiteral("Maple")};
        const QStringList titles = {QStringLiteral("Birch Notes"), QStringLiteral("Cedar Log"), QStringLiteral("Maple Index")};
        for (qsizetype i = 0; i < names.size(); ++i) {
            CascadedPage page{names.at(i), titles.at(i), {}, std::make_unique<QProcess>(), {}};
            for (const QString &said : what)
                page.lines << page.name + QLatin1Char(' ') + said;
            const QPoint at = secondMonitor.topLeft() + first + QPoint(290 * int(i), 90 * int(i));
            page.process->setProcessEnvironment(host.environment());
            ASSERT_TRUE(startWish(*page.process, QStringLiteral("page.tcl"), script,
                                  QStringList{page.title, QString::number(at.x()), QString::number(at.y())} + page.lines));
            // Where the window manager puts it once it stands where it asked: the frame's
            // corner at `at`, the page inside the frame's side and below its bar.
            ASSERT_TRUE(spinUntil([&] {
                page.client = clientGeometry(page.title);
                return page.client.left() >= at.x() && page.client.left() < at.x() + 20 && page.client.top() > at.y()
                    && page.client.top() < at.y() + 60;
            }, 20000)) << page.title.toStdString() << " at " << page.client.x() << "," << page.client.y();
            cascade.push_back(std::move(page));
        }
    }

    // Closes the pages of showCascade(), the highest first.
    void closeCascade(std::vector<CascadedPage> &cascade)
    {
        for (size_t i = cascade.size(); i-- > 0;)
            closeWindow(std::move(cascade[i].process), cascade[i].title);
    }

    // Starts xfontsel with its frame at `at`; its client window's place once it shows
    // (empty when it does not) in `client`. Its buttons, row of fields and menus are
    // drawn in the face these tests measure its window by (where the family field
    // stands, how long its menu is), named outright rather than left to the first
    // face of that size the server happens to list.
    std::unique_ptr<QProcess> startChooser(QPoint at, QRect &client)
    {
        const QString face = QStringLiteral("-urw-urw gothic-book-r-normal--17-120-100-100-p-0-iso8859-1");
        auto chooser = std::make_unique<QProcess>();
        chooser->setProcessEnvironment(host.environment());
        chooser->start(QStringLiteral("xfontsel"),
                       {QStringLiteral("-geometry"), QStringLiteral("+%1+%2").arg(at.x()).arg(at.y()),
                        QStringLiteral("-xrm"), QStringLiteral("*font: ") + face, QStringLiteral("-xrm"),
                        QStringLiteral("*fontSet: ") + face});
        client = QRect();
        if (chooser->waitForStarted())
            spinUntil([&] { return !(client = clientGeometry(QStringLiteral("xfontsel"))).isEmpty(); }, 20000);
        return chooser;
    }

    // Presses on the family field of xfontsel's row of fields (its client at `client`)
    // and holds the button: the area of its long menu of families once it shows (the
    // tall, narrow window among the root's children that stands by the pressed field;
    // other programs keep windows of that shape unmapped elsewhere), else an empty one.
    // Let go by captureWithMenuHeld(). A press before the program has drawn its row of
    // fields opens nothing, and a starved program may pause halfway through drawing it,
    // long enough to look settled: a press that opens no menu is let go and made again
    // once the window has settled anew.
    QRect holdFamilyMenu(const QRect &client)
    {
        QRect menu;
        for (int attempt = 0; attempt < 3 && menu.isEmpty(); ++attempt) {
            if (attempt > 0)
                host.tool(QStringLiteral("xdotool"), {QStringLiteral("mouseup"), QStringLiteral("1")});
            // Where the window stands now: the window manager may have moved it since.
            const QRect now = clientGeometry(QStringLiteral("xfontsel"));
            const QRect at = now.isEmpty() ? client : now;
            if (settledLook(at).isNull())
                continue;
            const QPoint field = at.topLeft() + QPoint(61, 52);
            if (host.tool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(field.x()),
                                                       QString::number(field.y()), QStringLiteral("mousedown"),
                                                       QStringLiteral("1")})
                    .exitCode
                != 0)
                continue;
            spinUntil([&] {
                static const QRegularExpression geometry(QStringLiteral("(\\d+)x(\\d+)\\+(-?\\d+)\\+(-?\\d+)  \\+"));
                for (const QString &line :
                     windowInfo({QStringLiteral("-root"), QStringLiteral("-children")}).split(QLatin1Char('\n'))) {
                    const QRegularExpressionMatch match = geometry.match(line);
                    const QRect area(match.captured(3).toInt(), match.captured(4).toInt(), match.captured(1).toInt(),
                                     match.captured(2).toInt());
                    if (match.hasMatch() && area.height() > 300 && area.width() < 400
                        && std::abs(area.left() - field.x()) < 100 && std::abs(area.top() - field.y()) < 100) {
                        menu = area;
                        return true;
                    }
                }
                return false;
            }, 20000);
        }
        return menu;
    }

    // Once the second monitor has settled with the menu held at `menu`, captures as
    // captureText() does, keeps a screenshot named `shot` and lets go of the menu;
    // nothing when the screen did not settle or no analysis completed.
    std::optional<QString> captureWithMenuHeld(HostedApp &app, const QRect &menu, const QString &shot)
    {
        std::optional<QString> sent;
        if (!settledLook(menu & secondMonitor).isNull() && !settledLook(secondMonitor).isNull())
            sent = captureText(app);
        screenshot(shot);
        host.tool(QStringLiteral("xdotool"), {QStringLiteral("mouseup"), QStringLiteral("1")});
        return sent;
    }
};

// The lines of `lines` that hold a word of `title` beside other words, or part of it.
QStringList linesMixingTitle(const QStringList &lines, const QString &title)
{
    const QStringList titleWords = test::wordsOf(title);
    QStringList mixed;
    for (const QString &line : lines) {
        const QStringList words = test::wordsOf(line);
        if (words != titleWords
            && std::any_of(words.begin(), words.end(), [&](const QString &word) { return titleWords.contains(word); }))
            mixed.append(line);
    }
    return mixed;
}

// A rectangle as a failure message shows it: width x height + left + top.
std::string rectText(const QRect &rect)
{
    return QStringLiteral("%1x%2+%3+%4").arg(rect.width()).arg(rect.height()).arg(rect.left()).arg(rect.top()).toStdString();
}

// The words of a text, or of lines, on one line: what two readings are compared by.
std::string wordLine(const QString &text)
{
    return test::wordsOf(text).join(QLatin1Char(' ')).toStdString();
}

std::string wordLine(const QStringList &lines)
{
    return wordLine(lines.join(QLatin1Char('\n')));
}

// The words of each line on a line of their own: what two readings are compared by
// line for line.
std::vector<std::string> wordLines(const QStringList &lines)
{
    std::vector<std::string> each;
    std::transform(lines.begin(), lines.end(), std::back_inserter(each),
                   [](const QString &line) { return wordLine(line); });
    return each;
}

// Whether `line` reads, word for word, as one of `lines`.
bool readsAsOneOf(const QString &line, const QStringList &lines)
{
    const QStringList words = test::wordsOf(line);
    return std::any_of(lines.begin(), lines.end(), [&](const QString &other) { return test::wordsOf(other) == words; });
}

// The lines sent but the title: those that read as one of `pageAlone` (the page's),
// and the rest, each in their order.
struct PageAndRest {
    QStringList page;
    QStringList rest;
};

PageAndRest pageAndRest(const QStringList &lines, const QString &title, const QStringList &pageAlone)
{
    PageAndRest split;
    for (const QString &line : lines) {
        if (line != title)
            (readsAsOneOf(line, pageAlone) ? split.page : split.rest).append(line);
    }
    return split;
}

// A page with room under the bar: its lines (topRowPageLines()) start `room` + 20
// pixels below its top.
QImage roomyPage(int room = 20)
{
    QImage page(640, room + 180, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    test::drawTopRowPageLines(painter, room, false);
    return page;
}

// A page whose first row, a tool bar of words on a grey band, touches the page's top
// and runs across its whole width, as one right under a window's title bar does; a
// few lines below it. The row's words, then the lines, in `drawn`.
QImage toolBarPage(QStringList &drawn)
{
    QImage page(640, 200, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.fillRect(QRect(0, 0, page.width(), 26), QColor(0xeef0f2));
    painter.setPen(QColor(0x1f2328));
    painter.setFont(test::fixtureFont(14, false, true));
    const QStringList row = {QStringLiteral("Back"),  QStringLiteral("Forward"), QStringLiteral("Reload"),
                             QStringLiteral("Home"),  QStringLiteral("Print"),   QStringLiteral("Share"),
                             QStringLiteral("Tools"), QStringLiteral("Help")};
    for (int i = 0; i < row.size(); ++i)
        painter.drawText(QRect(12 + i * 78, 0, 76, 26), Qt::AlignLeft | Qt::AlignVCenter, row.at(i));
    test::drawTopRowPageLines(painter, 26, false);
    drawn = QStringList{row.join(QLatin1Char(' '))} + test::topRowPageLines();
    return page;
}

TEST_P(WindowTitleTest, TheTextSentBeginsWithTheWindowsTitleAndNothingOfItsBarsIconOrButtons)
{
    const std::unique_ptr<HostedApp> app = startSignedIn(setup(), QStringLiteral("Registered global shortcut"));
    const QString title = QStringLiteral("Backup Report");
    const std::unique_ptr<QProcess> viewer =
        host.showImage(test::edgeToEdgePageScreen(), secondMonitor.topLeft() + QPoint(60, 80), title);
    ASSERT_TRUE(viewer);
    host.pointAt(secondMonitor.center());
    ASSERT_TRUE(pressShortcut(*app)) << app->log().toStdString();
    ASSERT_TRUE(spinUntil([&] { return !host.analyzeRequests().empty(); }, 30000)) << app->log().toStdString();
    const QString sent = host.analyzeRequests().front().value(QStringLiteral("screen_text")).toString();
    screenshot(QStringLiteral("title-") + windowManagerTheme());
    EXPECT_EQ(sent.section(QLatin1Char('\n'), 0, 0).toStdString(), title.toStdString()) << sent.toStdString();
    // The page below it, every line in order.
    const QStringList missing = missingInOrder(sent.section(QLatin1Char('\n'), 1), test::raggedPageLines());
    EXPECT_LE(missing.size(), 2) << missing.join(QLatin1Char(' ')).toStdString() << "\n" << sent.toStdString();
}

TEST_P(WindowTitleTest, TheRowRightUnderTheBarIsReadWholeRightAfterTheTitle)
{
    // A menu bar, bordered buttons and a tab strip touching the bottom of the bar, in a
    // window and in one maximised: the title alone, then the row, whole, then the page.
    const std::unique_ptr<HostedApp> app = startSignedIn(setup(), QStringLiteral("Registered global shortcut"));
    const QString title = QStringLiteral("Notes Editor");
    // A button's border may be read as a bar between its words.
    const auto rowOf = [](QString line) {
        return test::wordsOf(line.replace(QLatin1Char('|'), QLatin1Char(' '))).join(QLatin1Char(' ')).toStdString();
    };
    for (const test::TopRowPage &page : test::topRowPages()) {
        for (const bool maximised : {false, true}) {
            const std::string name = std::string(page.name) + (maximised ? ", maximised" : "");
            const QImage drawn = page.draw(false);
            std::unique_ptr<QProcess> viewer;
            std::unique_ptr<test::ForeignXWindow> window;
            if (!maximised) {
                viewer = host.showImage(drawn, secondMonitor.topLeft() + QPoint(60, 80), title);
                ASSERT_TRUE(viewer) << name;
            } else {
                // An image viewer stretches its picture to the window it is made to
                // fill: a window of the test's own shows the page at its corner on a
                // ground as large as the monitor, whatever size it is given.
                QImage ground(secondMonitor.size(), QImage::Format_RGB32);
                ground.fill(Qt::white);
                QPainter(&ground).drawImage(0, 0, drawn);
                window = std::make_unique<test::ForeignXWindow>(QRect(secondMonitor.topLeft() + QPoint(60, 80), drawn.size()),
                                                                ground, host.x().display().toLocal8Bit(), title);
                ASSERT_TRUE(spinUntil([&] { return !clientGeometry(title).isEmpty(); }, 10000)) << name;
                // Onto the second monitor (the window manager places a new window where
                // it likes), then maximised there.
                const QPoint at = secondMonitor.topLeft() + QPoint(60, 80);
                ASSERT_TRUE(askWindowManager({QStringLiteral("-r"), title, QStringLiteral("-e"),
                                              QStringLiteral("0,%1,%2,-1,-1").arg(at.x()).arg(at.y())}));
                ASSERT_TRUE(spinUntil([&] { return secondMonitor.contains(clientGeometry(title).topLeft()); }, 10000))
                    << name;
                ASSERT_TRUE(askWindowManager(
                    {QStringLiteral("-r"), title, QStringLiteral("-b"), QStringLiteral("add,maximized_vert,maximized_horz")}));
                // The frame fills the monitor once the window manager has laid it out.
                ASSERT_TRUE(spinUntil([&] {
                    const QRect client = clientGeometry(title);
                    return client.left() == secondMonitor.left() && client.width() == secondMonitor.width()
                        && showsAsDrawn(host.screenImage(), QRect(client.topLeft(), drawn.size()), drawn);
                }, 10000)) << name;
            }
            host.pointAt(secondMonitor.center());
            const std::optional<QString> sent = captureText(*app);
            ASSERT_TRUE(sent) << app->log().toStdString();
            screenshot(QStringLiteral("title-row-%1-%2%3")
                           .arg(windowManagerTheme(), QString::fromLatin1(page.name).replace(QLatin1Char(' '), QLatin1Char('-')),
                                maximised ? QStringLiteral("-maximised") : QString()));
            const QStringList lines = sent->split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            ASSERT_GE(lines.size(), 2) << name << ":\n" << sent->toStdString();
            EXPECT_EQ(lines.at(0).toStdString(), title.toStdString()) << name << ":\n" << sent->toStdString();
            EXPECT_EQ(rowOf(lines.at(1)), rowOf(page.rowWords.join(QLatin1Char(' ')))) << name << ":\n" << sent->toStdString();
            const QStringList missing = missingInOrder(lines.mid(2).join(QLatin1Char('\n')), page.lines);
            EXPECT_LE(missing.size(), 2) << name << ": " << missing.join(QLatin1Char(' ')).toStdString() << "\n"
                                         << sent->toStdString();
            if (viewer) {
                closeWindow(std::move(viewer), title);
            } else {
                window.reset();
                ASSERT_TRUE(spinUntil([&] { return clientGeometry(title).isEmpty(); }, 10000)) << name;
            }
        }
    }
}

TEST_P(WindowTitleTest, ARowOfBorderedButtonsFromTheWindowsLeftEdgeIsReadRightAfterTheTitle)
{
    // A page whose first row, right under the bar, is a row of buttons each in a
    // border of its own, the first one's border against the window's frame: the title
    // alone, then the row, whole, then the page.
    const std::unique_ptr<HostedApp> app = startSignedIn(setup(), QStringLiteral("Registered global shortcut"));
    const QString title = QStringLiteral("Notes Editor");
    const test::TopRowPage &page = test::boxedButtonsPage();
    // A button's border may be read as a bracket or a bar beside its word; the first
    // word, its border against the window's frame, as a letter or two otherwise: the
    // row is its words after the first, and as many of them.
    const auto rowOf = [](QString line) {
        for (const QChar border : {QLatin1Char('|'), QLatin1Char('['), QLatin1Char(']')})
            line.replace(border, QLatin1Char(' '));
        const QStringList words = test::wordsOf(line);
        return std::to_string(words.size()) + ": " + words.mid(1).join(QLatin1Char(' ')).toStdString();
    };
    std::unique_ptr<QProcess> viewer = host.showImage(page.draw(false), secondMonitor.topLeft() + QPoint(60, 80), title);
    ASSERT_TRUE(viewer);
    host.pointAt(secondMonitor.center());
    const std::optional<QString> sent = captureText(*app);
    ASSERT_TRUE(sent) << app->log().toStdString();
    screenshot(QStringLiteral("title-boxed-buttons-") + windowManagerTheme());
    const QStringList lines = sent->split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2) << sent->toStdString();
    EXPECT_EQ(lines.at(0).toStdString(), title.toStdString()) << sent->toStdString();
    EXPECT_EQ(rowOf(lines.at(1)), rowOf(page.rowWords.join(QLatin1Char(' ')))) << sent->toStdString();
    EXPECT_TRUE(missingInOrder(lines.mid(2).join(QLatin1Char('\n')), page.lines).isEmpty()) << sent->toStdString();
    closeWindow(std::move(viewer), title);
}

TEST_P(WindowTitleTest, WhatShowsOverABarIsReadAsItShowsWhereverItStands)
{
    // A tooltip, a window the window manager does not list, over the bar of a window
    // whose first row (a table's header) lies right under the bar: over the bar's left
    // end (where a left-aligned title stands), its middle or its right end, staying
    // inside the bar or reaching a few pixels into the header row. The title is a line
    // of its own, the tooltip's words are one too, as they are read with room around
    // the tooltip, and the page loses no word that the window alone gives.
    const std::unique_ptr<HostedApp> app = startSignedIn(setup(), QStringLiteral("Registered global shortcut"));
    const QString title = QStringLiteral("Inventory Table");
    ShownPage shown;
    ASSERT_NO_FATAL_FAILURE(
        showPageAndReadItAlone(*app, test::tablePage().draw(false), title, test::tablePage().lines, shown));
    const QRect &client = shown.client;
    const QStringList &pageAlone = shown.lines;

    // How the tooltip looks and how it is read with room around it, shown first on the
    // plain desktop below the window, once it has drawn (two screens alike, not the
    // desktop's ground alone).
    Popup first = showTooltip(QPoint(client.left() + 100, client.bottom() + 80));
    ASSERT_FALSE(first.area.isEmpty());
    const QImage tip = settledLook(first.area);
    ASSERT_FALSE(tip.isNull());
    const std::optional<QString> withTip = captureText(*app);
    ASSERT_TRUE(withTip) << app->log().toStdString();
    QStringList tipAlone = withTip->split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    tipAlone.removeIf([&](const QString &line) { return line == title || pageAlone.contains(line); });
    ASSERT_EQ(tipAlone.size(), 1) << withTip->toStdString();
    // Its first word, in a thin font beside the scroll bar's stub, is read one way or
    // another wherever it stands; the line is its words alone.
    const QStringList tipWords = test::wordsOf(tipAlone.front());
    const auto isTipLine = [&](const QString &line) {
        const QStringList words = test::wordsOf(line);
        return words.size() == tipWords.size() && words.mid(1) == tipWords.mid(1);
    };
    ASSERT_EQ(tipWords.mid(1), QStringList({QStringLiteral("says"), QStringLiteral("hello")})) << withTip->toStdString();
    closePopup(first);

    enum Place { leftEnd, middle, rightEnd };
    const struct {
        const char *name;
        Place place;
        int reach; // how far below the bar the tooltip's lower edge lies
    } spots[] = {
        {"left-end-inside", leftEnd, -2}, {"left-end-into-row", leftEnd, 3}, {"middle-inside", middle, -2},
        {"middle-into-row", middle, 3},   {"right-end-inside", rightEnd, -2}, {"right-end-into-row", rightEnd, 3},
    };
    for (const auto &spot : spots) {
        const int x = spot.place == leftEnd ? client.left() - 100
                    : spot.place == middle  ? client.center().x() + 10
                                            : client.right() - 120;
        const QRect tipArea(QPoint(x, client.top() + spot.reach - tip.height()), tip.size());
        Popup tooltip = showTooltip(tipArea.topLeft());
        ASSERT_EQ(tooltip.area, tipArea) << spot.name;
        const std::optional<QString> sent = captureOnceShown(
            *app, tipArea, tip, QStringLiteral("title-tooltip-%1-%2").arg(windowManagerTheme(), QString::fromLatin1(spot.name)));
        ASSERT_TRUE(sent) << spot.name << "\n" << app->log().toStdString();
        const QStringList lines = sent->split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        EXPECT_TRUE(lines.contains(title)) << spot.name << ":\n" << sent->toStdString();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), isTipLine))
            << spot.name << ", the tooltip alone read \"" << tipAlone.front().toStdString() << "\":\n" << sent->toStdString();
        QStringList page;
        std::copy_if(lines.begin(), lines.end(), std::back_inserter(page), [&](const QString &line) {
            return line != title && !isTipLine(line);
        });
        const QStringList missing = missingInOrder(page.join(QLatin1Char('\n')), pageAlone);
        EXPECT_TRUE(missing.isEmpty()) << spot.name << ": " << missing.join(QLatin1Char(' ')).toStdString() << "\n"
                                       << sent->toStdString();
        closePopup(tooltip);
    }
    closeWindow(std::move(shown.window), title);
}

TEST_P(WindowTitleTest, ACoveredWindowsTitleStandsAlone)
{
    const std::unique_ptr<HostedApp> app = startSignedIn(setup(), QStringLiteral("Registered global shortcut"));
    const QString lowerTitle = QStringLiteral("Inventory Table");
    const test::TopRowPage &menuPage = test::topRowPages().at(1);
    std::unique_ptr<QProcess> lower =
        host.showImage(menuPage.draw(false), secondMonitor.topLeft() + QPoint(60, 200), lowerTitle);
    ASSERT_TRUE(lower);
    const QRect client = clientGeometry(lowerTitle);
    ASSERT_FALSE(client.isEmpty());
    host.pointAt(secondMonitor.center());

    // A window over the right part of the first, reaching above its bar: the lower
    // window's title is a line of its own beside the upper window's page.
    QImage page(520, 320, QImage::Format_RGB32);
    page.fill(Qt::white);
    QStringList upperLines;
    {
        QPainter painter(&page);
        painter.setPen(QColor(0x1f2328));
        painter.setFont(test::fixtureFont(15));
        upperLines = test::drawWrapped(painter, QRect(10, 8, 500, 300), test::proseWords(60, 5), 24);
    }
    const QString upperTitle = QStringLiteral("Reading Notes");
    std::unique_ptr<QProcess> upper =
        host.showImage(page, QPoint(client.left() + client.width() * 3 / 4, client.top() - 120), upperTitle);
    ASSERT_TRUE(upper);
    const std::optional<QString> sent = captureText(*app);
    ASSERT_TRUE(sent) << app->log().toStdString();
    screenshot(QStringLiteral("title-covered-") + windowManagerTheme());
    const QStringList lines = sent->split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_TRUE(lines.contains(lowerTitle)) << sent->toStdString();
    for (const QString &line : lines) {
        if (line.contains(lowerTitle)) {
            EXPECT_EQ(line.toStdString(), lowerTitle.toStdString()) << sent->toStdString();
        }
    }
    EXPECT_LE(missingInOrder(*sent, upperLines).size(), 3) << sent->toStdString();
    closeWindow(std::move(upper), upperTitle);
    closeWindow(std::move(lower), lowerTitle);
}

TEST_P(WindowTitleTest, AToolkitsMenuOverABarIsReadWhole)
{
    // Menus of two toolkits in three looks, framed close around their items, each
    // over a window's bar at its left end (over a left-aligned title), its middle or
    // its right end, reaching a few pixels into the page: one with room under the bar,
    // or a table whose header row touches it. Over a bar each item is a line of its
    // own, word for word, the window's title is a line of its own, and the page loses
    // no line that the window alone gives.
    const std::unique_ptr<HostedApp> app = startSignedIn(setup(), QStringLiteral("Registered global shortcut"));
    host.pointAt(secondMonitor.center());
    // How each menu looks once drawn, on the plain desktop.
    std::map<MenuLook, QImage> looks;
    ASSERT_NO_FATAL_FAILURE(lookOfEachMenu(looks));

    // Each menu over both pages, and each end of a bar and its middle over each page.
    const QImage roomy = roomyPage();
    enum Place { leftEnd, middle, rightEnd };
    struct Spot {
        const char *name;
        MenuLook look;
        Place place;
    };
    const struct {
        QString title;
        QImage page;
        QStringList lines;
        std::vector<Spot> spots;
    } windows[] = {
        {QStringLiteral("Event Planning"), roomy, test::topRowPageLines(),
         {{"fusion-left-end-roomy", MenuLook::qtFusion, leftEnd},
          {"windows-middle-roomy", MenuLook::qtWindows, middle},
          {"tk-right-end-roomy", MenuLook::tk, rightEnd}}},
        {QStringLiteral("Inventory Table"), test::tablePage().draw(false), test::tablePage().lines,
         {{"fusion-middle-table", MenuLook::qtFusion, middle},
          {"windows-right-end-table", MenuLook::qtWindows, rightEnd},
          {"tk-left-end-table", MenuLook::tk, leftEnd}}},
    };
    for (const auto &window : windows) {
        const QString &title = window.title;
        ShownPage shown;
        ASSERT_NO_FATAL_FAILURE(showPageAndReadItAlone(*app, window.page, title, window.lines, shown));
        const QRect &client = shown.client;
        const QStringList &pageAlone = shown.lines;

        for (const Spot &spot : window.spots) {
            const QImage &seen = looks[spot.look];
            const QSize size = seen.size();
            // At the left end it hides the bar's first 40 pixels: the icon, and the
            // first letters of a title that stands at the left.
            const int x = spot.place == leftEnd ? client.left() + 40 - size.width()
                        : spot.place == middle  ? client.center().x() + 10
                                                : client.right() - 60;
            const QRect area(QPoint(x, client.top() + 3 - size.height()), size);
            Popup menu = showMenu(spot.look, area.topLeft());
            ASSERT_EQ(menu.area, area) << spot.name;
            const std::optional<QString> sent = captureOnceShown(
                *app, area, seen, QStringLiteral("title-menu-%1-%2").arg(windowManagerTheme(), QString::fromLatin1(spot.name)));
            ASSERT_TRUE(sent) << spot.name << "\n" << app->log().toStdString();
            const QStringList lines = sent->split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            // Some of the title shows wherever the menu stands.
            EXPECT_TRUE(lines.contains(title)) << spot.name << ":\n" << sent->toStdString();
            EXPECT_TRUE(linesMixingTitle(lines, title).isEmpty()) << spot.name << ":\n" << sent->toStdString();
            // A line that reads as one of the page alone is the page's; every other
            // line but the title is the menu's: its items, each a line of its own.
            const auto [page, rest] = pageAndRest(lines, title, pageAlone);
            const QStringList missing = missingInOrder(page.join(QLatin1Char('\n')), pageAlone);
            EXPECT_TRUE(missing.isEmpty()) << spot.name << ": " << missing.join(QLatin1Char(' ')).toStdString() << "\n"
                                           << sent->toStdString();
            EXPECT_EQ(wordLines(rest), wordLines(menuItems())) << spot.name << ":\n" << sent->toStdString();
            closePopup(menu);
        }
        closeWindow(std::move(shown.window), title);
    }
}

TEST_P(WindowTitleTest, APopupOverABarIsReadInItsWindowsPlaceWhateverStandsAboveIt)
{
    // A table window that alone reads column by column, and above it, apart from it,
    // another window's text. A menu over the table window's bar at its left end (Qt's,
    // with a shortcut beside each item), its middle (Qt's in the Windows style, and
    // GTK's) and its right end (Tk's, and GTK's tooltip), reaching a few pixels into
    // the page. What stands above comes first; then the title alone, the page, as the
    // window reads with nothing above it, and the popup's lines, each item on a line
    // with its shortcut.
    const std::unique_ptr<HostedApp> app = startSignedIn(setup(), QStringLiteral("Registered global shortcut"));
    host.pointAt(secondMonitor.center());
    // The fixture's four items, each with its shortcut.
    const QStringList withShortcuts = test::menuItemsWithShortcuts(QLatin1Char('\t')).mid(0, menuItems().size());
    enum Place { leftEnd, middle, rightEnd };
    const struct {
        const char *name;
        MenuLook look;
        QStringList items;
        Place place;
    } spots[] = {
        {"fusion-shortcuts-left-end", MenuLook::qtFusion, withShortcuts, leftEnd},
        {"windows-middle", MenuLook::qtWindows, menuItems(), middle},
        {"tk-right-end", MenuLook::tk, menuItems(), rightEnd},
        {"gtk-middle", MenuLook::gtk, menuItems(), middle},
        {"gtk-tooltip-right-end", MenuLook::gtkTooltip, itemsOf(MenuLook::gtkTooltip), rightEnd},
    };
    // How each menu looks once drawn, on the plain desktop.
    std::vector<QImage> looks;
    for (const auto &spot : spots) {
        Popup menu = showMenu(spot.look, secondMonitor.topLeft() + QPoint(100, 300), spot.items);
        ASSERT_FALSE(menu.area.isEmpty()) << spot.name << ": exit " << menu.process->exitCode() << " "
                                          << menu.process->readAllStandardError().toStdString();
        looks.push_back(settledLook(menu.area));
        ASSERT_FALSE(looks.back().isNull()) << spot.name;
        closePopup(menu);
    }

    const QString title = QStringLiteral("Inventory Table");
    ShownPage shown;
    ASSERT_NO_FATAL_FAILURE(
        showPageAndReadItAlone(*app, test::inventoryTablePage(), title, test::inventoryTableByColumns(), shown));
    const QRect &client = shown.client;
    const QStringList &pageAlone = shown.lines;
    ASSERT_TRUE(missingInOrder(pageAlone.join(QLatin1Char('\n')), test::inventoryTableByColumns()).isEmpty());

    QImage note(360, 60, QImage::Format_RGB32);
    note.fill(QColor(0xf6f6f6));
    const QStringList noteLines{QStringLiteral("Saved to the cloud drive"), QStringLiteral("three files changed")};
    {
        QPainter painter(&note);
        painter.setPen(QColor(0x202020));
        painter.setFont(test::fixtureFont(15));
        painter.drawText(12, 24, noteLines.at(0));
        painter.drawText(12, 48, noteLines.at(1));
    }
    const QString aboveTitle = QStringLiteral("Sync Status");
    std::unique_ptr<QProcess> above = host.showImage(note, client.topLeft() + QPoint(40, -client.top() + 20), aboveTitle);
    ASSERT_TRUE(above);
    const QRect aboveClient = clientGeometry(aboveTitle);
    ASSERT_FALSE(aboveClient.isEmpty());
    // What stands above, then the window as it reads alone.
    const auto check = [&](const QString &sent, const QStringList &items, const std::string &name) {
        const QStringList lines = sent.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const qsizetype titleAt = lines.indexOf(title);
        ASSERT_GE(titleAt, 0) << name << ":\n" << sent.toStdString();
        EXPECT_TRUE(linesMixingTitle(lines, title).isEmpty()) << name << ":\n" << sent.toStdString();
        EXPECT_EQ(wordLine(lines.mid(0, titleAt)), wordLine(QStringList{aboveTitle} + noteLines))
            << name << ":\n" << sent.toStdString();
        ASSERT_GE(lines.size(), titleAt + 1 + items.size()) << name << ":\n" << sent.toStdString();
        QStringList shownItems;
        for (const QString &item : items)
            shownItems.append(QString(item).replace(QLatin1Char('\t'), QLatin1Char(' ')));
        const test::WindowAndPopupLines window = test::windowAndPopupLines(lines.mid(titleAt), 1, items.size());
        EXPECT_EQ(wordLines(window.popup), wordLines(shownItems)) << name << ":\n" << sent.toStdString();
        EXPECT_EQ(wordLines(window.page), wordLines(pageAlone))
            << name << ":\n" << sent.toStdString() << "\nalone:\n" << pageAlone.join(QLatin1Char('\n')).toStdString();
    };
    const std::optional<QString> withAbove = captureText(*app);
    ASSERT_TRUE(withAbove) << app->log().toStdString();
    screenshot(QStringLiteral("title-above-") + windowManagerTheme());
    check(*withAbove, {}, "nothing over the bar");

    for (size_t i = 0; i < std::size(spots); ++i) {
        const auto &spot = spots[i];
        const QSize size = looks[i].size();
        const int x = spot.place == leftEnd ? client.left() + 40 - size.width()
                    : spot.place == middle  ? client.center().x() + 10
                                            : client.right() - 60;
        const QRect area(QPoint(x, client.top() + 3 - size.height()), size);
        ASSERT_GT(area.top(), aboveClient.bottom() + 8) << spot.name << ": the window above stands apart from the menu";
        Popup menu = showMenu(spot.look, area.topLeft(), spot.items);
        ASSERT_EQ(menu.area, area) << spot.name;
        const std::optional<QString> sent = captureOnceShown(
            *app, area, looks[i], QStringLiteral("title-above-%1-%2").arg(windowManagerTheme(), QString::fromLatin1(spot.name)));
        ASSERT_TRUE(sent) << spot.name << "\n" << app->log().toStdString();
        check(*sent, spot.items, spot.name);
        closePopup(menu);
    }
    closeWindow(std::move(above), aboveTitle);
    closeWindow(std::move(shown.window), title);
}

TEST_P(WindowTitleTest, WhatShowsThroughATranslucentPopupsMarginIsReadAsIfNothingLayOverIt)
{
    // Under a compositing manager, a popup of a 32-bit visual with a see-through margin
    // around its box, as GTK draws its menus and tooltips with their shadows, names the
    // margin (_GTK_FRAME_EXTENTS). Its box stands over the window's bar beside the
    // title, its margin over the title's first letters and the upper half of the tool
    // bar right under the bar: clear, or darkened by a shadow as toolkits draw one,
    // strongest next to the box and fading outwards. What shows through the margin is
    // the bar's and the page's: the title and the row are read whole, the popup's words
    // are a line of their own, and the page reads as it does alone.
    ASSERT_TRUE(host.x().startCompositor());
    const std::unique_ptr<HostedApp> app = startSignedIn(setup(), QStringLiteral("Registered global shortcut"));
    const QString title = QStringLiteral("Inventory Table");
    QStringList drawn;
    const QImage page = toolBarPage(drawn);
    ShownPage shown;
    ASSERT_NO_FATAL_FAILURE(showPageAndReadItAlone(*app, page, title, drawn, shown));
    const QRect &client = shown.client;
    const QStringList &pageAlone = shown.lines;
    ASSERT_TRUE(readsAsOneOf(drawn.front(), pageAlone)) << pageAlone.join(QLatin1Char('\n')).toStdString();

    // No bar of these themes is taller than 24 pixels.
    const QRect titleArea = titleColumns(title, QRect(client.left(), client.top() - 24, client.width(), 24));
    ASSERT_FALSE(titleArea.isEmpty());
    constexpr int margin = 20;
    const QImage tip = test::tooltipImage();
    const QRect box(QPoint(titleArea.left() - 2 - tip.width(), client.top() - 6 - tip.height()), tip.size());
    const QRect popupArea = box.adjusted(-margin, -margin, margin, margin);
    const struct {
        const char *name;
        double strength;
    } shadows[] = {{"clear", 0}, {"shadow", 0.3}};
    for (const auto &shadow : shadows) {
        SCOPED_TRACE(shadow.name);
        const QImage popup = test::shadowedPopupImage(tip, margin, {margin, shadow.strength, QPoint(0, 2)});
        const test::ForeignXWindow translucent(popupArea, popup, host.x().display().toLocal8Bit(), {},
                                               QMargins(margin, margin, margin, margin));
        ASSERT_TRUE(translucent.isShown());
        // The compositor draws the popup whole: once its box shows, so does what shows
        // through its margin, blended as the compositor blends it.
        const std::optional<QString> sent = captureOnceShown(
            *app, box, tip,
            QStringLiteral("title-translucent-popup-%1-%2").arg(windowManagerTheme(), QString::fromLatin1(shadow.name)));
        ASSERT_TRUE(sent) << app->log().toStdString();
        const QStringList lines = sent->split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        EXPECT_TRUE(lines.contains(title)) << sent->toStdString();
        EXPECT_TRUE(linesMixingTitle(lines, title).isEmpty()) << sent->toStdString();
        const auto isTipLine = [](const QString &line) { return test::wordsOf(line) == test::wordsOf(test::tooltipText()); };
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), isTipLine)) << sent->toStdString();
        QStringList rest;
        std::copy_if(lines.begin(), lines.end(), std::back_inserter(rest),
                     [&](const QString &line) { return line != title && !isTipLine(line); });
        EXPECT_TRUE(readsAsOneOf(drawn.front(), rest)) << sent->toStdString();
        EXPECT_EQ(wordLine(rest), wordLine(pageAlone))
            << "alone:\n" << pageAlone.join(QLatin1Char('\n')).toStdString() << "\nunder the popup:\n" << sent->toStdString();
    }
    closeWindow(std::move(shown.window), title);
}

TEST_P(WindowTitleTest, AWindowAsLargeAsAPageOverABarKeepsItsColumnsApart)
{
    // An override-redirect window as large as a page (another program's full view of a
    // document) over all but the left end of a window, its bar too: its two columns are
    // read as the same window reads alone on the plain desktop, left column, then right
    // column, never joined across the gutter, and the title of the window below, where
    // any of it shows, is a line of its own.
    const std::unique_ptr<HostedApp> app = startSignedIn(setup(), QStringLiteral("Registered global shortcut"));
    host.pointAt(secondMonitor.center());
    QImage large(1200, 800, QImage::Format_RGB32);
    large.fill(Qt::white);
    QPainter(&large).drawImage(40, 80, test::twoColumnScreen());
    const QRect largeArea(secondMonitor.topLeft() + QPoint(80, 0), large.size());
    const QByteArray display = host.x().display().toLocal8Bit();
    auto over = std::make_unique<test::ForeignXWindow>(largeArea, large, display);
    ASSERT_TRUE(spinUntil([&] { return showsAsDrawn(host.screenImage(), largeArea, large); }, 10000));
    const std::optional<QString> alone = captureText(*app);
    ASSERT_TRUE(alone) << app->log().toStdString();
    ASSERT_TRUE(missingInOrder(*alone, test::leftColumnLines() + test::rightColumnLines()).isEmpty())
        << alone->toStdString();
    const QStringList aloneLines = alone->split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    over.reset();
    ASSERT_TRUE(spinUntil([&] { return rootChildAt(largeArea.topLeft()).isEmpty(); }, 10000));

    // Below it, a window of two columns of other words: of it only the bar's left end
    // and the page's blank margin show.
    QImage lowerPage(760, 300, QImage::Format_RGB32);
    lowerPage.fill(Qt::white);
    {
        QPainter painter(&lowerPage);
        painter.setPen(Qt::black);
        painter.setFont(test::fixtureFont(20));
        const char *rows[][2] = {{"ferries leave at noon", "lanterns hang by doors"},
                                 {"cargo waits on piers", "gulls circle the masts"},
                                 {"nets dry in sunlight", "tides turn at dusk"}};
        for (int row = 0; row < 3; ++row) {
            painter.drawText(80, 60 + row * 46, QString::fromLatin1(rows[row][0]));
            painter.drawText(420, 60 + row * 46, QString::fromLatin1(rows[row][1]));
        }
    }
    const QString lowerTitle = QStringLiteral("Harbour Schedule");
    std::unique_ptr<QProcess> lower = host.showImage(lowerPage, secondMonitor.topLeft() + QPoint(20, 120), lowerTitle);
    ASSERT_TRUE(lower);
    over = std::make_unique<test::ForeignXWindow>(largeArea, large, display);
    const std::optional<QString> sent =
        captureOnceShown(*app, largeArea, large, QStringLiteral("title-large-popup-") + windowManagerTheme());
    ASSERT_TRUE(sent) << app->log().toStdString();
    QStringList lines = sent->split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_TRUE(linesMixingTitle(lines, lowerTitle).isEmpty()) << sent->toStdString();
    lines.removeAll(lowerTitle);
    // No line holds words of both columns.
    const QStringList leftWords = test::wordsOf(test::leftColumnLines());
    const QStringList rightWords = test::wordsOf(test::rightColumnLines());
    const auto holdsWordOnlyOf = [](const QStringList &words, const QStringList &column, const QStringList &other) {
        return std::any_of(words.begin(), words.end(),
                           [&](const QString &word) { return column.contains(word) && !other.contains(word); });
    };
    QStringList joined;
    for (const QString &line : lines) {
        const QStringList words = test::wordsOf(line);
        if (holdsWordOnlyOf(words, leftWords, rightWords) && holdsWordOnlyOf(words, rightWords, leftWords))
            joined.append(line);
    }
    EXPECT_TRUE(joined.isEmpty()) << joined.join(QLatin1Char('\n')).toStdString() << "\nin:\n" << sent->toStdString();
    const QStringList missing = missingInOrder(lines.join(QLatin1Char('\n')), aloneLines);
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1Char(' ')).toStdString() << "\nalone:\n" << alone->toStdString()
                                   << "\nover the bar:\n" << sent->toStdString();
    over.reset();
    closeWindow(std::move(lower), lowerTitle);
}

// A page of `lines` 26 pixels apart on white, 15 px text from `indents` (12 where
// none is given), and where each line lies on the page.
struct DrawnPage {
    QImage image;
    QStringList lines;
    std::vector<QRect> areas;
};

DrawnPage drawnPage(QSize size, const QStringList &lines, const std::vector<int> &indents = {})
{
    DrawnPage page{QImage(size, QImage::Format_RGB32), lines, {}};
    page.image.fill(Qt::white);
    QPainter painter(&page.image);
    painter.setPen(QColor(0x202020));
    painter.setFont(test::fixtureFont(15));
    const QFontMetrics metrics(painter.font());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int indent = size_t(i) < indents.size() ? indents[size_t(i)] : 12;
        const int baseline = 24 + 26 * int(i);
        painter.drawText(indent, baseline, lines.at(i));
        page.areas.emplace_back(indent, baseline - metrics.ascent(), metrics.horizontalAdvance(lines.at(i)),
                                metrics.height());
    }
    return page;
}

std::unique_ptr<QProcess> WindowTitleTest::showFocusHolder()
{
    return host.showImage(drawnPage(QSize(200, 60), {QStringLiteral("Elsewhere")}).image,
                          firstMonitor.topLeft() + QPoint(100, 100), focusHolderTitle);
}

TEST_P(WindowTitleTest, WindowsOverEachOtherAreEachReadWholeAsTheyShow)
{
    // Windows as real desktops stand: side by side; one whose bar's left end a higher
    // window hides, a third beside it; a page, a program over its lower right part
    // with a menu open that hangs down over a second page partly under the program,
    // the first page's lines running on under the program level with its rows; a
    // window whose bar two higher windows hide wholly, a fourth beside it. Each
    // window's title alone, then every line of its page that shows whole, in order,
    // then the menu of the window it opened in; the window whose bar stands higher
    // first; no word of one window in another's part. A window whose bar does not show is read
    // without its title, what shows of its page one block where what shows of it begins.
    const std::unique_ptr<HostedApp> app = startSignedIn(setup(), QStringLiteral("Registered global shortcut"));
    host.pointAt(secondMonitor.center());
    struct Window {
        QString title;
        QPoint at; // on the second monitor
        DrawnPage page;
        bool barHidden = false; // higher windows hide its bar wholly
    };
    const DrawnPage westPage = drawnPage(QSize(520, 200), {QStringLiteral("Engineering shipped four features"),
                                                          QStringLiteral("Support answered tickets quickly"),
                                                          QStringLiteral("Marketing planned seven campaigns")});
    const DrawnPage eastPage = drawnPage(QSize(520, 200), {QStringLiteral("Gardeners planted tulips beside"),
                                                          QStringLiteral("Bakers sold croissants before"),
                                                          QStringLiteral("Drivers delivered parcels through")});
    const QStringList longLines = {
        QStringLiteral("Finance reviewed quarterly budgets with partners today"),
        QStringLiteral("Operations moved warehouse inventory northward again"),
        QStringLiteral("Research published twelve papers about batteries"),
        QStringLiteral("Legal approved contracts covering overseas offices"),
        QStringLiteral("Design refreshed colours across mobile screens"),
        QStringLiteral("Security rotated passwords protecting customer accounts"),
        QStringLiteral("Hiring welcomed nineteen engineers joining product teams"),
        QStringLiteral("Training covered onboarding sessions for newcomers"),
        QStringLiteral("Facilities repaired heating systems downstairs yesterday"),
        QStringLiteral("Procurement ordered laptops monitors keyboards"),
        QStringLiteral("Analytics measured retention across cohorts"),
        QStringLiteral("Localisation translated manuals into Portuguese"),
    };
    const DrawnPage underPage = drawnPage(QSize(700, 360), longLines);
    const DrawnPage overPage = drawnPage(QSize(300, 160), {QStringLiteral("Musicians rehearsed"),
                                                          QStringLiteral("symphonies until"),
                                                          QStringLiteral("midnight yesterday")});
    const DrawnPage thirdPage = drawnPage(QSize(260, 150), {QStringLiteral("Farmers harvested"),
                                                           QStringLiteral("pumpkins from"), QStringLiteral("muddy fields")});
    const DrawnPage programPage = drawnPage(
        QSize(520, 220),
        {QStringLiteral("quit select"), QStringLiteral("-fndry-fmly-wght-slant-sWdth-adstyl"), QStringLiteral("sample glyphs"),
         QStringLiteral("jumpy zebras"), QStringLiteral("quartz vexing")},
        {4, 1, 260, 260, 260});
    const DrawnPage secondPage = drawnPage(QSize(700, 230), {QStringLiteral("Pilots landed cargo planes despite winds"),
                                                            QStringLiteral("Librarians catalogued rare maps"),
                                                            QStringLiteral("Chemists mixed careful solutions"),
                                                            QStringLiteral("Sailors tied sturdy knots"),
                                                            QStringLiteral("Tailors stitched velvet jackets"),
                                                            QStringLiteral("Potters glazed ceramic bowls")});
    // Its top lines under the two windows over its bar, two short ones beside the
    // lower right one, then long lines below both: the window beside it has its bar
    // level with these.
    const DrawnPage amberPage =
        drawnPage(QSize(620, 380), {QStringLiteral("Hidden ledger opening entries"), QStringLiteral("Hidden ledger second row"),
                                    QStringLiteral("Hidden ledger third row"), QStringLiteral("Hidden ledger fourth row"),
                                    QStringLiteral("Hidden ledger fifth row"), QString(), QString(),
                                    QStringLiteral("Orchards bloomed"), QStringLiteral("Lanterns flickered"),
                                    QStringLiteral("Weavers finished woollen tapestries for cathedral choirs"),
                                    QStringLiteral("Glaziers repaired stained windows above every nave"),
                                    QStringLiteral("Blacksmiths hammered horseshoes behind busy stables"),
                                    QStringLiteral("Beekeepers gathered honeycombs under blossoming lindens"),
                                    QStringLiteral("Shepherds counted lambs along windswept hillsides")});
    const DrawnPage elmPage = drawnPage(QSize(420, 230), {QStringLiteral("Rivers flooded valleys"),
                                                         QStringLiteral("Owls hunted voles"),
                                                         QStringLiteral("Foxes crossed meadows"),
                                                         QStringLiteral("Otters caught trout")});
    const DrawnPage dunePage = drawnPage(QSize(480, 260), {QStringLiteral("Camels carried spices eastward"),
                                                          QStringLiteral("Merchants weighed saffron carefully"),
                                                          QStringLiteral("Caravans rested beside oases"),
                                                          QStringLiteral("Nomads traded woven carpets"),
                                                          QStringLiteral("Traders bartered copper kettles")});
    const DrawnPage cobaltPage = drawnPage(QSize(280, 170), {QStringLiteral("Geologists sampled"),
                                                            QStringLiteral("granite outcrops"),
                                                            QStringLiteral("near glaciers")});
    const struct {
        const char *name;
        std::vector<Window> windows; // shown in turn, each over the ones before
        std::vector<size_t> order;   // the windows in the order they are read
        int menuOver = -1;           // the window a menu opens in, at `menuAt`
        QPoint menuAt;
    } arrangements[] = {
        {"side-by-side",
         {{QStringLiteral("West Notes"), QPoint(40, 120), westPage}, {QStringLiteral("East Notes"), QPoint(600, 120), eastPage}},
         {0, 1}},
        {"bar-end-under-another",
         {{QStringLiteral("Under Notes"), QPoint(300, 240), underPage},
          {QStringLiteral("Third Window"), QPoint(1010, 360), thirdPage},
          {QStringLiteral("Orchestra Rehearsal Plan"), QPoint(40, 120), overPage}},
         {2, 0, 1}},
        {"three-with-a-menu",
         {{QStringLiteral("First Page"), QPoint(40, 60), underPage},
          {QStringLiteral("Second Page"), QPoint(40, 500), secondPage},
          {QStringLiteral("Font Select"), QPoint(450, 290), programPage}},
         {0, 2, 1},
         2,
         QPoint(480, 470)},
        {"bar-wholly-under-others",
         {{QStringLiteral("Amber Ledger"), QPoint(300, 220), amberPage, true},
          {QStringLiteral("Cobalt Field Report"), QPoint(960, 510), cobaltPage},
          {QStringLiteral("Elm Summary Panel"), QPoint(140, 150), elmPage},
          {QStringLiteral("Dune Cargo Manifest"), QPoint(540, 190), dunePage}},
         {2, 3, 0, 1}},
    };
    std::unique_ptr<QProcess> holder = showFocusHolder();
    ASSERT_TRUE(holder);
    for (const auto &arrangement : arrangements) {
        std::vector<std::unique_ptr<QProcess>> shown;
        std::vector<QRect> clients;
        for (const Window &window : arrangement.windows) {
            shown.push_back(host.showImage(window.page.image, secondMonitor.topLeft() + window.at, window.title));
            ASSERT_TRUE(shown.back()) << arrangement.name << ", " << window.title.toStdString();
            clients.push_back(clientGeometry(window.title));
            ASSERT_FALSE(clients.back().isEmpty()) << arrangement.name << ", " << window.title.toStdString();
        }
        // The focus on the other monitor: Natura draws a focused bar so that its title
        // is not read among unfocused ones, a fault of its own.
        ASSERT_TRUE(askWindowManager({QStringLiteral("-a"), focusHolderTitle})) << arrangement.name;
        Popup menu;
        if (arrangement.menuOver >= 0) {
            menu = showMenu(MenuLook::qtFusion, secondMonitor.topLeft() + arrangement.menuAt);
            ASSERT_FALSE(menu.area.isEmpty()) << arrangement.name;
            ASSERT_GT(menu.area.bottom(), clients[size_t(arrangement.menuOver)].bottom()) << arrangement.name;
            ASSERT_FALSE(settledLook(menu.area).isNull()) << arrangement.name;
        }
        // A bar meant to be hidden is: the frames above it reach over its ends and
        // above it by the height of their own bars.
        for (size_t i = 0; i < arrangement.windows.size(); ++i) {
            if (!arrangement.windows[i].barHidden)
                continue;
            const int height = barHeight(arrangement.windows[i].title);
            ASSERT_GT(height, 0) << arrangement.name;
            QRegion strip(QRect(clients[i].left() - 4, clients[i].top() - height, clients[i].width() + 8, height));
            for (size_t higher = i + 1; higher < clients.size(); ++higher)
                strip -= QRegion(clients[higher].adjusted(-1, -barHeight(arrangement.windows[higher].title), 1, 1));
            ASSERT_TRUE(strip.isEmpty()) << arrangement.name << ": a bar meant to be hidden shows";
        }
        // Every bar drawn as it stays (the last window shown takes the focus).
        ASSERT_FALSE(settledLook(secondMonitor).isNull()) << arrangement.name;
        const std::optional<QString> sent = captureText(*app);
        screenshot(QStringLiteral("windows-%1-%2").arg(windowManagerTheme(), QString::fromLatin1(arrangement.name)));
        ASSERT_TRUE(sent) << arrangement.name << "\n" << app->log().toStdString();
        const QStringList lines = sent->split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Where each window's part begins: at its title; without a title (its bar does
        // not show), at the first line after the window before it that holds a word of
        // its page.
        std::vector<qsizetype> starts;
        for (const size_t window : arrangement.order) {
            const Window &each = arrangement.windows[window];
            if (!each.barHidden) {
                starts.push_back(lines.indexOf(each.title));
                continue;
            }
            EXPECT_FALSE(lines.contains(each.title)) << arrangement.name << ":\n" << sent->toStdString();
            const QStringList pageWords = test::wordsOf(each.page.lines);
            qsizetype at = starts.empty() ? 0 : starts.back() + 1;
            while (at < lines.size() && std::ranges::none_of(test::wordsOf(lines.at(at)), [&](const QString &word) {
                       return pageWords.contains(word);
                   }))
                ++at;
            starts.push_back(at < lines.size() ? at : -1);
        }
        ASSERT_EQ(starts.front(), 0) << arrangement.name << ":\n" << sent->toStdString();
        ASSERT_TRUE(std::is_sorted(starts.begin(), starts.end()) && starts.back() > 0)
            << arrangement.name << ":\n" << sent->toStdString();
        for (size_t part = 0; part < arrangement.order.size(); ++part) {
            const size_t window = arrangement.order[part];
            const Window &drawn = arrangement.windows[window];
            const std::string where = std::string(arrangement.name) + ", " + drawn.title.toStdString();
            const qsizetype end = part + 1 < starts.size() ? starts[part + 1] : lines.size();
            const qsizetype first = starts[part] + (drawn.barHidden ? 0 : 1);
            QStringList own = lines.mid(first, end - first);
            if (int(window) == arrangement.menuOver) {
                ASSERT_GE(own.size(), menuItems().size()) << where << ":\n" << sent->toStdString();
                const test::WindowAndPopupLines parts = test::windowAndPopupLines(own, 0, menuItems().size());
                EXPECT_EQ(wordLines(parts.popup), wordLines(menuItems())) << where << ":\n" << sent->toStdString();
                own = parts.page;
            }
            // Every line that shows whole, clear of the frames above it (their bars and
            // sides, generously) and of the menu.
            QStringList whole;
            for (qsizetype i = 0; i < drawn.page.lines.size(); ++i) {
                const QRect area = drawn.page.areas[size_t(i)].translated(clients[window].topLeft());
                bool clear = !area.intersects(menu.area);
                for (size_t higher = window + 1; higher < clients.size(); ++higher)
                    clear = clear && !area.intersects(clients[higher].adjusted(-12, -40, 12, 12));
                if (clear)
                    whole.append(drawn.page.lines.at(i));
            }
            const QStringList missing = missingInOrder(own.join(QLatin1Char('\n')), whole);
            EXPECT_TRUE(missing.isEmpty()) << where << ": " << missing.join(QLatin1Char(' ')).toStdString() << "\n"
                                           << sent->toStdString();
            // No word of another window.
            for (size_t other = 0; other < arrangement.windows.size(); ++other) {
                if (other == window)
                    continue;
                for (const QString &word : test::wordsOf(arrangement.windows[other].page.lines)) {
                    EXPECT_TRUE(test::wordsOf(drawn.page.lines).contains(word) || !test::wordsOf(own).contains(word))
                        << where << ": " << word.toStdString() << " of "
                        << arrangement.windows[other].title.toStdString() << "\n" << sent->toStdString();
                }
            }
        }
        if (menu.process)
            closePopup(menu);
        for (size_t i = shown.size(); i-- > 0;)
            closeWindow(std::move(shown[i]), arrangement.windows[i].title);
    }
    closeWindow(std::move(holder), focusHolderTitle);
}

TEST_P(WindowTitleTest, ARowOfFieldsBetweenRulesIsSentWhetherItsWindowHasTheFocusOrNot)
{
    // xfontsel: its row of fields, one long word of them, between two thin rules
    // across the whole window, a small black box on the lower rule under the row's
    // end; above it two small boxed buttons. Some themes draw a light line inside an
    // unfocused window's frame, which parts the rules from the frame. Focused and
    // not, the row is sent: most of its fields in order (a few of its abbreviations
    // come out a letter off), both buttons' words, and the sample's line of capitals.
    const std::unique_ptr<HostedApp> app = startSignedIn(setup(), QStringLiteral("Registered global shortcut"));
    std::unique_ptr<QProcess> holder = showFocusHolder();
    ASSERT_TRUE(holder);
    const QString title = QStringLiteral("xfontsel");
    QRect client;
    std::unique_ptr<QProcess> chooser = startChooser(secondMonitor.topLeft() + QPoint(80, 120), client);
    ASSERT_FALSE(client.isEmpty());
    host.pointAt(secondMonitor.center());
    const QStringList fields = {"fndry", "fmly", "wght", "slant", "sWdth", "adstyl", "pxlsz",
                                "ptSz",  "resx", "resy", "spc",   "avgWdth", "rgstry", "encdng"};
    for (const bool focused : {true, false}) {
        const char *name = focused ? "focused" : "unfocused";
        ASSERT_TRUE(askWindowManager({QStringLiteral("-a"), focused ? title : focusHolderTitle})) << name;
        ASSERT_FALSE(settledLook(secondMonitor).isNull()) << name;
        const std::optional<QString> sent = captureText(*app);
        screenshot(QStringLiteral("fields-%1-%2").arg(windowManagerTheme(), QString::fromLatin1(name)));
        ASSERT_TRUE(sent) << name << "\n" << app->log().toStdString();
        QString spaced = *sent;
        spaced.replace(QLatin1Char('-'), QLatin1Char(' '));
        EXPECT_LE(missingInOrder(spaced, fields).size(), fields.size() / 2) << name << ":\n" << sent->toStdString();
        // Its two small boxed buttons at the left of the row above.
        EXPECT_TRUE(missingInOrder(*sent, {QStringLiteral("quit"), QStringLiteral("select")}).isEmpty())
            << name << ":\n" << sent->toStdString();
        // The first line of its sample, capitals alone in a sharp slanted font, a
        // letter or two of it perhaps off.
        QStringList lines = sent->split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (QString &line : lines)
            line.remove(QLatin1Char(' '));
        EXPECT_TRUE(std::ranges::any_of(lines, [](const QString &line) {
            return line.startsWith(QStringLiteral("ABCD")) && line.endsWith(QStringLiteral("XYZ"));
        })) << name << ":\n" << sent->toStdString();
        // The small black box on the lower rule is no letter: none of the window's lines,
        // from its buttons down to its sample's digits, is one or two characters.
        const auto buttons = std::ranges::find_if(lines, [](const QString &line) {
            return line.contains(QStringLiteral("quit"));
        });
        const auto digits = std::find_if(buttons, lines.end(), [](const QString &line) {
            return line.contains(QStringLiteral("23456789"));
        });
        EXPECT_TRUE(std::all_of(buttons, digits, [](const QString &line) { return line.size() > 2; }))
            << name << ":\n" << sent->toStdString();
    }
    closeWindow(std::move(chooser), title);
    closeWindow(std::move(holder), focusHolderTitle);
}

TEST_P(WindowTitleTest, ATitleIsSentWhereAnyOfItShowsBesideALongMenuOverStackedWindows)
{
    // Three pages cascaded down to the right, xfontsel above them with its long menu of
    // families held open down across the bars of the two lower ones. The theme puts a
    // title in the middle of its bar or at its left end: a title is sent where any of
    // its letters show beside what stands over its bar, and not where the menu hides
    // them all; the menu's items come with the program it hangs from, never between a
    // page's title and its page.
    const std::unique_ptr<HostedApp> app = startSignedIn(setup(), QStringLiteral("Registered global shortcut"));
    struct Page {
        QString title;
        QPoint at; // on the second monitor
        DrawnPage page;
    };
    const auto linesOf = [](const QString &word) {
        QStringList lines;
        for (const char *what : {"ledger opened", "stock counted", "orders shipped", "invoices filed", "crates stacked"})
            lines << word + QLatin1Char(' ') + QString::fromLatin1(what) + QStringLiteral(" before noon");
        return lines;
    };
    const Page pages[] = {
        {QStringLiteral("Birch Notes"), QPoint(40, 170), drawnPage(QSize(640, 300), linesOf(QStringLiteral("Birch")))},
        {QStringLiteral("Cedar Log"), QPoint(330, 260), drawnPage(QSize(640, 300), linesOf(QStringLiteral("Cedar")))},
        {QStringLiteral("Maple Index"), QPoint(620, 350), drawnPage(QSize(640, 300), linesOf(QStringLiteral("Maple")))},
    };
    std::vector<std::unique_ptr<QProcess>> shown;
    for (const Page &page : pages) {
        shown.push_back(host.showImage(page.page.image, secondMonitor.topLeft() + page.at, page.title));
        ASSERT_TRUE(shown.back()) << page.title.toStdString();
    }
    const QString chooserTitle = QStringLiteral("xfontsel");
    QRect chooserClient;
    std::unique_ptr<QProcess> chooser = startChooser(secondMonitor.topLeft() + QPoint(760, 40), chooserClient);
    ASSERT_FALSE(chooserClient.isEmpty());

    // Where the lowest page's title stands in its bar, as the theme draws it.
    const QRect maple = clientGeometry(pages[2].title);
    const int height = barHeight(pages[2].title);
    ASSERT_FALSE(maple.isEmpty());
    ASSERT_GT(height, 0);
    const QRect mapleLetters = titleColumns(pages[2].title, QRect(maple.left(), maple.top() - height, maple.width(), height));
    ASSERT_FALSE(mapleLetters.isEmpty());

    // The family menu: pressed on its field in the row of fields and held.
    const QRect menu = holdFamilyMenu(chooserClient);
    ASSERT_FALSE(menu.isEmpty()) << "no menu opened; xfontsel at " << rectText(chooserClient) << ", now "
                                 << rectText(clientGeometry(QStringLiteral("xfontsel")));
    ASSERT_TRUE(menu.intersects(QRect(maple.left(), maple.top() - height, maple.width(), height)))
        << "the menu " << rectText(menu) << " misses the bar over " << rectText(maple) << "; xfontsel at "
        << rectText(chooserClient) << ", now " << rectText(clientGeometry(chooserTitle));
    const std::optional<QString> sent =
        captureWithMenuHeld(*app, menu, QStringLiteral("long-menu-%1").arg(windowManagerTheme()));
    ASSERT_TRUE(sent) << app->log().toStdString();
    const QStringList lines = sent->split(QLatin1Char('\n'), Qt::SkipEmptyParts);

    // The menu's items are sent, with the program's title before them.
    for (const QString &family : {QStringLiteral("courier"), QStringLiteral("helvetica")})
        EXPECT_TRUE(lines.contains(family)) << family.toStdString() << "\n" << sent->toStdString();
    EXPECT_GE(lines.indexOf(chooserTitle), 0) << sent->toStdString();
    EXPECT_LT(lines.indexOf(chooserTitle), lines.indexOf(QStringLiteral("courier"))) << sent->toStdString();
    const bool mapleShows = !(QRegion(mapleLetters) - QRegion(menu)).isEmpty();
    for (const Page &page : pages) {
        const qsizetype at = lines.indexOf(page.title);
        const bool expected = &page != &pages[2] || mapleShows;
        EXPECT_EQ(at >= 0, expected) << page.title.toStdString() << "\n" << sent->toStdString();
        // Right after the title, its page.
        if (at >= 0) {
            ASSERT_LT(at + 1, lines.size()) << sent->toStdString();
            EXPECT_TRUE(test::wordsOf(lines.at(at + 1)).contains(test::wordsOf(page.title).front()))
                << page.title.toStdString() << ": " << lines.at(at + 1).toStdString() << "\n" << sent->toStdString();
        }
    }

    closeWindow(std::move(chooser), chooserTitle);
    for (size_t i = shown.size(); i-- > 0;)
        closeWindow(std::move(shown[i]), pages[i].title);
}

TEST_P(WindowTitleTest, APagesLastLinesBesideTheBarOfAWindowOverItsCornerAreSentEachAlone)
{
    // Three Tk pages cascaded down to the right, each over the lower right part of the
    // one before, and xfontsel above them with its long menu of families held open
    // down across the lowest page's bar. The middle page's last two lines stand right
    // beside the lowest page's bar and first line, where its frame's edge runs down.
    // The two upper pages are sent whole, each line alone on its line and in order,
    // and nothing else stands among them: no part of a frame, its handle or its edge;
    // the lowest page's lines come after them, each as it shows beside the menu.
    const std::unique_ptr<HostedApp> app = startSignedIn(setup(), QStringLiteral("Registered global shortcut"));
    std::vector<CascadedPage> pages;
    ASSERT_NO_FATAL_FAILURE(showCascade(QPoint(40, 170), pages));
    QRect chooserClient;
    std::unique_ptr<QProcess> chooser = startChooser(secondMonitor.topLeft() + QPoint(760, 40), chooserClient);
    ASSERT_FALSE(chooserClient.isEmpty());
    const QRect menu = holdFamilyMenu(chooserClient);
    ASSERT_FALSE(menu.isEmpty()) << "no menu opened; xfontsel at " << rectText(chooserClient) << ", now "
                                 << rectText(clientGeometry(QStringLiteral("xfontsel")));
    const QRect maple = clientGeometry(pages[2].title);
    ASSERT_TRUE(menu.intersects(QRect(maple.left(), maple.top() - barHeight(pages[2].title), maple.width(), maple.height())))
        << "the menu " << rectText(menu) << " misses the lowest page at " << rectText(maple) << "; xfontsel at "
        << rectText(chooserClient) << ", now " << rectText(clientGeometry(QStringLiteral("xfontsel")));
    const std::optional<QString> sent = captureWithMenuHeld(*app, menu, QStringLiteral("cascade-%1").arg(windowManagerTheme()));
    ASSERT_TRUE(sent) << app->log().toStdString();
    const QStringList lines = sent->split(QLatin1Char('\n'), Qt::SkipEmptyParts);

    // Each upper page right after its title, line for line, then the next title.
    const qsizetype birch = lines.indexOf(pages[0].title);
    ASSERT_GE(birch, 0) << sent->toStdString();
    EXPECT_EQ(lines.mid(birch + 1, 6).join(QLatin1Char('\n')).toStdString(),
              (pages[0].lines + QStringList{pages[1].title}).join(QLatin1Char('\n')).toStdString());
    const qsizetype cedar = lines.indexOf(pages[1].title);
    ASSERT_GE(cedar, 0) << sent->toStdString();
    EXPECT_EQ(lines.mid(cedar + 1, 5).join(QLatin1Char('\n')).toStdString(), pages[1].lines.join(QLatin1Char('\n')).toStdString());
    // Then the lowest page's title where any of it shows, and its lines as far as the
    // menu leaves them.
    QStringList rest = lines.mid(cedar + 6);
    rest.removeOne(pages[2].title);
    ASSERT_EQ(rest.size(), pages[2].lines.size()) << sent->toStdString();
    // Each begins as the page's line does, nothing of the frame's edge before it.
    for (const QString &line : rest)
        EXPECT_TRUE(line.startsWith(pages[2].name + QLatin1Char(' '))) << line.toStdString() << "\n" << sent->toStdString();

    closeWindow(std::move(chooser), QStringLiteral("xfontsel"));
    closeCascade(pages);
}

TEST_P(WindowTitleTest, AWindowAcrossTheMonitorsEdgeHasItsTitleOnlyWhereItsLettersShow)
{
    // A window across the edge between the two monitors: the letters of its title on
    // one, only its bar's icon or buttons on the other, a window of its own on each.
    // The text of the monitor without the letters holds nothing of the title; the
    // other's holds the title as a line.
    const std::unique_ptr<HostedApp> app = startSignedIn(setup(), QStringLiteral("Registered global shortcut"));
    const QString title = QStringLiteral("Bridge Project Notes");
    QStringList lines;
    for (int i = 0; i < 6; ++i)
        lines << QStringLiteral("Row %1 of the weekly site meeting minutes with steel deliveries").arg(i + 1);
    const DrawnPage page = drawnPage(QSize(620, 200), lines);
    std::unique_ptr<QProcess> window = host.showImage(page.image, secondMonitor.topLeft() + QPoint(100, 200), title);
    ASSERT_TRUE(window);
    QRect client = clientGeometry(title);
    ASSERT_FALSE(client.isEmpty());
    const int height = barHeight(title);
    ASSERT_GT(height, 0);
    const QRect letters = titleColumns(title, QRect(client.left() - 20, client.top() - height, client.width() + 40, height));
    ASSERT_FALSE(letters.isEmpty());
    // With room before its letters (an icon), the bar's left end on the first monitor,
    // the letters on the second; else the letters on the first, the buttons on the second.
    const int lettersFrom = letters.left() - client.left();
    const int lettersTo = letters.right() - client.left();
    const bool iconOnFirst = lettersFrom >= 40;
    const int edge = secondMonitor.left();
    const int x = iconOnFirst ? edge + 12 - lettersFrom : edge - 12 - lettersTo;
    ASSERT_TRUE(askWindowManager({QStringLiteral("-r"), title, QStringLiteral("-e"),
                                  QStringLiteral("0,%1,%2,-1,-1").arg(x).arg(client.top())}));
    // The window manager may set the frame, not the window, where asked.
    ASSERT_TRUE(spinUntil([&] { return std::abs((client = clientGeometry(title)).left() - x) <= 8; }, 10000))
        << client.left() << " instead of " << x;
    ASSERT_LT(client.left(), edge);
    ASSERT_GE(client.right(), edge);
    ASSERT_TRUE(iconOnFirst ? client.left() + lettersFrom >= edge : client.left() + lettersTo < edge);
    const QRect &lettered = iconOnFirst ? secondMonitor : firstMonitor;
    const QRect &bare = iconOnFirst ? firstMonitor : secondMonitor;
    const DrawnPage other = drawnPage(QSize(500, 140), {QStringLiteral("Ferries departed punctually"),
                                                       QStringLiteral("Cranes unloaded timber crates")});
    std::vector<std::unique_ptr<QProcess>> others;
    for (const QRect &monitor : {firstMonitor, secondMonitor}) {
        others.push_back(host.showImage(other.image, monitor.topLeft() + QPoint(100, 520),
                                        QStringLiteral("Harbour Log %1").arg(others.size() + 1)));
        ASSERT_TRUE(others.back());
    }

    host.pointAt(bare.center() + QPoint(0, 300));
    const std::optional<QString> onBare = captureText(*app);
    screenshot(QStringLiteral("across-bare-") + windowManagerTheme());
    ASSERT_TRUE(onBare) << app->log().toStdString();
    EXPECT_TRUE(missingInOrder(*onBare, other.lines).isEmpty()) << onBare->toStdString();
    for (const QString &word : test::wordsOf(title))
        EXPECT_FALSE(test::wordsOf(*onBare).contains(word)) << word.toStdString() << "\n" << onBare->toStdString();

    host.pointAt(lettered.center() + QPoint(0, 300));
    const std::optional<QString> onLettered = captureText(*app);
    screenshot(QStringLiteral("across-lettered-") + windowManagerTheme());
    ASSERT_TRUE(onLettered) << app->log().toStdString();
    EXPECT_TRUE(onLettered->split(QLatin1Char('\n')).contains(title)) << onLettered->toStdString();

    for (size_t i = others.size(); i-- > 0;)
        closeWindow(std::move(others[i]), QStringLiteral("Harbour Log %1").arg(i + 1));
    closeWindow(std::move(window), title);
}

INSTANTIATE_TEST_SUITE_P(Themes, WindowTitleTest, ::testing::Values("Clearlooks", "Onyx", "Natura", "Bear2"),
                         [](const ::testing::TestParamInfo<const char *> &theme) { return std::string(theme.param); });

// Labels, rows and menus that stood where the reading of popups and bars changed: each
// read as it shows, in the four themes.
class PopupEdgeTest : public WindowTitleTest {
protected:
    // A note of `lines` as a Tk label shows one over other windows: pale yellow, 10
    // points, framed by a ridge 3 pixels wide, `padding` pixels between the frame and
    // the words (across, then down; a label's own unless told), an override-redirect
    // window with its outer corner at `at`, once it is on the screen.
    Popup showRidgeNote(QPoint at, const QStringList &lines, QSize padding = QSize(1, 1))
    {
        return showNote(at, lines, padding, {"ridge", 3, "#ffffe0"});
    }

    // How a Tk label frames a note: its relief, the relief's width, and its ground.
    struct NoteLook {
        const char *relief;
        int border;
        const char *ground;
    };

    // A note of `lines` in black 10 point text as a Tk label shows one in `look`, as
    // showRidgeNote() does.
    Popup showNote(QPoint at, const QStringList &lines, QSize padding, const NoteLook &look)
    {
        Popup note{std::make_unique<QProcess>(), {}};
        note.process->setProcessEnvironment(host.environment());
        const QByteArray script("wm withdraw .\n"
                                "toplevel .n\n"
                                "wm overrideredirect .n 1\n"
                                "label .n.l -text [join [lrange $argv 7 end] \"\\n\"] -justify left -relief [lindex $argv 4]\\\n"
                                "    -borderwidth [lindex $argv 5] -padx [lindex $argv 2] -pady [lindex $argv 3]\\\n"
                                "    -background [lindex $argv 6]\\\n"
                                "    -foreground black -font {{DejaVu Sans} 10}\n"
                                "pack .n.l\n"
                                "wm geometry .n +[lindex $argv 0]+[lindex $argv 1]\n"
                                "while {![winfo ismapped .n]} { update; after 10 }\n"
                                "update idletasks\n"
                                "puts \"shown [winfo rootx .n] [winfo rooty .n] [winfo width .n] [winfo height .n]\"\n"
                                "flush stdout\n");
        if (!startWish(*note.process, QStringLiteral("note.tcl"), script,
                       QStringList{QString::number(at.x()), QString::number(at.y()), QString::number(padding.width()),
                                   QString::number(padding.height()), QString::fromLatin1(look.relief),
                                   QString::number(look.border), QString::fromLatin1(look.ground)}
                           + lines))
            return note;
        QByteArray output;
        spinUntil([&] {
            output += note.process->readAllStandardOutput();
            return output.contains('\n') || note.process->state() == QProcess::NotRunning;
        }, 20000);
        const QStringList shown = QString::fromUtf8(output).section(QLatin1Char('\n'), 0, 0).split(QLatin1Char(' '));
        if (shown.size() == 5 && shown.front() == QLatin1String("shown"))
            note.area = rootChildArea(QPoint(shown.at(1).toInt(), shown.at(2).toInt()), 10000);
        return note;
    }
};

TEST_P(PopupEdgeTest, ARidgeFramedNoteOverABarIsReadWholeAfterTheTitleAndThePage)
{
    // A Tk note of two lines in a ridge frame over a window's bar: at its left end and
    // at its right end, hiding the bar's end and reaching a few pixels into the page, or
    // its top at the bar's middle (over the title too), reaching down over the page. The
    // title alone, every word of the page the note leaves whole, then the note's two
    // lines whole, each on a line of its own.
    const std::unique_ptr<HostedApp> app = startSignedIn(setup(), QStringLiteral("Registered global shortcut"));
    const QString title = QStringLiteral("Inventory Table");
    const QStringList noteLines{QStringLiteral("Remember the meeting"), QStringLiteral("at half past three")};
    // How it looks once drawn, on the plain desktop.
    host.pointAt(secondMonitor.center());
    Popup first = showRidgeNote(secondMonitor.topLeft() + QPoint(100, 600), noteLines);
    ASSERT_FALSE(first.area.isEmpty()) << first.process->readAllStandardError().toStdString();
    const QImage look = settledLook(first.area);
    ASSERT_FALSE(look.isNull());
    closePopup(first);

    ShownPage shown;
    ASSERT_NO_FATAL_FAILURE(showPageAndReadItAlone(*app, test::tablePage().draw(false), title, test::tablePage().lines, shown));
    const QRect &client = shown.client;
    const int bar = barHeight(title);
    ASSERT_GT(bar, 0);
    const int barMiddle = client.top() - bar / 2;
    const struct {
        const char *name;
        int x;
        int y;
    } spots[] = {
        {"left-end", client.left() + 40 - look.width(), client.top() + 3 - look.height()},
        {"right-end", client.right() - 60, client.top() + 3 - look.height()},
        {"left-end-top-at-bar-middle", client.left() + 40 - look.width(), barMiddle},
        {"over-title-top-at-bar-middle", client.center().x() - look.width() / 2, barMiddle},
        {"right-end-top-at-bar-middle", client.right() - 60, barMiddle},
    };
    for (const auto &spot : spots) {
        const QRect area(QPoint(spot.x, spot.y), look.size());
        Popup note = showRidgeNote(area.topLeft(), noteLines);
        ASSERT_EQ(note.area, area) << spot.name;
        const std::optional<QString> sent = captureOnceShown(
            *app, area, look, QStringLiteral("ridge-note-%1-%2").arg(windowManagerTheme(), QString::fromLatin1(spot.name)));
        ASSERT_TRUE(sent) << spot.name << "\n" << app->log().toStdString();
        const QStringList lines = sent->split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_GE(lines.size(), 3) << spot.name << ":\n" << sent->toStdString();
        const test::WindowAndPopupLines read = test::windowAndPopupLines(lines, 1, noteLines.size());
        EXPECT_EQ(read.heading, QStringList{title}) << spot.name << ":\n" << sent->toStdString();
        EXPECT_EQ(wordLines(read.popup), wordLines(noteLines)) << spot.name << ":\n" << sent->toStdString();
        // The page keeps every word the note leaves whole.
        QStringList left;
        for (const test::TableCell &cell : test::tablePageCells()) {
            if (!cell.area.translated(client.topLeft()).intersects(area))
                left.append(cell.text);
        }
        const QStringList missing = missingInOrder(read.page.join(QLatin1Char('\n')), left);
        EXPECT_TRUE(missing.isEmpty()) << spot.name << ": " << missing.join(QLatin1Char(' ')).toStdString() << "\n"
                                       << sent->toStdString();
        closePopup(note);
    }
    closeWindow(std::move(shown.window), title);
}

TEST_P(PopupEdgeTest, ARidgeFramedNoteFromAboveAWindowsFrameIsReadWholeAfterTheTitleAndThePage)
{
    // A Tk note of two lines in a ridge frame, with room round its words, its top on
    // the black desktop a few pixels above a window's frame at the monitor's top left:
    // over the bar's left end and the upper half of the page's first row (a table's
    // header) of a small window, or over the bar's right part of a wide window of prose,
    // reaching a few pixels into the page. The title alone (unless the theme sets it at
    // the bar's left end, wholly under the note), every word of the page the note
    // leaves whole, then the note's two lines whole, each on a line of its own.
    const std::unique_ptr<HostedApp> app = startSignedIn(setup(), QStringLiteral("Registered global shortcut"));
    const QString title = QStringLiteral("Inventory Table");
    const QStringList noteLines{QStringLiteral("Press Control-Z"), QStringLiteral("to undo the change")};
    const QSize padding(6, 4);
    host.pointAt(secondMonitor.center());
    // How it looks once drawn, on the plain desktop.
    Popup first = showRidgeNote(secondMonitor.topLeft() + QPoint(100, 600), noteLines, padding);
    ASSERT_FALSE(first.area.isEmpty()) << first.process->readAllStandardError().toStdString();
    const QImage look = settledLook(first.area);
    ASSERT_FALSE(look.isNull());
    closePopup(first);

    // The small window's page: a header row right under the bar, two rows below it.
    struct Cell {
        QString text;
        QRect area;
    };
    std::vector<Cell> tableCells;
    QImage table(450, 80, QImage::Format_RGB32);
    {
        table.fill(Qt::white);
        QPainter painter(&table);
        painter.fillRect(QRect(0, 0, table.width(), 26), QColor(0xeef0f2));
        painter.setPen(QColor(0x1f2328));
        const char *rows[][3] = {{"No", "Item", "Status"}, {"1", "Printer paper", "Open"}, {"2", "Toner cartridge", "Closed"}};
        const int columns[] = {12, 70, 330};
        for (int row = 0; row < 3; ++row) {
            painter.setFont(row == 0 ? test::fixtureFont(14, false, true) : test::fixtureFont(15));
            for (int column = 0; column < 3; ++column) {
                const QString text = QString::fromLatin1(rows[row][column]);
                const QRect area(columns[column], row == 0 ? 0 : 26 + 27 * (row - 1), painter.fontMetrics().horizontalAdvance(text),
                                 row == 0 ? 26 : 27);
                painter.drawText(QRect(area.topLeft(), QSize(300, area.height())), Qt::AlignLeft | Qt::AlignVCenter, text);
                tableCells.push_back({text, area});
            }
        }
    }
    // The wide window's page: prose from its top.
    std::vector<Cell> proseLines;
    QImage prose(1100, 200, QImage::Format_RGB32);
    {
        prose.fill(Qt::white);
        QPainter painter(&prose);
        painter.setPen(QColor(0x1f2328));
        painter.setFont(test::fixtureFont(15));
        const QStringList lines = test::drawWrapped(painter, QRect(10, 4, 1080, 190), test::proseWords(120, 5), 24);
        for (qsizetype i = 0; i < lines.size(); ++i)
            proseLines.push_back({lines.at(i), QRect(10, 4 + 24 * int(i), 1080, 24)});
    }
    const struct {
        const char *name;
        const QImage &page;
        const std::vector<Cell> &words;
        QPoint note; // on the monitor, as the window's frame at (40, 40)
    } places[] = {
        {"small-window-bar-left-end", table, tableCells, {60, 28}},
        {"wide-window-bar-right-part", prose, proseLines, {700, 34}},
    };
    for (const auto &place : places) {
        std::unique_ptr<QProcess> window = host.showImage(place.page, secondMonitor.topLeft() + QPoint(40, 40), title);
        ASSERT_TRUE(window) << place.name;
        const QRect client = clientGeometry(title);
        ASSERT_FALSE(client.isEmpty()) << place.name;
        const int bar = barHeight(title);
        ASSERT_GT(bar, 0) << place.name;
        const QRect area(secondMonitor.topLeft() + place.note, look.size());
        // Its top above the frame, its bottom into the page.
        ASSERT_LT(area.top(), client.top() - bar) << place.name;
        ASSERT_GT(area.bottom(), client.top()) << place.name;
        // A theme that sets the title at the bar's left end may have it wholly under
        // the note: then no title is sent.
        const QRect letters = titleColumns(title, QRect(client.left(), client.top() - bar, client.width(), bar));
        ASSERT_FALSE(letters.isEmpty()) << place.name;
        const bool titleShows = !(QRegion(letters) - QRegion(area)).isEmpty();
        const QStringList heading = titleShows ? QStringList{title} : QStringList{};
        Popup note = showRidgeNote(area.topLeft(), noteLines, padding);
        ASSERT_EQ(note.area, area) << place.name;
        const std::optional<QString> sent = captureOnceShown(
            *app, area, look, QStringLiteral("ridge-note-above-%1-%2").arg(windowManagerTheme(), QString::fromLatin1(place.name)));
        ASSERT_TRUE(sent) << place.name << "\n" << app->log().toStdString();
        const QStringList lines = sent->split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_GE(lines.size(), 3) << place.name << ":\n" << sent->toStdString();
        const test::WindowAndPopupLines read = test::windowAndPopupLines(lines, heading.size(), noteLines.size());
        EXPECT_EQ(read.heading, heading) << place.name << ":\n" << sent->toStdString();
        EXPECT_EQ(wordLines(read.popup), wordLines(noteLines)) << place.name << ":\n" << sent->toStdString();
        QStringList left;
        for (const Cell &cell : place.words) {
            if (!cell.area.translated(client.topLeft()).intersects(area))
                left.append(cell.text);
        }
        const QStringList missing = missingInOrder(read.page.join(QLatin1Char('\n')), left);
        EXPECT_TRUE(missing.isEmpty()) << place.name << ": " << missing.join(QLatin1Char(' ')).toStdString() << "\n"
                                       << sent->toStdString();
        closePopup(note);
        closeWindow(std::move(window), title);
    }
}

TEST_P(PopupEdgeTest, AGtkMenusEdgeAcrossAPagesLinesCostsNoWordItLeavesWhole)
{
    // GTK's menu over a list of short lines, white or dark, its bottom so low over a
    // line that only the feet of its letters and the tails of its descenders show
    // under it, from the lines' start or a few letters into them. The title, every
    // line the menu leaves whole, word for word on a line of its own, then the menu's
    // items: nothing the menu leaves of the line it cuts joins the next one.
    const std::unique_ptr<HostedApp> app = startSignedIn(setup(), QStringLiteral("Registered global shortcut"));
    host.pointAt(secondMonitor.center());
    std::map<MenuLook, QImage> looks;
    ASSERT_NO_FATAL_FAILURE(lookOfEachMenu(looks, {MenuLook::gtk}));
    const QImage &menuLook = looks[MenuLook::gtk];
    const QString title = QStringLiteral("Status Board");
    for (const bool dark : {false, true}) {
        const test::StatusListPage page = test::statusListPage(dark, 22);
        const int cutBaseline = test::StatusListPage::baselineOf(17, 22);
        ShownPage shown;
        ASSERT_NO_FATAL_FAILURE(showPageAndReadItAlone(*app, page.image, title, page.lines, shown));
        const QPoint origin = shown.client.topLeft();
        host.pointAt(secondMonitor.center() + QPoint(0, 370));
        for (const int left : {10, 40}) {
            for (const int overFoot : {1, 2}) {
                const std::string name = std::string(dark ? "dark" : "white") + ", from " + std::to_string(left) + ", "
                                       + std::to_string(overFoot) + " over the feet";
                const QRect area(origin + QPoint(left, cutBaseline - overFoot - menuLook.height()), menuLook.size());
                Popup menu = showMenu(MenuLook::gtk, area.topLeft());
                ASSERT_EQ(menu.area, area) << name;
                const std::optional<QString> sent = captureOnceShown(
                    *app, area, menuLook,
                    QStringLiteral("gtk-edge-%1-%2-%3-%4")
                        .arg(windowManagerTheme(), QString::fromLatin1(dark ? "dark" : "white"))
                        .arg(left)
                        .arg(overFoot));
                ASSERT_TRUE(sent) << name << "\n" << app->log().toStdString();
                const QStringList read = sent->split(QLatin1Char('\n'), Qt::SkipEmptyParts);
                const QStringList items = itemsOf(MenuLook::gtk);
                ASSERT_GT(read.size(), items.size()) << name << ":\n" << sent->toStdString();
                EXPECT_EQ(read.at(0), title) << name << ":\n" << sent->toStdString();
                EXPECT_EQ(wordLines(test::windowAndPopupLines(read, 1, items.size()).popup), wordLines(items))
                    << name << ":\n" << sent->toStdString();
                for (size_t i = 0; i < page.drawn.size(); ++i) {
                    if (!page.drawn[i].translated(origin).intersects(area)) {
                        EXPECT_TRUE(read.contains(page.lines.at(qsizetype(i))))
                            << name << ": " << page.lines.at(qsizetype(i)).toStdString() << "\n" << sent->toStdString();
                    }
                }
                closePopup(menu);
            }
        }
        closeWindow(std::move(shown.window), title);
    }
}

INSTANTIATE_TEST_SUITE_P(Themes, PopupEdgeTest, ::testing::Values("Clearlooks", "Onyx", "Natura", "Bear2"),
                         [](const ::testing::TestParamInfo<const char *> &theme) { return std::string(theme.param); });

// Notes on the light grounds toolkits give them, in each frame a Tk label draws: what
// is read of them depends on the ground round them, not on the window manager's theme.
class FramedNoteTest : public PopupEdgeTest {};

TEST_P(FramedNoteTest, AFramedNoteIsSentAsItShowsOnAnyLightGround)
{
    // Tk notes of two lines in a ridge, a groove, a sunken bevel or a line of one
    // pixel, on six light grounds: a column of them, one on each ground, inside a
    // plain white page and alone on the black desktop, each frame in turn; and one at
    // a time over the left end of a table window's bar, reaching into its first row.
    // Each note's two lines whole, each a line of its own, in the order the notes
    // stand, and nothing else but the page's own words, after the title and the page;
    // over the table, after the title (where any of it shows) and every cell the note
    // leaves whole.
    const std::unique_ptr<HostedApp> app = startSignedIn(setup(), QStringLiteral("Registered global shortcut"));
    const QSize padding(6, 4);
    const char *const grounds[] = {"#ffffe0", "#d9d9d9", "#ffffcc", "#fff8d0", "#f0f0f0", "#e0f0ff"};
    // The notes of a column, one for each ground: each its own words, since a line
    // that comes back many times is sent only a few times.
    const QStringList notes[] = {
        {QStringLiteral("Press Control-Z"), QStringLiteral("to undo the change")},
        {QStringLiteral("Press Control-Y"), QStringLiteral("to redo the change")},
        {QStringLiteral("Press Control-S"), QStringLiteral("to save the page")},
        {QStringLiteral("Press Control-P"), QStringLiteral("to print the sheet")},
        {QStringLiteral("Press Control-F"), QStringLiteral("to find a word")},
        {QStringLiteral("Press Control-Q"), QStringLiteral("to quit the editor")},
    };
    static_assert(std::size(notes) == std::size(grounds));
    const QStringList &noteLines = notes[0];
    const NoteLook frames[] = {{"ridge", 3, ""}, {"groove", 3, ""}, {"sunken", 3, ""}, {"solid", 1, ""}};
    host.pointAt(secondMonitor.center());

    // A column of notes from `top` on the second monitor, one on each ground, all in
    // `frame`: once all show, what is sent.
    const auto sentOfColumn = [&](QPoint top, const NoteLook &frame, const QString &shot) -> std::optional<QString> {
        std::vector<Popup> shown;
        QRect column;
        for (size_t i = 0; i < std::size(grounds); ++i) {
            shown.push_back(showNote(top + QPoint(0, 80 * int(i)), notes[i], padding, {frame.relief, frame.border, grounds[i]}));
            EXPECT_FALSE(shown.back().area.isEmpty()) << frame.relief << " " << grounds[i];
            column |= shown.back().area;
        }
        std::optional<QString> sent;
        if (!settledLook(column).isNull())
            sent = captureText(*app);
        screenshot(shot);
        for (Popup &note : shown)
            closePopup(note);
        return sent;
    };
    QStringList column;
    for (const QStringList &note : notes)
        column += note;

    // Inside a plain white page, with a line of its own at its foot.
    {
        const QString title = QStringLiteral("Plain Page");
        const QString foot = QStringLiteral("The end of the page");
        QImage page(460, 560, QImage::Format_RGB32);
        page.fill(Qt::white);
        {
            QPainter painter(&page);
            painter.setPen(QColor(0x1f2328));
            painter.setFont(test::fixtureFont(15));
            painter.drawText(20, 530, foot);
        }
        std::unique_ptr<QProcess> window = host.showImage(page, secondMonitor.topLeft() + QPoint(40, 40), title);
        ASSERT_TRUE(window);
        const QRect client = clientGeometry(title);
        ASSERT_FALSE(client.isEmpty());
        for (const NoteLook &frame : frames) {
            const std::optional<QString> sent = sentOfColumn(client.topLeft() + QPoint(40, 20), frame,
                                                             QStringLiteral("framed-notes-page-%1").arg(QLatin1String(frame.relief)));
            ASSERT_TRUE(sent) << frame.relief << "\n" << app->log().toStdString();
            const QStringList lines = sent->split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            EXPECT_EQ(wordLines(lines), wordLines(QStringList{title, foot} + column))
                << frame.relief << " on a white page:\n" << sent->toStdString();
        }
        closeWindow(std::move(window), title);
    }

    // Alone on the black desktop.
    for (const NoteLook &frame : frames) {
        const std::optional<QString> sent = sentOfColumn(secondMonitor.topLeft() + QPoint(100, 60), frame,
                                                         QStringLiteral("framed-notes-desktop-%1").arg(QLatin1String(frame.relief)));
        ASSERT_TRUE(sent) << frame.relief << "\n" << app->log().toStdString();
        EXPECT_EQ(wordLines(sent->split(QLatin1Char('\n'), Qt::SkipEmptyParts)), wordLines(column))
            << frame.relief << " on the black desktop:\n" << sent->toStdString();
    }

    // Over the left end of a table window's bar, reaching into its first row: the
    // grounds and frames that read worst there.
    const QString title = QStringLiteral("Inventory Table");
    QImage table(450, 110, QImage::Format_RGB32);
    table.fill(Qt::white);
    QPainter(&table).drawImage(0, 0, test::tablePage().draw(false));
    std::unique_ptr<QProcess> window = host.showImage(table, secondMonitor.topLeft() + QPoint(40, 40), title);
    ASSERT_TRUE(window);
    const QRect client = clientGeometry(title);
    ASSERT_FALSE(client.isEmpty());
    const int bar = barHeight(title);
    ASSERT_GT(bar, 0);
    const QRect letters = titleColumns(title, QRect(client.left(), client.top() - bar, client.width(), bar));
    ASSERT_FALSE(letters.isEmpty());
    const NoteLook overTable[] = {{"ridge", 3, "#fff8d0"}, {"groove", 3, "#fff8d0"}, {"sunken", 3, "#fff8d0"},
                                  {"solid", 1, "#fff8d0"}, {"ridge", 3, "#ffffcc"},  {"ridge", 3, "#e0f0ff"}};
    for (const NoteLook &look : overTable) {
        const std::string name = std::string(look.relief) + " " + look.ground + " over a table's bar";
        Popup note = showNote(secondMonitor.topLeft() + QPoint(60, 28), noteLines, padding, look);
        ASSERT_FALSE(note.area.isEmpty()) << name;
        ASSERT_LT(note.area.top(), client.top() - bar) << name;
        ASSERT_GT(note.area.bottom(), client.top()) << name;
        const QStringList heading = (QRegion(letters) - QRegion(note.area)).isEmpty() ? QStringList{} : QStringList{title};
        std::optional<QString> sent;
        if (!settledLook(note.area).isNull())
            sent = captureText(*app);
        screenshot(QStringLiteral("framed-note-table-%1-%2").arg(QLatin1String(look.relief), QLatin1String(look.ground + 1)));
        ASSERT_TRUE(sent) << name << "\n" << app->log().toStdString();
        const test::WindowAndPopupLines read =
            test::windowAndPopupLines(sent->split(QLatin1Char('\n'), Qt::SkipEmptyParts), heading.size(), noteLines.size());
        EXPECT_EQ(wordLines(read.heading + read.popup), wordLines(heading + noteLines)) << name << ":\n"
                                                                                       << sent->toStdString();
        QStringList left;
        for (const test::TableCell &cell : test::tablePageCells()) {
            if (!cell.area.translated(client.topLeft()).intersects(note.area) && cell.area.right() < table.width()
                && cell.area.bottom() < table.height())
                left.append(cell.text);
        }
        const QStringList missing = missingInOrder(read.page.join(QLatin1Char('\n')), left);
        EXPECT_TRUE(missing.isEmpty()) << name << ": " << missing.join(QLatin1Char(' ')).toStdString() << "\n"
                                       << sent->toStdString();
        closePopup(note);
    }
    closeWindow(std::move(window), title);
}

INSTANTIATE_TEST_SUITE_P(Theme, FramedNoteTest, ::testing::Values("Clearlooks"),
                         [](const ::testing::TestParamInfo<const char *> &theme) { return std::string(theme.param); });

// A Tk form: a white page whose canvas sets its lines in the toolkit's 10 point text,
// labels with a colon and a blank to fill in among them.
class TkFormTest : public WindowTitleTest {};

TEST_P(TkFormTest, ALabelIsSentWithItsColonBeforeItsBlank)
{
    const std::unique_ptr<HostedApp> app = startSignedIn(setup(), QStringLiteral("Registered global shortcut"));
    const QString title = QStringLiteral("Entry Form");
    const QStringList lines = {QStringLiteral("Write the name below"), QStringLiteral("Name: ______"),
                               QStringLiteral("Each order must be written in full"), QStringLiteral("Date: ______")};
    const QPoint at = secondMonitor.topLeft() + QPoint(200, 150);
    auto form = std::make_unique<QProcess>();
    form->setProcessEnvironment(host.environment());
    const QByteArray script = tkLinesPage(QSize(700, 300));
    ASSERT_TRUE(startWish(*form, QStringLiteral("form.tcl"), script,
                          QStringList{title, QString::number(at.x()), QString::number(at.y())} + lines));
    const QRect client = shownClientGeometry(title);
    ASSERT_FALSE(client.isEmpty()) << "the form never showed";
    host.pointAt(secondMonitor.center());
    std::optional<QString> sent;
    if (!settledLook(client).isNull())
        sent = captureText(*app);
    screenshot(QStringLiteral("tk-form-%1").arg(windowManagerTheme()));
    ASSERT_TRUE(sent) << app->log().toStdString();

    // The recogniser may or may not read a blank's underscores; the colons are sent.
    QStringList sentLines;
    for (QString line : sent->split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        line.remove(QLatin1Char('_'));
        sentLines << line.trimmed();
    }
    const QStringList expected = {title, lines.at(0), QStringLiteral("Name:"), lines.at(2), QStringLiteral("Date:")};
    const qsizetype first = sentLines.indexOf(title);
    EXPECT_EQ(sentLines.mid(first, expected.size()).join(QLatin1Char('\n')).toStdString(),
              expected.join(QLatin1Char('\n')).toStdString())
        << sent->toStdString();
    closeWindow(std::move(form), title);
}

INSTANTIATE_TEST_SUITE_P(Themes, TkFormTest, ::testing::Values("Clearlooks", "Onyx", "Natura", "Bear2"),
                         [](const ::testing::TestParamInfo<const char *> &theme) { return std::string(theme.param); });

// A theme whose bar is thin and sets its title small, as light letters on a blue
// gradient: a popup whose top stands at the bar's middle leaves only the upper halves
// of the title's letters showing.
class HalfHiddenTitleTest : public WindowTitleTest {};

TEST_P(HalfHiddenTitleTest, ATitleWhoseLowerHalfAPopupHidesIsSentAloneBeforeThePageAndThePopup)
{
    // A popup whose top stands at the middle of a window's bar, reaching down over the
    // page's room above its lines. A tooltip over the title (the lower halves of all
    // its letters hidden), over the bar's left end (the icon and the title's start
    // hidden, its end whole beside the tooltip), over the bar's middle and over its
    // right end; Qt's menu over the title and Tk's over the left end. The title is
    // the first line, alone; then the page as the window reads alone; then the popup's
    // lines, each whole.
    const std::unique_ptr<HostedApp> app = startSignedIn(setup(), QStringLiteral("Registered global shortcut"));
    host.pointAt(secondMonitor.center());
    std::map<MenuLook, QImage> looks;
    ASSERT_NO_FATAL_FAILURE(lookOfEachMenu(looks));
    const QString title = QStringLiteral("Inventory Table");
    ShownPage shown;
    ASSERT_NO_FATAL_FAILURE(showPageAndReadItAlone(*app, roomyPage(120), title, test::topRowPageLines(), shown));
    const QRect &client = shown.client;
    const int bar = barHeight(title);
    ASSERT_GT(bar, 0);
    const QRect titleArea = titleColumns(title, QRect(client.left(), client.top() - bar, client.width(), bar));
    ASSERT_FALSE(titleArea.isEmpty());
    const QImage tip = test::tooltipImage();
    for (const QImage &popup : {tip, looks[MenuLook::qtFusion]})
        ASSERT_GT(popup.width(), titleArea.width() + 20) << "the popup hides the whole title's lower half";
    for (const MenuLook look : {MenuLook::qtFusion, MenuLook::tk})
        ASSERT_LT(looks[look].height(), 120) << menuName(look).toStdString() << " hides none of the page's lines";

    const struct {
        const char *name;
        std::optional<MenuLook> menu; // a tooltip when none
        int left;
    } spots[] = {
        {"tooltip-over-the-title", {}, titleArea.left() - 10},
        {"tooltip-left-end", {}, titleArea.right() - 10 - tip.width()},
        {"tooltip-middle", {}, client.center().x() + 10},
        {"tooltip-right-end", {}, client.right() - 120},
        {"fusion-over-the-title", MenuLook::qtFusion, titleArea.left() - 10},
        {"tk-left-end", MenuLook::tk, titleArea.right() - 10 - looks[MenuLook::tk].width()},
    };
    for (const auto &spot : spots) {
        const QImage &seen = spot.menu ? looks[*spot.menu] : tip;
        const QRect area(QPoint(spot.left, client.top() - bar + bar / 2), seen.size());
        std::unique_ptr<test::ForeignXWindow> tooltip;
        Popup menu;
        if (spot.menu) {
            menu = showMenu(*spot.menu, area.topLeft());
            ASSERT_EQ(menu.area, area) << spot.name;
        } else {
            tooltip = std::make_unique<test::ForeignXWindow>(area, tip, host.x().display().toLocal8Bit());
        }
        const std::optional<QString> sent = captureOnceShown(
            *app, area, seen, QStringLiteral("title-half-hidden-%1-%2").arg(windowManagerTheme(), QString::fromLatin1(spot.name)));
        ASSERT_TRUE(sent) << spot.name << "\n" << app->log().toStdString();
        const QStringList lines = sent->split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QStringList popupLines = spot.menu ? menuItems() : QStringList{test::tooltipText()};
        ASSERT_GE(lines.size(), 1 + popupLines.size()) << spot.name << ":\n" << sent->toStdString();
        EXPECT_EQ(lines.at(0).toStdString(), title.toStdString()) << spot.name << ":\n" << sent->toStdString();
        EXPECT_TRUE(linesMixingTitle(lines, title).isEmpty()) << spot.name << ":\n" << sent->toStdString();
        const test::WindowAndPopupLines read = test::windowAndPopupLines(lines, 1, popupLines.size());
        EXPECT_EQ(wordLines(read.popup), wordLines(popupLines)) << spot.name << ":\n" << sent->toStdString();
        EXPECT_EQ(wordLines(read.page), wordLines(shown.lines)) << spot.name << ":\n" << sent->toStdString();
        if (spot.menu) {
            closePopup(menu);
        } else {
            tooltip.reset();
            ASSERT_TRUE(spinUntil([&] { return rootChildAt(area.topLeft()).isEmpty(); }, 10000)) << spot.name;
        }
    }
    closeWindow(std::move(shown.window), title);
}

INSTANTIATE_TEST_SUITE_P(ThinBar, HalfHiddenTitleTest, ::testing::Values("Mikachu"),
                         [](const ::testing::TestParamInfo<const char *> &theme) { return std::string(theme.param); });

// Under a compositing manager that draws a shadow of its own round every window
// (picom by its defaults), menus that name no see-through margin too.
class CompositorShadowTest : public WindowTitleTest {};

TEST_P(CompositorShadowTest, APopupsShadowCostsThePageNoLine)
{
    // Tk's and Qt's menus, which name no margin, and GTK's, which does, their tops at
    // the bar's middle, hanging down beside the page's first rows: at the bar's left
    // end (the menu's shadow on the left column's first rows) and over the gutter in
    // the bar's middle (on the right column's). The title, alone, the page as the
    // window reads alone, and the menu's items, each a line of its own: no line lost,
    // none joined.
    ASSERT_TRUE(host.x().startCompositor(test::PrivateXServer::picomShadows()));
    const std::unique_ptr<HostedApp> app = startSignedIn(setup(), QStringLiteral("Registered global shortcut"));
    host.pointAt(secondMonitor.center());
    std::map<MenuLook, QImage> looks;
    ASSERT_NO_FATAL_FAILURE(lookOfEachMenu(looks, {MenuLook::qtFusion, MenuLook::tk, MenuLook::gtk}));
    const QString title = QStringLiteral("Team Report");
    QStringList drawn;
    const QImage page = test::twoColumnReportPage(8, 440, drawn);
    ShownPage shown;
    ASSERT_NO_FATAL_FAILURE(showPageAndReadItAlone(*app, page, title, drawn, shown));
    const QRect &client = shown.client;
    const int bar = barHeight(title);
    ASSERT_GT(bar, 0);

    enum Place { leftEnd, gutter };
    const struct {
        const char *name;
        MenuLook look;
        Place place;
    } spots[] = {
        {"tk-left-end", MenuLook::tk, leftEnd},
        {"fusion-left-end", MenuLook::qtFusion, leftEnd},
        {"tk-middle", MenuLook::tk, gutter},
        {"fusion-middle", MenuLook::qtFusion, gutter},
        {"gtk-middle", MenuLook::gtk, gutter},
    };
    for (const auto &spot : spots) {
        const QImage &seen = looks[spot.look];
        // At the left end it hides the bar's first 40 pixels and none of the page's
        // words; in the middle it stands in the gutter between the columns.
        const int x = spot.place == leftEnd ? client.left() + 40 - seen.width() : client.left() + 250;
        const QRect area(QPoint(x, client.top() - bar + bar / 2), seen.size());
        ASSERT_LT(area.right(), client.left() + (spot.place == leftEnd ? 60 : 440)) << spot.name;
        Popup menu = showMenu(spot.look, area.topLeft());
        ASSERT_EQ(menu.area, area) << spot.name;
        const std::optional<QString> sent = captureOnceShown(
            *app, area, seen, QStringLiteral("compositor-shadow-%1-%2").arg(windowManagerTheme(), QString::fromLatin1(spot.name)));
        ASSERT_TRUE(sent) << spot.name << "\n" << app->log().toStdString();
        const QStringList lines = sent->split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        EXPECT_TRUE(lines.contains(title)) << spot.name << ":\n" << sent->toStdString();
        EXPECT_TRUE(linesMixingTitle(lines, title).isEmpty()) << spot.name << ":\n" << sent->toStdString();
        const auto [pageLines, rest] = pageAndRest(lines, title, shown.lines);
        EXPECT_EQ(wordLines(pageLines), wordLines(shown.lines)) << spot.name << ":\n" << sent->toStdString();
        EXPECT_EQ(wordLines(rest), wordLines(menuItems())) << spot.name << ":\n" << sent->toStdString();
        closePopup(menu);
    }
    closeWindow(std::move(shown.window), title);
}

INSTANTIATE_TEST_SUITE_P(Picom, CompositorShadowTest, ::testing::Values("Clearlooks", "Onyx", "Mikachu"),
                         [](const ::testing::TestParamInfo<const char *> &theme) { return std::string(theme.param); });

// Popups away from any bar: the window manager's theme plays no part in how they are
// read, so one theme serves.
class PopupAnywhereTest : public WindowTitleTest {};

TEST_P(PopupAnywhereTest, AToolkitsMenuAnywhereIsReadAsItShowsAsABlockOfItsOwn)
{
    // Real menus of three toolkits in four looks, light and framed close around their
    // items, and GTK's dark tooltip, in the middle of a black and of a white desktop,
    // and over a white page in two columns: in its gutter, in its margin and over its
    // text. The popup's lines (a menu's items) are sent each on a line of its own, word
    // for word, after the window's title and page (alone on the bare desktop), and the
    // page keeps every word the popup leaves whole.
    const std::unique_ptr<HostedApp> app = startSignedIn(setup(), QStringLiteral("Registered global shortcut"));
    host.pointAt(secondMonitor.center());
    const std::initializer_list<MenuLook> everyLook = {MenuLook::qtFusion, MenuLook::qtWindows, MenuLook::tk,
                                                       MenuLook::gtk, MenuLook::gtkTooltip};
    std::map<MenuLook, QImage> looks;
    ASSERT_NO_FATAL_FAILURE(lookOfEachMenu(looks, everyLook));
    // The pointer away from every menu, which would light the item under it.
    const QPoint away = secondMonitor.center() + QPoint(0, 370);
    host.pointAt(away);
    const auto showAndCapture = [&](MenuLook look, QPoint at, const QString &shot) {
        Popup menu = showMenu(look, at);
        EXPECT_EQ(menu.area, QRect(at, looks[look].size())) << shot.toStdString();
        std::optional<QString> sent = captureOnceShown(*app, menu.area, looks[look], shot);
        closePopup(menu);
        return sent;
    };

    for (const char *ground : {"black", "white"}) {
        ASSERT_EQ(host.tool(QStringLiteral("xsetroot"), {QStringLiteral("-solid"), QString::fromLatin1(ground)}).exitCode, 0);
        for (const MenuLook look : everyLook) {
            const QString shot = QStringLiteral("menu-%1-desktop-%2").arg(QString::fromLatin1(ground), menuName(look));
            const std::optional<QString> sent = showAndCapture(look, secondMonitor.center() - QPoint(60, 60), shot);
            ASSERT_TRUE(sent) << shot.toStdString() << "\n" << app->log().toStdString();
            EXPECT_EQ(wordLines(sent->split(QLatin1Char('\n'), Qt::SkipEmptyParts)), wordLines(itemsOf(look)))
                << shot.toStdString() << ":\n" << sent->toStdString();
        }
    }

    const QString title = QStringLiteral("Field Notes");
    const test::ColumnPage page = test::columnPage(false);
    QStringList pageLines;
    for (const auto &line : page.lines) {
        QStringList words;
        for (const test::DrawnWord &word : line)
            words.append(word.text);
        pageLines.append(words.join(QLatin1Char(' ')));
    }
    ShownPage shown;
    ASSERT_NO_FATAL_FAILURE(showPageAndReadItAlone(*app, page.image, title, pageLines, shown));
    host.pointAt(away);
    const struct {
        const char *name;
        MenuLook look;
        QPoint at; // on the page
    } spots[] = {
        {"gutter", MenuLook::qtFusion, page.gutter.topLeft() + QPoint(40, 90)},
        {"margin", MenuLook::tk, page.margin.topLeft() + QPoint(20, 50)},
        {"text", MenuLook::qtWindows, QPoint(90, 70)},
        {"gutter", MenuLook::gtkTooltip, page.gutter.topLeft() + QPoint(20, 190)},
        {"margin", MenuLook::gtk, page.margin.topLeft() + QPoint(20, 50)},
        {"text", MenuLook::gtk, QPoint(150, 150)},
        {"text", MenuLook::gtkTooltip, QPoint(90, 70)},
    };
    for (const auto &spot : spots) {
        const QString shot = QStringLiteral("menu-page-%1-%2").arg(QString::fromLatin1(spot.name), menuName(spot.look));
        const std::optional<QString> sent = showAndCapture(spot.look, shown.client.topLeft() + spot.at, shot);
        ASSERT_TRUE(sent) << shot.toStdString() << "\n" << app->log().toStdString();
        const QStringList lines = sent->split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QStringList items = itemsOf(spot.look);
        ASSERT_GT(lines.size(), items.size()) << shot.toStdString() << ":\n" << sent->toStdString();
        const test::WindowAndPopupLines read = test::windowAndPopupLines(lines, 1, items.size());
        EXPECT_EQ(read.heading, QStringList{title}) << shot.toStdString() << ":\n" << sent->toStdString();
        EXPECT_EQ(wordLines(read.popup), wordLines(items)) << shot.toStdString() << ":\n" << sent->toStdString();
        const QStringList left = test::wordsLeftWhole(page, QRect(spot.at, looks[spot.look].size()));
        const QStringList missing = missingInOrder(read.page.join(QLatin1Char('\n')), left);
        EXPECT_TRUE(missing.isEmpty()) << shot.toStdString() << ": " << missing.join(QLatin1Char(' ')).toStdString()
                                       << "\n" << sent->toStdString();
    }
    closeWindow(std::move(shown.window), title);
}

INSTANTIATE_TEST_SUITE_P(OneTheme, PopupAnywhereTest, ::testing::Values("Clearlooks"),
                         [](const ::testing::TestParamInfo<const char *> &theme) { return std::string(theme.param); });

// A menu over the page of one window, hanging down across the bar of another: where
// the theme sets the titles in the bars it crosses plays its part.
class PopupOverAnotherPageTest : public WindowTitleTest {};

TEST_P(PopupOverAnotherPageTest, AMenuOverAWindowsPageIsABlockOfItsOwnWhicheverBarItCrosses)
{
    // Three Tk pages cascaded down to the right, each over the lower right part of the
    // one before, and a menu of eight items standing over the blank right part of one
    // page's room above the next page, hanging down across the next one's bar and over
    // its page, beside its bar's left end and its title: Tk's, opened with tk_popup,
    // from the highest page across the middle one's bar; GTK's from the middle page
    // across the lowest one's bar. Then, under picom drawing its shadows, each a few
    // pixels right of the lowest page's line ends, over that page. Each page's title,
    // then its lines, whole where the menu leaves them, each beginning as drawn where
    // it cuts them; the menu's items word for word, a block of their own after the
    // page it stands over, never between a title and its page.
    const std::unique_ptr<HostedApp> app = startSignedIn(setup(), QStringLiteral("Registered global shortcut"));
    std::vector<CascadedPage> pages;
    ASSERT_NO_FATAL_FAILURE(showCascade(QPoint(140, 170), pages));
    // The focus on the other monitor: Natura draws a focused bar so that its title is
    // not read among unfocused ones, a fault of its own.
    std::unique_ptr<QProcess> holder = showFocusHolder();
    ASSERT_TRUE(holder);
    ASSERT_TRUE(askWindowManager({QStringLiteral("-a"), focusHolderTitle}));
    // The pointer on the second monitor, away from every menu, which would light the
    // item under it.
    host.pointAt(secondMonitor.topLeft() + QPoint(100, 700));

    const QStringList items = {QStringLiteral("Open recent"), QStringLiteral("Save a copy"),   QStringLiteral("Print preview"),
                               QStringLiteral("Export as text"), QStringLiteral("Rename note"), QStringLiteral("Move to folder"),
                               QStringLiteral("Send by mail"),  QStringLiteral("Close all")};
    // The lowest page's longest line ends about 260 pixels from its left edge.
    const struct {
        const char *name;
        MenuLook look;
        size_t over; // the page it stands over; it crosses the next one's bar, if any
        QPoint at;   // from that page's top left corner
        bool composited = false;
    } menus[] = {
        {"tk-popup", MenuLook::tkPopup, 0, QPoint(420, 30)},
        {"gtk", MenuLook::gtk, 1, QPoint(400, 20)},
        {"tk-popup-beside-lines-picom", MenuLook::tkPopup, 2, QPoint(284, 10), true},
        {"gtk-beside-lines-picom", MenuLook::gtk, 2, QPoint(268, 10), true},
    };
    bool composited = false;
    for (const auto &shown : menus) {
        if (shown.composited && !composited) {
            ASSERT_TRUE(host.x().startCompositor(test::PrivateXServer::picomShadows()));
            composited = true;
        }
        const QRect &room = pages[shown.over].client;
        Popup menu = showMenu(shown.look, room.topLeft() + shown.at, items);
        ASSERT_FALSE(menu.area.isEmpty()) << shown.name << ": exit " << menu.process->exitCode() << " "
                                          << menu.process->readAllStandardError().toStdString();
        if (shown.over + 1 < pages.size()) {
            // Its top over the room, its foot over the next page; clear of the next
            // bar's left end and middle, where the theme sets the title.
            const QRect &next = pages[shown.over + 1].client;
            const int bar = barHeight(pages[shown.over + 1].title);
            ASSERT_GT(bar, 0);
            ASSERT_LT(menu.area.top(), next.top() - bar) << shown.name << " at " << rectText(menu.area);
            ASSERT_GT(menu.area.bottom(), next.top() + 40) << shown.name << " at " << rectText(menu.area);
            ASSERT_GT(menu.area.left(), next.left() + 100) << shown.name << " at " << rectText(menu.area);
            ASSERT_LT(menu.area.right(), next.center().x() - 40) << shown.name << " at " << rectText(menu.area);
        }
        ASSERT_FALSE(settledLook(secondMonitor).isNull()) << shown.name;
        const std::optional<QString> sent = captureText(*app);
        screenshot(QStringLiteral("popup-over-another-page-%1-%2").arg(windowManagerTheme(), QString::fromLatin1(shown.name)));
        ASSERT_TRUE(sent) << shown.name << "\n" << app->log().toStdString();
        QStringList lines = sent->split(QLatin1Char('\n'), Qt::SkipEmptyParts);

        // The items, in order, right after the page the menu stands over.
        qsizetype itemsAt = 0;
        for (const CascadedPage &page : pages) {
            itemsAt += 1 + page.lines.size();
            if (&page == &pages[shown.over])
                break;
        }
        EXPECT_EQ(wordLines(lines.mid(itemsAt, items.size())), wordLines(items)) << shown.name << ":\n" << sent->toStdString();
        if (itemsAt <= lines.size())
            lines.remove(itemsAt, std::min(items.size(), lines.size() - itemsAt));
        // Each page's title, then its lines.
        QStringList expected;
        for (const CascadedPage &page : pages) {
            expected.append(page.title);
            for (qsizetype i = 0; i < page.lines.size(); ++i) {
                // Where the page sets the line (16 pixels in, 22 apart), with room for
                // its widest words.
                const QRect drawn(page.client.topLeft() + QPoint(16, 16 + 22 * int(i)), QSize(240, 18));
                const QString line = page.lines.at(i);
                expected.append(drawn.intersects(menu.area) ? line.section(QLatin1Char(' '), 0, 0) + QStringLiteral(" …")
                                                            : line);
            }
        }
        QStringList read;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString &line = lines.at(i);
            const bool cut = i < expected.size() && expected.at(i).endsWith(QStringLiteral(" …"))
                          && line.startsWith(expected.at(i).chopped(1));
            read.append(cut ? expected.at(i) : line);
        }
        EXPECT_EQ(read.join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString())
            << shown.name << ":\n" << sent->toStdString();
        closePopup(menu);
    }
    closeWindow(std::move(holder), focusHolderTitle);
    closeCascade(pages);
}

INSTANTIATE_TEST_SUITE_P(Themes, PopupOverAnotherPageTest, ::testing::Values("Clearlooks", "Onyx", "Natura", "Bear2"),
                         [](const ::testing::TestParamInfo<const char *> &theme) { return std::string(theme.param); });

// A popup or a window across the seam where one page meets the frame of another over it.
class AcrossTheSeamTest : public WindowTitleTest {};

TEST_P(AcrossTheSeamTest, EachPageLineIsSentOnceWhateverStandsAcrossTheSeamOfTwoPages)
{
    // Three Tk pages cascaded down to the right, each over the lower right part of the
    // one before, their five lines low on the page: the middle page's lines stand
    // beside the lowest page's frame, level with its bare room. Across the seam of the
    // two stands, one after the other: Tk's tooltip one pixel over the middle page,
    // Tk's menu, GTK's menu, and a small framed window. Each page line is sent once,
    // whole where nothing hides it, never twice on one line nor as a garbled copy; the
    // popup's items once too.
    const std::unique_ptr<HostedApp> app = startSignedIn(setup(), QStringLiteral("Registered global shortcut"));
    std::vector<CascadedPage> pages;
    ASSERT_NO_FATAL_FAILURE(showCascade(QPoint(140, 170), pages, QPoint(10, 130), 11,
                                        {QStringLiteral("barrel rolls downhill slowly"), QStringLiteral("chisel carves oak panels"),
                                         QStringLiteral("bakery sells rye loaves"), QStringLiteral("ledger lists every crate"),
                                         QStringLiteral("lantern glows past midnight")}));
    // The focus on the other monitor: Natura draws a focused bar so that its title is
    // not read among unfocused ones, a fault of its own.
    std::unique_ptr<QProcess> holder = showFocusHolder();
    ASSERT_TRUE(holder);
    ASSERT_TRUE(askWindowManager({QStringLiteral("-a"), focusHolderTitle}));
    // The pointer on the second monitor, away from every popup, which would light the
    // item under it.
    host.pointAt(secondMonitor.topLeft() + QPoint(100, 900));
    const QRect &cedar = pages[1].client;
    const QRect &maple = pages[2].client;

    const QString noteTitle = QStringLiteral("Small Note");
    const DrawnPage notePage = drawnPage(QSize(190, 130), {QStringLiteral("Quiet harbour")});
    const struct {
        const char *name;
        std::optional<MenuLook> look; // none: the framed window
        QPoint at;                    // on the second monitor
    } across[] = {
        {"tk-tooltip", MenuLook::tkTooltip, QPoint(719, 454)},
        {"tk", MenuLook::tk, QPoint(700, 450)},
        {"gtk", MenuLook::gtk, QPoint(700, 454)},
        {"framed-window", std::nullopt, QPoint(700, 450)},
    };
    for (const auto &shown : across) {
        const QPoint at = secondMonitor.topLeft() + shown.at;
        Popup popup;
        std::unique_ptr<QProcess> note;
        QRect area;
        QStringList items;
        if (shown.look) {
            popup = showMenu(*shown.look, at);
            area = popup.area;
            items = itemsOf(*shown.look);
            ASSERT_FALSE(area.isEmpty()) << shown.name << ": exit " << popup.process->exitCode() << " "
                                         << popup.process->readAllStandardError().toStdString();
        } else {
            note = host.showImage(notePage.image, at, noteTitle);
            ASSERT_TRUE(note) << shown.name;
            const QRect client = shownClientGeometry(noteTitle);
            ASSERT_FALSE(client.isEmpty()) << shown.name;
            area = QRect(at, client.bottomRight());
            items = QStringList{noteTitle} + notePage.lines;
        }
        // Across the seam, level with the middle page's lines.
        ASSERT_LT(area.left(), maple.left()) << shown.name << " at " << rectText(area);
        ASSERT_GT(area.right(), maple.left()) << shown.name << " at " << rectText(area);
        ASSERT_LT(area.top(), cedar.bottom()) << shown.name << " at " << rectText(area);
        ASSERT_FALSE(settledLook(secondMonitor).isNull()) << shown.name;
        const std::optional<QString> sent = captureText(*app);
        screenshot(QStringLiteral("across-the-seam-%1-%2").arg(windowManagerTheme(), QString::fromLatin1(shown.name)));
        ASSERT_TRUE(sent) << shown.name << "\n" << app->log().toStdString();
        const QStringList words = test::wordsOf(*sent);

        for (const CascadedPage &page : pages) {
            for (qsizetype i = 0; i < page.lines.size(); ++i) {
                const QString &line = page.lines.at(i);
                // Its words, the page's name aside, are sent no more often than the
                // three pages hold them.
                for (const QString &word : test::wordsOf(line).mid(1))
                    EXPECT_LE(words.count(word), qsizetype(pages.size()))
                        << shown.name << ": " << word.toStdString() << "\n" << sent->toStdString();
                // Where the page sets the line (10 pixels in, 130 down, 22 apart), with
                // room for its widest words.
                const QRect drawn(page.client.topLeft() + QPoint(10, 130 + 22 * int(i)), QSize(300, 18));
                if (!drawn.intersects(area)) {
                    EXPECT_EQ(sent->count(line), 1) << shown.name << ": " << line.toStdString() << "\n"
                                                    << sent->toStdString();
                }
            }
        }
        for (const QString &item : items) {
            EXPECT_LE(sent->count(item), 1) << shown.name << ": " << item.toStdString() << "\n" << sent->toStdString();
        }
        if (shown.look)
            closePopup(popup);
        else
            closeWindow(std::move(note), noteTitle);
    }
    closeWindow(std::move(holder), focusHolderTitle);
    closeCascade(pages);
}

INSTANTIATE_TEST_SUITE_P(Themes, AcrossTheSeamTest, ::testing::Values("Clearlooks", "Onyx", "Natura", "Bear2"),
                         [](const ::testing::TestParamInfo<const char *> &theme) { return std::string(theme.param); });

TEST_P(InEachAppearance, DwellingInTheHotCornerOfTheSecondMonitorSavesTheLeetCodeSolutionAsANote)
{
    AppSettings settings = setup();
    settings.activationMode = ActivationMode::corner;
    settings.corner = ScreenCorner::bottomRight;
    settings.preset = Preset::leetCode;
    settings.saveLeetCodeNotes = true;
    std::unique_ptr<HostedApp> app = startSignedIn(settings, QStringLiteral("Starting app model"));
    ASSERT_FALSE(HasFailure());

    QStringList drawn;
    const auto page = showTextPage(drawn);
    host.pointAt(secondMonitor.center());
    // The pointer stays in the corner for the dwell; the application's own clock decides.
    host.pointAt(secondMonitor.bottomRight());
    ASSERT_TRUE(app->waitForLine(QStringLiteral("Hot-corner trigger fired"), 10000)) << app->log().toStdString();
    ASSERT_TRUE(app->waitForLine(QStringLiteral("LeetCode result saved to Notes"), 30000)) << app->log().toStdString();
    ASSERT_EQ(host.analyzeRequests().size(), 1u);
    EXPECT_EQ(host.analyzeRequests().front().value(QStringLiteral("preset")).toString(), QStringLiteral("leetcode"));

    // The solution overlay on that monitor, and the note in the notes folder.
    const std::vector<QRect> windows = waitForWindows();
    ASSERT_FALSE(windows.empty()) << app->log().toStdString();
    for (const QRect &window : windows)
        EXPECT_TRUE(secondMonitor.contains(window)) << window.x() << "," << window.y();
    screenshot(QStringLiteral("leetcode"));
    const QDir notes(host.homePath(QStringLiteral("Documents/Scryline LeetCode")));
    const QStringList files = notes.entryList({QStringLiteral("*.html")}, QDir::Files);
    ASSERT_EQ(files.size(), 1) << notes.path().toStdString();
    QFile note(notes.filePath(files.front()));
    ASSERT_TRUE(note.open(QIODevice::ReadOnly));
    EXPECT_TRUE(note.readAll().contains("<"));
}

// The settings window opens centred on the monitor under the pointer, and stands
// wholly wherever it is dragged by its title bar or moved by the window manager; closed
// and opened again, it stands on one monitor.
TEST_F(DesktopSessionTest, TheSettingsWindowOpensUnderThePointerAndStaysOnTheSecondMonitorWhereverItIsPut)
{
    std::unique_ptr<HostedApp> app = startSignedIn(setup(), QStringLiteral("Registered global shortcut"));
    ASSERT_FALSE(HasFailure());
    const auto windowId = [&] {
        const QStringList ids = host.windowIds({QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
            QStringLiteral("^Scryline Settings$")});
        return ids.size() == 1 ? ids.front() : QString();
    };
    // The window with its frame, once the window manager has framed it.
    const auto framed = [&](const QRect &client) {
        const QStringList extents = host.tool(QStringLiteral("xprop"), {QStringLiteral("-id"), windowId(),
                                                  QStringLiteral("_NET_FRAME_EXTENTS")})
                                        .output.section(QLatin1Char('='), 1)
                                        .split(QLatin1Char(','));
        if (extents.size() != 4)
            return QRect();
        return client.adjusted(-extents[0].trimmed().toInt(), -extents[2].trimmed().toInt(), extents[1].trimmed().toInt(),
            extents[3].trimmed().toInt());
    };
    // Waits until the one window of ours stands wholly on `monitor`, frame and all.
    const auto wholeOn = [&](const QRect &monitor) {
        QRect frame;
        const bool there = spinUntil([&] {
            const std::vector<QRect> windows = host.applicationWindows();
            frame = windows.size() == 1 ? framed(windows.front()) : QRect();
            return !frame.isEmpty() && monitor.contains(frame);
        }, 10000);
        return there ? ::testing::AssertionSuccess()
                     : ::testing::AssertionFailure() << "the window stands at " << frame.x() << "," << frame.y() << " "
                                                     << frame.width() << "x" << frame.height();
    };
    const auto closeTheWindow = [&] {
        host.tool(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), windowId()});
        return spinUntil([&] { return host.applicationWindows().empty(); }, 10000);
    };

    // Opened with the pointer on the second monitor, it is centred there.
    host.pointAt(secondMonitor.center());
    const QRect opened = openSettingsWindow(*app);
    ASSERT_TRUE(wholeOn(secondMonitor)) << app->log().toStdString();
    const QRect openedFrame = framed(opened);
    EXPECT_LE(std::abs(openedFrame.center().x() - secondMonitor.center().x()), 1) << openedFrame.x();
    screenshot(QStringLiteral("settings-opened-on-the-second-monitor"));
    ASSERT_TRUE(closeTheWindow());

    // Opened on the first, dragged by its title bar onto the second.
    host.pointAt(firstMonitor.center());
    const QRect first = openSettingsWindow(*app);
    ASSERT_TRUE(wholeOn(firstMonitor)) << app->log().toStdString();
    const QRect firstFrame = framed(first);
    const QPoint grip(firstFrame.left() + firstFrame.width() / 3, (firstFrame.top() + first.top()) / 2);
    QStringList drag{QStringLiteral("mousemove"), QString::number(grip.x()), QString::number(grip.y()),
        QStringLiteral("mousedown"), QStringLiteral("1")};
    for (int step = 1; step <= 32; ++step) {
        drag << QStringLiteral("sleep") << QStringLiteral("0.03") << QStringLiteral("mousemove")
             << QString::number(grip.x() + secondMonitor.width() * step / 32) << QString::number(grip.y());
    }
    drag << QStringLiteral("sleep") << QStringLiteral("0.1") << QStringLiteral("mouseup") << QStringLiteral("1");
    ASSERT_EQ(host.tool(QStringLiteral("xdotool"), drag).exitCode, 0);
    EXPECT_TRUE(wholeOn(secondMonitor)) << "dragged";
    screenshot(QStringLiteral("settings-dragged-to-the-second-monitor"));

    // Moved back by the window manager, and onto the second monitor again.
    for (const QPoint to : {firstMonitor.topLeft() + QPoint(100, 60), secondMonitor.topLeft() + QPoint(200, 60)}) {
        ASSERT_EQ(host.tool(QStringLiteral("xdotool"), {QStringLiteral("windowmove"), windowId(), QString::number(to.x()),
                                QString::number(to.y())})
                      .exitCode,
            0);
        EXPECT_TRUE(wholeOn(firstMonitor.contains(to) ? firstMonitor : secondMonitor)) << "moved to " << to.x();
    }

    // Closed there and opened again, with the pointer on either monitor, it stands on
    // that one alone.
    for (const QRect &monitor : {secondMonitor, firstMonitor}) {
        ASSERT_TRUE(closeTheWindow());
        host.pointAt(monitor.center());
        ASSERT_FALSE(openSettingsWindow(*app).isEmpty());
        EXPECT_TRUE(wholeOn(monitor)) << "reopened with the pointer at " << monitor.center().x();
    }
}

TEST_F(DesktopSessionTest, AFirstStartRunsTheWizardArmsTheTriggerAndSignsInFromTheAccountPane)
{
    // A fresh profile: no settings file, nothing in the keyring.
    ASSERT_FALSE(QFile::exists(host.settingsFile()));
    HostedApp app(host, {});
    ASSERT_TRUE(app.waitForLine(QStringLiteral("First run detected"))) << app.log().toStdString();
    const std::vector<QRect> wizard = waitForWindows();
    ASSERT_EQ(wizard.size(), 1u) << app.log().toStdString();
    // Read only where the words are: the wizard's header and its footer of buttons.
    const QRect header = band(wizard.front(), 0, 120);
    const QRect footer = band(wizard.front(), wizard.front().height() - 100, 100);

    ASSERT_TRUE(host.clickPhrase(footer, QStringLiteral("Continue"), Ink::onBrightButton));
    ASSERT_TRUE(spinUntil([&] { return host.findPhrase(header, QStringLiteral("Choose what to capture"), Ink::light).has_value(); },
        15000));
    ASSERT_TRUE(host.clickPhrase(footer, QStringLiteral("Continue"), Ink::onBrightButton));
    ASSERT_TRUE(spinUntil(
        [&] { return host.findPhrase(footer, QStringLiteral("Finish"), Ink::onBrightButton).has_value(); }, 15000));
    screenshot(QStringLiteral("first-start-wizard"));
    // Finish waits for the service check; a click before that does nothing.
    const bool finished = spinUntil([&] {
        host.clickPhrase(footer, QStringLiteral("Finish"), Ink::onBrightButton, 5000);
        return spinUntil([&] { return app.log().contains(QStringLiteral("Wizard settings applied")); }, 2000);
    }, 20000);
    ASSERT_TRUE(finished) << app.log().toStdString();
    EXPECT_TRUE(app.waitForLine(QStringLiteral("Starting hot-corner watcher; corner=bottomRight")))
        << app.log().toStdString();
    EXPECT_TRUE(spinUntil([&] { return host.applicationWindows().empty(); }, 10000));
    EXPECT_TRUE(SettingsStore(std::make_shared<UserDefaults>(host.settingsFile())).load().configured);
    // The wizard's "Launch when I log in", on by default, wrote the autostart entry.
    EXPECT_FALSE(QDir(host.homePath(QStringLiteral("config/autostart")))
                     .entryList({QStringLiteral("*.desktop")}, QDir::Files)
                     .isEmpty());

    // Signing in from the Account pane goes through the desktop's browser and back.
    HostedApp second(host, {});
    ASSERT_EQ(second.waitForExit(), 0) << second.log().toStdString();
    const std::vector<QRect> settingsWindows = waitForWindows();
    ASSERT_EQ(settingsWindows.size(), 1u) << app.log().toStdString();
    const QRect settingsWindow = settingsWindows.front();
    ASSERT_TRUE(host.clickPhrase(band(settingsWindow, 0, 100), QStringLiteral("Account"), Ink::light));
    // The login tiles sit in the upper half of the pane.
    ASSERT_TRUE(host.clickPhrase(band(settingsWindow, 100, settingsWindow.height() / 2), QStringLiteral("GitHub"), Ink::light))
        << app.log().toStdString();
    ASSERT_TRUE(spinUntil([] { return KeychainCredentialStore().load().has_value(); }, 20000))
        << app.log().toStdString() << host.requestLog().toStdString();
    // The pane shows the account, with the button to sign out at its foot.
    const QRect lowerHalf = band(settingsWindow, settingsWindow.height() / 2, settingsWindow.height() / 2);
    EXPECT_TRUE(spinUntil([&] { return host.findPhrase(lowerHalf, QStringLiteral("Sign out"), Ink::light).has_value(); }, 15000))
        << app.log().toStdString();
    screenshot(QStringLiteral("first-start-signed-in"));

    // Only the refresh side of the session is kept, and only in the keyring.
    const std::optional<StoredSession> stored = KeychainCredentialStore().load();
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(stored->refreshToken.startsWith(QStringLiteral("dev-rt-")));
    QFile settingsText(host.settingsFile());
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
    Appearance appearance;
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
    appearance = GetParam().appearance;
    ASSERT_EQ(host.tool(QStringLiteral("xsetroot"), {QStringLiteral("-solid"), QStringLiteral("#00c000")}).exitCode, 0);
    AppSettings settings = setup();
    settings.activationMode = ActivationMode::corner;
    settings.corner = ScreenCorner::bottomLeft;
    settings.analysisMode = GetParam().mode;
    std::unique_ptr<HostedApp> app = startSignedIn(settings, QStringLiteral("Starting hot-corner watcher"));
    ASSERT_FALSE(HasFailure());

    // The settings window opens on the monitor under the pointer: the first, the one
    // the corner is on.
    host.pointAt(firstMonitor.center());
    ASSERT_TRUE(firstMonitor.contains(openSettingsWindow(*app)));

    for (size_t run = 1; run <= 2; ++run) {
        // Scryline's windows are on the screen right before the trigger.
        const std::vector<QRect> shown = host.applicationWindows();
        ASSERT_EQ(shown.size(), run) << app->log().toStdString();
        const QImage screen = host.screenImage();
        for (const QRect &window : shown) {
            ASSERT_TRUE(firstMonitor.contains(window)) << window.x() << "," << window.y();
            EXPECT_FALSE(isBackground(screen.pixelColor(window.center())));
        }
        screenshot(QStringLiteral("frame-%1-before-run-%2").arg(QString::fromLatin1(GetParam().name)).arg(run));

        const qsizetype mark = app->log().size();
        // Out of the corner and back in until the application reports the dwell (its
        // watcher must see the pointer leave after the last run).
        const auto fired = [&] { return app->logSince(mark).contains(QStringLiteral("Hot-corner trigger fired")); };
        for (int attempt = 0; attempt < 5 && !fired(); ++attempt) {
            host.pointAt(firstMonitor.center());
            spinUntil(fired, 300);
            host.pointAt(firstMonitor.bottomLeft());
            spinUntil(fired, 3000);
        }
        ASSERT_TRUE(fired()) << app->log().toStdString();
        ASSERT_TRUE(spinUntil([&] { return app->logSince(mark).contains(QStringLiteral("Analysis completed")); }, 30000))
            << app->log().toStdString();
        ASSERT_EQ(host.analyzeRequests().size(), run);

        const QJsonObject request = host.analyzeRequests().back();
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
        ASSERT_TRUE(spinUntil([&] { return host.applicationWindows().size() == 2; }, 10000))
            << app->log().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, CapturedFrameTest,
    ::testing::Values(FrameCase{"accurate", AnalysisMode::hyperAccurate, Appearance::dark},
        FrameCase{"too_little_text", AnalysisMode::hyperPrivate, Appearance::light}),
    [](const ::testing::TestParamInfo<FrameCase> &frame) { return std::string(frame.param.name); });

// Another program's page of text lies under where the processing panel and the answer
// show (the first monitor's bottom-right corner): one whose Tk canvas paints a while
// after it is uncovered (a background the server fills at once, the text only later),
// or one without a background whose program is busy (nothing is filled; it paints when
// its event loop comes round). The text sent holds every word of the page and none of
// Scryline's, for a capture alone and for one right after another, when the first one's
// answer is still up over the page; in both appearances and two window manager themes.
struct PanelPlaceCase {
    const char *name;
    std::optional<int> paintsLateMs; // none: the busy page without a background
    bool hotCorner;
    Appearance appearance;
    const char *windowManagerTheme;
    // The compositing manager the desktop runs (a name of PrivateXServer::compositors());
    // none without one.
    const char *compositor = nullptr;
    // The page's program is stopped before the capture right after another: nothing
    // draws the answer's place again.
    bool stoppedForTheSecondRun = false;
    // The page draws all of itself again this often (a terminal that scrolls, a clock,
    // a progress bar), under the panel and the answer too; none: only when uncovered.
    std::optional<int> keepsDrawingMs = std::nullopt;
    // The window manager the desktop runs; none: openbox.
    const char *windowManager = nullptr;
    // The page is a log whose every line moves up by one this often (a new line at the
    // bottom each time), instead of still lines: a frame of two moments shows as a line
    // made of two, or a line twice, or one missing.
    std::optional<int> logEveryMs = std::nullopt;
};

void PrintTo(const PanelPlaceCase &place, std::ostream *out)
{
    *out << place.name;
}

class PanelPlaceTest : public DesktopSessionTest, public ::testing::WithParamInterface<PanelPlaceCase> {
protected:
    QString windowManagerTheme() const override { return QString::fromLatin1(GetParam().windowManagerTheme); }
    QString windowManager() const override
    {
        return GetParam().windowManager ? QString::fromLatin1(GetParam().windowManager) : DesktopSessionTest::windowManager();
    }

    // The page's lines: long enough to run under the panel from its left.
    static QStringList pageLines()
    {
        const QStringList states{QStringLiteral("ready"), QStringLiteral("queued"), QStringLiteral("waiting"),
            QStringLiteral("sorted"), QStringLiteral("closed"), QStringLiteral("opened"), QStringLiteral("checked"),
            QStringLiteral("signed")};
        const QStringList teams{QStringLiteral("north"), QStringLiteral("south"), QStringLiteral("harbour"),
            QStringLiteral("river"), QStringLiteral("garden"), QStringLiteral("market")};
        QStringList lines;
        for (int i = 0; i < 16; ++i) {
            lines << QStringLiteral("Item %1 status %2 for the %3 team, filed on day %4 of the plan")
                         .arg(20 + i)
                         .arg(states.at(i % states.size()))
                         .arg(teams.at(i % teams.size()))
                         .arg(3 + 2 * i);
        }
        return lines;
    }

    // Starts the case's compositing manager, where it names one; false when it did not
    // come up.
    bool startCompositor()
    {
        const char *compositor = GetParam().compositor;
        if (!compositor)
            return true;
        auto compositors = test::PrivateXServer::compositors();
        // And picom fading windows out over a second, far longer than a capture waits.
        compositors.push_back({QStringLiteral("picom_slow_fading"), QStringLiteral("picom"),
            {QStringLiteral("--backend"), QStringLiteral("xrender"), QStringLiteral("--config"), QStringLiteral("/dev/null"),
                QStringLiteral("-f"), QStringLiteral("--fade-out-step"), QStringLiteral("0.01"),
                QStringLiteral("--fade-delta"), QStringLiteral("10")}});
        compositors.push_back(test::PrivateXServer::xcompmgrShadowsFading());
        const auto chosen = std::ranges::find(compositors, QString::fromLatin1(compositor),
            &test::PrivateXServer::Compositor::name);
        return chosen != compositors.end() && host.x().startCompositor(*chosen);
    }

    // Shows the case's page with `lines` in `page` (by default the first monitor's
    // bottom-right part), once its program says it has painted; null when it did not.
    std::unique_ptr<QProcess> showPage(const QStringList &lines, const QRect &page = QRect(470, 300, 800, 470))
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(host.environment());
        const QStringList place{QString::number(page.x()), QString::number(page.y()), QString::number(page.width()),
            QString::number(page.height())};
        if (const std::optional<int> lateMs = GetParam().paintsLateMs) {
            // The canvas paints at idle after each burst of exposures; the binding holds
            // the program up first, once per burst.
            // Where it keeps drawing, the ground under the text changes its shade (white
            // and nearly white) every so often, which has the canvas draw all of it.
            const QByteArray script("lassign $argv late keeps x y width height\n"
                       "wm title . {Late page}\n"
                       "wm geometry . ${width}x${height}+$x+$y\n"
                       "canvas .c -background white -highlightthickness 0\n"
                       "pack .c -fill both -expand 1\n"
                       "set baseline 30\n"
                       "if {$keeps > 0} {\n"
                       "    .c create rectangle 0 0 $width $height -fill white -outline {} -tags ground\n"
                       "    proc redraw {shade} {\n"
                       "        .c itemconfigure ground -fill [expr {$shade ? {#fefefe} : {white}}]\n"
                       "        after $::keeps [list redraw [expr {!$shade}]]\n"
                       "    }\n"
                       "    redraw 1\n"
                       "}\n"
                       "foreach line [lrange $argv 6 end] {\n"
                       "    .c create text 14 $baseline -anchor sw -text $line -font {{DejaVu Sans} -19} -fill black\n"
                       "    incr baseline 27\n"
                       "}\n"
                       "set holding 0\n"
                       "bind .c <Expose> {\n"
                       "    if {!$::holding} { set ::holding 1; after $::late; after idle {set ::holding 0} }\n"
                       "}\n"
                       "tkwait visibility .c\n"
                       "update\n"
                       "puts shown\n"
                       "flush stdout\n");
            if (!startWish(*process, QStringLiteral("late-page.tcl"), script,
                    QStringList{QString::number(*lateMs), QString::number(GetParam().keepsDrawingMs.value_or(0))} + place
                        + lines))
                return nullptr;
        } else {
            process->start(QStringLiteral(SCRYLINE_TEST_PAGE_BINARY), place + QStringList{QStringLiteral("150")} + lines);
        }
        QByteArray output;
        spinUntil([&] {
            output += process->readAllStandardOutput();
            return output.contains("shown\n") || process->state() == QProcess::NotRunning;
        }, 20000);
        if (!output.contains("shown\n"))
            return nullptr;
        // Whatever the window manager does with a new window is over once the screen
        // stays as it is (the page's ground aside, where it keeps changing its shade).
        QImage before;
        spinUntil([&] {
            QImage now = host.screenImage().copy(page);
            if (GetParam().keepsDrawingMs)
                now = now.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
            const bool same = now == before;
            before = now;
            return same;
        }, 10000);
        return process;
    }

    // Fires the case's trigger on the first monitor until the application reports it.
    bool fire(HostedApp &app)
    {
        if (!GetParam().hotCorner) {
            host.pointAt(firstMonitor.center());
            return pressShortcut(app);
        }
        const qsizetype mark = app.log().size();
        const auto fired = [&] { return app.logSince(mark).contains(QStringLiteral("Hot-corner trigger fired")); };
        for (int attempt = 0; attempt < 5 && !fired(); ++attempt) {
            host.pointAt(firstMonitor.center());
            spinUntil(fired, 300);
            host.pointAt(firstMonitor.bottomLeft());
            spinUntil(fired, 3000);
        }
        return fired();
    }
};

TEST_P(PanelPlaceTest, TheTextSentHoldsThePageUnderThePanelAndNothingOfScrylines)
{
    appearance = GetParam().appearance;
    AppSettings settings = setup();
    settings.showProcessingOverlay = true;
    settings.overlayPosition = OverlayPosition::bottomRight;
    if (GetParam().hotCorner) {
        settings.activationMode = ActivationMode::corner;
        settings.corner = ScreenCorner::bottomLeft;
    }
    ASSERT_TRUE(startCompositor()) << GetParam().compositor;
    const QStringList lines = pageLines();
    const std::unique_ptr<QProcess> page = showPage(lines);
    ASSERT_TRUE(page);
    // Continued at the end, whatever happens.
    const std::shared_ptr<void> continued(nullptr, [&page](void *) {
        if (const qint64 pid = page->processId(); pid > 0)
            ::kill(pid_t(pid), SIGCONT);
    });
    std::unique_ptr<HostedApp> app = startSignedIn(settings,
        GetParam().hotCorner ? QStringLiteral("Starting hot-corner watcher") : QStringLiteral("Registered global shortcut"));
    ASSERT_FALSE(HasFailure());
    test::OverlayMapWatcher overlays(host.x().display());
    ASSERT_TRUE(overlays.isConnected());

    for (size_t run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run == 1 ? "alone" : "right after another");
        overlays.poll();
        const size_t mappedBefore = overlays.mapped().size();
        const bool stopped = run == 2 && GetParam().stoppedForTheSecondRun;
        if (stopped) {
            ASSERT_EQ(::kill(pid_t(page->processId()), SIGSTOP), 0);
        }
        const qsizetype mark = app->log().size();
        ASSERT_TRUE(fire(*app)) << app->log().toStdString();
        // The panel's place is read while it stands.
        ASSERT_TRUE(spinUntil([&] {
            overlays.poll();
            return app->logSince(mark).contains(QStringLiteral("Analysis completed"));
        }, 30000)) << app->log().toStdString();
        ASSERT_EQ(host.analyzeRequests().size(), run);

        const QJsonObject request = host.analyzeRequests().back();
        const QString sent = request.value(QStringLiteral("screen_text")).toString();
        RecordProperty(run == 1 ? "capture_ms_alone" : "capture_ms_right_after_another",
            request.value(QStringLiteral("client_metrics")).toObject().value(QStringLiteral("capture_ms")).toInt());
        // A page that never draws the answer's place again costs the words there: it
        // is painted over, and the log says that the wait ran out. A compositor keeps
        // what the page drew and shows it again itself. A page that draws is drawn
        // within the wait's bound only where the machine lets its program and the
        // compositor run in time: whether its wait runs out is a figure of the
        // desktop session benchmark, and what it must cost here is no word.
        const bool lost = stopped && !GetParam().compositor;
        const bool ranOut = app->logSince(mark).contains(QStringLiteral("Capture wait for repaint ran out"));
        if (lost) {
            EXPECT_TRUE(ranOut) << app->log().toStdString();
        }
        RecordProperty(run == 1 ? "ran_out_alone" : "ran_out_right_after_another", ranOut ? 1 : 0);
        if (!lost) {
            EXPECT_EQ(missingInOrder(sent, lines), QStringList()) << sent.toStdString() << "\n"
                                                                  << app->logSince(mark).toStdString();
        }
        const QStringList words = test::wordsOf(sent);
        for (const QString &panelWord : {QStringLiteral("scryline"), QStringLiteral("analyzing"),
                 QStringLiteral("processing"), QStringLiteral("development"), QStringLiteral("answer")}) {
            EXPECT_FALSE(words.contains(panelWord)) << panelWord.toStdString() << " in: " << sent.toStdString();
        }

        // The processing panel still showed for the run, over the page.
        const auto panel = std::find_if(overlays.mapped().begin() + qsizetype(mappedBefore), overlays.mapped().end(),
            [](const test::OverlayMapWatcher::Mapped &mapped) { return mapped.geometry.size() == QSize(400, 112); });
        ASSERT_NE(panel, overlays.mapped().end()) << app->log().toStdString();
        EXPECT_TRUE(QRect(470, 300, 800, 470).contains(panel->geometry));
        screenshot(QStringLiteral("panel-place-%1-run-%2").arg(QString::fromLatin1(GetParam().name)).arg(run));

        // The answer stays over the page for the next run.
        ASSERT_TRUE(spinUntil([&] { return !host.applicationWindows().empty(); }, 10000)) << app->log().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, PanelPlaceTest,
    ::testing::Values(PanelPlaceCase{"late_10ms_hot_corner", 10, true, Appearance::dark, "Clearlooks"},
        PanelPlaceCase{"late_30ms_shortcut", 30, false, Appearance::light, "Onyx"},
        PanelPlaceCase{"late_150ms_hot_corner", 150, true, Appearance::light, "Clearlooks"},
        PanelPlaceCase{"late_150ms_shortcut", 150, false, Appearance::dark, "Onyx"},
        PanelPlaceCase{"busy_without_background_hot_corner", std::nullopt, true, Appearance::dark, "Onyx"},
        PanelPlaceCase{"busy_without_background_shortcut", std::nullopt, false, Appearance::light, "Clearlooks"}),
    [](const ::testing::TestParamInfo<PanelPlaceCase> &place) { return std::string(place.param.name); });

// The same under the compositing managers desktops run: with shadows, fading windows
// out, and both; a page whose program is stopped under the answer, and one that keeps
// drawing under it, which keeps the compositor drawing there.
INSTANTIATE_TEST_SUITE_P(CompositedPages, PanelPlaceTest,
    ::testing::Values(
        PanelPlaceCase{"xcompmgr_shadows_late_10ms_shortcut", 10, false, Appearance::dark, "Clearlooks", "xcompmgr_shadows"},
        PanelPlaceCase{"picom_shadows_late_10ms_hot_corner", 10, true, Appearance::light, "Onyx", "picom_shadows"},
        PanelPlaceCase{"picom_fading_late_10ms_shortcut", 10, false, Appearance::light, "Clearlooks", "picom_fading"},
        PanelPlaceCase{"picom_shadows_fading_late_150ms_hot_corner", 150, true, Appearance::dark, "Onyx",
            "picom_shadows_fading"},
        PanelPlaceCase{"picom_shadows_fading_busy_without_background_shortcut", std::nullopt, false, Appearance::dark,
            "Clearlooks", "picom_shadows_fading"},
        PanelPlaceCase{"stopped_without_background_shortcut", std::nullopt, false, Appearance::light, "Onyx", nullptr,
            true},
        PanelPlaceCase{"picom_fading_stopped_without_background_hot_corner", std::nullopt, true, Appearance::dark,
            "Clearlooks", "picom_fading", true},
        PanelPlaceCase{"xcompmgr_shadows_keeps_drawing_10ms_shortcut", 10, false, Appearance::light, "Onyx",
            "xcompmgr_shadows", false, 10},
        PanelPlaceCase{"picom_shadows_fading_keeps_drawing_10ms_hot_corner", 10, true, Appearance::dark, "Clearlooks",
            "picom_shadows_fading", false, 10}),
    [](const ::testing::TestParamInfo<PanelPlaceCase> &place) { return std::string(place.param.name); });

// The answer closed with Escape and the shortcut pressed right after (the tool's own
// pause between two keys): a compositor that fades would still draw the answer where
// it stood, fainter each frame, for longer than the capture's bound. A closed answer
// leaves its place without a fade, and the capture waits for that place as for the
// windows it takes away itself: the text sent holds no word of the answer, and every
// line of the page under it, none painted over.
class ClosedAnswerTest : public PanelPlaceTest {};

TEST_P(ClosedAnswerTest, AnAnswerClosedRightBeforeTheCaptureIsNotSent)
{
    appearance = GetParam().appearance;
    AppSettings settings = setup();
    settings.overlayPosition = OverlayPosition::bottomRight;
    ASSERT_TRUE(startCompositor()) << GetParam().compositor;
    const QStringList lines = pageLines();
    const std::unique_ptr<QProcess> page = showPage(lines);
    ASSERT_TRUE(page);
    std::unique_ptr<HostedApp> app = startSignedIn(settings, QStringLiteral("Registered global shortcut"));
    ASSERT_FALSE(HasFailure());

    host.pointAt(firstMonitor.center());
    ASSERT_TRUE(pressShortcut(*app)) << app->log().toStdString();
    ASSERT_TRUE(app->waitForLine(QStringLiteral("Analysis completed"), 30000)) << app->log().toStdString();
    ASSERT_TRUE(spinUntil([&] { return !host.applicationWindows().empty(); }, 10000)) << app->log().toStdString();
    // Shown in full (a compositor that fades draws it in over a while): the screen stays.
    QImage before;
    ASSERT_TRUE(spinUntil([&] {
        QImage now = host.screenImage();
        const bool same = now == before;
        before = std::move(now);
        return same;
    }, 10000));

    const qsizetype mark = app->log().size();
    host.tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape"), QStringLiteral("super+alt+e")});
    // A busy machine may let the press pass: pressed again, the case is a plainer one.
    if (!spinUntil([&] { return app->logSince(mark).contains(QStringLiteral("Global shortcut fired")); }, 3000)) {
        ASSERT_TRUE(pressShortcut(*app)) << app->log().toStdString();
    }
    ASSERT_TRUE(spinUntil([&] { return app->logSince(mark).contains(QStringLiteral("Analysis completed")); }, 30000))
        << app->log().toStdString();
    ASSERT_EQ(host.analyzeRequests().size(), 2u);
    const QString sent = host.analyzeRequests().back().value(QStringLiteral("screen_text")).toString();
    const QStringList words = test::wordsOf(sent);
    for (const QString &answerWord : {QStringLiteral("development"), QStringLiteral("summary"),
             QStringLiteral("connect"), QStringLiteral("answers"), QStringLiteral("dismiss")}) {
        EXPECT_FALSE(words.contains(answerWord)) << answerWord.toStdString() << " in: " << sent.toStdString() << "\n"
                                                 << app->logSince(mark).toStdString();
    }
    EXPECT_EQ(missingInOrder(sent, lines), QStringList()) << sent.toStdString() << "\n"
                                                          << app->logSince(mark).toStdString();
    screenshot(QStringLiteral("closed-answer-%1").arg(QString::fromLatin1(GetParam().name)));
}

INSTANTIATE_TEST_SUITE_P(Desktops, ClosedAnswerTest,
    ::testing::Values(PanelPlaceCase{"no_compositor", 10, false, Appearance::dark, "Clearlooks"},
        PanelPlaceCase{"xcompmgr_shadows", 10, false, Appearance::light, "Clearlooks", "xcompmgr_shadows"},
        PanelPlaceCase{"picom_fading", 10, false, Appearance::light, "Onyx", "picom_fading"},
        PanelPlaceCase{"picom_shadows_fading", 10, false, Appearance::dark, "Clearlooks", "picom_shadows_fading"}),
    [](const ::testing::TestParamInfo<PanelPlaceCase> &place) { return std::string(place.param.name); });

// A window of ours closed right before the capture over a page that keeps drawing all
// of itself (its ground changes its shade every 10 ms, as a log that scrolls), under
// compositing managers that fade windows out: the settings window closed with Ctrl+W,
// then the tray icon's menu closed with Escape, each with the shortcut pressed in the
// same breath. A compositor draws the fade in the same frames as the page, which the
// capture cannot tell from the page's own drawing: an unmapped window's place would be
// waited for to the capture's deadline and painted over. Each window leaves the screen
// without a fade: nothing of either is in the text sent, and every line of the page
// under it is.
class ClosedWindowOverADrawingPageTest : public PanelPlaceTest {
protected:
    // Starts the case's compositor, the page drawing on the first monitor below its
    // top edge, and the application signed in with its shortcut armed; a failure is
    // reported and none returned.
    std::unique_ptr<HostedApp> startOverThePage()
    {
        appearance = GetParam().appearance;
        if (!startCompositor()) {
            ADD_FAILURE() << GetParam().compositor;
            return nullptr;
        }
        m_page = showCasePage(firstMonitor.adjusted(0, 30, 0, 0));
        if (!m_page) {
            ADD_FAILURE() << "the page did not show";
            return nullptr;
        }
        std::unique_ptr<HostedApp> app = startSignedIn(setup(), QStringLiteral("Registered global shortcut"));
        if (HasFailure())
            return nullptr;
        return app;
    }

    // Once `window` shows `phrase`, presses `keys` (which close it; none: it stays
    // open) and then the shortcut, and checks that the text sent holds none of `ours`
    // and every line of the page.
    void closeAndCapture(HostedApp &app, const QRect &window, const QString &phrase, const QString &keys,
        const QStringList &ours, const QString &screenshotName)
    {
        ASSERT_TRUE(spinUntil([&] { return host.findPhrase(window, phrase, textInk()).has_value(); }, 15000))
            << "the window never showed " << phrase.toStdString();
        const size_t before = host.analyzeRequests().size();
        const qsizetype mark = app.log().size();
        QStringList pressed{QStringLiteral("key")};
        if (!keys.isEmpty())
            pressed << keys;
        host.tool(QStringLiteral("xdotool"), pressed << QStringLiteral("super+alt+e"));
        // The press is the user's one capture and is not pressed again: a press lost
        // is a capture lost. A busy machine only delays it until the application's main
        // thread reads its events, hence the generous bound.
        ASSERT_TRUE(spinUntil([&] { return app.logSince(mark).contains(QStringLiteral("Global shortcut fired")); }, 30000))
            << "the shortcut pressed " << (keys.isEmpty() ? "over the open window" : "after " + keys.toStdString())
            << " was lost\n" << app.logSince(mark).toStdString();
        ASSERT_TRUE(spinUntil([&] { return app.logSince(mark).contains(QStringLiteral("Analysis completed")); }, 30000))
            << app.log().toStdString();
        ASSERT_EQ(host.analyzeRequests().size(), before + 1);
        const QString sent = host.analyzeRequests().back().value(QStringLiteral("screen_text")).toString();
        const QStringList words = test::wordsOf(sent);
        for (const QString &word : ours) {
            EXPECT_FALSE(words.contains(word)) << word.toStdString() << " in: " << sent.toStdString() << "\n"
                                               << app.logSince(mark).toStdString();
        }
        if (GetParam().logEveryMs) {
            const QStringList faults = logLinesNotOfOneMoment(sent, m_logRows - 3);
            EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString() << "\nin:\n"
                                          << sent.toStdString() << "\n" << app.logSince(mark).toStdString();
        } else {
            EXPECT_EQ(missingInOrder(sent, pageLines()), QStringList()) << sent.toStdString() << "\n"
                                                                        << app.logSince(mark).toStdString();
        }
        RecordProperty(screenshotName.toStdString() + "_ran_out",
            app.logSince(mark).contains(QStringLiteral("Capture wait for repaint ran out")) ? 1 : 0);
        screenshot(QStringLiteral("%1-%2").arg(screenshotName, QString::fromLatin1(GetParam().name)));
    }

    // The case's page in `place`: the log where the case has one (its rows counted for
    // the check), else the page of still lines; null when it did not show.
    std::unique_ptr<QProcess> showCasePage(const QRect &place)
    {
        if (!GetParam().logEveryMs)
            return showPage(pageLines(), place);
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(host.environment());
        if (!startWish(*process, QStringLiteral("log-page.tcl"), logPageScript(),
                {QString::number(*GetParam().logEveryMs), QString::number(place.x()), QString::number(place.y()),
                    QString::number(place.width()), QString::number(place.height())}))
            return nullptr;
        QByteArray output;
        spinUntil([&] {
            output += process->readAllStandardOutput();
            return output.contains("shown\n") || process->state() == QProcess::NotRunning;
        }, 20000);
        // Shown once the window manager has put it in its place and its words read there.
        if (!output.contains("shown\n")
            || !spinUntil([&] { return host.findPhrase(place, QStringLiteral("amber basil cedar"), Ink::dark).has_value(); },
                20000))
            return nullptr;
        m_logRows = (place.height() - 70) / 27;
        return process;
    }

private:
    // Drawing until the case ends, after the application has gone.
    std::unique_ptr<QProcess> m_page;
    // The log's rows, where the page is one.
    int m_logRows = 0;
};

TEST_P(ClosedWindowOverADrawingPageTest, NothingOfAWindowClosedRightBeforeTheCaptureIsSent)
{
    std::unique_ptr<HostedApp> app = startOverThePage();
    ASSERT_TRUE(app);
    host.pointAt(firstMonitor.center());

    {
        SCOPED_TRACE("the settings window closed with Ctrl+W");
        const QRect settingsWindow = openSettingsWindow(*app);
        ASSERT_TRUE(firstMonitor.contains(settingsWindow.center()));
        ASSERT_NO_FATAL_FAILURE(closeAndCapture(*app, settingsWindow, QStringLiteral("Launch at login"),
            QStringLiteral("ctrl+w"), {QStringLiteral("launch"), QStringLiteral("login"), QStringLiteral("tray"),
                QStringLiteral("settings"), QStringLiteral("scryline")},
            QStringLiteral("closed-settings")));
        // The answer to that capture goes.
        ASSERT_TRUE(spinUntil([&] { return !host.applicationWindows().empty(); }, 10000));
        host.tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
        ASSERT_TRUE(spinUntil([&] { return host.applicationWindows().empty(); }, 10000));
    }
    {
        SCOPED_TRACE("the tray icon's menu closed with Escape");
        const QRect menu = openTrayMenu(*app);
        ASSERT_FALSE(menu.isEmpty());
        ASSERT_NO_FATAL_FAILURE(closeAndCapture(*app, menu, QStringLiteral("Quit Scryline"),
            QStringLiteral("Escape"), {QStringLiteral("analyze"), QStringLiteral("diagnostics"), QStringLiteral("quit"),
                QStringLiteral("pause"), QStringLiteral("scryline")},
            QStringLiteral("closed-menu")));
    }
}

// The popover opened from the tray icon over the page, closed with Escape and the
// shortcut pressed in the same breath: nothing of it is sent, and every line end under
// it is.
TEST_P(ClosedWindowOverADrawingPageTest, NothingOfThePopoverClosedWithEscapeRightBeforeTheCaptureIsSent)
{
    appearance = GetParam().appearance;
    ASSERT_TRUE(startCompositor()) << GetParam().compositor;
    std::unique_ptr<HostedApp> app = startSignedIn(setup(), QStringLiteral("Registered global shortcut"));
    ASSERT_FALSE(HasFailure());
    const std::vector<QRect> icons = host.applicationWindows(false);
    ASSERT_EQ(icons.size(), 1u);
    // On the monitor of the tray, where the popover opens, by the icon: the page's
    // lines run under the popover from the left, their ends beneath it.
    const QRect monitor = firstMonitor.contains(icons.front().center()) ? firstMonitor : secondMonitor;
    // A log's lines are longer: they begin further left.
    const int pageWidth = GetParam().logEveryMs ? 1150 : 900;
    const QRect pagePlace(monitor.right() + 1 - pageWidth, monitor.top() + 30, pageWidth, 600);
    const std::unique_ptr<QProcess> page = showCasePage(pagePlace);
    ASSERT_TRUE(page);
    host.click(icons.front().center());
    std::vector<QRect> popovers;
    ASSERT_TRUE(spinUntil([&] { return (popovers = host.applicationWindows()).size() == 1; }, 10000))
        << app->log().toStdString();
    ASSERT_TRUE(pagePlace.intersects(popovers.front()));
    host.pointAt(monitor.center());
    ASSERT_NO_FATAL_FAILURE(closeAndCapture(*app, popovers.front(), QStringLiteral("Analyse this screen"),
        QStringLiteral("Escape"), {QStringLiteral("analyse"), QStringLiteral("scryline")},
        QStringLiteral("closed-popover")));
}

// The settings window open over the page when the shortcut is pressed: it leaves the
// frame without a fade, as a closed window leaves the screen, so nothing of it is sent
// and every line under it is; and it comes back at its place, whole and with the
// keyboard, so that its own shortcut closes it.
TEST_P(ClosedWindowOverADrawingPageTest, TheSettingsWindowOpenAtTheCaptureIsNotSentNorAnyLineUnderItLost)
{
    std::unique_ptr<HostedApp> app = startOverThePage();
    ASSERT_TRUE(app);
    host.pointAt(firstMonitor.center());
    const QRect settingsWindow = openSettingsWindow(*app);
    ASSERT_TRUE(firstMonitor.contains(settingsWindow.center()));
    // Over a log, a few times: each capture meets the log at another point of its
    // drawing.
    const int captures = GetParam().logEveryMs ? 3 : 1;
    for (int capture = 1; capture <= captures; ++capture) {
        SCOPED_TRACE(capture);
        ASSERT_NO_FATAL_FAILURE(closeAndCapture(*app, settingsWindow, QStringLiteral("Launch at login"), QString(),
            {QStringLiteral("launch"), QStringLiteral("login"), QStringLiteral("tray"), QStringLiteral("settings"),
                QStringLiteral("scryline")},
            QStringLiteral("open-settings")));
        // The answer to that capture goes.
        ASSERT_TRUE(spinUntil([&] { return host.applicationWindows().size() == 2; }, 10000)) << app->log().toStdString();
        host.tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
        ASSERT_TRUE(spinUntil([&] { return host.applicationWindows().size() == 1; }, 10000)) << app->log().toStdString();
        EXPECT_EQ(host.applicationWindows().front(), settingsWindow);
        EXPECT_TRUE(spinUntil([&] { return host.findPhrase(settingsWindow, QStringLiteral("Launch at login"), textInk()).has_value(); }, 15000))
            << "the settings window did not come back whole";
    }
    host.tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+w")});
    EXPECT_TRUE(spinUntil([&] { return host.applicationWindows().empty(); }, 10000))
        << "the settings window did not get the keyboard back\n" << app->log().toStdString();
}

// The settings window open over the page, the popover opened from the tray icon above
// it, then Escape on the popover and the shortcut in the same breath: the capture takes
// the settings window out of the frame while the popover is still leaving the screen.
// Nothing of either is sent, and every line under the settings window is.
TEST_P(ClosedWindowOverADrawingPageTest, NeitherTheSettingsWindowOpenBehindThePopoverNorThePopoverClosedRightBeforeTheCaptureIsSent)
{
    std::unique_ptr<HostedApp> app = startOverThePage();
    ASSERT_TRUE(app);
    const std::vector<QRect> icons = host.applicationWindows(false);
    ASSERT_EQ(icons.size(), 1u);
    host.pointAt(firstMonitor.center());
    const QRect settingsWindow = openSettingsWindow(*app);
    ASSERT_TRUE(firstMonitor.contains(settingsWindow.center()));
    host.click(icons.front().center());
    std::vector<QRect> shown;
    ASSERT_TRUE(spinUntil([&] { return (shown = host.applicationWindows()).size() == 2; }, 10000))
        << app->log().toStdString();
    const auto popover = std::ranges::find_if(shown, [&](const QRect &each) { return each != settingsWindow; });
    ASSERT_NE(popover, shown.end());
    host.pointAt(firstMonitor.center());
    ASSERT_NO_FATAL_FAILURE(closeAndCapture(*app, *popover, QStringLiteral("Analyse this screen"),
        QStringLiteral("Escape"), {QStringLiteral("launch"), QStringLiteral("login"), QStringLiteral("tray"),
            QStringLiteral("settings"), QStringLiteral("analyse"), QStringLiteral("scryline")},
        QStringLiteral("open-settings-closed-popover")));
}

INSTANTIATE_TEST_SUITE_P(Desktops, ClosedWindowOverADrawingPageTest,
    ::testing::Values(PanelPlaceCase{"picom_fading", 10, false, Appearance::light, "Clearlooks", "picom_fading", false, 10},
        PanelPlaceCase{"picom_shadows_fading", 10, false, Appearance::dark, "Clearlooks", "picom_shadows_fading", false,
            10}),
    [](const ::testing::TestParamInfo<PanelPlaceCase> &place) { return std::string(place.param.name); });

// Under marco, whose own compositor draws a framed window whole whatever its shape, and
// fades nothing: a window that only left once unmapped would leave its place under the
// drawing page not told drawn until the capture's deadline.
INSTANTIATE_TEST_SUITE_P(WindowManagers, ClosedWindowOverADrawingPageTest,
    ::testing::Values(PanelPlaceCase{"marco", 10, false, Appearance::light, "", nullptr, false, 10, "marco"}),
    [](const ::testing::TestParamInfo<PanelPlaceCase> &place) { return std::string(place.param.name); });

// And under xcompmgr with shadows and fades, which draws a window's shadow by its box
// whatever its shape.
INSTANTIATE_TEST_SUITE_P(XcompmgrFading, ClosedWindowOverADrawingPageTest,
    ::testing::Values(PanelPlaceCase{"xcompmgr_shadows_fading", 10, false, Appearance::dark, "Clearlooks",
        "xcompmgr_shadows_fading", false, 10}),
    [](const ::testing::TestParamInfo<PanelPlaceCase> &place) { return std::string(place.param.name); });

// And under one whose every fade outlasts the capture's wait.
INSTANTIATE_TEST_SUITE_P(SlowFade, ClosedWindowOverADrawingPageTest,
    ::testing::Values(PanelPlaceCase{"picom_slow_fading", 10, false, Appearance::light, "Onyx", "picom_slow_fading", false, 10}),
    [](const ::testing::TestParamInfo<PanelPlaceCase> &place) { return std::string(place.param.name); });

// Over a log that takes a new line every 10 ms, under fluxbox and openbox without a
// compositing manager and under picom fading windows, with shadows and without:
// without one, what our windows uncover is drawn by the log's program, which may clear
// its text first and draw its lines after; with one, the compositor may draw where
// our window stood from a newer moment of the log than beside it. Every line sent is
// whole, and all are of one moment.
INSTANTIATE_TEST_SUITE_P(Logs, ClosedWindowOverADrawingPageTest,
    ::testing::Values(
        PanelPlaceCase{"fluxbox_log", 10, false, Appearance::dark, "", nullptr, false, std::nullopt, "fluxbox", 10},
        PanelPlaceCase{"openbox_log", 10, false, Appearance::light, "Clearlooks", nullptr, false, std::nullopt, nullptr, 10},
        PanelPlaceCase{"openbox_picom_fading_log", 10, false, Appearance::light, "Onyx", "picom_fading", false,
            std::nullopt, nullptr, 10},
        PanelPlaceCase{"openbox_picom_shadows_fading_log", 10, false, Appearance::dark, "Clearlooks",
            "picom_shadows_fading", false, std::nullopt, nullptr, 10}),
    [](const ::testing::TestParamInfo<PanelPlaceCase> &place) { return std::string(place.param.name); });

// The popover's "Analyse this screen" over a page of text, on a desktop without a
// compositing manager and under those desktops run, fading ones included: the text
// sent holds the page whole and nothing of the popover.
class PopoverAnalysisTest : public DesktopSessionTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(PopoverAnalysisTest, AnalyseThisScreenSendsThePageWithoutThePopover)
{
    const QString compositor = QString::fromLatin1(GetParam());
    if (compositor != QLatin1String("no_compositor")) {
        const auto compositors = test::PrivateXServer::compositors();
        const auto chosen = std::ranges::find(compositors, compositor, &test::PrivateXServer::Compositor::name);
        ASSERT_NE(chosen, compositors.end());
        ASSERT_TRUE(host.x().startCompositor(*chosen));
    }
    std::unique_ptr<HostedApp> app = startSignedIn(setup(), QStringLiteral("Registered global shortcut"));
    ASSERT_FALSE(HasFailure());
    const std::vector<QRect> icons = host.applicationWindows(false);
    ASSERT_EQ(icons.size(), 1u);
    // A page of known text fills most of the monitor of the tray, where the popover
    // opens and which it analyses.
    const QRect monitor = firstMonitor.contains(icons.front().center()) ? firstMonitor : secondMonitor;
    const QRect place = monitor.adjusted(40, 40, -40, -40);
    QStringList drawn;
    const std::unique_ptr<QProcess> page = host.showImage(
        test::editorAndStatementScreen(place.size(), 1, 60, &drawn), place.topLeft(), QStringLiteral("Known text"));
    ASSERT_TRUE(page);

    host.click(icons.front().center());
    std::vector<QRect> popovers;
    ASSERT_TRUE(spinUntil([&] { return (popovers = host.applicationWindows()).size() == 1; }, 10000))
        << app->log().toStdString();
    std::optional<QPoint> analyse;
    ASSERT_TRUE(spinUntil(
        [&] { return (analyse = host.findPhrase(popovers.front(), QStringLiteral("Analyse this screen"), textInk())).has_value(); },
        15000)) << app->log().toStdString();
    ASSERT_TRUE(monitor.contains(*analyse));
    const qsizetype mark = app->log().size();
    host.click(*analyse);
    ASSERT_TRUE(spinUntil([&] { return app->logSince(mark).contains(QStringLiteral("Analysis completed")); }, 30000))
        << app->log().toStdString();
    ASSERT_EQ(host.analyzeRequests().size(), 1u);

    // Every word of the page is there (the editor's gutter and the statement's columns
    // are read apart, so not in the order drawn), and none of the popover's.
    const QString sent = host.analyzeRequests().back().value(QStringLiteral("screen_text")).toString();
    const QStringList words = test::wordsOf(sent);
    QStringList missing;
    // The statement's heading runs past the page's right edge at this size.
    drawn.removeIf([](const QString &line) { return line.startsWith(QLatin1String("Best Time to Buy")); });
    for (const QString &word : test::wordsOf(drawn.join(QLatin1Char('\n')))) {
        if (!words.contains(word))
            missing << word;
    }
    EXPECT_EQ(missing, QStringList()) << sent.toStdString();
    for (const QString &popoverWord : {QStringLiteral("scryline"), QStringLiteral("analyse")})
        EXPECT_FALSE(words.contains(popoverWord)) << popoverWord.toStdString() << " in: " << sent.toStdString();
    screenshot(QStringLiteral("popover-analysis-%1").arg(compositor));
}

INSTANTIATE_TEST_SUITE_P(Desktops, PopoverAnalysisTest,
    ::testing::Values("no_compositor", "xcompmgr_shadows", "picom_shadows", "picom_fading", "picom_shadows_fading"),
    [](const ::testing::TestParamInfo<const char *> &compositor) { return std::string(compositor.param); });

// Sign-out takes Scryline's own copy off the clipboard, and only that: a copy another
// program made after it is the user's.
struct SignOutCase {
    const char *name;
    bool anotherProgramCopiesLater;
    Appearance appearance;
};

void PrintTo(const SignOutCase &signOut, std::ostream *out)
{
    *out << signOut.name;
}

class SignOutClipboardTest : public DesktopSessionTest, public ::testing::WithParamInterface<SignOutCase> {};

TEST_P(SignOutClipboardTest, SigningOutClearsOnlyScrylinesOwnCopy)
{
    appearance = GetParam().appearance;
    std::unique_ptr<HostedApp> app = startSignedIn(setup(), QStringLiteral("Registered global shortcut"));
    ASSERT_FALSE(HasFailure());
    QStringList drawn;
    const auto page = showTextPage(drawn);
    const QString answer = answerOnTheClipboard(*app);
    ASSERT_FALSE(HasFailure());

    const QString theirs = QStringLiteral("Copied by another program");
    if (GetParam().anotherProgramCopiesLater) {
        ASSERT_TRUE(host.copyAsAnotherProgram(theirs));
        ASSERT_TRUE(spinUntil([&] { return host.clipboard() == theirs; }, 10000));
    }
    signOutFromTheAccountPane(*app);
    ASSERT_FALSE(HasFailure());
    screenshot(QStringLiteral("sign-out-") + QString::fromLatin1(GetParam().name));
    const QString expected = GetParam().anotherProgramCopiesLater ? theirs : QString();
    EXPECT_TRUE(spinUntil([&] { return host.clipboard() == expected; }, 10000))
        << "clipboard: " << host.clipboard().toStdString() << "; the answer was: " << answer.toStdString();
}

INSTANTIATE_TEST_SUITE_P(SignOut, SignOutClipboardTest,
    ::testing::Values(SignOutCase{"scrylines_copy_cleared", false, Appearance::dark},
        SignOutCase{"later_copy_kept", true, Appearance::light}),
    [](const ::testing::TestParamInfo<SignOutCase> &signOut) { return std::string(signOut.param.name); });

// A browser that fails never calls back: the sign-in a scenario starts from ends with
// what the browser said, instead of waiting for a callback that never comes.
TEST_F(DesktopSessionTest, ASignInThroughAFailingBrowserEndsWithWhatItSaid)
{
    QFile browser(host.homePath(QStringLiteral("bin/xdg-open")));
    ASSERT_TRUE(browser.open(QIODevice::WriteOnly | QIODevice::Truncate));
    browser.write("#!/bin/sh\necho 'the sign-in page did not load' >&2\nexit 7\n");
    browser.close();
    const QString failure = host.signInThroughBrowser();
    EXPECT_TRUE(failure.contains(QStringLiteral("exit code 7"))) << failure.toStdString();
    EXPECT_TRUE(failure.contains(QStringLiteral("the sign-in page did not load"))) << failure.toStdString();
}

// Installed for the user, as `scripts/run` does it: the program and its desktop entry
// under a prefix whose share folder is the user's data home. The entry is the user's
// handler of the sign-in callback, so the desktop's own opener takes the browser's
// callback to the installed program, which hands it to the running instance; the
// uninstall script takes it all away again.
TEST_F(DesktopSessionTest, TheInstalledDesktopEntryTakesTheBrowsersCallbackToTheRunningInstance)
{
    const QString prefix = host.homePath(QStringLiteral("local"));
    QProcessEnvironment user;
    user.insert(QStringLiteral("XDG_DATA_HOME"), prefix + QStringLiteral("/share"));
    const DesktopHost::ToolRun installed = host.tool(QStringLiteral("cmake"),
        {QStringLiteral("--install"), QStringLiteral(SCRYLINE_BUILD_ROOT), QStringLiteral("--prefix"), prefix}, 120000, user);
    ASSERT_EQ(installed.exitCode, 0) << installed.output.toStdString();
    const QString entry = prefix + QStringLiteral("/share/applications/com.vellmar.Scryline.desktop");
    ASSERT_TRUE(QFile::exists(entry));
    EXPECT_EQ(host.tool(QStringLiteral("xdg-mime"),
                      {QStringLiteral("query"), QStringLiteral("default"),
                          QStringLiteral("x-scheme-handler/com.vellmar.scryline.oauth")},
                      10000, user)
                  .output,
        QStringLiteral("com.vellmar.Scryline.desktop"));

    // The browser gives the callback to the desktop's opener, as a real one does.
    host.handCallbacksTo("XDG_DATA_HOME='" + user.value(QStringLiteral("XDG_DATA_HOME")).toUtf8() + "' exec /usr/bin/xdg-open");
    const QString failure = host.signInThroughBrowser();
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    EXPECT_TRUE(KeychainCredentialStore().load().has_value());

    const DesktopHost::ToolRun removed =
        host.tool(qEnvironmentVariable("SCRYLINE_TEST_SOURCE_DIR") + QStringLiteral("/../scripts/uninstall.sh"),
            {QStringLiteral("--prefix"), prefix}, 20000, user);
    EXPECT_EQ(removed.exitCode, 0) << removed.output.toStdString();
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_FALSE(QFile::exists(prefix + QStringLiteral("/bin/scryline")));
}

TEST_F(DesktopSessionTest, QuittingFromTheTrayMenuLeavesNeitherTheCopyNorTheShortcutBehind)
{
    // A clipboard manager, as on most desktops: whatever the application still owns
    // as it quits, it offers there.
    test::ClipboardManagerStandIn clipboardManager(host.x().display());
    ASSERT_TRUE(clipboardManager.isRunning());
    std::unique_ptr<HostedApp> app = startSignedIn(setup(), QStringLiteral("Registered global shortcut"));
    ASSERT_FALSE(HasFailure());
    // Super+Alt+E: X's keysym for e with Mod4 and Mod1. While Scryline runs, it is Scryline's.
    constexpr xcb_keysym_t keyE = 0x65;
    constexpr uint16_t superAlt = XCB_MOD_MASK_4 | XCB_MOD_MASK_1;
    EXPECT_FALSE(test::KeyGrabProbe(host.x().display()).grab(keyE, superAlt));

    QStringList drawn;
    const auto page = showTextPage(drawn);
    const QString answer = answerOnTheClipboard(*app);
    ASSERT_FALSE(HasFailure());

    // The menu of the icon in the tray, opened with the settings window up: its last
    // item quits.
    const QRect settingsWindow = openSettingsWindow(*app);
    ASSERT_FALSE(settingsWindow.isEmpty());
    const std::vector<QRect> icons = host.applicationWindows(false);
    ASSERT_EQ(icons.size(), 1u);
    host.click(icons.front().center(), 3);
    std::vector<QRect> menus;
    ASSERT_TRUE(spinUntil([&] {
        menus.clear();
        for (const QRect &window : host.applicationWindows()) {
            if (window != settingsWindow)
                menus.push_back(window);
        }
        return menus.size() == 1;
    }, 10000)) << app->log().toStdString();
    std::optional<QPoint> quit;
    ASSERT_TRUE(spinUntil([&] { return (quit = host.findPhrase(menus.front(), QStringLiteral("Quit Scryline"), textInk())).has_value(); },
        15000));
    screenshot(QStringLiteral("quit-menu"));
    host.click(*quit);
    EXPECT_EQ(app->waitForExit(), 0) << app->log().toStdString();

    // Nothing of Scryline's on the clipboard: not offered to the clipboard manager, and
    // not left behind.
    EXPECT_EQ(clipboardManager.saveRequests(), 0);
    EXPECT_TRUE(host.clipboard().isEmpty()) << "the answer was: " << answer.toStdString();
    // The shortcut now reaches another program.
    test::KeyGrabProbe other(host.x().display());
    ASSERT_TRUE(other.grab(keyE, superAlt));
    host.tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("super+alt+e")});
    EXPECT_TRUE(spinUntil([&] { return other.receivedPress(); }, 5000));
}

// The tray panel at the top of the first monitor reserves no room there (trayer's
// default), so a capture of that monitor takes the panel in, and our icon's place
// with it: the icon is not read (its ring reads as "a" or "@"), and the text begins
// with the title of the page below the panel, alone and right after another capture.
TEST_P(InEachAppearance, OurTrayIconIsNotReadFromTheMonitorItStandsOn)
{
    const std::unique_ptr<HostedApp> app = startSignedIn(setup(), QStringLiteral("Registered global shortcut"));
    ASSERT_TRUE(app);
    ASSERT_TRUE(spinUntil([&] {
        const std::vector<QRect> icons = host.applicationWindows(false);
        return icons.size() == 1 && firstMonitor.contains(icons.front()) && icons.front().top() < 24;
    }, 10000)) << "the icon never docked in the tray panel";
    QStringList drawn;
    const QRect page = firstMonitor.adjusted(40, 80, -40, -40);
    const std::unique_ptr<QProcess> viewer = host.showImage(
        test::editorAndStatementScreen(page.size(), 1, 30, &drawn), page.topLeft(), QStringLiteral("Known text"));
    ASSERT_TRUE(viewer);
    host.pointAt(firstMonitor.center());
    for (int capture = 0; capture < 2; ++capture) {
        SCOPED_TRACE(capture == 0 ? "alone" : "right after another, its answer still up");
        const size_t before = host.analyzeRequests().size();
        const qsizetype mark = app->log().size();
        ASSERT_TRUE(pressShortcut(*app)) << app->log().toStdString();
        ASSERT_TRUE(spinUntil([&] { return app->logSince(mark).contains(QStringLiteral("Analysis completed")); }, 30000))
            << app->log().toStdString();
        ASSERT_EQ(host.analyzeRequests().size(), before + 1);
        const QJsonObject request = host.analyzeRequests().back();
        // A figure for the record, not a check: this machine's speed is not the product's.
        RecordProperty(capture == 0 ? "capture_ms_alone" : "capture_ms_after_another",
            request.value(QStringLiteral("client_metrics")).toObject().value(QStringLiteral("capture_ms")).toInt());
        const QString sent = request.value(QStringLiteral("screen_text")).toString();
        const QStringList lines = sent.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(test::wordsOf(lines.front()), test::wordsOf(QStringLiteral("Known text"))) << sent.toStdString();
        screenshot(QStringLiteral("tray-icon-capture-%1").arg(capture));
    }
}

// A right click on the tray icon while no window of Scryline's is shown: the menu
// takes the keyboard, which makes the application active and has the screen access
// read again. The menu stays open through that, and its Quit can be reached.
TEST_P(InEachAppearance, TheTrayMenuStaysOpenWithNoWindowShown)
{
    std::unique_ptr<HostedApp> app = startSignedIn(setup(), QStringLiteral("Registered global shortcut"));
    ASSERT_FALSE(HasFailure());
    const QRect menu = openTrayMenu(*app);
    ASSERT_FALSE(menu.isEmpty());
    std::optional<QPoint> quit;
    ASSERT_TRUE(spinUntil([&] { return (quit = host.findPhrase(menu, QStringLiteral("Quit Scryline"), textInk())).has_value(); },
        15000)) << "the menu closed: " << host.applicationWindows().size() << " windows shown";
    screenshot(QStringLiteral("tray-menu"));
    host.click(*quit);
    EXPECT_EQ(app->waitForExit(), 0) << app->log().toStdString();
}

// A right click on the tray icon right after the settings window was closed with
// Ctrl+W, under a compositor that fades windows and draws their shadows: the menu opens
// each time, and its keys are its own.
TEST_F(DesktopSessionTest, TheTrayMenuOpensOnARightClickRightAfterTheSettingsWindowCloses)
{
    ASSERT_TRUE(host.x().startCompositor(test::PrivateXServer::compositors().at(3))); // picom -c -f
    std::unique_ptr<HostedApp> app = startSignedIn(setup(), QStringLiteral("Registered global shortcut"));
    ASSERT_FALSE(HasFailure());
    std::vector<QRect> icons;
    ASSERT_TRUE(spinUntil([&] { return (icons = host.applicationWindows(false)).size() == 1; }, 10000));
    const QPoint icon = icons.front().center();
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        const QRect settingsWindow = openSettingsWindow(*app);
        ASSERT_FALSE(settingsWindow.isEmpty());
        ASSERT_TRUE(spinUntil(
            [&] { return host.findPhrase(settingsWindow, QStringLiteral("Launch at login"), textInk()).has_value(); },
            15000));
        host.tool(QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QString::number(icon.x()), QString::number(icon.y()), QStringLiteral("key"),
                QStringLiteral("ctrl+w"), QStringLiteral("sleep"), QStringLiteral("0.03"), QStringLiteral("click"),
                QStringLiteral("3")});
        std::vector<QRect> menus;
        ASSERT_TRUE(spinUntil([&] {
            menus.clear();
            for (const QRect &window : host.applicationWindows()) {
                if (window != settingsWindow)
                    menus.push_back(window);
            }
            return menus.size() == 1
                && host.findPhrase(menus.front(), QStringLiteral("Quit Scryline"), textInk()).has_value();
        }, 15000)) << "no menu: " << menus.size() << " windows besides the settings window "
                   << host.applicationWindows().size() << " in all\n"
                   << app->log().toStdString();
        // Its keys are its own: Escape closes it.
        host.tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
        ASSERT_TRUE(spinUntil([&] { return host.applicationWindows().empty(); }, 10000));
    }
}

// The popover opened over the settings window and closed with Escape while the
// compositor draws nothing (a busy machine), so that it leaves the screen for as long
// as it may: a click on the settings window's Account tab right after reaches it, and
// so does Ctrl+W, which closes the window.
TEST_F(DesktopSessionTest, AClickAndAKeyRightAfterThePopoverClosedReachTheSettingsWindow)
{
    ASSERT_TRUE(host.x().startCompositor(test::PrivateXServer::steadyFading()));
    std::unique_ptr<HostedApp> app = startSignedIn(setup(), QStringLiteral("Registered global shortcut"));
    ASSERT_FALSE(HasFailure());
    std::vector<QRect> icons;
    ASSERT_TRUE(spinUntil([&] { return (icons = host.applicationWindows(false)).size() == 1; }, 10000));
    const QRect settingsWindow = openSettingsWindow(*app);
    ASSERT_FALSE(settingsWindow.isEmpty());
    std::optional<QPoint> account;
    ASSERT_TRUE(spinUntil(
        [&] { return (account = host.findPhrase(band(settingsWindow, 0, 100), QStringLiteral("Account"), textInk())).has_value(); },
        15000));
    const auto openPopover = [&] {
        host.click(icons.front().center());
        return spinUntil([&] { return host.applicationWindows().size() == 2; }, 10000);
    };
    const auto escapeAnd = [&](const QStringList &then) {
        ASSERT_TRUE(host.x().setCompositorHeld(true));
        host.tool(QStringLiteral("xdotool"), QStringList{QStringLiteral("key"), QStringLiteral("Escape")} + then);
        ASSERT_TRUE(host.x().setCompositorHeld(false));
    };

    ASSERT_TRUE(openPopover()) << app->log().toStdString();
    ASSERT_NO_FATAL_FAILURE(escapeAnd({QStringLiteral("mousemove"), QString::number(account->x()),
        QString::number(account->y()), QStringLiteral("click"), QStringLiteral("1")}));
    EXPECT_TRUE(spinUntil([&] {
        return host.findPhrase(band(settingsWindow, settingsWindow.height() / 2, settingsWindow.height() / 2),
            QStringLiteral("Sign out"), textInk()).has_value();
    }, 15000)) << "the click on the Account tab was lost\n" << app->log().toStdString();
    ASSERT_TRUE(spinUntil([&] { return host.applicationWindows().size() == 1; }, 10000));

    ASSERT_TRUE(openPopover()) << app->log().toStdString();
    ASSERT_NO_FATAL_FAILURE(escapeAnd({QStringLiteral("key"), QStringLiteral("ctrl+w")}));
    EXPECT_TRUE(spinUntil([&] { return host.applicationWindows().empty(); }, 10000))
        << "Ctrl+W did not close the settings window\n" << app->log().toStdString();
}

// The tray menu closed with Escape and the shortcut pressed in the same breath: the
// press reaches the server while the menu still holds the keyboard, and is still the
// shortcut. The menu may let go of the keyboard between the shortcut's press and its
// release, which then goes to another window: the next round's press is a new one all
// the same. Each time one capture runs, none lost and none doubled, under openbox and
// under icewm.
class TrayMenuShortcutTest : public DesktopSessionTest, public ::testing::WithParamInterface<const char *> {
protected:
    QString windowManager() const override { return QString::fromLatin1(GetParam()); }
};

TEST_P(TrayMenuShortcutTest, EscapeOnTheTrayMenuAndTheShortcutAtOnceRunOneCapture)
{
    std::unique_ptr<HostedApp> app = startSignedIn(setup(), QStringLiteral("Registered global shortcut"));
    ASSERT_FALSE(HasFailure());
    host.pointAt(firstMonitor.center());
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        const QRect menu = openTrayMenu(*app);
        ASSERT_FALSE(menu.isEmpty());
        ASSERT_TRUE(spinUntil([&] { return host.findPhrase(menu, QStringLiteral("Quit Scryline"), textInk()).has_value(); },
            15000));
        const size_t before = host.analyzeRequests().size();
        const qsizetype mark = app->log().size();
        host.tool(QStringLiteral("xdotool"),
            {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("0"), QStringLiteral("Escape"),
                QStringLiteral("super+alt+e")});
        ASSERT_TRUE(spinUntil([&] { return app->logSince(mark).contains(QStringLiteral("Analysis completed")); }, 30000))
            << app->logSince(mark).toStdString();
        EXPECT_EQ(app->logSince(mark).count(QStringLiteral("Global shortcut fired")), 1) << app->logSince(mark).toStdString();
        EXPECT_EQ(host.analyzeRequests().size(), before + 1);
        // The answer goes before the menu opens again.
        ASSERT_TRUE(spinUntil([&] { return !host.applicationWindows().empty(); }, 10000));
        host.tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
        ASSERT_TRUE(spinUntil([&] { return host.applicationWindows().empty(); }, 10000));
    }
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, TrayMenuShortcutTest, ::testing::Values("openbox", "icewm"),
    [](const auto &each) { return std::string(each.param); });

// The settings window holds the keyboard when Ctrl+W closes it and the shortcut is
// pressed in the same breath. A window manager may have given the window the focus
// without saying where it goes should the window go (icewm does): the server then
// leaves the focus with no window until the manager focuses another, and drops every
// key pressed meanwhile, whatever grabs it. The shortcut's press runs one capture all
// the same, under each window manager: pressed with Ctrl+W at once, and pressed once
// the window has gone while the window manager is held (a busy machine), before it
// moves the focus. Under a compositing manager too, where the window leaves the
// screen before it is unmapped.
struct DesktopCase {
    const char *name;
    const char *windowManager;
    const char *compositor = nullptr; // a name of PrivateXServer::compositors(); none without one
};

void PrintTo(const DesktopCase &desktop, std::ostream *out)
{
    *out << desktop.name;
}

class ClosedSettingsWindowShortcutTest : public DesktopSessionTest, public ::testing::WithParamInterface<DesktopCase> {
protected:
    QString windowManager() const override { return QString::fromLatin1(GetParam().windowManager); }

    // Starts the case's compositing manager, where it names one, and the application
    // signed in with its shortcut armed; a failure is reported and none returned.
    std::unique_ptr<HostedApp> startOnTheDesktop()
    {
        if (const char *compositor = GetParam().compositor) {
            const auto compositors = test::PrivateXServer::compositors();
            const auto chosen = std::ranges::find(compositors, QString::fromLatin1(compositor),
                &test::PrivateXServer::Compositor::name);
            if (chosen == compositors.end() || !host.x().startCompositor(*chosen)) {
                ADD_FAILURE() << compositor << " did not start";
                return nullptr;
            }
        }
        std::unique_ptr<HostedApp> app = startSignedIn(setup(), QStringLiteral("Registered global shortcut"));
        return HasFailure() ? nullptr : std::move(app);
    }

    // Whether the keyboard focus is on a window of the application.
    bool focusIsOurs() const
    {
        const QString focused = host.tool(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).output;
        return !focused.isEmpty()
            && host.windowIds({QStringLiteral("--onlyvisible"), QStringLiteral("--class"), QStringLiteral("scryline")})
                   .contains(focused);
    }
};

TEST_P(ClosedSettingsWindowShortcutTest, TheShortcutPressedAsCtrlWClosesTheSettingsWindowRunsOneCapture)
{
    std::unique_ptr<HostedApp> app = startOnTheDesktop();
    ASSERT_TRUE(app);
    host.pointAt(firstMonitor.center());
    struct Round {
        const char *name;
        bool windowManagerHeld;
    };
    std::vector<Round> rounds{{"window manager held", true}};
    for (int i = 0; i < 8; ++i)
        rounds.push_back({"at once", false});
    for (size_t round = 0; round < rounds.size(); ++round) {
        const Round &each = rounds[round];
        SCOPED_TRACE(testing::Message() << each.name << ", round " << round);
        ASSERT_FALSE(openSettingsWindow(*app).isEmpty());
        ASSERT_TRUE(spinUntil([&] { return focusIsOurs(); }, 10000)) << "the settings window did not get the keyboard";
        const size_t before = host.analyzeRequests().size();
        const qsizetype mark = app->log().size();
        if (each.windowManagerHeld) {
            ASSERT_TRUE(host.x().setWindowManagerHeld(true));
            // Going on at the end, whatever happens.
            const std::shared_ptr<void> goingOn(nullptr, [this](void *) { host.x().setWindowManagerHeld(false); });
            host.tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+w")});
            ASSERT_TRUE(spinUntil([&] { return host.applicationWindows().empty(); }, 10000))
                << "Ctrl+W did not close the settings window\n" << app->logSince(mark).toStdString();
            host.tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("super+alt+e")});
        } else {
            host.tool(QStringLiteral("xdotool"),
                {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("0"), QStringLiteral("ctrl+w"),
                    QStringLiteral("super+alt+e")});
        }
        // The press is not made again: a press lost is a capture lost. A busy machine
        // only delays it until the application reads its events.
        ASSERT_TRUE(spinUntil([&] { return app->logSince(mark).contains(QStringLiteral("Analysis completed")); }, 30000))
            << "the shortcut was lost\n" << app->logSince(mark).toStdString();
        EXPECT_EQ(app->logSince(mark).count(QStringLiteral("Global shortcut fired")), 1) << app->logSince(mark).toStdString();
        EXPECT_EQ(host.analyzeRequests().size(), before + 1);
        // The answer goes before the window opens again.
        ASSERT_TRUE(spinUntil([&] { return !host.applicationWindows().empty(); }, 10000));
        host.tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
        ASSERT_TRUE(spinUntil([&] { return host.applicationWindows().empty(); }, 10000)) << app->log().toStdString();
    }
}

// The settings window open at the press: the capture takes it away, without a
// compositing manager by unmapping it, and it comes back with the keyboard, which
// went to the pointer's root meanwhile. Its own key closes it then.
TEST_P(ClosedSettingsWindowShortcutTest, TheSettingsWindowOpenAtThePressHasTheKeyboardAfterTheCapture)
{
    std::unique_ptr<HostedApp> app = startOnTheDesktop();
    ASSERT_TRUE(app);
    host.pointAt(firstMonitor.center());
    ASSERT_FALSE(openSettingsWindow(*app).isEmpty());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(spinUntil([&] { return focusIsOurs(); }, 10000)) << "the settings window does not have the keyboard";
        const qsizetype mark = app->log().size();
        host.tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("super+alt+e")});
        ASSERT_TRUE(spinUntil([&] { return app->logSince(mark).contains(QStringLiteral("Analysis completed")); }, 30000))
            << app->logSince(mark).toStdString();
        ASSERT_TRUE(spinUntil([&] { return host.applicationWindows().size() == 2; }, 10000));
        host.tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
        ASSERT_TRUE(spinUntil([&] { return host.applicationWindows().size() == 1; }, 10000));
    }
    ASSERT_TRUE(spinUntil([&] { return focusIsOurs(); }, 10000)) << "the settings window did not get the keyboard back";
    host.tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+w")});
    EXPECT_TRUE(spinUntil([&] { return host.applicationWindows().empty(); }, 10000))
        << "Ctrl+W did not close the settings window\n" << app->log().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Desktops, ClosedSettingsWindowShortcutTest,
    ::testing::Values(DesktopCase{"icewm", "icewm"}, DesktopCase{"icewm_picom_fading", "icewm", "picom_fading"},
        DesktopCase{"openbox", "openbox"}, DesktopCase{"fluxbox", "fluxbox"}),
    [](const auto &each) { return std::string(each.param.name); });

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

class ServiceRefusalTest : public DesktopSessionTest,
                           public ::testing::WithParamInterface<std::tuple<RefusalCase, Appearance>> {};

TEST_P(ServiceRefusalTest, TheCardAppearsOnTheCapturedMonitorAndTheSessionEnds)
{
    const RefusalCase &refusal = std::get<0>(GetParam());
    appearance = std::get<1>(GetParam());
    std::unique_ptr<HostedApp> app = startSignedIn(setup(), QStringLiteral("Registered global shortcut"));
    ASSERT_FALSE(HasFailure());
    host.setAnalyzeResponse(test::FakeHttpServer::Response::json(401,
        QStringLiteral(R"({"error":{"code":"%1","message":"Refused.","request_id":"e2e-1"}})")
            .arg(QString::fromLatin1(refusal.code))
            .toUtf8()));

    QStringList drawn;
    const auto page = showTextPage(drawn);
    host.pointAt(secondMonitor.center());
    ASSERT_TRUE(pressShortcut(*app)) << app->log().toStdString();
    ASSERT_TRUE(app->waitForLine(QString::fromLatin1(refusal.logLine), 30000)) << app->log().toStdString();

    // Only what shows counts: a window of ours on its way off the screen may still be
    // mapped beyond every monitor for a while on a slow machine.
    std::vector<QRect> windows;
    const bool onTheCapturedMonitor = spinUntil([&] {
        windows.clear();
        for (const QRect &window : host.applicationWindows()) {
            if (window.intersects(firstMonitor) || window.intersects(secondMonitor))
                windows.push_back(window);
        }
        return !windows.empty()
            && std::ranges::all_of(windows, [](const QRect &window) { return secondMonitor.contains(window); });
    }, 10000);
    ASSERT_FALSE(windows.empty()) << app->log().toStdString();
    std::string shown;
    for (const QRect &window : windows)
        shown += rectText(window) + " ";
    EXPECT_TRUE(onTheCapturedMonitor) << "shown: " << shown;
    // The card fades in: read until its sentence shows.
    QString cards;
    const bool read = spinUntil([&] {
        cards.clear();
        for (const QRect &window : host.applicationWindows())
            cards += host.textIn(window) + QLatin1Char(' ');
        return cards.contains(QString::fromLatin1(refusal.cardWords), Qt::CaseInsensitive);
    }, 15000);
    screenshot(QStringLiteral("refusal-") + QString::fromLatin1(refusal.name));
    EXPECT_TRUE(read) << cards.toStdString() << " in " << windows.size() << " windows, first "
                      << windows.front().x() << "," << windows.front().y() << " " << windows.front().width() << "x"
                      << windows.front().height();

    // Signed out: the keyring no longer holds the host.
    EXPECT_TRUE(spinUntil(keyringHoldsNoSession, 10000));
}

INSTANTIATE_TEST_SUITE_P(Refusals, ServiceRefusalTest,
    ::testing::Combine(::testing::Values(
                           RefusalCase{"unauthorized", "unauthorized",
                               "Analysis blocked because authentication is required", "not analysed"},
                           RefusalCase{"evicted", "device_evicted",
                               "Analysis blocked because the account was taken over on another computer; "
                               "beforeCapture=false",
                               "not analysed"}),
        ::testing::Values(Appearance::dark, Appearance::light)),
    [](const ::testing::TestParamInfo<std::tuple<RefusalCase, Appearance>> &refusal) {
        return std::string(std::get<0>(refusal.param).name) + "_" + nameOf(std::get<1>(refusal.param));
    });

} // namespace
