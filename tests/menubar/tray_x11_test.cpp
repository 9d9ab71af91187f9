#include "app/AppStatusItem.h"
#include "capture/ScreenCaptureService.h"
#include "capture/ScreenLookup.h"
#include "menubar/MenuBarPopoverView.h"
#include "menubar/PopoverDropdownViews.h"
#include "menubar/StatusItemController.h"
#include "model/ScrylineError.h"
#include "platform/SystemTrayStatusBar.h"
#include "platform/TrayIconCaptureHiding.h"
#include "platform/VisibleWindowHider.h"
#include "platform/X11DisplayIdentifier.h"
#include "platform/X11PopoverWindowing.h"
#include "platform/X11RepaintWatcher.h"
#include "platform/X11ScreenGrabber.h"
#include "platform/X11Support.h"
#include "platform/X11WindowLeaving.h"
#include "support/AppModelFakes.h"
#include "support/Async.h"
#include "support/EventLoopWaits.h"
#include "support/FakeRepaintWatcher.h"
#include "support/ManualClock.h"
#include "support/PrivateXServer.h"
#include "support/StartedTask.h"
#include "ui/kit/DesktopPreferences.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QThread>
#include <QWindow>

#include <cstring>
#include <functional>

// The tray item in a real tray host. The host (trayer) and the checks run on an X
// server of their own, so the shared server of the other X11 tests stays bare: each
// test starts the server, then runs itself again on it in its child role.

using namespace scryline;
using namespace std::chrono_literals;

namespace {

using test::settle;
using test::waitUntil;
using test::xdotool;

constexpr char childRole[] = "SCRYLINE_TRAY_CHILD";

bool clickAt(QPoint point, int button = 1, bool control = false)
{
    QStringList arguments{QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y())};
    if (control)
        arguments << QStringLiteral("keydown") << QStringLiteral("ctrl");
    arguments << QStringLiteral("click") << QString::number(button);
    if (control)
        arguments << QStringLiteral("keyup") << QStringLiteral("ctrl");
    return xdotool(arguments);
}

// A picture of the whole screen for looking at, when SCRYLINE_TRAY_SCREENSHOTS names
// a folder.
void screenshot(const QString &name)
{
    const QString folder = qEnvironmentVariable("SCRYLINE_TRAY_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    settle(200);
    QProcess::execute(QStringLiteral("sh"),
        {QStringLiteral("-c"), QStringLiteral("import -silent -window root '%1/%2.png'").arg(folder, name)});
}

test::PrivateXServer::Run runInChild(
    bool withTrayHost, const QString &edge = QStringLiteral("top"), bool withCompositor = false)
{
    test::PrivateXServer server;
    if (!server.start(QSize(1280, 800)))
        return {};
    if (withCompositor && !server.startCompositor())
        return {};
    if (withTrayHost && !server.startTrayHost(edge))
        return {};
    return server.runCurrentTestAgain(childRole);
}

// Runs the calling test again in a child on a private desktop (see runInChild()) and
// checks that it passed there: true in the test's own process, which has nothing more
// to do, false in the child.
bool ranInAChild(bool withTrayHost, const QString &edge = QStringLiteral("top"), bool withCompositor = false)
{
    if (qEnvironmentVariableIsSet(childRole))
        return false;
    const test::PrivateXServer::Run run = runInChild(withTrayHost, edge, withCompositor);
    EXPECT_TRUE(run.finished) << run.transcript();
    if (run.finished) {
        EXPECT_EQ(run.exitCode, 0) << run.transcript();
    }
    return true;
}

// A connection of the test's own to the server: what another client sees.
class XClient {
public:
    XClient()
    {
        int screenNumber = 0;
        m_connection = xcb_connect(nullptr, &screenNumber);
        if (xcb_screen_t *screen = x11Screen(m_connection, screenNumber)) {
            m_root = screen->root;
            m_depth = screen->root_depth;
        }
    }
    ~XClient() { xcb_disconnect(m_connection); }

    bool isViewable(WId window) const
    {
        const auto reply = xcbReply(
            xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, xcb_window_t(window)), nullptr));
        return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    // Whether `window`, a child of the root, is mapped and stands on the screen.
    bool isOnScreen(WId window) const
    {
        const auto geometry = xcbReply(
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, xcb_window_t(window)), nullptr));
        const auto screen = xcbReply(xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, m_root), nullptr));
        return isViewable(window) && geometry && screen
            && QRect(geometry->x, geometry->y, geometry->width, geometry->height)
                   .intersects(QRect(0, 0, screen->width, screen->height));
    }

    // Makes `window` the desktop's active window, as a window manager would.
    void setActiveWindow(xcb_window_t window) const
    {
        static const char name[] = "_NET_ACTIVE_WINDOW";
        const auto atom = xcbReply(xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr));
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_root, atom->atom, XCB_ATOM_WINDOW, 32, 1, &window);
        xcb_flush(m_connection);
    }

    // Whether a compositing manager owns the screen.
    bool compositorRuns() const
    {
        static const char name[] = "_NET_WM_CM_S0";
        const auto atom = xcbReply(xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr));
        const auto owner = xcbReply(
            xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, atom->atom), nullptr));
        return owner && owner->owner != XCB_NONE;
    }

    // Gives the desktop a picture of one colour, `pixel`, as a desktop sets its
    // wallpaper: a pixmap of this client's named by the root's properties, which
    // compositing managers draw as the desktop's ground and the server does not. It
    // lasts as long as this client, or until the next.
    void setDesktopPicture(uint32_t pixel)
    {
        const xcb_pixmap_t picture = xcb_generate_id(m_connection);
        xcb_create_pixmap(m_connection, m_depth, picture, m_root, 1, 1);
        const xcb_gcontext_t context = xcb_generate_id(m_connection);
        xcb_create_gc(m_connection, context, picture, XCB_GC_FOREGROUND, &pixel);
        const xcb_rectangle_t whole{0, 0, 1, 1};
        xcb_poly_fill_rectangle(m_connection, picture, context, 1, &whole);
        xcb_free_gc(m_connection, context);
        for (const char *name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"}) {
            const auto atom = xcbReply(xcb_intern_atom_reply(
                m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr));
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_root, atom->atom, XCB_ATOM_PIXMAP, 32, 1, &picture);
        }
        // A compositor that has drawn the old one holds it in a picture of its own.
        if (m_desktopPicture != XCB_NONE)
            xcb_free_pixmap(m_connection, m_desktopPicture);
        m_desktopPicture = picture;
        xcb_flush(m_connection);
    }

    // A window of this client's own: another application's.
    xcb_window_t createWindow() const
    {
        const xcb_window_t window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_root, 0, 0, 10, 10, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_flush(m_connection);
        return window;
    }

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = XCB_NONE;
    uint8_t m_depth = 24;
    xcb_pixmap_t m_desktopPicture = XCB_NONE;
};

