#include "capture/ScreenTextLayout.h"

#include "base/Text.h"

#include <gtest/gtest.h>

#include <QRegion>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <tuple>

using namespace scryline;
namespace Layout = scryline::ScreenTextLayout;
using Layout::LayoutLine;

namespace {

// One projection bin when the content is 200 u wide: bin edges are exact in binary.
constexpr double u = 1.0 / 256;

TextFragment fragment(const QString &text, double x, double y, double w, double h, double confidence = 0.9)
{
    return TextFragment{text, confidence, QRectF(x, y, w, h)};
}

LayoutLine line(const QString &text, double x, double y, double w, double h)
{
    return LayoutLine{text, QRectF(x, y, w, h)};
}

QStringList texts(const std::vector<LayoutLine> &lines)
{
    QStringList result;
    for (const LayoutLine &l : lines)
        result.append(l.text);
    return result;
}

} // namespace

namespace scryline {
void PrintTo(const TextFragment &fragment, std::ostream *out)
{
    *out << '"' << fragment.text.toStdString() << "\" " << fragment.confidence << " (" << fragment.box.x() << ", "
         << fragment.box.y() << ", " << fragment.box.width() << " x " << fragment.box.height() << ")"
         << (fragment.windowTitle ? " title" : "");
    if (fragment.layer != 0)
        *out << " layer " << fragment.layer;
}
} // namespace scryline

TEST(ScreenTextLayoutAcceptance, ConfidenceFloorAndContent)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        QString text;
        double confidence;
        bool kept;
    } cases[] = {
        {QStringLiteral("word"), 0.3, true},
        {QStringLiteral("word"), 0.2999, false},
        {QStringLiteral("word"), nan, false},
        {QStringLiteral("word"), 1.0, true},
        {QStringLiteral("?"), 0.9, true},
        {QStringLiteral("("), 0.9, true},
        {QStringLiteral("+ $ ."), 0.9, true},
        {QStringLiteral("{}[]<>%#@&*/=:;,-"), 0.9, true},
        {QStringLiteral("?.,:;()[]{}+-=/*<>%$#@&"), 0.9, true}, // every mark that may stand alone
        {QStringLiteral("\u2022"), 0.9, false}, // bullet
        {QStringLiteral("|"), 0.9, false},
        {QStringLiteral("\u2014"), 0.9, false}, // em dash
        {QStringLiteral("\u2192"), 0.9, false}, // arrow
        {QStringLiteral("_"), 0.9, false},
        {QStringLiteral("!"), 0.9, false},
        {QStringLiteral("?!"), 0.9, false},
        {QStringLiteral("\u2022 item"), 0.9, true},   // a letter anywhere carries it
        {QStringLiteral("\u0663"), 0.9, true},         // Arabic-Indic digit three
        {QStringLiteral("\u65E5\u672C"), 0.9, true},   // CJK letters
        {QStringLiteral("?\u0301"), 0.9, false},       // "?" with a combining mark is not "?"
        {QString(), 0.9, false},
        {QStringLiteral(" \t\n "), 0.9, false},
    };
    for (const Case &c : cases) {
        const auto kept = Layout::accepted({fragment(c.text, 0, 0, 0.1, 0.1, c.confidence)});
        EXPECT_EQ(kept.size(), c.kept ? 1u : 0u) << c.text.toStdString() << " @ " << c.confidence;
    }
}

TEST(ScreenTextLayoutAcceptance, TrimsTextAndKeepsConfidenceBoxAndOrder)
{
    const auto kept = Layout::accepted({
        fragment(QStringLiteral("  second  \n"), 0.5, 0.25, 0.125, 0.0625, 0.75),
        fragment(QStringLiteral("\u2192"), 0, 0, 0.1, 0.1),
        fragment(QStringLiteral("\tfirst"), 0, 0.5, 0.25, 0.125, 0.5),
    });
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0], fragment(QStringLiteral("second"), 0.5, 0.25, 0.125, 0.0625, 0.75));
    EXPECT_EQ(kept[1], fragment(QStringLiteral("first"), 0, 0.5, 0.25, 0.125, 0.5));
}

TEST(ScreenTextLayoutAcceptance, BoxesWithoutFiniteEdgesAreDropped)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char *name;
        QRectF box;
        bool kept;
    } cases[] = {
        {"x not a number", QRectF(nan, 0, 0.1, 0.1), false},
        {"y not a number", QRectF(0, nan, 0.1, 0.1), false},
        {"width infinite", QRectF(0, 0, inf, 0.1), false},
        {"height minus infinity", QRectF(0, 0, 0.1, -inf), false},
        {"right edge overflows", QRectF(1e308, 0, 1e308, 0.1), false},
        {"huge but finite", QRectF(-1e308, 0, 1, 0.1), true},
        {"empty box", QRectF(0.5, 0.5, 0, 0), true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Layout::accepted({fragment(QStringLiteral("word"), c.box.x(), c.box.y(), c.box.width(), c.box.height())}).size(),
                  c.kept ? 1u : 0u)
            << c.name;
}

TEST(ScreenTextLayoutAcceptance, TranscriptHoldsOnAnyCoordinates)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Enough rows on both sides of a gutter that the column detection runs, plus one
    // fragment with the coordinates of the case.
    const auto page = [](const TextFragment &odd) {
        std::vector<TextFragment> fragments;
        for (int i = 0; i < 8; ++i) {
            fragments.push_back(fragment(QStringLiteral("L%1").arg(i), 0, i * 0.1, 80.5 * u, 0.05));
            fragments.push_back(fragment(QStringLiteral("R%1").arg(i), 90.5 * u, i * 0.1, 109.5 * u, 0.05));
        }
        fragments.push_back(odd);
        return fragments;
    };
    const QString columns = QStringLiteral("L0\nL1\nL2\nL3\nL4\nL5\nL6\nL7\n\nR0\nR1\nR2\nR3\nR4\nR5\nR6\nR7");
    struct Case {
        const char *name;
        TextFragment odd;
        QString expected;
    } cases[] = {
        {"x not a number", fragment(QStringLiteral("odd"), nan, 0.9, 0.1, 0.05), columns},
        {"infinite width", fragment(QStringLiteral("odd"), 0, 0.9, inf, 0.05), columns},
        {"height not a number", fragment(QStringLiteral("odd"), 0, 0.9, 0.1, nan), columns},
        // Finite, but the extent of the page is then too wide to divide into bins: one
        // column, in reading order by rows.
        {"far to the left", fragment(QStringLiteral("odd"), -1e308, 0.9, 0.1, 0.05),
         QStringLiteral("L0 R0\nL1 R1\nL2 R2\nL3 R3\nL4 R4\nL5 R5\nL6 R6\nL7 R7\n\nodd")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Layout::transcript(page(c.odd)).text.toStdString(), c.expected.toStdString()) << c.name;

    const TextFragment far = fragment(QStringLiteral("far"), 1e308, 0.9, 0.1, 0.05);
    EXPECT_TRUE(Layout::transcript(page(far)).text.startsWith(QStringLiteral("L0 R0\nL1 R1\n"))) << "one column";
}

TEST(ScreenTextLayoutLines, SharesLineOnVerticalOverlap)
{
    struct Case {
        const char *name;
        QRectF a;
        QRectF b;
        bool shares;
    } cases[] = {
        {"overlap exactly half the smaller height", QRectF(0, 0, 1, 0.25), QRectF(0, 0.125, 1, 0.5), false},
        {"overlap over half the smaller height", QRectF(0, 0, 1, 0.25), QRectF(0, 0.0625, 1, 0.5), true},
        {"boxes that only touch", QRectF(0, 0, 1, 0.25), QRectF(0, 0.25, 1, 0.25), false},
        {"zero height inside a tall box", QRectF(0, 0.1, 1, 0), QRectF(0, 0, 1, 0.5), false},
        {"two zero heights at one y", QRectF(0, 0.1, 1, 0), QRectF(0.5, 0.1, 1, 0), false},
        {"far apart horizontally, same height", QRectF(0, 0, 0.1, 0.25), QRectF(0.9, 0, 0.1, 0.25), true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Layout::detail::sharesLine(c.a, c.b), c.shares) << c.name;
        EXPECT_EQ(Layout::detail::sharesLine(c.b, c.a), c.shares) << c.name << " (swapped)";
    }
}

TEST(ScreenTextLayoutLines, GroupsTopToBottomAndJoinsLeftToRight)
{
    const auto lines = Layout::groupIntoLines({
        fragment(QStringLiteral("world"), 0.25, 0.5, 0.25, 0.125),
        fragment(QStringLiteral("second"), 0.25, 0.03125, 0.25, 0.125),
        fragment(QStringLiteral("hello"), 0.0, 0.5, 0.25, 0.125),
        fragment(QStringLiteral("first"), 0.0, 0.0, 0.25, 0.125),
    });
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], line(QStringLiteral("first second"), 0, 0, 0.5, 0.15625));
    EXPECT_EQ(lines[1], line(QStringLiteral("hello world"), 0, 0.5, 0.5, 0.125));
    EXPECT_TRUE(Layout::groupIntoLines({}).empty());
}

TEST(ScreenTextLayoutLines, AWindowsTitleSharesItsLineWithNothing)
{
    // A lower window's title beside an upper window's page, and two windows' titles
    // side by side: each title a line of its own, where it stands by its top; the
    // words beside it form their line as if it were not there.
    TextFragment lower = fragment(QStringLiteral("Inventory Table"), 0.0, 0.25, 0.25, 0.0625);
    lower.windowTitle = true;
    TextFragment other = fragment(QStringLiteral("Another Window"), 0.5, 0.0, 0.25, 0.0625);
    other.windowTitle = true;
    const auto lines = Layout::groupIntoLines({
        fragment(QStringLiteral("No Item Status"), 0.3, 0.25, 0.3, 0.0625),
        lower,
        fragment(QStringLiteral("1 Open"), 0.625, 0.2578125, 0.125, 0.0625),
        fragment(QStringLiteral("left"), 0.0, 0.0, 0.25, 0.0625),
        other,
        fragment(QStringLiteral("below"), 0.0, 0.5, 0.25, 0.0625),
    });
    EXPECT_EQ(texts(lines), (QStringList{QStringLiteral("left"), QStringLiteral("Another Window"),
                                         QStringLiteral("Inventory Table"), QStringLiteral("No Item Status 1 Open"),
                                         QStringLiteral("below")}));
}

TEST(ScreenTextLayoutLines, ComparesWithTheUnionOfTheLineBeingBuilt)
{
    // "c" does not reach "a" at all, but overlaps the union of "a" and "b" by more
    // than half of its own height.
    const auto joined = Layout::groupIntoLines({
        fragment(QStringLiteral("a"), 0.0, 0.0, 0.125, 0.25),
        fragment(QStringLiteral("b"), 0.25, 0.0625, 0.125, 0.25),
        fragment(QStringLiteral("c"), 0.5, 0.25, 0.125, 0.0625 + 0.03125),
    });
    EXPECT_EQ(texts(joined), QStringList{QStringLiteral("a b c")});

    // A small fragment overlapping by exactly half of its own height stays apart.
    const auto apart = Layout::groupIntoLines({
        fragment(QStringLiteral("line"), 0.0, 0.0, 0.5, 0.5),
        fragment(QStringLiteral("sup"), 0.625, 0.375, 0.125, 0.25),
    });
    EXPECT_EQ(texts(apart), (QStringList{QStringLiteral("line"), QStringLiteral("sup")}));
}

