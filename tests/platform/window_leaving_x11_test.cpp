#include "platform/X11WindowLeaving.h"

#include "capture/CaptureWindowHiding.h"
#include "platform/VisibleWindowHider.h"
#include "platform/X11RepaintServer.h"
#include "platform/X11RepaintWatcher.h"
#include "platform/X11Support.h"
#include "support/Async.h"
#include "support/FakeRepaintWatcher.h"
#include "support/ForeignXWindow.h"
#include "support/LivelyClientWindow.h"
#include "support/ManualClock.h"
#include "support/PrivateXServer.h"
#include "support/StartedTask.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScopeGuard>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>

// Our windows handed to the leaving under openbox, on a server of the case's own where
// the case runs again in a child process: without a compositing manager, and under
// those that fade windows out. Each window stands over a page that keeps drawing all
// of itself, which a compositor draws in the same frames as a fade: an unmapped
// window's place is not told drawn there while the page draws. The tests' own
// compositor, without a fade, draws every window whole whatever its shape; so does
// marco's, under marco, but it draws a window at the opacity it asks for. A frame's
// leaving the screen is also followed under fluxbox, which gives its frame its shape
// back as it lets go of a window.

using namespace scryline;
using namespace std::chrono_literals;

namespace {

constexpr char childRole[] = "SCRYLINE_WINDOW_LEAVING_CHILD";

struct Desktop {
    const char *name;
    std::optional<test::PrivateXServer::Compositor> compositor;
    // The part of the page (its own coordinates) that keeps drawing; all of it if none.
    std::optional<QRect> pagePart = std::nullopt;
    // The window manager, and whether it composes the screen itself.
    const char *windowManager = "openbox";
    bool windowManagerComposes = false;

    friend void PrintTo(const Desktop &desktop, std::ostream *out) { *out << desktop.name; }
};

std::vector<Desktop> desktops()
{
    std::vector<Desktop> result{{"no_compositor", std::nullopt}};
    for (const test::PrivateXServer::Compositor &each : test::PrivateXServer::compositors()) {
        if (each.name == QLatin1String("picom_fading"))
            result.push_back({"picom_fading", each});
        else if (each.name == QLatin1String("picom_shadows_fading"))
            result.push_back({"picom_shadows_fading", each});
    }
    // One that draws every window's shadow by its box, whatever its shape or its asking
    // for none, and fades windows in and out.
    result.push_back({"xcompmgr_shadows_fading", test::PrivateXServer::xcompmgrShadowsFading()});
    // A window that still shows there is unmapped, which a compositor may fade: a page
    // that keeps drawing all of the place is not told from a fade. This one draws a
    // band of lines across it, as a log does.
    result.push_back({"shape_blind", test::PrivateXServer::shapeBlind(), QRect(0, 150, 500, 40)});
    // marco's own compositor draws a window whole whatever its shape, but at the
    // opacity the window asks for, and fades nothing: over a page that draws all of
    // the place, a window that still showed would be unmapped and its place not told
    // drawn while the page draws.
    result.push_back({"marco", std::nullopt, std::nullopt, "marco", true});
    return result;
}

const QRgb pageGreen = qRgb(0, 255, 0);
const QRgb windowColour = qRgb(255, 0, 255);

// A window of ours in one colour: framed by the window manager, or a popup, which
// bypasses it and holds the keyboard and the pointer while it is open.
enum class Kind { framed, popup };

const char *nameOf(Kind kind)
{
    return kind == Kind::framed ? "framed" : "popup";
}

std::unique_ptr<QWidget> shownWindow(Kind kind, const QRect &geometry)
{
    auto window = std::make_unique<QWidget>(nullptr, kind == Kind::popup ? Qt::Popup : Qt::Window);
    window->setAutoFillBackground(true);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, QColor(windowColour));
    window->setPalette(palette);
    window->setGeometry(geometry);
    window->show();
    return window;
}

QImage screenImage(const QRect &place)
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, place.x(), place.y(), place.width(), place.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

bool near(QRgb one, QRgb other)
{
    constexpr int tolerance = 24;
    return std::abs(qRed(one) - qRed(other)) <= tolerance && std::abs(qGreen(one) - qGreen(other)) <= tolerance
        && std::abs(qBlue(one) - qBlue(other)) <= tolerance;
}


// How many pixels of `place` (root coordinates) show anything but the page's green: a
// window there, faded in part, or its frame.
int notThePage(const QRect &place)
{
    const QImage image = screenImage(place);
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += near(image.pixel(x, y), pageGreen) ? 0 : 1;
    }
    return count;
}

// One look at a window's place as it leaves.
struct Look {
    // Pixels of its inside that show neither the page nor the window: a step of a
    // fade, the two blended.
    int fading = 0;
    // Pixels of its frame's place that show anything but the page.
    int ours = 0;
};

// `inside` and `frame`: where the window and its frame stood; `shown`: its colour as
// the screen showed it.
Look lookAt(const QRect &inside, const QRect &frame, QRgb shown)
{
    const QImage image = screenImage(frame);
    Look look;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (near(pixel, pageGreen))
                continue;
            ++look.ours;
            if (inside.contains(frame.topLeft() + QPoint(x, y)) && !near(pixel, shown))
                ++look.fading;
        }
    }
    return look;
}

bool viewable(const QWidget &window)
{
    xcb_connection_t *connection = x11ToolkitConnection();
    const auto attributes = xcbReply(xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, xcb_window_t(window.winId())), nullptr));
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

