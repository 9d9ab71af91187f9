/*
 * Checks the path from a captured frame to its two reduced forms: a JPEG bounded to 1024 pixels
 * and a grey copy for text recognition. The policy tests pin the edge lengths, and the reducer
 * tests check the size arithmetic, redrawing, grey conversion and encoding that work with such
 * edges. Synthetic images with known colours make sizes, channels and pixel differences
 * predictable. The tests that run encode also compare the whole recorded log, so an added or
 * reworded line fails them.
 */
#include "base/Log.h"
#include "capture/ScreenImagePolicy.h"
#include "capture/ScreenImageReducer.h"
#include "model/ScrylineError.h"
#include "support/Async.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include <cmath>
#include <limits>

using namespace scryline;

namespace {

// Left half red, right half blue: survives smoothing and JPEG well enough to tell
// the channels apart.
QImage halvesImage(int width, int height, QImage::Format format = QImage::Format_RGB32)
{
    // A QImage created by size starts with uninitialised pixels, so the two fills must cover it
    // all. The second takes the remaining width: an odd width of 333 splits into 166 and 167 with
    // no column left over.
    QImage image(width, height, format);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height, QColor(220, 20, 20));
    painter.fillRect(width / 2, 0, width - width / 2, height, QColor(20, 20, 220));
    return image;
}

QImage decodeJpeg(const QByteArray &data)
{
    QByteArray copy = data;
    QBuffer buffer(&copy);
    QImageReader reader(&buffer, "jpeg");
    return reader.read();
}

} // namespace

TEST(ScreenImagePolicy, JpegEdgeIs1024InEveryMode)
{
    EXPECT_EQ(ScreenImagePolicy::jpegLongEdgeFor(AnalysisMode::hyperPrivate), 1024);
    EXPECT_EQ(ScreenImagePolicy::jpegLongEdgeFor(AnalysisMode::hyperAccurate), 1024);
}

// The expected values follow from long edge / scale × 1.5, kept between 1600 and 3840 and then
// never above the source's own edge. 2048 at scale 2 gives 1536, raised to 1600; 6016 gives 4512,
// lowered to 3840; 1920 at scale 1 gives 2880, cut back to 1920.
TEST(ScreenImagePolicy, RecognitionEdge)
{
    struct Case {
        int pixelLongEdge;
        double scale;
        int expected;
    };
    // Ordered comparisons with NaN are false, so a guard written as scale <= 0 would let it
    // through; it needs its own case.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {3024, 2, 2268}, {2880, 2, 2160}, {2048, 2, 1600}, {5120, 2, 3840}, {6016, 2, 3840},
        {1920, 1, 1920}, {2560, 1, 2560}, {1024, 1, 1024}, {1920, 0, 1920},
        // A scale that is negative or not a number counts as 1.
        {1920, -2, 1920}, {1920, nan, 1920},
        // Nothing to recognise.
        {0, 2, 0}, {-5, 1, 0},
        // Halves round away from zero: 1601 / 2 × 1.5 = 1200.75 → bounded to 1600; 2135 / 2 × 1.5 = 1601.25.
        {2135, 2, 1601}, {2137, 2, 1603},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ScreenImagePolicy::ocrLongEdge(c.pixelLongEdge, c.scale), c.expected) << c.pixelLongEdge << " at " << c.scale;
}