TEST(ScreenTextLayoutLines, WideGapsBecomeThreeSpaces)
{
    // Two characters in 0.25 each: median character width 0.125, wide beyond 0.1875.
    struct Case {
        const char *name;
        std::vector<TextFragment> fragments;
        QString text;
    } cases[] = {
        {"gap of exactly 1.5 character widths",
         {fragment(QStringLiteral("ab"), 0, 0, 0.25, 0.1), fragment(QStringLiteral("cd"), 0.4375, 0, 0.25, 0.1)},
         QStringLiteral("ab cd")},
        {"gap over 1.5 character widths",
         {fragment(QStringLiteral("ab"), 0, 0, 0.25, 0.1), fragment(QStringLiteral("cd"), 0.5, 0, 0.25, 0.1)},
         QStringLiteral("ab   cd")},
        {"input order does not matter",
         {fragment(QStringLiteral("cd"), 0.5, 0, 0.25, 0.1), fragment(QStringLiteral("ab"), 0, 0, 0.25, 0.1)},
         QStringLiteral("ab   cd")},
        {"overlapping boxes",
         {fragment(QStringLiteral("ab"), 0, 0, 0.25, 0.1), fragment(QStringLiteral("cd"), 0.125, 0, 0.25, 0.1)},
         QStringLiteral("ab cd")},
        {"zero widths never give a wide gap",
         {fragment(QStringLiteral("ab"), 0, 0, 0, 0.1), fragment(QStringLiteral("cd"), 0.9, 0, 0, 0.1)},
         QStringLiteral("ab cd")},
        {"nothing", {}, QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Layout::join(c.fragments), c.text) << c.name;
    EXPECT_EQ(Layout::detail::medianCharacterWidth(cases[0].fragments), 0.125);
}

TEST(ScreenTextLayoutColumns, CutsAtQualifyingGutters)
{
    const auto tall = [](double left, double right) { return QRectF(QPointF(left, 0), QPointF(right, 1)); };
    struct Case {
        const char *name;
        std::vector<QRectF> boxes;
        std::vector<double> cuts;
    } cases[] = {
        {"a gutter of 8 bins does not qualify", {tall(0, 80.5 * u), tall(89.5 * u, 200 * u)}, {}},
        {"a gutter of 9 bins cuts at its centre", {tall(0, 80.5 * u), tall(90.5 * u, 200 * u)}, {85.5 * u}},
        {"a low heading across the gutter keeps it",
         {QRectF(0, 0, 200 * u, 0.1), QRectF(QPointF(0, 0.1), QPointF(80.5 * u, 1)),
          QRectF(QPointF(90.5 * u, 0.1), QPointF(200 * u, 1))},
         {85.5 * u}},
        {"a gap at the left edge", {QRectF(0, 0, 200 * u, 0.05), tall(30.5 * u, 200 * u)}, {}},
        {"a gap at the right edge", {QRectF(0, 0, 200 * u, 0.05), tall(0, 170.5 * u)}, {}},
        {"two gutters give two cuts",
         {tall(0, 50.5 * u), tall(70.5 * u, 120.5 * u), tall(140.5 * u, 200 * u)},
         {60.5 * u, 130.5 * u}},
        {"three gutters give none",
         {tall(0, 30.5 * u), tall(45.5 * u, 80.5 * u), tall(95.5 * u, 130.5 * u), tall(145.5 * u, 200 * u)},
         {}},
        {"no boxes", {}, {}},
        {"a box not a number", {tall(0, 80.5 * u), tall(90.5 * u, 200 * u), QRectF(std::nan(""), 0.5, 0.1, 0.1)}, {}},
        {"an infinitely wide box", {tall(0, 80.5 * u), tall(90.5 * u, 200 * u), QRectF(0, 0.5, HUGE_VAL, 0.1)}, {}},
        {"an extent beyond the largest number", {tall(-1e308, -1e308 + 1), tall(1e308, 1e308 + 1)}, {}},
        {"zero content height", {QRectF(0, 0.5, 80.5 * u, 0), QRectF(90.5 * u, 0.5, 109.5 * u, 0)}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Layout::detail::columnCuts(c.boxes), c.cuts) << c.name;
}

TEST(ScreenTextLayoutColumns, SplitsLinesByMiddles)
{
    const LayoutLine left = line(QStringLiteral("left"), 0, 0, 80.5 * u, 1);
    const LayoutLine right = line(QStringLiteral("right"), 90.5 * u, 0, 109.5 * u, 1);
    // Low lines inside the gutter (6.25 % of the height together) leave it a gutter.
    const LayoutLine onCut = line(QStringLiteral("on cut"), 84.5 * u, 0.25, 2 * u, 0.03125);
    const LayoutLine pastCut = line(QStringLiteral("past cut"), 84.75 * u, 0.5, 2 * u, 0.03125);

    const auto columns = Layout::splitIntoColumns({left, onCut, pastCut, right});
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(texts(columns[0]), (QStringList{QStringLiteral("left"), QStringLiteral("on cut")}));
    EXPECT_EQ(texts(columns[1]), (QStringList{QStringLiteral("past cut"), QStringLiteral("right")}));

    // Fewer than four lines are never split.
    EXPECT_EQ(Layout::splitIntoColumns({left, onCut, right}).size(), 1u);
}

TEST(ScreenTextLayoutColumns, DropsAnEmptyColumn)
{
    // The middle stretch is covered only by two low lines that reach into it from the
    // sides, so both gutters count but no middle falls between the cuts.
    const LayoutLine left = line(QStringLiteral("left"), 0, 0, 40.5 * u, 1);
    const LayoutLine fromLeft = line(QStringLiteral("from left"), 0, 0.1, 110.5 * u, 0.06);
    const LayoutLine fromRight = line(QStringLiteral("from right"), 100.5 * u, 0.5, 99.5 * u, 0.06);
    const LayoutLine right = line(QStringLiteral("right"), 160.5 * u, 0, 39.5 * u, 1);
    const std::vector<LayoutLine> lines{left, fromLeft, fromRight, right};

    ASSERT_EQ(Layout::detail::columnCuts({left.box, fromLeft.box, fromRight.box, right.box}).size(), 2u);
    const auto columns = Layout::splitIntoColumns(lines);
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(texts(columns[0]), (QStringList{QStringLiteral("left"), QStringLiteral("from left")}));
    EXPECT_EQ(texts(columns[1]), (QStringList{QStringLiteral("from right"), QStringLiteral("right")}));
}

TEST(ScreenTextLayoutColumns, CountsDistinctRows)
{
    EXPECT_EQ(Layout::detail::distinctRowCount({}), 0);
    EXPECT_EQ(Layout::detail::distinctRowCount({
                  fragment(QStringLiteral("a"), 0, 0, 0.1, 0.1),
                  fragment(QStringLiteral("b"), 0.5, 0.02, 0.1, 0.1),
                  fragment(QStringLiteral("c"), 0, 0.2, 0.1, 0.1),
              }),
              2);
}

TEST(ScreenTextLayoutTranscript, AlignedColumnsSplitOnlyFromEightRows)
{
    const auto page = [](int rows) {
        std::vector<TextFragment> fragments;
        for (int i = 0; i < rows; ++i) {
            fragments.push_back(fragment(QStringLiteral("L%1").arg(i), 0, i * 0.1, 80.5 * u, 0.05));
            fragments.push_back(fragment(QStringLiteral("R%1").arg(i), 90.5 * u, i * 0.1, 109.5 * u, 0.05));
        }
        return fragments;
    };

    EXPECT_EQ(Layout::transcript(page(7)).text,
              QStringLiteral("L0 R0\nL1 R1\nL2 R2\nL3 R3\nL4 R4\nL5 R5\nL6 R6"));
    EXPECT_EQ(Layout::transcript(page(8)).text,
              QStringLiteral("L0\nL1\nL2\nL3\nL4\nL5\nL6\nL7\n\nR0\nR1\nR2\nR3\nR4\nR5\nR6\nR7"));
}

TEST(ScreenTextLayoutTranscript, StaggeredColumnsSplitOnLines)
{
    // Rows that do not line up make lines of one column each, split on lines.
    std::vector<TextFragment> fragments;
    for (int i = 0; i < 3; ++i) {
        fragments.push_back(fragment(QStringLiteral("left %1").arg(i), 0, i * 0.1, 80.5 * u, 0.04));
        fragments.push_back(fragment(QStringLiteral("right %1").arg(i), 90.5 * u, i * 0.1 + 0.05, 109.5 * u, 0.04));
    }
    EXPECT_EQ(Layout::transcript(fragments).text,
              QStringLiteral("left 0\nleft 1\nleft 2\n\nright 0\nright 1\nright 2"));
}

namespace {

// A text of one character per unit of `width`, starting with `head`.
QString filled(const QString &head, double width)
{
    return head + QLatin1Char(' ') + QString(qsizetype(width) - head.size() - 1, QLatin1Char('x'));
}

// A page of twelve lines starting at 10 u below y 0.06, its first line the longest and
// its right margin ragged: four lines reach past 85 u, three past 140 u.
std::vector<TextFragment> raggedPage()
{
    const double ends[] = {180, 60, 150, 70, 140, 50, 145, 65, 75, 55, 80, 85};
    std::vector<TextFragment> page;
    for (int i = 0; i < 12; ++i) {
        page.push_back(fragment(filled(QStringLiteral("line%1").arg(i), ends[i] - 10), 10 * u, 0.06 + i * 0.075,
                                (ends[i] - 10) * u, 0.02));
    }
    return page;
}

// A window's title bar across 0 … 200 u above y 0.03: the icon read as a mark at the far
// left, the title and the buttons read as letters at the far right.
std::vector<TextFragment> titleBar(double titleLeft, double titleWidth, const QString &icon = QStringLiteral("@"),
                                   const QString &buttons = QStringLiteral("- OX"))
{
    std::vector<TextFragment> bar{fragment(QStringLiteral("Two Sum - Notes"), titleLeft * u, 0.005, titleWidth * u, 0.02)};
    if (!icon.isEmpty())
        bar.push_back(fragment(icon, 1 * u, 0, 4 * u, 0.03));
    if (!buttons.isEmpty())
        bar.push_back(fragment(buttons, 186 * u, 0.008, 13 * u, 0.016));
    return bar;
}

std::vector<TextFragment> operator+(std::vector<TextFragment> a, const std::vector<TextFragment> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Two columns of ten rows that line up, 25 … 96 u and 104 … 175 u, below y 0.06: a gap
// of 8 u, ten bins while the columns alone are the content, eight across 0 … 200 u.
std::vector<TextFragment> twoColumnPage()
{
    std::vector<TextFragment> page;
    for (int i = 0; i < 10; ++i) {
        page.push_back(fragment(filled(QStringLiteral("left%1").arg(i), 71), 25 * u, 0.06 + i * 0.075, 71 * u, 0.03));
        page.push_back(fragment(filled(QStringLiteral("right%1").arg(i), 71), 104 * u, 0.06 + i * 0.075, 71 * u, 0.03));
    }
    return page;
}

// A page whose own first row is a band: a navigation bar across raggedPage().
std::vector<TextFragment> navigatedPage()
{
    return std::vector<TextFragment>{
        fragment(QStringLiteral("Home"), 2 * u, 0.042, 12 * u, 0.012),
        fragment(QStringLiteral("Sign in"), 184 * u, 0.042, 14 * u, 0.012),
    } + raggedPage();
}

// The lines of `fragments` joined top to bottom, each its own block.
QString blocks(const std::vector<TextFragment> &fragments)
{
    QStringList lines;
    for (const TextFragment &f : fragments)
        lines.append(f.text);
    return lines.join(QStringLiteral("\n\n"));
}

} // namespace

// The bar of titleBar() as the window manager tells of it: 0 … 200 u, above y 0.04.
WindowTitleBar knownBar(const QString &title = QStringLiteral("Two Sum - Notes"))
{
    return WindowTitleBar{title, {QRectF(0, 0, 200 * u, 0.04)}};
}

// A popup over the bar of knownBar() as the window manager tells of it: around what
// was read on it (`read`), and over the bar's middle row.
WindowTitleBar popupWhere(const std::vector<TextFragment> &read)
{
    QRectF box = read.front().box;
    for (const TextFragment &f : read)
        box |= f.box;
    box.setTop(std::min(box.top(), 0.02));
    box.setBottom(std::max(box.bottom(), 0.021));
    return WindowTitleBar{QString(), {box}, true, true};
}

// raggedPage() set across the whole window: its lines start at 0.5 u, under the icon,
// and the longest reach 199.5 u, under the buttons.
std::vector<TextFragment> pageUnderTheBarsEnds()
{
    std::vector<TextFragment> page = raggedPage();
    for (TextFragment &f : page) {
        const double right = f.box.right() >= 180 * u ? 199.5 * u : f.box.right();
        f.box = QRectF(0.5 * u, f.box.top(), right - 0.5 * u, f.box.height());
    }
    return page;
}

TEST(ScreenTextLayoutTitleBand, AWindowsTitleBarGivesItsTitleFirstAndThePageAsAlone)
{
    const QString ragged = Layout::transcript(raggedPage()).text;
    ASSERT_EQ(ragged, blocks(raggedPage()));
    // Two columns: the left one, a blank line, the right one.
    const QString columns = Layout::transcript(twoColumnPage()).text;
    ASSERT_TRUE(columns.startsWith(twoColumnPage()[0].text + QLatin1Char('\n') + twoColumnPage()[2].text))
        << columns.toStdString();
    ASSERT_TRUE(columns.contains(twoColumnPage()[18].text + QStringLiteral("\n\n") + twoColumnPage()[1].text))
        << columns.toStdString();
    const QString wide = Layout::transcript(pageUnderTheBarsEnds()).text;
    ASSERT_EQ(wide, blocks(pageUnderTheBarsEnds()));

    const std::vector<TextFragment> navigated = navigatedPage();
    const QString navigatedAlone = Layout::transcript(navigated).text;
    ASSERT_EQ(navigatedAlone, QStringLiteral("Home   Sign in\n\n") + ragged);

    struct Page {
        const char *name;
        std::vector<TextFragment> fragments;
        QString alone;
    } pages[] = {
        {"ragged page", raggedPage(), ragged},
        {"two columns", twoColumnPage(), columns},
        {"text under both ends of the bar", pageUnderTheBarsEnds(), wide},
        {"a navigation bar first", navigated, navigatedAlone},
    };
    struct Bar {
        const char *name;
        std::vector<TextFragment> bar;
    } bars[] = {
        // A short centred title lifts the ragged margin's bins beside it over the
        // coverage threshold: the margin on its left became a gutter.
        {"title centred", titleBar(100.5, 40)},
        {"title left", titleBar(6, 40)},
        {"title left beside the icon read as a letter", titleBar(6, 40, QStringLiteral("m"))},
        {"title left, no buttons read", titleBar(6, 40, QStringLiteral("LJ"), QString())},
        {"title centred, buttons read as a word", titleBar(80, 30, QStringLiteral("="), QStringLiteral("flex"))},
        {"title centred, no icon read", titleBar(100.5, 40, QString())},
        {"title misread", {fragment(QStringLiteral("Tw0 Sum - N0tes"), 80 * u, 0.005, 40 * u, 0.02),
                           fragment(QStringLiteral("-= OX"), 183 * u, 0.008, 16 * u, 0.016)}},
    };
    for (const Page &page : pages) {
        for (const Bar &bar : bars) {
            // The icon and the buttons would widen the content: the gutter of the
            // columns would fall under the minimum.
            EXPECT_EQ(Layout::transcript(bar.bar + page.fragments, {knownBar()}).text,
                      QStringLiteral("Two Sum - Notes\n\n") + page.alone)
                << page.name << ", " << bar.name;
        }
    }
}

TEST(ScreenTextLayoutTitleBand, AKnownBarTakesWhatLiesInItsVisiblePartsOnly)
{
    const TextFragment icon = fragment(QStringLiteral("@"), 1 * u, 0, 4 * u, 0.03);
    const TextFragment title = fragment(QStringLiteral("Notes"), 90 * u, 0.005, 20 * u, 0.02);
    const TextFragment buttons = fragment(QStringLiteral("- OX"), 186 * u, 0.008, 13 * u, 0.016);
    const TextFragment below = fragment(QStringLiteral("page text"), 10 * u, 0.06, 60 * u, 0.02);
    // Its middle lies under the bar's lower edge, its top within the bar.
    const TextFragment straddling = fragment(QStringLiteral("tall"), 120 * u, 0.03, 20 * u, 0.03);
    const std::vector<TextFragment> read{icon, title, buttons, below, straddling};
    const QRectF whole(0, 0, 200 * u, 0.04);
    const auto titled = [](const QString &text, const std::vector<TextFragment> &from) {
        QRectF where = from.front().box;
        for (const TextFragment &f : from)
            where = QRectF(QPointF(std::min(where.left(), f.box.left()), std::min(where.top(), f.box.top())),
                           QPointF(std::max(where.right(), f.box.right()), std::max(where.bottom(), f.box.bottom())));
        return TextFragment{text, 1.0, where, true};
    };

    struct Case {
        const char *name;
        std::vector<WindowTitleBar> bars;
        std::vector<TextFragment> expected;
        size_t placed;
    } cases[] = {
        {"no bar known", {}, read, 0},
        {"the whole bar", {{QStringLiteral("Notes - Editor"), {whole}}},
         {titled(QStringLiteral("Notes - Editor"), {icon, title, buttons}), below, straddling}, 1},
        // A window above covers the bar's right end: its text there is its own.
        {"the bar's left part", {{QStringLiteral("Notes - Editor"), {QRectF(0, 0, 150 * u, 0.04)}}},
         {titled(QStringLiteral("Notes - Editor"), {icon, title}), buttons, below, straddling}, 1},
        {"two parts beside a window above",
         {{QStringLiteral("Notes - Editor"), {QRectF(0, 0, 50 * u, 0.04), QRectF(180 * u, 0, 20 * u, 0.04)}}},
         {titled(QStringLiteral("Notes - Editor"), {icon, buttons}), title, below, straddling}, 1},
        // A popup's corner stands in the bar under the title's middle: the bar shows
        // above it and beside it, and the title, read over both, is the bar's.
        {"the bar around a popup's corner",
         {{QStringLiteral("Notes - Editor"), {QRectF(0, 0, 200 * u, 0.015), QRectF(105 * u, 0.015, 95 * u, 0.025)}}},
         {titled(QStringLiteral("Notes - Editor"), {icon, title, buttons}), below, straddling}, 1},
        // The corner a little higher and further right: the title's middle lies under
        // the upper part and left of the part beside the popup, in neither, but most
        // of the title lies over the two. The icon, mostly under the corner, stays.
        {"the bar around a popup's corner, the title's middle in neither part",
         {{QStringLiteral("Notes - Editor"), {QRectF(0, 0, 200 * u, 0.012), QRectF(102 * u, 0.012, 98 * u, 0.028)}}},
         {titled(QStringLiteral("Notes - Editor"), {title, buttons}), icon, below, straddling}, 1},
        // What the window manager draws of a name is one line.
        {"a name of several lines", {{QStringLiteral("  Notes\n\tEditor\r\n"), {whole}}},
         {titled(QStringLiteral("Notes Editor"), {icon, title, buttons}), below, straddling}, 1},
        // A window without a name: its icon and buttons are still no text.
        {"a bar without a title", {{QStringLiteral(" \n"), {whole}}}, {below, straddling}, 0},
        // A bar where nothing was read (covered, or too faint) adds no title of its own.
        {"a bar where nothing was read", {{QStringLiteral("Elsewhere"), {QRectF(0, 0.5, 200 * u, 0.04)}}}, read, 0},
        // A window whose name could not be decoded: no title can stand for what its
        // bar showed, which stays as read.
        {"a name that could not be decoded", {{QString(), {whole}, false}}, read, 0},
        // Two windows side by side, each its own title; a fragment goes to one bar only.
        {"two bars",
         {{QStringLiteral("Left"), {QRectF(0, 0, 110 * u, 0.04)}}, {QStringLiteral("Right"), {QRectF(0, 0, 200 * u, 0.04)}}},
         {titled(QStringLiteral("Left"), {icon, title}), titled(QStringLiteral("Right"), {buttons}), below, straddling}, 2},
    };
    // The titles placed, in the bars' order, then the fragments left; how many titles.
    const auto placedFirst = [](std::vector<TextFragment> &fragments, const std::vector<WindowTitleBar> &bars) {
        const std::vector<std::optional<TextFragment>> titles = Layout::placeTitleBars(fragments, bars);
        EXPECT_EQ(titles.size(), bars.size());
        std::vector<TextFragment> placed;
        for (const std::optional<TextFragment> &placedTitle : titles) {
            if (placedTitle)
                placed.push_back(*placedTitle);
        }
        const size_t count = placed.size();
        fragments = placed + fragments;
        return count;
    };
    for (const Case &c : cases) {
        std::vector<TextFragment> fragments = read;
        EXPECT_EQ(placedFirst(fragments, c.bars), c.placed) << c.name;
        EXPECT_EQ(fragments, c.expected) << c.name;
    }

    // A popup over the bar (a tooltip) takes nothing, and what was read on one is its
    // own wherever it lies.
    std::vector<TextFragment> fragments = read;
    EXPECT_EQ(placedFirst(fragments, {{QString(), {whole}, true, true}}), 0u);
    EXPECT_EQ(fragments, read);
    TextFragment onPopup = title;
    onPopup.layer = 1;
    fragments = {icon, onPopup, buttons, below, straddling};
    EXPECT_EQ(placedFirst(fragments, {{QStringLiteral("Notes - Editor"), {whole}}}), 1u);
    EXPECT_EQ(fragments, (std::vector<TextFragment>{titled(QStringLiteral("Notes - Editor"), {icon, buttons}), onPopup,
                                                    below, straddling}));
}

TEST(ScreenTextLayoutTitleBand, ABarShownInPartGivesItsTitleOnlyWhereItsLettersShow)
{
    // A window across two monitors: the frame of one shows the bar's icon or buttons,
    // the other its letters. A window under a popup or a higher window: what shows of
    // its bar may be its icon or its buttons only. Where the bar runs past the frame's
    // edge, or something hides part of it, its title is given only where three of its
    // letters in a row were read; what else was read in the bar still goes. A bar
    // that shows whole gives its title whatever was read in it.
    const TextFragment page = fragment(QStringLiteral("Minutes of the meeting"), 10 * u, 0.06, 80 * u, 0.02);
    const auto inBar = [](const QString &text) { return fragment(text, 60 * u, 0.008, 40 * u, 0.02); };
    const struct {
        const char *name;
        QString title;
        std::vector<QString> read;
        bool placed; // past the frame's edge
    } cases[] = {
        {"the icon read as a letter", QStringLiteral("Bridge Project Notes"), {QStringLiteral("@")}, false},
        {"the buttons", QStringLiteral("Bridge Project Notes"), {QStringLiteral("- o x")}, false},
        {"the icon and the buttons", QStringLiteral("Bridge Project Notes"), {QStringLiteral("B"), QStringLiteral("_ox")},
         false},
        {"two of its letters", QStringLiteral("Bridge Project Notes"), {QStringLiteral("No")}, false},
        {"the title's start", QStringLiteral("Bridge Project Notes"), {QStringLiteral("Bridge Proj")}, true},
        {"the title's end beside the buttons", QStringLiteral("Bridge Project Notes"),
         {QStringLiteral("ct Notes"), QStringLiteral("- o x")}, true},
        {"the title misread", QStringLiteral("Bridge Project Notes"), {QStringLiteral("Bridqe Pr0ject")}, true},
        {"a title of two letters", QStringLiteral("Go"), {QStringLiteral("Go")}, true},
    };
    for (const auto &c : cases) {
        std::vector<TextFragment> read{page};
        for (const QString &text : c.read)
            read.push_back(inBar(text));
        WindowTitleBar bar{c.title, {QRectF(0, 0, 200 * u, 0.04)}};
        EXPECT_EQ(Layout::transcript(read, {bar}).text.toStdString(),
                  (c.title + QStringLiteral("\n\n") + page.text).toStdString())
            << c.name << ", the bar whole in the frame";
        for (const bool pastTheEdge : {true, false}) {
            bar.runsPastFrame = pastTheEdge;
            bar.hiddenInPart = !pastTheEdge;
            EXPECT_EQ(Layout::transcript(read, {bar}).text.toStdString(),
                      (c.placed ? c.title + QStringLiteral("\n\n") + page.text : page.text).toStdString())
                << c.name << (pastTheEdge ? ", the bar past the frame's edge" : ", the bar hidden in part");
        }
    }
}

TEST(ScreenTextLayoutTitleBand, WhatWasReadOnAPopupIsABlockOfItsOwnAfterThePage)
{
    // A table of seven rows, read as rows when alone, under a bar; a tooltip over the
    // bar reaching up above the title, and another reaching down beside the first row,
    // each read on a popup of its own: neither joins a line of the page or the title,
    // neither counts as a row of the page, and each is a block after the page, the
    // higher first.
    std::vector<TextFragment> table;
    QStringList rows;
    for (int i = 0; i < 7; ++i) {
        table.push_back(fragment(QStringLiteral("L%1").arg(i), 0, 0.06 + i * 0.1, 80.5 * u, 0.05));
        table.push_back(fragment(QStringLiteral("R%1").arg(i), 90.5 * u, 0.06 + i * 0.1, 109.5 * u, 0.05));
        rows.append(QStringLiteral("L%1 R%1").arg(i));
    }
    const QString alone = rows.join(QLatin1Char('\n'));
    ASSERT_EQ(Layout::transcript(table).text, alone);

    TextFragment high = fragment(QStringLiteral("Tooltip says hello"), 120 * u, -0.01, 50 * u, 0.03);
    high.layer = 1;
    TextFragment low = fragment(QStringLiteral("Menu item"), 30 * u, 0.03, 40 * u, 0.05);
    low.layer = 2;
    const std::vector<TextFragment> bar = titleBar(6, 40);
    EXPECT_EQ(Layout::transcript(bar + std::vector<TextFragment>{low, high} + table,
                                 {knownBar(), popupWhere({high}), popupWhere({low})})
                  .text,
              QStringLiteral("Two Sum - Notes\n\n") + alone + QStringLiteral("\n\nTooltip says hello\n\nMenu item"));
    // Without a bar known, the popups still stand apart from the page.
    EXPECT_EQ(Layout::transcript(std::vector<TextFragment>{high} + table).text,
              QStringLiteral("Tooltip says hello\n\n") + alone);
}

TEST(ScreenTextLayoutTitleBand, PopupsOnTheBareDesktopComeTheHighestFirst)
{
    // Three popups over no window, told of in the stacking's order, each laid out
    // alone: the one whose first line stands highest comes first, whatever its number,
    // and a window's title and page after them.
    const auto onPopup = [](const QString &text, double x, double y, int layer) {
        TextFragment read = fragment(text, x, y, 60 * u, 0.03);
        read.layer = layer;
        return read;
    };
    const TextFragment low = onPopup(QStringLiteral("Lowest menu item"), 20 * u, 0.8, 1);
    const TextFragment high = onPopup(QStringLiteral("Highest tooltip"), 150 * u, 0.1, 2);
    const TextFragment middle = onPopup(QStringLiteral("Middle notice"), 80 * u, 0.5, 3);
    const auto toldOf = [](const TextFragment &read) {
        return WindowTitleBar{QString(), {read.box.adjusted(-0.01, -0.01, 0.01, 0.01)}, true, true};
    };
    const std::vector<WindowTitleBar> popups{toldOf(low), toldOf(high), toldOf(middle)};
    EXPECT_EQ(Layout::transcript({low, high, middle}, popups).text.toStdString(),
              "Highest tooltip\n\nMiddle notice\n\nLowest menu item");
    // With a window beside them, below the highest: the popups first all the same.
    const TextFragment barRead = fragment(QStringLiteral("Notes"), 215 * u, 0.3, 20 * u, 0.02);
    const TextFragment pageRead = fragment(QStringLiteral("page text"), 212 * u, 0.36, 30 * u, 0.02);
    std::vector<WindowTitleBar> withWindow{{QStringLiteral("Notes Window"), {QRectF(210 * u, 0.29, 40 * u, 0.04)}}};
    withWindow.insert(withWindow.end(), popups.begin(), popups.end());
    EXPECT_EQ(Layout::transcript({barRead, pageRead, low, high, middle}, withWindow).text.toStdString(),
              "Highest tooltip\n\nMiddle notice\n\nLowest menu item\n\nNotes Window\n\npage text");
}

TEST(ScreenTextLayoutTitleBand, WhatWasReadOnAPopupIsLaidOutAsThePopupAlone)
{
    // What shows over a window's bar may be as large as a page (an overlay, a game the
    // window manager does not list) and reach down over most of the page: its words
    // keep the layout they have alone, its own first row, columns and blocks, and stand
    // together after the title and the page (its own first row, a navigation bar,
    // then the rest).
    const auto overTheBar = [](std::vector<TextFragment> fragments, int layer) {
        for (TextFragment &f : fragments) {
            f.box = QRectF(30 * u + f.box.x() * 0.8, f.box.y() * 0.9 + 0.02, f.box.width() * 0.8, f.box.height() * 0.9);
            f.layer = layer;
        }
        return fragments;
    };
    const auto alone = [&](const std::vector<TextFragment> &fragments) {
        return Layout::transcript(overTheBar(fragments, 0)).text;
    };
    const std::vector<TextFragment> columns = twoColumnPage();
    const std::vector<TextFragment> headed =
        std::vector<TextFragment>{fragment(filled(QStringLiteral("Overview"), 180), 10 * u, 0, 180 * u, 0.03)} + columns;
    std::vector<TextFragment> menu;
    for (const QString &item : {QStringLiteral("Open"), QStringLiteral("Save as"), QStringLiteral("Print preview"),
                                QStringLiteral("Close window")})
        menu.push_back(fragment(item, 0, 0.04 * double(menu.size()), 5 * u * double(item.size()), 0.025));
    const std::vector<TextFragment> tooltip{fragment(QStringLiteral("Tooltip says hello"), 150 * u, 0, 36 * u, 0.025)};
    ASSERT_TRUE(alone(columns).startsWith(columns[0].text + QLatin1Char('\n') + columns[2].text)) << alone(columns).toStdString();
    ASSERT_TRUE(alone(headed).startsWith(headed[0].text + QStringLiteral("\n\n") + columns[0].text + QLatin1Char('\n')))
        << alone(headed).toStdString();

    const std::vector<TextFragment> bar = titleBar(6, 40);
    const QString page = Layout::transcript(navigatedPage()).text;
    ASSERT_TRUE(page.startsWith(QStringLiteral("Home   Sign in\n\n"))) << page.toStdString();
    struct Case {
        const char *name;
        std::vector<TextFragment> popup;
    } cases[] = {
        {"two columns", columns},
        {"a first row over two columns", headed},
        {"a menu, a plain list of lines", menu},
        {"a tooltip", tooltip},
    };
    for (const Case &c : cases) {
        const std::vector<TextFragment> popup = overTheBar(c.popup, 1);
        EXPECT_EQ(Layout::transcript(bar + navigatedPage() + popup, {knownBar(), popupWhere(popup)}).text.toStdString(),
                  (QStringLiteral("Two Sum - Notes\n\n") + page + QStringLiteral("\n\n") + alone(c.popup)).toStdString())
            << c.name;
        EXPECT_EQ(Layout::transcript(popup + navigatedPage()).text.toStdString(),
                  (alone(c.popup) + QStringLiteral("\n\n") + page).toStdString())
            << c.name << ", no bar known";
    }
    // Two popups, each laid out alone, the higher first whatever their numbers.
    std::vector<TextFragment> high = tooltip;
    high.front().box.moveTop(-0.05);
    EXPECT_EQ(Layout::transcript(overTheBar(columns, 1) + bar + overTheBar(high, 2) + navigatedPage(),
                                 {knownBar(), popupWhere(overTheBar(columns, 1)), popupWhere(overTheBar(high, 2))})
                  .text.toStdString(),
              (QStringLiteral("Two Sum - Notes\n\n") + page + QStringLiteral("\n\n") + alone(high) + QStringLiteral("\n\n")
               + alone(columns))
                  .toStdString());
}

TEST(ScreenTextLayoutTitleBand, APopupOverAWindowsPageComesAfterItsPageAndOneOnTheDesktopFirst)
{
    // A menu read apart from the page wherever it stands: beside the rows of a page in
    // two columns, in its gutter, below it, or on the desktop beside the window. Its
    // items are a block of their own: over the window's page, right after the window's
    // title and page, never between them; on the desktop (or with no window placed),
    // first. The page keeps its columns and never takes an item into one of its lines.
    const std::vector<TextFragment> page = twoColumnPage();
    const QString alone = Layout::transcript(page).text;
    ASSERT_TRUE(alone.startsWith(page[0].text + QLatin1Char('\n') + page[2].text)) << alone.toStdString();
    const auto menuAt = [](double x, double y, int layer) {
        std::vector<TextFragment> menu;
        for (const QString &item : {QStringLiteral("Open File"), QStringLiteral("Save Copy"), QStringLiteral("Print Page")}) {
            menu.push_back(fragment(item, x, y + 0.04 * double(menu.size()), 30 * u, 0.025));
            menu.back().layer = layer;
        }
        return menu;
    };
    // The window system's entry for a popup around what was read on it.
    const auto shownAround = [](const std::vector<TextFragment> &read) {
        QRectF box = read.front().box;
        for (const TextFragment &f : read)
            box |= f.box;
        return WindowTitleBar{QString(), {box.adjusted(-2 * u, -0.005, 2 * u, 0.005)}, true, true};
    };
    const QString items = QStringLiteral("Open File\nSave Copy\nPrint Page");
    const QString title = QStringLiteral("Two Sum - Notes");
    const struct {
        const char *name;
        double x, y;
        bool overThePage;
    } places[] = {
        {"beside the rows of the left column", 60 * u, 0.21, true},
        {"in the gutter", 97 * u, 0.36, true},
        {"below the page", 40 * u, 0.9, true},
        {"on the desktop right of the window", 205 * u, 0.5, false},
    };
    const std::vector<TextFragment> bar = titleBar(6, 40);
    for (const auto &place : places) {
        const std::vector<TextFragment> menu = menuAt(place.x, place.y, 1);
        const QString expected = place.overThePage ? title + QStringLiteral("\n\n") + alone + QStringLiteral("\n\n") + items
                                                   : items + QStringLiteral("\n\n") + title + QStringLiteral("\n\n") + alone;
        EXPECT_EQ(Layout::transcript(bar + page + menu, {knownBar(), shownAround(menu)}).text.toStdString(),
                  expected.toStdString())
            << place.name;
        EXPECT_EQ(Layout::transcript(menu + page, {shownAround(menu)}).text.toStdString(),
                  (items + QStringLiteral("\n\n") + alone).toStdString())
            << place.name << ", no title";
    }
    // Two menus over the page, a submenu beside its menu: the higher first.
    std::vector<TextFragment> submenu = menuAt(140 * u, 0.25, 1);
    submenu.front().text = QStringLiteral("Share Link");
    const std::vector<TextFragment> menu = menuAt(60 * u, 0.21, 2);
    EXPECT_EQ(Layout::transcript(bar + submenu + page + menu, {knownBar(), shownAround(submenu), shownAround(menu)})
                  .text.toStdString(),
              (title + QStringLiteral("\n\n") + alone + QStringLiteral("\n\n") + items
               + QStringLiteral("\n\nShare Link\nSave Copy\nPrint Page"))
                  .toStdString());
}

TEST(ScreenTextLayoutTitleBand, TheFirstRowOfAPageAloneKeepsEveryWord)
{
    // First rows that reach past the text below them and begin with a short word or a
    // large numeral beside it: no window's bar, every word stays.
    std::vector<TextFragment> table{
        fragment(QStringLiteral("No"), 1 * u, 0, 6 * u, 0.02),
        fragment(QStringLiteral("Name"), 30 * u, 0, 12 * u, 0.02),
        fragment(QStringLiteral("Amount"), 180 * u, 0, 19 * u, 0.02),
    };
    std::vector<TextFragment> step{
        fragment(QStringLiteral("1"), 0, 0, 5 * u, 0.04),
        fragment(QStringLiteral("Install the package"), 12 * u, 0.01, 60 * u, 0.02),
    };
    std::vector<TextFragment> navigation{
        fragment(QStringLiteral("Go"), 0, 0, 6 * u, 0.02),
        fragment(QStringLiteral("Docs"), 60 * u, 0, 12 * u, 0.02),
        fragment(QStringLiteral("Blog"), 120 * u, 0, 12 * u, 0.02),
        fragment(QStringLiteral("Log in"), 186 * u, 0, 14 * u, 0.02),
    };
    for (int i = 0; i < 8; ++i) {
        table.push_back(fragment(QStringLiteral("%1").arg(i + 1), 9 * u, 0.04 + i * 0.04, 2 * u, 0.02));
        table.push_back(fragment(QStringLiteral("Item %1").arg(i), 30 * u, 0.04 + i * 0.04, 20 * u, 0.02));
        table.push_back(fragment(QStringLiteral("%1.00").arg(i * 10 + 10), 185 * u, 0.04 + i * 0.04, 12 * u, 0.02));
    }
    const std::vector<TextFragment> text = raggedPage();
    step = step + text;
    navigation = navigation + text;
    for (const auto &[name, page, first] :
         {std::tuple{"table header", table, QStringLiteral("No   Name   Amount")},
          std::tuple{"numbered step", step, QStringLiteral("1   Install the package")},
          std::tuple{"navigation bar", navigation, QStringLiteral("Go   Docs   Blog   Log in")}}) {
        const QString transcript = Layout::transcript(page).text;
        EXPECT_EQ(transcript.section(QLatin1Char('\n'), 0, 0), first) << name << ":\n" << transcript.toStdString();
    }
}

TEST(ScreenTextLayoutTitleBand, TakesOnlyAFirstRowAboveAndBeyondThePage)
{
    const std::vector<TextFragment> page = raggedPage(); // 10 … 180 u from y 0.06
    // One character per unit: a character of slack is 1 u.
    const auto row = [](double left, double right, double top = 0.0) {
        return fragment(QString(qsizetype(right - left), QLatin1Char('x')), left * u, top, (right - left) * u, 0.03);
    };
    struct Case {
        const char *name;
        TextFragment first;
        bool taken;
    } cases[] = {
        {"past both sides", row(0, 190), true},
        {"past the left, narrower than the page", row(0, 120), true},
        {"past the right, narrower than the page", row(100, 190), true},
        {"past the left, wider than the page", row(0, 179), false},
        {"within the page", row(60, 120), false},
        // The heading of a page in columns starts at their left edge.
        {"at the page's left edge", row(10, 190), false},
        {"within half a character of the left edge", row(9.75, 120), false},
        {"reaching down into the page's first row", row(0, 190, 0.035), false},
    };
    for (const Case &c : cases) {
        std::vector<TextFragment> fragments = page + std::vector<TextFragment>{c.first};
        const auto band = Layout::takeTitleBand(fragments);
        EXPECT_EQ(band.size(), c.taken ? 1u : 0u) << c.name;
        EXPECT_EQ(fragments, c.taken ? page : page + std::vector<TextFragment>{c.first}) << c.name;
    }
    // A page of one row has nothing below it.
    std::vector<TextFragment> alone{row(0, 190)};
    EXPECT_TRUE(Layout::takeTitleBand(alone).empty());
    EXPECT_EQ(alone.size(), 1u);
}

TEST(ScreenTextLayoutTitleBand, KeepsTextAtTheEndsOfATopBar)
{
    // A desktop's top bar over the page: a battery level at its right end, beside the
    // page but read at the width of text, stays.
    const std::vector<TextFragment> bar{
        fragment(QStringLiteral("Activities"), 1 * u, 0, 10 * u, 0.03),
        fragment(QStringLiteral("Tue 14 09"), 90 * u, 0, 9 * u, 0.03),
        fragment(QStringLiteral("87%"), 190 * u, 0, 3 * u, 0.03),
    };
    std::vector<TextFragment> fragments = bar + raggedPage();
    EXPECT_EQ(Layout::takeTitleBand(fragments), bar);
    EXPECT_EQ(fragments, raggedPage());
}

namespace {

// A screen of 1280 × 800 pixels, as the recogniser hands its fragments on: boxes
// normalised to it.
constexpr double screenWidth = 1280;
constexpr double screenHeight = 800;

QRectF onScreen(const QRectF &pixels)
{
    return QRectF(pixels.x() / screenWidth, pixels.y() / screenHeight, pixels.width() / screenWidth,
                  pixels.height() / screenHeight);
}

TextFragment at(const QString &text, const QRectF &pixels, int layer = 0)
{
    TextFragment read{text, 0.9, onScreen(pixels)};
    read.layer = layer;
    return read;
}

// A decorated window at `window` (pixels) whose bar, 24 pixels tall, shows an icon
// read as a letter, the title and the buttons read as letters; its page a table of a
// header and eight rows in three columns of short cells, which alone reads by columns.
struct TableWindow {
    QRectF window;
    QString title = QStringLiteral("Inventory Table");

    QRectF bar() const { return QRectF(window.left(), window.top(), window.width(), 24); }
    std::vector<TextFragment> barRead() const
    {
        const QRectF b = bar();
        return {at(QStringLiteral("a"), QRectF(b.left() + 6, b.top() + 4, 14, 16)),
                at(title, QRectF(b.center().x() - 60, b.top() + 6, 120, 13)),
                at(QStringLiteral("- o x"), QRectF(b.right() - 60, b.top() + 6, 52, 12))};
    }
    std::vector<TextFragment> page() const
    {
        static const char *cells[][3] = {
            {"Item name", "Quantity", "Shelf place"}, {"Copper wire", "120", "A 4"},   {"Brass screws", "800", "B 2"},
            {"Steel nails", "950", "B 3"},             {"Cable ties", "300", "C 1"},    {"Wood glue", "14", "C 5"},
            {"Sandpaper", "60", "D 2"},                {"Paint brush", "25", "D 6"},    {"Masking tape", "40", "E 1"},
        };
        const double left = window.left() + 12;
        const double columnLeft[] = {left, left + 200, left + 340};
        std::vector<TextFragment> read;
        for (int row = 0; row < 9; ++row) {
            for (int column = 0; column < 3; ++column) {
                const QString text = QString::fromLatin1(cells[row][column]);
                read.push_back(at(text, QRectF(columnLeft[column], window.top() + 30 + row * 26, 7.5 * text.size(), 14)));
            }
        }
        return read;
    }
};

// Whether somewhere along `bar` (pixels) less than half its height `shows`, as the
// record tells of a bar hidden in part.
bool hiddenDownMostOfIt(const QRect &bar, const QRegion &shows)
{
    for (int x = bar.left(); x <= bar.right(); ++x) {
        int rows = 0;
        for (const QRect &part : shows.intersected(QRect(x, bar.top(), 1, bar.height())))
            rows += part.height();
        if (2 * rows < bar.height())
            return true;
    }
    return false;
}

// What the window manager tells of the window's bar under `popups` (pixels): the
// parts of the bar that show, then each popup.
std::vector<WindowTitleBar> barsUnder(const std::vector<std::pair<QString, QRectF>> &bars,
                                      const std::vector<QRectF> &popups)
{
    std::vector<WindowTitleBar> told;
    for (const auto &[title, bar] : bars) {
        QRegion shows(bar.toRect());
        for (const QRectF &popup : popups)
            shows -= QRegion(popup.toRect());
        WindowTitleBar entry{title, {}};
        for (const QRect &part : shows)
            entry.visibleParts.push_back(onScreen(part));
        entry.hiddenInPart = !shows.isEmpty() && hiddenDownMostOfIt(bar.toRect(), shows);
        told.push_back(entry);
    }
    for (const QRectF &popup : popups)
        told.push_back(WindowTitleBar{QString(), {onScreen(popup)}, true, true});
    return told;
}

// `count` lines of a page (pixels), "<name> line <i>", 30 pixels apart from `top`.
std::vector<TextFragment> lines(const QString &name, double left, double top, int count, double width = 200)
{
    std::vector<TextFragment> read;
    for (int i = 0; i < count; ++i)
        read.push_back(at(QStringLiteral("%1 line %2").arg(name).arg(i), QRectF(left, top + 30 * i, width, 16)));
    return read;
}

// A window's title as read in its bar, `from` its left end.
TextFragment titleIn(const QString &title, const QRectF &window, double from = 40)
{
    return at(title, QRectF(window.left() + from, window.top() + 5, 7.5 * title.size(), 14));
}

// What the window system tells of windows stacked bottom first (their titles and
// frames, pixels, each with a bar 24 pixels tall) with popups over them all: each bar's
// visible parts and the parts of its window no higher window covers, then each popup.
std::vector<WindowTitleBar> recordOf(const std::vector<std::pair<QString, QRectF>> &windows,
                                     const std::vector<QRectF> &popups)
{
    const QRegion screen(0, 0, int(screenWidth), int(screenHeight));
    std::vector<WindowTitleBar> told;
    for (size_t i = 0; i < windows.size(); ++i) {
        QRegion above;
        for (size_t higher = i + 1; higher < windows.size(); ++higher)
            above += windows[higher].second.toRect();
        const QRectF &frame = windows[i].second;
        const QRegion whole = QRegion(QRectF(frame.topLeft(), QSizeF(frame.width(), 24)).toRect()) & screen;
        QRegion bar = whole - above;
        for (const QRectF &popup : popups)
            bar -= QRegion(popup.toRect());
        WindowTitleBar entry{windows[i].first, {}};
        for (const QRect &part : bar)
            entry.visibleParts.push_back(onScreen(part));
        entry.hiddenInPart = !bar.isEmpty() && hiddenDownMostOfIt(whole.boundingRect(), bar);
        for (const QRect &part : (QRegion(frame.toRect()) & screen) - above)
            entry.windowParts.push_back(onScreen(part));
        told.push_back(entry);
    }
    for (const QRectF &popup : popups)
        told.push_back(WindowTitleBar{QString(), {onScreen(popup)}, true, true});
    return told;
}

// Each fragment on `layer`, where its middle lies outside `hidden` (pixels).
std::vector<TextFragment> shownBeside(const std::vector<TextFragment> &read, const QRectF &hidden, int layer = 0)
{
    std::vector<TextFragment> shown;
    for (TextFragment f : read) {
        if (!onScreen(hidden).contains(f.box.center())) {
            f.layer = layer;
            shown.push_back(f);
        }
    }
    return shown;
}

} // namespace

TEST(ScreenTextLayoutTitleBand, APopupOverABarIsReadInItsWindowsPlaceWhateverStandsElsewhere)
{
    // A table window, and what stands elsewhere on the screen: a panel's icons at the
    // screen's top, another window's text above the window, a row beside it. A popup
    // over the window's bar (a tooltip, a menu reaching down over the page) at its left
    // end, its middle or its right end. The window's title comes alone, then the page
    // as it reads alone, then the popup: what stands elsewhere comes before the window
    // or after it, never between its parts, and changes nothing of how its page is
    // read.
    const TableWindow window{QRectF(300, 160, 560, 280)};
    const QString tableAlone = Layout::transcript(window.page()).text;
    ASSERT_TRUE(tableAlone.startsWith(QStringLiteral("Item name\nCopper wire\nBrass screws"))) << tableAlone.toStdString();

    const std::vector<TextFragment> icons{at(QStringLiteral("a"), QRectF(1180, 4, 12, 16)),
                                          at(QStringLiteral("Wed 10:42"), QRectF(1200, 4, 70, 16))};
    const std::vector<TextFragment> textAbove{at(QStringLiteral("Saved to the cloud drive"), QRectF(320, 90, 180, 16)),
                                              at(QStringLiteral("three files changed"), QRectF(320, 112, 150, 16))};
    const std::vector<TextFragment> rowBeside{at(QStringLiteral("Downloads"), QRectF(1000, 200, 80, 16)),
                                              at(QStringLiteral("Pictures"), QRectF(1000, 280, 70, 16))};
    const struct {
        const char *name;
        std::vector<TextFragment> read;
        QString before; // what comes before the window
        QString after;  // what comes after it
    } elsewheres[] = {
        {"nothing elsewhere", {}, {}, {}},
        {"a panel's icons at the top", icons, QStringLiteral("a Wed 10:42\n\n"), {}},
        {"another window's text above", textAbove,
         QStringLiteral("Saved to the cloud drive\nthree files changed\n\n"), {}},
        {"icons above, a row beside", icons + rowBeside, QStringLiteral("a Wed 10:42\n\n"),
         QStringLiteral("\n\nDownloads\n\nPictures")},
    };

    const std::vector<TextFragment> tooltip{at(QStringLiteral("Tooltip says hello"), QRectF(0, 5, 130, 14))};
    std::vector<TextFragment> menu;
    for (const QString &item : {QStringLiteral("Open File"), QStringLiteral("Save Copy"), QStringLiteral("Print Page"),
                                QStringLiteral("Close Window")})
        menu.push_back(at(item, QRectF(8, 4 + 22 * double(menu.size()), 7.5 * item.size(), 14)));
    const struct {
        const char *name;
        std::vector<TextFragment> read; // from the popup's corner
        QSizeF size;
    } popups[] = {{"a tooltip", tooltip, {150, 24}}, {"a menu", menu, {130, 92}}};
    const struct {
        const char *name;
        QPointF corner;
    } places[] = {
        // Over the bar's whole height there: what shows of the bar starts right of it.
        {"over the left end", QPointF(window.window.left() - 60, window.window.top() - 4)},
        {"over the middle", QPointF(window.window.center().x() + 10, window.window.top() + 2)},
        {"over the right end", QPointF(window.window.right() - 90, window.window.top() + 6)},
    };

    for (const auto &elsewhere : elsewheres) {
        // Without a popup.
        EXPECT_EQ(Layout::transcript(elsewhere.read + window.barRead() + window.page(),
                                     barsUnder({{window.title, window.bar()}}, {}))
                      .text.toStdString(),
                  (elsewhere.before + window.title + QStringLiteral("\n\n") + tableAlone + elsewhere.after).toStdString())
            << elsewhere.name;
        for (const auto &popup : popups) {
            for (const auto &place : places) {
                const QRectF area(place.corner, popup.size);
                std::vector<TextFragment> onPopup;
                for (TextFragment f : popup.read) {
                    f.box.translate(onScreen(QRectF(place.corner, QSizeF())).topLeft());
                    f.layer = 1;
                    onPopup.push_back(f);
                }
                std::vector<TextFragment> popupAlone = onPopup;
                for (TextFragment &f : popupAlone)
                    f.layer = 0;
                const QString pageShown = Layout::transcript(shownBeside(window.page(), area)).text;
                const std::vector<TextFragment> read =
                    elsewhere.read + shownBeside(window.barRead(), area) + onPopup + shownBeside(window.page(), area);
                EXPECT_EQ(Layout::transcript(read, barsUnder({{window.title, window.bar()}}, {area})).text.toStdString(),
                          (elsewhere.before + window.title + QStringLiteral("\n\n") + pageShown + QStringLiteral("\n\n")
                           + Layout::transcript(popupAlone).text + elsewhere.after)
                              .toStdString())
                    << elsewhere.name << ", " << popup.name << ", " << place.name;
            }
        }
    }
}

TEST(ScreenTextLayoutTitleBand, ATitleIsGivenWhereAnyOfItsLettersShowBesideAPopupOverItsBar)
{
    // A popup down over a window's bar and page: the window's title is given
    // when some of its letters show beside the popup, at the bar's left end or in its
    // middle as the theme sets it, and not when the popup hides all of them and only
    // the bar's icon and buttons show (read as letters). The page then the popup come
    // after it all the same.
    const QRectF frame(200, 200, 640, 300);
    const QString title = QStringLiteral("Maple Index");
    constexpr double letterWidth = 7.5;
    const std::vector<TextFragment> page = lines(QStringLiteral("maple"), 212, 240, 8, 300);
    const struct {
        const char *name;
        bool centred; // else from the bar's left end, after the icon
        double popupLeft;
        double popupWidth;
        bool titled;
    } cases[] = {
        {"centred, the popup over all of it", true, 470, 110, false},
        {"centred, the popup over its first half", true, 440, 85, true},
        {"centred, the popup over its end", true, 540, 160, true},
        {"centred, the popup over the buttons", true, 760, 90, true},
        {"at the left end, the popup in the middle", false, 470, 110, true},
        {"at the left end, the popup over the icon and all of it", false, 190, 140, false},
        {"at the left end, the popup over its first letters", false, 190, 55, true},
        {"at the left end, the popup over the buttons", false, 760, 90, true},
    };
    for (const auto &c : cases) {
        const QRectF popup(c.popupLeft, frame.top() - 4, c.popupWidth, 70);
        const double titleLeft = c.centred ? frame.center().x() - letterWidth * double(title.size()) / 2 : frame.left() + 26;
        // What shows of the bar is read: the icon and the buttons where the popup
        // leaves them, and each run of the title's letters that it leaves whole.
        std::vector<TextFragment> read = shownBeside({at(QStringLiteral("a"), QRectF(frame.left() + 4, frame.top() + 5, 14, 14)),
                                                      at(QStringLiteral("- o x"), QRectF(frame.right() - 60, frame.top() + 6, 52, 12))},
                                                     popup);
        QString run;
        double runLeft = 0;
        for (qsizetype i = 0; i <= title.size(); ++i) {
            const QRectF letter(titleLeft + letterWidth * double(i), frame.top() + 5, letterWidth, 14);
            if (i < title.size() && !letter.intersects(popup)) {
                if (run.isEmpty())
                    runLeft = letter.left();
                run.append(title.at(i));
                continue;
            }
            if (!run.trimmed().isEmpty())
                read.push_back(at(run.trimmed(), QRectF(runLeft, frame.top() + 5, letterWidth * double(run.size()), 14)));
            run.clear();
        }
        const TextFragment item = at(QStringLiteral("Copy the link"), QRectF(popup.left() + 8, popup.top() + 24, 90, 14), 1);
        read.push_back(item);
        const std::vector<TextFragment> pageShown = shownBeside(page, popup);
        read = read + pageShown;
        const std::vector<WindowTitleBar> record = barsUnder({{title, QRectF(frame.topLeft(), QSizeF(frame.width(), 24))}}, {popup});
        ASSERT_TRUE(record.front().hiddenInPart) << c.name;
        EXPECT_EQ(Layout::transcript(read, record).text.toStdString(),
                  ((c.titled ? title + QStringLiteral("\n\n") : QString()) + Layout::transcript(pageShown).text
                   + QStringLiteral("\n\n") + item.text)
                      .toStdString())
            << c.name;
    }
}

TEST(ScreenTextLayoutTitleBand, EachWindowsPageIsItsOwn)
{
    // Windows side by side, one above another, one over part of another, a dialog over
    // a window as wide as the screen: each window's title, then its page as it reads
    // alone; the window higher on the screen first, then the one further left. A
    // window's page is the text below its bar and within its sides, where no window
    // above it in the stacking stands, and down to the bar of a window below it that
    // shows within its width.
    const auto alone = [](const std::vector<TextFragment> &page) { return Layout::transcript(page).text; };

    // Side by side, their lines level: never joined across the two windows.
    const QRectF left(40, 100, 500, 300), right(600, 100, 500, 300);
    const std::vector<TextFragment> leftPage = lines(QStringLiteral("west"), 50, 140, 5);
    const std::vector<TextFragment> rightPage = lines(QStringLiteral("east"), 610, 140, 5);
    // One above the other on the screen, the upper one higher in the stacking.
    const QRectF upper(100, 40, 600, 250), lower(100, 330, 600, 250);
    const std::vector<TextFragment> upperPage = lines(QStringLiteral("north"), 110, 80, 6);
    const std::vector<TextFragment> lowerPage = lines(QStringLiteral("south"), 110, 370, 6);
    // A window over the right part of another, below its bar: the lower window's lines
    // beside it stay the lower window's.
    const QRectF under(100, 100, 700, 400), over(400, 250, 500, 300);
    const std::vector<TextFragment> underPage =
        lines(QStringLiteral("under"), 110, 130, 12, 250) + lines(QStringLiteral("beside"), 450, 130, 4, 250);
    const std::vector<TextFragment> overPage = lines(QStringLiteral("over"), 410, 290, 8);
    // A dialog over the middle of a window as wide as the screen: the wide window's
    // lines below the dialog, reaching past its sides, stay the wide window's.
    const QRectF wide(0, 30, 1280, 770), dialog(440, 300, 400, 200);
    const std::vector<TextFragment> widePage =
        lines(QStringLiteral("wide"), 20, 70, 7, 1200) + lines(QStringLiteral("margin"), 20, 280, 8, 300)
        + lines(QStringLiteral("below"), 20, 560, 6, 1200);
    const std::vector<TextFragment> dialogPage = lines(QStringLiteral("dialog"), 450, 340, 4, 300);
    // Text level with a window's title, beside it: read after the window.
    const std::vector<TextFragment> besideTitle{at(QStringLiteral("Trash"), QRectF(1180, 100, 40, 16))};
    // A first row of bordered buttons from the window's left edge, right under its bar:
    // read with the first button's border beside the window's frame, its box reaches a
    // pixel past the window's side.
    const std::vector<TextFragment> rowFromTheEdge =
        std::vector<TextFragment>{at(QStringLiteral("Quit Save Load notes.txt"), QRectF(left.left() - 1, 124, 300, 18))}
        + leftPage;

    struct Window {
        QString title;
        QRectF frame;
        std::vector<TextFragment> page;
    };
    const struct {
        const char *name;
        std::vector<Window> windows; // the lowest in the stacking first
        std::vector<size_t> order;   // the windows in the order they are read
        std::vector<TextFragment> elsewhere;
        QString after; // what is read after the windows
    } cases[] = {
        {"side by side",
         {{QStringLiteral("West Notes"), left, leftPage}, {QStringLiteral("East Notes"), right, rightPage}}, {0, 1}, {}, {}},
        {"one above the other",
         {{QStringLiteral("South Notes"), lower, lowerPage}, {QStringLiteral("North Notes"), upper, upperPage}}, {1, 0}, {}, {}},
        {"one over part of another",
         {{QStringLiteral("Under Notes"), under, underPage}, {QStringLiteral("Over Notes"), over, overPage}}, {0, 1}, {}, {}},
        {"a dialog over a window as wide as the screen",
         {{QStringLiteral("Wide Notes"), wide, widePage}, {QStringLiteral("Dialog"), dialog, dialogPage}}, {0, 1}, {}, {}},
        {"text level with the title beside the window", {{QStringLiteral("West Notes"), left, leftPage}}, {0}, besideTitle,
         QStringLiteral("Trash")},
        {"a first row reaching a pixel past the window's side", {{QStringLiteral("West Notes"), left, rowFromTheEdge}}, {0},
         {}, {}},
    };
    for (const auto &c : cases) {
        std::vector<TextFragment> read = c.elsewhere;
        std::vector<std::pair<QString, QRectF>> bars, frames;
        for (const Window &window : c.windows) {
            read = read + std::vector<TextFragment>{titleIn(window.title, window.frame)} + window.page;
            bars.emplace_back(window.title, QRectF(window.frame.topLeft(), QSizeF(window.frame.width(), 24)));
            frames.emplace_back(window.title, window.frame);
        }
        QStringList expected;
        for (const size_t window : c.order)
            expected << c.windows[window].title << alone(c.windows[window].page);
        if (!c.after.isEmpty())
            expected << c.after;
        EXPECT_EQ(Layout::transcript(read, barsUnder(bars, {})).text.toStdString(),
                  expected.join(QStringLiteral("\n\n")).toStdString())
            << c.name;
        // The same when the window system tells what of each window shows.
        EXPECT_EQ(Layout::transcript(read, recordOf(frames, {})).text.toStdString(),
                  expected.join(QStringLiteral("\n\n")).toStdString())
            << c.name << ", windows as the window system tells them";
    }
}

TEST(ScreenTextLayoutTitleBand, EachWindowsPageIsWhatOfItShows)
{
    // Windows as the window system tells them, with what of each shows: each read
    // whole, its title, its page as it reads alone, then the popups it holds, each a
    // block of its own, never between a title and its page; the window whose bar
    // stands higher first, then the one further left. A page line
    // beside a higher window whatever part of the bar shows above it, a row of two
    // windows level and touching: no text of one window in another's page, nor in
    // one line with it, nor between the lines of a page. A window whose bar does not
    // show has no title, and what shows of its page is one block all the same.
    struct Window {
        QString title;
        QRectF frame;
        std::vector<TextFragment> page;
        double titleFrom = 40; // where its title shows, from the bar's left end
        bool barShows = true;  // false: higher windows hide its bar wholly
        // False: a popup over its bar hides its title, and what shows of the bar is
        // its icon and its buttons, read as letters.
        bool titleShows = true;
    };
    struct Popup {
        QRectF box;
        std::vector<TextFragment> read; // on the page's layer: the test gives it its own
        size_t window;                  // the window it goes with
    };
    const auto row = [](const QString &text, double left, double top, double width) {
        return std::vector<TextFragment>{at(text, QRectF(left, top, width, 16))};
    };

    // Side by side, touching, their lines level.
    const QRectF west(40, 100, 500, 300), east(540, 100, 500, 300);
    // A window whose bar's left end a higher window hides: its lines under that
    // window's bottom reach left of what shows of its bar. A third window beside it.
    const QRectF under(100, 100, 700, 400), over(40, 60, 300, 200), third(900, 250, 300, 200);
    std::vector<TextFragment> underPage = lines(QStringLiteral("under"), 350, 140, 4, 400);
    underPage = underPage + lines(QStringLiteral("under low"), 110, 260, 8, 500);
    // One partly under two others: one over its bar's left end and its left side, one
    // over its lower right corner.
    const QRectF bottom(200, 200, 600, 400), leftOver(100, 150, 250, 250), rightOver(650, 350, 300, 300);
    const std::vector<TextFragment> bottomPage = lines(QStringLiteral("bottom"), 360, 232, 4, 430)
                                               + lines(QStringLiteral("bottom mid"), 360, 352, 2, 280)
                                               + lines(QStringLiteral("bottom low"), 210, 412, 6, 430);
    // A page, a program over its lower part with a menu open, a second page below and
    // partly under that program: the menu hangs from the program's row of fields down
    // over the second page; the first page's line ends right where the program's
    // field row starts, level with it.
    const QRectF firstPage(50, 40, 700, 380), program(400, 300, 600, 250), secondPage(50, 440, 700, 340);
    const QRectF menu(450, 385, 160, 300);
    const std::vector<TextFragment> firstRead = lines(QStringLiteral("first"), 60, 70, 8, 500)
                                              + row(QStringLiteral("lines of the first page run"), 60, 320, 339)
                                              + row(QStringLiteral("on and on about the p"), 60, 350, 339)
                                              + row(QStringLiteral("and end here"), 60, 380, 200);
    const std::vector<TextFragment> programRead = row(QStringLiteral("quit select"), 410, 328, 90)
                                                + row(QStringLiteral("-fndry-fmly-wght-slant"), 404, 350, 300)
                                                + lines(QStringLiteral("sample"), 620, 400, 5, 300);
    const std::vector<TextFragment> secondRead = lines(QStringLiteral("second"), 60, 480, 2, 330)
                                               + lines(QStringLiteral("second mid"), 60, 570, 4, 380)
                                               + lines(QStringLiteral("second low"), 60, 690, 3, 600);
    std::vector<TextFragment> menuRead;
    for (const QString &item : {QStringLiteral("adobe"), QStringLiteral("bitstream"), QStringLiteral("misc"),
                                QStringLiteral("sony"), QStringLiteral("urw")})
        menuRead.push_back(at(item, QRectF(menu.left() + 8, menu.top() + 6 + 28 * double(menuRead.size()), 60, 14)));
    // The same three, the program a little lower, its menu hanging just past its bottom
    // beside where the second page's bar shows.
    // A window whose bar two higher windows hide wholly, one over its bar's left part
    // and down its left side, one over the rest of the bar and down its right side; a
    // fourth beside it, its bar level with the lines of the page under the second. What
    // shows of the lowest window starts below the first and is read after both.
    const QRectF hidden(200, 200, 600, 420), overLeft(60, 120, 400, 250), overRight(440, 160, 450, 300),
        beside(850, 480, 300, 200);
    const std::vector<TextFragment> hiddenPage = lines(QStringLiteral("amber"), 210, 386, 3, 220)
                                               + lines(QStringLiteral("amber low"), 210, 476, 5, 560);
    const QRectF lowerProgram(450, 290, 521, 245), shortMenu(480, 470, 135, 88), lowerSecond(40, 500, 701, 255);
    // Three pages cascaded down to the right under a program at the top, whose long
    // menu hangs from its row of fields down across the bars of the two lower pages:
    // the second's bar shows left of the program, the lowest's on both sides of the
    // menu, its title in the middle under it or at its left end beside it.
    const QRectF birch(20, 110, 520, 240), cedar(250, 180, 520, 240), maple(480, 250, 520, 240),
        chooser(600, 20, 540, 190), longMenu(650, 90, 170, 600);
    std::vector<TextFragment> longMenuRead;
    for (int i = 0; i < 20; ++i)
        longMenuRead.push_back(at(QStringLiteral("family %1").arg(i + 1), QRectF(658, 96 + 29 * i, 80, 14)));
    std::vector<TextFragment> shortMenuRead;
    for (const QString &item : {QStringLiteral("Open File"), QStringLiteral("Save Copy"), QStringLiteral("Print Page")})
        shortMenuRead.push_back(at(item, QRectF(508, 474 + 22 * double(shortMenuRead.size()), 60, 14)));
    // Three pages cascaded down to the right, the lowest running past the screen's
    // right edge, with a menu of eight items opened from nothing of theirs: from the
    // blank right part of the highest page's room above the middle one, hanging down
    // across the middle one's bar and over its page beside its lines; from the middle
    // one's blank right part down across the lowest one's bar; or a few pixels right of
    // the line ends of a page, over that page. Titles at the bars' left ends or in
    // their middles.
    const QRectF birchFrame(140, 170, 640, 300), cedarFrame(430, 260, 640, 300), mapleFrame(720, 350, 640, 300);
    const auto cascade = [&](double titleFrom) {
        return std::vector<Window>{
            {QStringLiteral("Birch Notes"), birchFrame, lines(QStringLiteral("birch"), 156, 200, 5, 220), titleFrom},
            {QStringLiteral("Cedar Log"), cedarFrame, lines(QStringLiteral("cedar"), 446, 290, 5, 150), titleFrom},
            {QStringLiteral("Maple Index"), mapleFrame, lines(QStringLiteral("maple"), 736, 380, 5, 220), titleFrom}};
    };
    const auto menuIn = [](const QRectF &box) {
        std::vector<TextFragment> read;
        for (const QString &item : {QStringLiteral("Open recent"), QStringLiteral("Save a copy"), QStringLiteral("Print page"),
                                    QStringLiteral("Export notes"), QStringLiteral("Share link"), QStringLiteral("Rename"),
                                    QStringLiteral("Show details"), QStringLiteral("Close all")})
            read.push_back(at(item, QRectF(box.left() + 8, box.top() + 4 + 22 * double(read.size()), 7 * item.size(), 14)));
        return read;
    };
    const QRectF overBirch(620, 200, 96, 184), overCedar(960, 300, 96, 184), besideCedarLines(620, 300, 96, 184),
        besideMapleLines(964, 376, 96, 184);
    // The same three, their lines low on the page, the middle page's level with the
    // lowest page's bare room, and across the seam where the middle page meets the
    // lowest one's frame a tooltip one pixel over the middle page, a menu, or a small
    // framed window.
    const auto lowCascade = [&] {
        return std::vector<Window>{
            {QStringLiteral("Birch Notes"), birchFrame, lines(QStringLiteral("birch"), 151, 324, 5, 220)},
            {QStringLiteral("Cedar Log"), cedarFrame, lines(QStringLiteral("cedar"), 441, 414, 5, 250)},
            {QStringLiteral("Maple Index"), mapleFrame, lines(QStringLiteral("maple"), 731, 504, 5, 220)}};
    };
    const auto tooltipIn = [](const QRectF &box) {
        return std::vector<TextFragment>{
            at(QStringLiteral("Keeps a copy under another name"), QRectF(box.left() + 5, box.top() + 7, 180, 13))};
    };
    const QRectF seamTooltip(719, 454, 192, 27), seamMenu(700, 450, 96, 184), lowerSeamMenu(700, 454, 96, 184),
        seamNote(700, 450, 192, 170);
    // The window hides the lowest page's first four lines but their ends.
    std::vector<Window> withNote = lowCascade();
    withNote[2].page = lines(QStringLiteral("maple end"), 900, 504, 4, 51)
                     + std::vector<TextFragment>{at(QStringLiteral("maple line 4"), QRectF(731, 624, 220, 16))};
    withNote.push_back({QStringLiteral("Small Note"), seamNote, lines(QStringLiteral("note"), 708, 484, 2, 150)});

    const struct {
        const char *name;
        std::vector<Window> windows; // the lowest in the stacking first
        std::vector<Popup> popups;
        std::vector<size_t> order; // the windows in the order they are read
    } cases[] = {
        {"side by side, touching",
         {{QStringLiteral("West Notes"), west, lines(QStringLiteral("west"), 50, 140, 8, 489)},
          {QStringLiteral("East Notes"), east, lines(QStringLiteral("east"), 544, 140, 8, 480)}},
         {},
         {0, 1}},
        {"a bar's left end under a higher window",
         {{QStringLiteral("Under Notes"), under, underPage, 300},
          {QStringLiteral("Third Window"), third, lines(QStringLiteral("third"), 910, 290, 5, 250)},
          {QStringLiteral("Over Notes"), over, lines(QStringLiteral("over"), 50, 100, 5, 280)}},
         {},
         {2, 0, 1}},
        {"one partly under two others",
         {{QStringLiteral("Bottom Notes"), bottom, bottomPage, 170},
          {QStringLiteral("Left Notes"), leftOver, lines(QStringLiteral("left"), 110, 190, 6, 230)},
          {QStringLiteral("Right Notes"), rightOver, lines(QStringLiteral("right"), 660, 390, 8, 280)}},
         {},
         {1, 0, 2}},
        {"three over each other with a menu open",
         {{QStringLiteral("First Page"), firstPage, firstRead},
          {QStringLiteral("Second Page"), secondPage, secondRead},
          {QStringLiteral("Font Select"), program, programRead}},
         {{menu, menuRead, 2}},
         {0, 2, 1}},
        {"a menu hanging past its window beside another window's bar",
         {{QStringLiteral("First Page"), QRectF(40, 60, 701, 384), lines(QStringLiteral("first"), 52, 90, 12, 380)},
          {QStringLiteral("Second Page"), lowerSecond, lines(QStringLiteral("second"), 52, 530, 6, 300)},
          {QStringLiteral("Font Select"), lowerProgram, lines(QStringLiteral("program"), 455, 320, 2, 260), 230}},
         {{shortMenu, shortMenuRead, 2}},
         {0, 2, 1}},
        {"a long menu hanging across the bars of two pages below, the lowest's title under it",
         {{QStringLiteral("Birch Notes"), birch, lines(QStringLiteral("birch"), 30, 140, 7, 200)},
          {QStringLiteral("Cedar Log"), cedar, lines(QStringLiteral("cedar"), 260, 210, 7, 200)},
          {QStringLiteral("Maple Index"), maple, lines(QStringLiteral("maple"), 490, 280, 7, 150), 226, true, false},
          {QStringLiteral("Font Chooser"), chooser, lines(QStringLiteral("chooser"), 830, 60, 4, 280)}},
         {{longMenu, longMenuRead, 3}},
         {3, 0, 1, 2}},
        {"a long menu hanging across the bars of two pages below, the lowest's title beside it",
         {{QStringLiteral("Birch Notes"), birch, lines(QStringLiteral("birch"), 30, 140, 7, 200)},
          {QStringLiteral("Cedar Log"), cedar, lines(QStringLiteral("cedar"), 260, 210, 7, 200)},
          {QStringLiteral("Maple Index"), maple, lines(QStringLiteral("maple"), 490, 280, 7, 150), 30},
          {QStringLiteral("Font Chooser"), chooser, lines(QStringLiteral("chooser"), 830, 60, 4, 280)}},
         {{longMenu, longMenuRead, 3}},
         {3, 0, 1, 2}},
        {"a menu from a page's blank part down across a higher window's bar",
         cascade(40),
         {{overBirch, menuIn(overBirch), 0}},
         {0, 1, 2}},
        {"a menu from a page's blank part down across a higher window's bar, titles in the middle",
         cascade(290),
         {{overBirch, menuIn(overBirch), 0}},
         {0, 1, 2}},
        {"a menu from the middle page's blank part down across the lowest one's bar",
         cascade(40),
         {{overCedar, menuIn(overCedar), 1}},
         {0, 1, 2}},
        {"a menu 24 pixels right of the middle page's line ends",
         cascade(40),
         {{besideCedarLines, menuIn(besideCedarLines), 1}},
         {0, 1, 2}},
        {"a menu 8 pixels right of the lowest page's line ends",
         cascade(40),
         {{besideMapleLines, menuIn(besideMapleLines), 2}},
         {0, 1, 2}},
        {"a tooltip across the seam of two pages, one pixel over the higher", lowCascade(),
         {{seamTooltip, tooltipIn(seamTooltip), 2}}, {0, 1, 2}},
        {"a menu across the seam of two pages", lowCascade(), {{seamMenu, menuIn(seamMenu), 2}}, {0, 1, 2}},
        {"a menu across the seam of two pages, a little lower", lowCascade(),
         {{lowerSeamMenu, menuIn(lowerSeamMenu), 2}}, {0, 1, 2}},
        {"a framed window across the seam of two pages", withNote, {}, {0, 1, 2, 3}},
        {"a bar wholly under higher windows",
         {{QStringLiteral("Amber Ledger"), hidden, hiddenPage, 40, false},
          {QStringLiteral("Cobalt Field Report"), beside, lines(QStringLiteral("cobalt"), 860, 520, 4, 250)},
          {QStringLiteral("Elm Summary Panel"), overLeft, lines(QStringLiteral("elm"), 70, 160, 4, 300)},
          {QStringLiteral("Dune Cargo Manifest"), overRight, lines(QStringLiteral("dune"), 450, 200, 8, 400)}},
         {},
         {2, 3, 0, 1}},
    };
    for (const auto &c : cases) {
        std::vector<TextFragment> read;
        std::vector<std::pair<QString, QRectF>> windows;
        for (const Window &window : c.windows) {
            if (window.barShows && window.titleShows)
                read.push_back(titleIn(window.title, window.frame, window.titleFrom));
            if (!window.titleShows) {
                read.push_back(at(QStringLiteral("a"), QRectF(window.frame.left() + 4, window.frame.top() + 5, 14, 14)));
                read.push_back(at(QStringLiteral("- o x"), QRectF(window.frame.right() - 60, window.frame.top() + 6, 52, 12)));
            }
            read = read + window.page;
            windows.emplace_back(window.title, window.frame);
        }
        std::vector<QRectF> popupBoxes;
        for (size_t i = 0; i < c.popups.size(); ++i) {
            popupBoxes.push_back(c.popups[i].box);
            for (TextFragment f : c.popups[i].read) {
                f.layer = int(i) + 1;
                read.push_back(f);
            }
        }
        QStringList expected;
        for (const size_t window : c.order) {
            if (c.windows[window].barShows && c.windows[window].titleShows)
                expected << c.windows[window].title;
            expected << Layout::transcript(c.windows[window].page).text;
            for (const Popup &popup : c.popups) {
                if (popup.window == window)
                    expected << Layout::transcript(popup.read).text;
            }
        }
        EXPECT_EQ(Layout::transcript(read, recordOf(windows, popupBoxes)).text.toStdString(),
                  expected.join(QStringLiteral("\n\n")).toStdString())
            << c.name;
    }
}

TEST(ScreenTextLayoutTitleBand, PopupsOverOneBarComeTheHighestFirst)
{
    // Two popups over one bar: a menu whose first item stands highest and whose last
    // reaches far below, and a tooltip beside it, told of before it. The one whose
    // first line stands highest comes first, whatever its lowest line or its number.
    const TableWindow window{QRectF(300, 160, 560, 280)};
    const QRectF menuArea(400, 162, 130, 180), tipArea(600, 170, 150, 24);
    std::vector<TextFragment> menu;
    for (const QString &item : {QStringLiteral("Open File"), QStringLiteral("Save Copy"), QStringLiteral("Print Page"),
                                QStringLiteral("Close Window"), QStringLiteral("Export Notes"), QStringLiteral("Share Link")})
        menu.push_back(at(item, QRectF(menuArea.left() + 8, menuArea.top() + 4 + 28 * double(menu.size()), 7.5 * item.size(), 14), 2));
    const TextFragment tip = at(QStringLiteral("Tooltip says hello"), QRectF(tipArea.left() + 8, tipArea.top() + 5, 130, 14), 1);
    std::vector<TextFragment> page = shownBeside(shownBeside(window.page(), menuArea), tipArea);
    const std::vector<TextFragment> read = shownBeside(shownBeside(window.barRead(), menuArea), tipArea)
                                         + std::vector<TextFragment>{tip} + menu + page;
    std::vector<TextFragment> menuAlone = menu;
    for (TextFragment &f : menuAlone)
        f.layer = 0;
    EXPECT_EQ(Layout::transcript(read, barsUnder({{window.title, window.bar()}}, {tipArea, menuArea})).text.toStdString(),
              (window.title + QStringLiteral("\n\n") + Layout::transcript(page).text + QStringLiteral("\n\n")
               + Layout::transcript(menuAlone).text + QStringLiteral("\n\n") + tip.text)
                  .toStdString());
}

TEST(ScreenTextLayoutTitleBand, APopupsColumnsOfShortCellsAreReadAcross)
{
    // A menu's labels beside their shortcuts, a form's names beside their values: each
    // item is a line, its cells set apart by a wide gap, however many items there are.
    // A popup as large as a page keeps its columns of running text apart.
    const TableWindow window{QRectF(300, 160, 560, 280)};
    const QStringList labels{QStringLiteral("Open File"),    QStringLiteral("Save Copy"),    QStringLiteral("Print Page"),
                             QStringLiteral("Close Window"), QStringLiteral("Export Notes"), QStringLiteral("Rename Folder"),
                             QStringLiteral("Share Link"),   QStringLiteral("Show Details")};
    const QStringList shortcuts{QStringLiteral("Ctrl+O"), QStringLiteral("Ctrl+S"),       QStringLiteral("Ctrl+P"),
                                QStringLiteral("Ctrl+W"), QStringLiteral("Ctrl+Shift+E"), QStringLiteral("F2"),
                                QStringLiteral("Ctrl+L"), QStringLiteral("Alt+Enter")};
    const QStringList running{QStringLiteral("apples grow on trees"),   QStringLiteral("mountains rise to the north"),
                              QStringLiteral("bread needs warm ovens"), QStringLiteral("rivers flow into the sea")};
    const auto twoColumns = [](const QStringList &cells, int rows, double rightColumn, double rowHeight) {
        std::vector<TextFragment> read;
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < 2; ++column) {
                const QString text = cells.at(2 * row + column);
                read.push_back(at(text, QRectF(column == 0 ? 8 : rightColumn, 4 + rowHeight * row, 7.5 * text.size(), 14)));
            }
        }
        return read;
    };
    QStringList menuCells, items, runningCells, leftLines, rightLines;
    for (int i = 0; i < labels.size(); ++i) {
        menuCells << labels.at(i) << shortcuts.at(i);
        items << labels.at(i) + QStringLiteral("   ") + shortcuts.at(i);
    }
    for (int i = 0; i < 10; ++i) {
        runningCells << running.at(2 * (i % 2)) + QStringLiteral(" %1").arg(i) << running.at(2 * (i % 2) + 1) + QStringLiteral(" %1").arg(i);
        leftLines << runningCells.at(2 * i);
        rightLines << runningCells.at(2 * i + 1);
    }
    const struct {
        const char *name;
        std::vector<TextFragment> read; // from the popup's corner
        QString expected;
    } cases[] = {
        {"a menu of eight items and their shortcuts", twoColumns(menuCells, 8, 150, 22), items.join(QLatin1Char('\n'))},
        {"a menu of four", twoColumns(menuCells, 4, 150, 22), items.mid(0, 4).join(QLatin1Char('\n'))},
        {"a page of running text in two columns", twoColumns(runningCells, 10, 260, 26),
         leftLines.join(QLatin1Char('\n')) + QStringLiteral("\n\n") + rightLines.join(QLatin1Char('\n'))},
    };
    for (const auto &c : cases) {
        QRectF area(window.window.left() + 100, window.window.top() + 4, 10, 10);
        std::vector<TextFragment> onPopup;
        for (TextFragment f : c.read) {
            f.box.translate(onScreen(QRectF(area.topLeft(), QSizeF())).topLeft());
            f.layer = 1;
            area |= QRectF(QPointF(f.box.left() * screenWidth, f.box.top() * screenHeight),
                           QPointF(f.box.right() * screenWidth + 8, f.box.bottom() * screenHeight + 4));
            onPopup.push_back(f);
        }
        const std::vector<TextFragment> page = shownBeside(window.page(), area);
        const std::vector<TextFragment> barShown = shownBeside(window.barRead(), area);
        const QString text = Layout::transcript(barShown + onPopup + page, barsUnder({{window.title, window.bar()}}, {area})).text;
        // The popup hides the title: only the bar's icon and buttons show beside it.
        ASSERT_TRUE(std::none_of(barShown.begin(), barShown.end(), [&](const TextFragment &f) { return f.text == window.title; }))
            << c.name;
        EXPECT_EQ(text.toStdString(), (Layout::transcript(page).text + QStringLiteral("\n\n") + c.expected).toStdString())
            << c.name;
    }
}

TEST(ScreenTextLayoutTranscript, EmptyAndDroppedInput)
{
    EXPECT_EQ(Layout::transcript({}), (ScreenTextLayoutResult{QString(), false}));
    EXPECT_EQ(Layout::transcript({fragment(QStringLiteral("   "), 0, 0, 1, 1), fragment(QStringLiteral("x"), 0, 0, 1, 1, 0.1)}),
              (ScreenTextLayoutResult{QString(), false}));
}

TEST(ScreenTextLayoutRendering, BlocksByVerticalGap)
{
    struct Case {
        const char *name;
        std::vector<LayoutLine> lines;
        QString text;
    } cases[] = {
        {"small gap", {line("a", 0, 0, 1, 0.02), line("b", 0, 0.03, 1, 0.02)}, QStringLiteral("a\nb")},
        {"gap over 1.6 line heights",
         {line("a", 0, 0, 1, 0.02), line("b", 0, 0.02 + 0.033, 1, 0.02)},
         QStringLiteral("a\n\nb")},
        {"zero heights", {line("a", 0, 0, 1, 0), line("b", 0, 0.5, 1, 0)}, QStringLiteral("a\nb")},
        {"no lines", {}, QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Layout::renderBlocks(c.lines), c.text) << c.name;
}

TEST(ScreenTextLayoutRendering, CollapsesRepeats)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("A\nA\nB\nA\nA\nA"), QStringLiteral("A\nB\nA")},
        {QStringLiteral("X\nY\nX\nY\nX\nY\nX\nY\nX\nY"), QStringLiteral("X\nY\nX\nY\nX\nY")},
        {QStringLiteral("A\n\nA\n\nA\n\nA"), QStringLiteral("A\n\nA\n\nA\n")}, // blank lines always stay
        {QStringLiteral("A\nA \na\nA"), QStringLiteral("A\nA \na\nA")},       // exact comparison
        {QString(), QString()},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(Layout::collapseRepeats(in), out) << in.toStdString();
}

