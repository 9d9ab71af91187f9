#include "capture/ScreenTextExtractor.h"

#include "base/Log.h"
#include "model/ScrylineError.h"
#include "support/Async.h"
#include "support/FakeTextRecognizer.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QRegion>

#include <array>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace scryline;
using scryline::test::FakeTextRecognizer;
using scryline::test::runTask;

namespace {

class ScreenTextExtractorTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeTextRecognizer> recognizer = std::make_shared<FakeTextRecognizer>();
    test::ManualClock clock;
    ScreenTextExtractor extractor{recognizer, clock};
    LogRecorder log;

    static QImage whiteImage(int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::white);
        return image;
    }

    ScreenText extract(const QImage &image, double scale = 1, CancelToken token = {})
    {
        return runTask(extractor.extract(image, scale, token));
    }
};

} // namespace

TEST_F(ScreenTextExtractorTest, WeighsConfidenceByCharactersAndIgnoresWhiteSpaceFragments)
{
    recognizer->fragments = {
        TextFragment{QStringLiteral("abc"), 1.0, QRectF(0, 0, 0.5, 0.5)},
        TextFragment{QStringLiteral(" \t "), 0.9, QRectF(0, 0, 1, 1)}, // would cover everything
        TextFragment{QStringLiteral("d"), 0.5, QRectF(0.5, 0.5, 0.5, 0.5)},
    };

    const ScreenText text = extract(whiteImage(200, 100));

    // Each box covers a quarter of the 96 × 48 ink grid; the page is blank.
    const ScreenText expected{QStringLiteral("abc\nd"), false, ScreenTextSignals{5, 0.875, 0.5, 0}, 0};
    EXPECT_EQ(text, expected);
    EXPECT_EQ(log.lines(), (std::vector<LogRecorder::Line>{
                               {QStringLiteral("capture"), LogLevel::Default,
                                QStringLiteral("Screen text extracted; chars=5 fragments=2 ocrLongEdge=200 "
                                               "confidencePercent=88 coveragePercent=50 nonTextEnergyPercent=0 "
                                               "truncated=false durationMS=0")}}));
}

TEST_F(ScreenTextExtractorTest, NoTextIsASuccessWithZeros)
{
    QImage image = whiteImage(400, 300);
    QPainter(&image).fillRect(QRect(100, 100, 120, 80), Qt::black);

    const ScreenText text = extract(image);

    EXPECT_EQ(text.text, QString());
    EXPECT_FALSE(text.truncated);
    EXPECT_EQ(text.charCount(), 0);
    EXPECT_EQ(text.meanConfidence(), 0);
    EXPECT_EQ(text.textCoverage(), 0);
    EXPECT_GT(text.nonTextEnergy(), 0); // still measured: the rectangle's edges
    ASSERT_EQ(log.messages(QStringLiteral("capture")).size(), 1);
    EXPECT_TRUE(log.messages(QStringLiteral("capture")).front().startsWith(
        QStringLiteral("Screen text extracted; chars=0 fragments=0 ocrLongEdge=400 confidencePercent=0 coveragePercent=0 ")));
}

TEST_F(ScreenTextExtractorTest, RecognisesTheRecognitionCopy)
{
    struct Case {
        QSize capture;
        double scale;
        QSize recognised;
    } cases[] = {
        {QSize(3024, 1964), 2, QSize(2268, 1473)},
        {QSize(1920, 1080), 1, QSize(1920, 1080)}, // never enlarged
        {QSize(1920, 1080), 0, QSize(1920, 1080)},
    };
    for (const Case &c : cases) {
        log.clear();
        extract(whiteImage(c.capture.width(), c.capture.height()), c.scale);
        EXPECT_EQ(recognizer->lastImageSize(), c.recognised) << c.capture.width() << " @ " << c.scale;
        EXPECT_EQ(recognizer->lastImageFormat(), QImage::Format_Grayscale8) << c.capture.width() << " @ " << c.scale;
        ASSERT_EQ(log.messages(QStringLiteral("capture")).size(), 1);
        EXPECT_TRUE(log.messages(QStringLiteral("capture")).front().contains(
            QStringLiteral(" ocrLongEdge=%1 ").arg(c.recognised.width())));
    }
}

