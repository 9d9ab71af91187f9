#include "base/Clock.h"
#include "overlay/AccessibleAnnouncer.h"
#include "overlay/OverlayCoordinator.h"
#include "overlay/OverlayPanel.h"
#include "overlay/OverlayPasteboard.h"
#include "overlay/OverlayPlacement.h"
#include "overlay/OverlayTexts.h"
#include "capture/ScreenLookup.h"
#include "platform/X11DisplayIdentifier.h"
#include "platform/X11HotKeyHub.h"
#include "platform/X11OverlayDisplay.h"
#include "support/XDesktopProbes.h"
#include "support/Async.h"
#include "support/PrivateXServer.h"
#include "ui/kit/ScrylineTheme.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

// Overlay panels on a real X server with a real window manager (openbox), with and
// without a compositing manager (xcompmgr). The toolkit must start on the server's
// monitor layout, so each test sets the server up and runs its checks in a child
// process there.
//
//   x 0       640                          1600
//     +--------+                                  y 0
//     | Left   |
//     |        +-----------------------------+    y 200
//     +--------+ Right                       |    y 480
//              |                             |
//              +-----------------------------+    y 1000
//
// Another X client's full-screen window has the focus throughout, as the user's
// application would; the overlays must show above it without taking its focus.

using namespace scryline;
using namespace std::chrono_literals;

namespace {

constexpr char childRole[] = "SCRYLINE_OVERLAY_PANELS_CHILD";
const QRect rightMonitor(640, 200, 960, 800);
constexpr quint32 appColour = 0x208080; // the full-screen application's background

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply
        = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

std::vector<quint32> property32(xcb_connection_t *connection, xcb_window_t window, const char *name)
{
    std::vector<quint32> values;
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, atom(connection, name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
    if (reply && reply->format == 32) {
        const auto *data = static_cast<const quint32 *>(xcb_get_property_value(reply));
        values.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
}

// The user's application: a managed full-screen window of another client, which
// records the key and button presses it receives.
class FullScreenApp {
public:
    explicit FullScreenApp(quint32 colour = appColour)
    {
        m_connection = xcb_connect(nullptr, nullptr);
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = xcb_generate_id(m_connection);
        const uint32_t values[] = {colour,
            XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
        // Mapped on the right monitor, so the window manager makes it fill that one.
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 700, 300, 800, 600, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        const xcb_atom_t fullScreen = atom(m_connection, "_NET_WM_STATE_FULLSCREEN");
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, atom(m_connection, "_NET_WM_STATE"),
            XCB_ATOM_ATOM, 32, 1, &fullScreen);
        // A position the user asked for, so that the window manager keeps it.
        quint32 sizeHints[18] = {1 | 2, 700, 300, 800, 600};
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NORMAL_HINTS,
            XCB_ATOM_WM_SIZE_HINTS, 32, 18, sizeHints);
        const char title[] = "User application";
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
            sizeof(title) - 1, title);
        xcb_map_window(m_connection, m_window);
        xcb_flush(m_connection);
    }
    ~FullScreenApp() { xcb_disconnect(m_connection); }

    xcb_window_t window() const { return m_window; }

    // True once the window manager manages the window.
    bool managed() const
    {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const std::vector<quint32> clients = property32(m_connection, root, "_NET_CLIENT_LIST");
        return std::find(clients.begin(), clients.end(), m_window) != clients.end();
    }

    // Asks the window manager to make the window the active one, as a pager does for
    // the user. A window manager may leave a window without the focus when it maps it
    // late (busy, it takes the window for one the user is no longer waiting for).
    void activate() const
    {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = m_window;
        message.type = atom(m_connection, "_NET_ACTIVE_WINDOW");
        message.data.data32[0] = 2; // from a pager: on the user's behalf
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(m_connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
            reinterpret_cast<const char *>(&message));
        xcb_flush(m_connection);
    }

    // Reads what arrived so far.
    void poll()
    {
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            const quint8 type = event->response_type & 0x7f;
            if (type == XCB_KEY_PRESS)
                keys.push_back(reinterpret_cast<xcb_key_press_event_t *>(event)->detail);
            else if (type == XCB_BUTTON_PRESS)
                ++buttons;
            std::free(event);
        }
    }

    std::vector<quint8> keys;
    int buttons = 0;

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_window = XCB_WINDOW_NONE;
};

class NoClipboard final : public ScrylinePasteboard {
public:
    int changeCount() const override { return 0; }
    void clear() override {}
    bool setString(const QString &, const QString &) override { return true; }
};

