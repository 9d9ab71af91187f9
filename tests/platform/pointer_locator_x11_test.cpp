#include "capture/ScreenLookup.h"
#include "model/Options.h"
#include "platform/X11DisplayIdentifier.h"
#include "platform/X11PointerLocator.h"
#include "support/PrivateXServer.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>

#include <cstdio>

// The pointer as the hot corner reads it, on two monitors side by side, at the
// toolkit's own scale and at twice it. The toolkit reads its scale and the monitors
// when it starts, so the reads run in a child process on a server of the test's own:
// this same test, started again in its probe role.

using namespace scryline;

namespace {

constexpr char probeVariable[] = "SCRYLINE_POINTER_LOCATOR_PROBE";

struct Probe {
    QPoint device; // where the pointer is put, in device pixels
    const char *screen;
    ScreenCorner corner; // the corner the pointer is in
};

// Each monitor is 1440 × 900 device pixels; the corner square is the default size.
const Probe probes[] = {
    {{0, 0}, "Left", ScreenCorner::topLeft},
    {{1439, 899}, "Left", ScreenCorner::bottomRight}, // the last device pixel of a monitor
    {{1439, 0}, "Left", ScreenCorner::topRight},
    {{1440, 0}, "Right", ScreenCorner::topLeft},      // the shared edge: the right-hand monitor
    {{2879, 899}, "Right", ScreenCorner::bottomRight},
    {{0, 899}, "Left", ScreenCorner::bottomLeft},
};

const char *nameOf(ScreenCorner corner)
{
    switch (corner) {
    case ScreenCorner::topLeft:
        return "topLeft";
    case ScreenCorner::topRight:
        return "topRight";
    case ScreenCorner::bottomLeft:
        return "bottomLeft";
    case ScreenCorner::bottomRight:
        return "bottomRight";
    }
    return "?";
}

// The child's part: the toolkit's scale, then one line a probe, "probe screen corners
// displayID" ("none" where nothing was found).
void reportProbes()
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ScreenLookup::setDisplayIdentifying(std::make_shared<X11DisplayIdentifier>());
    const X11PointerLocator locator;
    std::printf("scale %g\n", QGuiApplication::primaryScreen()->devicePixelRatio());
    const double cornerSize = AppSettings::defaults().cornerSize;
    for (const Probe &probe : probes) {
        QProcess::execute(QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QString::number(probe.device.x()), QString::number(probe.device.y())});
        const std::optional<PointerLocation> found = locator.locate();
        if (!found) {
            std::printf("probe none\n");
            continue;
        }
        QString screen = QStringLiteral("none");
        for (const QScreen *candidate : QGuiApplication::screens()) {
            if (QRectF(candidate->geometry()) == found->screenFrame)
                screen = candidate->name();
        }
        QStringList corners;
        for (const ScreenCorner corner :
            {ScreenCorner::topLeft, ScreenCorner::topRight, ScreenCorner::bottomLeft, ScreenCorner::bottomRight}) {
            if (contains(corner, found->position, found->screenFrame, cornerSize))
                corners << QString::fromLatin1(nameOf(corner));
        }
        const std::optional<quint32> id = found->displayID();
        std::printf("probe %s %s %s\n", qPrintable(screen), qPrintable(corners.join(u',')),
            id ? qPrintable(QString::number(*id)) : "none");
    }
    std::fflush(stdout);
}

} // namespace

class PointerLocatorX11Test : public ::testing::TestWithParam<int> {};

// The last device row and column of a scaled monitor are still on it, in its corners:
// rounded to whole toolkit pixels they fell one past its edge, onto no monitor, and
// the bottom and right corners never fired at twice the scale.
TEST_P(PointerLocatorX11Test, FindsTheMonitorAndCornerOfEveryDevicePixel)
{
    if (qEnvironmentVariableIsSet(probeVariable))
        return reportProbes();
    const int dpi = GetParam();
    test::PrivateXServer server;
    ASSERT_TRUE(server.start(QSize(2880, 900))) << server.startError().toStdString();
    ASSERT_TRUE(server.setMonitor(QStringLiteral("Left"), QStringLiteral("1440/381x900/238+0+0"), QStringLiteral("screen")));
    ASSERT_TRUE(server.setMonitor(QStringLiteral("Right"), QStringLiteral("1440/381x900/238+1440+0"), QStringLiteral("none")));
    QProcess xrdb;
    xrdb.setProcessEnvironment(server.environment());
    xrdb.start(QStringLiteral("xrdb"), {QStringLiteral("-merge")});
    xrdb.write(QStringLiteral("Xft.dpi: %1\n").arg(dpi).toLatin1());
    xrdb.closeWriteChannel();
    ASSERT_TRUE(xrdb.waitForFinished(10000) && xrdb.exitCode() == 0);

    const test::PrivateXServer::Run run = server.runCurrentTestAgain(probeVariable);
    ASSERT_TRUE(run.finished) << run.transcript();
    ASSERT_EQ(run.exitCode, 0) << run.transcript();
    QStringList lines;
    QString scale;
    for (const QString &line : run.output.split(u'\n')) {
        if (line.startsWith(QStringLiteral("probe ")))
            lines << line.mid(6);
        else if (line.startsWith(QStringLiteral("scale ")))
            scale = line.mid(6);
    }
    // Else the toolkit did not take the desktop's resolution, and the case shows nothing.
    EXPECT_EQ(scale, QString::number(dpi / 96));
    ASSERT_EQ(lines.size(), qsizetype(std::size(probes))) << run.transcript();
    for (size_t i = 0; i < std::size(probes); ++i) {
        const Probe &probe = probes[i];
        SCOPED_TRACE(QStringLiteral("pointer at %1,%2").arg(probe.device.x()).arg(probe.device.y()).toStdString());
        const QStringList fields = lines[qsizetype(i)].split(u' ');
        ASSERT_EQ(fields.size(), 3) << lines[qsizetype(i)].toStdString();
        EXPECT_EQ(fields[0], QString::fromLatin1(probe.screen));
        // Only the one corner: the square is small beside either monitor.
        EXPECT_EQ(fields[1], QString::fromLatin1(nameOf(probe.corner)));
        EXPECT_NE(fields[2], QStringLiteral("none")) << "the monitor's display ID";
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, PointerLocatorX11Test, ::testing::Values(96, 192),
    [](const ::testing::TestParamInfo<int> &dpi) { return dpi.param == 96 ? std::string("single") : std::string("double"); });