TEST_F(ScreenTextExtractorTest, AWindowsTitleBarIsReadApartFromThePage)
{
    // A dark bar over rows 0 … 19 of a light page, a light mark in it: the page is read
    // with the bar painted over in the page's ground, and the bar on a strip of its
    // own; what is read in the strip gives way to the window's title, first, and the
    // page's own first row follows as read.
    QImage image = whiteImage(200, 100);
    {
        QPainter painter(&image);
        painter.fillRect(QRect(0, 0, 200, 20), QColor(0x30, 0x30, 0x30));
        painter.fillRect(QRect(90, 6, 20, 8), Qt::white);
        painter.fillRect(QRect(10, 20, 1, 12), Qt::black); // a button's border touching the bar
    }
    const std::vector<WindowTitleBar> bars{{QStringLiteral("Notes Editor"), {QRectF(0, 0, 1, 0.2)}}};
    recognizer->answerFor = [](const QImage &read) {
        if (read.size() == QSize(200, 100))
            return std::vector<TextFragment>{TextFragment{QStringLiteral("Quit Save"), 0.9, QRectF(0.05, 0.2, 0.5, 0.12)}};
        // The strip: the bar's mark, read as letters.
        return std::vector<TextFragment>{TextFragment{QStringLiteral("N0tes"), 0.8, QRectF(0.1, 0.1, 0.5, 0.5)}};
    };

    const ScreenText text = runTask(extractor.extract(image, 1, {}, bars));

    EXPECT_EQ(text.text, QStringLiteral("Notes Editor\n\nQuit Save"));
    const std::vector<QImage> images = recognizer->images();
    ASSERT_EQ(images.size(), 2u);
    const QImage &page = images[0];
    ASSERT_EQ(page.size(), QSize(200, 100));
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 200; ++x)
            ASSERT_EQ(page.pixelColor(x, y), QColor(Qt::white)) << x << "," << y;
    }
    EXPECT_EQ(page.pixelColor(10, 20), QColor(Qt::black));
    // The strip holds the bar's pixels, its mark among them.
    const QImage &strip = images[1];
    EXPECT_EQ(strip.format(), QImage::Format_Grayscale8);
    EXPECT_GE(strip.width(), 200);
    int marks = 0;
    for (int y = 0; y < strip.height(); ++y) {
        for (int x = 0; x < strip.width(); ++x)
            marks += qGray(strip.pixel(x, y)) == 255 ? 1 : 0;
    }
    EXPECT_EQ(marks, 20 * 8);

    // Without bars the page is read once, as it is.
    recognizer->answerFor = nullptr;
    const size_t before = recognizer->images().size();
    extract(image);
    ASSERT_EQ(recognizer->images().size(), before + 1);
    EXPECT_EQ(recognizer->images().back().pixelColor(50, 10), QColor(0x30, 0x30, 0x30));
}

TEST_F(ScreenTextExtractorTest, ThePageIsReadWithEachWindowApart)
{
    // Two windows as the window system tells what of each shows, on a screen of two
    // pixels per point: the page is read with each window's area apart, in the pixels
    // of the copy read; the strips, and a page without that record, with none.
    const QImage image = whiteImage(4000, 2000);
    std::vector<WindowTitleBar> bars{{QStringLiteral("Lower"), {QRectF(0, 0, 0.5, 0.1)}},
                                     {QStringLiteral("Upper"), {QRectF(0.5, 0.2, 0.5, 0.1)}}};
    bars[0].windowParts = {QRectF(0, 0, 0.5, 0.2), QRectF(0, 0.2, 0.25, 0.8)};
    bars[1].windowParts = {QRectF(0.5, 0.2, 0.5, 0.8)};
    runTask(extractor.extract(image, 2, {}, bars));
    const QSize copy = recognizer->images().front().size();
    ASSERT_EQ(copy, QSize(3000, 1500));
    ASSERT_EQ(recognizer->apartAreas().size(), 1u);
    EXPECT_EQ(recognizer->apartAreas().front(), (std::vector<QRegion>{QRegion(0, 0, 1500, 300) + QRegion(0, 300, 750, 1200),
                                                                      QRegion(1500, 300, 1500, 1200)}));

    for (WindowTitleBar &bar : bars)
        bar.windowParts.clear();
    runTask(extractor.extract(image, 2, {}, bars));
    ASSERT_EQ(recognizer->apartAreas().size(), 2u);
    EXPECT_TRUE(recognizer->apartAreas().back().empty());
}

