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

// Whether grabs of `area` come to show a panel of `colour` over a part of it, with
// `expected` around the panel, while the panel is on the screen.
bool showsPanelOver(X11ScreenGrabber &grabber, const QRect &area, const QImage &expected, const QColor &colour)
{
    const QRect covered(area.x() + 20, area.y() + 10, 60, 40);
    QImage withPanel = expected;
    {
        QPainter painter(&withPanel);
        painter.fillRect(covered.translated(-area.topLeft()), colour);
    }
    SolidPanel panel(colour, covered);
    panel.show();
    return shows(grabber, area, withPanel);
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

// Through the readied segment, or in strips of a quarter megabyte (no segment
// readied, or none to be had): areas of one strip and of several, starting anywhere,
// come back whole and in place either way.
TEST_F(X11CaptureTest, BothTransfersReadTheSamePixels)
{
    const QRect window = pattern.geometry();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const int stripRows = int((qint64(256) << 10) / (qint64(screen.width()) * 4));
    ASSERT_LT(window.top() / stripRows, window.bottom() / stripRows) << "no seam of a whole-screen grab crosses the window";
    const QRect band(0, window.y() + 5, screen.width(), screen.height() - window.y() - 5);
    const QRect inBand = window.intersected(band);
    struct Case {
        const char *name;
        X11ScreenGrabber::Transfer transfer;
        bool prepared;
        bool sharedMemory;
    };
    const Case cases[] = {
        {"shared memory", X11ScreenGrabber::Transfer::sharedMemoryWhenOffered, true, true},
        {"strips, no segment readied", X11ScreenGrabber::Transfer::sharedMemoryWhenOffered, false, false},
        {"strips, plain GetImage", X11ScreenGrabber::Transfer::plainGetImage, true, false},
    };
    for (const Case &c : cases) {
        X11ScreenGrabber reader(c.transfer);
        if (c.prepared) {
            ASSERT_TRUE(test::runTask(reader.prepare())) << c.name;
        }
        // One pixel, a part at an offset with an odd width, the whole window (one
        // strip each); a band across the window starting inside it, and the whole
        // screen (several strips, a seam across the window).
        for (const QRect &area : {QRect(window.topLeft(), QSize(1, 1)), QRect(window.x() + 31, window.y() + 17, 77, 40), window}) {
            const QImage image = grabNow(reader, area);
            EXPECT_EQ(image.format(), QImage::Format_RGB32) << c.name;
            EXPECT_EQ(image, pattern.expected(area)) << c.name << " " << area.x() << "," << area.y();
        }
        EXPECT_EQ(grabNow(reader, band).copy(inBand.translated(-band.topLeft())), pattern.expected(inBand)) << c.name;
        EXPECT_EQ(grabNow(reader, screen).copy(window), pattern.expected(window)) << c.name;
        EXPECT_EQ(reader.usesSharedMemory(), c.sharedMemory) << c.name;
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
// and the next warm-up faults them in again. The warm-up readies memory, not a
// frame: it leaves out the pass that makes each pixel opaque.
TEST_F(X11CaptureTest, WarmingUpMakesTheSharedMemoryResidentAndAFrameLetGoGivesItBack)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const qint64 expectedKiB = (qint64(screen.width()) * screen.height() * 4 + 4095) / 4096 * 4;
    const auto before = sharedMemoryMappings();
    const auto added = [&before] {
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
    EXPECT_EQ(warmed.rowsMadeOpaque(), 0) << "the warm-up made pixels nobody uses opaque";

    QImage frame = grabNow(warmed, screen);
    EXPECT_EQ(warmed.rowsMadeOpaque(), screen.height());
    EXPECT_EQ(frame.copy(pattern.geometry()), pattern.expected(pattern.geometry()));
    ASSERT_EQ(added().size(), 1u) << "the capture read into the warmed segment";
    EXPECT_EQ(added()[0].residentKiB, expectedKiB);
    frame = QImage();
    ASSERT_EQ(added().size(), 1u);
    EXPECT_EQ(added()[0].residentKiB, 0) << "the pages of a frame let go are still held";

    ASSERT_TRUE(test::runTask(warmed.prepare()));
    ASSERT_EQ(added().size(), 1u);
    EXPECT_EQ(added()[0].residentKiB, expectedKiB);
    EXPECT_EQ(warmed.rowsMadeOpaque(), screen.height());
    EXPECT_EQ(grabNow(warmed, pattern.geometry()), pattern.expected(pattern.geometry()));
}

namespace {

// The addresses of the shared-memory segments attached now that were not in `before`.
// Read as they are: nothing but the test's own copies may hold a frame once its grab
// has returned.
std::vector<QString> segmentsAdded(const std::map<QString, Mapping> &before)
{
    std::vector<QString> added;
    for (const auto &[address, mapping] : sharedMemoryMappings()) {
        if (!before.contains(address))
            added.push_back(address);
    }
    return added;
}

// The range of this process's mapping that holds `address`; empty when none does.
QString mappingHolding(const void *address)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    const auto at = quintptr(address);
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QByteArray range = line.left(line.indexOf(' '));
        const qsizetype dash = range.indexOf('-');
        if (dash <= 0)
            continue;
        const quintptr start = range.left(dash).toULongLong(nullptr, 16);
        const quintptr end = range.mid(dash + 1).toULongLong(nullptr, 16);
        if (at >= start && at < end)
            return QString::fromLatin1(range);
    }
    return {};
}

} // namespace

// A frame read through shared memory is the segment itself, lent to the image: a
// frame still held keeps its pixels while later grabs run (they read in strips into
// memory of their own), and its segment is handed back once the frame and every copy
// of it are gone, also when the grabber went first.
TEST_F(X11CaptureTest, AHeldFrameKeepsItsSegmentUntilItsLastCopyGoes)
{
    const QRect area = pattern.geometry();
    const QImage expected = pattern.expected(area);
    const auto before = sharedMemoryMappings();
    auto reader = std::make_unique<X11ScreenGrabber>();
    ASSERT_TRUE(test::runTask(reader->prepare()));

    QImage held = grabNow(*reader, area);
    ASSERT_TRUE(reader->usesSharedMemory());
    const std::vector<QString> heldSegment = segmentsAdded(before);
    ASSERT_EQ(heldSegment.size(), 1u);
    EXPECT_EQ(held, expected);

    // Later grabs of the same area, with other pixels on the screen, while the frame
    // is held.
    ASSERT_TRUE(showsPanelOver(*reader, area, expected, QColor(0, 255, 0)));
    EXPECT_EQ(held, expected) << "a later grab wrote into the held frame";
    EXPECT_EQ(segmentsAdded(before), heldSegment) << "a grab made a segment of its own";

    // A copy keeps the segment; the last one hands it back, and the next grab reads
    // through it again.
    QImage copy = held;
    held = QImage();
    EXPECT_EQ(segmentsAdded(before), heldSegment);
    copy = QImage();
    held = grabNow(*reader, area);
    EXPECT_EQ(held, expected);
    EXPECT_EQ(segmentsAdded(before), heldSegment);
    EXPECT_EQ(mappingHolding(held.constBits()), heldSegment[0]) << "the grab did not read through the segment";

    // A frame that outlives its grabber stays readable; its segment goes with it.
    reader.reset();
    EXPECT_EQ(segmentsAdded(before), heldSegment);
    EXPECT_EQ(held, expected);
    held = QImage();
    EXPECT_TRUE(segmentsAdded(before).empty());
}

// An idle application gives the frame memory back altogether: release() detaches the
// segment that prepare() readied, and grabs until the next prepare() read in strips
// into memory that goes with each frame. A frame still held when the grabber releases
// keeps its pixels and its segment until it goes.
TEST_F(X11CaptureTest, ReleasingLetsTheSegmentGoAndLaterFramesTakeNoMemoryWithThem)
{
    const QRect area = pattern.geometry();
    const QImage expected = pattern.expected(area);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const auto before = sharedMemoryMappings();
    X11ScreenGrabber reader;

    ASSERT_TRUE(test::runTask(reader.prepare()));
    QImage held = grabNow(reader, screen);
    const std::vector<QString> heldSegment = segmentsAdded(before);
    ASSERT_EQ(heldSegment.size(), 1u);
    test::runTask(reader.release());
    EXPECT_EQ(segmentsAdded(before), heldSegment) << "the held frame lost its segment";
    EXPECT_FALSE(reader.usesSharedMemory());
    EXPECT_EQ(held.copy(area), expected);

    // Grabs after the release, with other pixels on the screen, read in strips.
    ASSERT_TRUE(showsPanelOver(reader, area, expected, QColor(0, 0, 255)));
    EXPECT_EQ(held.copy(area), expected) << "a grab after the release wrote into the held frame";
    held = QImage();
    EXPECT_TRUE(segmentsAdded(before).empty()) << "the held frame's segment outlived it";

    // A frame read in strips has memory of its own, gone with its last copy.
    QImage strips = grabNow(reader, screen);
    EXPECT_TRUE(segmentsAdded(before).empty()) << "a grab made a segment";
    EXPECT_EQ(strips.copy(area), expected);
    const void *pixels = strips.constBits();
    const QString range = mappingHolding(pixels);
    ASSERT_FALSE(range.isEmpty());
    QImage copy = strips;
    // Nothing but the caller's copies holds the frame once the grab has returned: no
    // event is let through, so a copy left in a finished background job would show.
    strips = QImage();
    EXPECT_EQ(mappingHolding(pixels), range);
    copy = QImage();
    EXPECT_NE(mappingHolding(pixels), range) << "the frame's memory outlived the frame";

    // The next prepare() readies a segment anew, and grabs read through it again.
    ASSERT_TRUE(test::runTask(reader.prepare()));
    EXPECT_EQ(segmentsAdded(before).size(), 1u);
    EXPECT_TRUE(reader.usesSharedMemory());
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
