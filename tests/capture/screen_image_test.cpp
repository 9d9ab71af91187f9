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

TEST(ScreenImagePolicy, RecognitionEdge)
{
    struct Case {
        int pixelLongEdge;
        double scale;
        int expected;
    };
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
    const QColor left = result.pixelColor(250, 250);
    const QColor right = result.pixelColor(750, 250);
    EXPECT_GT(left.red(), 200);
    EXPECT_LT(left.blue(), 40);
    EXPECT_GT(right.blue(), 200);
    EXPECT_LT(right.red(), 40);
}

TEST(ScreenImageReducer, RecognitionCopyFollowsThePolicyEdge)
{
    const QImage retina = halvesImage(3024, 1964);
    EXPECT_EQ(ScreenImageReducer::recognitionCopy(retina, 2).size(), QSize(2268, 1473));

    const QImage plain = halvesImage(1920, 1080);
    EXPECT_EQ(ScreenImageReducer::recognitionCopy(plain, 1).constBits(), plain.constBits());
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
    QImage noisy(320, 200, QImage::Format_RGB32);
    for (int y = 0; y < noisy.height(); ++y) {
        for (int x = 0; x < noisy.width(); ++x)
            noisy.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * 5 + y * 71) % 256, (x * y) % 256));
    }
    const auto bytes = [&](double quality) { return ScreenImageReducer::encodeNow(noisy, 1024, quality).data; };
    EXPECT_EQ(bytes(1.7), bytes(1.0));
    EXPECT_EQ(bytes(-0.2), bytes(0.0));
    EXPECT_LT(bytes(0.0).size(), bytes(0.7).size());
    EXPECT_LT(bytes(0.7).size(), bytes(1.0).size());
}

TEST(ScreenImageReducer, AnImageThatCannotBeEncodedFailsTheCapture)
{
    LogRecorder log;
    try {
        ScreenImageReducer reducer;
        test::runTask(reducer.encode(QImage(), 1024, 0.7));
        FAIL() << "an empty image was encoded";
    } catch (const ScrylineError &error) {
        EXPECT_EQ(error.kind(), ScrylineError::Kind::captureFailed);
    }
    EXPECT_EQ(log.lines(), (std::vector<LogRecorder::Line>{
                               {QStringLiteral("capture"), LogLevel::Error, QStringLiteral("JPEG encoding failed")}}));
}