TEST_F(ScreenTextExtractorTest, ATitleWhoseLettersAPopupCutsThroughStandsFirstButCountsForNothingRead)
{
    // A dark bar over rows 0 … 19 with a row of light strokes in it (the title's
    // letters), and a pale tooltip whose top stands at row 10, over the strokes' lower
    // halves, reaching down over the page. On the bar's strip nothing is read sure
    // enough to keep: the window's title still comes first, then the page, then the
    // tooltip's words. What was read (the page and the tooltip) alone makes the mean
    // confidence.
    QImage image = whiteImage(200, 100);
    const QRect tip(30, 10, 90, 30);
    {
        QPainter painter(&image);
        painter.fillRect(QRect(0, 0, 200, 20), QColor(0x30, 0x30, 0x30));
        for (int x = 40; x < 110; x += 3)
            painter.fillRect(QRect(x, 4, 1, 11), Qt::white);
        painter.fillRect(tip, QColor(0xff, 0xff, 0xe1));
    }
    const QSizeF size = image.size();
    const QRectF tipBox(tip.x() / size.width(), tip.y() / size.height(), tip.width() / size.width(),
                        tip.height() / size.height());
    WindowTitleBar bar{QStringLiteral("Notes Editor"), {}};
    for (const QRect &part : QRegion(0, 0, 200, 20).subtracted(QRegion(tip)))
        bar.visibleParts.emplace_back(part.x() / size.width(), part.y() / size.height(), part.width() / size.width(),
                                      part.height() / size.height());
    const std::vector<WindowTitleBar> bars{bar, WindowTitleBar{{}, {tipBox}, true, true}};
    std::atomic<int> read{0};
    recognizer->answerFor = [&read](const QImage &) {
        switch (read++) {
        case 0: // the page
            return std::vector<TextFragment>{TextFragment{QStringLiteral("page words"), 0.9, QRectF(0.05, 0.6, 0.5, 0.12)}};
        case 1: // the bar's strip: the upper halves of the letters, too unsure to keep
            return std::vector<TextFragment>{TextFragment{QStringLiteral("lnv"), 0.1, QRectF(0.2, 0.3, 0.3, 0.3)}};
        default: // the tooltip's strip
            return std::vector<TextFragment>{TextFragment{QStringLiteral("Tooltip"), 0.7, QRectF(0.3, 0.3, 0.4, 0.3)}};
        }
    };

    const ScreenText text = runTask(extractor.extract(image, 1, {}, bars));

    EXPECT_EQ(read.load(), 3);
    EXPECT_EQ(text.text, QStringLiteral("Notes Editor\n\npage words\n\nTooltip"));
    EXPECT_DOUBLE_EQ(text.meanConfidence(), (0.9 * 10 + 0.7 * 7) / 17);
}

TEST_F(ScreenTextExtractorTest, ABarWhoseTitleCouldNotBeReadKeepsWhatItShowed)
{
    const std::vector<WindowTitleBar> bars{{QString(), {QRectF(0, 0, 1, 0.2)}, false}};
    QImage image = whiteImage(200, 100);
    QPainter(&image).fillRect(QRect(90, 6, 20, 8), Qt::black);
    recognizer->answerFor = [](const QImage &read) {
        if (read.size() == QSize(200, 100))
            return std::vector<TextFragment>{TextFragment{QStringLiteral("page"), 0.9, QRectF(0.05, 0.5, 0.5, 0.12)}};
        return std::vector<TextFragment>{TextFragment{QStringLiteral("Fenster"), 0.9, QRectF(0.1, 0.1, 0.5, 0.5)}};
    };
    EXPECT_EQ(runTask(extractor.extract(image, 1, {}, bars)).text, QStringLiteral("Fenster\n\npage"));
}

