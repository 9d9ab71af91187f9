#include "capture/ScreenLookup.h"
#include "platform/X11DisplayID.h"
#include "platform/X11DisplayIdentifier.h"
#include "support/PrivateXServer.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <xcb/xcb.h>

#include <cstdio>
#include <map>

// Screen lookup on an X server with three monitors. The layout needs a server of
// its own, and the toolkit reads monitors when it starts, so the lookups run in a
// child process on that server: this same test, started again in its probe role.
//
//   +--------+-----------------+
//   | Top    | Right           |   1600 × 1000 root
//   | 800×500| 800×900         |   Top owns the server's one output;
//   +--------+                 |   Bottom and Right have none
//   | Bottom |                 |
//   | 800×500+-----------------+
//   |        |  (no monitor)   |
//   +--------+-----------------+

using namespace scryline;

namespace {

constexpr char probeVariable[] = "SCRYLINE_SCREEN_LOOKUP_PROBE";

struct Probe {
    QPoint pointer;
    const char *expected; // monitor name, or "none"
};

const Probe probes[] = {
    {{800, 250}, "Right"}, // shared vertical edge: the right-hand screen
    {{799, 250}, "Top"},
    {{400, 0}, "Top"},     // top edge in
    {{0, 0}, "Top"},
    {{400, 499}, "Top"},
    {{400, 500}, "Bottom"}, // Top's bottom edge out, Bottom's top edge in
    {{1599, 899}, "Right"},
    {{1200, 900}, "none"},  // Right's bottom edge out, and no monitor below it
    {{1599, 999}, "none"},
};

QString nameOf(const QScreen *screen)
{
    return screen ? screen->name() : QStringLiteral("none");
}

QString idText(std::optional<quint32> id)
{
    return id ? QString::number(*id) : QStringLiteral("none");
}

// Moves the pointer on the toolkit's own connection, so that the next pointer query
// on it sees the move.
void warpPointer(QPoint to)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_warp_pointer(connection, XCB_NONE, root, 0, 0, 0, 0, qint16(to.x()), qint16(to.y()));
    xcb_flush(connection);
}

// The child's part: reports every lookup on stdout, one line each.
void reportLookups()
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ScreenLookup::setDisplayIdentifying(std::make_shared<X11DisplayIdentifier>());
    for (QScreen *screen : QGuiApplication::screens()) {
        const std::optional<quint32> id = ScreenLookup::displayID(screen);
        std::printf("screen %s %s %s %s\n", qPrintable(screen->name()), qPrintable(idText(id)),
            qPrintable(idText(ScreenLookup::displayID(screen))),
            qPrintable(nameOf(id ? ScreenLookup::withDisplayID(*id) : nullptr)));
    }
    for (const Probe &probe : probes) {
        warpPointer(probe.pointer);
        const QPoint at = QCursor::pos();
        std::printf("pointer %d %d %s\n", at.x(), at.y(), qPrintable(nameOf(ScreenLookup::containingMouse())));
    }
    std::printf("unknown %s\n", qPrintable(nameOf(ScreenLookup::withDisplayID(0x7ffffff0u))));
    std::fflush(stdout);
}

} // namespace

TEST(ScreenLookupX11, ResolvesPointerAndIDsOnSeveralMonitors)
{
    if (qEnvironmentVariableIsSet(probeVariable))
        return reportLookups();
    test::PrivateXServer server;
    ASSERT_TRUE(server.start(QSize(1600, 1000)));
    ASSERT_TRUE(server.setMonitor(QStringLiteral("Top"), QStringLiteral("800/211x500/132+0+0"), QStringLiteral("screen")));
    ASSERT_TRUE(server.setMonitor(QStringLiteral("Bottom"), QStringLiteral("800/211x500/132+0+500"), QStringLiteral("none")));
    ASSERT_TRUE(server.setMonitor(QStringLiteral("Right"), QStringLiteral("800/211x900/238+800+0"), QStringLiteral("none")));

    const test::PrivateXServer::Run probe = server.runCurrentTestAgain(probeVariable);
    ASSERT_TRUE(probe.finished) << probe.transcript();
    ASSERT_EQ(probe.exitCode, 0) << probe.transcript();
    const QString &output = probe.output;

    std::map<QString, QStringList> screens; // name → id, id again, screen found by id
    QStringList pointers;
    QString unknown;
    for (const QString &line : output.split(u'\n')) {
        const QStringList fields = line.split(u' ');
        if (fields.size() == 5 && fields[0] == QStringLiteral("screen"))
            screens[fields[1]] = fields.mid(2);
        else if (fields.size() == 4 && fields[0] == QStringLiteral("pointer"))
            pointers << fields.mid(1).join(u' ');
        else if (fields.size() == 2 && fields[0] == QStringLiteral("unknown"))
            unknown = fields[1];
    }

    ASSERT_EQ(screens.size(), 3u) << output.toStdString();
    std::map<quint32, QString> owners;
    for (const auto &[name, found] : screens) {
        SCOPED_TRACE(name.toStdString());
        bool numeric = false;
        const quint32 id = found[0].toUInt(&numeric);
        ASSERT_TRUE(numeric) << "every monitor has an ID";
        EXPECT_EQ(found[1], found[0]) << "stable across calls";
        EXPECT_EQ(found[2], name) << "found again by its ID";
        // The monitor with an output is named by it; the others by their own bit.
        EXPECT_EQ((id & outputlessMonitorBit) != 0, name != QStringLiteral("Top"));
        owners[id] = name;
    }
    EXPECT_EQ(owners.size(), 3u) << "IDs are distinct";

    QStringList expected;
    for (const Probe &p : probes)
        expected << QStringLiteral("%1 %2 %3").arg(p.pointer.x()).arg(p.pointer.y()).arg(QString::fromLatin1(p.expected));
    EXPECT_EQ(pointers, expected);
    EXPECT_EQ(unknown, QStringLiteral("none"));
}