// Waits until the window manager has handled what the server told it before now: it
// answers a request for the frame extents of a window after the events that came
// before it, among them the keyboard let go by a popup of ours, at which it moves the
// focus back to a window of its own. False if it never answered.
bool windowManagerCaughtUp()
{
    xcb_connection_t *connection = x11ToolkitConnection();
    const xcb_screen_t *screen = x11Screen(connection, x11DefaultScreenNumber());
    if (!screen)
        return false;
    const xcb_window_t probe = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = probe;
    request.type = x11Atom(connection, "_NET_REQUEST_FRAME_EXTENTS");
    xcb_send_event(connection, 0, screen->root,
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char *>(&request));
    xcb_flush(connection);
    const xcb_atom_t extents = x11Atom(connection, "_NET_FRAME_EXTENTS");
    const bool answered = test::spinUntil([&] {
        const auto property = xcbReply(xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, probe, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr));
        return property && xcb_get_property_value_length(property.get()) > 0;
    });
    xcb_destroy_window(connection, probe);
    xcb_flush(connection);
    return answered;
}

// The ancestor of `window` that is a child of the root: the window manager's frame, or
// the window itself where it has none.
xcb_window_t topLevelOf(const QWidget &window)
{
    xcb_connection_t *connection = x11ToolkitConnection();
    xcb_window_t each = xcb_window_t(window.winId());
    for (;;) {
        const auto tree = xcbReply(xcb_query_tree_reply(connection, xcb_query_tree(connection, each), nullptr));
        if (!tree || tree->parent == tree->root || tree->parent == XCB_NONE)
            return each;
        each = tree->parent;
    }
}

// How the server has `window` shaped: where it shows and where it takes clicks, as
// rectangles of its own, whether it asks compositors to draw no shadow, and its
// opacity, if it has one.
struct Shape {
    std::vector<QRect> bounding;
    std::vector<QRect> input;
    bool noShadow = false;
    // The opacity it asks compositors to draw it at, if it asks for one.
    std::optional<uint32_t> opacity;

    // Shows nowhere and takes no clicks, at no opacity for a compositor that draws it
    // whole whatever its shape, or its shadow by its box.
    bool none() const { return bounding.empty() && input.empty() && noShadow && opacity == 0u; }
    // Shows and takes clicks all over its box of `size`, its shadow as any window's.
    bool whole(QSize size) const
    {
        const auto all = [size](const std::vector<QRect> &rects) {
            return rects.size() == 1 && rects.front().size() == size;
        };
        return all(bounding) && all(input) && !noShadow && !opacity;
    }
};

std::vector<QRect> rectanglesOf(xcb_window_t window, xcb_shape_kind_t kind)
{
    xcb_connection_t *connection = x11ToolkitConnection();
    const auto reply = xcbReply(
        xcb_shape_get_rectangles_reply(connection, xcb_shape_get_rectangles(connection, window, kind), nullptr));
    std::vector<QRect> result;
    if (!reply)
        return result;
    const xcb_rectangle_t *rects = xcb_shape_get_rectangles_rectangles(reply.get());
    for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply.get()); ++i)
        result.emplace_back(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
    return result;
}

Shape shapeOf(xcb_window_t window)
{
    xcb_connection_t *connection = x11ToolkitConnection();
    Shape shape{rectanglesOf(window, XCB_SHAPE_SK_BOUNDING), rectanglesOf(window, XCB_SHAPE_SK_INPUT)};
    const xcb_atom_t shadow = x11Atom(connection, "_COMPTON_SHADOW");
    const auto property = xcbReply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, shadow, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    shape.noShadow = property && xcb_get_property_value_length(property.get()) == 4
        && *static_cast<const uint32_t *>(xcb_get_property_value(property.get())) == 0;
    const xcb_atom_t opacity = x11Atom(connection, "_NET_WM_WINDOW_OPACITY");
    const auto asked = xcbReply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, opacity, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    if (asked && xcb_get_property_value_length(asked.get()) == 4)
        shape.opacity = *static_cast<const uint32_t *>(xcb_get_property_value(asked.get()));
    return shape;
}

QSize boxOf(xcb_window_t window)
{
    xcb_connection_t *connection = x11ToolkitConnection();
    const auto geometry
        = xcbReply(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    return geometry ? QSize(geometry->width, geometry->height) : QSize();
}

class WindowLeavingTest : public ::testing::TestWithParam<Desktop> {
protected:
    // Runs the case again in a child process on a server of its own with openbox and
    // the case's compositor and checks that it passed there; then true (the case is
    // done here). False in the child, where the case runs.
    static bool ranOnTheDesktop()
    {
        if (qEnvironmentVariableIsSet(childRole))
            return false;
        test::PrivateXServer server;
        EXPECT_TRUE(server.start(QSize(1000, 700))) << server.startError().toStdString();
        EXPECT_TRUE(server.startWindowManager({}, QString::fromLatin1(GetParam().windowManager)));
        if (GetParam().compositor) {
            EXPECT_TRUE(server.startCompositor(*GetParam().compositor));
        }
        if (!::testing::Test::HasFailure()) {
            const test::PrivateXServer::Run run = server.runCurrentTestAgain(childRole);
            EXPECT_TRUE(run.finished && run.exitCode == 0) << run.transcript();
        }
        return true;
    }

    // Whether a compositing manager draws the screen.
    static bool composited() { return GetParam().compositor || GetParam().windowManagerComposes; }

    // Shows a window of `kind` over the page and waits until the screen shows it whole;
    // none if it never did.
    std::unique_ptr<QWidget> shownOverThePage(Kind kind)
    {
        // A compositor may fade the page in: the window comes once it shows in full.
        const QRect corner(pageGeometry.bottomLeft() + QPoint(20, -20), QSize(1, 1));
        if (!test::spinUntil([&] { return notThePage(corner) == 0; }))
            return nullptr;
        std::unique_ptr<QWidget> window = shownWindow(kind, place);
        if (!test::spinUntil([&] { return window->windowHandle()->isExposed() && shownWhole(*window); }))
            return nullptr;
        return window;
    }

    // Whether the screen shows `window` whole, at full strength: a compositor may fade
    // it in, and a look meanwhile shows the page through it, if only a shade of it
    // towards the fade's end, while the fade still holds the window's opacity.
    bool shownWhole(const QWidget &window) const
    {
        const QImage image = screenImage(window.geometry());
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if ((image.pixel(x, y) | 0xff000000u) != windowColour)
                    return false;
            }
        }
        return true;
    }

    const QRect place{300, 250, 240, 160};
    const QRect pageGeometry{200, 150, 500, 400};
    test::LivelyClientWindow page{pageGeometry, 5ms, GetParam().pagePart};
    // Never advanced: a place is forgotten only once drawn, never for its time.
    test::ManualClock clock;
    std::shared_ptr<X11RepaintWatcher> repaints = std::make_shared<X11RepaintWatcher>();
    std::shared_ptr<VisibleWindowHider> hider
        = std::make_shared<VisibleWindowHider>(repaints, CaptureWindowHiding::defaultSettleTime, clock);
    X11WindowLeaving leaving{hider, repaints};
};

} // namespace

