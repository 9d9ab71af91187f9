/*
 * Checks when a run goes out as recognised text and when as an image, and what each input mode
 * then implies. The first two tests give resolve() an analysis mode with an optional quality
 * record and look at the mode it picks. The last test starts from the input modes themselves and
 * checks which parts they send, how they are logged and when they count as an OCR fallback.
 */
#include "model/AnalysisInputMode.h"

#include <gtest/gtest.h>

#include <limits>

using namespace scryline;

TEST(AnalysisInputMode, ResolveThresholds)
{
    // NaN compares false with everything, so a rule phrased as "refuse when below 0.45" would let
    // it through. Its row expects image even with 1000 characters.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // In private mode text needs at least 40 characters and a mean confidence of at least 0.45,
    // both bounds included: {40, 0.45} gives text, while 39 characters or 0.449 gives image. A
    // missing record also gives image.
    struct Row {
        AnalysisMode mode;
        std::optional<RecognisedTextQuality> quality;
        AnalysisInputMode expected;
    } rows[] = {
        {AnalysisMode::hyperAccurate, RecognisedTextQuality{500, 0.99}, AnalysisInputMode::image},
        {AnalysisMode::hyperPrivate, std::nullopt, AnalysisInputMode::image},
        {AnalysisMode::hyperPrivate, RecognisedTextQuality{39, 0.9}, AnalysisInputMode::image},
        {AnalysisMode::hyperPrivate, RecognisedTextQuality{40, 0.45}, AnalysisInputMode::text},
        {AnalysisMode::hyperPrivate, RecognisedTextQuality{40, 0.449}, AnalysisInputMode::image},
        {AnalysisMode::hyperPrivate, RecognisedTextQuality{1000, 0.4499}, AnalysisInputMode::image},
        {AnalysisMode::hyperPrivate, RecognisedTextQuality{1000, nan}, AnalysisInputMode::image},
        {AnalysisMode::hyperPrivate, RecognisedTextQuality{0, 1.0}, AnalysisInputMode::image},
    };
    for (const auto &row : rows) {
        // Prints -1 for a missing record, because 0 is a real character count in the table.
        EXPECT_EQ(AnalysisInputRule::resolve(row.mode, row.quality), row.expected)
            << rawValue(row.mode).toStdString() << " " << (row.quality ? row.quality->charCount : -1);
    }
}

TEST(AnalysisInputMode, ResolveTakesAnySignalsRecord)
{
    // A local type unrelated to RecognisedTextQuality, so the calls compile only while resolve()
    // accepts other record types. The coverage of 0.1 does not keep 40 characters at 0.5 from
    // becoming text.
    struct Signals {
        int charCount;
        double meanConfidence;
        double textCoverage;
    };
    EXPECT_EQ(AnalysisInputRule::resolve(AnalysisMode::hyperPrivate, std::optional(Signals{40, 0.5, 0.1})),
        AnalysisInputMode::text);
    EXPECT_EQ(AnalysisInputRule::resolve(AnalysisMode::hyperPrivate, std::optional<Signals>()),
        AnalysisInputMode::image);
}

TEST(AnalysisInputMode, PartsAndFallback)
{
    struct Row {
        AnalysisInputMode mode;
        bool image;
        bool text;
        const char *label;
        // Image alone is a fallback in private mode; once text is sent too, it is not.
        bool fallbackWhenPrivate;
    } rows[] = {
        {AnalysisInputMode::image, true, false, "image", true},
        {AnalysisInputMode::text, false, true, "text", false},
        {AnalysisInputMode::textAndImage, true, true, "textAndImage", false},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(sendsImage(row.mode), row.image) << row.label;
        EXPECT_EQ(sendsText(row.mode), row.text) << row.label;
        EXPECT_EQ(logLabel(row.mode), QString::fromUtf8(row.label));
        EXPECT_EQ(isOCRFallback(row.mode, AnalysisMode::hyperPrivate), row.fallbackWhenPrivate) << row.label;
        EXPECT_FALSE(isOCRFallback(row.mode, AnalysisMode::hyperAccurate)) << row.label;
    }
    // A new mode makes this count fail, a reminder to give it a row above.
    EXPECT_EQ(allCases<AnalysisInputMode>().size(), 3u);
}
