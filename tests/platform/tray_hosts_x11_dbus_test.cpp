// The tray as the desktop's hosts come and go: its availability follows the
// StatusNotifierItem watcher's name on the session bus both ways, as often as a
// watcher comes and goes, and the XEmbed tray's selection on the display however
// quickly its owners change. On the test script's bare X server (no XEmbed tray
// until a test takes the selection) and a private session bus.

#include "platform/SystemTrayStatusBar.h"
#include "platform/TrayHostWatcher.h"
#include "platform/X11Support.h"
#include "support/EventLoopWaits.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDBusConnection>
#include <QUuid>

#include <atomic>
#include <cstdlib>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <xcb/xcb.h>

using namespace scryline;

namespace {

using test::waitUntil;

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

// A StatusNotifierItem watcher's name, on a connection of its own.
class FakeStatusNotifierWatcher {
public:
    FakeStatusNotifierWatcher()
        : m_name(QStringLiteral("fake-watcher-") + QUuid::createUuid().toString(QUuid::WithoutBraces)),
          m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_name))
    {
    }
    ~FakeStatusNotifierWatcher()
    {
        stop();
        QDBusConnection::disconnectFromBus(m_name);
    }
    FakeStatusNotifierWatcher(const FakeStatusNotifierWatcher &) = delete;
    FakeStatusNotifierWatcher &operator=(const FakeStatusNotifierWatcher &) = delete;

    bool start() { return m_connection.registerService(watcherService); }
    void stop() { m_connection.unregisterService(watcherService); }

private:
    QString m_name;
    QDBusConnection m_connection;
};

TEST(TrayHosts, AStatusNotifierWatcherIsFollowedAsItComesAndGoes)
{
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    SystemTrayStatusBar bar;
    int changes = 0;
    QObject::connect(&bar, &ScrylineStatusBarProviding::availabilityChanged, &bar, [&changes] { ++changes; });
    ASSERT_FALSE(bar.isAvailable()) << "the test's X server has a tray";

    FakeStatusNotifierWatcher watcher;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "the watcher comes" : "the watcher comes again");
        const int before = changes;
        ASSERT_TRUE(watcher.start());
        ASSERT_TRUE(waitUntil([&] { return changes > before; })) << "the watcher's arrival went unnoticed";
        EXPECT_TRUE(bar.isAvailable());

        const int shown = changes;
        watcher.stop();
        ASSERT_TRUE(waitUntil([&] { return changes > shown; })) << "the watcher's end went unnoticed";
        EXPECT_FALSE(bar.isAvailable());
    }
}

// The toolkit settles on the kind of tray at its first icon: an icon made while the
// desktop had no StatusNotifierItem watcher waits for an XEmbed tray, so a watcher
// that comes later is no tray for it (the notice stays), while the watcher is still
// followed.
TEST(TrayHosts, AnIconMadeWithoutAWatcherCountsOnlyAnXEmbedTray)
{
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    SystemTrayStatusBar bar;
    int changes = 0;
    QObject::connect(&bar, &ScrylineStatusBarProviding::availabilityChanged, &bar, [&changes] { ++changes; });
    std::unique_ptr<ScrylineStatusItem> item = bar.statusItem();
    ASSERT_FALSE(bar.isAvailable());

    FakeStatusNotifierWatcher watcher;
    ASSERT_TRUE(watcher.start());
    ASSERT_TRUE(waitUntil([&] { return changes > 0; })) << "the watcher's arrival went unnoticed";
    EXPECT_FALSE(bar.isAvailable()) << "a tray the icon cannot go to counted as one";
    bar.removeStatusItem(*item);
}

// Another X client on the screen's system-tray selection, as a tray host is: it
// takes the selection with a window of its own, and drops it in any of the ways a
// host ends. Driven from one thread at a time.
class TraySelectionClient {
public:
    enum class Step { take, dropToNone, destroyWindow, closeConnection };

    TraySelectionClient() = default;
    ~TraySelectionClient() { closeConnection(); }
    TraySelectionClient(const TraySelectionClient &) = delete;
    TraySelectionClient &operator=(const TraySelectionClient &) = delete;