// The real capture path (our windows hidden for the grab, the frame read by another
// connection), which also notes whether the popover was still on the server's screen
// when the capture began. The run ends with the capture: the frame is all it is for.
class RecordingCapture final : public ScreenCapturing {
public:
    RecordingCapture(std::shared_ptr<PermissionServing> permission)
        : windows(std::make_shared<VisibleWindowHider>(X11RepaintWatcher::shared())),
          m_inner(std::move(permission), std::make_shared<X11ScreenGrabber>(), windows)
    {
    }

    // Takes our windows away for the grab.
    const std::shared_ptr<VisibleWindowHider> windows;
    std::function<bool()> popoverOnScreen;
    int captures = 0;
    bool popoverOnScreenAtStart = false;
    std::optional<CapturedScreen> frame;

    QCoro::Task<CapturedScreen> capture(DisplayID displayID, bool cropToVisibleFrame) override
    {
        ++captures;
        popoverOnScreenAtStart = popoverOnScreen && popoverOnScreen();
        QCoro::Task<CapturedScreen> capturing = m_inner.capture(displayID, cropToVisibleFrame);
        frame = co_await std::move(capturing);
        throw ScrylineError::captureFailed();
    }

private:
    ScreenCaptureService m_inner;
};

// Clicks the middle of `widget` on the screen.
bool click(const QWidget *widget)
{
    return widget && clickAt(widget->mapToGlobal(widget->rect().center()));
}

// The icon's place once it stands in the tray panel at `edge` of the 1280 × 800
// screen; empty when it never did. Until the tray host has taken the icon in, its
// place is the origin, and the panel may still be moving to its edge: a place taken
// earlier would send the clicks elsewhere.
QRect waitForIcon(ScrylineStatusItemController &controller, const QString &edge = QStringLiteral("top"))
{
    const QRect panel = test::PrivateXServer::trayPanelGeometry(QSize(1280, 800), edge);
    QRect icon;
    const bool docked = waitUntil([&] {
        icon = controller.statusItem() ? controller.statusItem()->geometry() : QRect();
        return !icon.isEmpty() && panel.contains(icon);
    });
    return docked ? icon : QRect();
}

struct Fixture {
    Fixture()
    {
        fakes.store->stored.configured = true;
        fakes.permissions->granted = true;
    }
    test::AppModelFakes fakes;
};

void launchCheck(bool expectSettings)
{
    Fixture fixture;
    std::unique_ptr<AppModel> model = fixture.fakes.makeModel();
    AppDelegate delegate(
        *model, [&fixture](AppModel &shown) { return makeTrayStatusItem(shown, std::make_shared<X11WindowLeaving>(), {}, fixture.fakes.clock); },
        fixture.fakes.clock);
    delegate.launch(false);
    settle(100);
    fixture.fakes.clock.advance(250ms);
    settle(100);
    const std::vector<SettingsDestination> expected =
        expectSettings ? std::vector<SettingsDestination>{SettingsDestination::general} : std::vector<SettingsDestination>{};
    EXPECT_EQ(fixture.fakes.window->shown, expected);
    delegate.willTerminate();
}

TEST(TrayX11, WithoutATrayHostTheLaunchOpensSettings)
{
    if (ranInAChild(false))
        return;
    EXPECT_FALSE(SystemTrayStatusBar().isAvailable());
    launchCheck(true);
}