TEST(ScreenTextLayoutRendering, Normalizes)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("ze\u200Bro"), QStringLiteral("zero")},
        {QStringLiteral("caf" "e\u0301"), QStringLiteral("caf\u00E9")},
        {QStringLiteral("a\tb"), QStringLiteral("a b")},
        {QStringLiteral("a\t\t\t\tb"), QStringLiteral("a   b")},
        {QStringLiteral("a     b"), QStringLiteral("a   b")},
        {QStringLiteral("a   b"), QStringLiteral("a   b")},
        {QStringLiteral("a  b"), QStringLiteral("a  b")},
        {QStringLiteral("a   \nb \t"), QStringLiteral("a\nb")},
        {QStringLiteral("a\n\n\n\n\nb"), QStringLiteral("a\n\n\nb")},
        {QStringLiteral("a\n \n\t\n\nb"), QStringLiteral("a\n\n\nb")},
        {QStringLiteral("\n\n\r\na\n\n\r"), QStringLiteral("a")},
        {QStringLiteral("a\rb"), QStringLiteral("a\rb")},
        {QStringLiteral("\uFEFFa\u0007b\u0085c\u202Ed\u2063e\u0000"), QStringLiteral("abcde")},
        {QStringLiteral("\U0001F600 ok"), QStringLiteral("\U0001F600 ok")},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(Layout::normalize(in), out) << in.toStdString();
}

