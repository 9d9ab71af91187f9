#include "platform/ScreenLookup.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTemporaryFile>
#include <QThread>

#include <xcb/xcb.h>

#include <cstdio>
#include <map>
#include <unistd.h>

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

// An Xvfb of our own, with monitors defined, gone with this object.
class MonitorServer {
public:
    bool start()
    {
        m_displayFile.open();
        m_server.setProgram(QStringLiteral("Xvfb"));
        // -noreset: the monitors must outlive the short-lived xrandr clients.
        m_server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("3"), QStringLiteral("-noreset"),
            QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("+extension"), QStringLiteral("RANDR"),
            QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1600x1000x24")});
        const int fd = m_displayFile.handle();
        m_server.setChildProcessModifier([fd] { ::dup2(fd, 3); });
        m_server.start();
        if (!m_server.waitForStarted())
            return false;
        for (int i = 0; i < 100 && m_display.isEmpty(); ++i) {
            QThread::msleep(50);
            m_displayFile.seek(0);
            const QByteArray number = m_displayFile.readAll().trimmed();
            if (!number.isEmpty())
                m_display = QStringLiteral(":") + QString::fromLatin1(number);
        }
        return !m_display.isEmpty();
    }

    bool setMonitor(const QString &name, const QString &geometry, const QString &output)
    {
        QProcess xrandr;
        xrandr.setProcessEnvironment(environment());
        xrandr.start(QStringLiteral("xrandr"), {QStringLiteral("--setmonitor"), name, geometry, output});
        return xrandr.waitForFinished(10000) && xrandr.exitStatus() == QProcess::NormalExit && xrandr.exitCode() == 0;
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        return env;
    }

    ~MonitorServer()
    {
        m_server.terminate();
        m_server.waitForFinished(5000);
    }

private:
    QTemporaryFile m_displayFile;
    QProcess m_server;
    QString m_display;
};

// The child's part: reports every lookup on stdout, one line each.
void reportLookups()
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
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
    MonitorServer server;
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(server.setMonitor(QStringLiteral("Top"), QStringLiteral("800/211x500/132+0+0"), QStringLiteral("screen")));
    ASSERT_TRUE(server.setMonitor(QStringLiteral("Bottom"), QStringLiteral("800/211x500/132+0+500"), QStringLiteral("none")));
    ASSERT_TRUE(server.setMonitor(QStringLiteral("Right"), QStringLiteral("800/211x900/238+800+0"), QStringLiteral("none")));

    QProcess probe;
    QProcessEnvironment env = server.environment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QString::fromLatin1(probeVariable), QStringLiteral("1"));
    probe.setProcessEnvironment(env);
    probe.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ScreenLookupX11.ResolvesPointerAndIDsOnSeveralMonitors")});
    ASSERT_TRUE(probe.waitForFinished(60000));
    const QString output = QString::fromUtf8(probe.readAllStandardOutput());
    ASSERT_EQ(probe.exitCode(), 0) << output.toStdString() << probe.readAllStandardError().toStdString();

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
        EXPECT_EQ((id & 0x80000000u) != 0, name != QStringLiteral("Top"));
        owners[id] = name;
    }
    EXPECT_EQ(owners.size(), 3u) << "IDs are distinct";

    QStringList expected;
    for (const Probe &p : probes)
        expected << QStringLiteral("%1 %2 %3").arg(p.pointer.x()).arg(p.pointer.y()).arg(QString::fromLatin1(p.expected));
    EXPECT_EQ(pointers, expected);
    EXPECT_EQ(unknown, QStringLiteral("none"));
}
