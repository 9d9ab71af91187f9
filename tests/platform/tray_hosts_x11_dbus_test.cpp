// The tray as the desktop's StatusNotifierItem hosts come and go: its availability
// follows the watcher's name on the session bus both ways, as often as a watcher
// comes and goes. On the test script's bare X server (no XEmbed tray) and a private
// session bus.

#include "platform/SystemTrayStatusBar.h"
#include "support/EventLoopWaits.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QUuid>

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

} // namespace