TEST(ScreenTextLayoutRendering, DiscardsInvisibleAndControlScalarsOnly)
{
    // Each range at both ends, and its neighbours outside it.
    const std::pair<char32_t, bool> cases[] = {
        {0x0000, true},  {0x0008, true},  {0x0009, false}, {0x000A, false}, {0x000B, true},  {0x000C, true},
        {0x000D, false}, {0x000E, true},  {0x001F, true},  {0x0020, false}, {0x007E, false}, {0x007F, true},
        {0x009F, true},  {0x00A0, false}, {0x200A, false}, {0x200B, true},  {0x200F, true},  {0x2010, false},
        {0x2027, false}, {0x2028, true},  {0x202E, true},  {0x202F, false}, {0x205F, false}, {0x2060, true},
        {0x2064, true},  {0x2065, false}, {0xFEFE, false}, {0xFEFF, true},  {0xFF00, false},
    };
    for (const auto &[scalar, discardable] : cases)
        EXPECT_EQ(Layout::detail::isDiscardable(scalar), discardable) << std::hex << unsigned(scalar);
}

TEST(ScreenTextLayoutRendering, TruncatesTheMiddle)
{
    const auto text = [](qsizetype length) {
        QString result;
        for (qsizetype i = 0; i < length; ++i)
            result.append(QChar(u'a' + char16_t(i % 26)));
        return result;
    };
    struct Case {
        qsizetype length;
        qsizetype head;
        qsizetype tail;
        qsizetype omitted;
    } cases[] = {{12001, 7182, 4789, 30}, {20000, 7181, 4788, 8031}};
    for (const Case &c : cases) {
        const QString input = text(c.length);
        const auto result = Layout::truncateMiddleOut(input);
        const QString marker = QStringLiteral("\n[\u2026 %1 characters omitted \u2026]\n").arg(c.omitted);
        EXPECT_TRUE(result.truncated) << c.length;
        EXPECT_EQ(result.text, input.left(c.head) + marker + input.right(c.tail)) << c.length;
        EXPECT_EQ(graphemeCount(result.text), 12000) << c.length;
    }

    // Characters before which the toolkit alone would split a surrogate pair: both
    // cuts keep whole characters.
    const QString pair = QStringLiteral("\u0A10\U0001F440");
    for (const QString &input : {pair.repeated(7000), QStringLiteral("a") + pair.repeated(7000),
                                 QStringLiteral("ab") + pair.repeated(7000)}) {
        const auto result = Layout::truncateMiddleOut(input);
        EXPECT_TRUE(result.truncated);
        EXPECT_TRUE(result.text.isValidUtf16());
        EXPECT_EQ(graphemeCount(result.text), 12000);
    }

    const QString exact = text(12000);
    EXPECT_EQ(Layout::truncateMiddleOut(exact), (ScreenTextLayoutResult{exact, false}));
}

TEST(ScreenTextLayoutRendering, TruncationCountsGraphemeClusters)
{
    const QString coder = QStringLiteral("\U0001F469\u200D\U0001F4BB"); // one cluster, five UTF-16 units
    const QString exact = coder.repeated(12000);
    EXPECT_EQ(Layout::truncateMiddleOut(exact), (ScreenTextLayoutResult{exact, false}));

    const auto cut = Layout::truncateMiddleOut(coder.repeated(12001));
    EXPECT_TRUE(cut.truncated);
    EXPECT_EQ(cut.text, coder.repeated(7182) + QStringLiteral("\n[\u2026 30 characters omitted \u2026]\n") + coder.repeated(4789));
}
