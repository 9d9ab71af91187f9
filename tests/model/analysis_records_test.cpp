/*
 * Checks the small records that describe an analysis run: the readiness state shown to the user
 * and the timings gathered along the way. Raw timings may hold any integer; clientMetrics() brings
 * them into range, and toJson() on the result writes what remains. The last test covers the two
 * static helpers for limiting a number and for turning a duration into whole milliseconds.
 */
#include "model/AnalysisRecords.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

using namespace scryline;
using namespace std::chrono_literals;

TEST(AnalysisRecords, ReadinessLabelsAndPillMoods)
{
    // Pausing changes the mood only when the state is ready, and the label stays "ready" even
    // then. Every other state asks for attention, paused or not.
    struct Row {
        ReadinessState state;
        bool paused;
        ReadinessPillMood mood;
        const char *label;
    } rows[] = {
        {ReadinessState::ready, false, ReadinessPillMood::ready, "ready"},
        {ReadinessState::ready, true, ReadinessPillMood::paused, "ready"},
        {ReadinessState::checking, false, ReadinessPillMood::attention, "needs attention"},
        {ReadinessState::needsPermission, true, ReadinessPillMood::attention, "needs attention"},
        {ReadinessState::needsService, false, ReadinessPillMood::attention, "needs attention"},
        {ReadinessState::invalidSettings, true, ReadinessPillMood::attention, "needs attention"},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(readinessPillMood(row.state, row.paused), row.mood) << int(row.state) << row.paused;
        EXPECT_EQ(label(row.state), QString::fromUtf8(row.label));
    }
}

TEST(AnalysisRecords, ClientMetricsAreCapped)
{
    // Durations are held to 0..60000, so -5 becomes 0 and 60001 becomes 60000. Pixel sizes are
    // capped at 20000, but a size of 0 is dropped rather than sent as 0.
    AnalysisTimings timings;
    timings.captureMS = -5;
    timings.ocrMS = 60001;
    timings.encodeMS = 60000;
    timings.clientMS = 17;
    timings.imagePixelWidth = 0;
    timings.imagePixelHeight = 30000;
    const ClientMetrics metrics = timings.clientMetrics();
    EXPECT_EQ(metrics,
        (ClientMetrics{.captureMS = 0, .ocrMS = 60000, .encodeMS = 60000, .clientMS = 17, .imagePixelWidth = std::nullopt,
            .imagePixelHeight = 20000}));
    // The absent width leaves no key at all in the JSON, not a null.
    EXPECT_EQ(metrics.toJson(),
        QJsonDocument::fromJson(
            R"({"capture_ms":0,"ocr_ms":60000,"encode_ms":60000,"client_ms":17,"image_pixel_height":20000})")
            .object());

    timings.imagePixelWidth = -1;
    timings.imagePixelHeight = 0;
    // QJsonObject returns its keys sorted, hence the alphabetical list. Both sizes are missing
    // because -1 and 0 each count as unknown.
    EXPECT_EQ(timings.clientMetrics().toJson().keys(), QStringList({"capture_ms", "client_ms", "encode_ms", "ocr_ms"}));
    timings.imagePixelWidth = 1024;
    timings.imagePixelHeight = 20000;
    EXPECT_EQ(timings.clientMetrics().imagePixelWidth, 1024);
    EXPECT_EQ(timings.clientMetrics().imagePixelHeight, 20000);
    EXPECT_TRUE(timings.clientMetrics().toJson().value("image_pixel_width").isDouble());

    // The values are given by position, so adding or reordering fields in AnalysisTimings affects
    // this line.
    EXPECT_EQ(AnalysisTimings(), (AnalysisTimings{0, 0, 0, 0, 0, 0, false}));
}

TEST(AnalysisRecords, ClampAndMilliseconds)
{
    EXPECT_EQ(AnalysisTimings::clamp(-1, 10), 0);
    EXPECT_EQ(AnalysisTimings::clamp(11, 10), 10);
    EXPECT_EQ(AnalysisTimings::clamp(7, 10), 7);

    // Part milliseconds are cut off, not rounded: 1999900 ns is 1.9999 ms and gives 1. Negative
    // durations give 0.
    EXPECT_EQ(AnalysisTimings::milliseconds(1999900ns), 1);
    EXPECT_EQ(AnalysisTimings::milliseconds(2500ms), 2500);
    EXPECT_EQ(AnalysisTimings::milliseconds(999us), 0);
    EXPECT_EQ(AnalysisTimings::milliseconds(-3ms), 0);
    EXPECT_EQ(AnalysisTimings::milliseconds(-1ns), 0);
}