TEST(TrayX11, IconPopoverAndMenuInATrayHost)
{
    if (ranInAChild(true))
        return;
    ASSERT_TRUE(SystemTrayStatusBar().isAvailable());
    // With a tray the icon is the way in: the launch opens no window.
    launchCheck(false);

    ScrylineTheme::setAppearance(ScrylineAppearance::light);
    Fixture fixture;
    std::unique_ptr<AppModel> model = fixture.fakes.makeModel();
    auto bar = std::make_shared<SystemTrayStatusBar>();
    ScrylineStatusItemController controller(
        *model, bar,
        [](AppModel &) {
            auto *content = new QLabel(QStringLiteral("popover"));
            content->setFixedSize(320, 120);
            return content;
        },
        fixture.fakes.clock);
    ASSERT_TRUE(controller.statusItem());
    const QRect icon = waitForIcon(controller);
    ASSERT_FALSE(icon.isEmpty()) << "the icon never docked in the tray panel; last at "
                                 << controller.statusItem()->geometry().x() << ","
                                 << controller.statusItem()->geometry().y();
    screenshot(QStringLiteral("tray-icon-light"));

    // A click opens the popover under the icon; a click elsewhere closes it.
    ASSERT_TRUE(clickAt(icon.center()));
    ASSERT_TRUE(waitUntil([&] { return controller.isPopoverShown(); })) << "no popover";
    const QRect popover = controller.popover()->frameGeometry();
    EXPECT_GE(popover.top(), icon.bottom());
    EXPECT_EQ(popover.width(), 320);
    EXPECT_LE(popover.right(), 1279) << "the popover left the screen";
    ASSERT_TRUE(clickAt(QPoint(300, 500)));
    ASSERT_TRUE(waitUntil([&] { return !controller.isPopoverShown(); })) << "an outside click left it open";

    // A click on the icon while the popover is open closes it, without reopening it.
    ASSERT_TRUE(clickAt(icon.center()));
    ASSERT_TRUE(waitUntil([&] { return controller.isPopoverShown(); }));
    ASSERT_TRUE(clickAt(icon.center()));
    ASSERT_TRUE(waitUntil([&] { return !controller.isPopoverShown(); }));
    settle(500);
    EXPECT_FALSE(controller.isPopoverShown()) << "the closing click reopened the popover";

    // A right click opens the menu; so does a Control-click.
    QMenu &menu = controller.secondaryMenu();
    ASSERT_TRUE(clickAt(icon.center(), 3));
    ASSERT_TRUE(waitUntil([&] { return menu.isVisible(); })) << "no menu on a right click";
    EXPECT_EQ(menu.actions().first()->text(), QStringLiteral("Analyze Current Display"));
    screenshot(QStringLiteral("tray-menu-light"));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    ASSERT_TRUE(waitUntil([&] { return !menu.isVisible(); }));

    ASSERT_TRUE(clickAt(icon.center(), 1, true));
    ASSERT_TRUE(waitUntil([&] { return menu.isVisible(); })) << "no menu on a Control-click";
    EXPECT_FALSE(controller.isPopoverShown());
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    ASSERT_TRUE(waitUntil([&] { return !menu.isVisible(); }));

    // Dark: the menu follows Scryline's palette; the icon follows the desktop's
    // colour scheme, the panel's, and turns dark only with it.
    ScrylineTheme::setAppearance(ScrylineAppearance::dark);
    DesktopPreferences::shared().setDesktopAppearance(ScrylineAppearance::dark);
    settle(300);
    screenshot(QStringLiteral("tray-icon-dark"));
    ASSERT_TRUE(clickAt(icon.center(), 3));
    ASSERT_TRUE(waitUntil([&] { return menu.isVisible(); }));
    screenshot(QStringLiteral("tray-menu-dark"));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    ScrylineTheme::setAppearance(ScrylineAppearance::light);
    DesktopPreferences::shared().setDesktopAppearance(ScrylineAppearance::light);

    controller.invalidate();
}

// A panel that starts after Scryline (as at a login, where the session starts both at
// once) gets the icon, and the model learns of the tray; a panel that ends takes the
// tray away again, and one that starts once more gets the icon back.
TEST(TrayX11, ATrayThatComesLateGetsTheIconAndOneThatGoesIsFollowed)
{
    if (ranInAChild(false))
        return;
    Fixture fixture;
    fixture.fakes.store->stored.showInMenuBar = true;
    std::unique_ptr<AppModel> model = fixture.fakes.makeModel();
    AppDelegate delegate(
        *model, [&fixture](AppModel &shown) { return makeTrayStatusItem(shown, std::make_shared<X11WindowLeaving>(), {}, fixture.fakes.clock); },
        fixture.fakes.clock);
    delegate.launch(true);
    // The icon itself, on a tray of its own.
    auto bar = std::make_shared<SystemTrayStatusBar>();
    int changes = 0;
    QObject::connect(bar.get(), &ScrylineStatusBarProviding::availabilityChanged, bar.get(), [&changes] { ++changes; });
    ScrylineStatusItemController controller(*model, bar, {}, fixture.fakes.clock);
    settle(100);
    ASSERT_FALSE(bar->isAvailable());
    ASSERT_FALSE(model->trayAvailable());

    test::TrayHost host;
    const QString display = qEnvironmentVariable("DISPLAY");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "the tray comes" : "the tray comes again");
        ASSERT_TRUE(host.start(display));
        ASSERT_TRUE(waitUntil([&] { return model->trayAvailable(); })) << "the model never learnt of the tray";
        EXPECT_TRUE(bar->isAvailable());
        if (round == 0) {
            // Started at login on a desktop without a tray, whose tray came in time:
            // the wait for it ends without a window.
            fixture.fakes.clock.advance(AppDelegate::trayWaitAtLogin);
            settle(100);
            EXPECT_TRUE(fixture.fakes.window->shown.empty());
        }
        const QRect icon = waitForIcon(controller);
        ASSERT_FALSE(icon.isEmpty()) << "the icon never docked in the late tray";
        screenshot(QStringLiteral("late-tray-%1").arg(round));

        host.stop();
        ASSERT_TRUE(waitUntil([&] { return !model->trayAvailable(); })) << "the model never learnt the tray went";
        EXPECT_FALSE(bar->isAvailable());
        screenshot(QStringLiteral("tray-gone-%1").arg(round));
    }
    EXPECT_GE(changes, 4);
    controller.invalidate();
    delegate.willTerminate();
}