    // Sends `step`; with `roundTrip`, waits until the server has handled it.
    void perform(Step step, bool roundTrip)
    {
        switch (step) {
        case Step::take:
            open();
            if (m_window == XCB_NONE) {
                m_window = xcb_generate_id(m_connection);
                xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, m_root, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
            }
            xcb_set_selection_owner(m_connection, m_window, m_selection, XCB_CURRENT_TIME);
            break;
        case Step::dropToNone:
            open();
            xcb_set_selection_owner(m_connection, XCB_NONE, m_selection, XCB_CURRENT_TIME);
            break;
        case Step::destroyWindow:
            if (m_window != XCB_NONE)
                xcb_destroy_window(m_connection, m_window);
            m_window = XCB_NONE;
            break;
        case Step::closeConnection:
            closeConnection();
            return;
        }
        if (roundTrip)
            std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        else
            xcb_flush(m_connection);
    }

private:
    void open()
    {
        if (m_connection)
            return;
        int screenNumber = 0;
        m_connection = xcb_connect(nullptr, &screenNumber);
        if (xcb_screen_t *screen = x11Screen(m_connection, screenNumber))
            m_root = screen->root;
        m_selection = x11Atom(m_connection, QByteArray("_NET_SYSTEM_TRAY_S") + QByteArray::number(screenNumber));
    }

    void closeConnection()
    {
        if (m_connection)
            xcb_disconnect(m_connection);
        m_connection = nullptr;
        m_window = XCB_NONE;
    }

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = XCB_NONE;
    xcb_window_t m_window = XCB_NONE;
    xcb_atom_t m_selection = XCB_ATOM_NONE;
};

// Whether anyone owns the screen's system-tray selection, asked of the server.
class TraySelectionProbe {
public:
    TraySelectionProbe()
    {
        int screenNumber = 0;
        m_connection = xcb_connect(nullptr, &screenNumber);
        m_selection = x11Atom(m_connection, QByteArray("_NET_SYSTEM_TRAY_S") + QByteArray::number(screenNumber));
    }
    ~TraySelectionProbe() { xcb_disconnect(m_connection); }
    TraySelectionProbe(const TraySelectionProbe &) = delete;
    TraySelectionProbe &operator=(const TraySelectionProbe &) = delete;

    bool owned() const
    {
        const auto reply = xcbReply(
            xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, m_selection), nullptr));
        return reply && reply->owner != XCB_NONE;
    }

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_atom_t m_selection = XCB_ATOM_NONE;
};

// A tray host that takes the selection and drops it again at once, as one does that
// fails to start or hands over to another: the changes come while the watcher is
// asking the server about the one before. Once the host is done, the watcher must
// say what the server says, in every order and way of dropping, not only after the
// next change.
TEST(TrayHosts, AnXEmbedTrayThatComesAndGoesQuicklyIsFollowedToWhereItEnds)
{
    using Step = TraySelectionClient::Step;
    const std::vector<std::vector<Step>> orders = {
        {Step::take, Step::dropToNone, Step::take},
        {Step::take, Step::dropToNone},
        {Step::dropToNone, Step::take, Step::dropToNone},
    };
    const Step drops[] = {Step::dropToNone, Step::destroyWindow, Step::closeConnection};
    const char *const dropNames[] = {"set to none", "window destroyed", "connection closed"};

    TrayHostWatcher watcher;
    ASSERT_TRUE(watcher.followsXEmbedTray());
    const TraySelectionProbe server;
    ASSERT_FALSE(server.owned()) << "the test's X server has a tray";
    TraySelectionClient host;

    for (int run = 0; run < 120; ++run) {
        const std::vector<Step> &order = orders[size_t(run) % orders.size()];
        const size_t drop = size_t(run / 3) % std::size(drops);
        const bool roundTrips = (run / 9) % 2 == 1;
        SCOPED_TRACE("run " + std::to_string(run) + ": order " + std::to_string(run % 3) + ", dropped by "
            + dropNames[drop] + (roundTrips ? ", each step handled before the next" : ", steps sent at once"));

        std::atomic<bool> done = false;
        std::thread steps([&] {
            for (Step step : order)
                host.perform(step == Step::dropToNone ? drops[drop] : step, roundTrips);
            done = true;
        });
        // The watcher runs on this thread's event loop while the steps go out.
        const bool caughtUp = test::waitUntil([&] { return done && watcher.hasXEmbedTray() == server.owned(); });
        steps.join();
        ASSERT_TRUE(caughtUp) << "the watcher says " << (watcher.hasXEmbedTray() ? "a tray" : "no tray")
                              << " while the server says " << (server.owned() ? "a tray" : "no tray");
    }
}

} // namespace