TEST_F(ScreenTextExtractorTest, FlagsATruncatedTranscriptAndCountsItsCharacters)
{
    for (int i = 0; i < 400; ++i)
        recognizer->fragments.push_back(TextFragment{QStringLiteral("line %1 ").arg(i) + QString(40, QLatin1Char('x')),
                                                     0.9, QRectF(0, i * 0.0025, 0.5, 0.002)});

    const ScreenText text = extract(whiteImage(400, 300));

    EXPECT_TRUE(text.truncated);
    EXPECT_EQ(text.charCount(), 12000);
    EXPECT_TRUE(text.text.contains(QStringLiteral(" characters omitted \u2026]")));
    ASSERT_EQ(log.messages(QStringLiteral("capture")).size(), 1);
    EXPECT_TRUE(log.messages(QStringLiteral("capture")).front().contains(QStringLiteral(" chars=12000 fragments=400 ")));
    EXPECT_TRUE(log.messages(QStringLiteral("capture")).front().contains(QStringLiteral(" truncated=true ")));
}

TEST_F(ScreenTextExtractorTest, RecogniserFailureBecomesCaptureFailed)
{
    recognizer->behaviour = FakeTextRecognizer::Behaviour::fail;
    try {
        extract(whiteImage(200, 100));
        FAIL() << "extraction succeeded";
    } catch (const ScrylineError &error) {
        EXPECT_EQ(error.kind(), ScrylineError::Kind::captureFailed);
    }
    EXPECT_EQ(log.lines(), (std::vector<LogRecorder::Line>{
                               {QStringLiteral("capture"), LogLevel::Error, QStringLiteral("Text recognition failed")}}));
}

TEST_F(ScreenTextExtractorTest, CancellationStaysCancellationAndLogsNothing)
{
    enum class When { before, during, after };
    for (When when : {When::before, When::during, When::after}) {
        recognizer->calls = 0;
        recognizer->started = false;
        log.clear();
        CancelToken token;
        std::thread canceller;
        switch (when) {
        case When::before:
            token.cancel();
            break;
        case When::during:
            recognizer->behaviour = FakeTextRecognizer::Behaviour::waitForCancelling;
            canceller = std::thread([&] {
                while (!recognizer->started)
                    std::this_thread::yield();
                token.cancel();
            });
            break;
        case When::after:
            recognizer->behaviour = FakeTextRecognizer::Behaviour::answer;
            recognizer->fragments = {TextFragment{QStringLiteral("text"), 0.9, QRectF(0, 0, 0.5, 0.1)}};
            recognizer->beforeAnswer = [token] { token.cancel(); };
            break;
        }

        EXPECT_THROW(extract(whiteImage(200, 100), 1, token), CancellationError) << int(when);
        if (canceller.joinable())
            canceller.join();
        EXPECT_EQ(recognizer->calls, when == When::before ? 0 : 1) << int(when);
        EXPECT_TRUE(log.lines().empty()) << int(when);
        recognizer->beforeAnswer = nullptr;
    }
}

TEST(ScreenTextExtractorDuration, TimesTheWholeExtractionInWholeMilliseconds)
{
    // Moves by `step` at each reading: the extraction reads it when it starts and once
    // its signals are complete.
    class SteppingClock final : public Clock {
    public:
        explicit SteppingClock(Duration step) : m_step(step) {}
        Instant now() const override { return m_step * m_readings++; }
        QCoro::Task<void> sleep(Duration, CancelToken) override { co_return; }

    private:
        Duration m_step;
        mutable int m_readings = 0;
    };
    using namespace std::chrono_literals;
    struct Case {
        Duration elapsed;
        qint64 durationMS;
    } cases[] = {{1234ms + 999us, 1234}, {999us, 0}, {-5ms, 0}};
    for (const Case &c : cases) {
        auto recognizer = std::make_shared<FakeTextRecognizer>();
        recognizer->fragments = {TextFragment{QStringLiteral("text"), 0.9, QRectF(0, 0, 0.5, 0.1)}};
        const SteppingClock clock(c.elapsed);
        ScreenTextExtractor extractor(recognizer, clock);
        QImage image(200, 100, QImage::Format_RGB32);
        image.fill(Qt::white);
        LogRecorder log;

        const ScreenText text = runTask(extractor.extract(image, 1));

        EXPECT_EQ(text.durationMS, c.durationMS) << c.elapsed.count();
        ASSERT_EQ(log.messages(QStringLiteral("capture")).size(), 1);
        EXPECT_TRUE(log.messages(QStringLiteral("capture"))
                        .front()
                        .endsWith(QStringLiteral(" durationMS=%1").arg(c.durationMS)))
            << c.elapsed.count();
    }
}

