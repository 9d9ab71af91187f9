/*
 * Drives a segmented control, a picker grid and a swatch row, bound in these tests to a KitState
 * that holds the chosen value. A click or Space writes through the binding, which bindingWrites
 * counts, and starts an animation; selection.set plays a change from elsewhere, which is not
 * counted and must show at once. No test waits for time to pass: each sets the animation's clock
 * with setCurrentTime and then reads layers, colours or names. With full motion the highlight is
 * one travelling layer, under reduced motion two layers that stay put and trade opacity.
 */
#include "ui/kit/SlidingPickerGrid.h"
#include "ui/kit/SlidingSegmentedControl.h"
#include "ui/kit/SlidingSwatchRow.h"
#include "ui/kit/KitText.h"
#include "ui/kit/SettingsComponents.h"

#include "model/Options.h"

#include "KitTestSupport.h"

#include <gmock/gmock.h>

#include <QApplication>
#include <QBoxLayout>
#include <QTest>
#include <QPainter>
#include <QVariantAnimation>

using namespace scryline;
using namespace scryline::test;

namespace {

// Gives options a title that differs from their raw value, so a check can tell the two apart: the
// value "c" has the identifier tab_c but the accessible name C.
const std::function<QString(const QString &)> upper = [](const QString &v) { return v.toUpper(); };

// A cross-fade sampled with and without reduced motion: the milliseconds at which it
// is halfway and at which it has ended.
struct FadeTimes {
    bool reduce;
    int halfway;
    int end;
};

// Segmented control

TEST(SlidingSegmentedMetrics, WidthAndPitch)
{
    // The width is the options, a gap of 2 between neighbours and 2 of trough at either end: 4 *
    // 88 + 3 * 2 + 4 = 362. With no options only the 4 of trough remain; the gap count must not go
    // negative and shrink it.
    struct Case {
        double optionWidth;
        int options;
        double width;
    };
    const Case cases[] = {{88, 4, 362}, {88, 1, 92}, {88, 0, 4}, {100, 2, 206}, {84, 3, 260}};
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(SlidingSegmentedMetrics::width(c.optionWidth, c.options), c.width) << c.options;
    // The pitch is one option and one gap, 88 + 2, and so the distance the indicator moves per
    // option.
    EXPECT_DOUBLE_EQ(SlidingSegmentedMetrics::pitch(88), 90);
    EXPECT_DOUBLE_EQ(SlidingSegmentedMetrics::height(), 32);
}

// The members are built in the order they are declared: selection must come before control, which
// takes its binding, and then also outlives it. Each test starts on "b", index 1, with full
// motion.
class SegmentedTest : public ::testing::Test {
protected:
    KitState<QString> selection{QStringLiteral("b")};
    SlidingSegmentedControl control{QStringList{"a", "b", "c", "d"}, selection.binding(), upper, 88,
                                    QStringLiteral("tab"), QStringLiteral("Section")};
    ReduceMotion motion{false};
};

TEST_F(SegmentedTest, TroughAndIndicatorFollowTheMetrics)
{
    // The height is an option's 28 plus 2 of trough above and below.
    EXPECT_EQ(control.sizeHint(), QSize(362, 32));
    const double offsets[] = {0, 90, 180, 270};
    for (int i = 0; i < 4; ++i) {
        selection.set(QString(QChar('a' + i)));
        EXPECT_DOUBLE_EQ(control.indicatorOffset(), offsets[i]) << i;
        // indicatorOffset leaves out the trough and target includes it: for "d" the offset is 3 *
        // 90 = 270 and the target x is 272. That option ends at 272 + 88 = 360, which leaves the 2
        // of trough inside the width of 362.
        EXPECT_EQ(control.indicator()->target(), QPointF(2 + offsets[i], 2)) << i;
        EXPECT_EQ(control.options().at(i)->geometry(), QRect(int(2 + offsets[i]), 2, 88, 28));
    }
}

TEST_F(SegmentedTest, OptionsCarryIdentifiersLabelsAndSelectedValues)
{
    EXPECT_EQ(accessibleText(&control, QAccessible::Name), "Section");
    // The control reads out the title of the chosen value, while each option reads out only
    // whether it is selected. The identifier is built from the prefix and the raw value, not the
    // title.
    EXPECT_EQ(accessibleText(&control, QAccessible::Value), "B");
    QStringList names, values;
    for (KitOptionButton *option : control.options()) {
        names << option->objectName();
        values << accessibleText(option, QAccessible::Value);
        EXPECT_EQ(accessibleState(option).selected, option->index() == 1);
    }
    EXPECT_EQ(names, (QStringList{"tab_a", "tab_b", "tab_c", "tab_d"}));
    EXPECT_EQ(values, (QStringList{"Not selected", "Selected", "Not selected", "Not selected"}));
    EXPECT_EQ(accessibleText(control.options().at(2), QAccessible::Name), "C");
}

TEST_F(SegmentedTest, ChoosingWritesOnceAndSlidesAlongTheTravelCurve)
{
    // The point is the middle of an 88 by 28 option, well clear of the rounded corners, which take
    // no clicks.
    QTest::mouseClick(control.options().at(3), Qt::LeftButton, {}, QPoint(44, 14));
    EXPECT_EQ(selection.value(), "d");
    EXPECT_EQ(selection.bindingWrites(), 1);
    const SlidingHighlight *indicator = control.indicator();
    ASSERT_TRUE(indicator->lastAnimation().has_value());
    EXPECT_EQ(*indicator->lastAnimation(), ScrylineMotion::indicator(false));
    EXPECT_FALSE(indicator->isCrossFade());
    // Setting the time by hand makes the samples exact, whatever the speed of the machine. The
    // slide runs for 340 ms, from x 92 for "b" to x 272 for "d", a way of 180.
    indicator->animation()->setCurrentTime(0);
    EXPECT_EQ(indicator->layers().at(0).position, QPointF(92, 2)) << "starts where the old choice was";
    indicator->animation()->setCurrentTime(170);
    const QList<SlidingHighlight::Layer> halfway = indicator->layers();
    ASSERT_EQ(halfway.size(), 1);
    // Even speed would put the indicator at 92 + 90 = 182 at this time, so a linear curve fails
    // here. The upper bound below rules out an indicator that has already arrived.
    EXPECT_GT(halfway.at(0).position.x(), 92 + 180 * 0.5) << "the travel curve is past half-way at half time";
    EXPECT_LT(halfway.at(0).position.x(), 272);
    indicator->animation()->setCurrentTime(340);
    EXPECT_EQ(indicator->layers().at(0).position, QPointF(272, 2));
    EXPECT_EQ(accessibleText(&control, QAccessible::Value), "D");
    EXPECT_EQ(accessibleText(control.options().at(3), QAccessible::Value), "Selected");

    // The same option again: nothing written, nothing moves.
    QTest::mouseClick(control.options().at(3), Qt::LeftButton, {}, QPoint(44, 14));
    EXPECT_EQ(selection.bindingWrites(), 1);
}

TEST_F(SegmentedTest, UnderReduceMotionTheIndicatorCrossFades)
{
    // Takes over from the fixture's full motion. It has to be in place before the click, since the
    // click picks the animation.
    ReduceMotion reduced(true);
    QTest::mouseClick(control.options().at(0), Qt::LeftButton, {}, QPoint(44, 14));
    const SlidingHighlight *indicator = control.indicator();
    EXPECT_EQ(*indicator->lastAnimation(), (ScrylineAnimation{0.14, ScrylineAnimation::Curve::easeInOut}));
    EXPECT_TRUE(indicator->isCrossFade());
    // Half of the 0.14 s fade. The ease-in-out curve is symmetric, so the opacity is one half at
    // half time, and the two layers must add up to 1 at every moment or the indicator would seem
    // to dim in between.
    indicator->animation()->setCurrentTime(70);
    const QList<SlidingHighlight::Layer> layers = indicator->layers();
    ASSERT_EQ(layers.size(), 2);
    EXPECT_EQ(layers.at(0).position, QPointF(92, 2)) << "the old one fades where it stood";
    EXPECT_EQ(layers.at(1).position, QPointF(2, 2)) << "the new one appears in place, never sliding";
    EXPECT_NEAR(layers.at(0).opacity + layers.at(1).opacity, 1.0, 1e-9);
    EXPECT_NEAR(layers.at(1).opacity, 0.5, 0.01);
}

TEST_F(SegmentedTest, TitleColoursCrossFadeWithTheIndicator)
{
    const QColor accent = ScrylineTheme::accentFill().resolved(&control);
    const QColor idle = ScrylineTheme::textSecondary().resolved(&control);
    // Tells a mixed colour from both end colours. Only the red channel is held to the range
    // between them, which is enough to catch a colour that comes from neither.
    const auto between = [&](const QColor &c) {
        return c != accent && c != idle && std::min(accent.red(), idle.red()) <= c.red() &&
               c.red() <= std::max(accent.red(), idle.red());
    };
    for (const FadeTimes &c : {FadeTimes{false, 170, 340}, FadeTimes{true, 70, 140}}) {
        ReduceMotion reduced(c.reduce);
        // Puts the choice back to "b" at once. Without it the second pass would begin on "d", and
        // its click on "d" would write nothing and start no animation.
        selection.set(QStringLiteral("b"));
        QTest::mouseClick(control.options().at(3), Qt::LeftButton, {}, QPoint(44, 14));
        QVariantAnimation *animation = control.indicator()->animation();
        animation->setCurrentTime(0);
        // At time 0 the choice is already "d", yet the titles must still show the old state; a
        // title coloured straight from the selection would jump here.
        EXPECT_EQ(control.titleColor(1), accent) << c.reduce << ": the old title starts in the accent";
        EXPECT_EQ(control.titleColor(3), idle) << c.reduce;
        animation->setCurrentTime(c.halfway);
        EXPECT_TRUE(between(control.titleColor(1))) << c.reduce << ": both titles change within the animation";
        EXPECT_TRUE(between(control.titleColor(3))) << c.reduce;
        EXPECT_EQ(control.titleColor(0), idle) << c.reduce << ": an option the change does not touch stays idle";
        animation->setCurrentTime(c.end);
        EXPECT_EQ(control.titleColor(1), idle) << c.reduce;
        EXPECT_EQ(control.titleColor(3), accent) << c.reduce;
    }
    // A change from elsewhere recolours at once, also in the middle of a slide.
    QTest::mouseClick(control.options().at(0), Qt::LeftButton, {}, QPoint(44, 14));
    // The loop leaves "d" chosen, so this is the middle of a move from "d" to "a". Setting "c"
    // must settle all three titles: the new choice in the accent, and both ends of the broken-off
    // move idle.
    control.indicator()->animation()->setCurrentTime(100);
    selection.set(QStringLiteral("c"));
    EXPECT_EQ(control.titleColor(2), accent);
    EXPECT_EQ(control.titleColor(0), idle);
    EXPECT_EQ(control.titleColor(3), idle);
}

TEST_F(SegmentedTest, AChangeFromElsewhereMovesTheIndicatorAtOnce)
{
    selection.set(QStringLiteral("c"));
    const QList<SlidingHighlight::Layer> layers = control.indicator()->layers();
    ASSERT_EQ(layers.size(), 1);
    // Index 2 stands at 2 + 2 * 90 = 182. The animation must be stopped as well, or its next tick
    // could carry the indicator away from there.
    EXPECT_EQ(layers.at(0).position, QPointF(182, 2));
    EXPECT_EQ(control.indicator()->animation()->state(), QAbstractAnimation::Stopped);
    // Only writes made through the binding count, so 0 shows that the control followed the change
    // without writing the value back.
    EXPECT_EQ(selection.bindingWrites(), 0);
}

TEST_F(SegmentedTest, ASelectionOutsideTheValuesStandsOnTheFirstOption)
{
    selection.set(QStringLiteral("z"));
    // The indicator needs a place to stand, so the index falls back to 0, but no option claims to
    // be selected and the control still reads out the real value, here "Z".
    EXPECT_EQ(control.selectedIndex(), 0);
    EXPECT_EQ(control.indicator()->target(), QPointF(2, 2));
    for (KitOptionButton *option : control.options()) {
        EXPECT_EQ(accessibleText(option, QAccessible::Value), "Not selected");
        EXPECT_FALSE(accessibleState(option).selected);
    }
    EXPECT_EQ(accessibleText(&control, QAccessible::Value), "Z");
    // The index stays 0, but the value changes from "z" to "a". A control that compared indexes
    // instead of values would take this for a repeated choice and write nothing.
    QTest::mouseClick(control.options().at(0), Qt::LeftButton, {}, QPoint(44, 14));
    EXPECT_EQ(selection.value(), "a");
    EXPECT_EQ(selection.bindingWrites(), 1);
    EXPECT_EQ(control.indicator()->layers().at(0).position, QPointF(2, 2)) << "no visible movement";
    // The title still takes its colour within the animation, the indicator standing still.
    control.indicator()->animation()->setCurrentTime(170);
    const QList<SlidingHighlight::Layer> layers = control.indicator()->layers();
    ASSERT_EQ(layers.size(), 1);
    EXPECT_EQ(layers.at(0).position, QPointF(2, 2));
    EXPECT_EQ(layers.at(0).opacity, 1.0);
    // Neither end colour at half time means that the title is being mixed, although old and new
    // position are the same.
    EXPECT_NE(control.titleColor(0), ScrylineTheme::accentFill().resolved(&control));
    EXPECT_NE(control.titleColor(0), ScrylineTheme::textSecondary().resolved(&control));
    control.indicator()->animation()->setCurrentTime(340);
    EXPECT_EQ(control.titleColor(0), ScrylineTheme::accentFill().resolved(&control));
}

TEST_F(SegmentedTest, KeyboardMovesFocusByTabAndChoosesWithSpace)
{
    QWidget window;
    // The window owns this control and goes before the fixture's selection does. The fixture's own
    // control stays bound to the same selection and serves as the second follower checked at the
    // end.
    auto *focused = new SlidingSegmentedControl(QStringList{"a", "b", "c", "d"}, selection.binding(), upper, 88,
                                                QStringLiteral("tab"), QStringLiteral("Section"), &window);
    // Keyboard focus needs an active window; in one that is only shown, hasFocus could stay false
    // and the checks below would fail.
    showActive(window);
    focused->options().at(0)->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(focused->options().at(0)->hasFocus());
    // Tab moves the focus alone, one option at a time. The single write counted after Space shows
    // that passing over "b" chose nothing.
    QTest::keyClick(focused->options().at(0), Qt::Key_Tab);
    EXPECT_TRUE(focused->options().at(1)->hasFocus());
    QTest::keyClick(focused->options().at(1), Qt::Key_Tab);
    ASSERT_TRUE(focused->options().at(2)->hasFocus());
    QTest::keyClick(focused->options().at(2), Qt::Key_Space);
    EXPECT_EQ(selection.value(), "c");
    EXPECT_EQ(selection.bindingWrites(), 1);
    EXPECT_EQ(control.indicator()->target(), QPointF(182, 2)) << "every control on the binding follows";
}

TEST_F(SegmentedTest, AClickTakesTheFocusRingAlongOnlyWhenAnOptionHoldsIt)
{
    // A ring left on an option the pointer did not choose reads as a second choice.
    QWidget window;
    // A widget outside the control that can hold the focus. The control is moved down to leave it
    // room at the top.
    auto *line = new QWidget(&window);
    line->setFocusPolicy(Qt::StrongFocus);
    auto *focused = new SlidingSegmentedControl(QStringList{"a", "b", "c", "d"}, selection.binding(), upper, 88,
                                                QStringLiteral("tab"), QStringLiteral("Section"), &window);
    focused->move(0, 40);
    showActive(window);
    // Each row names who holds the focus, how it got there and who must hold it after a click on
    // the third option. The order matters: the row before the last leaves the focus on line, so
    // setFocus in the last row is a real change and brings its own reason along.
    const struct {
        QWidget *holder;
        Qt::FocusReason reason;
        QWidget *afterClick;
    } cases[] = {
        {focused->options().at(0), Qt::TabFocusReason, focused->options().at(2)},
        {line, Qt::TabFocusReason, line},
        // The focus a window hands its first option as it opens shows no ring to follow.
        {focused->options().at(0), Qt::ActiveWindowFocusReason, focused->options().at(0)},
    };
    for (const auto &c : cases) {
        c.holder->setFocus(c.reason);
        ASSERT_TRUE(c.holder->hasFocus());
        QTest::mouseClick(focused->options().at(2), Qt::LeftButton);
        EXPECT_EQ(QApplication::focusWidget(), c.afterClick) << c.holder->objectName().toStdString();
        // Makes the next click on "c" a real choice again.
        selection.set(QStringLiteral("b"));
    }
}

TEST_F(SegmentedTest, TheGapsBetweenOptionsTakeNoClicks)
{
    KitOptionButton *second = control.options().at(1);
    // An option takes clicks only within its rounded shape. The corner pixel is outside it, while
    // the middle of the upper edge, near x 44, is inside.
    EXPECT_FALSE(second->shape().contains(QPointF(0.5, 0.5))) << "the rounded corner";
    EXPECT_TRUE(second->shape().contains(QPointF(44.5, 1.5)));
    KitOptionButton *third = control.options().at(2);
    // The event goes straight to the button, so it is the button itself that has to turn down a
    // point in its cut corner. A click that got through would write "c".
    QTest::mouseClick(third, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(selection.bindingWrites(), 0);
}

TEST(SlidingSegmentedControl, WithoutAListTheOptionsAreEveryCaseInOrder)
{
    KitState<DeliveryMode> mode(DeliveryMode::both);
    // No list of values is passed, so the control has to take them from allCases. The raw value
    // serves as the title here, and the identifiers follow from it.
    SlidingSegmentedControl control(mode.binding(), std::function<QString(const DeliveryMode &)>([](const DeliveryMode &m) {
                                        return rawValue(m);
                                    }),
                                    84, QStringLiteral("delivery"), QStringLiteral("Delivery"));
    QStringList names;
    for (KitOptionButton *option : control.options())
        names << option->objectName();
    QStringList expected;
    // The expected names and the width are worked out from allCases, so a mode added later is
    // covered without a change here.
    for (DeliveryMode m : allCases<DeliveryMode>())
        expected << QStringLiteral("delivery_") + rawValue(m);
    EXPECT_EQ(names, expected);
    EXPECT_EQ(control.sizeHint().width(), int(SlidingSegmentedMetrics::width(84, int(expected.size()))));
}

// Picker grid

const QList<QList<QString>> nine = {{"tl", "t", "tr"}, {"l", "c", "r"}, {"bl", "b", "br"}};

TEST(SlidingPickerGrid, WellSizeAndCellOrigins)
{
    KitState<QString> selection(QStringLiteral("c"));
    // Spacing and corner radius are left out here, so the two checks below see the defaults.
    SlidingPickerGrid grid(nine, selection.binding(), QSizeF(32, 22), "pos", "Position", upper);
    EXPECT_EQ(grid.spacing(), 4) << "default spacing";
    EXPECT_EQ(grid.cellCornerRadius(), 4) << "default corner radius";
    // Three cells, two gaps and 5 of padding on both sides: 3 * 32 + 2 * 4 + 10 = 114 across and 3
    // * 22 + 2 * 4 + 10 = 84 down.
    EXPECT_EQ(grid.wellSize(), QSizeF(114, 84));
    EXPECT_EQ(grid.sizeHint(), QSize(114, 84));
    struct Case {
        int row, column;
        QPointF origin;
    };
    // Origins are counted from inside the padding, in steps of cell plus gap, 36 across and 26
    // down. Row 2, column 2 gives (72, 52), and the cell's geometry then adds the 5 of padding to
    // make (77, 57).
    const Case cases[] = {{0, 0, {0, 0}}, {0, 2, {72, 0}}, {1, 1, {36, 26}}, {2, 2, {72, 52}}};
    for (const Case &c : cases)
        EXPECT_EQ(grid.cellOrigin(c.row, c.column), c.origin) << c.row << "," << c.column;
    EXPECT_EQ(grid.cells().at(8)->geometry(), QRect(77, 57, 32, 22)) << "inside the 5-point padding";
    // The chosen "c" is the middle cell: its origin (36, 26) plus the padding of 5.
    EXPECT_EQ(grid.highlight()->target(), QPointF(41, 31));

    SlidingPickerGrid spaced(nine, selection.binding(), QSizeF(30, 30), "p", "P", upper, 6, 2);
    EXPECT_EQ(spaced.wellSize(), QSizeF(3 * 30 + 2 * 6 + 10, 3 * 30 + 2 * 6 + 10));
    // With a gap of 6 the step is 36 both ways, so row 1, column 2 starts at (72, 36). The last
    // argument, 2, is the corner radius and has no part in the sizes.
    EXPECT_EQ(spaced.cellOrigin(1, 2), QPointF(72, 36));
}

TEST(SlidingPickerGrid, SelectionFindsTheFirstMatchAndFallsBackToTheTopLeft)
{
    // Holds one value twice and has rows of two and three cells, so a lookup that relied on unique
    // values or on equal rows would fail.
    const QList<QList<QString>> rows = {{"x", "dup"}, {"dup", "y", "z"}};
    struct Case {
        const char *selection;
        std::pair<int, int> cell;
        QStringList selectedCells;
    };
    const Case cases[] = {
        {"dup", {0, 1}, {"g_dup", "g_dup"}}, // both report Selected; the highlight covers the first
        {"z", {1, 2}, {"g_z"}},              // rows of different lengths
        {"none", {0, 0}, {}},
    };
    for (const Case &c : cases) {
        KitState<QString> selection(QString::fromLatin1(c.selection));
        SlidingPickerGrid grid(rows, selection.binding(), QSizeF(32, 32), "g", "Grid", upper);
        EXPECT_EQ(grid.selectedCell(), c.cell) << c.selection;
        // The highlight takes its place from selectedCell, so for "none" it stands on the top left
        // cell, though no cell reports itself as selected.
        EXPECT_EQ(grid.highlight()->target(), grid.cellOrigin(c.cell.first, c.cell.second) + QPointF(5, 5));
        QStringList selected;
        for (KitOptionButton *cell : grid.cells()) {
            if (accessibleText(cell, QAccessible::Value) == "Selected") {
                EXPECT_TRUE(accessibleState(cell).selected);
                selected << cell->objectName();
            } else {
                EXPECT_EQ(accessibleText(cell, QAccessible::Value), "Not selected");
                EXPECT_FALSE(accessibleState(cell).selected);
            }
        }
        EXPECT_EQ(selected, c.selectedCells) << c.selection;
        EXPECT_EQ(accessibleText(&grid, QAccessible::Value), QString::fromLatin1(c.selection).toUpper());
        EXPECT_EQ(accessibleText(&grid, QAccessible::Name), "Grid");
    }
}

TEST(SlidingPickerGrid, ChoosingACellSlidesOrCrossFadesAndWritesOnlyChanges)
{
    for (bool reduce : {false, true}) {
        ReduceMotion motion(reduce);
        KitState<QString> selection(QStringLiteral("tl"));
        SlidingPickerGrid grid(nine, selection.binding(), QSizeF(32, 22), "pos", "Position", upper);
        // Cells are listed row by row, so index 8 is row 2, column 2.
        KitOptionButton *bottomRight = grid.cells().at(8);
        EXPECT_EQ(accessibleText(bottomRight, QAccessible::Name), "BR");
        QTest::mouseClick(bottomRight, Qt::LeftButton, {}, QPoint(16, 11));
        EXPECT_EQ(selection.value(), "br");
        EXPECT_EQ(*grid.highlight()->lastAnimation(), ScrylineMotion::selection(reduce));
        EXPECT_EQ(grid.highlight()->isCrossFade(), reduce);
        // This time is inside both animations, so the same moment shows a slide in one pass and a
        // cross-fade in the other.
        grid.highlight()->animation()->setCurrentTime(70);
        const QList<SlidingHighlight::Layer> layers = grid.highlight()->layers();
        if (reduce) {
            ASSERT_EQ(layers.size(), 2);
            EXPECT_EQ(layers.at(0).position, QPointF(5, 5));
            EXPECT_EQ(layers.at(1).position, QPointF(77, 57));
        } else {
            ASSERT_EQ(layers.size(), 1);
            // The way is 72 across and 52 down, so each quotient below is the part covered on its
            // axis. They are equal only if both axes share one curve; being past 5 shows that the
            // slide has begun.
            const QPointF p = layers.at(0).position;
            // On the straight line between the two cells.
            EXPECT_NEAR((p.x() - 5) / 72.0, (p.y() - 5) / 52.0, 1e-6);
            EXPECT_GT(p.x(), 5);
        }
        QTest::mouseClick(bottomRight, Qt::LeftButton, {}, QPoint(16, 11));
        EXPECT_EQ(selection.bindingWrites(), 1) << "the chosen cell again writes nothing";
        // Comes while the animation still stands at 70 ms, so a cross-fade must also drop its
        // second layer and not only move.
        selection.set(QStringLiteral("c"));
        EXPECT_EQ(grid.highlight()->layers().size(), 1);
        EXPECT_EQ(grid.highlight()->layers().at(0).position, QPointF(41, 31)) << "a change from elsewhere is at once";
    }
}

TEST(SlidingPickerGrid, CellsAreReachedByTabAndChosenWithSpace)
{
    KitState<QString> selection(QStringLiteral("tl"));
    QWidget window;
    auto *grid = new SlidingPickerGrid(nine, selection.binding(), QSizeF(32, 22), "pos", "Position", upper, 4, 4, &window);
    showActive(window);
    grid->cells().at(0)->setFocus(Qt::TabFocusReason);
    // Tab goes along the row, from "tl" to "t", and chooses nothing by itself; Space does.
    QTest::keyClick(grid->cells().at(0), Qt::Key_Tab);
    ASSERT_TRUE(grid->cells().at(1)->hasFocus());
    QTest::keyClick(grid->cells().at(1), Qt::Key_Space);
    EXPECT_EQ(selection.value(), "t");
}

TEST(SlidingPickerGrid, TheHighlightLetsClicksThroughToTheCell)
{
    KitState<QString> selection(QStringLiteral("c"));
    SlidingPickerGrid grid(nine, selection.binding(), QSizeF(32, 22), "pos", "Position", upper);
    grid.resize(grid.sizeHint());
    // The point is the middle of the chosen cell, at (41, 31) plus half of 32 by 22, where
    // highlight and cell overlap. childAt must find the cell there, or a click would end on the
    // highlight.
    EXPECT_EQ(grid.childAt(QPoint(41 + 16, 31 + 11)), grid.cells().at(4));
}

TEST(SlidingHighlights, AreNotReadByScreenReaders)
{
    // The options say which one is chosen; the drawn highlight is decoration.
    KitState<QString> selection(QStringLiteral("c"));
    SlidingPickerGrid grid(nine, selection.binding(), QSizeF(32, 22), "pos", "Position", upper);
    // The row has no "c" among its values and no swatch factory, yet it must still hold exactly
    // one highlight layer.
    SlidingSwatchRow row("Colour", QStringList{"a", "b"}, selection.binding(), upper, "c", {});
    for (QWidget *control : {static_cast<QWidget *>(&grid), static_cast<QWidget *>(&row)}) {
        QList<QWidget *> layers = control->findChildren<QWidget *>();
        // The filter goes by the C++ type, so it does not rely on the layer having a meta-object
        // of its own.
        layers.removeIf([](QWidget *child) { return !dynamic_cast<SlidingHighlightLayer *>(child); });
        ASSERT_EQ(layers.size(), 1);
        EXPECT_TRUE(accessibleState(layers.front()).invisible);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(layers.front())->role(), QAccessible::NoRole);
    }
}

// Swatch row

QWidget *plainSwatch(const QString &) { return new QWidget; }

TEST(SlidingSwatchRow, StripAndRingFollowTheMetrics)
{
    const QStringList values = {"a", "b", "c", "d", "e"};
    KitState<QString> selection(QStringLiteral("d"));
    SlidingSwatchRow row("Background", values, selection.binding(), upper, "bg",
                         SlidingSwatchRow::SwatchFactory<QString>(plainSwatch));
    EXPECT_EQ(row.swatchSize(), 30);
    EXPECT_EQ(row.spacing(), 7);
    // Five swatches and four gaps, 5 * 30 + 4 * 7 = 178. The ring for index 3 is three steps of 37
    // along, which makes 111; neither figure counts the room kept for the rings at the edges.
    EXPECT_DOUBLE_EQ(row.stripWidth(), 178);
    EXPECT_DOUBLE_EQ(row.ringOffset(), 111);
    EXPECT_EQ(row.swatches().at(3)->size(), QSize(30, 30));
    // Compares two swatches instead of reading one position, so the strip's leading room cancels
    // out.
    EXPECT_EQ(row.swatches().at(3)->x() - row.swatches().at(0)->x(), 111);
    EXPECT_EQ(row.nameText()->text(), "D");
    EXPECT_EQ(accessibleText(&row, QAccessible::Name), "Background");
    EXPECT_EQ(accessibleText(&row, QAccessible::Value), "D");
    EXPECT_EQ(row.swatches().at(3)->objectName(), "bg_d");
    EXPECT_EQ(row.nameText()->objectName(), "");

    // A wider gap changes the step to 40 and the ring's offset to 3 * 40 = 120, but must leave the
    // distances above and below the strip alone.
    SlidingSwatchRow wide("Text", values, selection.binding(), upper, "tx",
                          SlidingSwatchRow::SwatchFactory<QString>(plainSwatch), 30, 10);
    EXPECT_DOUBLE_EQ(wide.stripWidth(), 5 * 30 + 4 * 10);
    EXPECT_DOUBLE_EQ(wide.ringOffset(), 120);
    // The row is never shown, so its layout has to be run by hand before positions can be read.
    wide.resize(wide.sizeHint());
    wide.layout()->activate();
    // 7 between the caption and the swatches and between the swatches and the name,
    // whatever the swatches' spacing; the strip's room for the rings lies in those gaps.
    const QRect swatch(wide.swatches().at(0)->mapTo(&wide, QPoint(0, 0)), wide.swatches().at(0)->size());
    // Adds top and height because QRect::bottom() lies one pixel short of the real edge, which
    // would turn the 7 into 8.
    EXPECT_EQ(swatch.top() - (wide.caption()->y() + wide.caption()->height()), 7) << "under the caption";
    EXPECT_EQ(wide.nameText()->y() - (swatch.top() + swatch.height()), 7) << "above the name";
    EXPECT_EQ(swatch.left(), wide.caption()->x() + 3) << "room for the rings on the leading side";
}

TEST(SlidingSwatchRow, TheStripHoldsEverySwatchsFocusRing)
{
    // The focus ring is stroked 2 wide, 2 outside a swatch: the strip, which clips
    // it, must reach 3 beyond every swatch, at the edges too.
    const QStringList values = {"a", "b", "c", "d", "e"};
    KitState<QString> selection(QStringLiteral("a"));
    // With 26 the swatches span 5 * 26 + 4 * 7 = 158, so the strip must be at least 164 wide to
    // leave 3 at both ends. The second size shows that the margin does not depend on the swatch.
    for (const double size : {26.0, 30.0}) {
        SlidingSwatchRow row("Background", values, selection.binding(), upper, "bg",
                             SlidingSwatchRow::SwatchFactory<QString>(plainSwatch), size, 7);
        row.resize(row.sizeHint());
        row.layout()->activate();
        const QRect strip(QPoint(0, 0), row.strip()->sizeHint());
        // The layout must give the strip its full size hint; only then does testing against the
        // hint, as below, say anything about the real strip.
        EXPECT_EQ(row.strip()->size(), strip.size()) << size;
        for (KitOptionButton *swatch : row.swatches())
            EXPECT_TRUE(strip.contains(swatch->geometry().adjusted(-3, -3, 3, 3)))
                << size << " " << swatch->objectName().toStdString();
    }
}

TEST(SlidingSwatchRow, ChoosingMovesTheRingAndTheNameAndWritesOnlyChanges)
{
    for (bool reduce : {false, true}) {
        ReduceMotion motion(reduce);
        const QStringList values = {"a", "b", "c"};
        KitState<QString> selection(QStringLiteral("a"));
        SlidingSwatchRow row("Colour", values, selection.binding(), upper, "c",
                             SlidingSwatchRow::SwatchFactory<QString>(plainSwatch));
        QTest::mouseClick(row.swatches().at(2), Qt::LeftButton, {}, QPoint(15, 15));
        EXPECT_EQ(selection.value(), "c");
        EXPECT_EQ(row.nameText()->text(), "C");
        EXPECT_EQ(*row.ring()->lastAnimation(), ScrylineMotion::selection(reduce));
        // Both animations are still running at 70 ms, so the number of layers tells a slide from a
        // cross-fade.
        row.ring()->animation()->setCurrentTime(70);
        EXPECT_EQ(row.ring()->layers().size(), reduce ? 2 : 1) << (reduce ? "cross-fades" : "slides");
        QTest::mouseClick(row.swatches().at(2), Qt::LeftButton, {}, QPoint(15, 15));
        EXPECT_EQ(selection.bindingWrites(), 1);
    }
}

TEST(SlidingSwatchRow, TheNameUnderTheRowCrossFadesWithTheRing)
{
    // The slide takes 300 ms here, less than the 340 of the segmented control; the cross-fade
    // takes 140 in both.
    for (const FadeTimes &c : {FadeTimes{false, 150, 300}, FadeTimes{true, 70, 140}}) {
        ReduceMotion motion(c.reduce);
        const QStringList values = {"a", "b", "c"};
        KitState<QString> selection(QStringLiteral("a"));
        SlidingSwatchRow row("Colour", values, selection.binding(), upper, "c",
                             SlidingSwatchRow::SwatchFactory<QString>(plainSwatch));
        QTest::mouseClick(row.swatches().at(2), Qt::LeftButton, {}, QPoint(15, 15));
        KitText *name = row.nameText();
        // The text changes with the click and only the drawing lags behind, so a screen reader
        // never hears the old name during the fade.
        EXPECT_EQ(name->text(), "C") << "the new name is read at once";
        EXPECT_EQ(accessibleText(name, QAccessible::Name), "C");
        // The pointer is used again after the next click, which relies on the ring keeping one
        // animation object for all its moves.
        QVariantAnimation *animation = row.ring()->animation();
        animation->setCurrentTime(0);
        EXPECT_EQ(name->crossFadePrevious(), "A") << c.reduce;
        EXPECT_DOUBLE_EQ(name->crossFadeProgress(), 0.0) << c.reduce;
        animation->setCurrentTime(c.halfway);
        EXPECT_GT(name->crossFadeProgress(), 0.0) << c.reduce;
        EXPECT_LT(name->crossFadeProgress(), 1.0) << c.reduce;
        animation->setCurrentTime(c.end);
        EXPECT_DOUBLE_EQ(name->crossFadeProgress(), 1.0) << c.reduce;
        // The old name is dropped at the end, so a later repaint has nothing left to mix in.
        EXPECT_EQ(name->crossFadePrevious(), "") << c.reduce;

        // A change from elsewhere in the middle of a fade shows the new name alone.
        QTest::mouseClick(row.swatches().at(1), Qt::LeftButton, {}, QPoint(15, 15));
        animation->setCurrentTime(c.halfway);
        selection.set(QStringLiteral("a"));
        EXPECT_EQ(name->text(), "A") << c.reduce;
        // Progress 1 while the ring was only halfway means that the fade was cut short and "A"
        // stands alone.
        EXPECT_DOUBLE_EQ(name->crossFadeProgress(), 1.0) << c.reduce;
    }
}

TEST(SlidingSwatchRow, ASelectionOutsideTheValuesKeepsItsName)
{
    const QStringList values = {"a", "b"};
    KitState<QString> selection(QStringLiteral("q"));
    SlidingSwatchRow row("Colour", values, selection.binding(), upper, "c",
                         SlidingSwatchRow::SwatchFactory<QString>(plainSwatch));
    // The ring falls back to the first swatch, but the name and the accessible value stay with the
    // real value "q", and no swatch says it is selected.
    EXPECT_DOUBLE_EQ(row.ringOffset(), 0);
    EXPECT_EQ(row.nameText()->text(), "Q");
    EXPECT_EQ(accessibleText(&row, QAccessible::Value), "Q");
    for (KitOptionButton *swatch : row.swatches())
        EXPECT_EQ(accessibleText(swatch, QAccessible::Value), "Not selected");
    selection.set(QStringLiteral("b"));
    EXPECT_EQ(row.nameText()->text(), "B") << "a change from elsewhere updates the name";
    // Ring and swatch are compared directly, so both must use the coordinates of the same parent.
    EXPECT_EQ(row.ring()->layers().at(0).position.x(), row.swatches().at(1)->x()) << "the ring stands on B";
}

TEST(SlidingSwatchRow, SwatchesAreDrawnFromTheCallersViews)
{
    const QStringList values = {"a"};
    KitState<QString> selection(QStringLiteral("a"));
    // Paints its whole rectangle, corners included, so a corner that is not red can only come from
    // clipping by the button around it.
    struct Red : QWidget {
        void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), Qt::red); }
    };
    SlidingSwatchRow row("Colour", values, selection.binding(), upper, "c",
                         SlidingSwatchRow::SwatchFactory<QString>([](const QString &) { return new Red; }));
    const QImage image = row.swatches().at(0)->grab().toImage();
    EXPECT_EQ(QColor(image.pixel(15, 15)), QColor(Qt::red));
    EXPECT_NE(QColor(image.pixel(0, 0)), QColor(Qt::red)) << "clipped to the rounded square";
}

} // namespace