// Under a compositor that fades, a window handed to the leaving shows nothing of itself
// from the call on, not even in part: its place shows the page at every look. A capture
// that begins meanwhile waits for its place and does not take the window away (to show
// it again after). The place is reported drawn while the page draws (the clock that
// would forget it never moves), and only then is the window hidden, unmapped. Under a
// compositor that draws a window whole whatever its shape, the window still shows
// where its place was drawn: it is hidden then, and its place is told drawn only once
// nothing of it shows there. Without a compositor nothing is done: the caller hides it
// at once.
TEST_P(WindowLeavingTest, AWindowLeavesWithoutShowingAFadeAndIsHiddenOnceItsPlaceIsDrawn)
{
    if (ranOnTheDesktop())
        return;
    const bool composited = WindowLeavingTest::composited();
    for (const Kind kind : {Kind::framed, Kind::popup}) {
        SCOPED_TRACE(nameOf(kind));
        const std::unique_ptr<QWidget> window = shownOverThePage(kind);
        ASSERT_TRUE(window) << "never shown in full over the page";
        const QRect frame = window->frameGeometry();
        const QRect inside = window->geometry();
        const QRgb shown = screenImage(QRect(inside.center(), QSize(1, 1))).pixel(0, 0);
        int hides = 0;
        // Where the place is told drawn, nothing of the window shows there any more: a
        // capture that waited for it takes it as it is then.
        std::optional<Look> whenToldDrawn;
        const bool left = leaving.leave(*window, [&] {
            ++hides;
            if (hider->departures()->recent().empty())
                whenToldDrawn = lookAt(inside, frame, shown);
            window->hide();
        });
        EXPECT_EQ(left, composited);
        if (!left) {
            EXPECT_EQ(hides, 0);
            window->hide();
            continue;
        }
        // A capture that begins now leaves the window alone.
        const auto capture = test::startTask(hider->hideForCapture());
        EXPECT_TRUE(window->isVisible()) << "taken away by the capture, to be shown again after it";
        // The compositor may not have drawn a frame since: the first looks may still
        // show the window as it stood, whole. None shows a step of a fade, and once one
        // shows nothing, none after it shows anything.
        std::vector<Look> looks;
        ASSERT_TRUE(test::spinUntil([&] {
            looks.push_back(lookAt(inside, frame, shown));
            return (hides > 0 || kind == Kind::framed) && hider->departures()->recent().empty();
        })) << "never hidden, or its place was not told drawn while the page draws";
        // A window manager may hand a frame its own opacity and shape back as it lets go
        // of the window, which a fading compositor then fades out in sight: a framed
        // window that no longer shows is hidden only once the capture is over. One that
        // still showed where its place was drawn went at once.
        if (kind == Kind::framed) {
            if (GetParam().name != std::string("shape_blind")) {
                EXPECT_EQ(hides, 0) << "hidden while the capture holds the screen";
            }
            hider->showAgain();
            ASSERT_EQ(hides, 1) << "not hidden once the capture was over";
        }
        if (whenToldDrawn) {
            EXPECT_EQ(whenToldDrawn->ours, 0) << "its place told drawn while it still showed";
        }
        // And after it, while the page draws on: an unmapped window that showed would
        // fade out now.
        const int paintsWhenHidden = page.paints();
        ASSERT_TRUE(test::spinUntil([&] {
            looks.push_back(lookAt(inside, frame, shown));
            return page.paints() > paintsWhenHidden + 20;
        })) << "the page stopped drawing";
        bool gone = false;
        for (size_t i = 0; i < looks.size(); ++i) {
            EXPECT_EQ(looks[i].fading, 0) << "a step of a fade at look " << i;
            if (gone) {
                EXPECT_EQ(looks[i].ours, 0) << "back at look " << i;
            }
            gone = gone || looks[i].ours == 0;
        }
        EXPECT_TRUE(gone) << "still showing once hidden";
        EXPECT_EQ(hides, 1);
        EXPECT_FALSE(viewable(*window));
        EXPECT_TRUE(hider->departures()->recent().empty());
        if (kind == Kind::popup)
            hider->showAgain();
        // And nothing of it afterwards.
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(notThePage(frame), 0);
    }
}

