#include "base/Log.h"
#include "capture/ScreenCaptureService.h"
#include "capture/ScreenLookup.h"
#include "model/ScrylineError.h"
#include "platform/VisibleWindowHider.h"
#include "platform/X11DisplayIdentifier.h"
#include "platform/X11ScreenGrabber.h"
#include "platform/X11ScreenPermission.h"
#include "support/Async.h"
#include "support/ForeignXWindow.h"
#include "support/SolidWindow.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

// Captures of the test script's Xvfb. A window of a known pattern is drawn by a
// second X client (so that our own window hiding leaves it alone); its pixels must
// come back from the capture at the right place.

using namespace scryline;

namespace {

// The pattern's colour at (x, y) of the pattern window.
QRgb patternAt(int x, int y)
{
    return qRgb((x * 7) % 256, (y * 5) % 256, ((x + y) * 3) % 256);
}

// A foreign window painted with the pattern.
class PatternWindow {
public:
    explicit PatternWindow(QRect geometry) : m_geometry(geometry), m_window(geometry, expected(geometry)) {}

    QRect geometry() const { return m_geometry; }

    // The pattern as it should appear in `area` (root coordinates) of a capture.
    QImage expected(const QRect &area) const
    {
        QImage image(area.size(), QImage::Format_RGB32);
        for (int y = 0; y < area.height(); ++y) {
            for (int x = 0; x < area.width(); ++x)
                image.setPixel(x, y, patternAt(area.x() + x - m_geometry.x(), area.y() + y - m_geometry.y()));
        }
        return image;
    }

private:
    QRect m_geometry;
    test::ForeignXWindow m_window;
};

class SolidPanel : public test::SolidWindow {
public:
    SolidPanel(QColor color, QRect geometry) : SolidWindow(color)
    {
        setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
        setGeometry(geometry);
    }
};

QImage grabNow(X11ScreenGrabber &grabber, QRect rect)
{
    return test::runTask(grabber.grab(rect));
}

// Waits until the server shows `expected` in `area`.
bool shows(X11ScreenGrabber &grabber, const QRect &area, const QImage &expected)
{
    return test::spinUntil([&] { return grabNow(grabber, area) == expected; });
}

QImage solid(QSize size, QColor color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

DisplayID primaryDisplay()
{
    const std::optional<quint32> id = ScreenLookup::displayID(QGuiApplication::primaryScreen());
    EXPECT_TRUE(id.has_value()) << "the Xvfb screen has no RandR display ID";
    return id.value_or(0);
}

class X11CaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run through the test script's Xvfb";
        ScreenLookup::setDisplayIdentifying(std::make_shared<X11DisplayIdentifier>());
        ASSERT_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), 1.0);
        ASSERT_TRUE(shows(grabber, pattern.geometry(), pattern.expected(pattern.geometry())));
    }

    PatternWindow pattern{QRect(300, 240, 200, 150)};
    X11ScreenGrabber grabber;
};

} // namespace

TEST_F(X11CaptureTest, TheMonitorOfADisplayIsItsRectangleOfTheRoot)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    EXPECT_EQ(test::runTask(grabber.monitorRect(primaryDisplay())), screen->geometry());
    EXPECT_EQ(test::runTask(grabber.monitorRect(0x1fffffff)), std::nullopt);
    EXPECT_EQ(test::runTask(grabber.monitorRect(0x80000001)), std::nullopt);
}

TEST_F(X11CaptureTest, BothTransfersReadTheSamePixels)
{
    const QRect window = pattern.geometry();
    struct Case {
        const char *name;
        X11ScreenGrabber::Transfer transfer;
        bool sharedMemory;
    };
    const Case cases[] = {
        {"shared memory", X11ScreenGrabber::Transfer::sharedMemoryWhenOffered, true},
        {"plain GetImage", X11ScreenGrabber::Transfer::plainGetImage, false},
    };
    for (const Case &c : cases) {
        X11ScreenGrabber reader(c.transfer);
        // One pixel first (the smallest segment), then a part at an offset with an
        // odd width, the whole window, and the whole screen (each needing more room).
        for (const QRect &area : {QRect(window.topLeft(), QSize(1, 1)), QRect(window.x() + 31, window.y() + 17, 77, 40), window}) {
            const QImage image = grabNow(reader, area);
            EXPECT_EQ(image.format(), QImage::Format_RGB32) << c.name;
            EXPECT_EQ(image, pattern.expected(area)) << c.name << " " << area.x() << "," << area.y();
        }
        EXPECT_EQ(grabNow(reader, QGuiApplication::primaryScreen()->geometry()).copy(window), pattern.expected(window)) << c.name;
        EXPECT_EQ(reader.usesSharedMemory(), c.sharedMemory) << c.name;
        EXPECT_TRUE(test::runTask(reader.prepare())) << c.name;
    }
}

