#include "platform/X11TitleBars.h"

#include "platform/X11Support.h"

#include "support/EventLoopWaits.h"
#include "support/PrivateXServer.h"
#include "support/XDesktopProbes.h"

#include <gtest/gtest.h>

#include <QRegion>
#include <QThread>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <thread>
#include <tuple>
#include <vector>

// The title bars an EWMH window manager (openbox, on a server of the test's own)
// draws, as the capture reads them: where each bar is, what it shows, and what of it
// other windows leave visible.

using namespace scryline;

namespace {

constexpr QSize rootSize(1200, 800);

// A name property set on a window: its name, its type and its bytes.
struct NameProperty {
    QByteArray property;
    QByteArray type;
    QByteArray bytes;
};

// A client of the test's own on the private server, with windows of its own. Its
// requests reach the server in order with those x11TitleBars() sends on it.
class Client {
public:
    Client() = default;
    ~Client()
    {
        if (m_connection)
            xcb_disconnect(m_connection);
    }
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    // Connects to the server `display` names; false when it did not answer.
    bool connect(const QString &display)
    {
        m_connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
        if (xcb_connection_has_error(m_connection))
            return false;
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        return true;
    }

    xcb_connection_t *connection() const { return m_connection; }
    xcb_window_t root() const { return m_screen->root; }

    // A top-level window at `geometry`, named `utf8Name` (as _NET_WM_NAME) and
    // `latin1Name` (as WM_NAME) where given, mapped for the window manager to frame.
    xcb_window_t window(QRect geometry, const QByteArray &utf8Name, const QByteArray &latin1Name = {})
    {
        std::vector<NameProperty> names;
        if (!utf8Name.isNull())
            names.push_back({"_NET_WM_NAME", "UTF8_STRING", utf8Name});
        if (!latin1Name.isNull())
            names.push_back({"WM_NAME", "STRING", latin1Name});
        return window(geometry, names);
    }

    // A top-level window at `geometry` with `names` set before it is mapped for the
    // window manager to frame.
    xcb_window_t window(QRect geometry, const std::vector<NameProperty> &names)
    {
        const xcb_window_t id = xcb_generate_id(m_connection);
        const uint32_t values[] = {m_screen->white_pixel};
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, id, root(), int16_t(geometry.x()), int16_t(geometry.y()),
                          uint16_t(geometry.width()), uint16_t(geometry.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          m_screen->root_visual, XCB_CW_BACK_PIXEL, values);
        for (const NameProperty &name : names)
            setProperty(id, name);
        // Placed where asked, as a program that remembers its place is.
        struct {
            uint32_t flags, pad[4], minWidth, minHeight, maxWidth, maxHeight, widthInc, heightInc, minAspect[2],
                maxAspect[2], baseWidth, baseHeight, gravity;
        } hints{};
        hints.flags = 1 | 2; // USPosition | USSize
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NORMAL_HINTS,
                            XCB_ATOM_WM_SIZE_HINTS, 32, sizeof(hints) / 4, &hints);
        xcb_map_window(m_connection, id);
        xcb_flush(m_connection);
        return id;
    }

    // A window at `geometry` (its outer corner) with a border `border` wide that the
    // window manager never sees (override-redirect), as menus and tooltips are; mapped
    // when asked, at the top of the stack or, `lowered`, at its bottom.
    xcb_window_t popup(QRect geometry, uint16_t windowClass, int border, bool mapped, bool lowered)
    {
        const xcb_window_t id = xcb_generate_id(m_connection);
        const bool drawn = windowClass == XCB_WINDOW_CLASS_INPUT_OUTPUT;
        const uint32_t values[] = {m_screen->black_pixel, 1};
        xcb_create_window(m_connection, drawn ? XCB_COPY_FROM_PARENT : 0, id, root(), int16_t(geometry.x()),
                          int16_t(geometry.y()), uint16_t(geometry.width()), uint16_t(geometry.height()),
                          uint16_t(border), windowClass, XCB_COPY_FROM_PARENT,
                          drawn ? XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT : XCB_CW_OVERRIDE_REDIRECT,
                          drawn ? values : values + 1);
        if (mapped)
            xcb_map_window(m_connection, id);
        if (lowered) {
            const uint32_t below[] = {XCB_STACK_MODE_BELOW};
            xcb_configure_window(m_connection, id, XCB_CONFIG_WINDOW_STACK_MODE, below);
        }
        sync();
        return id;
    }

    // A mapped window inside `parent` at `geometry` (in the parent), as a window
    // manager's frame and the windows it nests a client in are.
    xcb_window_t child(xcb_window_t parent, QRect geometry)
    {
        const xcb_window_t id = xcb_generate_id(m_connection);
        const uint32_t values[] = {m_screen->white_pixel, 1};
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, id, parent, int16_t(geometry.x()), int16_t(geometry.y()),
                          uint16_t(geometry.width()), uint16_t(geometry.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(m_connection, id);
        sync();
        return id;
    }

    // A window manager of the test's own: a frame at `outer` inside `parent` with a bar
    // 30 high and sides 4 wide, holding a window `depth` windows deep (1: right inside
    // the frame), whose frame extents say so. Listing it is left to the caller.
    xcb_window_t framedWindow(xcb_window_t parent, QRect outer, int depth = 1)
    {
        xcb_window_t window = child(parent, outer);
        for (int level = 0; level < depth; ++level)
            window = child(window, level == 0 ? QRect(4, 30, outer.width() - 8, outer.height() - 34)
                                              : QRect(0, 0, outer.width() - 8, outer.height() - 34));
        setCardinals(window, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL, {4, 4, 30, 4});
        return window;
    }

    void setCardinals(xcb_window_t id, const QByteArray &property, xcb_atom_t type, const std::vector<uint32_t> &values)
    {
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, id, x11Atom(m_connection, property), type, 32,
                            uint32_t(values.size()), values.data());
        sync();
    }

    void destroy(xcb_window_t id)
    {
        xcb_destroy_window(m_connection, id);
        sync();
    }

    void unmap(xcb_window_t id)
    {
        xcb_unmap_window(m_connection, id);
        xcb_flush(m_connection);
    }