// A window shown again while it leaves stays: it comes back where it stood, whole, and
// is not hidden once its place has been drawn. Shown later, a window that left shows
// whole again.
TEST_P(WindowLeavingTest, AWindowShownAgainWhileItLeavesStays)
{
    if (ranOnTheDesktop())
        return;
    if (!composited())
        GTEST_SKIP() << "nothing leaves without a compositor";
    for (const Kind kind : {Kind::framed, Kind::popup}) {
        SCOPED_TRACE(nameOf(kind));
        const std::unique_ptr<QWidget> window = shownOverThePage(kind);
        ASSERT_TRUE(window) << "never shown in full over the page";
        const QRect frame = window->frameGeometry();
        const QRect inside = window->geometry();
        int hides = 0;
        ASSERT_TRUE(leaving.leave(*window, [&] {
            ++hides;
            window->hide();
        }));
        leaving.stay(*window);
        EXPECT_EQ(window->frameGeometry(), frame);
        EXPECT_TRUE(test::spinUntil([&] { return shownWhole(*window); })) << "not shown whole";
        // Its place is no longer followed: a hide still to come would run now.
        clock.advance(WindowDepartures::defaultMemory);
        test::drainPostedWork();
        EXPECT_TRUE(hider->departures()->recent().empty());
        EXPECT_EQ(hides, 0);
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(viewable(*window));

        // Left and hidden, then shown again: whole.
        ASSERT_TRUE(leaving.leave(*window, [&] { window->hide(); }));
        ASSERT_TRUE(test::spinUntil([&] { return !window->isVisible(); }));
        // A popup that lets the keyboard go leaves the focus with the window manager,
        // which may move it on: the application, told late that it lost the focus,
        // closes its popups, one opened again meanwhile too. It opens again once the
        // window manager is done and the application has been told.
        ASSERT_TRUE(windowManagerCaughtUp()) << "the window manager never answered";
        ASSERT_TRUE(test::spinUntil([] { return QGuiApplication::applicationState() != Qt::ApplicationActive; }))
            << "never told that the focus left";
        // Where it stood before: a popup is opened at a place of its owner's choosing (a
        // menu where it is popped up), not where it went to leave.
        window->setGeometry(inside);
        window->show();
        EXPECT_TRUE(test::spinUntil([&] { return shownWhole(*window); })) << "not shown whole after it left";
        window->hide();
    }
}

// The toolkit may hide a window of ours while it leaves: an application told that it
// lost the keyboard (which a popup lets go of to leave) closes its popups, on a busy
// machine before the popup's place is drawn. The caller's hide, which ends the
// window's leaving for its owner, still runs once the place is drawn, and only once.
TEST_P(WindowLeavingTest, AWindowHiddenByTheToolkitWhileItLeavesIsStillHandedToTheCallersHideOnce)
{
    if (ranOnTheDesktop())
        return;
    if (!composited())
        GTEST_SKIP() << "nothing leaves without a compositor";
    for (const Kind kind : {Kind::framed, Kind::popup}) {
        SCOPED_TRACE(nameOf(kind));
        const std::unique_ptr<QWidget> window = shownOverThePage(kind);
        ASSERT_TRUE(window) << "never shown in full over the page";
        int hides = 0;
        ASSERT_TRUE(leaving.leave(*window, [&] {
            ++hides;
            window->hide();
        }));
        // As the toolkit hides its popups, before the place is drawn.
        window->hide();
        ASSERT_TRUE(test::spinUntil([&] { return hides > 0 && hider->departures()->recent().empty(); }))
            << "the caller's hide never ran, or the place was not told drawn while the page draws";
        test::drainPostedWork();
        EXPECT_EQ(hides, 1);
        EXPECT_FALSE(window->isVisible());
        EXPECT_FALSE(viewable(*window));
    }
}

// A window of ours that stands over the page when a capture begins leaves the frame as
// one handed to the leaving leaves the screen: no look at its place shows a step of a
// fade, and once one shows nothing of it, none after it does until the capture is
// over. The capture's wait ends once its place is drawn (the clock that would end it
// never moves). Afterwards it is back where it stood, whole, mapped all along, and the
// framed one has kept the keyboard.
TEST_P(WindowLeavingTest, AWindowShownAtACaptureLeavesTheFrameWithoutAFadeAndComesBackWhole)
{
    if (ranOnTheDesktop())
        return;
    for (const Kind kind : {Kind::framed, Kind::popup}) {
        SCOPED_TRACE(nameOf(kind));
        const std::unique_ptr<QWidget> window = shownOverThePage(kind);
        ASSERT_TRUE(window) << "never shown in full over the page";
        if (kind == Kind::framed) {
            window->activateWindow();
            ASSERT_TRUE(test::spinUntil([&] { return QGuiApplication::focusWindow() == window->windowHandle(); }))
                << "never given the keyboard";
        }
        const QRect frame = window->frameGeometry();
        const QRect inside = window->geometry();
        const QRgb shown = screenImage(QRect(inside.center(), QSize(1, 1))).pixel(0, 0);

        const auto capture = test::startTask(hider->hideForCapture());
        std::vector<Look> looks;
        ASSERT_TRUE(test::spinUntil([&] {
            looks.push_back(lookAt(inside, frame, shown));
            return capture->done;
        })) << "the capture's wait never ended: the window's place was not told drawn";
        // And on while the page draws: a window that fades would show now.
        const int paintsWhenDrawn = page.paints();
        ASSERT_TRUE(test::spinUntil([&] {
            looks.push_back(lookAt(inside, frame, shown));
            return page.paints() > paintsWhenDrawn + 20;
        })) << "the page stopped drawing";
        bool gone = false;
        for (size_t i = 0; i < looks.size(); ++i) {
            // Without a compositor the server fills an unmapped window's place with the
            // root's ground until the page below draws it: no fade, nothing of ours.
            if (composited()) {
                EXPECT_EQ(looks[i].fading, 0) << "a step of a fade at look " << i;
            }
            if (gone) {
                EXPECT_EQ(looks[i].ours, 0) << "back at look " << i;
            }
            gone = gone || looks[i].ours == 0;
        }
        EXPECT_TRUE(gone) << "still showing once its place was told drawn";
        EXPECT_EQ(hider->notDrawnAgain(), std::nullopt);

        hider->showAgain();
        EXPECT_TRUE(window->isVisible());
        // The toolkit hears of a move back from the server.
        EXPECT_TRUE(test::spinUntil([&] { return window->frameGeometry() == frame; })) << "not back where it stood";
        EXPECT_TRUE(test::spinUntil([&] { return shownWhole(*window); })) << "not shown whole after the capture";
        EXPECT_TRUE(viewable(*window));
        if (kind == Kind::framed) {
            EXPECT_TRUE(test::spinUntil([&] { return QGuiApplication::focusWindow() == window->windowHandle(); }))
                << "without the keyboard after the capture";
        }
        // Its place, which the page keeps drawing, is followed no longer: the next
        // capture waits only for its own.
        window->hide();
        ASSERT_TRUE(test::spinUntil([&] { return notThePage(frame) == 0; })) << "never gone once hidden";
        clock.advance(WindowDepartures::defaultMemory);
        test::drainPostedWork();
    }
}