namespace {

struct Mapping {
    qint64 sizeKiB = 0;
    qint64 residentKiB = 0;
};

// The System V shared-memory segments attached to this process, by address.
std::map<QString, Mapping> sharedMemoryMappings()
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    std::map<QString, Mapping> mappings;
    if (!smaps.open(QIODevice::ReadOnly))
        return mappings;
    static const QRegularExpression header(QStringLiteral("^([0-9a-f]+-[0-9a-f]+) "));
    Mapping *current = nullptr;
    const auto kibibytes = [](const QString &line) {
        return line.section(QLatin1Char(':'), 1).trimmed().section(QLatin1Char(' '), 0, 0).toLongLong();
    };
    for (const QString &line : QString::fromLatin1(smaps.readAll()).split(QLatin1Char('\n'))) {
        if (const QRegularExpressionMatch match = header.match(line); match.hasMatch())
            current = line.contains(QStringLiteral("/SYSV")) ? &mappings[match.captured(1)] : nullptr;
        else if (current && line.startsWith(QStringLiteral("Size:")))
            current->sizeKiB = kibibytes(line);
        else if (current && line.startsWith(QStringLiteral("Rss:")))
            current->residentKiB = kibibytes(line);
    }
    return mappings;
}

} // namespace

// The first grab into fresh shared memory pays for faulting in every page of it; the
// warm-up's read pays instead, so that the first capture is as fast as later ones. A
// frame let go gives the pages back (the recognition after it needs the memory more),
// and the next warm-up faults them in again.
TEST_F(X11CaptureTest, WarmingUpMakesTheSharedMemoryResidentAndAFrameLetGoGivesItBack)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const qint64 expectedKiB = (qint64(screen.width()) * screen.height() * 4 + 4095) / 4096 * 4;
    const auto before = sharedMemoryMappings();
    const auto added = [&before] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // a finished grab's future
        std::vector<Mapping> mappings;
        for (const auto &[address, mapping] : sharedMemoryMappings()) {
            if (!before.contains(address))
                mappings.push_back(mapping);
        }
        return mappings;
    };

    X11ScreenGrabber warmed;
    ASSERT_TRUE(test::runTask(warmed.prepare()));
    ASSERT_TRUE(warmed.usesSharedMemory());
    ASSERT_EQ(added().size(), 1u) << "one segment, for the whole screen";
    EXPECT_EQ(added()[0].sizeKiB, expectedKiB);
    EXPECT_EQ(added()[0].residentKiB, expectedKiB) << "pages left for the first capture to fault in";

    QImage frame = grabNow(warmed, screen);
    EXPECT_EQ(frame.copy(pattern.geometry()), pattern.expected(pattern.geometry()));
    ASSERT_EQ(added().size(), 1u) << "the capture read into the warmed segment";
    EXPECT_EQ(added()[0].residentKiB, expectedKiB);
    frame = QImage();
    ASSERT_EQ(added().size(), 1u);
    EXPECT_EQ(added()[0].residentKiB, 0) << "the pages of a frame let go are still held";

    ASSERT_TRUE(test::runTask(warmed.prepare()));
    ASSERT_EQ(added().size(), 1u);
    EXPECT_EQ(added()[0].residentKiB, expectedKiB);
    EXPECT_EQ(grabNow(warmed, pattern.geometry()), pattern.expected(pattern.geometry()));
}

namespace {

// The addresses of the shared-memory segments attached now that were not in `before`.
// A finished grab's future, which holds a copy of its frame, is let go first: the
// event loop does that on its next pass.
std::vector<QString> segmentsAdded(const std::map<QString, Mapping> &before)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::vector<QString> added;
    for (const auto &[address, mapping] : sharedMemoryMappings()) {
        if (!before.contains(address))
            added.push_back(address);
    }
    return added;
}

} // namespace

