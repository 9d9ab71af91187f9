#include "service/AnalysisTelemetry.h"

#include "base/Log.h"

#include <gtest/gtest.h>

namespace scryline {
namespace {

AnalysisTimings sampleTimings()
{
    return AnalysisTimings{.captureMS = 41, .ocrMS = 230, .encodeMS = 17, .clientMS = 9999, .imagePixelWidth = 1024,
        .imagePixelHeight = 640, .ocrFallback = true};
}

TEST(AnalysisTelemetryTest, LogsOneLineWithTheTextBucketAndExactFigures)
{
    LogRecorder recorder;
    AnalysisTelemetry::make(sampleTimings(), 1800, 2312, AnalysisInputMode::textAndImage, 1499, false).log();
    AnalysisTelemetry::make(AnalysisTimings{}, 0, 5, AnalysisInputMode::image, 0, true).log();
    const auto lines = recorder.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].category, QStringLiteral("timing"));
    EXPECT_EQ(lines[0].level, LogLevel::Default);
    // The timings' client total (9999) is not part of the line.
    EXPECT_EQ(lines[0].message,
        QStringLiteral("Analysis timing; captureMS=41 ocrMS=230 encodeMS=17 networkMS=1800 totalMS=2312 "
                       "inputMode=textAndImage screenTextCharsBucket=1000 imagePixelWidth=1024 imagePixelHeight=640 "
                       "ocrFallback=true sloExceeded=false"));
    EXPECT_EQ(lines[1].message,
        QStringLiteral("Analysis timing; captureMS=0 ocrMS=0 encodeMS=0 networkMS=0 totalMS=5 inputMode=image "
                       "screenTextCharsBucket=0 imagePixelWidth=0 imagePixelHeight=0 ocrFallback=false sloExceeded=true"));
}

TEST(AnalysisTelemetryTest, EqualityCoversEveryField)
{
    const auto make = [](bool sloExceeded) {
        return AnalysisTelemetry::make(sampleTimings(), 1800, 2312, AnalysisInputMode::text, 700, sloExceeded);
    };
    EXPECT_EQ(make(false), make(false));
    EXPECT_NE(make(false), make(true));
    AnalysisTelemetry other = make(false);
    other.screenTextChars = 701;
    EXPECT_NE(other, make(false));
}

} // namespace
} // namespace scryline