    // Sets the property to the bytes, read as values `format` bits wide.
    void setProperty(xcb_window_t id, const NameProperty &name, uint8_t format = 8)
    {
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, id, x11Atom(m_connection, name.property),
                            x11Atom(m_connection, name.type), format, uint32_t(name.bytes.size() / (format / 8)),
                            name.bytes.data());
        sync();
    }

    void deleteProperty(xcb_window_t id, const QByteArray &property)
    {
        xcb_delete_property(m_connection, id, x11Atom(m_connection, property));
        sync();
    }

    // The property's values, as 8-bit bytes or 32-bit numbers; none when it is not
    // there.
    std::optional<QByteArray> property(xcb_window_t id, const QByteArray &name) const
    {
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, 0, id, x11Atom(m_connection, name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
            nullptr);
        std::optional<QByteArray> value;
        if (reply && reply->type != XCB_ATOM_NONE)
            value = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)),
                               xcb_get_property_value_length(reply));
        std::free(reply);
        return value;
    }

    std::vector<uint32_t> cardinals(xcb_window_t id, const QByteArray &name) const
    {
        const QByteArray bytes = property(id, name).value_or(QByteArray());
        std::vector<uint32_t> values(size_t(bytes.size()) / 4);
        std::memcpy(values.data(), bytes.data(), values.size() * 4);
        return values;
    }

    // Asks the window manager to do `message` to the window, as a client does.
    void ask(xcb_window_t id, const QByteArray &message, uint32_t value)
    {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = id;
        event.type = x11Atom(m_connection, message);
        event.data.data32[0] = value;
        event.data.data32[1] = 1; // from an application
        xcb_send_event(m_connection, 0, root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&event));
        xcb_flush(m_connection);
    }

    bool viewable(xcb_window_t id) const
    {
        xcb_get_window_attributes_reply_t *attributes =
            xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, id), nullptr);
        const bool shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        return shown;
    }

    // Where the window's own area lies on the root.
    QRect rootGeometry(xcb_window_t id) const { return test::rootGeometry(m_connection, root(), id); }

    xcb_window_t parentOf(xcb_window_t id) const
    {
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, id), nullptr);
        const xcb_window_t parent = tree ? tree->parent : xcb_window_t(XCB_WINDOW_NONE);
        std::free(tree);
        return parent;
    }

    // The root's child that holds the window: the frame the window manager put it in.
    xcb_window_t frameOf(xcb_window_t id) const
    {
        xcb_window_t frame = id;
        for (int depth = 0; depth < 16; ++depth) {
            const xcb_window_t parent = parentOf(frame);
            if (parent == root() || parent == XCB_WINDOW_NONE)
                break;
            frame = parent;
        }
        return frame;
    }

    // The outer rectangle of the window, border and all, in its parent.
    QRect outerGeometry(xcb_window_t frame) const
    {
        xcb_get_geometry_reply_t *geometry =
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, frame), nullptr);
        QRect rect;
        if (geometry)
            rect = QRect(geometry->x, geometry->y, geometry->width + 2 * geometry->border_width,
                         geometry->height + 2 * geometry->border_width);
        std::free(geometry);
        return rect;
    }

    // Waits until the server has handled every request sent so far.
    void sync() { std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)); }

private:
    xcb_connection_t *m_connection = nullptr;
    const xcb_screen_t *m_screen = nullptr;
};

// The bars read on `client` once `settled` holds of them, up to twenty seconds: the
// window manager frames and stacks a window some time after it was mapped.
std::vector<ScreenGrabbing::TitleBar> barsOnceSettled(
    const Client &client, const QRect &area, const std::function<bool(const std::vector<ScreenGrabbing::TitleBar> &)> &settled)
{
    std::vector<ScreenGrabbing::TitleBar> bars;
    for (int i = 0; i < 400; ++i) {
        bars = x11TitleBars(client.connection(), client.root(), area);
        if (settled(bars))
            break;
        QThread::msleep(50);
    }
    return bars;
}

// The bars' titles, bottom first, as UTF-8 with " | " between.
std::string titlesOf(const std::vector<ScreenGrabbing::TitleBar> &bars)
{
    QStringList titles;
    for (const auto &bar : bars)
        titles.append(bar.title);
    return titles.join(QStringLiteral(" | ")).toStdString();
}

QRegion regionOf(const std::vector<QRect> &parts)
{
    QRegion region;
    for (const QRect &part : parts)
        region += part;
    return region;
}

QRegion regionOf(const ScreenGrabbing::TitleBar &bar)
{
    return regionOf(bar.visibleParts);
}

// What of the bar's window shows.
QRegion windowOf(const ScreenGrabbing::TitleBar &bar)
{
    return regionOf(bar.windowParts);
}

// The region's rectangles, for a failure message.
std::string textOf(const QRegion &region)
{
    std::string text;
    for (const QRect &rect : region)
        text += QStringLiteral("(%1,%2 %3x%4) ").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height()).toStdString();
    return text;
}

// Whether the bars are those of `shown`, stacked in that order (bottom first), each
// ending right above its own window: before that, the window manager may have said
// where a frame will be, but not yet moved it there or raised it.
bool framedAsShown(const Client &client, const std::vector<ScreenGrabbing::TitleBar> &found,
                   const std::vector<xcb_window_t> &shown)
{
    if (found.size() != shown.size())
        return false;
    for (size_t i = 0; i < found.size(); ++i) {
        const QRect area = client.rootGeometry(shown[i]);
        const QRect strip = regionOf(found[i]).boundingRect();
        if (strip.bottom() + 1 != area.top() || strip.left() > area.right() || strip.right() < area.left())
            return false;
    }
    return true;
}

std::vector<ScreenGrabbing::TitleBar> barsOnceFramed(const Client &client, const std::vector<xcb_window_t> &shown)
{
    return barsOnceSettled(client, QRect(QPoint(0, 0), rootSize), [&](const auto &found) {
        return framedAsShown(client, found, shown);
    });
}

// The bar of `window`, the one window shown, once framed: all of it is visible. Empty
// when it never was.
QRect soleBarOnceFramed(const Client &client, xcb_window_t window)
{
    const auto bars = barsOnceFramed(client, {window});
    return bars.size() == 1 && bars.front().visibleParts.size() == 1 ? bars.front().visibleParts.front() : QRect();
}

// The requests sent on a connection while something ran on it, and how many of them
// left their replies (or errors) held on it once it returned: none when every one was
// received.
struct RepliesLeft {
    unsigned int sent = 0;
    unsigned int left = 0;
};

// The requests are those between two of the test's own; once the reply to the later
// one is in, the connection has read past every request before it, and whatever it
// holds of them it gives at once, without waiting.
RepliesLeft repliesLeftBy(xcb_connection_t *connection, const std::function<void()> &run)
{
    const xcb_get_input_focus_cookie_t before = xcb_get_input_focus(connection);
    std::free(xcb_get_input_focus_reply(connection, before, nullptr));
    run();
    const xcb_get_input_focus_cookie_t after = xcb_get_input_focus(connection);
    std::free(xcb_get_input_focus_reply(connection, after, nullptr));
    RepliesLeft replies{after.sequence - before.sequence - 1, 0};
    for (unsigned int sequence = before.sequence + 1; sequence != after.sequence; ++sequence) {
        void *reply = nullptr;
        xcb_generic_error_t *error = nullptr;
        if (xcb_poll_for_reply(connection, sequence, &reply, &error) == 1 && (reply || error))
            ++replies.left;
        std::free(reply);
        std::free(error);
    }
    return replies;
}

class X11TitleBarsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start(rootSize)) << server.startError().toStdString();
        ASSERT_TRUE(client.connect(server.display()));
    }

    test::PrivateXServer server;
    Client client;
};

} // namespace

