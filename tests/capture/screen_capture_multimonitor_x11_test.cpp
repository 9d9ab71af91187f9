#include "base/Log.h"
#include "capture/ScreenCaptureService.h"
#include "capture/ScreenLookup.h"
#include "model/ScrylineError.h"
#include "platform/VisibleWindowHider.h"
#include "platform/X11DisplayID.h"
#include "platform/X11DisplayIdentifier.h"
#include "platform/X11ScreenGrabber.h"
#include "platform/X11ScreenPermission.h"
#include "support/Async.h"
#include "support/ForeignXWindow.h"
#include "support/PrivateXServer.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QProcess>
#include <QRegion>
#include <QScreen>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>

// Captures on an X server with two monitors, the second away from the root's
// origin on both axes. The toolkit must start on that layout, so each test sets up a
// server of its own and runs its checks in a child process there.
//
//   x 0       640                   1440  1600
//     +--------+                              y 0
//     | Left   |
//     |        +---------------------+        y 200
//     +--------+ Right               |        y 480
//              |      [pattern]      |
//              +---------------------+        y 800
//
// 1600 × 1000 root. Left has no output and Right owns the server's one output, so
// both kinds of display ID take part.
//
// The windows whose pixels are checked belong to a second X client, so that our own
// window hiding leaves them alone.

// Readable geometry in failure messages (found by argument-dependent lookup, so in
// the types' own namespace).
static void PrintTo(const QRectF &rect, std::ostream *os)
{
    *os << rect.x() << "," << rect.y() << " " << rect.width() << "x" << rect.height();
}
static void PrintTo(const QSize &size, std::ostream *os)
{
    *os << size.width() << "x" << size.height();
}

using namespace scryline;

namespace {

constexpr char childRole[] = "SCRYLINE_MULTIMONITOR_CAPTURE_CHILD";

const QRect leftMonitor(0, 0, 640, 480);
const QRect rightMonitor(640, 200, 800, 600);
const QRect patternArea(900, 420, 200, 150); // root coordinates, inside Right
const QColor cyan(0, 255, 255);
const QColor magenta(255, 0, 255);

// No two pixels of a row, or of a column, share a colour, so any shift shows.
QImage pattern(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, ((x + y) * 3) % 256));
    }
    return image;
}

