/*
 * Checks the option enums behind the settings and results: their raw strings, their labels and the
 * values derived from them. Raw strings are for storage and are matched exactly, while labels are
 * for display and may differ freely from the enumerator names. Most checks walk allCases(), so
 * they depend on its order as well as its contents. The later tests cover layout and drawing: the
 * overlay grid, the palette and whether a point lies in a hot corner.
 */
#include "model/Options.h"

#include <gtest/gtest.h>

using namespace scryline;

namespace {

// Lists the raw strings in the order allCases() gives them, so one comparison covers spelling,
// completeness and order together.
template <typename E>
QStringList rawValues()
{
    QStringList values;
    for (const E value : allCases<E>())
        values << rawValue(value);
    return values;
}

// Turns each value into its raw string and back. enumFromRaw() returns an optional, and an empty
// one never equals a plain value, so an unrecognised string fails here too.
template <typename E>
void expectRoundTrip()
{
    for (const E value : allCases<E>())
        EXPECT_EQ(enumFromRaw<E>(rawValue(value)), value) << rawValue(value).toStdString();
}

} // namespace

TEST(Options, RawValuesInDeclarationOrder)
{
    // Settings JSON stores these strings, not the enumerator names. Changing a preset's spelling,
    // for example, would make settings already saved fail to decode.
    EXPECT_EQ(rawValues<Preset>(), QStringList({"mcq", "summary", "custom", "leetcode"}));
    EXPECT_EQ(rawValues<ResultKind>(), QStringList({"choice", "answers", "text", "leetcode"}));
    EXPECT_EQ(rawValues<LeetCodeAnswerStatus>(), QStringList({"memory_validated", "live_unvalidated"}));
    EXPECT_EQ(rawValues<AnalysisMode>(), QStringList({"hyperPrivate", "hyperAccurate"}));
    EXPECT_EQ(rawValues<ActivationMode>(), QStringList({"corner", "hotkey"}));
    EXPECT_EQ(rawValues<DeliveryMode>(), QStringList({"screen", "clipboard", "both"}));
    EXPECT_EQ(rawValues<OverlayPosition>(),
        QStringList({"topLeft", "topCenter", "topRight", "middleLeft", "middleCenter", "middleRight", "bottomLeft",
            "bottomCenter", "bottomRight"}));
    EXPECT_EQ(rawValues<OverlayBackgroundStyle>(), QStringList({"graphite", "slate", "blue", "light", "none"}));
    EXPECT_EQ(rawValues<OverlayTextColor>(), QStringList({"white", "black", "mint", "amber"}));
    EXPECT_EQ(rawValues<OverlayTextSize>(), QStringList({"small", "medium", "large"}));
    EXPECT_EQ(rawValues<ScreenCorner>(), QStringList({"topLeft", "topRight", "bottomLeft", "bottomRight"}));

    expectRoundTrip<Preset>();
    expectRoundTrip<ResultKind>();
    expectRoundTrip<LeetCodeAnswerStatus>();
    expectRoundTrip<OverlayPosition>();
    expectRoundTrip<ScreenCorner>();
}

TEST(Options, RawValueMatchingIsExact)
{
    // Matching neither trims nor ignores case. "leetCode" is the enumerator's name but not its raw
    // value "leetcode", so it is refused like an unknown word.
    for (const char *raw : {"leetCode", "", "LEETCODE", " leetcode", "leetcode ", "interview"})
        EXPECT_EQ(enumFromRaw<Preset>(QString::fromUtf8(raw)), std::nullopt) << raw;
    EXPECT_EQ(enumFromRaw<ResultKind>(u"answers"), ResultKind::answers);
    EXPECT_EQ(enumFromRaw<OverlayBackgroundStyle>(u"Glass"), std::nullopt);
}