// A framed window's frame, shaped to nothing while the window leaves (it shows nowhere
// and takes no click meant for the page), is given its whole shape back when the
// window stays, and when a capture that took it out of sight is over. A window that
// stayed, or left and was hidden and is shown again, is like any other: the next
// capture takes it out of sight too.
TEST_P(WindowLeavingTest, AFramedWindowsFrameIsShapedToNothingOnlyWhileItIsOutOfSight)
{
    if (ranOnTheDesktop())
        return;
    if (!composited())
        GTEST_SKIP() << "nothing leaves without a compositor";
    const std::unique_ptr<QWidget> window = shownOverThePage(Kind::framed);
    ASSERT_TRUE(window) << "never shown in full over the page";
    const auto whole = [&] {
        const xcb_window_t frame = topLevelOf(*window);
        return shapeOf(frame).whole(boxOf(frame));
    };
    ASSERT_TRUE(whole());
    const auto ownId = [&] { return xcb_window_t(window->winId()); };
    const bool framed = topLevelOf(*window) != ownId();

    ASSERT_TRUE(leaving.leave(*window, [&] { window->hide(); }));
    EXPECT_TRUE(shapeOf(topLevelOf(*window)).none()) << "leaving";
    leaving.stay(*window);
    EXPECT_TRUE(whole()) << "after it stayed";
    // No longer leaving: a capture takes it out of sight and brings it back.
    {
        const auto capture = test::startTask(hider->hideForCapture());
        EXPECT_TRUE(shapeOf(topLevelOf(*window)).none()) << "taken out of sight by a capture after it stayed";
        ASSERT_TRUE(test::spinUntil([&] { return capture->done; })) << "the capture's wait never ended";
        hider->showAgain();
        // A window that still showed was unmapped for the capture: it goes on once the
        // window manager has framed it anew, as a leaving shapes its frame.
        EXPECT_TRUE(test::spinUntil([&] { return (!framed || topLevelOf(*window) != ownId()) && whole(); }))
            << "after the capture that followed its staying";
        ASSERT_TRUE(test::spinUntil([&] { return shownWhole(*window); }))
            << "not shown whole after the capture that followed its staying";
    }

    ASSERT_TRUE(leaving.leave(*window, [&] { window->hide(); }));
    ASSERT_TRUE(test::spinUntil([&] { return !window->isVisible(); })) << "never hidden";
    window->show();
    // The window manager lets go of the frame it had, still shaped to nothing, and frames
    // the window anew before it maps it: until then the window is not viewable, and a
    // compositor that draws a window whole whatever its shape may still show that frame
    // as it last held it.
    ASSERT_TRUE(test::spinUntil([&] {
        return viewable(*window) && window->windowHandle()->isExposed() && shownWhole(*window);
    })) << "never shown again";
    ASSERT_TRUE(whole()) << "shown again";
    const auto capture = test::startTask(hider->hideForCapture());
    EXPECT_TRUE(shapeOf(topLevelOf(*window)).none()) << "left alone by the capture";
    ASSERT_TRUE(test::spinUntil([&] { return capture->done; })) << "the capture's wait never ended";
    hider->showAgain();
    // A window that still showed was unmapped for the capture: the window manager
    // frames it anew as it comes back.
    EXPECT_TRUE(test::spinUntil(whole)) << "after the capture";
    EXPECT_TRUE(test::spinUntil([&] { return shownWhole(*window); })) << "not shown whole after the capture";
    window->hide();
}

INSTANTIATE_TEST_SUITE_P(Desktops, WindowLeavingTest, ::testing::ValuesIn(desktops()),
    [](const auto &each) { return std::string(each.param.name); });

namespace {

// What happens to a window manager's frame, as this test's own connection hears of it:
// changes of its opacity and its bounding shape, and its leaving the screen.
class FrameEvents {
public:
    struct Event {
        enum class Kind { opacity, shape, gone } kind;
        // For a shape: whether it shows anywhere.
        bool showing = false;
    };

    explicit FrameEvents(xcb_window_t frame) : m_frame(frame), m_connection(xcb_connect(nullptr, nullptr))
    {
        m_opacity = x11Atom(m_connection, "_NET_WM_WINDOW_OPACITY");
        const xcb_query_extension_reply_t *shape = xcb_get_extension_data(m_connection, &xcb_shape_id);
        m_shapeEvent = shape && shape->present ? shape->first_event : 0;
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(m_connection, frame, XCB_CW_EVENT_MASK, &mask);
        xcb_shape_select_input(m_connection, frame, 1);
        x11RoundTrip(m_connection);
    }
    ~FrameEvents() { xcb_disconnect(m_connection); }
    FrameEvents(const FrameEvents &) = delete;
    FrameEvents &operator=(const FrameEvents &) = delete;