bool runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The checks, run in the child on the private server.
class PanelChecks {
public:
    PanelChecks()
    {
        m_connection = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }

    xcb_connection_t *connection() const { return m_connection; }
    xcb_window_t root() const { return m_root; }

    xcb_window_t activeWindow() const
    {
        const std::vector<quint32> value = property32(m_connection, m_root, "_NET_ACTIVE_WINDOW");
        return value.empty() ? xcb_window_t(XCB_WINDOW_NONE) : value[0];
    }

    std::vector<quint32> stacking() const { return property32(m_connection, m_root, "_NET_CLIENT_LIST_STACKING"); }

    // The window's place on the root.
    QRect rootGeometry(QWidget *panel) const
    {
        return test::rootGeometry(m_connection, m_root, xcb_window_t(panel->winId()));
    }

    bool viewable(QWidget *panel) const
    {
        xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(
            m_connection, xcb_get_window_attributes(m_connection, xcb_window_t(panel->winId())), nullptr);
        const bool result = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        return result;
    }

    // The colour on screen at a root position, as 0xRRGGBB.
    quint32 pixel(QPoint at) const
    {
        xcb_get_image_reply_t *image = xcb_get_image_reply(m_connection,
            xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, int16_t(at.x()), int16_t(at.y()), 1, 1, ~0u),
            nullptr);
        quint32 value = 0xFFFFFFFF;
        if (image && xcb_get_image_data_length(image) >= 4)
            std::memcpy(&value, xcb_get_image_data(image), 4);
        std::free(image);
        return value & 0xFFFFFF;
    }

    bool waitForPixel(QPoint at, quint32 colour) const
    {
        return test::spinUntil([&] { return pixel(at) == colour; }, 3000);
    }

    // A surface a little see-through (an error is 96 % opaque, a Notes card 98 %)
    // shows its fill nearly unchanged over what lies below.
    bool waitForNearPixel(QPoint at, quint32 colour, int tolerance = 8) const
    {
        const auto near = [tolerance](quint32 a, quint32 b) {
            for (int shift : {0, 8, 16}) {
                if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance)
                    return false;
            }
            return true;
        };
        return test::spinUntil([&] { return near(pixel(at), colour); }, 3000);
    }

    // Waits until the panel is on screen.
    bool waitUntilShown(QWidget *panel) const
    {
        return test::spinUntil([&] { return viewable(panel); });
    }

    // The child of the root that holds `window` (its frame, when it has one).
    xcb_window_t topLevel(xcb_window_t window) const
    {
        for (;;) {
            xcb_query_tree_reply_t *tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr);
            if (!tree)
                return XCB_WINDOW_NONE;
            const xcb_window_t parent = tree->parent;
            std::free(tree);
            if (parent == m_root || parent == XCB_WINDOW_NONE)
                return window;
            window = parent;
        }
    }

    // Whether the panel is stacked above `other` among the root's children (bottom to
    // top), frames included.
    bool stackedAbove(QWidget *panel, xcb_window_t other) const
    {
        const xcb_window_t mine = topLevel(xcb_window_t(panel->winId()));
        const xcb_window_t theirs = topLevel(other);
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr);
        if (!tree)
            return false;
        const xcb_window_t *children = xcb_query_tree_children(tree);
        const std::vector<xcb_window_t> order(children, children + xcb_query_tree_children_length(tree));
        std::free(tree);
        const auto mineAt = std::ranges::find(order, mine);
        const auto theirsAt = std::ranges::find(order, theirs);
        return mineAt != order.end() && theirsAt != order.end() && mineAt > theirsAt;
    }

    QStringList states(QWidget *panel) const
    {
        QStringList names;
        for (quint32 value : property32(m_connection, xcb_window_t(panel->winId()), "_NET_WM_STATE")) {
            xcb_get_atom_name_reply_t *name
                = xcb_get_atom_name_reply(m_connection, xcb_get_atom_name(m_connection, value), nullptr);
            if (name)
                names << QString::fromLatin1(xcb_get_atom_name_name(name), xcb_get_atom_name_name_length(name));
            std::free(name);
        }
        return names;
    }

    std::optional<quint32> desktop(QWidget *panel) const
    {
        const std::vector<quint32> value = property32(m_connection, xcb_window_t(panel->winId()), "_NET_WM_DESKTOP");
        return value.empty() ? std::nullopt : std::optional<quint32>(value[0]);
    }

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
};