// The extractor's owner may let it go while an extraction is under way; the
// extraction still completes with its text, its duration and its log line.
TEST(ScreenTextExtractorLifetime, AnExtractionOutlivesItsExtractor)
{
    using namespace std::chrono_literals;
    auto recognizer = std::make_shared<FakeTextRecognizer>();
    recognizer->fragments = {TextFragment{QStringLiteral("text"), 0.9, QRectF(0, 0, 0.5, 0.1)}};
    std::atomic<bool> released{false};
    recognizer->beforeAnswer = [&] {
        while (!released)
            std::this_thread::sleep_for(1ms);
    };
    test::ManualClock clock;
    auto extractor = std::make_unique<ScreenTextExtractor>(recognizer, clock);
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    LogRecorder log;

    QCoro::Task<ScreenText> extraction = extractor->extract(image, 1);
    clock.advance(40ms);
    extractor.reset();
    // Whatever takes the extractor's memory next scribbles over it, as an allocator
    // reusing the block would.
    std::vector<std::unique_ptr<std::array<unsigned char, sizeof(ScreenTextExtractor)>>> scribbles;
    for (int i = 0; i < 8; ++i) {
        scribbles.push_back(std::make_unique<std::array<unsigned char, sizeof(ScreenTextExtractor)>>());
        scribbles.back()->fill(0xA5);
    }
    released = true;

    const ScreenText text = runTask(std::move(extraction));
    EXPECT_EQ(text.text, QStringLiteral("text"));
    EXPECT_EQ(text.durationMS, 40);
    EXPECT_EQ(log.messages(QStringLiteral("capture")).size(), 1);
}

// The recognition runs for seconds on its smaller copy; the full-size frame it was
// handed must not stay resident meanwhile.
TEST(ScreenTextExtractorMemory, TheHandedFrameIsLetGoBeforeTheRecognitionRuns)
{
    auto recognizer = std::make_shared<FakeTextRecognizer>();
    test::ManualClock clock;
    ScreenTextExtractor extractor(recognizer, clock);
    QImage frame(2880, 1800, QImage::Format_RGB32); // recognised from a 2160-pixel copy
    frame.fill(Qt::white);
    const QImage probe = frame; // the caller's view of the same pixels
    std::atomic<bool> callerHoldsTheOnlyReference{false};
    recognizer->beforeAnswer = [&] { callerHoldsTheOnlyReference = probe.isDetached(); };

    runTask(extractor.extract(std::move(frame), 2));
    EXPECT_EQ(recognizer->lastImageSize(), QSize(2160, 1350));
    // Made grey from the frame, a quarter of a colour copy's 11 MB.
    EXPECT_EQ(recognizer->lastImageFormat(), QImage::Format_Grayscale8);
    EXPECT_TRUE(callerHoldsTheOnlyReference.load());
}

TEST(ScreenTextExtractorConfidence, WeighsEachFragmentByItsCharacters)
{
    struct Case {
        const char *name;
        std::vector<TextFragment> fragments;
        double mean;
    } cases[] = {
        {"nothing", {}, 0},
        {"only empty texts", {TextFragment{QString(), 0.9, {}}}, 0},
        {"three characters and one", {TextFragment{QStringLiteral("abc"), 1.0, {}}, TextFragment{QStringLiteral("d"), 0.5, {}}}, 0.875},
        {"an emoji is one character",
         {TextFragment{QStringLiteral("\U0001F469\u200D\U0001F4BB"), 1.0, {}}, TextFragment{QStringLiteral("ab"), 0.25, {}}},
         0.5},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(ScreenTextExtractor::meanConfidence(c.fragments), c.mean) << c.name;
}