    // Reads what has come; true once the frame has left the screen.
    bool gone()
    {
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_PROPERTY_NOTIFY) {
                const auto *property = reinterpret_cast<const xcb_property_notify_event_t *>(event);
                if (property->window == m_frame && property->atom == m_opacity)
                    m_events.push_back({Event::Kind::opacity});
            } else if (m_shapeEvent != 0 && type == m_shapeEvent) {
                const auto *shape = reinterpret_cast<const xcb_shape_notify_event_t *>(event);
                if (shape->affected_window == m_frame && shape->shape_kind == XCB_SHAPE_SK_BOUNDING) {
                    m_events.push_back(
                        {Event::Kind::shape, !shape->shaped || (shape->extents_width > 0 && shape->extents_height > 0)});
                }
            } else if ((type == XCB_UNMAP_NOTIFY
                           && reinterpret_cast<const xcb_unmap_notify_event_t *>(event)->window == m_frame)
                || (type == XCB_DESTROY_NOTIFY
                    && reinterpret_cast<const xcb_destroy_notify_event_t *>(event)->window == m_frame)) {
                m_events.push_back({Event::Kind::gone});
            }
            std::free(event);
        }
        return std::ranges::any_of(m_events, [](const Event &each) { return each.kind == Event::Kind::gone; });
    }

    const std::vector<Event> &events() const { return m_events; }

private:
    xcb_window_t m_frame;
    xcb_connection_t *m_connection;
    xcb_atom_t m_opacity = XCB_ATOM_NONE;
    uint8_t m_shapeEvent = 0;
    std::vector<Event> m_events;
};

// Desktops whose window manager does something of its own to a frame as it lets go of
// the window.
std::vector<Desktop> framesTouchedOnRelease()
{
    std::vector<Desktop> result;
    for (const test::PrivateXServer::Compositor &each : test::PrivateXServer::compositors()) {
        // fluxbox gives its frame its whole shape back before it unmaps it.
        if (each.name == QLatin1String("picom_fading"))
            result.push_back({"fluxbox_picom_fading", each, std::nullopt, "fluxbox"});
    }
    return result;
}

class FrameReleaseTest : public WindowLeavingTest {};

} // namespace

// A window manager may give its frame back its own opacity and shape as it lets go of a
// window, before it unmaps that frame, and a fading compositor fades the whole frame
// out where it stood, over the page. The frame of a window that left leaves the screen
// as the leaving took it away: from the leaving's own changes on, it neither shows
// anywhere nor changes opacity again until it is unmapped. And the window manager
// still knows its way: a window shown afterwards takes the keyboard.
TEST_P(FrameReleaseTest, AFramedWindowsFrameLeavesTheScreenShowingNothing)
{
    if (ranOnTheDesktop())
        return;
    const std::unique_ptr<QWidget> window = shownOverThePage(Kind::framed);
    ASSERT_TRUE(window) << "never shown in full over the page";
    const xcb_window_t frame = topLevelOf(*window);
    ASSERT_NE(frame, xcb_window_t(window->winId())) << "not framed";
    FrameEvents frameEvents(frame);
    ASSERT_TRUE(leaving.leave(*window, [&] { window->hide(); }));
    ASSERT_TRUE(test::spinUntil([&] { return frameEvents.gone(); })) << "the frame never left the screen";
    EXPECT_FALSE(window->isVisible());
    using Change = FrameEvents::Event::Kind;
    const std::vector<FrameEvents::Event> &events = frameEvents.events();
    // The leaving's own: its opacity, then its shape, to nothing.
    const auto taken = std::ranges::find_if(events, [](const auto &each) { return each.kind == Change::shape; });
    ASSERT_NE(taken, events.end()) << "never shaped";
    EXPECT_FALSE(taken->showing) << "shaped to something";
    EXPECT_EQ(
        std::ranges::count_if(events.begin(), taken, [](const auto &each) { return each.kind == Change::opacity; }), 1);
    for (auto each = std::next(taken); each != events.end() && each->kind != Change::gone; ++each) {
        EXPECT_FALSE(each->kind == Change::opacity) << "given an opacity again before it was unmapped";
        EXPECT_FALSE(each->kind == Change::shape && each->showing) << "shown again before it was unmapped";
    }
    const std::unique_ptr<QWidget> next = shownOverThePage(Kind::framed);
    ASSERT_TRUE(next) << "the next window never shown in full over the page";
    next->activateWindow();
    EXPECT_TRUE(test::spinUntil([&] { return QGuiApplication::focusWindow() == next->windowHandle(); }))
        << "the next window never took the keyboard";
}

INSTANTIATE_TEST_SUITE_P(Desktops, FrameReleaseTest, ::testing::ValuesIn(framesTouchedOnRelease()),
    [](const auto &each) { return std::string(each.param.name); });

namespace {

// Desktops where what the screen shows alone tells whether a framed window shaped to
// nothing has left: none draws it, a compositor blind to shapes draws it whole.
std::vector<Desktop> shapedFrameDesktops()
{
    return {{"no_compositor", std::nullopt}, {"shape_blind", test::PrivateXServer::shapeBlind()}};
}

// Where the title bar of `window`'s frame stands on the root: the frame's rows above the
// window; none where the server does not tell.
QRect titleBarOf(const QWidget &window)
{
    xcb_connection_t *connection = x11ToolkitConnection();
    const xcb_window_t frame = topLevelOf(window);
    const auto geometry
        = xcbReply(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, frame), nullptr));
    const auto inside = xcbReply(xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, xcb_window_t(window.winId()), frame, 0, 0), nullptr));
    if (!geometry || !inside)
        return {};
    return QRect(geometry->x + geometry->border_width, geometry->y + geometry->border_width, geometry->width,
        inside->dst_y);
}

// The title bar of `window`'s frame as the window manager last drew it, from the
// frame's own contents; null where the server does not give them.
QImage titleBarDrawn(const QWidget &window)
{
    const QRect bar = titleBarOf(window);
    if (bar.isEmpty())
        return {};
    xcb_connection_t *connection = x11ToolkitConnection();
    const auto image = xcbReply(xcb_get_image_reply(connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, topLevelOf(window), 0, 0, uint16_t(bar.width()),
            uint16_t(bar.height()), ~0u),
        nullptr));
    const size_t rowBytes = size_t(bar.width()) * sizeof(uint32_t);
    if (!image || size_t(xcb_get_image_data_length(image.get())) != rowBytes * size_t(bar.height()))
        return {};
    QImage result(bar.size(), QImage::Format_RGB32);
    for (int y = 0; y < bar.height(); ++y)
        std::memcpy(result.scanLine(y), xcb_get_image_data(image.get()) + size_t(y) * rowBytes, rowBytes);
    return result;
}