// Counts the hide events of the object it watches.
struct HideCounter : QObject {
    int count = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Hide)
            ++count;
        return false;
    }
};

// The model changes while the menu is open (becoming active re-reads the screen
// access; the menu's own Pause changes the settings): the menu follows it and stays
// open, its window never leaving the screen.
TEST(TrayX11, TheOpenMenuFollowsTheModelAndStaysOpen)
{
    if (ranInAChild(true))
        return;
    Fixture fixture;
    std::unique_ptr<AppModel> model = fixture.fakes.makeModel();
    ScrylineStatusItemController controller(*model, std::make_shared<SystemTrayStatusBar>(), {}, fixture.fakes.clock);
    const QRect icon = waitForIcon(controller);
    ASSERT_FALSE(icon.isEmpty()) << "the icon never appeared in the tray";

    struct Change {
        const char *name;
        std::function<void()> apply;
        QString pauseTitle; // the second item's title afterwards
    };
    const std::vector<Change> changes{
        {"screen access re-read",
            [&] {
                fixture.fakes.permissions->granted = !fixture.fakes.permissions->granted;
                model->refreshSystemState();
            },
            QStringLiteral("Pause Scryline")},
        {"paused", [&] { model->togglePaused(); }, QStringLiteral("Resume Scryline")},
    };
    QMenu &menu = controller.secondaryMenu();
    for (const Change &change : changes) {
        ASSERT_TRUE(clickAt(icon.center(), 3));
        ASSERT_TRUE(waitUntil([&] { return menu.isVisible() && menu.windowHandle() && menu.windowHandle()->isExposed(); }))
            << change.name;
        // Hidden even for a moment, the window takes the menu's grab with it.
        HideCounter hides;
        menu.windowHandle()->installEventFilter(&hides);
        change.apply();
        settle(600);
        EXPECT_TRUE(menu.isVisible()) << change.name << ": the menu closed";
        EXPECT_EQ(hides.count, 0) << change.name;
        EXPECT_EQ(menu.actions().at(1)->text(), change.pauseTitle) << change.name;
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
        ASSERT_TRUE(waitUntil([&] { return !menu.isVisible(); }));
    }
    controller.invalidate();
}

// The popover as the application hosts it: its view over a model whose captures go
// through the real capture path, and the window system's side on X11.
struct HostedPopover {
    explicit HostedPopover(const QString &panelEdge = QStringLiteral("top"))
    {
        ScrylineTheme::setAppearance(ScrylineAppearance::light);
        ScreenLookup::setDisplayIdentifying(std::make_shared<X11DisplayIdentifier>());
        fixture.fakes.displays->underPointer = ScreenLookup::displayID(QGuiApplication::primaryScreen());
        capture = std::make_shared<RecordingCapture>(fixture.fakes.permissions);
        AppModel::Services services = fixture.fakes.services();
        services.captureService = capture;
        model = std::make_unique<AppModel>(std::move(services), AppHostMode::unitTesting());
        model->setConfigurationWindow(fixture.fakes.window);
        LastAnalysis last;
        last.text = QStringLiteral("The deadline is Friday at noon; the form needs two signatures and a copy of the invoice.");
        last.completedAt = QDateTime::currentDateTime().addSecs(-300);
        model->setLastAnalysisForTesting(last);
        controller = std::make_unique<ScrylineStatusItemController>(
            *model, std::make_shared<SystemTrayStatusBar>(), nullptr, fixture.fakes.clock);
        windowing = std::make_shared<X11PopoverWindowing>(capture->windows);
        controller->setPopoverWindowing(windowing);
        icon = waitForIcon(*controller, panelEdge);
    }
    ~HostedPopover() { controller->invalidate(); }

    bool open()
    {
        if (!clickAt(icon.center()) || !waitUntil([&] { return controller->isPopoverShown(); }))
            return false;
        // Drawn and on the server's screen.
        return waitUntil([&] { return other.isViewable(controller->popover()->winId()); });
    }
    MenuBarPopoverView *view() const { return qobject_cast<MenuBarPopoverView *>(controller->popover()->content()); }