TEST(Options, LabelsAndDerivedValues)
{
    // Ties each preset to the kind of result it yields. The mapping is not one to one: summary and
    // custom both give text.
    struct PresetRow {
        Preset preset;
        const char *label;
        ResultKind kind;
    };
    for (const auto &row : {PresetRow{Preset::mcq, "Multiple Choice", ResultKind::choice},
             PresetRow{Preset::summary, "Screen Summary", ResultKind::text},
             PresetRow{Preset::custom, "Custom Prompt", ResultKind::text},
             PresetRow{Preset::leetCode, "LeetCode", ResultKind::leetCode}}) {
        EXPECT_EQ(label(row.preset), QString::fromUtf8(row.label));
        EXPECT_EQ(resultKind(row.preset), row.kind) << row.label;
    }

    // The two flags are independent, and the mode "both" must set each of them, so neither
    // function may test for a single enumerator.
    struct DeliveryRow {
        DeliveryMode mode;
        const char *label;
        bool shows;
        bool copies;
    };
    for (const auto &row : {DeliveryRow{DeliveryMode::screen, "Show on screen", true, false},
             DeliveryRow{DeliveryMode::clipboard, "Copy to clipboard", false, true},
             DeliveryRow{DeliveryMode::both, "Both", true, true}}) {
        EXPECT_EQ(label(row.mode), QString::fromUtf8(row.label));
        EXPECT_EQ(showsOnScreen(row.mode), row.shows) << row.label;
        EXPECT_EQ(copiesToClipboard(row.mode), row.copies) << row.label;
    }

    EXPECT_EQ(label(LeetCodeAnswerStatus::memoryValidated), "Locally checked");
    EXPECT_EQ(label(LeetCodeAnswerStatus::liveUnvalidated), "Live / Unvalidated");
    EXPECT_EQ(label(AnalysisMode::hyperPrivate), "Hyper Private");
    EXPECT_EQ(label(AnalysisMode::hyperAccurate), "Hyper Accurate");
    EXPECT_EQ(label(ActivationMode::corner), "Hot Corner");
    EXPECT_EQ(label(ActivationMode::hotkey), "Keyboard Shortcut");
    EXPECT_EQ(label(ScreenCorner::topLeft), "Top Left");
    EXPECT_EQ(label(ScreenCorner::bottomRight), "Bottom Right");

    // Collects labels in allCases() order. Two of them do not follow the enumerator name: light is
    // shown as "Paper" and none as "No background".
    QStringList backgroundLabels;
    for (const auto style : allCases<OverlayBackgroundStyle>())
        backgroundLabels << label(style);
    EXPECT_EQ(backgroundLabels, QStringList({"Graphite", "Slate", "Blue", "Paper", "No background"}));
    QStringList colourLabels;
    for (const auto textColor : allCases<OverlayTextColor>())
        colourLabels << label(textColor);
    EXPECT_EQ(colourLabels, QStringList({"White", "Black", "Mint", "Amber"}));
    QStringList sizeLabels;
    for (const auto size : allCases<OverlayTextSize>())
        sizeLabels << label(size);
    EXPECT_EQ(sizeLabels, QStringList({"Small", "Medium", "Large"}));

    // These sizes are exact in binary floating point, so plain equality is enough.
    EXPECT_EQ(pointSize(OverlayTextSize::small), 11.0);
    EXPECT_EQ(pointSize(OverlayTextSize::medium), 12.5);
    EXPECT_EQ(pointSize(OverlayTextSize::large), 15.0);
}

TEST(Options, OverlayPositionGridIsRowMajor)
{
    // Positions count along each row before moving down. The sixth, middleRight, has index 5,
    // which gives column 5 % 3 = 2 and row 5 / 3 = 1. Reordering the enum would therefore move
    // positions on the grid.
    int index = 0;
    for (const auto position : allCases<OverlayPosition>()) {
        EXPECT_EQ(horizontalIndex(position), index % 3) << rawValue(position).toStdString();
        EXPECT_EQ(verticalIndex(position), index / 3) << rawValue(position).toStdString();
        ++index;
    }
    // Makes sure the loop saw the full grid; with an empty list the checks inside would pass
    // without testing anything.
    EXPECT_EQ(index, 9);
}