// Saves the screen for a look by eye: one GetImage of the root, as the server has
// it. (xwd reassembles the image from the windows it finds and paints the cut-away
// corners of a shaped window black, which the screen does not show.)
void screenshot(const PanelChecks &x, const QString &name)
{
    const xcb_get_geometry_reply_t *root
        = xcb_get_geometry_reply(x.connection(), xcb_get_geometry(x.connection(), x.root()), nullptr);
    const int width = root ? root->width : 0;
    const int height = root ? root->height : 0;
    std::free(const_cast<xcb_get_geometry_reply_t *>(root));
    xcb_get_image_reply_t *image = xcb_get_image_reply(x.connection(),
        xcb_get_image(x.connection(), XCB_IMAGE_FORMAT_Z_PIXMAP, x.root(), 0, 0, uint16_t(width), uint16_t(height), ~0u),
        nullptr);
    if (!image)
        return;
    // Beside the test program, so that test runs of other builds do not overwrite them.
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/overlay-screenshots");
    QDir().mkpath(folder);
    const QString path = QStringLiteral("%1/%2.png").arg(folder, name);
    QImage(reinterpret_cast<const uchar *>(xcb_get_image_data(image)), width, height, QImage::Format_RGB32).save(path);
    std::free(image);
    std::fprintf(stderr, "screenshot: %s\n", qPrintable(path));
}

quint32 displayIDAt(const QRect &geometry)
{
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen->geometry() == geometry)
            return ScreenLookup::displayID(screen).value_or(0);
    }
    return 0;
}

AppSettings opaqueSettings(OverlayPosition position)
{
    AppSettings settings = AppSettings::defaults();
    settings.keepUntilDismissed = true;
    settings.overlayPosition = position;
    settings.backgroundOpacity = 100;
    settings.overlayBackground = OverlayBackgroundStyle::graphite;
    return settings;
}

