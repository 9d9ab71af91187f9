/*
 * Pins down how legible the overlay's text colours are on its backgrounds. The arithmetic comes
 * first: luminance, the ratio of two luminances, and the mixing of a translucent fill with what
 * lies behind it. A reading then carries one ratio for the bare colour pair and one for the worst
 * backdrop, with a verdict against a minimum of 4.5. The background none has neither ratio and
 * does not count as below. The tests share no state, so they can run in any order.
 */
#include "ui/settings/OverlayContrast.h"

#include "base/EnumRaw.h"

#include <gtest/gtest.h>

#include <cmath>

namespace scryline {
namespace {

using Background = OverlayBackgroundStyle;
using Text = OverlayTextColor;

TEST(OverlayContrast, Arithmetic)
{
    EXPECT_DOUBLE_EQ(OverlayContrast::luminance(0x000000), 0.0);
    EXPECT_DOUBLE_EQ(OverlayContrast::luminance(0xFFFFFF), 1.0);
    // Each luminance gets 0.05 added before the division: (1.0 + 0.05) / (0.0 + 0.05) = 21, the
    // largest ratio there is.
    EXPECT_DOUBLE_EQ(OverlayContrast::ratio(1.0, 0.0), 21.0);
    EXPECT_DOUBLE_EQ(OverlayContrast::ratio(0.2, 0.7), OverlayContrast::ratio(0.7, 0.2));
    EXPECT_DOUBLE_EQ(OverlayContrast::ratio(0.3, 0.3), 1.0);

    // Graphite at 90 % over black and white; halves round away from zero.
    EXPECT_EQ(OverlayContrast::composite(0x1C1D1F, 0.9, 0x000000), 0x191A1Cu);
    // Red over white: 0x1C is 28, and 28 × 0.9 + 255 × 0.1 = 50.7, which rounds to 51, or 0x33.
    EXPECT_EQ(OverlayContrast::composite(0x1C1D1F, 0.9, 0xFFFFFF), 0x333435u);
    EXPECT_EQ(OverlayContrast::composite(0x010101, 0.5, 0x000000), 0x010101u);
    EXPECT_EQ(OverlayContrast::composite(0xABCDEF, 0.0, 0x123456), 0x123456u);
    EXPECT_EQ(OverlayContrast::composite(0xABCDEF, 1.0, 0x123456), 0xABCDEFu);
}

TEST(OverlayContrast, ReadingsAtTheThresholds)
{
    // pair does not depend on the opacity, worst does, and either one under 4.5 makes below true:
    // white on blue at 90 % has a pair of 4.75 but a worst of 4.00, so it is below.
    struct Case {
        Background background;
        Text text;
        double opacity;
        std::optional<double> pair;  // rounded to two decimals
        std::optional<double> worst; // rounded to two decimals
        bool below;
    };
    const Case cases[] = {
        {Background::graphite, Text::white, 90, 16.87, 12.48, false},
        {Background::slate, Text::white, 90, 2.69, 2.39, true},
        // Around 4.5:1: 60 % falls just under, 65 % clears it.
        {Background::graphite, Text::white, 60, 16.87, 4.47, true},
        {Background::graphite, Text::white, 65, 16.87, 5.26, false},
        {Background::graphite, Text::black, 100, 1.12, 1.12, true},
        {Background::blue, Text::white, 90, 4.75, 4.00, true},
        {Background::blue, Text::white, 100, 4.75, 4.75, false},
        {Background::light, Text::black, 100, 16.89, 16.89, false},
        // Opacity 0: the backing runs from black to white, so the text sits inside.
        {Background::light, Text::black, 0, 16.89, 1.0, true},
        // Out-of-range opacities are held to 0 … 100.
        {Background::graphite, Text::white, 250, 16.87, 16.87, false},
        {Background::graphite, Text::white, -5, 16.87, 1.0, true},
        {Background::none, Text::white, 90, std::nullopt, std::nullopt, false},
        {Background::none, Text::black, 0, std::nullopt, std::nullopt, false},
    };
    // Brings a ratio to the table's two decimals, so 4.469 becomes 447 / 100 and equals the
    // literal 4.47. A missing ratio stays missing and can match std::nullopt.
    auto rounded = [](std::optional<double> value) -> std::optional<double> {
        if (!value)
            return std::nullopt;
        return std::round(*value * 100) / 100;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(rawValue(c.background).toStdString() + "/" + rawValue(c.text).toStdString() + "/"
                     + std::to_string(c.opacity));
        const OverlayContrast::Reading reading = OverlayContrast::reading(c.background, c.text, c.opacity);
        EXPECT_EQ(rounded(reading.pairRatio), c.pair);
        EXPECT_EQ(rounded(reading.worstCaseRatio), c.worst);
        EXPECT_EQ(reading.isBelowMinimum(), c.below);
    }
}

TEST(OverlayContrast, EveryCombinationIsConsistent)
{
    for (Background background : allCases<Background>()) {
        for (Text text : allCases<Text>()) {
            for (double opacity : {0.0, 20.0, 55.0, 90.0, 100.0}) {
                const OverlayContrast::Reading reading = OverlayContrast::reading(background, text, opacity);
                if (background == Background::none) {
                    EXPECT_FALSE(reading.pairRatio || reading.worstCaseRatio);
                    continue;
                }
                // Fatal, because the lines after it dereference both ratios.
                ASSERT_TRUE(reading.pairRatio && reading.worstCaseRatio);
                EXPECT_GE(*reading.worstCaseRatio, 1.0);
                // At full opacity the backdrop cannot show through.
                if (opacity == 100.0) {
                    EXPECT_NEAR(*reading.worstCaseRatio, *reading.pairRatio, 1e-9);
                }
                EXPECT_EQ(reading.isBelowMinimum(), std::min(*reading.pairRatio, *reading.worstCaseRatio) < 4.5);
            }
        }
    }
}

TEST(OverlayContrast, ExactlyTheMinimumPasses)
{
    // The extra parentheses keep the macro from splitting its argument at the comma inside the
    // braces.
    EXPECT_FALSE((OverlayContrast::Reading{4.5, 4.5}.isBelowMinimum()));
    EXPECT_TRUE((OverlayContrast::Reading{4.5, 4.469}.isBelowMinimum()));
    // Without a pair ratio the reading is not below, even though 1.0 is far under the minimum.
    EXPECT_FALSE((OverlayContrast::Reading{std::nullopt, 1.0}.isBelowMinimum()));
}

TEST(OverlayContrast, PassingColoursJudgeTheOpaqueFill)
{
    // Order counts as well as content. Only the bare pair is judged: white on blue is in with
    // 4.75, although it falls below at 90 % opacity, and white on slate is out with 2.69.
    const std::pair<Background, QList<Text>> cases[] = {
        {Background::graphite, {Text::white, Text::mint, Text::amber}},
        {Background::slate, {Text::black}},
        {Background::blue, {Text::white}},
        {Background::light, {Text::black}},
        {Background::none, {}},
    };
    for (const auto &[background, passing] : cases) {
        SCOPED_TRACE(rawValue(background).toStdString());
        EXPECT_EQ(OverlayContrast::passingTextColors(background), passing);
    }
}

} // namespace
} // namespace scryline