// A frame read through shared memory is the segment itself, lent to the image: a
// frame still held keeps its pixels while later grabs run (they go to another
// segment), and its segment is handed back once the frame and every copy of it are
// gone, also when the grabber went first.
TEST_F(X11CaptureTest, AHeldFrameKeepsItsSegmentUntilItsLastCopyGoes)
{
    const QRect area = pattern.geometry();
    const QImage expected = pattern.expected(area);
    const auto before = sharedMemoryMappings();
    auto reader = std::make_unique<X11ScreenGrabber>();

    QImage held = grabNow(*reader, area);
    ASSERT_TRUE(reader->usesSharedMemory());
    const std::vector<QString> heldSegment = segmentsAdded(before);
    ASSERT_EQ(heldSegment.size(), 1u);
    EXPECT_EQ(held, expected);

    // Later grabs of the same area, with other pixels on the screen, while the frame
    // is held.
    const QRect covered(area.x() + 20, area.y() + 10, 60, 40);
    QImage withPanel = expected;
    {
        QPainter painter(&withPanel);
        painter.fillRect(covered.translated(-area.topLeft()), QColor(0, 255, 0));
    }
    {
        SolidPanel panel(QColor(0, 255, 0), covered);
        panel.show();
        ASSERT_TRUE(shows(*reader, area, withPanel));
    }
    EXPECT_EQ(held, expected) << "a later grab wrote into the held frame";
    EXPECT_EQ(segmentsAdded(before).size(), 2u) << "the later grabs share one segment of their own";

    // A copy keeps the segment; the last one hands it back, and the grabber reuses
    // the segment it kept instead of making a third.
    QImage copy = held;
    held = QImage();
    EXPECT_EQ(segmentsAdded(before).size(), 2u);
    copy = QImage();
    const std::vector<QString> kept = segmentsAdded(before);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_NE(kept[0], heldSegment[0]);
    ASSERT_TRUE(shows(*reader, area, expected));
    EXPECT_EQ(segmentsAdded(before), kept);

    // A frame that outlives its grabber stays readable; its segment goes with it.
    held = grabNow(*reader, area);
    reader.reset();
    EXPECT_EQ(segmentsAdded(before), kept);
    EXPECT_EQ(held, expected);
    held = QImage();
    EXPECT_TRUE(segmentsAdded(before).empty());
}

// An idle application gives the frame memory back altogether: release() detaches the
// segment that prepare() readied, and the next grab reads into one made anew. A frame
// still held when the grabber releases keeps its pixels and its segment until it goes.
TEST_F(X11CaptureTest, ReleasingLetsTheSegmentGoAndTheNextGrabMakesOneAnew)
{
    const QRect area = pattern.geometry();
    const QImage expected = pattern.expected(area);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const auto before = sharedMemoryMappings();
    X11ScreenGrabber reader;

    ASSERT_TRUE(test::runTask(reader.prepare()));
    ASSERT_EQ(segmentsAdded(before).size(), 1u);
    test::runTask(reader.release());
    EXPECT_TRUE(segmentsAdded(before).empty()) << "the readied segment is still attached";
    EXPECT_FALSE(reader.usesSharedMemory());

    QImage held = grabNow(reader, screen);
    ASSERT_TRUE(reader.usesSharedMemory());
    const std::vector<QString> heldSegment = segmentsAdded(before);
    ASSERT_EQ(heldSegment.size(), 1u);
    EXPECT_EQ(held.copy(area), expected);

    test::runTask(reader.release());
    EXPECT_EQ(segmentsAdded(before), heldSegment) << "the held frame lost its segment";
    EXPECT_EQ(held.copy(area), expected);

    // Grabs after the release, with other pixels on the screen, read into a segment
    // of their own.
    const QRect covered(area.x() + 20, area.y() + 10, 60, 40);
    QImage withPanel = expected;
    {
        QPainter painter(&withPanel);
        painter.fillRect(covered.translated(-area.topLeft()), QColor(0, 0, 255));
    }
    {
        SolidPanel panel(QColor(0, 0, 255), covered);
        panel.show();
        ASSERT_TRUE(shows(reader, area, withPanel));
    }
    EXPECT_EQ(held.copy(area), expected) << "a grab after the release wrote into the held frame";
    EXPECT_EQ(segmentsAdded(before).size(), 2u);

    held = QImage();
    const std::vector<QString> kept = segmentsAdded(before);
    ASSERT_EQ(kept.size(), 1u) << "the held frame's segment outlived it";
    EXPECT_NE(kept[0], heldSegment[0]);
    EXPECT_TRUE(shows(reader, area, expected));
}

TEST_F(X11CaptureTest, AGrabOutsideTheRootFailsAndTheNextOneWorks)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    try {
        grabNow(grabber, QRect(screen.right() - 10, 0, 50, 50));
        FAIL() << "a grab beyond the root succeeded";
    } catch (const ScrylineError &error) {
        EXPECT_EQ(error.kind(), ScrylineError::Kind::captureFailed);
    }
    EXPECT_EQ(grabNow(grabber, pattern.geometry()), pattern.expected(pattern.geometry()));
}