    // The whole screen once it stands still, with the desktop's picture of one colour,
    // `picture`, drawn where a compositor runs. Null if it never does.
    //
    // Without a compositor, two grabs alike. A compositor that fades a window in (the
    // tray's panel, shown right before) draws a step every 10 ms and nothing between
    // two: grabs alike within one step say nothing. A compositor that fades takes a
    // step in every frame it draws once a step's time has passed since the last, and
    // one that has not been run for a while takes all the steps due at once. So under
    // one, the compositor is made to draw the whole screen anew before each grab (the
    // desktop's picture changed and put back, each seen drawn), and the screen counts
    // as still once a grab shows it as it was more than a step's time before the ask:
    // no fade went on in between.
    QImage stillScreen(QRgb picture)
    {
        const bool composited = other.compositorRuns();
        X11ScreenGrabber grabber;
        const auto grab = [&grabber](const QRect &area) {
            return test::runTask(grabber.grab(area)).convertToFormat(QImage::Format_RGB32);
        };
        // The screen's bottom-left corner, where no window stands: a compositor that
        // has just started shows the server's bare root or nothing at all until it has
        // drawn the screen.
        const QRect corner(0, 799, 1, 1);
        const auto drawsPicture = [&](QRgb colour) {
            other.setDesktopPicture(colour & 0xffffffu);
            return waitUntil([&] {
                const QImage shown = grab(corner);
                return !shown.isNull() && shown.pixel(0, 0) == colour;
            });
        };
        // Longer than a step of the fades of the compositors desktops run (picom's and
        // xcompmgr's are 10 ms).
        constexpr qint64 fadeStep = 50;
        QImage last;
        QElapsedTimer unchanged;
        const bool still = waitUntil([&] {
            const bool stepPassed = !last.isNull() && unchanged.elapsed() > fadeStep;
            if (composited && ((!last.isNull() && !drawsPicture(qRgb(128, 128, 128))) || !drawsPicture(picture)))
                return false;
            const QImage now = grab(QRect(0, 0, 1280, 800));
            if (now.isNull() || now != last) {
                last = now;
                unchanged.start();
                return false;
            }
            return !composited || stepPassed;
        });
        return still ? last : QImage();
    }

    // "Analyse this screen": the capture must start once the popover is off the
    // screen, and its frame show what was under the popover before it opened.
    void analyseLeavesThePopoverOut()
    {
        const QRgb ground = qRgb(64, 64, 64);
        const QImage before = stillScreen(ground);
        ASSERT_FALSE(before.isNull()) << "the screen never stood still";
        ASSERT_TRUE(open());
        const QRect shown = controller->popover()->frameGeometry();
        const WId popoverWindow = controller->popover()->winId();
        capture->popoverOnScreen = [this, popoverWindow] { return other.isOnScreen(popoverWindow); };
        ASSERT_TRUE(click(view()->findChild<QAbstractButton *>(QStringLiteral("menuBarAnalyzeButton"))));
        ASSERT_TRUE(waitUntil([&] { return capture->frame.has_value(); })) << "no capture";
        EXPECT_EQ(capture->captures, 1);
        EXPECT_FALSE(capture->popoverOnScreenAtStart) << "the capture began with the popover still on the screen";
        // Hidden once its place has been drawn anew.
        EXPECT_TRUE(waitUntil([&] { return !controller->isPopoverShown(); }));
        const CapturedScreen &frame = *capture->frame;
        const QPoint origin = frame.contentRect.topLeft().toPoint();
        const QRect inFrame = shown.translated(-origin).intersected(frame.image.rect());
        ASSERT_FALSE(inFrame.isEmpty());
        EXPECT_EQ(popoverTraces(frame.image.copy(inFrame), before.copy(inFrame.translated(origin)), ground), 0)
            << "the frame holds the popover";
    }

    // The pixels of `frame` that show something other than what `before` held there.
    // A compositor that draws shadows may draw the shadow of a window beside the
    // popover's place anew only in a later frame: a pixel of the bare ground, or of a
    // shade between the ground and the shadow it had before, shows nothing of ours.
    static int popoverTraces(const QImage &frame, const QImage &before, QRgb ground)
    {
        const QImage now = frame.convertToFormat(QImage::Format_RGB32);
        const QImage was = before.convertToFormat(QImage::Format_RGB32);
        const auto grey = [](QRgb pixel) { return qRed(pixel) == qGreen(pixel) && qGreen(pixel) == qBlue(pixel); };
        int traces = 0;
        for (int y = 0; y < now.height(); ++y) {
            for (int x = 0; x < now.width(); ++x) {
                const QRgb shown = now.pixel(x, y);
                const QRgb earlier = was.pixel(x, y);
                if (shown == earlier)
                    continue;
                const bool shadowRedrawn = grey(shown) && grey(earlier) && qRed(earlier) < qRed(ground)
                    && qRed(shown) >= qRed(earlier) && qRed(shown) <= qRed(ground);
                traces += !shadowRedrawn;
            }
        }
        return traces;
    }

    Fixture fixture;
    std::shared_ptr<RecordingCapture> capture;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<ScrylineStatusItemController> controller;
    std::shared_ptr<X11PopoverWindowing> windowing;
    QRect icon;
    XClient other;
};