// The title bar of `window`'s frame as the screen shows it.
QImage titleBarShown(const QWidget &window)
{
    const QRect bar = titleBarOf(window);
    return bar.isEmpty() ? QImage() : screenImage(bar);
}

// Whether two pictures of one size show the same colours.
bool sameColours(const QImage &one, const QImage &other)
{
    if (one.isNull() || one.size() != other.size())
        return false;
    for (int y = 0; y < one.height(); ++y) {
        for (int x = 0; x < one.width(); ++x) {
            if ((one.pixel(x, y) & 0xffffffu) != (other.pixel(x, y) & 0xffffffu))
                return false;
        }
    }
    return true;
}

QImage solidImage(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The leaving and the capture's hiding with a repaint watcher the case drives: it
// reports a place drawn anew when the case says so, and says that a compositor draws
// the screen, so that our framed windows are shaped to nothing to leave and for a
// capture whatever draws the screen. Whether the screen still shows a window is read
// from the screen.
class OutOfSightTest : public WindowLeavingTest {
protected:
    OutOfSightTest()
    {
        drivenRepaints->composited = true;
        drivenRepaints->area = QRegion(place);
    }

    static bool shapeBlind() { return GetParam().name == std::string("shape_blind"); }

    // Whether `window`'s frame, as it stands now, shows whole, at the opacity it had.
    static bool frameWhole(const QWidget &window)
    {
        const xcb_window_t frame = topLevelOf(window);
        return shapeOf(frame).whole(boxOf(frame));
    }

    std::shared_ptr<test::FakeRepaintWatcher> drivenRepaints = std::make_shared<test::FakeRepaintWatcher>();
    std::shared_ptr<VisibleWindowHider> drivenHider
        = std::make_shared<VisibleWindowHider>(drivenRepaints, CaptureWindowHiding::defaultSettleTime, clock);
    X11WindowLeaving drivenLeaving{drivenHider, drivenRepaints};
};

} // namespace

// A framed window that a capture has taken out of sight and that then begins to leave
// is out of sight for both: it comes back as it stood before the capture (its frame
// whole, at the opacity it had) once neither holds it, whether it stays after the
// capture or while the capture holds it (then only once the capture is over).
TEST_P(OutOfSightTest, AFramedWindowTakenAwayByACaptureThatThenLeavesComesBackAsItStoodWhenItStays)
{
    if (ranOnTheDesktop())
        return;
    const struct {
        const char *name;
        bool staysWhileCaptured;
    } cases[] = {{"stays once the capture is over", false}, {"stays while the capture holds it", true}};
    for (const auto &each : cases) {
        SCOPED_TRACE(each.name);
        const std::unique_ptr<QWidget> window = shownOverThePage(Kind::framed);
        ASSERT_TRUE(window) << "never shown in full over the page";
        const xcb_window_t frame = topLevelOf(*window);
        ASSERT_NE(frame, xcb_window_t(window->winId())) << "not framed";
        ASSERT_TRUE(frameWhole(*window));

        const auto capture = test::startTask(drivenHider->hideForCapture());
        ASSERT_TRUE(shapeOf(frame).none()) << "not taken out of sight by the capture";
        const size_t captureWatch = drivenRepaints->watchCount() - 1;
        int hides = 0;
        ASSERT_TRUE(drivenLeaving.leave(*window, [&] {
            ++hides;
            window->hide();
        }));
        const size_t leavingWatch = drivenRepaints->watchCount() - 1;
        ASSERT_NE(leavingWatch, captureWatch);
        EXPECT_TRUE(shapeOf(frame).none()) << "leaving";
        if (each.staysWhileCaptured) {
            drivenLeaving.stay(*window);
            EXPECT_TRUE(shapeOf(frame).none()) << "back on the screen while the capture holds it";
        }
        drivenRepaints->repaint(captureWatch);
        // A window that stayed, and still shows once its place is drawn, is unmapped for
        // the capture, which then waits for its place anew.
        ASSERT_TRUE(test::spinUntil([&] {
            if (drivenRepaints->watchCount() > leavingWatch + 1)
                drivenRepaints->repaint();
            return capture->done;
        })) << "the capture's wait never ended";
        drivenHider->showAgain();
        if (!each.staysWhileCaptured) {
            EXPECT_TRUE(shapeOf(frame).none()) << "back on the screen while it leaves";
            drivenLeaving.stay(*window);
        }
        // A window that still showed while the capture held it was unmapped for it: the
        // window manager frames it anew as it comes back.
        EXPECT_TRUE(test::spinUntil([&] { return frameWhole(*window); })) << "not back as it stood";
        EXPECT_TRUE(test::spinUntil([&] { return shownWhole(*window); })) << "not shown whole";
        // Its place drawn now, it is not hidden: it stayed.
        drivenRepaints->repaint(leavingWatch);
        test::drainPostedWork();
        EXPECT_EQ(hides, 0);
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(drivenHider->outOfSight()->takenByCapture().empty());
        EXPECT_FALSE(drivenHider->outOfSight()->isOutOfSight(window->windowHandle()));
        window->hide();
        ASSERT_TRUE(test::spinUntil([&] { return notThePage(window->frameGeometry()) == 0; })) << "never gone";
        clock.advance(WindowDepartures::defaultMemory);
        test::drainPostedWork();
    }
}