QImage solid(QSize size, QColor color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// Same size and pixels; otherwise says where the two first differ.
::testing::AssertionResult samePixels(const QImage &actual, const QImage &expected)
{
    if (actual.size() != expected.size()) {
        return ::testing::AssertionFailure() << "the image is " << actual.width() << "x" << actual.height() << ", not "
                                             << expected.width() << "x" << expected.height();
    }
    for (int y = 0; y < actual.height(); ++y) {
        for (int x = 0; x < actual.width(); ++x) {
            if (actual.pixel(x, y) != expected.pixel(x, y)) {
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is "
                                                     << QColor(actual.pixel(x, y)).name().toStdString() << ", not "
                                                     << QColor(expected.pixel(x, y)).name().toStdString();
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// Sets the root's _NET_WORKAREA, as a window manager does for its panels.
void claimWorkArea(const QRect &area)
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const char name[] = "_NET_WORKAREA";
    xcb_intern_atom_reply_t *atom
        = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const quint32 value[] = {quint32(area.x()), quint32(area.y()), quint32(area.width()), quint32(area.height())};
    if (atom)
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, root, atom->atom, XCB_ATOM_CARDINAL, 32, 4, value);
    std::free(atom);
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    xcb_disconnect(connection);
}

// The display ID of the toolkit's screen `name`, which must lie at `geometry` with
// one device pixel per logical pixel.
std::optional<DisplayID> displayOfScreen(const QString &name, const QRect &geometry)
{
    for (const QScreen *screen : QGuiApplication::screens()) {
        if (screen->name() != name)
            continue;
        EXPECT_EQ(screen->geometry(), geometry) << name.toStdString();
        EXPECT_EQ(screen->devicePixelRatio(), 1.0) << name.toStdString();
        return ScreenLookup::displayID(screen);
    }
    ADD_FAILURE() << "the toolkit has no screen " << name.toStdString();
    return std::nullopt;
}

class TwoMonitorCapture : public ::testing::Test {
protected:
    static bool isChild() { return qEnvironmentVariableIsSet(childRole); }

    // The parent's part: the server with its two monitors (and a window manager, when
    // asked), and the child's verdict.
    static void runOnTwoMonitors(bool windowManager = false)
    {
        test::PrivateXServer server;
        ASSERT_TRUE(server.start(QSize(1600, 1000)));
        // xrandr wants physical sizes too: these are about 96 dots per inch.
        ASSERT_TRUE(server.setMonitor(
            QStringLiteral("Left"), QStringLiteral("640/169x480/127+0+0"), QStringLiteral("none")));
        ASSERT_TRUE(server.setMonitor(
            QStringLiteral("Right"), QStringLiteral("800/211x600/159+640+200"), QStringLiteral("screen")));
        if (windowManager) {
            ASSERT_TRUE(server.startWindowManager());
        }
        const test::PrivateXServer::Run child = server.runCurrentTestAgain(childRole);
        // A child whose filter matched nothing would exit 0 without checking anything.
        const bool passed = child.finished && child.exitCode == 0
            && child.output.contains(QStringLiteral("[  PASSED  ] 1 test"));
        EXPECT_TRUE(passed) << child.transcript();
    }

    void SetUp() override
    {
        if (!isChild())
            return;
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        ScreenLookup::setDisplayIdentifying(std::make_shared<X11DisplayIdentifier>());
        ASSERT_EQ(QGuiApplication::screens().size(), 2);
        const std::optional<DisplayID> leftID = displayOfScreen(QStringLiteral("Left"), leftMonitor);
        const std::optional<DisplayID> rightID = displayOfScreen(QStringLiteral("Right"), rightMonitor);
        ASSERT_TRUE(leftID && rightID);
        ASSERT_FALSE(HasFailure());
        ASSERT_NE(*leftID & outputlessMonitorBit, 0u);
        ASSERT_EQ(*rightID & outputlessMonitorBit, 0u);
        left = *leftID;
        right = *rightID;

        cover.emplace(leftMonitor, solid(leftMonitor.size(), cyan));
        patternWindow.emplace(patternArea, pattern(patternArea.size()));
        ASSERT_TRUE(shows(leftMonitor, solid(leftMonitor.size(), cyan)));
        ASSERT_TRUE(shows(patternArea, pattern(patternArea.size())));
    }

    // Waits until the server shows `expected` at `area` of the root.
    bool shows(const QRect &area, const QImage &expected)
    {
        return test::spinUntil([&] { return test::runTask(grabber->grab(area)) == expected; });
    }

    CapturedScreen capture(DisplayID display, bool cropToVisibleFrame)
    {
        return test::runTask(service.capture(display, cropToVisibleFrame));
    }

    // The pattern window's place in Right's capture when nothing is cropped.
    static QRect patternInRight() { return patternArea.translated(-rightMonitor.topLeft()); }

    DisplayID left = 0;
    DisplayID right = 0;
    std::optional<test::ForeignXWindow> cover;         // fills Left
    std::optional<test::ForeignXWindow> patternWindow; // on Right
    std::shared_ptr<X11ScreenGrabber> grabber = std::make_shared<X11ScreenGrabber>();
    ScreenCaptureService service{
        std::make_shared<X11ScreenPermission>(), grabber, std::make_shared<VisibleWindowHider>()};
};

} // namespace

TEST_F(TwoMonitorCapture, EachDisplayIsCapturedFromItsOwnMonitor)
{
    if (!isChild())
        return runOnTwoMonitors();
    struct Case {
        const char *name;
        DisplayID display;
        QSize size;
        QRect area; // display-local
        QImage expected;
    };
    const Case cases[] = {
        {"Left: all cover, no pattern", left, leftMonitor.size(), QRect(QPoint(), leftMonitor.size()),
            solid(leftMonitor.size(), cyan)},
        {"Right: the pattern where it lies", right, rightMonitor.size(), patternInRight(), pattern(patternArea.size())},
    };
    for (const Case &c : cases) {
        for (const bool crop : {false, true}) { // no panels claimed: the crop keeps everything
            SCOPED_TRACE(::testing::Message() << c.name << (crop ? ", crop asked" : ", no crop"));
            const CapturedScreen captured = capture(c.display, crop);
            EXPECT_EQ(captured.displayID, c.display);
            EXPECT_EQ(captured.pointPixelScale, 1.0);
            EXPECT_EQ(captured.contentRect, QRectF(QPointF(0, 0), QSizeF(c.size))) << "in the display's own space";
            ASSERT_EQ(captured.image.size(), c.size);
            EXPECT_TRUE(samePixels(captured.image.copy(c.area), c.expected));
        }
    }
}

TEST_F(TwoMonitorCapture, TheDesktopsPanelIsCroppedInTheDisplaysOwnSpace)
{
    if (!isChild())
        return runOnTwoMonitors();
    // A top panel of 240 pixels across the root: half of Left (too much to crop),
    // the top 40 pixels of Right.
    claimWorkArea(QRect(0, 240, 1600, 760));
    const QScreen *rightScreen = ScreenLookup::withDisplayID(right);
    ASSERT_NE(rightScreen, nullptr);
    ASSERT_TRUE(test::spinUntil([&] { return rightScreen->availableGeometry().top() == 240; }))
        << "the toolkit did not take up the work area";

    LogRecorder log;
    const CapturedScreen cropped = capture(right, true);
    EXPECT_EQ(cropped.contentRect, QRectF(0, 40, 800, 560));
    ASSERT_EQ(cropped.image.size(), QSize(800, 560));
    EXPECT_TRUE(samePixels(cropped.image.copy(patternInRight().translated(0, -40)), pattern(patternArea.size())));

    const CapturedScreen refused = capture(left, true);
    EXPECT_EQ(refused.contentRect, QRectF(QPointF(0, 0), QSizeF(leftMonitor.size())));
    EXPECT_TRUE(samePixels(refused.image, solid(leftMonitor.size(), cyan)));
    EXPECT_TRUE(log.messages(QStringLiteral("capture"))
                    .contains(QStringLiteral("Chrome crop skipped; it would remove too much area; keptPercent=50")));
}

TEST_F(TwoMonitorCapture, OurPanelIsAbsentFromTheFrameAndBackAfterwards)
{
    if (!isChild())
        return runOnTwoMonitors();
    // A top-level widget of the kind Scryline shows, over part of the pattern.
    const QRect covered(patternArea.x() + 40, patternArea.y() + 30, 90, 60);
    QWidget panel;
    panel.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    QPalette palette = panel.palette();
    palette.setColor(QPalette::Window, magenta);
    panel.setPalette(palette);
    panel.setAutoFillBackground(true);
    panel.setGeometry(covered);
    panel.show();
    ASSERT_TRUE(shows(covered, solid(covered.size(), magenta)));

    const CapturedScreen captured = capture(right, true);
    EXPECT_TRUE(samePixels(captured.image.copy(patternInRight()), pattern(patternArea.size())));

    EXPECT_TRUE(panel.isVisible());
    EXPECT_TRUE(shows(covered, solid(covered.size(), magenta))) << "the panel did not come back";
}

TEST_F(TwoMonitorCapture, ABarAcrossTheMonitorsEdgeRunsPastEachFrame)
{
    if (!isChild())
        return runOnTwoMonitors(true);
    cover.reset();
    // A window across the edge between Left and Right, and one wholly on Right.
    const QRect across(500, 260, 300, 160), within(1000, 600, 300, 150);
    const test::ForeignXWindow acrossWindow(across, solid(across.size(), Qt::white), {},
                                            QStringLiteral("Bridge Project Notes"));
    const test::ForeignXWindow withinWindow(within, solid(within.size(), Qt::white), {}, QStringLiteral("Field Notes"));
    const auto barOf = [](const CapturedScreen &captured, const QString &title) -> const WindowTitleBar * {
        for (const WindowTitleBar &bar : captured.titleBars) {
            if (bar.title == title)
                return &bar;
        }
        return nullptr;
    };
    // Where asked: the window manager places a new window where it likes.
    for (const std::pair<QString, QRect> &window : {std::pair{QStringLiteral("Bridge Project Notes"), across},
                                                    std::pair{QStringLiteral("Field Notes"), within}}) {
        const QStringList move{QStringLiteral("-r"), window.first, QStringLiteral("-e"),
                               QStringLiteral("0,%1,%2,-1,-1").arg(window.second.x()).arg(window.second.y())};
        ASSERT_TRUE(test::spinUntil([&] { return QProcess::execute(QStringLiteral("wmctrl"), move) == 0; }))
            << window.first.toStdString();
    }
    CapturedScreen onLeft, onRight;
    ASSERT_TRUE(test::spinUntil([&] {
        onLeft = capture(left, false);
        onRight = capture(right, false);
        return barOf(onLeft, QStringLiteral("Bridge Project Notes")) && barOf(onRight, QStringLiteral("Bridge Project Notes"))
            && barOf(onRight, QStringLiteral("Field Notes"));
    }));

    // Each monitor's frame shows its part of the window across the edge, whose bar
    // runs on past the frame; the window on Right alone runs past nothing.
    const struct {
        const char *name;
        const CapturedScreen *captured;
        QRect monitor;
        QString title;
        QRect window;
        bool runsPast;
    } cases[] = {
        {"Left", &onLeft, leftMonitor, QStringLiteral("Bridge Project Notes"), across, true},
        {"Right", &onRight, rightMonitor, QStringLiteral("Bridge Project Notes"), across, true},
        {"Right, the window within it", &onRight, rightMonitor, QStringLiteral("Field Notes"), within, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const WindowTitleBar *bar = barOf(*c.captured, c.title);
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->runsPastFrame, c.runsPast);
        // The window's own area, on the monitor, lies in what of it shows.
        const QRect shown = c.window & c.monitor;
        QRegion parts;
        for (const QRectF &part : bar->windowParts) {
            const QRectF pixels(part.x() * c.monitor.width(), part.y() * c.monitor.height(),
                                part.width() * c.monitor.width(), part.height() * c.monitor.height());
            parts += pixels.toRect().translated(c.monitor.topLeft());
        }
        EXPECT_TRUE(QRegion(shown).subtracted(parts).isEmpty()) << "window " << shown.x() << "," << shown.y() << " " << shown.width() << "x"
                                           << shown.height();
        EXPECT_TRUE(c.monitor.contains(parts.boundingRect()));
    }
}

TEST_F(TwoMonitorCapture, ADisplayRemovedSinceItsIDWasReadIsUnavailable)
{
    if (!isChild())
        return runOnTwoMonitors();
    ASSERT_EQ(capture(left, true).image.size(), leftMonitor.size());
    ASSERT_TRUE(test::runXrandr({QStringLiteral("--delmonitor"), QStringLiteral("Left")}));

    LogRecorder log;
    try {
        capture(left, true);
        ADD_FAILURE() << "captured a display that was removed";
    } catch (const ScrylineError &error) {
        EXPECT_EQ(error.kind(), ScrylineError::Kind::displayUnavailable);
    }
    EXPECT_TRUE(log.messages(QStringLiteral("capture")).contains(QStringLiteral("Requested display is unavailable")));

    EXPECT_TRUE(samePixels(capture(right, true).image.copy(patternInRight()), pattern(patternArea.size())))
        << "the other display";
}