TEST(ScreenImageReducer, TargetSize)
{
    struct Case {
        int width, height, longEdge;
        QSize expected;
    };
    // The shorter side shrinks by the same factor and is rounded: 1964 × 1024 / 3024 = 665.06
    // gives 665, and 5 × 5 / 10 = 2.5 gives 3. Sizes with a zero side come back unchanged.
    const Case cases[] = {
        {3024, 1964, 1024, {1024, 665}},
        {1920, 1080, 1024, {1024, 576}},
        {1080, 1920, 1024, {576, 1024}},
        {800, 600, 1024, {800, 600}},   // never enlarged
        {1024, 768, 1024, {1024, 768}}, // already at the edge
        {1025, 1, 1024, {1024, 1}},     // no side below 1
        {1, 1025, 1024, {1, 1024}},
        {10, 5, 4, {4, 2}},
        {10, 5, 5, {5, 3}},             // 2.5 rounds up, not to even
        {1920, 1080, 0, {1920, 1080}},  // an edge of 0 or below shrinks nothing
        {1920, 1080, -1, {1920, 1080}},
        {0, 1080, 1024, {0, 1080}},
        {1920, 0, 1024, {1920, 0}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ScreenImageReducer::targetSize(c.width, c.height, c.longEdge), c.expected)
            << c.width << "x" << c.height << " to " << c.longEdge;
}

TEST(ScreenImageReducer, ScaledReturnsTheSameImageWhenNothingShrinks)
{
    const QImage image = halvesImage(800, 600, QImage::Format_ARGB32);
    for (int longEdge : {1024, 800, 0}) {
        const QImage result = ScreenImageReducer::scaled(image, longEdge);
        // constBits leaves the pixels shared; bits on a non-const image could detach it, and the
        // addresses would then differ even without a redraw.
        EXPECT_EQ(result.constBits(), image.constBits()) << longEdge; // shared, not copied or redrawn
        EXPECT_EQ(result.format(), QImage::Format_ARGB32);
    }
}

TEST(ScreenImageReducer, ScaledRedrawsIntoOpaqueRgb32KeepingColours)
{
    QImage translucent = halvesImage(2000, 1000, QImage::Format_ARGB32);
    translucent.setPixelColor(0, 0, QColor(0, 0, 0, 0));
    const QImage result = ScreenImageReducer::scaled(translucent, 1000);
    EXPECT_EQ(result.size(), QSize(1000, 500));
    EXPECT_EQ(result.format(), QImage::Format_RGB32);
    EXPECT_FALSE(result.hasAlphaChannel());
    // Both samples sit in the middle of a half, 250 pixels from the seam at x = 500 where
    // smoothing blends the colours. The limits leave 20 levels of tolerance around 220 and 20, yet
    // swapped channels would fail.
    const QColor left = result.pixelColor(250, 250);
    const QColor right = result.pixelColor(750, 250);
    EXPECT_GT(left.red(), 200);
    EXPECT_LT(left.blue(), 40);
    EXPECT_GT(right.blue(), 200);
    EXPECT_LT(right.red(), 40);
}

TEST(ScreenImageReducer, RecognitionCopyIsGreyAtThePolicyEdge)
{
    const QImage retina = halvesImage(3024, 1964);
    const QImage shrunk = ScreenImageReducer::recognitionCopy(retina, 2);
    EXPECT_EQ(shrunk.size(), QSize(2268, 1473));
    EXPECT_EQ(shrunk.format(), QImage::Format_Grayscale8);

    // At scale 1 the edge stays 1920, so nothing shrinks but the format must still change. The
    // unscaled pixel must match Qt's own grey conversion exactly.
    const QImage plain = halvesImage(1920, 1080);
    const QImage converted = ScreenImageReducer::recognitionCopy(plain, 1);
    EXPECT_EQ(converted.size(), plain.size());
    EXPECT_EQ(converted.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(converted.pixel(10, 10), plain.convertToFormat(QImage::Format_Grayscale8).pixel(10, 10));
}

// The grey copy must read like the colour copy turned grey: the recogniser's accuracy
// was measured on that. Fine detail (one-pixel strokes, a checkerboard, a gradient)
// shows a wrong weight or a seam between the bands the colour is made in.
TEST(ScreenImageReducer, GreyScaledMatchesTheColourCopyTurnedGrey)
{
    const auto detailed = [](int width, int height, QImage::Format format) {
        QImage image(width, height, format);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const bool stroke = (x % 7 == 0) || (y % 11 == 0) || ((x / 3 + y / 3) % 2 == 0 && x < width / 3);
                // Red climbs from 0 to 255 while green falls, so exchanged channel weights would
                // change the grey. Dividing by width - 1 lets the last column reach 255, and the
                // minimum of 1 avoids a division by zero for a single column.
                const int shade = (x * 255) / std::max(1, width - 1);
                image.setPixelColor(x, y, stroke ? QColor(20, 30, 200) : QColor(shade, 255 - shade, 128));
            }
        }
        return image;
    };
    struct Case {
        QSize source;
        int longEdge;
        QImage::Format format;
    } cases[] = {
        {{2880, 1800}, 2160, QImage::Format_RGB32}, // a 2× display's frame at the policy edge
        {{1000, 333}, 750, QImage::Format_RGB32},   // rows that are no multiple of the bands
        {{640, 480}, 200, QImage::Format_RGB32},    // a large step
        {{300, 701}, 257, QImage::Format_ARGB32},   // tall, odd ratio, another format
        {{500, 90}, 499, QImage::Format_Grayscale8},
    };
    for (const Case &c : cases) {
        const QImage source = detailed(c.source.width(), c.source.height(), c.format);
        const QImage grey = ScreenImageReducer::greyScaled(source, c.longEdge);
        // The reference shrinks in colour first and converts afterwards, the order whose result
        // greyScaled has to reproduce.
        const QImage reference = ScreenImageReducer::scaled(source, c.longEdge).convertToFormat(QImage::Format_Grayscale8);
        ASSERT_EQ(grey.format(), QImage::Format_Grayscale8) << c.source.width();
        // The loop below indexes both images with the same x and y, so a size mismatch must end
        // the test before any row is read.
        ASSERT_EQ(grey.size(), reference.size()) << c.source.width();
        long long difference = 0;
        int largest = 0;
        for (int y = 0; y < grey.height(); ++y) {
            for (int x = 0; x < grey.width(); ++x) {
                const int step = std::abs(int(grey.constScanLine(y)[x]) - int(reference.constScanLine(y)[x]));
                difference += step;
                largest = std::max(largest, step);
            }
        }
        // The mean catches a small shift over the whole picture, as from a wrong weight; the
        // largest step catches a local fault that the mean would dilute. One row of 1350 that is
        // off by 100 adds only about 0.07 to the mean.
        const double mean = double(difference) / double(grey.width() * grey.height());
        EXPECT_LT(mean, 2.0) << c.source.width() << "x" << c.source.height() << " to " << c.longEdge;
        EXPECT_LE(largest, 24) << c.source.width() << "x" << c.source.height() << " to " << c.longEdge;
    }
}

