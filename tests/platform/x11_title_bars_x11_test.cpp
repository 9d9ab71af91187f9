#include "platform/X11TitleBars.h"

#include "platform/X11Support.h"

#include "support/PrivateXServer.h"
#include "support/XDesktopProbes.h"

#include <gtest/gtest.h>

#include <QRegion>
#include <QThread>

#include <xcb/xcb.h>

#include <functional>
#include <memory>

// The title bars an EWMH window manager (openbox, on a server of the test's own)
// draws, as the capture reads them: where each bar is, what it shows, and what of it
// other windows leave visible.

using namespace scryline;

namespace {

constexpr QSize rootSize(1200, 800);

// A client of the test's own on the private server, with managed windows of its own.
class Client {
public:
    explicit Client(const QString &display) : m_connection(xcb_connect(display.toLocal8Bit().constData(), nullptr))
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~Client() { xcb_disconnect(m_connection); }
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    bool connected() const { return !xcb_connection_has_error(m_connection); }
    xcb_connection_t *connection() const { return m_connection; }
    xcb_window_t root() const { return m_root; }

    // A top-level window at `geometry`, named `utf8Name` (as _NET_WM_NAME) and
    // `latin1Name` (as WM_NAME) where given, mapped for the window manager to frame.
    xcb_window_t window(QRect geometry, const QByteArray &utf8Name, const QByteArray &latin1Name = {})
    {
        const xcb_window_t id = xcb_generate_id(m_connection);
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        const uint32_t values[] = {screen->white_pixel};
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, id, m_root, int16_t(geometry.x()), int16_t(geometry.y()),
                          uint16_t(geometry.width()), uint16_t(geometry.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL, values);
        if (!utf8Name.isNull())
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, id, x11Atom(m_connection, "_NET_WM_NAME"),
                                x11Atom(m_connection, "UTF8_STRING"), 8, uint32_t(utf8Name.size()), utf8Name.data());
        if (!latin1Name.isNull())
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                                uint32_t(latin1Name.size()), latin1Name.data());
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

    void unmap(xcb_window_t id)
    {
        xcb_unmap_window(m_connection, id);
        xcb_flush(m_connection);
    }

    // Where the window's own area lies on the root.
    QRect rootGeometry(xcb_window_t id) const { return test::rootGeometry(m_connection, m_root, id); }

private:
    xcb_connection_t *m_connection;
    xcb_window_t m_root = XCB_WINDOW_NONE;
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

QStringList titlesOf(const std::vector<ScreenGrabbing::TitleBar> &bars)
{
    QStringList titles;
    for (const auto &bar : bars)
        titles.append(bar.title);
    return titles;
}

QRegion regionOf(const ScreenGrabbing::TitleBar &bar)
{
    QRegion region;
    for (const QRect &part : bar.visibleParts)
        region += part;
    return region;
}

class X11TitleBarsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start(rootSize)) << server.startError().toStdString();
    }

    test::PrivateXServer server;
};

} // namespace

TEST_F(X11TitleBarsTest, WithoutAWindowManagerThereAreNone)
{
    Client client(server.display());
    ASSERT_TRUE(client.connected());
    client.window(QRect(100, 100, 400, 300), "Backup Report");
    EXPECT_TRUE(x11TitleBars(client.connection(), client.root(), QRect(QPoint(0, 0), rootSize)).empty());
    EXPECT_TRUE(x11TitleBars(nullptr, client.root(), QRect(QPoint(0, 0), rootSize)).empty());
}

TEST_F(X11TitleBarsTest, EachFramedWindowGivesItsTitleAndWhatOfItsBarIsVisible)
{
    ASSERT_TRUE(server.startWindowManager());
    Client client(server.display());
    ASSERT_TRUE(client.connected());
    const QRect screen(QPoint(0, 0), rootSize);

    // Once framed, each window's bar ends right above its own area: before that, the
    // window manager may have said where its frame will be, but not yet moved it there.
    std::vector<xcb_window_t> shown;
    const auto framed = [&](const std::vector<ScreenGrabbing::TitleBar> &found) {
        if (found.size() != shown.size())
            return false;
        for (size_t i = 0; i < found.size(); ++i) {
            if (regionOf(found[i]).boundingRect().bottom() + 1 != client.rootGeometry(shown[i]).top())
                return false;
        }
        return true;
    };

    // A window alone: its bar lies right above its own area, across the frame.
    const xcb_window_t report = client.window(QRect(100, 120, 500, 300), "Backup Report \xe2\x80\x93 caf\xc3\xa9");
    shown = {report};
    auto bars = barsOnceSettled(client, screen, framed);
    ASSERT_EQ(titlesOf(bars), QStringList{QStringLiteral("Backup Report \u2013 caf\u00e9")});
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
    shown = {report, notes};
    bars = barsOnceSettled(client, screen, framed);
    ASSERT_EQ(titlesOf(bars), (QStringList{QStringLiteral("Backup Report \u2013 caf\u00e9"),
                                           QStringLiteral("Travel Notes \u00e9t\u00e9")}));
    const QRect notesArea = client.rootGeometry(notes);
    const QRegion covered = regionOf(bars.front());
    EXPECT_EQ(covered, QRegion(bar) - QRegion(bars.back().visibleParts.front().united(notesArea)));
    EXPECT_TRUE(covered.contains(bar.topLeft()));
    EXPECT_FALSE(covered.contains(QPoint(notesArea.left() + 10, bar.top())));

    // Only what lies in the area asked for, and nothing of a window that left the
    // screen.
    const QRect left(0, 0, 300, 800);
    bars = x11TitleBars(client.connection(), client.root(), left);
    ASSERT_EQ(titlesOf(bars), QStringList{QStringLiteral("Backup Report \u2013 caf\u00e9")});
    EXPECT_EQ(regionOf(bars.front()), QRegion(bar & left));
    client.unmap(notes);
    shown = {report};
    bars = barsOnceSettled(client, screen, framed);
    ASSERT_EQ(titlesOf(bars), QStringList{QStringLiteral("Backup Report \u2013 caf\u00e9")});
    EXPECT_EQ(regionOf(bars.front()), QRegion(bar));
}