TEST(TrayX11, ThePopoverFromTheIconInATrayHost)
{
    if (ranInAChild(true))
        return;
    HostedPopover host;
    ASSERT_FALSE(host.icon.isEmpty()) << "the icon never appeared in the tray";
    ASSERT_TRUE(host.fixture.fakes.displays->underPointer);
    ScrylineStatusItemController &controller = *host.controller;

    // Opened from the icon: the view, 320 wide, under the icon, on the screen.
    ASSERT_TRUE(host.open()) << "no popover";
    MenuBarPopoverView *view = host.view();
    ASSERT_TRUE(view);
    const QRect popover = controller.popover()->frameGeometry();
    EXPECT_EQ(popover.width(), 320);
    EXPECT_GE(popover.top(), host.icon.bottom());
    EXPECT_LE(popover.right(), 1279);
    screenshot(QStringLiteral("popover-light"));

    // Escape closes an open list first, then the popover.
    ASSERT_TRUE(click(view->trigger(PopoverDropdownID::preset)));
    ASSERT_TRUE(waitUntil([&] { return controller.popoverDropdowns().open() == PopoverDropdownID::preset; }))
        << "the Preset trigger did not open its list";
    screenshot(QStringLiteral("popover-list-light"));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    ASSERT_TRUE(waitUntil([&] { return !controller.popoverDropdowns().open(); })) << "Escape left the list open";
    settle(200);
    EXPECT_TRUE(controller.isPopoverShown()) << "the first Escape closed the popover";
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    ASSERT_TRUE(waitUntil([&] { return !controller.isPopoverShown(); })) << "the second Escape left the popover open";

    // An outside click closes it; a click on the icon while it is open closes it
    // without opening it again.
    ASSERT_TRUE(host.open());
    ASSERT_TRUE(clickAt(QPoint(300, 500)));
    ASSERT_TRUE(waitUntil([&] { return !controller.isPopoverShown(); })) << "an outside click left it open";
    ASSERT_TRUE(host.open());
    ASSERT_TRUE(clickAt(host.icon.center()));
    ASSERT_TRUE(waitUntil([&] { return !controller.isPopoverShown(); }));
    settle(500);
    EXPECT_FALSE(controller.isPopoverShown()) << "the closing click reopened the popover";

    // Another application becoming active closes it; one of our own windows does
    // not, nor does no window at all (what window managers report in passing).
    ASSERT_TRUE(host.open());
    host.other.setActiveWindow(xcb_window_t(controller.popover()->winId()));
    settle(300);
    EXPECT_TRUE(controller.isPopoverShown()) << "our own window becoming active closed the popover";
    host.other.setActiveWindow(XCB_NONE);
    settle(300);
    EXPECT_TRUE(controller.isPopoverShown()) << "no active window closed the popover";
    host.other.setActiveWindow(host.other.createWindow());
    ASSERT_TRUE(waitUntil([&] { return !controller.isPopoverShown(); })) << "another application became active";

    // A capture (a hot corner, say) takes the open popover away for its grab and
    // brings it back; it then works as before: a click opens a list, Escape closes
    // the list and then the popover. Taking it away took the keyboard from the
    // application, and the toolkit gives the keyboard a moment to come back; the main
    // thread is busy for longer than that once the popover is back (a capture has its
    // own work to do), so the toolkit hears of the return only afterwards.
    ASSERT_TRUE(host.open());
    {
        VisibleWindowHider hider(X11RepaintWatcher::shared());
        test::runTask(hider.hideForCapture());
        EXPECT_FALSE(host.other.isViewable(controller.popover()->winId()));
        hider.showAgain();
        QThread::msleep(150);
    }
    ASSERT_TRUE(waitUntil([&] {
        return controller.popoverMonitorsInstalled() && host.other.isViewable(controller.popover()->winId());
    })) << "the popover did not come back";
    ASSERT_TRUE(click(view->trigger(PopoverDropdownID::preset)));
    ASSERT_TRUE(waitUntil([&] { return controller.popoverDropdowns().open() == PopoverDropdownID::preset; }));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    ASSERT_TRUE(waitUntil([&] { return !controller.popoverDropdowns().open(); })) << "the popover lost the keyboard";
    settle(200);
    EXPECT_TRUE(controller.isPopoverShown()) << "after a capture the first Escape closed the popover";
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    ASSERT_TRUE(waitUntil([&] { return !controller.isPopoverShown(); }));

    // Dark.
    ScrylineTheme::setAppearance(ScrylineAppearance::dark);
    settle(200);
    ASSERT_TRUE(host.open());
    screenshot(QStringLiteral("popover-dark"));
    ASSERT_TRUE(click(view->trigger(PopoverDropdownID::trigger)));
    ASSERT_TRUE(waitUntil([&] { return controller.popoverDropdowns().open() == PopoverDropdownID::trigger; }));
    screenshot(QStringLiteral("popover-list-dark"));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    ASSERT_TRUE(waitUntil([&] { return !controller.isPopoverShown(); }));
    ScrylineTheme::setAppearance(ScrylineAppearance::light);
    settle(200);

    host.analyseLeavesThePopoverOut();
}

// A window manager may report no active window for a moment around the click that
// opens the popover, and then the window the user was in again: the popover stays
// open, while any other application's window becoming active closes it, even one that
// was active when the popover opened before. The test stands in for the window
// manager, and waits until our side has read each value before it sets the next.
TEST(TrayX11, TheWindowTheUserCameFromReturningAfterNoneLeavesThePopoverOpen)
{
    if (ranInAChild(true))
        return;
    HostedPopover host;
    ASSERT_FALSE(host.icon.isEmpty()) << "the icon never appeared in the tray";
    ScrylineStatusItemController &controller = *host.controller;
    const xcb_window_t cameFrom = host.other.createWindow();
    const xcb_window_t another = host.other.createWindow();
    const auto setActive = [&](xcb_window_t window) {
        host.other.setActiveWindow(window);
        return waitUntil([&] { return host.windowing->activeWindow() == WId(window); });
    };
    // Whatever our side did on the last value it read has been carried out.
    const auto stillShown = [&] {
        QCoreApplication::sendPostedEvents();
        return controller.isPopoverShown();
    };

    enum class Moment { beforeOpening, afterOpening };
    const struct {
        const char *name;
        Moment none;
        xcb_window_t then;
        bool closes;
    } cases[] = {
        {"none before the opening, then the same window", Moment::beforeOpening, cameFrom, false},
        {"none after the opening, then the same window", Moment::afterOpening, cameFrom, false},
        {"none before the opening, then another application", Moment::beforeOpening, another, true},
        {"none after the opening, then another application", Moment::afterOpening, another, true},
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.name);
        ASSERT_TRUE(setActive(cameFrom));
        if (each.none == Moment::beforeOpening) {
            ASSERT_TRUE(setActive(XCB_NONE));
        }
        ASSERT_TRUE(host.open());
        if (each.none == Moment::afterOpening) {
            ASSERT_TRUE(setActive(XCB_NONE));
        }
        EXPECT_TRUE(stillShown()) << "no active window closed the popover";
        ASSERT_TRUE(setActive(each.then));
        EXPECT_EQ(stillShown(), !each.closes);
        if (controller.isPopoverShown()) {
            // Through none to the same window once more: nothing changes.
            ASSERT_TRUE(setActive(XCB_NONE));
            ASSERT_TRUE(setActive(each.then));
            EXPECT_TRUE(stillShown());
            controller.closePopover();
        }
    }

    // The window the user came from last time is another application's this time.
    ASSERT_TRUE(setActive(another));
    ASSERT_TRUE(host.open());
    ASSERT_TRUE(setActive(XCB_NONE));
    ASSERT_TRUE(setActive(cameFrom));
    EXPECT_FALSE(stillShown()) << "a window active at an earlier opening was taken for the one the user came from";
}