// A framed window shaped to nothing to leave has left only where the screen no longer
// shows it once its place is drawn: where nothing draws it, it is hidden then (once no
// capture holds the screen) and its place is done with; where a compositor still draws
// it whole, it is hidden at once, a capture under way or not, and its place is followed
// on from before that hide until drawn without it.
TEST_P(OutOfSightTest, AFramedWindowThatStillShowsWhereItsPlaceWasDrawnIsHiddenAndItsPlaceFollowedOn)
{
    if (ranOnTheDesktop())
        return;
    for (const bool captured : {false, true}) {
        SCOPED_TRACE(captured ? "a capture under way" : "no capture");
        const std::unique_ptr<QWidget> window = shownOverThePage(Kind::framed);
        ASSERT_TRUE(window) << "never shown in full over the page";
        int hides = 0;
        const size_t watchesBefore = drivenRepaints->watchCount();
        ASSERT_TRUE(drivenLeaving.leave(*window, [&] {
            ++hides;
            window->hide();
        }));
        const size_t leavingWatch = drivenRepaints->watchCount() - 1;
        ASSERT_EQ(leavingWatch, watchesBefore);
        std::shared_ptr<test::StartedTask<test::Finished>> capture;
        if (captured)
            capture = test::startTask(drivenHider->hideForCapture());
        EXPECT_TRUE(window->isVisible()) << "taken away by the capture";

        drivenRepaints->repaint(leavingWatch);
        test::drainPostedWork();
        if (shapeBlind()) {
            EXPECT_EQ(hides, 1) << "still shown, yet not hidden at once";
            ASSERT_EQ(drivenRepaints->watchCount(), leavingWatch + 2) << "its place not followed on";
            EXPECT_TRUE(drivenRepaints->last().gone);
            ASSERT_EQ(drivenHider->departures()->recent().size(), 1u) << "its place taken for drawn";
            drivenRepaints->repaint();
            test::drainPostedWork();
        } else {
            EXPECT_EQ(hides, captured ? 0 : 1);
            EXPECT_EQ(drivenRepaints->watchCount(), leavingWatch + 1) << "followed on though it no longer showed";
        }
        EXPECT_TRUE(drivenHider->departures()->recent().empty());
        if (captured) {
            ASSERT_TRUE(test::spinUntil([&] { return capture->done; })) << "the capture's wait never ended";
            drivenHider->showAgain();
        }
        EXPECT_EQ(hides, 1);
        EXPECT_FALSE(window->isVisible());
        EXPECT_FALSE(drivenHider->outOfSight()->isOutOfSight(window->windowHandle()));
    }
}

// The window manager draws a frame whenever it likes: as another window takes the focus
// it draws the title bar anew, and a compositor that draws a window whole whatever its
// shape shows that drawing at its own pace, perhaps only after the window's place was
// drawn. A window that still shows where its place was drawn is hidden at once and its
// place followed on, whatever its frame showed at that moment.
TEST_P(OutOfSightTest, AFramedWindowStillShownIsToldByItsOwnDrawingNotByItsFrame)
{
    if (!shapeBlind())
        GTEST_SKIP() << "only a compositor blind to shapes still shows a window shaped to nothing";
    if (ranOnTheDesktop())
        return;
    const std::unique_ptr<QWidget> window = shownOverThePage(Kind::framed);
    ASSERT_TRUE(window) << "never shown in full over the page";
    window->activateWindow();
    ASSERT_TRUE(test::spinUntil([&] { return window->isActiveWindow(); })) << "never given the focus";
    ASSERT_TRUE(windowManagerCaughtUp()) << "the window manager never answered";
    QImage withFocus;
    ASSERT_TRUE(test::spinUntil([&] {
        withFocus = titleBarDrawn(*window);
        return sameColours(withFocus, titleBarShown(*window));
    })) << "its frame never shown as drawn with the focus";

    // The compositor falls behind: another program's window takes the focus, and the
    // window manager draws our frame without it before our window leaves, while the
    // screen still shows the frame as it was.
    ASSERT_TRUE(test::setCompositorStopped(true));
    const auto resumed = qScopeGuard([] { test::setCompositorStopped(false); });
    const test::ForeignXWindow other(QRect(760, 220, 160, 100), solidImage(QSize(160, 100), Qt::white), QByteArray(),
        QStringLiteral("Another program"));
    ASSERT_TRUE(test::spinUntil([&] { return !window->isActiveWindow(); })) << "the focus never left";
    ASSERT_TRUE(windowManagerCaughtUp()) << "the window manager never answered";
    ASSERT_TRUE(test::spinUntil([&] { return !sameColours(titleBarDrawn(*window), withFocus); }))
        << "its frame never drawn anew without the focus";
    ASSERT_TRUE(sameColours(titleBarShown(*window), withFocus)) << "the compositor drew meanwhile";

    int hides = 0;
    ASSERT_TRUE(drivenLeaving.leave(*window, [&] {
        ++hides;
        window->hide();
    }));
    const size_t leavingWatch = drivenRepaints->watchCount() - 1;
    drivenRepaints->repaint(leavingWatch);
    test::drainPostedWork();
    EXPECT_EQ(hides, 1) << "still shown, yet not hidden at once";
    ASSERT_EQ(drivenRepaints->watchCount(), leavingWatch + 2) << "its place not followed on";
    EXPECT_EQ(drivenHider->departures()->recent().size(), 1u) << "its place taken for drawn";
    ASSERT_TRUE(test::setCompositorStopped(false));
    drivenRepaints->repaint();
    test::drainPostedWork();
    EXPECT_TRUE(drivenHider->departures()->recent().empty());
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(drivenHider->outOfSight()->isOutOfSight(window->windowHandle()));
}

INSTANTIATE_TEST_SUITE_P(Desktops, OutOfSightTest, ::testing::ValuesIn(shapedFrameDesktops()),
    [](const auto &each) { return std::string(each.param.name); });