TEST(Options, PaletteColours)
{
    const QColor graphite = OverlayPalette::color(0x1C1D1F);
    EXPECT_EQ(graphite, QColor(0x1C, 0x1D, 0x1F));
    EXPECT_EQ(graphite.alphaF(), 1.0f);
    // Only the low 24 bits are used. The top byte 0xAB is dropped rather than read as alpha, so
    // the colour stays opaque.
    EXPECT_EQ(OverlayPalette::color(0xAB2F6FDB), OverlayPalette::color(0x2F6FDB));

    // The three functions must agree on each style: none has no panel, no hex value and no colour,
    // and every other style has all three. Callers must check the optional before using a fill.
    for (const auto style : allCases<OverlayBackgroundStyle>()) {
        const bool isNone = style == OverlayBackgroundStyle::none;
        EXPECT_EQ(drawsPanelChrome(style), !isNone);
        EXPECT_EQ(fillHex(style).has_value(), !isNone);
        EXPECT_EQ(fill(style).has_value(), !isNone);
    }
    EXPECT_EQ(fillHex(OverlayBackgroundStyle::light), 0xF2F2F4u);
    EXPECT_EQ(fill(OverlayBackgroundStyle::blue), QColor(0x2F, 0x6F, 0xDB));
    EXPECT_EQ(colorHex(OverlayTextColor::black), 0x111111u);
    EXPECT_EQ(color(OverlayTextColor::amber), QColor(0xF5, 0xC4, 0x69));
    EXPECT_EQ(color(OverlayTextColor::mint), QColor(0x8F, 0xF0, 0xC2));
}

TEST(Options, HotCornerContainment)
{
    // A 1440 × 900 screen in Qt's y-down space: the top edge is y = 0.
    const QRectF frame(0, 0, 1440, 900);
    // The point must lie within size of both edges that meet at the corner, the limit included.
    // For topLeft and size 6, (6, 6) is inside and 6.5 on either axis is outside. For bottomRight
    // the limits are 1440 - 6 = 1434 and 900 - 6 = 894, so y = 893.5 misses.
    struct Row {
        ScreenCorner corner;
        QPointF point;
        double size;
        bool inside;
    } rows[] = {
        {ScreenCorner::topLeft, {6, 6}, 6, true},
        {ScreenCorner::topLeft, {6.5, 6}, 6, false},
        {ScreenCorner::topLeft, {6, 6.5}, 6, false},
        {ScreenCorner::bottomRight, {1434, 900}, 6, true},
        {ScreenCorner::bottomRight, {1434, 893.5}, 6, false},
        {ScreenCorner::bottomLeft, {-3, 903}, 6, true}, // beyond the frame on the corner's side
        {ScreenCorner::topRight, {1500, -20}, 6, true},
        {ScreenCorner::topRight, {6, 6}, 6, false},
        {ScreenCorner::bottomLeft, {0, 900}, 0, true}, // size 0: exactly on both edges
        {ScreenCorner::bottomLeft, {0.01, 900}, 0, false},
        {ScreenCorner::topRight, {1440, 0}, 0, true},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(contains(row.corner, row.point, frame, row.size), row.inside)
            << rawValue(row.corner).toStdString() << " " << row.point.x() << "," << row.point.y();
    }

    // A second screen that does not start at the origin.
    const QRectF right(1440, 100, 1000, 800);
    // This frame spans x 1440 to 2440 and y 100 to 900, so the top left zone ends at x = 1446 and
    // y = 106. A y of 3 lies above the screen and still counts, because the zone is open on its
    // outer side; an x of 1450 is too far in.
    EXPECT_TRUE(contains(ScreenCorner::topLeft, {1443, 103}, right, 6));
    EXPECT_TRUE(contains(ScreenCorner::topLeft, {1443, 3}, right, 6));
    EXPECT_FALSE(contains(ScreenCorner::topLeft, {1450, 103}, right, 6));
    // The far edges come from origin plus size: 1440 + 1000 and 100 + 800. The zone starts at y =
    // 894, so 893 is just outside although x is on the edge.
    EXPECT_TRUE(contains(ScreenCorner::bottomRight, {2440, 900}, right, 6));
    EXPECT_FALSE(contains(ScreenCorner::bottomRight, {2440, 893}, right, 6));
}