TEST_F(X11TitleBarsTest, WithoutAWindowManagerThereAreNone)
{
    client.window(QRect(100, 100, 400, 300), "Backup Report");
    EXPECT_TRUE(x11TitleBars(client.connection(), client.root(), QRect(QPoint(0, 0), rootSize)).empty());
    EXPECT_TRUE(x11TitleBars(nullptr, client.root(), QRect(QPoint(0, 0), rootSize)).empty());
}

TEST_F(X11TitleBarsTest, EachFramedWindowGivesItsTitleAndWhatOfItsBarIsVisible)
{
    ASSERT_TRUE(server.startWindowManager());
    const QRect screen(QPoint(0, 0), rootSize);

    // A window alone: its bar lies right above its own area, across the frame.
    const xcb_window_t report = client.window(QRect(100, 120, 500, 300), "Backup Report \xe2\x80\x93 caf\xc3\xa9");
    auto bars = barsOnceFramed(client, {report});
    ASSERT_EQ(titlesOf(bars), "Backup Report \u2013 caf\u00e9");
    const QRect reportArea = client.rootGeometry(report);
    ASSERT_EQ(bars.front().visibleParts.size(), 1u);
    const QRect bar = bars.front().visibleParts.front();
    EXPECT_EQ(bar.bottom() + 1, reportArea.top()) << "bar " << bar.y() << "+" << bar.height();
    EXPECT_LE(bar.left(), reportArea.left());
    EXPECT_GE(bar.right(), reportArea.right());
    EXPECT_GE(bar.height(), 10);
    EXPECT_LE(bar.height(), 60);

    // A window named only in the legacy way, above the first and over its bar's right
    // end: the first bar loses what the second window's frame covers.
    const xcb_window_t notes = client.window(QRect(450, 60, 400, 300), QByteArray(), "Travel Notes \xe9t\xe9");
    bars = barsOnceFramed(client, {report, notes});
    ASSERT_EQ(titlesOf(bars), "Backup Report \u2013 caf\u00e9 | Travel Notes \u00e9t\u00e9");
    const QRect notesArea = client.rootGeometry(notes);
    const QRegion covered = regionOf(bars.front());
    EXPECT_EQ(covered, QRegion(bar) - QRegion(bars.back().visibleParts.front().united(notesArea)));
    EXPECT_TRUE(covered.contains(bar.topLeft()));
    EXPECT_FALSE(covered.contains(QPoint(notesArea.left() + 10, bar.top())));

    // Only what lies in the area asked for, and nothing of a window that left the
    // screen.
    const QRect left(0, 0, 300, 800);
    bars = x11TitleBars(client.connection(), client.root(), left);
    ASSERT_EQ(titlesOf(bars), "Backup Report \u2013 caf\u00e9");
    EXPECT_EQ(regionOf(bars.front()), QRegion(bar & left));
    // The window manager lets go of the window once its frame is gone.
    client.unmap(notes);
    ASSERT_TRUE(test::waitUntil([&] { return client.parentOf(notes) == client.root(); }));
    bars = x11TitleBars(client.connection(), client.root(), screen);
    ASSERT_EQ(titlesOf(bars), "Backup Report \u2013 caf\u00e9");
    EXPECT_EQ(regionOf(bars.front()), QRegion(bar));
}