// Closing the popover before an analysis, the window system is followed until its
// place is drawn again. A capture by the hot corner or the shortcut may begin
// meanwhile and take our windows away for its grab: the popover must not be among
// them, or it would come back with them when the capture is over, open where nobody
// sees it.
TEST(TrayX11, ACaptureDuringThePopoversWithdrawalLeavesItClosed)
{
    if (ranInAChild(true))
        return;
    HostedPopover host;
    ASSERT_FALSE(host.icon.isEmpty()) << "the icon never appeared in the tray";
    ScrylineStatusItemController &controller = *host.controller;
    // The withdrawal's place is never seen drawn again: it is followed, and the popover
    // kept beyond every monitor, until the test moves the clock.
    test::ManualClock clock;
    controller.setPopoverWindowing(std::make_shared<X11PopoverWindowing>(std::make_shared<VisibleWindowHider>(
        std::make_shared<test::FakeRepaintWatcher>(), CaptureWindowHiding::defaultSettleTime, clock)));
    ASSERT_TRUE(host.open());
    const WId popover = controller.popover()->winId();

    controller.closePopoverRestoringFocus();
    VisibleWindowHider hider(X11RepaintWatcher::shared());
    const auto capture = test::startTask(hider.hideForCapture());
    ASSERT_TRUE(waitUntil([&] { return capture->done; })) << "the capture never went ahead";
    clock.advance(WindowDepartures::defaultMemory);
    hider.showAgain();

    // Once the server has done what the toolkit asked of it, the popover is not mapped.
    QCoreApplication::processEvents();
    xcb_connection_t *toolkit = x11ToolkitConnection();
    ASSERT_TRUE(toolkit);
    std::free(xcb_get_input_focus_reply(toolkit, xcb_get_input_focus(toolkit), nullptr));
    EXPECT_FALSE(controller.isPopoverShown());
    EXPECT_FALSE(host.other.isViewable(popover)) << "the capture brought the withdrawn popover back";
}

// The other way round, under a compositing manager: a capture has taken the open
// popover out of sight (beyond every monitor, to bring it back once it is over) when
// the popover withdraws. Standing away is not withdrawing: the popover is hidden, and
// does not come back with the capture's windows.
TEST(TrayX11, ThePopoverWithdrawnWhileACaptureHasItAwayStaysClosed)
{
    if (ranInAChild(true, QStringLiteral("top"), true))
        return;
    HostedPopover host;
    ASSERT_FALSE(host.icon.isEmpty()) << "the icon never appeared in the tray";
    ScrylineStatusItemController &controller = *host.controller;
    ASSERT_TRUE(host.open());
    const WId popover = controller.popover()->winId();
    VisibleWindowHider &hider = *host.capture->windows;

    const auto capture = test::startTask(hider.hideForCapture());
    ASSERT_TRUE(waitUntil([&] { return !host.other.isOnScreen(popover); })) << "the capture left the popover shown";
    ASSERT_TRUE(host.other.isViewable(popover)) << "the capture unmapped the popover: nothing was tested";
    controller.closePopoverRestoringFocus();
    ASSERT_TRUE(waitUntil([&] { return capture->done; })) << "the capture never went ahead";
    hider.showAgain();

    // Once the server has done what the toolkit asked of it, the popover is not mapped.
    QCoreApplication::processEvents();
    xcb_connection_t *toolkit = x11ToolkitConnection();
    ASSERT_TRUE(toolkit);
    std::free(xcb_get_input_focus_reply(toolkit, xcb_get_input_focus(toolkit), nullptr));
    EXPECT_TRUE(waitUntil([&] { return !controller.isPopoverShown(); })) << "the withdrawn popover is still open";
    EXPECT_FALSE(host.other.isOnScreen(popover)) << "the capture brought the withdrawn popover back";
}