TEST_F(X11CaptureTest, OurPanelIsAbsentFromTheFrameAndBackAfterwards)
{
    const QRect covered(350, 280, 80, 60);
    SolidPanel panel(QColor(255, 0, 255), covered);
    panel.show();
    ASSERT_TRUE(shows(grabber, covered, solid(covered.size(), QColor(255, 0, 255))));

    auto sharedGrabber = std::make_shared<X11ScreenGrabber>();
    ScreenCaptureService service(std::make_shared<X11ScreenPermission>(), sharedGrabber, std::make_shared<VisibleWindowHider>());
    const CapturedScreen captured = test::runTask(service.capture(primaryDisplay(), false));

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(captured.image.size(), screen.size());
    EXPECT_EQ(captured.contentRect, QRectF(QPointF(0, 0), QSizeF(screen.size())));
    EXPECT_EQ(captured.pointPixelScale, 1.0);
    EXPECT_EQ(captured.image.copy(pattern.geometry()), pattern.expected(pattern.geometry()));

    EXPECT_TRUE(panel.isVisible());
    EXPECT_TRUE(shows(grabber, covered, solid(covered.size(), QColor(255, 0, 255))));
}

TEST_F(X11CaptureTest, ADisplayThatDoesNotExistIsUnavailable)
{
    ScreenCaptureService service(
        std::make_shared<X11ScreenPermission>(), std::make_shared<X11ScreenGrabber>(), VisibleWindowHider::shared());
    try {
        test::runTask(service.capture(0x1fffffff, true));
        FAIL() << "captured a display that does not exist";
    } catch (const ScrylineError &error) {
        EXPECT_EQ(error.kind(), ScrylineError::Kind::displayUnavailable);
    }
}

namespace {

// Claims a top panel of `height` pixels for the desktop, as a window manager does
// through _NET_WORKAREA; removed again on destruction.
class TopPanelWorkArea {
public:
    explicit TopPanelWorkArea(int height)
    {
        m_connection = xcb_connect(nullptr, nullptr);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const quint32 area[] = {0, quint32(height), quint32(screen.width()), quint32(screen.height() - height)};
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_root, atom("_NET_WORKAREA"), XCB_ATOM_CARDINAL, 32, 4, area);
        xcb_flush(m_connection);
    }
    ~TopPanelWorkArea()
    {
        xcb_delete_property(m_connection, m_root, atom("_NET_WORKAREA"));
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        xcb_disconnect(m_connection);
        test::spinUntil([] {
            const QScreen *screen = QGuiApplication::primaryScreen();
            return screen->availableGeometry() == screen->geometry();
        });
    }
    TopPanelWorkArea(const TopPanelWorkArea &) = delete;
    TopPanelWorkArea &operator=(const TopPanelWorkArea &) = delete;

private:
    xcb_atom_t atom(const char *name)
    {
        auto *reply = xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return result;
    }

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
};

} // namespace

TEST_F(X11CaptureTest, TheDesktopsTopPanelIsCroppedAway)
{
    TopPanelWorkArea workArea(40);
    const QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(test::spinUntil([&] { return screen->availableGeometry().top() == 40; }))
        << "the toolkit did not take up the work area";

    ScreenCaptureService service(
        std::make_shared<X11ScreenPermission>(), std::make_shared<X11ScreenGrabber>(), VisibleWindowHider::shared());
    LogRecorder log;
    const CapturedScreen cropped = test::runTask(service.capture(primaryDisplay(), true));
    const QRect full = screen->geometry();
    EXPECT_TRUE(log.messages(QStringLiteral("capture"))
                    .contains(QStringLiteral("Capture configured; scale=1.000000 pixelWidth=%1 pixelHeight=%2 cropped=true")
                                  .arg(full.width())
                                  .arg(full.height() - 40)));
    EXPECT_EQ(cropped.contentRect, QRectF(0, 40, full.width(), full.height() - 40));
    EXPECT_EQ(cropped.image.size(), QSize(full.width(), full.height() - 40));
    EXPECT_EQ(cropped.image.copy(pattern.geometry().translated(0, -40)), pattern.expected(pattern.geometry()));

    const CapturedScreen uncropped = test::runTask(service.capture(primaryDisplay(), false));
    EXPECT_EQ(uncropped.contentRect, QRectF(full));
}
