#include "overlay/OverlayPlacement.h"

#include <gtest/gtest.h>

using namespace scryline;
using P = OverlayPosition;

namespace {

struct PlacementCase {
    const char *name;
    QRect frame;
    QSize size;
    OverlayPosition position;
    QPointF exact;  // origin(), with fractions
    QPoint rounded; // frame().topLeft()
};

// A 1440 × 875 available frame at the origin (the desktop's panel below it), and a
// second screen to its right whose available area starts below a 32-pixel top panel.
const QRect first(0, 0, 1440, 875);
const QRect second(1440, 32, 1920, 1048);

void PrintTo(const PlacementCase &c, std::ostream *os)
{
    *os << c.name;
}

class PlacementTable : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PlacementTable, PlacesThePanel)
{
    const PlacementCase &c = GetParam();
    EXPECT_EQ(OverlayPlacement::origin(QSizeF(c.size), c.position, QRectF(c.frame)), c.exact);
    EXPECT_EQ(OverlayPlacement::frame(c.size, c.position, c.frame), QRect(c.rounded, c.size));
}

const PlacementCase placementCases[] = {
    // The working panel, 400 × 112, in every cell of the first screen.
    {"firstTopLeft", first, {400, 112}, P::topLeft, {40, 142}, {40, 142}},
    {"firstTopCenter", first, {400, 112}, P::topCenter, {520, 142}, {520, 142}},
    {"firstTopRight", first, {400, 112}, P::topRight, {1000, 142}, {1000, 142}},
    {"firstMiddleLeft", first, {400, 112}, P::middleLeft, {40, 381.5}, {40, 381}},
    {"firstMiddleCenter", first, {400, 112}, P::middleCenter, {520, 381.5}, {520, 381}},
    {"firstMiddleRight", first, {400, 112}, P::middleRight, {1000, 381.5}, {1000, 381}},
    {"firstBottomLeft", first, {400, 112}, P::bottomLeft, {40, 723}, {40, 723}},
    {"firstBottomCenter", first, {400, 112}, P::bottomCenter, {520, 723}, {520, 723}},
    {"firstBottomRight", first, {400, 112}, P::bottomRight, {1000, 723}, {1000, 723}},
    // Each result size and the error panel.
    {"choiceBottomRight", first, {360, 210}, P::bottomRight, {1040, 625}, {1040, 625}},
    {"answersMiddleCenter", first, {500, 280}, P::middleCenter, {470, 297.5}, {470, 297}},
    {"textTopCenter", first, {500, 250}, P::topCenter, {470, 142}, {470, 142}},
    {"errorMiddleLeft", first, {560, 240}, P::middleLeft, {40, 317.5}, {40, 317}},
    {"leetCodeTopLeft", first, {1100, 775}, P::topLeft, {40, 100}, {40, 100}},
    {"signInBottomCenter", first, {430, 190}, P::bottomCenter, {505, 645}, {505, 645}},
    {"deviceCardMiddleCenter", first, {430, 205}, P::middleCenter, {505, 335}, {505, 335}},
    // An odd width centred: the half pixel goes left.
    {"oddWidthCenter", first, {401, 112}, P::topCenter, {519.5, 142}, {519, 142}},
    // The second screen: every cell is relative to its own available frame.
    {"secondTopLeft", second, {400, 112}, P::topLeft, {1480, 174}, {1480, 174}},
    {"secondMiddleCenter", second, {400, 112}, P::middleCenter, {2200, 500}, {2200, 500}},
    {"secondBottomRight", second, {400, 112}, P::bottomRight, {2920, 928}, {2920, 928}},
    {"secondMiddleRightOdd", second, {500, 281}, P::middleRight, {2820, 415.5}, {2820, 415}},
    // Wider than the frame: the right edge stays on the frame's right edge.
    {"wideLeft", first, {1600, 112}, P::topLeft, {-160, 142}, {-160, 142}},
    {"wideRight", first, {1600, 112}, P::bottomRight, {-160, 723}, {-160, 723}},
    {"wideSecond", second, {2000, 112}, P::topLeft, {1360, 174}, {1360, 174}},
    // Taller than the frame: the top edge stays on the frame's top edge.
    {"tallTop", first, {400, 900}, P::topLeft, {40, 0}, {40, 0}},
    {"tallBottom", first, {400, 900}, P::bottomRight, {1000, 0}, {1000, 0}},
    {"tallSecond", second, {400, 1100}, P::middleCenter, {2200, 32}, {2200, 32}},
    // Tall enough that the top inset would push it out of the frame at the bottom.
    {"topRowPushedUp", first, {400, 800}, P::topLeft, {40, 75}, {40, 75}},
};

INSTANTIATE_TEST_SUITE_P(Cells, PlacementTable, ::testing::ValuesIn(placementCases),
    [](const auto &param) { return std::string(param.param.name); });

TEST(OverlaySizes, ResultPanelsBySize)
{
    EXPECT_EQ(OverlayPlacement::resultSize(ResultKind::choice, first), QSize(360, 210));
    EXPECT_EQ(OverlayPlacement::resultSize(ResultKind::answers, first), QSize(500, 280));
    EXPECT_EQ(OverlayPlacement::resultSize(ResultKind::text, first), QSize(500, 250));
    EXPECT_EQ(OverlayPlacement::resultSize(ResultKind::leetCode, first), QSize(1100, 775));
}

TEST(OverlaySizes, LeetCodeAndNotesFollowTheDisplay)
{
    struct Case {
        QSize available;
        QSize leetCode;
        int notesWidth;
    };
    const Case cases[] = {
        {{1440, 875}, {1100, 775}, 620},
        {{1024, 600}, {944, 500}, 620},
        {{3840, 2100}, {1100, 800}, 620},
        {{600, 400}, {520, 300}, 520},
        {{60, 80}, {1, 1}, 1},
        {{0, 0}, {1, 1}, 1},
    };
    for (const Case &c : cases) {
        const QRect frame(QPoint(100, 50), c.available);
        EXPECT_EQ(OverlayPlacement::leetCodeSize(frame), c.leetCode) << c.available.width();
        EXPECT_EQ(OverlayPlacement::notesStatusSize(frame), QSize(c.notesWidth, 132)) << c.available.width();
    }
}

} // namespace