// A compositing manager draws what the popover covered only after the server has
// unmapped it: a capture started at once would still read the popover.
// A tray that reserves no room at the screen's edge (trayer's default) stands in every
// frame of its monitor. For a capture our icon shows the panel's ground instead of
// its image, the capture going on once that is on the screen (the bound of a manual
// clock never ends the wait), and the image is back afterwards; with and without a
// compositing manager.
TEST(TrayX11, ACaptureFindsThePanelsGroundWhereOurIconStands)
{
    if (!qEnvironmentVariableIsSet(childRole)) {
        for (const bool compositor : {false, true}) {
            SCOPED_TRACE(compositor ? "xcompmgr" : "no compositor");
            const test::PrivateXServer::Run run = runInChild(true, QStringLiteral("top"), compositor);
            ASSERT_TRUE(run.finished) << run.transcript();
            EXPECT_EQ(run.exitCode, 0) << run.transcript();
        }
        return;
    }
    SystemTrayStatusItem item;
    QPixmap red(22, 22);
    red.fill(QColor(255, 0, 0));
    item.setImage(QIcon(red));
    const QRect panel = test::PrivateXServer::trayPanelGeometry(QSize(1280, 800));
    QRect icon;
    ASSERT_TRUE(waitUntil([&] {
        icon = item.geometry();
        return !icon.isEmpty() && panel.contains(icon);
    })) << "the icon never docked in the tray panel";
    // The icon's place and the panel's first column beside it, as the screen shows them.
    const auto onScreen = [&] {
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, panel.x(), icon.y(), icon.right() + 1 - panel.x(), icon.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    const auto redPixels = [&](const QImage &image) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = icon.x() - panel.x(); x < image.width(); ++x) {
                const QColor colour = image.pixelColor(x, y);
                count += colour.red() > 200 && colour.green() < 60 && colour.blue() < 60;
            }
        }
        return count;
    };
    ASSERT_TRUE(waitUntil([&] { return redPixels(onScreen()) > icon.width() * icon.height() / 4; }))
        << "the icon's image was never drawn";
    screenshot(QStringLiteral("tray-icon-before-capture"));

    test::ManualClock clock;
    TrayIconCaptureHiding hiding(nullptr, &SystemTrayStatusItem::all, X11RepaintWatcher::shared(),
        CaptureWindowHiding::defaultSettleTime, clock);
    const auto hidden = test::startTask(hiding.hideForCapture());
    ASSERT_TRUE(waitUntil([&] { return hidden->done; })) << "the blank icon's drawing was never seen";
    const QImage during = onScreen();
    screenshot(QStringLiteral("tray-icon-during-capture"));
    EXPECT_EQ(redPixels(during), 0);
    // Where the icon stands, each row shows the panel's ground as the row shows it
    // beside the icon.
    const int beside = icon.x() - panel.x() - 1;
    ASSERT_GE(beside, 0);
    int otherThanGround = 0;
    for (int y = 0; y < during.height(); ++y) {
        for (int x = beside + 1; x < during.width(); ++x)
            otherThanGround += during.pixel(x, y) != during.pixel(beside, y);
    }
    EXPECT_EQ(otherThanGround, 0);

    hiding.showAgain();
    EXPECT_TRUE(waitUntil([&] { return redPixels(onScreen()) > icon.width() * icon.height() / 4; }))
        << "the image did not come back";
}

TEST(TrayX11, AnalyseUnderACompositorLeavesThePopoverOut)
{
    if (ranInAChild(true, QStringLiteral("top"), true))
        return;
    HostedPopover host;
    ASSERT_FALSE(host.icon.isEmpty()) << "the icon never appeared in the tray";
    host.analyseLeavesThePopoverOut();
}

// The same under each compositing manager desktops run: one that draws shadows, and
// one that fades a window out as it is unmapped, which a capture right after the
// unmap would find half drawn in its frame.
class TrayUnderCompositorTest : public ::testing::TestWithParam<test::PrivateXServer::Compositor> {};

TEST_P(TrayUnderCompositorTest, AnalyseLeavesThePopoverOut)
{
    if (!qEnvironmentVariableIsSet(childRole)) {
        test::PrivateXServer server;
        ASSERT_TRUE(server.start(QSize(1280, 800)));
        ASSERT_TRUE(server.startCompositor(GetParam()));
        ASSERT_TRUE(server.startTrayHost());
        const test::PrivateXServer::Run run = server.runCurrentTestAgain(childRole);
        ASSERT_TRUE(run.finished) << run.transcript();
        EXPECT_EQ(run.exitCode, 0) << run.transcript();
        return;
    }
    HostedPopover host;
    ASSERT_FALSE(host.icon.isEmpty()) << "the icon never appeared in the tray";
    host.analyseLeavesThePopoverOut();
}

INSTANTIATE_TEST_SUITE_P(Desktops, TrayUnderCompositorTest, ::testing::ValuesIn(test::PrivateXServer::compositors()),
    [](const auto &each) { return each.param.name.toStdString(); });

TEST(TrayX11, AboveABottomPanelThePopoverOpensUpwards)
{
    if (ranInAChild(true, QStringLiteral("bottom")))
        return;
    HostedPopover host(QStringLiteral("bottom"));
    ASSERT_FALSE(host.icon.isEmpty()) << "the icon never appeared in the tray";
    EXPECT_GE(host.icon.top(), 800 - 24);
    ASSERT_TRUE(host.open());
    const QRect popover = host.controller->popover()->frameGeometry();
    EXPECT_LT(popover.bottom(), host.icon.top()) << "the popover covers the panel";
    EXPECT_GE(popover.top(), 0);
    EXPECT_EQ(popover.width(), 320);
    screenshot(QStringLiteral("popover-bottom-panel-light"));
    host.controller->closePopover();
}

} // namespace