TEST(ScreenImageReducer, GreyScaledOfNothingIsNothing)
{
    EXPECT_TRUE(ScreenImageReducer::greyScaled(QImage(), 100).isNull());
}

TEST(ScreenImageReducer, EncodeReportsTheReducedSize)
{
    struct Case {
        QSize capture;
        QSize expected;
    };
    const Case cases[] = {
        {{3024, 1964}, {1024, 665}},
        {{1920, 1080}, {1024, 576}},
        {{1080, 1920}, {576, 1024}},
        {{800, 600}, {800, 600}},
    };
    ScreenImageReducer reducer;
    for (const Case &c : cases) {
        LogRecorder log;
        const ReducedScreenImage reduced = test::runTask(reducer.encode(halvesImage(c.capture.width(), c.capture.height()),
            ScreenImagePolicy::jpegLongEdge, ScreenImagePolicy::jpegQuality));
        EXPECT_EQ(QSize(reduced.pixelWidth, reduced.pixelHeight), c.expected);
        const QImage decoded = decodeJpeg(reduced.data);
        ASSERT_FALSE(decoded.isNull());
        EXPECT_EQ(decoded.size(), c.expected);
        const QColor left = decoded.pixelColor(c.expected.width() / 4, c.expected.height() / 2);
        EXPECT_GT(left.red(), 180);
        EXPECT_LT(left.blue(), 60);

        // Integer division drops the remainder, so the logged size is rounded down to a multiple
        // of 8192: 20000 bytes give 16384, and fewer than 8192 give 0.
        const qint64 bucket = reduced.data.size() / 8192 * 8192;
        EXPECT_EQ(log.lines(), (std::vector<LogRecorder::Line>{{QStringLiteral("capture"), LogLevel::Debug,
                                   QStringLiteral("Capture reduced; pixelWidth=%1 pixelHeight=%2 jpegBytesBucket=%3")
                                       .arg(c.expected.width())
                                       .arg(c.expected.height())
                                       .arg(bucket)}}));
    }
}

TEST(ScreenImageReducer, QualityIsClampedToZeroToOne)
{
    // Noise-like detail makes the byte count depend clearly on the quality. The 1024 edge exceeds
    // the 320-pixel width, so no scaling interferes.
    QImage noisy(320, 200, QImage::Format_RGB32);
    for (int y = 0; y < noisy.height(); ++y) {
        for (int x = 0; x < noisy.width(); ++x)
            noisy.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * 5 + y * 71) % 256, (x * y) % 256));
    }
    const auto bytes = [&](double quality) { return ScreenImageReducer::encodeNow(noisy, 1024, quality).data; };
    EXPECT_EQ(bytes(1.7), bytes(1.0));
    EXPECT_EQ(bytes(-0.2), bytes(0.0));
    // The equalities above would also hold if the quality were ignored; the strictly growing sizes
    // rule that out.
    EXPECT_LT(bytes(0.0).size(), bytes(0.7).size());
    EXPECT_LT(bytes(0.7).size(), bytes(1.0).size());
}

TEST(ScreenImageReducer, AnImageThatCannotBeEncodedFailsTheCapture)
{
    LogRecorder log;
    try {
        ScreenImageReducer reducer;
        test::runTask(reducer.encode(QImage(), 1024, 0.7));
        // Reached only when encode returned normally. FAIL leaves the test function at once, so
        // the log check is then skipped.
        FAIL() << "an empty image was encoded";
    } catch (const ScrylineError &error) {
        EXPECT_EQ(error.kind(), ScrylineError::Kind::captureFailed);
    }
    EXPECT_EQ(log.lines(), (std::vector<LogRecorder::Line>{
                               {QStringLiteral("capture"), LogLevel::Error, QStringLiteral("JPEG encoding failed")}}));
}