// Every overlay on the right monitor above the focused full-screen application.
void checkOverlays(const char *variant)
{
    ScreenLookup::setDisplayIdentifying(std::make_shared<X11DisplayIdentifier>());
    PanelChecks x;
    FullScreenApp app;
    ASSERT_TRUE(test::spinUntil([&] { return app.managed(); })) << "the window manager never managed the application";
    app.activate();
    ASSERT_TRUE(test::spinUntil([&] { return x.activeWindow() == app.window(); })) << "the application never got focus";
    const quint32 right = displayIDAt(rightMonitor);
    ASSERT_NE(right, 0u);
    QScreen *rightScreen = ScreenLookup::withDisplayID(right);
    ASSERT_NE(rightScreen, nullptr);
    const QRect available = rightScreen->availableGeometry();

    auto screens = std::make_shared<ToolkitOverlayScreens>();
    NoClipboard clipboard;
    OverlayPasteboard pasteboard(clipboard);
    OverlayCoordinator overlays(X11HotKeyHub::instance(), screens, std::make_shared<AccessibleAnnouncer>(), pasteboard);

    struct Shown {
        const char *name;
        std::function<void()> show;
        std::function<QWidget *()> panel;
        QSize size;
        OverlayPosition position;
        quint32 fill;
    };
    const std::vector<Shown> shown = {
        {"working", [&] { overlays.showWorking(right, opaqueSettings(OverlayPosition::middleLeft)); },
            [&] { return overlays.workingPanel(); }, OverlayPlacement::workingSize, OverlayPosition::middleLeft, 0x1C1D1F},
        {"result",
            [&] {
                overlays.showResult(QStringLiteral("The answer is B."), ResultKind::text, std::nullopt, std::nullopt, right,
                    opaqueSettings(OverlayPosition::bottomRight));
            },
            [&] { return overlays.resultPanel(); }, OverlayPlacement::textSize, OverlayPosition::bottomRight, 0x1C1D1F},
        {"notes", [&] { overlays.showNotesStatus(QStringLiteral("Could not save."), right, opaqueSettings({})); },
            [&] { return overlays.notesPanel(); }, OverlayPlacement::notesStatusSize(available), OverlayPosition::topCenter,
            0x401F0A},
    };
    for (const Shown &overlay : shown) {
        SCOPED_TRACE(overlay.name);
        overlay.show();
        QWidget *panel = overlay.panel();
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(x.waitUntilShown(panel));
        EXPECT_EQ(x.rootGeometry(panel), OverlayPlacement::frame(overlay.size, overlay.position, available));
        EXPECT_TRUE(x.stackedAbove(panel, app.window()));
        EXPECT_EQ(x.activeWindow(), app.window()) << "the overlay took the focus";
        // On every desktop, out of the task bar and the pager. (The sticky state is
        // about scrolling viewports, which openbox does not have.)
        const QStringList states = x.states(panel);
        for (const char *state : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
            EXPECT_TRUE(states.contains(QString::fromLatin1(state))) << state << " in " << states.join(' ').toStdString();
        EXPECT_EQ(x.desktop(panel), 0xFFFFFFFFu);
        EXPECT_EQ(property32(x.connection(), xcb_window_t(panel->winId()), "_COMPTON_SHADOW"), std::vector<quint32>{1});

        const QRect frame = x.rootGeometry(panel);
        // Inside: the overlay's own fill, above the full-screen window.
        EXPECT_TRUE(x.waitForNearPixel(QPoint(frame.left() + 6, frame.center().y()), overlay.fill))
            << std::hex << x.pixel(QPoint(frame.left() + 6, frame.center().y()));
        // The rounded corners show what lies below, never black.
        for (const QPoint corner : {frame.topLeft() + QPoint(1, 1), frame.topRight() + QPoint(-1, 1),
                 frame.bottomLeft() + QPoint(1, -1), frame.bottomRight() + QPoint(-1, -1)}) {
            EXPECT_TRUE(x.waitForPixel(corner, appColour)) << std::hex << x.pixel(corner);
        }
    }
    screenshot(x, QStringLiteral("%1-shown").arg(QString::fromLatin1(variant)));

    // On every desktop: switching to another leaves the overlays on screen.
    ASSERT_TRUE(runTool(QStringLiteral("xdotool"), {QStringLiteral("set_desktop"), QStringLiteral("1")}));
    EXPECT_TRUE(test::spinUntil([&] {
        const std::vector<quint32> current = property32(x.connection(), x.root(), "_NET_CURRENT_DESKTOP");
        return !current.empty() && current[0] == 1;
    }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(x.viewable(overlays.workingPanel()));
    EXPECT_TRUE(x.viewable(overlays.resultPanel()));
    ASSERT_TRUE(runTool(QStringLiteral("xdotool"), {QStringLiteral("set_desktop"), QStringLiteral("0")}));
    ASSERT_TRUE(test::spinUntil([&] { return x.activeWindow() == app.window(); }));

    // The working overlay lets clicks through to the application below.
    QWidget *working = overlays.workingPanel();
    const QRect workingFrame = x.rootGeometry(working);
    app.poll();
    const int buttonsBefore = app.buttons;
    ASSERT_TRUE(runTool(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QString::number(workingFrame.center().x()), QString::number(workingFrame.center().y()),
            QStringLiteral("click"), QStringLiteral("1")}));
    EXPECT_TRUE(test::spinUntil([&] {
        app.poll();
        return app.buttons > buttonsBefore;
    })) << "the click did not reach the application below the working overlay";
    EXPECT_EQ(x.activeWindow(), app.window());

    // Escape closes the result while the overlay holds it…
    ASSERT_TRUE(overlays.isEscapeRegistered());
    app.poll();
    app.keys.clear();
    ASSERT_TRUE(runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")}));
    EXPECT_TRUE(test::spinUntil([&] { return overlays.resultPanel() == nullptr; })) << "Escape did not close the result";
    QCoreApplication::processEvents();
    app.poll();
    EXPECT_TRUE(app.keys.empty()) << "the application saw the Escape that closed the overlay";
    // …and reaches the application once no overlay holds it.
    EXPECT_FALSE(overlays.isEscapeRegistered());
    ASSERT_TRUE(runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")}));
    EXPECT_TRUE(test::spinUntil([&] {
        app.poll();
        return !app.keys.empty();
    })) << "Escape did not reach the application";

    // The error overlay, on the primary screen when its display is unknown…
    overlays.showError(QStringLiteral("The service is unavailable."), std::nullopt, opaqueSettings(OverlayPosition::topRight));
    ASSERT_NE(overlays.resultPanel(), nullptr);
    ASSERT_TRUE(x.waitUntilShown(overlays.resultPanel()));
    EXPECT_EQ(x.rootGeometry(overlays.resultPanel()),
        OverlayPlacement::frame(OverlayPlacement::errorSize, OverlayPosition::topRight,
            QGuiApplication::primaryScreen()->availableGeometry()));
    // …and on its own display above the application.
    overlays.showError(QStringLiteral("The service is unavailable."), right, opaqueSettings(OverlayPosition::bottomRight));
    QWidget *error = overlays.resultPanel();
    ASSERT_NE(error, nullptr);
    ASSERT_TRUE(x.waitUntilShown(error));
    const QRect errorFrame = x.rootGeometry(error);
    EXPECT_EQ(errorFrame, OverlayPlacement::frame(OverlayPlacement::errorSize, OverlayPosition::bottomRight, available));
    EXPECT_TRUE(x.stackedAbove(error, app.window()));
    EXPECT_EQ(x.activeWindow(), app.window());
    EXPECT_TRUE(x.waitForNearPixel(QPoint(errorFrame.left() + 6, errorFrame.center().y()), 0x520F0A));
    EXPECT_TRUE(x.waitForPixel(errorFrame.topLeft() + QPoint(1, 1), appColour)) << std::hex << x.pixel(errorFrame.topLeft() + QPoint(1, 1));

    // The sign-in card asks for the keyboard.
    overlays.showAuthenticationRequired(right, opaqueSettings(OverlayPosition::middleCenter), [] {});
    QWidget *card = overlays.authenticationPanel();
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(x.waitUntilShown(card));
    EXPECT_EQ(x.rootGeometry(card),
        OverlayPlacement::frame(OverlayPlacement::authenticationRequiredSize, OverlayPosition::middleCenter, available));
    EXPECT_TRUE(test::spinUntil([&] { return x.activeWindow() == xcb_window_t(card->winId()); }))
        << "the sign-in card did not get the keyboard";
    EXPECT_TRUE(x.stackedAbove(card, app.window()));
    const QRect cardFrame = x.rootGeometry(card);
    // Above the working overlay it overlaps, and with its corners cut.
    // The other overlays are lowered under the card once it is active; the window
    // manager may restack after the activation arrives.
    EXPECT_TRUE(test::spinUntil([&] { return x.stackedAbove(card, xcb_window_t(overlays.workingPanel()->winId())); }));
    EXPECT_TRUE(x.waitForNearPixel(QPoint(cardFrame.left() + 40, cardFrame.center().y()), 0x14171F, 3))
        << std::hex << x.pixel(QPoint(cardFrame.left() + 40, cardFrame.center().y()));
    EXPECT_TRUE(x.waitForNearPixel(QPoint(cardFrame.right() - 6, cardFrame.top() + 30), 0x14171F))
        << std::hex << x.pixel(QPoint(cardFrame.right() - 6, cardFrame.top() + 30));
    EXPECT_TRUE(x.waitForPixel(cardFrame.topRight() + QPoint(-1, 1), appColour))
        << std::hex << x.pixel(cardFrame.topRight() + QPoint(-1, 1));
    screenshot(x, QStringLiteral("%1-error-and-card").arg(QString::fromLatin1(variant)));

    // Once the card has gone, the overlays are above the application again, which has
    // its focus back.
    overlays.clearAuthenticationRequired();
    ASSERT_TRUE(test::spinUntil([&] { return x.activeWindow() == app.window(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(x.waitForNearPixel(QPoint(errorFrame.left() + 6, errorFrame.center().y()), 0x520F0A));
    EXPECT_TRUE(x.stackedAbove(overlays.resultPanel(), app.window()));
    EXPECT_TRUE(x.stackedAbove(overlays.workingPanel(), app.window()));

    // The light style, for a look by eye beside the dark ones.
    AppSettings light = opaqueSettings(OverlayPosition::topRight);
    light.overlayBackground = OverlayBackgroundStyle::light;
    light.overlayTextColor = OverlayTextColor::black;
    overlays.showResult(QStringLiteral("B"), ResultKind::choice, std::nullopt, std::nullopt, right, light, false);
    ASSERT_TRUE(x.waitUntilShown(overlays.resultPanel()));
    const QRect lightFrame = x.rootGeometry(overlays.resultPanel());
    EXPECT_TRUE(x.waitForNearPixel(QPoint(lightFrame.left() + 6, lightFrame.center().y()), 0xF2F2F4));
    EXPECT_TRUE(x.waitForPixel(lightFrame.bottomLeft() + QPoint(1, -1), appColour));
    screenshot(x, QStringLiteral("%1-light").arg(QString::fromLatin1(variant)));

    overlays.invalidate();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(test::spinUntil([&] {
        const std::vector<quint32> order = x.stacking();
        return order.size() == 1;
    })) << "panels left behind";
}

void runOnPrivateServer(const std::optional<test::PrivateXServer::Compositor> &compositor)
{
    test::PrivateXServer server;
    ASSERT_TRUE(server.start(QSize(1600, 1000)));
    ASSERT_TRUE(server.setMonitor(QStringLiteral("Left"), QStringLiteral("640/169x480/127+0+0"), QStringLiteral("none")));
    ASSERT_TRUE(server.setMonitor(QStringLiteral("Right"), QStringLiteral("960/254x800/212+640+200"), QStringLiteral("screen")));
    ASSERT_TRUE(server.startWindowManager());
    if (compositor) {
        ASSERT_TRUE(server.startCompositor(*compositor));
    }
    const test::PrivateXServer::Run run = server.runCurrentTestAgain(childRole);
    ASSERT_TRUE(run.finished) << run.transcript();
    EXPECT_EQ(run.exitCode, 0) << run.transcript();
    std::fprintf(stderr, "%s", qPrintable(run.errors.split('\n').filter(QStringLiteral("screenshot:")).join('\n') + '\n'));
}

TEST(OverlayPanelsX11, AboveAFocusedFullScreenWindowWithoutACompositor)
{
    if (qEnvironmentVariableIsSet(childRole)) {
        OverlayPanel::setDisplayServing(std::make_shared<X11OverlayDisplay>());
        ASSERT_FALSE(OverlayPanel::compositorRunning());
        checkOverlays("opaque");
        return;
    }
    runOnPrivateServer(std::nullopt);
}

TEST(OverlayPanelsX11, AboveAFocusedFullScreenWindowWithACompositor)
{
    if (qEnvironmentVariableIsSet(childRole)) {
        OverlayPanel::setDisplayServing(std::make_shared<X11OverlayDisplay>());
        ASSERT_TRUE(OverlayPanel::compositorRunning());
        checkOverlays("composited");
        return;
    }
    runOnPrivateServer(test::PrivateXServer::Compositor{QStringLiteral("xcompmgr"), QStringLiteral("xcompmgr"), {}});
}

// The answer overlay's rounded corners over a light window, under compositors that
// draw shadows and without one. A compositor shadows the window's shape and leaves
// the window's own area out: what the rounding leaves see-through in the corners
// must be shaded as the shadow just beside the corner is, not the window below
// showing bare, a light notch, nor a light arc along the rounding's edge. In the
// light and the dark style, each on the screen for a look by eye.
constexpr quint32 documentColour = 0xF4F4F0;

int lightness(quint32 colour)
{
    return int((colour >> 16) & 0xFF) + int((colour >> 8) & 0xFF) + int(colour & 0xFF);
}

struct CornerVariant {
    const char *name;
    std::optional<test::PrivateXServer::Compositor> compositor;
    // Whether the compositor draws a shadow beside a translucent window (xcompmgr
    // draws one only beside opaque windows).
    bool shadowBeside = false;
};

void PrintTo(const CornerVariant &variant, std::ostream *out)
{
    *out << variant.name;
}

class AnswerOverlayCorners : public testing::TestWithParam<CornerVariant> {};

// The window system's layers the overlays use, set before anything of them is made.
struct X11OverlayLayers {
    X11OverlayLayers()
    {
        OverlayPanel::setDisplayServing(std::make_shared<X11OverlayDisplay>());
        ScreenLookup::setDisplayIdentifying(std::make_shared<X11DisplayIdentifier>());
    }
};

// A light window filling the screen under a window manager, and our answer overlay
// shown over it on the right monitor in the light or the dark style.
class AnswerOverADocument : private X11OverlayLayers {
public:
    // Call first, in a child on its own server; fails the test where the desktop is not
    // as it must be.
    void setUp(bool composited)
    {
        ASSERT_EQ(OverlayPanel::compositorRunning(), composited);
        ASSERT_TRUE(test::spinUntil([&] { return m_app.managed(); }));
        m_app.activate();
        ASSERT_TRUE(test::spinUntil([&] { return x.activeWindow() == m_app.window(); }));
        m_right = displayIDAt(rightMonitor);
        ASSERT_NE(m_right, 0u);
        ASSERT_TRUE(x.waitForPixel(rightMonitor.center(), documentColour));
    }

    ~AnswerOverADocument()
    {
        m_overlays.invalidate();
        ScrylineTheme::setAppearance(ScrylineAppearance::light);
    }

    // Shows the answer and sets `frame` to its place on the root once it is drawn.
    void showAnswer(bool dark, QRect &frame)
    {
        ScrylineTheme::setAppearance(dark ? ScrylineAppearance::dark : ScrylineAppearance::light);
        AppSettings settings = opaqueSettings(OverlayPosition::middleCenter);
        settings.overlayBackground = dark ? OverlayBackgroundStyle::graphite : OverlayBackgroundStyle::light;
        settings.overlayTextColor = dark ? OverlayTextColor::white : OverlayTextColor::black;
        settings.backgroundOpacity = dark ? 90 : 95;
        m_overlays.showResult(QStringLiteral("The form needs two signatures and a copy of the invoice; send it by Friday noon."),
            ResultKind::text, std::nullopt, std::nullopt, m_right, settings);
        QWidget *panel = m_overlays.resultPanel();
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(x.waitUntilShown(panel));
        frame = x.rootGeometry(panel);
        // Drawn: the surface of this style, not the window below nor the answer shown
        // before, at the middle of its left edge.
        ASSERT_TRUE(test::spinUntil([&] {
            const quint32 surface = x.pixel(QPoint(frame.left() + 4, frame.center().y()));
            return surface != documentColour && (lightness(surface) < 3 * 128) == dark;
        })) << std::hex << x.pixel(QPoint(frame.left() + 4, frame.center().y()));
    }

    PanelChecks x;

private:
    FullScreenApp m_app{documentColour};
    quint32 m_right = 0;
    NoClipboard m_clipboard;
    OverlayPasteboard m_pasteboard{m_clipboard};
    OverlayCoordinator m_overlays{
        X11HotKeyHub::instance(), std::make_shared<ToolkitOverlayScreens>(), std::make_shared<AccessibleAnnouncer>(), m_pasteboard};
};

TEST_P(AnswerOverlayCorners, AreShadedLikeTheShadowBesideThem)
{
    const CornerVariant variant = GetParam();
    if (!qEnvironmentVariableIsSet(childRole)) {
        runOnPrivateServer(variant.compositor);
        return;
    }
    AnswerOverADocument scene;
    ASSERT_NO_FATAL_FAILURE(scene.setUp(variant.compositor.has_value()));
    PanelChecks &x = scene.x;
    for (const bool dark : {false, true}) {
        const char *style = dark ? "dark" : "light";
        SCOPED_TRACE(style);
        QRect frame;
        ASSERT_NO_FATAL_FAILURE(scene.showAnswer(dark, frame));

        // A point in each corner outside the rounding (a fifth of the radius in from
        // both edges), and the two points just outside the window beside it.
        constexpr int in = 2;
        const struct {
            QPoint corner;
            QPoint besideVertically;
            QPoint besideHorizontally;
        } corners[] = {
            {frame.topLeft() + QPoint(in, in), frame.topLeft() + QPoint(in, -1), frame.topLeft() + QPoint(-1, in)},
            {frame.topRight() + QPoint(-in, in), frame.topRight() + QPoint(-in, -1), frame.topRight() + QPoint(1, in)},
            {frame.bottomLeft() + QPoint(in, -in), frame.bottomLeft() + QPoint(in, 1), frame.bottomLeft() + QPoint(-1, -in)},
            {frame.bottomRight() + QPoint(-in, -in), frame.bottomRight() + QPoint(-in, 1), frame.bottomRight() + QPoint(1, -in)},
        };
        if (variant.shadowBeside) {
            // The shadow darkens the window below beside the overlay, at the top-left
            // corner too.
            EXPECT_TRUE(test::spinUntil(
                [&] { return lightness(x.pixel(corners[0].besideVertically)) < lightness(documentColour) - 30; }))
                << "no shadow beside the overlay: " << std::hex << x.pixel(corners[0].besideVertically);
        }
        for (const auto &each : corners) {
            // At least as dark as the shadow beside it (a shadow darkens toward the
            // window), give or take a little rounding.
            const auto shaded = [&] {
                const int beside = std::max(lightness(x.pixel(each.besideVertically)), lightness(x.pixel(each.besideHorizontally)));
                return lightness(x.pixel(each.corner)) <= beside + 6;
            };
            EXPECT_TRUE(test::spinUntil(shaded, 3000))
                << "corner at " << each.corner.x() << "," << each.corner.y() << " shows " << std::hex << x.pixel(each.corner)
                << " beside " << x.pixel(each.besideVertically) << " and " << x.pixel(each.besideHorizontally);
        }

        // Along the rounding, where the surface covers a pixel only in part, the rest
        // of it blends with the page as shaded there: no pixel of a corner's square is
        // lighter than both the surface (its edge line too, just past the rounding)
        // and the page round the corner (a shadow is weaker off the corner than
        // beside it).
        constexpr int radius = int(ResultOverlayLayout::cornerRadius);
        for (const QPoint &outer : {frame.topLeft(), frame.topRight(), frame.bottomLeft(), frame.bottomRight()}) {
            // From the corner inward.
            const int dx = outer.x() == frame.left() ? 1 : -1;
            const int dy = outer.y() == frame.top() ? 1 : -1;
            const auto at = [&](int across, int down) { return outer + QPoint(across * dx, down * dy); };
            QPoint lightest;
            int reference = 0;
            const auto blends = [&] {
                reference = 0;
                for (const QPoint &bound :
                     {at(in, -1), at(-1, in), at(-1, -1), at(radius + 1, 0), at(0, radius + 1), at(radius, radius)})
                    reference = std::max(reference, lightness(x.pixel(bound)));
                int light = -1;
                for (int down = 0; down < radius; ++down) {
                    for (int across = 0; across < radius; ++across) {
                        const int value = lightness(x.pixel(at(across, down)));
                        if (value > light) {
                            light = value;
                            lightest = at(across, down);
                        }
                    }
                }
                return light <= reference + 6;
            };
            EXPECT_TRUE(test::spinUntil(blends, 3000))
                << "corner at " << outer.x() << "," << outer.y() << " shows " << std::hex << x.pixel(lightest) << " at "
                << std::dec << lightest.x() << "," << lightest.y() << ", lighter than " << reference / 3
                << " of the surface and the page round it";
        }
        screenshot(x, QStringLiteral("answer-corners-%1-%2").arg(QString::fromLatin1(variant.name), QString::fromLatin1(style)));
    }
}

INSTANTIATE_TEST_SUITE_P(Desktops, AnswerOverlayCorners,
    testing::Values(CornerVariant{"noCompositor", std::nullopt},
        CornerVariant{"xcompmgrShadows", test::PrivateXServer::compositors().at(0)},
        CornerVariant{"picomShadows", test::PrivateXServer::picomShadows(), true},
        CornerVariant{"picomShadowsFading", test::PrivateXServer::compositors().at(3), true}),
    [](const testing::TestParamInfo<CornerVariant> &variant) { return std::string(variant.param.name); });

// The first overlay a program shows under a compositor that shadows only opaque
// windows, in either style: the toolkit raises a tool window before mapping it, and
// then above the window the toolkit made just after it. A compositor told of that
// restacking before the mapping may keep treating the overlay as an opaque window
// and shade the see-through corners and the surface with a shadow no later overlay
// has. Each style on a server of its own, so that each is a program's first.
class FirstAnswerOverlayUnderXcompmgrShadows : public testing::TestWithParam<const char *> {};

TEST_P(FirstAnswerOverlayUnderXcompmgrShadows, ShowsThePageInItsCorners)
{
    const bool dark = std::string(GetParam()) == "dark";
    if (!qEnvironmentVariableIsSet(childRole)) {
        runOnPrivateServer(test::PrivateXServer::compositors().at(0));
        return;
    }
    AnswerOverADocument scene;
    ASSERT_NO_FATAL_FAILURE(scene.setUp(true));
    PanelChecks &x = scene.x;
    QRect frame;
    ASSERT_NO_FATAL_FAILURE(scene.showAnswer(dark, frame));

    // The outermost pixel of each corner and one a fifth of the radius in from both
    // edges lie wholly outside the rounding: the page shows there as it is.
    constexpr int in = 2;
    for (const QPoint &corner : {frame.topLeft(), frame.topLeft() + QPoint(in, in), frame.topRight(),
             frame.topRight() + QPoint(-in, in), frame.bottomLeft(), frame.bottomLeft() + QPoint(in, -in),
             frame.bottomRight(), frame.bottomRight() + QPoint(-in, -in)}) {
        EXPECT_TRUE(test::spinUntil([&] { return x.pixel(corner) == documentColour; }, 3000))
            << "corner at " << corner.x() << "," << corner.y() << " shows " << std::hex << x.pixel(corner);
    }
    screenshot(x, QStringLiteral("first-answer-xcompmgrShadows-%1").arg(QString::fromLatin1(GetParam())));
}

INSTANTIATE_TEST_SUITE_P(Styles, FirstAnswerOverlayUnderXcompmgrShadows, testing::Values("light", "dark"),
    [](const testing::TestParamInfo<const char *> &style) { return std::string(style.param); });

} // namespace