TEST_F(X11TitleBarsTest, AFrameIsFoundHoweverDeepItHoldsItsWindow)
{
    // A window manager of the test's own that nests its client two windows deep in
    // the frame, as some do; a popup of another program stands over the bar's right
    // end.
    const xcb_window_t window = client.framedWindow(client.root(), QRect(100, 100, 400, 330), 2);
    client.setProperty(window, {"_NET_WM_NAME", "UTF8_STRING", "Deep Window"});
    client.setCardinals(client.root(), "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW, {window});
    client.popup(QRect(450, 90, 100, 20), XCB_WINDOW_CLASS_INPUT_OUTPUT, 0, true, false);

    const auto bars = x11TitleBars(client.connection(), client.root(), QRect(QPoint(0, 0), rootSize));
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(bars.front().title, QStringLiteral("Deep Window"));
    const QRegion expected = QRegion(100, 100, 400, 30) - QRegion(450, 90, 100, 20);
    EXPECT_EQ(regionOf(bars.front()), expected) << textOf(regionOf(bars.front())) << "instead of " << textOf(expected);
    EXPECT_TRUE(bars.back().popup);
    EXPECT_EQ(regionOf(bars.back()), QRegion(450, 90, 100, 20));
}

TEST_F(X11TitleBarsTest, EveryReplyIsCollectedWhateverTheManagerLists)
{
    // A window manager of the test's own, with a framed window and a popup over its
    // bar that names a see-through margin; the list holds one more window whose frame
    // is not found. The connection lives on from read to read: a reply left on it is
    // held until it closes.
    const xcb_window_t shown = client.framedWindow(client.root(), QRect(100, 100, 400, 330));
    client.setProperty(shown, {"_NET_WM_NAME", "UTF8_STRING", "Shown Window"});
    const xcb_window_t popup = client.popup(QRect(250, 70, 140, 80), XCB_WINDOW_CLASS_INPUT_OUTPUT, 0, true, false);
    client.setCardinals(popup, "_GTK_FRAME_EXTENTS", XCB_ATOM_CARDINAL, {12, 12, 10, 20});
    const xcb_window_t stale = client.child(client.root(), QRect(600, 100, 200, 100));
    client.destroy(stale);
    // Deeper than any window manager nests a window in its frame.
    const xcb_window_t deep = client.framedWindow(client.root(), QRect(600, 300, 400, 330), 16);
    client.setProperty(deep, {"_NET_WM_NAME", "UTF8_STRING", "Deep Window"});

    const struct {
        const char *what;
        xcb_window_t unframed;
    } cases[] = {
        {"a window gone", stale},
        {"a window deeper than the frames are looked for", deep},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        client.setCardinals(client.root(), "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW, {c.unframed, shown});
        std::vector<ScreenGrabbing::TitleBar> bars;
        const RepliesLeft replies = repliesLeftBy(client.connection(), [&] {
            bars = x11TitleBars(client.connection(), client.root(), QRect(QPoint(0, 0), rootSize));
        });
        EXPECT_GT(replies.sent, 0u);
        EXPECT_EQ(replies.left, 0u) << "of " << replies.sent << " requests";
        // The deep window's frame, not found to hold a window the manager lists, is a
        // window of its own that it does not list: a popup, above the other.
        ASSERT_EQ(bars.size(), 3u);
        EXPECT_EQ(bars[0].title, QStringLiteral("Shown Window"));
        EXPECT_TRUE(bars[1].popup);
        EXPECT_EQ(regionOf(bars[1]), QRegion(262, 80, 116, 50));
        EXPECT_TRUE(bars[2].popup);
        EXPECT_EQ(regionOf(bars[2]), QRegion(600, 300, 400, 330));
    }
}

TEST_F(X11TitleBarsTest, AWindowThatGoesWhileItIsReadLeavesNoReplyBehind)
{
    // Another program shows a popup over the bar and takes it away again, over and
    // over, each at once for everyone else (under a grab of the server): now and then
    // the popup is among the root's children when they are listed and gone when its
    // attributes, geometry, see-through margin and shape are asked for. Every reply and error
    // is still received. Many windows below it leave the popup's requests last, well
    // after the list.
    const xcb_window_t shown = client.framedWindow(client.root(), QRect(100, 100, 400, 330));
    client.setProperty(shown, {"_NET_WM_NAME", "UTF8_STRING", "Shown Window"});
    client.setCardinals(client.root(), "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW, {shown});
    client.setCardinals(shown, "_GTK_FRAME_EXTENTS", XCB_ATOM_CARDINAL, {0, 0, 0, 0});
    for (int i = 0; i < 300; ++i)
        client.popup(QRect(700 + i, 600, 20, 20), XCB_WINDOW_CLASS_INPUT_OUTPUT, 0, false, false);
    const QRect popupArea(250, 80, 140, 40);

    Client other;
    ASSERT_TRUE(other.connect(server.display()));
    struct Showing {
        std::atomic<bool> stop = false;
        std::thread thread;
        ~Showing()
        {
            stop = true;
            if (thread.joinable())
                thread.join();
        }
    } showing;
    showing.thread = std::thread([&] {
        while (!showing.stop.load()) {
            xcb_grab_server(other.connection());
            const xcb_window_t popup = other.popup(popupArea, XCB_WINDOW_CLASS_INPUT_OUTPUT, 0, true, false);
            xcb_ungrab_server(other.connection());
            other.sync();
            other.destroy(popup);
        }
    });
    // Seen by its requests (four for each of the root's children) and not given: the
    // popup went between the two.
    const unsigned int childRequests = 4;
    unsigned int withoutPopup = std::numeric_limits<unsigned int>::max();
    int goneWhileRead = 0;
    for (int attempt = 0; attempt < 2000 && goneWhileRead < 10; ++attempt) {
        std::vector<ScreenGrabbing::TitleBar> bars;
        const RepliesLeft replies = repliesLeftBy(client.connection(), [&] {
            bars = x11TitleBars(client.connection(), client.root(), QRect(QPoint(0, 0), rootSize));
        });
        ASSERT_EQ(replies.left, 0u) << "of " << replies.sent << " requests";
        ASSERT_FALSE(bars.empty());
        EXPECT_EQ(bars.front().title, QStringLiteral("Shown Window"));
        withoutPopup = std::min(withoutPopup, replies.sent);
        if (bars.size() == 1 && replies.sent == withoutPopup + childRequests)
            ++goneWhileRead;
    }
    EXPECT_GT(goneWhileRead, 0) << "the popup never went while the windows were read";
}

TEST_F(X11TitleBarsTest, FramesKeptInOneContainerLieAsTheManagerListsThem)
{
    // A window manager of the test's own that keeps every frame inside one container
    // window, as virtual-root window managers do: the root's stacking says nothing of
    // which frame lies above which, the manager's list does. The upper window's frame
    // stands over the lower bar's right end; a popup of another program stands over
    // the upper bar.
    const xcb_window_t container = client.child(client.root(), QRect(QPoint(0, 0), rootSize));
    struct Frame {
        QRect outer;
        xcb_window_t window = XCB_WINDOW_NONE;
    };
    Frame lower{QRect(100, 100, 400, 330)};
    Frame upper{QRect(380, 80, 300, 200)};
    // The upper frame is made first, so that in the container it lies below the lower
    // one: only the list says otherwise.
    for (Frame *frame : {&upper, &lower})
        frame->window = client.framedWindow(container, frame->outer);
    client.setProperty(lower.window, {"_NET_WM_NAME", "UTF8_STRING", "Lower Window"});
    client.setProperty(upper.window, {"_NET_WM_NAME", "UTF8_STRING", "Upper Window"});
    client.setCardinals(client.root(), "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW, {lower.window, upper.window});
    const QRect popup(500, 70, 60, 20);
    client.popup(popup, XCB_WINDOW_CLASS_INPUT_OUTPUT, 0, true, false);
    // Another stands over the upper window's page where that frame hides the lower
    // bar: over no bar that shows, it is given all the same.
    const QRect overPage(420, 112, 50, 14);
    ASSERT_TRUE(overPage.intersects(QRect(100, 100, 400, 30)));
    ASSERT_TRUE(client.rootGeometry(upper.window).contains(overPage));
    client.popup(overPage, XCB_WINDOW_CLASS_INPUT_OUTPUT, 0, true, false);

    const auto bars = x11TitleBars(client.connection(), client.root(), QRect(QPoint(0, 0), rootSize));
    ASSERT_EQ(bars.size(), 4u);
    EXPECT_EQ(bars[0].title, QStringLiteral("Lower Window"));
    const QRegion lowerBar = QRegion(100, 100, 400, 30) - QRegion(upper.outer);
    EXPECT_EQ(regionOf(bars[0]), lowerBar) << textOf(regionOf(bars[0])) << "instead of " << textOf(lowerBar);
    EXPECT_EQ(bars[1].title, QStringLiteral("Upper Window"));
    const QRegion upperBar = QRegion(380, 80, 300, 30) - QRegion(popup);
    EXPECT_EQ(regionOf(bars[1]), upperBar) << textOf(regionOf(bars[1])) << "instead of " << textOf(upperBar);
    EXPECT_TRUE(bars[2].popup);
    EXPECT_EQ(regionOf(bars[2]), QRegion(popup));
    EXPECT_TRUE(bars[3].popup);
    EXPECT_EQ(regionOf(bars[3]), QRegion(overPage));
    // Each window shows where no frame listed higher stands, whatever popups cover.
    EXPECT_EQ(windowOf(bars[0]), QRegion(lower.outer) - QRegion(upper.outer)) << textOf(windowOf(bars[0]));
    EXPECT_EQ(windowOf(bars[1]), QRegion(upper.outer)) << textOf(windowOf(bars[1]));
}

TEST_F(X11TitleBarsTest, EachBarTellsItsWholeStripAndWhatOfItsWindowShows)
{
    ASSERT_TRUE(server.startWindowManager());
    // A page, a second window over its right part, a menu over both pages.
    const xcb_window_t lower = client.window(QRect(100, 150, 500, 300), "Inventory Table");
    ASSERT_FALSE(soleBarOnceFramed(client, lower).isEmpty());
    const xcb_window_t upper = client.window(QRect(450, 100, 400, 300), "Reading Notes");
    ASSERT_EQ(titlesOf(barsOnceFramed(client, {lower, upper})), "Inventory Table | Reading Notes");
    const xcb_window_t menu = client.popup(QRect(400, 250, 150, 200), XCB_WINDOW_CLASS_INPUT_OUTPUT, 1, true, false);
    const QRect lowerFrame = client.outerGeometry(client.frameOf(lower));
    const QRect upperFrame = client.outerGeometry(client.frameOf(upper));

    const struct {
        const char *what;
        QRect area;
    } areas[] = {{"the whole screen", QRect(QPoint(0, 0), rootSize)}, {"the screen's left half", QRect(0, 0, 600, 800)}};
    for (const auto &a : areas) {
        SCOPED_TRACE(a.what);
        const auto bars = x11TitleBars(client.connection(), client.root(), a.area);
        ASSERT_EQ(bars.size(), 3u);
        ASSERT_TRUE(bars[2].popup);
        EXPECT_TRUE(bars[2].windowParts.empty());
        EXPECT_TRUE(bars[2].strip.isEmpty());
        // The strip is the whole bar, inside the area or not, covered or not: across
        // the frame, right above the window; the frame and the window's own area are
        // whole too.
        for (const auto &[bar, window, frame] :
             {std::tuple{bars[0], lower, lowerFrame}, std::tuple{bars[1], upper, upperFrame}}) {
            EXPECT_EQ(bar.strip, QRect(frame.left(), frame.top(), frame.width(),
                                       client.rootGeometry(window).top() - frame.top()))
                << bar.title.toStdString();
            EXPECT_EQ(bar.frame, frame) << bar.title.toStdString();
            EXPECT_EQ(bar.client, client.rootGeometry(window)) << bar.title.toStdString();
        }
        EXPECT_TRUE(bars[2].frame.isEmpty());
        EXPECT_TRUE(bars[2].client.isEmpty());
        // The lower window shows where the upper frame does not stand; the menu takes
        // nothing from either.
        EXPECT_EQ(windowOf(bars[0]), (QRegion(lowerFrame) - QRegion(upperFrame)) & a.area) << textOf(windowOf(bars[0]));
        EXPECT_EQ(windowOf(bars[1]), QRegion(upperFrame) & a.area) << textOf(windowOf(bars[1]));
    }
    client.destroy(menu);
}

TEST_F(X11TitleBarsTest, AWindowWhoseBarDoesNotShowIsGivenWithWhatOfItShows)
{
    ASSERT_TRUE(server.startWindowManager());
    const QRect screen(QPoint(0, 0), rootSize);
    const xcb_window_t lower = client.window(QRect(300, 250, 400, 250), "Amber Ledger");
    ASSERT_FALSE(soleBarOnceFramed(client, lower).isEmpty());
    const QRect lowerFrame = client.outerGeometry(client.frameOf(lower));
    const QRect lowerStrip(lowerFrame.left(), lowerFrame.top(), lowerFrame.width(),
                           client.rootGeometry(lower).top() - lowerFrame.top());
    // A higher window across the lower one's bar and the top of its page.
    const xcb_window_t upper = client.window(QRect(250, 200, 500, 120), "Dune Cargo Manifest");
    const auto framedOver = [&](const auto &bars) {
        return bars.size() == 2 && bars[0].visibleParts.empty() && !bars[1].visibleParts.empty()
            && regionOf(bars[1]).boundingRect().bottom() + 1 == client.rootGeometry(upper).top();
    };
    auto bars = barsOnceSettled(client, screen, framedOver);
    ASSERT_TRUE(framedOver(bars)) << titlesOf(bars);
    const QRect upperFrame = client.outerGeometry(client.frameOf(upper));
    ASSERT_TRUE(upperFrame.contains(lowerStrip));
    ASSERT_FALSE(upperFrame.contains(lowerFrame));

    // The lower window, below the higher one, its bar nowhere: its strip where the bar
    // lies, and what of its frame shows.
    EXPECT_EQ(titlesOf(bars), "Amber Ledger | Dune Cargo Manifest");
    EXPECT_FALSE(bars[0].popup);
    EXPECT_EQ(bars[0].strip, lowerStrip);
    EXPECT_EQ(windowOf(bars[0]), QRegion(lowerFrame) - QRegion(upperFrame)) << textOf(windowOf(bars[0]));

    // Asked of an area below the higher window: the lower window is there, its bar is
    // not; the higher one is not there at all.
    const QRect below(0, upperFrame.bottom() + 1, rootSize.width(), rootSize.height() - upperFrame.bottom() - 1);
    bars = x11TitleBars(client.connection(), client.root(), below);
    ASSERT_EQ(titlesOf(bars), "Amber Ledger");
    EXPECT_TRUE(bars[0].visibleParts.empty());
    EXPECT_EQ(windowOf(bars[0]), QRegion(lowerFrame & below)) << textOf(windowOf(bars[0]));

    // A window that nothing of shows is not given: a third one over the rest of it.
    const xcb_window_t cover = client.window(QRect(280, 300, 440, 240), "Cobalt Field Report");
    const auto covered = [&](const auto &found) {
        return !found.empty() && found.back().title == QStringLiteral("Cobalt Field Report")
            && regionOf(found.back()).boundingRect().bottom() + 1 == client.rootGeometry(cover).top()
            && (QRegion(lowerFrame) - QRegion(upperFrame) - QRegion(client.outerGeometry(client.frameOf(cover)))).isEmpty();
    };
    bars = barsOnceSettled(client, screen, covered);
    EXPECT_TRUE(covered(bars)) << titlesOf(bars);
    EXPECT_EQ(titlesOf(bars), "Dune Cargo Manifest | Cobalt Field Report");
}

TEST_F(X11TitleBarsTest, AWindowTheManagerDoesNotListCoversABarWhereItShows)
{
    ASSERT_TRUE(server.startWindowManager());
    const QRect bar = soleBarOnceFramed(client, client.window(QRect(300, 150, 500, 300), "Inventory Table"));
    ASSERT_FALSE(bar.isEmpty());

    // Each window stands over the middle of the bar and reaches below it, as a menu
    // or a tooltip opened there does.
    enum Stacking { unmapped, onTop, belowEverything };
    const struct {
        const char *what;
        uint16_t windowClass;
        int border;
        Stacking stacking;
        bool covers;
    } cases[] = {
        {"a popup above the frame", XCB_WINDOW_CLASS_INPUT_OUTPUT, 0, onTop, true},
        {"a popup with a wide border", XCB_WINDOW_CLASS_INPUT_OUTPUT, 6, onTop, true},
        {"an input-only window", XCB_WINDOW_CLASS_INPUT_ONLY, 0, onTop, false},
        {"a popup not mapped", XCB_WINDOW_CLASS_INPUT_OUTPUT, 0, unmapped, false},
        {"a popup below the frame", XCB_WINDOW_CLASS_INPUT_OUTPUT, 0, belowEverything, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QRect inside(bar.center().x() - 60, bar.top() + 4, 120, 80);
        const xcb_window_t popup =
            client.popup(inside, c.windowClass, c.border, c.stacking != unmapped, c.stacking == belowEverything);
        const QRect outer = inside.adjusted(0, 0, 2 * c.border, 2 * c.border);
        const auto bars = x11TitleBars(client.connection(), client.root(), QRect(QPoint(0, 0), rootSize));
        client.destroy(popup);
        ASSERT_EQ(bars.size(), c.covers ? 2u : 1u);
        EXPECT_EQ(bars.front().title, QStringLiteral("Inventory Table"));
        const QRegion expected = c.covers ? QRegion(bar) - QRegion(outer) : QRegion(bar);
        EXPECT_EQ(regionOf(bars.front()), expected)
            << textOf(regionOf(bars.front())) << "instead of " << textOf(expected);
        EXPECT_TRUE(bars.front().titleReadable);
        EXPECT_FALSE(bars.front().popup);
        // What covers the bar comes after it, as what of it shows, to be read apart.
        if (c.covers) {
            EXPECT_TRUE(bars.back().popup);
            EXPECT_TRUE(bars.back().title.isEmpty());
            EXPECT_EQ(regionOf(bars.back()), QRegion(outer));
        }
    }
}

TEST_F(X11TitleBarsTest, EveryPopupIsGivenWithWhatOfItShowsWhereverItStands)
{
    ASSERT_TRUE(server.startWindowManager());
    const xcb_window_t lower = client.window(QRect(100, 150, 500, 300), "Inventory Table");
    ASSERT_FALSE(soleBarOnceFramed(client, lower).isEmpty());
    const xcb_window_t upper = client.window(QRect(450, 100, 400, 300), "Reading Notes");
    const auto framed = barsOnceFramed(client, {lower, upper});
    ASSERT_EQ(titlesOf(framed), "Inventory Table | Reading Notes");
    const QRect lowerBar = regionOf(framed.front()).boundingRect();
    const QRect upperBar = regionOf(framed.back()).boundingRect();
    const QRect upperArea = client.rootGeometry(upper);
    const QRect screen(QPoint(0, 0), rootSize);
    const QRect hidden(300, 300, 40, 20);
    const QRect above(280, 290, 100, 60);

    const struct {
        const char *what;
        std::vector<QRect> popups; // bottom first
        std::vector<QRegion> given; // what of each shows, bottom first; empty when not given
    } cases[] = {
        {"a popup over a page", {QRect(150, 300, 100, 30)}, {QRegion(150, 300, 100, 30)}},
        {"a popup over the upper page where it hides the lower bar",
         {QRect(upperArea.left() + 40, lowerBar.top() - 2, 80, lowerBar.height() + 4)},
         {QRegion(upperArea.left() + 40, lowerBar.top() - 2, 80, lowerBar.height() + 4)}},
        {"a popup on the bare desktop", {QRect(900, 600, 120, 90)}, {QRegion(900, 600, 120, 90)}},
        {"a popup on the bare desktop reaching past the screen", {QRect(1150, 760, 100, 80)},
         {QRegion(1150, 760, 50, 40)}},
        {"a popup over the lower bar reaching past the screen",
         {QRect(-20, lowerBar.top() + 2, 200, 20)},
         {QRegion(QRect(-20, lowerBar.top() + 2, 200, 20) & screen)}},
        {"a popup partly under another, over the upper bar",
         {QRect(upperBar.left() + 60, upperBar.top(), 120, 30), QRect(upperBar.left() + 150, upperBar.top() - 10, 100, 60)},
         {QRegion(upperBar.left() + 60, upperBar.top(), 120, 30) - QRegion(upperBar.left() + 150, upperBar.top() - 10, 100, 60),
          QRegion(upperBar.left() + 150, upperBar.top() - 10, 100, 60)}},
        {"a popup wholly under another, over a page", {hidden, above}, {QRegion(), QRegion(above)}},
        {"a popup off the screen", {QRect(1300, 100, 100, 40)}, {QRegion()}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<xcb_window_t> popups;
        for (const QRect &popup : c.popups)
            popups.push_back(client.popup(popup, XCB_WINDOW_CLASS_INPUT_OUTPUT, 0, true, false));
        const auto bars = x11TitleBars(client.connection(), client.root(), screen);
        for (const xcb_window_t popup : popups)
            client.destroy(popup);
        std::vector<QRegion> given;
        for (const auto &bar : bars) {
            if (bar.popup)
                given.push_back(regionOf(bar));
        }
        std::vector<QRegion> expected;
        std::copy_if(c.given.begin(), c.given.end(), std::back_inserter(expected),
                     [](const QRegion &region) { return !region.isEmpty(); });
        ASSERT_EQ(given.size(), expected.size());
        for (size_t i = 0; i < given.size(); ++i)
            EXPECT_EQ(given[i], expected[i]) << textOf(given[i]) << "instead of " << textOf(expected[i]);
        // The bars are what they were, less what the popups cover.
        std::vector<ScreenGrabbing::TitleBar> titled;
        std::copy_if(bars.begin(), bars.end(), std::back_inserter(titled), [](const auto &bar) { return !bar.popup; });
        EXPECT_EQ(titlesOf(titled), "Inventory Table | Reading Notes");
    }
}

TEST_F(X11TitleBarsTest, WhatShowsThroughAPopupsMarginIsNotThePopups)
{
    // A window manager of the test's own; a popup drawn with a see-through margin
    // around its box (as toolkits draw menus and tooltips with a shadow under a
    // compositor) stands over the bar, its margin named on it.
    const xcb_window_t window = client.framedWindow(client.root(), QRect(100, 100, 400, 330));
    client.setProperty(window, {"_NET_WM_NAME", "UTF8_STRING", "Framed Window"});
    client.setCardinals(client.root(), "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW, {window});
    const QRect bar(100, 100, 400, 30);
    const QRect screen(QPoint(0, 0), rootSize);

    const struct {
        const char *what;
        QRect geometry; // the popup's outer corner and its own size, as created
        int border;
        std::vector<uint32_t> margins; // left, right, top, bottom; empty: the property is not set
        QByteArray type;
        uint8_t format;
        std::optional<QRect> box; // what covers; none, the whole window
    } cases[] = {
        {"a margin around a box over the bar", QRect(250, 70, 140, 80), 0, {12, 12, 10, 20}, "CARDINAL", 32,
         QRect(262, 80, 116, 50)},
        {"a margin over the bar around a box below it", QRect(250, 110, 140, 80), 0, {12, 12, 24, 12}, "CARDINAL",
         32, QRect(262, 134, 116, 44)},
        {"a margin inside a border", QRect(250, 70, 140, 80), 3, {12, 12, 10, 20}, "CARDINAL", 32,
         QRect(265, 83, 116, 50)},
        {"margins that leave no box", QRect(250, 70, 140, 80), 0, {70, 70, 10, 20}, "CARDINAL", 32, std::nullopt},
        {"margins that wrap around when added", QRect(250, 70, 140, 80), 0, {0xFFFFFFF0u, 0x20, 10, 20}, "CARDINAL",
         32, std::nullopt},
        {"margins of another type", QRect(250, 70, 140, 80), 0, {12, 12, 10, 20}, "INTEGER", 32, std::nullopt},
        {"margins as bytes", QRect(250, 70, 140, 80), 0, {12, 12, 10, 20}, "CARDINAL", 8, std::nullopt},
        {"too few margins", QRect(250, 70, 140, 80), 0, {12, 12, 10}, "CARDINAL", 32, std::nullopt},
        {"too many margins", QRect(250, 70, 140, 80), 0, {12, 12, 10, 20, 0}, "CARDINAL", 32, std::nullopt},
        {"no margin named", QRect(250, 70, 140, 80), 0, {}, "CARDINAL", 32, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const xcb_window_t popup = client.popup(c.geometry, XCB_WINDOW_CLASS_INPUT_OUTPUT, c.border, true, false);
        if (!c.margins.empty())
            client.setProperty(popup,
                               {"_GTK_FRAME_EXTENTS", c.type,
                                QByteArray(reinterpret_cast<const char *>(c.margins.data()),
                                           qsizetype(c.margins.size() * sizeof(uint32_t)))},
                               c.format);
        const auto bars = x11TitleBars(client.connection(), client.root(), screen);
        client.destroy(popup);

        const QRect covering = c.box.value_or(c.geometry.adjusted(0, 0, 2 * c.border, 2 * c.border));
        ASSERT_EQ(bars.size(), 2u);
        EXPECT_EQ(bars.front().title, QStringLiteral("Framed Window"));
        const QRegion expected = QRegion(bar) - QRegion(covering);
        EXPECT_EQ(regionOf(bars.front()), expected)
            << textOf(regionOf(bars.front())) << "instead of " << textOf(expected);
        EXPECT_TRUE(bars.back().popup);
        EXPECT_EQ(regionOf(bars.back()), QRegion(covering))
            << textOf(regionOf(bars.back())) << "instead of " << textOf(QRegion(covering));
        // What shows through the margin is told with the popup, with the box it lies
        // around; a popup without a margin tells of none.
        const QRegion margin =
            c.box ? QRegion(c.geometry.adjusted(0, 0, 2 * c.border, 2 * c.border)).subtracted(QRegion(*c.box)) : QRegion();
        QRegion told;
        for (const QRect &part : bars.back().throughMargin)
            told += part;
        EXPECT_EQ(told, margin) << textOf(told) << "instead of " << textOf(margin);
        EXPECT_EQ(bars.back().box, c.box.value_or(QRect()));
    }
}

TEST_F(X11TitleBarsTest, WhatCoversAPopupsMarginIsNotToldAsShowingThroughIt)
{
    // A popup with a see-through margin, and over its right side a window above it
    // and the screen's edge: only what shows of the margin is told.
    const xcb_window_t window = client.framedWindow(client.root(), QRect(100, 100, 400, 330));
    client.setProperty(window, {"_NET_WM_NAME", "UTF8_STRING", "Framed Window"});
    client.setCardinals(client.root(), "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW, {window});
    const QRect screen(QPoint(0, 0), rootSize);
    const QRect geometry(screen.right() - 150, 200, 180, 80);
    const xcb_window_t popup = client.popup(geometry, XCB_WINDOW_CLASS_INPUT_OUTPUT, 0, true, false);
    const std::vector<uint32_t> margins{20, 20, 20, 20};
    client.setProperty(popup,
                       {"_GTK_FRAME_EXTENTS", "CARDINAL",
                        QByteArray(reinterpret_cast<const char *>(margins.data()),
                                   qsizetype(margins.size() * sizeof(uint32_t)))},
                       32);
    const QRect above(geometry.left() - 30, 250, 60, 60);
    const xcb_window_t over = client.popup(above, XCB_WINDOW_CLASS_INPUT_OUTPUT, 0, true, false);
    const auto bars = x11TitleBars(client.connection(), client.root(), screen);
    client.destroy(over);
    client.destroy(popup);

    const QRect box = geometry.adjusted(20, 20, -20, -20);
    const auto told = std::find_if(bars.begin(), bars.end(), [&](const auto &bar) { return bar.box == box; });
    ASSERT_NE(told, bars.end());
    QRegion shows;
    for (const QRect &part : told->throughMargin)
        shows += part;
    const QRegion expected = QRegion(geometry & screen).subtracted(QRegion(box)).subtracted(QRegion(above));
    EXPECT_EQ(shows, expected) << textOf(shows) << "instead of " << textOf(expected);
}

TEST_F(X11TitleBarsTest, AListedWindowNotShownGivesNoBarAndCoversNothing)
{
    ASSERT_TRUE(server.startWindowManager());
    const xcb_window_t backdrop = client.window(QRect(100, 200, 800, 400), "Backdrop");
    const QRegion whole(soleBarOnceFramed(client, backdrop));
    ASSERT_FALSE(whole.isEmpty());
    const std::vector<uint32_t> desktops = client.cardinals(client.root(), "_NET_NUMBER_OF_DESKTOPS");
    ASSERT_FALSE(desktops.empty());
    ASSERT_GE(desktops.front(), 2u);

    // The hidden window stands over the middle of the backdrop's bar, where its own
    // bar and frame would show were it counted.
    const struct {
        const char *what;
        QByteArray message;
        uint32_t value;
    } cases[] = {
        {"minimised", "WM_CHANGE_STATE", 3 /* IconicState */},
        {"on another desktop", "_NET_WM_DESKTOP", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const xcb_window_t hidden = client.window(QRect(300, 180, 300, 200), "Hidden Away");
        auto bars = barsOnceFramed(client, {backdrop, hidden});
        ASSERT_EQ(titlesOf(bars), "Backdrop | Hidden Away");
        ASSERT_NE(regionOf(bars.front()), whole);

        client.ask(hidden, c.message, c.value);
        const xcb_window_t frame = client.frameOf(hidden);
        ASSERT_NE(frame, hidden);
        ASSERT_TRUE(test::waitUntil([&] { return !client.viewable(frame); }));
        const QByteArray listed = client.property(client.root(), "_NET_CLIENT_LIST_STACKING").value_or(QByteArray());
        ASSERT_TRUE(listed.contains(QByteArray(reinterpret_cast<const char *>(&hidden), sizeof hidden)));
        bars = x11TitleBars(client.connection(), client.root(), QRect(QPoint(0, 0), rootSize));
        ASSERT_EQ(titlesOf(bars), "Backdrop");
        EXPECT_EQ(regionOf(bars.front()), whole) << textOf(regionOf(bars.front())) << "instead of " << textOf(whole);

        client.destroy(hidden);
    }
}

TEST_F(X11TitleBarsTest, ABarSpansItsFrameHoweverWideTheFrameIsAtTheSides)
{
    // A theme whose frame is wider than one pixel at the sides.
    ASSERT_TRUE(server.startWindowManager(QStringLiteral("Breeze-ob")));
    const xcb_window_t window = client.window(QRect(200, 150, 400, 200), "Wide Sides");
    const QRect bar = soleBarOnceFramed(client, window);
    ASSERT_FALSE(bar.isEmpty());
    const std::vector<uint32_t> extents = client.cardinals(window, "_NET_FRAME_EXTENTS");
    ASSERT_EQ(extents.size(), 4u);
    ASSERT_GT(extents[0], 1u);
    ASSERT_GT(extents[1], 1u);

    const QRect frame = client.outerGeometry(client.frameOf(window));
    EXPECT_EQ(bar, QRect(frame.x(), frame.y(), frame.width(), int(extents[2])));
    EXPECT_EQ(bar.left() + int(extents[0]), client.rootGeometry(window).left());
}

TEST_F(X11TitleBarsTest, ATitleIsReadByTheTypeOfItsNameAsTheBarShowsIt)
{
    ASSERT_TRUE(server.startWindowManager());

    // _NET_WM_VISIBLE_NAME is set once the window manager has set its own; without
    // one the window's own names are read, as under a window manager that does not
    // set it.
    const QByteArray cut = QByteArray(1023, 'a') + "\xc3\xa9"; // "é" split by the end of what is read
    const QByteArray memo = "\xf0\x9f\x93\x9d"; // U+1F4DD, four bytes
    const struct {
        const char *what;
        std::vector<NameProperty> names;
        QString title;
        bool readable;
    } cases[] = {
        {"a UTF-8 name", {{"_NET_WM_NAME", "UTF8_STRING", "Inventory Table \xe2\x80\x93 caf\xc3\xa9"}},
         QStringLiteral("Inventory Table \u2013 caf\u00e9"), true},
        {"a legacy name as plain compound text", {{"WM_NAME", "COMPOUND_TEXT", "Travel Notes\tMay"}},
         QStringLiteral("Travel Notes May"), true},
        {"a legacy name in UTF-8", {{"WM_NAME", "UTF8_STRING", "R\xc3\xa9sum\xc3\xa9 \xe2\x80\x93 draft"}},
         QStringLiteral("R\u00e9sum\u00e9 \u2013 draft"), true},
        {"a legacy name in Latin-1", {{"WM_NAME", "STRING", "\xe9t\xe9 plans"}}, QStringLiteral("\u00e9t\u00e9 plans"),
         true},
        {"compound text switched to another character set", {{"WM_NAME", "COMPOUND_TEXT", "\x1b-A\xe9t\xe9"}}, {},
         false},
        {"compound text with a byte of the right half", {{"WM_NAME", "COMPOUND_TEXT", "caf\xe9"}}, {}, false},
        {"a name of another type", {{"WM_NAME", "INTEGER", "Odd Type"}}, {}, false},
        {"a name that is not UTF-8", {{"_NET_WM_NAME", "UTF8_STRING", "Bad \xff\xfe Name"}}, {}, false},
        {"a bad name before a good one",
         {{"_NET_WM_NAME", "UTF8_STRING", "Bad \xc0\xaf Name"}, {"WM_NAME", "STRING", "Fallback Name"}},
         QStringLiteral("Fallback Name"), true},
        {"no name at all", {}, {}, true},
        {"the name the window manager shows first",
         {{"_NET_WM_NAME", "UTF8_STRING", "Own Name"}, {"_NET_WM_VISIBLE_NAME", "UTF8_STRING", "Shown Name (2)"}},
         QStringLiteral("Shown Name (2)"), true},
        {"a shown name that cannot be decoded",
         {{"_NET_WM_NAME", "UTF8_STRING", "Own Name"}, {"_NET_WM_VISIBLE_NAME", "COMPOUND_TEXT", "\x1b$)A\xb0\xa1"}},
         QStringLiteral("Own Name"), true},
        {"control and format characters",
         {{"_NET_WM_NAME", "UTF8_STRING",
           "\xe2\x81\xa7" "Budget\xe2\x81\xa9\xe2\x80\x8b 20\xc2\xad" "24\xef\xbb\xbf\xe2\x80\xae\x07 Q\xf3\xa0\x80\x81"
           "1\r\nfinal"}},
         QStringLiteral("Budget 2024 Q1  final"), true},
        {"control characters in Latin-1", {{"WM_NAME", "STRING", "Soft\xadware\x85notes\x01"}},
         QStringLiteral("Software notes"), true},
        {"a long name cut inside a character", {{"_NET_WM_NAME", "UTF8_STRING", cut}}, QString(1023, u'a'), true},
        {"a long name cut after the first byte of four", {{"_NET_WM_NAME", "UTF8_STRING", QByteArray(1023, 'b') + memo}},
         QString(1023, u'b'), true},
        {"a long name cut after the third byte of four", {{"_NET_WM_NAME", "UTF8_STRING", QByteArray(1021, 'c') + memo}},
         QString(1021, u'c'), true},
        {"a long name whose four-byte character ends what is read",
         {{"_NET_WM_NAME", "UTF8_STRING", QByteArray(1020, 'd') + memo + "e"}},
         QString(1020, u'd') + QString::fromUtf8(memo), true},
    };

    std::vector<xcb_window_t> windows;
    for (size_t i = 0; i < std::size(cases); ++i) {
        std::vector<NameProperty> own;
        std::copy_if(cases[i].names.begin(), cases[i].names.end(), std::back_inserter(own),
                     [](const NameProperty &name) { return name.property != "_NET_WM_VISIBLE_NAME"; });
        windows.push_back(client.window(QRect(20 + int(i % 4) * 295, 40 + int(i / 4) * 150, 270, 60), own));
    }
    barsOnceFramed(client, windows);
    ASSERT_TRUE(test::waitUntil([&] {
        return std::all_of(windows.begin(), windows.end(),
                           [&](xcb_window_t id) { return client.property(id, "_NET_WM_VISIBLE_NAME").has_value(); });
    }));
    for (size_t i = 0; i < std::size(cases); ++i) {
        client.deleteProperty(windows[i], "_NET_WM_VISIBLE_NAME");
        for (const NameProperty &name : cases[i].names) {
            if (name.property == "_NET_WM_VISIBLE_NAME")
                client.setProperty(windows[i], name);
        }
    }

    const auto bars = x11TitleBars(client.connection(), client.root(), QRect(QPoint(0, 0), rootSize));
    ASSERT_EQ(bars.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        const QRect area = client.rootGeometry(windows[i]);
        const auto bar = std::find_if(bars.begin(), bars.end(), [&](const ScreenGrabbing::TitleBar &found) {
            return regionOf(found).contains(QPoint(area.center().x(), area.top() - 1));
        });
        ASSERT_NE(bar, bars.end());
        EXPECT_EQ(bar->title.toStdString(), cases[i].title.toStdString());
        EXPECT_EQ(bar->titleReadable, cases[i].readable);
    }
}
