/*
 * Builds the kit's widgets, sends them Qt events and checks the geometry, painted pixels,
 * accessible texts and animation state that result. Animations are mostly stepped by setting their
 * current time, so a test looks at an exact moment without waiting; the nested disclosure fixture
 * lets the event loop run them instead. Qt places widgets and delivers posted events late, so
 * layouts are activated and events flushed before positions or colours are read. The theme's
 * appearance, the tool tip and the Reduce Motion override are shared by the whole process: a test
 * sets what it depends on first, and ReduceMotion undoes its override when it goes out of scope.
 */
#include "ui/kit/DeviceRows.h"
#include "ui/kit/Disclosure.h"
#include "ui/kit/FocusRing.h"
#include "ui/kit/InfoHint.h"
#include "ui/kit/KitButtons.h"
#include "ui/kit/KitModifiers.h"
#include "ui/kit/KitStyle.h"
#include "ui/kit/KitText.h"
#include "ui/kit/ScrylineMotion.h"
#include "ui/kit/SettingsComponents.h"
#include "ui/kit/StackSpacer.h"
#include "ui/kit/StatusPills.h"

#include "KitTestSupport.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <memory>

#include <QBoxLayout>
#include <QEnterEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QSlider>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <QVariantAnimation>

using namespace scryline;
using namespace scryline::test;
using Role = ScrylineTheme::Role;

namespace {

// The box has equal minimum and maximum sizes, so a layout can move it but not resize it, and its
// position shows what the layout did. It has no parent: the caller has to give it to a layout or
// component that adopts it.
QWidget *fixedBox(QSize size)
{
    auto *box = new QWidget;
    box->setFixedSize(size);
    return box;
}

// Cards, groups, rows and texts

TEST(SettingsComponents, EveryIdentifiedElementAppliesItsIdentifierEvenWhenEmpty)
{
    SectionEyebrow eyebrow("Privacy");
    ValueText value("0.6 s");
    Tag tag("new");
    SettingsRow row("Label", std::nullopt, {}, nullptr);
    SettingsGroup group("Output", {}, {});
    // A widget's object name is empty until someone sets it, so this loop pins that no component
    // falls back on a name of its own, for instance one made from its title.
    for (QWidget *widget : std::initializer_list<QWidget *>{&eyebrow, &value, &tag, &row, &group})
        EXPECT_EQ(widget->objectName(), "") << widget->metaObject()->className();
    SettingsGroup named("Output", "outputGroup", {});
    EXPECT_EQ(named.objectName(), "outputGroup");
}

TEST(SettingsComponents, EyebrowsAndTagsShowCapitalsAndValuesKeepTheirCase)
{
    EXPECT_EQ(SectionEyebrow("Linked accounts").text(), "LINKED ACCOUNTS");
    EXPECT_EQ(Tag("Beta").text(), "BETA");
    EXPECT_EQ(ValueText("Hot Corner · 0.6 s").text(), "Hot Corner · 0.6 s");
    EXPECT_EQ(SectionEyebrow("x").colorRole(), Role::textTertiary);
    EXPECT_EQ(ValueText("x").colorRole(), Role::accentFill);
    EXPECT_TRUE(SectionEyebrow("x").font().family() == ValueText("x").font().family()) << "both monospaced";
    // 1.365 is 87.36 sixty-fourths. Stored as 87 of them it reads back as about 1.359, which is
    // 0.006 away and well inside the tolerance of one sixty-fourth, about 0.016.
    EXPECT_NEAR(SectionEyebrow("x").font().letterSpacing(), 1.365, 1.0 / 64) << "Qt keeps spacing in 1/64 points";
}

TEST(SettingsComponents, FontSizesAreKeptExactInPoints)
{
    // One design point is one logical pixel at 96 dpi: 12.5 stays 12.5.
    EXPECT_DOUBLE_EQ(kitFont(12.5).pointSizeF() * 96.0 / 72.0, 12.5);
    // 10.5 design points are 10.5 * 72 / 96 = 7.875 typographic points, and the factor 96 / 72
    // leads back. A font set through an integer point size would lose the fraction and fail here.
    EXPECT_DOUBLE_EQ(kitFont(10.5, QFont::DemiBold, true).pointSizeF() * 96.0 / 72.0, 10.5);
    EXPECT_EQ(kitFont(13.5, QFont::Medium).weight(), QFont::Medium);
}

TEST(SettingsComponents, OnlyAnAbsentHelperRemovesTheHelperLine)
{
    // QString() is a null string but still a present value for the optional, so the row makes a
    // helper line with empty text. Only nullopt leaves helperText() null. The check is an ASSERT
    // because the next line goes through the pointer.
    SettingsRow empty("Sound", QString(), {}, nullptr);
    ASSERT_NE(empty.helperText(), nullptr);
    EXPECT_EQ(empty.helperText()->text(), "");
    SettingsRow absent("Sound", std::nullopt, {}, nullptr);
    EXPECT_EQ(absent.helperText(), nullptr);
}

// Three rows share one narrow column: a short one that shows the least height, a long one with a
// helper line and a pinned control, and a long one whose control is not pinned. Together they
// separate what the label, the helper and the pin each do to the height and to the control's
// position.
TEST(SettingsComponents, RowsAreAtLeast46HighAndGrowForALongLabel)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *shortRow = new SettingsRow("Sound", std::nullopt, {}, fixedBox({40, 20}));
    const QString longLabel = QStringLiteral("A very long label for a row ").repeated(6);
    QWidget *pinned = fixedBox({40, 20});
    scrylinePinnedToRowTop(pinned);
    auto *longRow = new SettingsRow(longLabel, QStringLiteral("A helper line that is far too long to fit on one line of this row"), {},
                                    pinned);
    auto *centredRow = new SettingsRow(longLabel, std::nullopt, {}, fixedBox({40, 20}));
    layout->addWidget(shortRow);
    layout->addWidget(longRow);
    layout->addWidget(centredRow);
    // The stretch takes what is left of the 600, so each row keeps the height it asks for. Without
    // it the spare height could be shared among the rows and the exact 46 below would mean
    // nothing.
    layout->addStretch(1);
    window.resize(360, 600);
    window.show();
    layout->activate();

    EXPECT_EQ(shortRow->height(), 46);
    // A control 20 high, centred in 46, starts at (46 - 20) / 2 = 13. The pinned control further
    // down keeps that same 13 although its row is taller, so controls line up with the first line
    // whatever the label does.
    EXPECT_EQ(shortRow->control()->y(), 13);
    // Adding 10, half of the control's 20, gives the control's middle. One pixel of tolerance
    // covers an odd row height, where the halves can't be equal in whole pixels.
    EXPECT_NEAR(centredRow->control()->y() + 10, centredRow->height() / 2, 1) << "an unpinned control is centred";
    EXPECT_GT(longRow->labelText()->height(), 2 * longRow->labelText()->fontMetrics().height()) << "the label wraps";
    EXPECT_GT(longRow->height(), 46 + longRow->labelText()->fontMetrics().height());
    EXPECT_TRUE(longRow->helperText()->isElided()) << "the helper stays on one line";
    EXPECT_EQ(longRow->helperText()->height(), longRow->helperText()->sizeHint().height());
    EXPECT_EQ(longRow->control()->y(), 13) << "a pinned control sits at the row's top";
}

TEST(SettingsComponents, ASqueezedRowKeepsTheFreeSpaceAndItsGapsBeforeTheControl)
{
    // Label column, 16, at least 16 of free space, 16, control: a long label wraps
    // 48 before the control, not nearer.
    const QString longLabel = QStringLiteral("A very long label for a row ").repeated(6);
    for (const std::optional<QString> &helper : {std::optional<QString>(), std::optional<QString>(QStringLiteral("Helper"))}) {
        SettingsRow row(longLabel, helper, {}, fixedBox({40, 20}));
        row.resize(360, 300);
        row.show();
        row.layout()->activate();
        // The gap is measured from the text column, since the label's own x counts from that
        // column and not from the row. In a row 360 wide the control ends at 344 and starts at
        // 304, so the column has to end at 256.
        const QWidget *column = row.labelText()->parentWidget();
        EXPECT_EQ(row.control()->x() - (column->x() + column->width()), 48) << helper.has_value();
        EXPECT_EQ(row.width() - 16 - (row.control()->x() + row.control()->width()), 0);
    }
}

TEST(StackSpacer, KeepsTheStackSpacingOnBothSidesAndGrowsByItsStretch)
{
    // Two boxes around a spacer of at least `minimum` in a stack of `spacing`: as
    // tight as the stack goes they stand spacing + minimum + spacing apart. The free
    // width goes to the spacer when it stretches, else to a stretching neighbour.
    struct Case {
        QBoxLayout::Direction direction;
        int spacing;
        int minimum;
        int stretch;
    };
    // For spacing 14 and minimum 8 the gap is 14 + 8 + 14 = 36 and the least width 40 + 36 + 40 =
    // 116; with 100 more to share the gap becomes 136. The case without stretch keeps its gap of
    // 48 there, since its neighbour takes the 100. The last case runs downwards, where the boxes
    // count 20 each: 20 + 26 + 20 = 66.
    const Case cases[] = {
        {QBoxLayout::LeftToRight, 8, 8, 1}, {QBoxLayout::LeftToRight, 14, 8, 1}, {QBoxLayout::LeftToRight, 12, 0, 1},
        {QBoxLayout::LeftToRight, 16, 16, 0}, {QBoxLayout::TopToBottom, 10, 6, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.spacing) + "/" + std::to_string(c.minimum) + "/" + std::to_string(c.stretch));
        const bool horizontal = c.direction == QBoxLayout::LeftToRight;
        QWidget holder;
        auto *stack = new QBoxLayout(c.direction, &holder);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(c.spacing);
        QWidget *before = fixedBox({40, 20});
        QWidget *after = fixedBox({40, 20});
        if (c.stretch == 0) {
            // A neighbour that takes the free width, the spacer not stretching.
            before->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            // Only the maximum was lifted. The minimum of 40 by 20 from fixedBox stays, so the
            // least size comes out by the same sum as in the other cases while this box is free to
            // grow.
            before->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        }
        stack->addWidget(before, c.stretch == 0 ? 1 : 0);
        addStackSpacer(stack, c.minimum, c.stretch);
        stack->addWidget(after);
        const auto gap = [&] {
            return horizontal ? after->x() - (before->x() + before->width())
                              : after->y() - (before->y() + before->height());
        };
        const QSize least = stack->minimumSize();
        const int box = horizontal ? 40 : 20;
        EXPECT_EQ(horizontal ? least.width() : least.height(), box + c.spacing + c.minimum + c.spacing + box);
        // The geometry goes straight to the layout, which places its widgets at once. The holder
        // is neither shown nor resized, so no window system can have a say in the sizes.
        stack->setGeometry(QRect(QPoint(0, 0), least));
        EXPECT_EQ(gap(), c.spacing + c.minimum + c.spacing);
        stack->setGeometry(QRect(QPoint(0, 0), least + QSize(100, 100)));
        EXPECT_EQ(gap(), c.spacing + c.minimum + c.spacing + (c.stretch > 0 ? 100 : 0));
    }
    // With spacing 8 and minimum 6, a spacer between two neighbours stands for 8 + 6 + 8 = 22. At
    // the end of a stack there is a neighbour on one side only, so one spacing drops out: 8 + 6 =
    // 14.
    EXPECT_EQ((StackSpacer{8, 6}.between()), 22);
    EXPECT_EQ((StackSpacer{8, 6}.beforeEnd()), 14);
}

TEST(SettingsComponents, GroupedCardsLayRowsEdgeToEdgeAndSettingsCardsInsetThem)
{
    auto build = [](KitCard *card) {
        card->addContent(fixedBox({10, 30}));
        card->addContent(fixedBox({10, 30}));
        card->resize(300, card->sizeHint().height());
        card->show();
        card->contentLayout()->activate();
    };
    GroupedCard grouped;
    build(&grouped);
    SettingsCard settings;
    build(&settings);
    // Qt lists direct children in the order they were adopted, so the first two entries are the
    // two boxes that build added, first and second.
    const auto children = [](KitCard &card) { return card.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly); };
    EXPECT_EQ(children(grouped).at(0)->pos(), QPoint(0, 0));
    EXPECT_EQ(children(grouped).at(1)->y(), 30);
    EXPECT_EQ(children(settings).at(0)->pos(), QPoint(16, 16));
    // The inset of 16, the first box of 30 and a gap of 12 put the second box at 58. In the
    // grouped card it starts at 30, right where the first one ends.
    EXPECT_EQ(children(settings).at(1)->y(), 16 + 30 + 12);
    EXPECT_EQ(grouped.cornerRadius(), 11);
    EXPECT_EQ(settings.cornerRadius(), 13);
}

TEST(SettingsComponents, ACardClearedAndRebuiltStacksTheNewRowsInOrder)
{
    GroupedCard card;
    card.addContent(fixedBox({10, 20}));
    card.resize(300, 200);
    card.show();
    // The children are looked up straight after this call with no turn of the event loop between,
    // so the old rows must have left the card by the time it returns. Rows still waiting for a
    // deferred deletion would be found and would mix with the new ones.
    card.clearContent();
    EXPECT_TRUE(card.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly).isEmpty());

    QList<QWidget *> rows;
    for (int i = 0; i < 3; ++i) {
        rows << fixedBox({10, 30});
        card.addContent(rows.back());
        if (i < 2) {
            rows << new CardDivider;
            card.addContent(rows.back());
        }
    }
    QCoreApplication::sendPostedEvents(); // rows added to a shown card are shown from the event loop
    card.contentLayout()->activate();
    // The expected position is summed from the rows' real heights, so any divider thickness
    // passes; what counts is that each row starts exactly where the one before it ends.
    int y = 0;
    for (QWidget *row : rows) {
        EXPECT_EQ(row->y(), y) << "rows keep the order they were added in, from the top";
        y += row->height();
    }
    // New rows have to go in ahead of the stretch. Appended behind it, they would be pushed to the
    // bottom of a card that is 200 high.
    EXPECT_EQ(card.contentLayout()->itemAt(card.contentLayout()->count() - 1)->spacerItem() != nullptr, true)
        << "the stretch stays last";
}

TEST(SettingsComponents, AGroupIsOneNamedContainerWhoseRowsStayReachable)
{
    auto *row = new SettingsRow("Sound", std::nullopt, "soundRow", new KitSwitch);
    // The group speaks its title in the case it was given, while the eyebrow inside it both shows
    // and speaks the capitals. The two texts are therefore checked separately.
    SettingsGroup group("Behaviour", "behaviourGroup", {row, new CardDivider});
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&group);
    EXPECT_EQ(accessible->role(), QAccessible::Grouping);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Behaviour");
    EXPECT_EQ(group.eyebrow()->text(), "BEHAVIOUR");
    EXPECT_EQ(accessibleText(group.eyebrow(), QAccessible::Name), "BEHAVIOUR") << "the eyebrow is reachable text";
    EXPECT_NE(group.findChild<SettingsRow *>("soundRow"), nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(row)->childCount(), 2) << "text column and switch stay reachable";
    // A divider only decorates, so it reports itself as invisible to accessibility and a screen
    // reader can pass over it between two rows.
    CardDivider divider;
    EXPECT_TRUE(accessibleState(&divider).invisible);
}

// Attention ring

// Texts

// Where a rendered text left ink: the box of pixels that differ from the corner's.
QRect inkBox(QWidget &widget)
{
    const QImage image = widget.grab().toImage();
    // The top left pixel stands for the background, so a caller must leave it free of ink: a glyph
    // touching that corner would turn the real background into ink. Text that starts a little way
    // in meets this.
    const QRgb background = image.pixel(0, 0);
    // Starts as a null rectangle, which united with one pixel gives just that pixel. If nothing
    // was painted it comes back still empty, which is what the isEmpty checks in the tests look
    // for before they use its edges.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background)
                box |= QRect(x, y, 1, 1);
    return box;
}

TEST(KitText, ContentsMarginsHoldTheInkAndCountInTheSize)
{
    const QString words = QStringLiteral("Scryline could not reach the service just now");
    KitText plain(words, kitFont(12), Role::textPrimary, KitText::Lines::wrap);
    KitText padded(words, kitFont(12), Role::textPrimary, KitText::Lines::wrap);
    padded.setContentsMargins(20, 0, 20, 10);

    // Of the 240 the side margins take 20 each, leaving 200 for the words, so both texts wrap
    // alike. The padded one is then higher by its bottom margin of 10 alone, as its top margin is
    // 0.
    EXPECT_EQ(padded.heightForWidth(240), plain.heightForWidth(200) + 10);
    EXPECT_EQ(padded.sizeHint().width(), plain.sizeHint().width() + 40);
    EXPECT_EQ(padded.minimumSizeHint().height(), plain.minimumSizeHint().height() + 10);

    padded.resize(240, padded.heightForWidth(240));
    const QRect ink = inkBox(padded);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_TRUE(padded.contentsRect().contains(ink)) << ink.x() << ',' << ink.y() << ' ' << ink.width() << 'x'
                                                     << ink.height();
    EXPECT_GT(ink.height(), QFontMetrics(padded.font()).height()) << "wrapped onto more lines at 200 wide";
}

TEST(KitText, AlignmentAndMaximumTextWidth)
{
    KitText centred(QStringLiteral("Signed in"), kitFont(13), Role::textPrimary);
    centred.setAlignment(Qt::AlignHCenter);
    centred.resize(300, centred.sizeHint().height());
    const QRect ink = inkBox(centred);
    ASSERT_FALSE(ink.isEmpty());
    // right() is the last inked column, so 300 - 1 - right() is the blank width after it. Ink from
    // 120 to 179, for example, leaves 120 on both sides. The tolerance of 3 allows for the blank
    // space that glyphs carry beside them.
    EXPECT_NEAR(ink.left(), 300 - 1 - ink.right(), 3);

    KitText capped(QStringLiteral("A long explanation that cannot fit on one line of a hundred pixels"), kitFont(12),
                   Role::textSecondary, KitText::Lines::wrap);
    capped.setMaximumTextWidth(100);
    EXPECT_EQ(capped.sizeHint().width(), 100);
    EXPECT_EQ(capped.maximumWidth(), 100);
    EXPECT_GT(capped.sizeHint().height(), 2 * QFontMetrics(capped.font()).height());
}

TEST(KitText, ACappedTextCentredInAWideColumnGetsTheHeightOfItsLines)
{
    // A layout asks for the height at the column's width, wider than the text may be:
    // the text must still get the lines it wraps onto at its own width.
    QWidget window;
    window.resize(800, 400);
    auto *layout = new QVBoxLayout(&window);
    auto *capped = new KitText(QStringLiteral("Choose a provider to analyze your screen. Your provider credentials "
                                              "never enter the app."),
        kitFont(14), Role::textSecondary, KitText::Lines::wrap);
    capped->setAlignment(Qt::AlignHCenter);
    capped->setMaximumTextWidth(300);
    // With the alignment the layout gives the text its own width instead of stretching it across
    // the column. The column is 800 less the layout's margins, so a height worked out at that
    // width could be short of the lines needed at 300.
    layout->addWidget(capped, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    window.show();
    layout->activate();

    EXPECT_EQ(capped->width(), 300);
    EXPECT_GE(capped->height(), capped->heightForWidth(capped->width()));
    EXPECT_GT(capped->height(), QFontMetrics(capped->font()).height()) << "shown on one line only";
}

TEST(KitText, LineSpacingStandsBetweenWrappedLinesOnly)
{
    const QString threeLines = QStringLiteral("First line\nSecond line\nThird line");
    const struct {
        QString text;
        KitText::Lines lines;
        double spacing;
        int extraHeight; // over the same text without spacing
    } cases[] = {
        {threeLines, KitText::Lines::wrap, 6, 12},  // two gaps
        {threeLines, KitText::Lines::wrap, 4.4, 10}, // each line kept on a whole pixel
        {QStringLiteral("One line"), KitText::Lines::wrap, 6, 0},
        {QStringLiteral("One line"), KitText::Lines::one, 6, 0},
    };
    // Three lines have two gaps, so a spacing of 6 adds 12. A spacing of 4.4 adds 5 for each gap,
    // 10 and not 8.8, because every line starts on a whole pixel. One line has no gap and gains
    // nothing in either mode.
    for (const auto &c : cases) {
        KitText plain(c.text, kitFont(12), Role::textPrimary, c.lines);
        KitText spaced(c.text, kitFont(12), Role::textPrimary, c.lines);
        spaced.setLineSpacing(c.spacing);
        EXPECT_EQ(spaced.heightForWidth(300) - plain.heightForWidth(300), c.extraHeight) << c.text.toStdString();
        EXPECT_EQ(spaced.sizeHint().height() - plain.sizeHint().height(), c.extraHeight) << c.text.toStdString();

        // The painted lines move apart by as much as the height grew.
        plain.resize(300, plain.heightForWidth(300));
        spaced.resize(300, spaced.heightForWidth(300));
        const QRect plainInk = inkBox(plain);
        const QRect spacedInk = inkBox(spaced);
        ASSERT_FALSE(spacedInk.isEmpty());
        // The first line stays where it was, so no spacing is put above it. With the ink growing
        // by just the expected amount as well, all of the extra height must lie between the lines.
        EXPECT_EQ(spacedInk.top(), plainInk.top()) << c.text.toStdString();
        EXPECT_EQ(spacedInk.height() - plainInk.height(), c.extraHeight) << c.text.toStdString();
    }
}

TEST(KitText, ALongWrappedTextWithLineSpacingFitsItsHeightAtAnyWidth)
{
    const QString words = QStringLiteral("Placement, timing and appearance return when delivery includes the screen.");
    for (const int width : {90, 160, 260, 600}) {
        KitText text(words, kitFont(12), Role::textTertiary, KitText::Lines::wrap);
        text.setLineSpacing(6);
        const int height = text.heightForWidth(width);
        // Painted with room to spare, the lines end inside the height the text asks for,
        // and below them lies no more than the last line's descent.
        text.resize(width, height + 40);
        // The 40 pixels of extra room matter: a line that ran past the promised height would still
        // be painted and show up in the ink, where a widget of the exact height would cut it off
        // and hide the mistake.
        const QRect ink = inkBox(text);
        ASSERT_FALSE(ink.isEmpty()) << width;
        EXPECT_LT(ink.bottom(), height) << width;
        // height - 1 is the last pixel row of the promised height. A last line without descenders
        // can leave the font's descent blank, and one pixel more is allowed for rounding. The
        // spacing of 6 added below such a line as well would go over that limit.
        EXPECT_LE(height - 1 - ink.bottom(), QFontMetrics(text.font()).descent() + 1) << width;
    }
}

TEST(KitText, ACutLineShowsItsWholeTextAsPlainTextInATooltip)
{
    // The words hold a bold tag on purpose. A tool tip treats a string that looks like rich text
    // as markup, so the tip has to carry the escaped form for the tag to be read as written.
    const QString words = QStringLiteral("Saved to <b>Documents</b> \u00B7 kept after sign out");
    const struct {
        int width;
        QString ownTip;
        QString shown; // empty: no tool tip
    } cases[] = {
        {80, {}, Qt::convertFromPlainText(words, Qt::WhiteSpaceNormal)},
        {600, {}, {}},
        {80, QStringLiteral("Its own"), QStringLiteral("Its own")},
    };
    for (const auto &c : cases) {
        // The application has a single tool tip, and one left from the case before would be taken
        // for this case's answer. At 80 wide the line is cut and the tip appears; at 600 it fits
        // and there must be none; a tip of the widget's own wins over the full text.
        QToolTip::hideText();
        QWidget window;
        auto *text = new KitText(words, kitFont(12), Role::textTertiary, KitText::Lines::one, &window);
        text->setToolTip(c.ownTip);
        text->resize(c.width, text->sizeHint().height());
        showActive(window);
        // The help event is sent by hand in place of resting the pointer on the text, so the
        // answer comes at once and does not depend on the tip delay or on where the real pointer
        // is.
        QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), text->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(text, &help);
        EXPECT_EQ(QToolTip::isVisible() ? QToolTip::text() : QString(), c.shown) << c.width;
    }
    QToolTip::hideText();
}

TEST(AttentionBlink, TheRingLiesOutsideTheControlAndMovesNothing)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *above = fixedBox({100, 20});
    auto *control = fixedBox({200, 40});
    auto *below = fixedBox({100, 20});
    layout->addWidget(above);
    layout->addWidget(control);
    layout->addWidget(below);
    auto *blink = new AttentionBlink(control);
    window.show();
    layout->activate();
    // The place of the box under the control is noted before the ring is switched on. A ring that
    // took part in the layout would push this box down, which the comparison after the next
    // activate would show.
    const QRect before = below->geometry();

    EXPECT_EQ(AttentionBlink::of(control), blink);
    EXPECT_EQ(blink->intensity(), 0.0);
    blink->setActive(true);
    EXPECT_EQ(blink->intensity(), 1.0);
    // The ring reaches 3 beyond the control on each side, so its rectangle is 206 by 46 around a
    // control of 200 by 40. It is given in the window's coordinates, as the control's geometry is.
    EXPECT_EQ(blink->ringRect(), QRectF(control->geometry()).adjusted(-3, -3, 3, 3));
    layout->activate();
    EXPECT_EQ(below->geometry(), before);
    EXPECT_EQ(control->parentWidget(), &window) << "the ring wraps nothing";

    // A caller's animation cross-fades the colours.
    blink->setActive(false, ScrylineMotion::contentFade(0.22, false));
    // 110 is half of the 220 milliseconds. Only a value strictly between 0 and 1 is asked for
    // here, so the test holds whatever curve the fade follows.
    blink->animation()->setCurrentTime(110);
    EXPECT_GT(blink->intensity(), 0.0);
    EXPECT_LT(blink->intensity(), 1.0);
    blink->animation()->setCurrentTime(220);
    EXPECT_EQ(blink->intensity(), 0.0);
}

TEST(AttentionBlink, TheControlItselfReadsHighlightedOrIdle)
{
    // A screen reader on the control hears the ring's value in place of the
    // control's own, with the control's name, role and state kept, and meets no
    // element between the control and its row.
    QWidget row;
    auto *layout = new QHBoxLayout(&row);
    auto *toggle = new KitSwitch;
    toggle->setAccessibleName("Launch at login");
    toggle->setChecked(true);
    const struct {
        QWidget *control;
        QString name;
        QAccessible::Role role;
    } cases[] = {
        {new PrimaryButton("Grant access", "screenRecordingAction"), "Grant access", QAccessible::Button},
        {new SecondaryButton("Check connection", "serviceConnectionAction"), "Check connection", QAccessible::Button},
        {toggle, "Launch at login", QAccessible::CheckBox},
    };
    for (const auto &c : cases) {
        layout->addWidget(c.control);
        // The pointer is not kept: the loop below finds each blink again through its control with
        // AttentionBlink::of.
        new AttentionBlink(c.control);
    }
    row.show();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // The interface is fetched once and asked again after each change, so the value has to be
        // worked out at the time of asking. One stored when the interface was made would still say
        // Idle once the ring is active.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(c.control);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Value), "Idle");
        AttentionBlink::of(c.control)->setActive(true);
        EXPECT_EQ(accessible->text(QAccessible::Value), "Highlighted");
        EXPECT_EQ(accessible->text(QAccessible::Name), c.name);
        EXPECT_EQ(accessible->role(), c.role);
        EXPECT_TRUE(accessible->state().focusable);
        ASSERT_NE(accessible->parent(), nullptr);
        EXPECT_EQ(accessible->parent()->object(), &row);
        AttentionBlink::of(c.control)->setActive(false);
        EXPECT_EQ(accessible->text(QAccessible::Value), "Idle");
    }
    // The switch stayed on through the whole run, and its checked state still says so although its
    // spoken value was taken over by the ring.
    EXPECT_TRUE(accessibleState(toggle).checked);

    // A silent ring leaves the control's own value.
    KitSwitch plain;
    // Declared after the switch, so it is destroyed first, while the control it was given still
    // exists. The switch is off, so its own value, Off, has to come through even with the ring
    // active.
    AttentionBlink silent(&plain, {0, 11, false});
    silent.setActive(true);
    EXPECT_EQ(accessibleText(&plain, QAccessible::Value), "Off");
}

TEST(KitModifiers, TheKitScrollBarIsASlimThumbWithoutArrowsInTheAppearanceShown)
{
    QScrollArea area;
    ScrylineTheme::setAppearanceOverride(&area, ScrylineAppearance::light);
    auto *content = new QWidget;
    // The content is far higher than the 200 of the area, which gives the bar a range to scroll.
    // With nothing to scroll the bar would be hidden and have no thumb to look at.
    content->setMinimumHeight(1000);
    area.setWidget(content);
    area.resize(300, 200);
    QScrollBar *bar = area.verticalScrollBar();
    scrylineScrollBar(bar);
    area.show();
    QCoreApplication::processEvents();

    // A scroll bar fills its style option in a protected method, so the test fills in the fields
    // by hand that the style needs to place the parts of the bar.
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = Qt::Vertical;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.pageStep = bar->pageStep();
    for (const QStyle::SubControl arrow : {QStyle::SC_ScrollBarSubLine, QStyle::SC_ScrollBarAddLine})
        EXPECT_EQ(bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, arrow, bar).height(), 0)
            << "no step arrows";
    EXPECT_LE(bar->sizeHint().width(), 11);

    // The thumb is redrawn in the new appearance when it changes.
    const auto thumb = [&] {
        const QImage image = bar->grab().toImage();
        // At value 0 the thumb starts at the top. About 200 of 1000 is in view, so the thumb is
        // around a fifth of the bar, some 40 pixels, and a point 12 down the middle falls inside
        // it.
        return image.pixelColor(image.width() / 2, 12);
    };
    const QColor light = thumb();
    ScrylineTheme::setAppearanceOverride(&area, ScrylineAppearance::dark);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const QColor dark = thumb();
    EXPECT_NE(light, dark);
    EXPECT_GT(light.alpha(), 0) << "the thumb shows";
}

// Focus rings

TEST(FocusRing, AFocusedControlShowsItsRingOutsideItselfInBothAppearances)
{
    // Drawn by the control itself the ring fell on an accent fill (invisible) or was
    // cut by the control's edge; it must show in the pixels just outside the control.
    struct Case {
        const char *name;
        // A function instead of a widget, because each case is built once for each appearance and
        // its window's layout takes the control over and deletes it with the window.
        std::function<QWidget *()> make;
    };
    const Case cases[] = {
        {"primary", [] { return new PrimaryButton("Continue"); }},
        {"secondary", [] { return new SecondaryButton("Cancel"); }},
        {"destructive", [] { return new DestructiveButton("Delete account"); }},
        {"text", [] { return new TextButton("View more"); }},
        {"switch on", [] {
             auto *toggle = new KitSwitch;
             toggle->setFixedSize(36, 20);
             toggle->setChecked(true);
             return toggle;
         }},
    };
    for (const ScrylineAppearance appearance : {ScrylineAppearance::light, ScrylineAppearance::dark}) {
        // This sets the appearance for the whole process, so it comes before the controls are made
        // and is put back to light after the loops. Left dark, it would carry over into the tests
        // that run later.
        ScrylineTheme::setAppearance(appearance);
        for (const Case &c : cases) {
            QWidget window;
            window.setAutoFillBackground(true);
            QPalette palette = window.palette();
            palette.setColor(QPalette::Window, ScrylineTheme::color(Role::surfaceWindow, appearance));
            window.setPalette(palette);
            auto *layout = new QHBoxLayout(&window);
            layout->setContentsMargins(20, 20, 20, 20);
            // A second button gives the focus somewhere to go at the end of the case, which shows
            // that a ring belongs to one control and leaves with the focus.
            auto *other = new SecondaryButton("Other");
            QWidget *control = c.make();
            layout->addWidget(other);
            layout->addWidget(control);
            showActive(window);
            control->setFocus(Qt::TabFocusReason);
            QCoreApplication::processEvents();
            ASSERT_TRUE(control->hasFocus()) << c.name;

            const FocusRing *ring = FocusRing::of(control);
            ASSERT_NE(ring, nullptr) << c.name;
            ASSERT_NE(ring->ringWidget(), nullptr) << c.name;
            EXPECT_TRUE(ring->ringWidget()->geometry().contains(control->geometry().adjusted(-3, -3, 3, 3))) << c.name;

            const QImage image = window.grab().toImage();
            // The point 2, 2 lies inside the margin of 20 and well away from the controls and
            // their rings, so it shows the window's own colour.
            const QColor background = image.pixelColor(2, 2);
            const int middle = control->geometry().center().y();
            // Two pixels left of the control is inside the band of 3 that the ring covers and
            // outside the control itself. A ring painted within the control's bounds would leave
            // the plain background here.
            const QColor outside = image.pixelColor(control->geometry().left() - 2, middle);
            EXPECT_NE(outside, background) << c.name << " in " << int(appearance) << ": no ring beside the control";
            EXPECT_GT(outside.saturation(), background.saturation()) << c.name << ": the ring is in the accent";

            // The focus moving on takes the ring with it.
            other->setFocus(Qt::TabFocusReason);
            QCoreApplication::processEvents();
            EXPECT_EQ(ring->ringWidget(), nullptr) << c.name;
            EXPECT_NE(FocusRing::of(other)->ringWidget(), nullptr) << c.name;
        }
    }
    ScrylineTheme::setAppearance(ScrylineAppearance::light);
}

TEST(FocusRing, OnlyAFocusTheUserGaveShowsARing)
{
    // A window hands its first control the focus as it opens; ringing it would mark
    // a control the user never chose. A focus reached by Tab keeps its ring while
    // the user visits another window and comes back.
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    auto *first = new SecondaryButton("Cancel");
    auto *second = new PrimaryButton("Continue");
    layout->addWidget(first);
    layout->addWidget(second);
    showActive(window);
    // The reason is what counts: this is the one Qt uses when a window gives out focus on becoming
    // active. The control has the focus and still gets no ring.
    first->setFocus(Qt::ActiveWindowFocusReason);
    QCoreApplication::processEvents();
    ASSERT_TRUE(first->hasFocus());
    EXPECT_EQ(FocusRing::of(first)->ringWidget(), nullptr);

    second->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    EXPECT_NE(FocusRing::of(second)->ringWidget(), nullptr);

    // Leaves the window and comes back to it. The focus then returns with the window's reason, the
    // very one that gave the first button no ring, so the ring has to depend on how the focus was
    // won to begin with and not on the latest reason alone.
    QApplication::setActiveWindow(nullptr);
    QCoreApplication::processEvents();
    QApplication::setActiveWindow(&window);
    QCoreApplication::processEvents();
    ASSERT_TRUE(second->hasFocus());
    EXPECT_NE(FocusRing::of(second)->ringWidget(), nullptr) << "still the user's focus";
}

TEST(FocusRing, InAScrollAreaTheRingStaysWithItsControlAndIsNotCutByItsParent)
{
    QScrollArea area;
    area.resize(300, 120);
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0); // the button touches its parent's edge
    auto *button = new PrimaryButton("Finish");
    layout->addWidget(button);
    layout->addSpacing(400);
    area.setWidget(content);
    showActive(area);
    // Opening the window may already have given the button the focus, and setFocus does nothing
    // for a widget that has it. Clearing it first makes the Tab reason arrive in a real focus
    // event.
    button->clearFocus();
    button->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();

    QWidget *ring = FocusRing::of(button)->ringWidget();
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->parentWidget(), area.viewport()) << "above the content, which would cut it at its edge";
    // The button's geometry counts from the content and the ring's from the viewport, so the
    // button is mapped before they are compared. As a lambda it is worked out again after the
    // scroll: scrolled by 10, the button's top moves from 0 to -10 and the ring has to go along.
    const auto buttonInViewport = [&] { return QRect(button->mapTo(area.viewport(), QPoint(0, 0)), button->size()); };
    EXPECT_TRUE(ring->geometry().contains(buttonInViewport().adjusted(-3, -3, 3, 3)));

    area.verticalScrollBar()->setValue(10);
    QCoreApplication::processEvents();
    EXPECT_TRUE(ring->geometry().contains(buttonInViewport().adjusted(-3, -3, 3, 3))) << "it follows the scroll";

    button->hide();
    QCoreApplication::processEvents();
    EXPECT_EQ(FocusRing::of(button)->ringWidget(), nullptr);
}

TEST(KitModifiers, TheSliderTintFollowsTheAppearance)
{
    QWidget window;
    ScrylineTheme::setAppearanceOverride(&window, ScrylineAppearance::light);
    auto *slider = new QSlider(&window);
    scrylineAccentControl(slider);
    EXPECT_EQ(slider->palette().color(QPalette::Highlight), ScrylineTheme::accentControl().light);
    ScrylineTheme::setAppearanceOverride(&window, ScrylineAppearance::dark);
    // Delivers the events that the new override posted before the palette is read again.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(slider->palette().color(QPalette::Highlight), ScrylineTheme::accentControl().dark);
}

// Pills

TEST(ReadinessPill, MoodLabelAndColoursForEachState)
{
    // Being paused shows only while everything is ready: a paused pill that needs its service
    // still asks for attention. Checking counts as attention too, with the same label and colours
    // as a missing permission.
    struct Case {
        ReadinessState state;
        bool paused;
        ReadinessPillMood mood;
        const char *label;
        ReadinessPillColors colors;
    };
    const ReadinessPillColors ready{Role::accentStatusText, Role::accentStatusBackground, Role::accentStatusBorder};
    const ReadinessPillColors paused{Role::textSecondary, Role::surfaceSegmentIdle, Role::surfaceControlBorder};
    const ReadinessPillColors attention{Role::warning, Role::warningBackground, Role::warningBorder};
    const Case cases[] = {
        {ReadinessState::ready, false, ReadinessPillMood::ready, "ready", ready},
        {ReadinessState::ready, true, ReadinessPillMood::paused, "paused", paused},
        {ReadinessState::needsService, true, ReadinessPillMood::attention, "needs attention", attention},
        {ReadinessState::checking, false, ReadinessPillMood::attention, "needs attention", attention},
        {ReadinessState::needsPermission, false, ReadinessPillMood::attention, "needs attention", attention},
    };
    for (const Case &c : cases) {
        ReadinessPill pill(c.state, c.paused);
        EXPECT_EQ(pill.mood(), c.mood) << c.label;
        EXPECT_EQ(pill.label(), c.label);
        EXPECT_EQ(pill.colors(), c.colors) << c.label;
        EXPECT_EQ(pill.sizeHint().height(), 24);
        EXPECT_EQ(pill.objectName(), "");
        EXPECT_EQ(accessibleText(&pill, QAccessible::Name), c.label);
    }
}

TEST(StatusPill, TextAndColoursFollowReadyAndChecking)
{
    struct Case {
        bool ready, checking;
        const char *text;
        Role foreground;
    };
    // The two flags act apart from each other. ready alone picks the colours, and checking only
    // replaces the text, so a pill that checks while not ready reads Checking in the warning
    // colour.
    const Case cases[] = {
        {true, false, "Ready", Role::accentStatusText},
        {false, false, "Needs attention", Role::warning},
        {true, true, "Checking", Role::accentStatusText},
        {false, true, "Checking", Role::warning},
    };
    for (const Case &c : cases) {
        StatusPill pill(c.ready, c.checking);
        EXPECT_EQ(pill.text(), c.text);
        EXPECT_EQ(pill.foreground(), c.foreground);
        EXPECT_EQ(pill.background(), c.ready ? Role::accentStatusBackground : Role::warningBackground);
        EXPECT_EQ(pill.sizeHint().height(), 30);
    }
    StatusPill custom(true, false, "Connected", "Offline");
    EXPECT_EQ(custom.text(), "Connected");
    // Taken while the pill reads Connected. The long label below must come out wider than this at
    // the same height of 30, so the width follows the text and the height does not.
    const int narrow = custom.sizeHint().width();
    custom.setStatus(false, false);
    EXPECT_EQ(custom.text(), "Offline");
    StatusPill wide(true, false, "A much longer ready label than usual");
    EXPECT_GT(wide.sizeHint().width(), narrow);
    EXPECT_EQ(wide.sizeHint().height(), 30);
}

TEST(StatusPillNew, ItsCheckingLabelIdentifierAndSpokenTextFollowTheStatus)
{
    StatusPillNew plain(true, false);
    EXPECT_EQ(plain.objectName(), "");
    EXPECT_EQ(plain.sizeHint().height(), 24);
    StatusPillNew pill(true, true, "Connected", "Offline", "Testing", "servicePill");
    EXPECT_EQ(pill.objectName(), "servicePill");
    EXPECT_EQ(pill.text(), "Testing");
    EXPECT_EQ(accessibleText(&pill, QAccessible::Name), "Testing");
    // The spoken name is read again after the change, so it has to follow the status and not keep
    // the checking label the pill was built with.
    pill.setStatus(false, false);
    EXPECT_EQ(accessibleText(&pill, QAccessible::Name), "Offline");
    EXPECT_EQ(pill.foreground(), Role::warning);
}

// Buttons

TEST(KitButtons, EachStyleInItsEnabledAndDisabledLook)
{
    ScrylineTheme::setAppearance(ScrylineAppearance::light);
    const auto light = [](Role role) { return ScrylineTheme::color(role, ScrylineAppearance::light); };
    // Each case gives the colours a kind has when enabled and when disabled. An empty optional
    // means that nothing is painted there, which differs from painting in a transparent colour.
    // The padding is per side and counts twice in each direction.
    struct Case {
        const char *name;
        std::function<KitButton *(bool)> make;
        QColor textEnabled, textDisabled;
        std::optional<QColor> backgroundEnabled, backgroundDisabled, outlineEnabled, outlineDisabled;
        QSize padding;
    };
    const std::optional<QColor> none;
    const Case cases[] = {
        {"primary", [](bool e) -> KitButton * { return new PrimaryButton("Go", {}, e); }, light(Role::accentOnFill),
         light(Role::textTertiary), light(Role::accentFill), light(Role::surfaceSegmentIdle), none,
         light(Role::surfaceInsetBorder), {14, 7}},
        {"secondary", [](bool e) -> KitButton * { return new SecondaryButton("Go", {}, std::nullopt, e); },
         light(Role::textPrimary), light(Role::textTertiary), light(Role::surfaceSegmentIdle),
         light(Role::surfaceSegmentIdle), light(Role::surfaceInsetBorder), light(Role::surfaceInsetBorder), {13, 7}},
        {"destructive", [](bool e) -> KitButton * { return new DestructiveButton("Go", {}, e); },
         light(Role::destructiveOnFill), light(Role::destructiveOnFill), light(Role::destructiveFill),
         light(Role::destructiveFill), none, none, {14, 7}},
        {"text", [](bool e) -> KitButton * { return new TextButton("Go", {}, e); }, light(Role::accentFill),
         light(Role::accentFill), none, none, none, none, {4, 4}},
        {"quiet text", [](bool e) -> KitButton * { return new TextButton("Go", {}, e, true); },
         light(Role::textSecondary), light(Role::textSecondary), none, none, none, none, {4, 4}},
    };
    for (const Case &c : cases) {
        for (bool enabled : {true, false}) {
            // The buttons have no parent here, so the unique_ptr owns them and each is deleted
            // before the next one is made.
            std::unique_ptr<KitButton> button(c.make(enabled));
            EXPECT_EQ(button->textColor(), enabled ? c.textEnabled : c.textDisabled) << c.name << enabled;
            EXPECT_EQ(button->backgroundColor(), enabled ? c.backgroundEnabled : c.backgroundDisabled) << c.name << enabled;
            EXPECT_EQ(button->outlineColor(), enabled ? c.outlineEnabled : c.outlineDisabled) << c.name << enabled;
            const QFontMetricsF metrics(button->font());
            // The width is the title plus the padding on both sides, rounded up. Padding of 14
            // adds 28, so a title 15.3 wide would give ceil(43.3) = 44; rounding down would leave
            // the title short of room.
            EXPECT_EQ(button->sizeHint().width(), int(std::ceil(metrics.horizontalAdvance("Go") + 2 * c.padding.width())))
                << c.name;
            // A lower bound only: bordered buttons share the height of the largest type among
            // them, so a secondary button comes out higher than its own smaller font would make
            // it.
            EXPECT_GE(button->sizeHint().height(), int(std::ceil(metrics.height() + 2 * c.padding.height()))) << c.name;
            EXPECT_TRUE(isPinnedToRowTop(button.get()));
        }
    }
}

TEST(KitButtons, BorderedButtonsSideBySideShareOneHeight)
{
    // The primary and destructive types are half a point larger than the secondary
    // one; a footer with Cancel beside Continue must not show edges a pixel apart.
    QWidget row;
    auto *layout = new QHBoxLayout(&row);
    auto *cancel = new SecondaryButton("Cancel");
    auto *proceed = new PrimaryButton("Continue");
    auto *remove = new DestructiveButton("Delete account");
    auto *disabled = new PrimaryButton("Finish", {}, false);
    for (QWidget *button : {static_cast<QWidget *>(cancel), static_cast<QWidget *>(proceed),
                            static_cast<QWidget *>(remove), static_cast<QWidget *>(disabled)})
        layout->addWidget(button);
    row.resize(row.sizeHint());
    row.show();
    for (const KitButton *button : {static_cast<KitButton *>(proceed), static_cast<KitButton *>(remove),
                                    static_cast<KitButton *>(disabled)}) {
        EXPECT_EQ(button->height(), cancel->height()) << button->text().toStdString();
        EXPECT_EQ(button->y(), cancel->y()) << button->text().toStdString();
    }
    const QFontMetricsF primaryType(proceed->font());
    // 14 is the vertical padding of 7, above and below. The sum uses the primary button's font
    // although the height is the secondary button's, since that is what brings their edges level.
    EXPECT_EQ(cancel->height(), int(std::ceil(primaryType.height() + 14))) << "the larger type sets the height";
    TextButton text("Copy");
    // A text button stays out of the shared height: its own font plus 4 above and 4 below, 8 in
    // all, decides.
    EXPECT_EQ(text.sizeHint().height(), int(std::ceil(QFontMetricsF(text.font()).height() + 8)))
        << "a text button keeps its own line";
}

TEST(KitButtons, ADisabledButtonNeverReachesItsAction)
{
    int calls = 0;
    const auto count = [&calls] { ++calls; };
    // The flag that disables a button stands in a different place for each kind: the secondary
    // button takes its spoken label before it, and the text button has a further flag for its
    // quiet look between it and the action.
    PrimaryButton primary("Save", {}, false, count);
    DestructiveButton destructive("Delete", {}, false, count);
    TextButton text("More", {}, false, false, count);
    SecondaryButton secondary("Retry", {}, std::nullopt, false, count);
    for (KitButton *button : std::initializer_list<KitButton *>{&primary, &destructive, &text, &secondary}) {
        button->resize(button->sizeHint());
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        QTest::keyClick(button, Qt::Key_Space);
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(button);
        // A press asked for by a screen reader does not arrive as a mouse or key event, so it
        // needs a check of its own. A disabled button may offer no action interface at all, which
        // is as good.
        if (QAccessibleActionInterface *actions = accessible->actionInterface())
            actions->doAction(QAccessibleActionInterface::pressAction());
    }
    EXPECT_EQ(calls, 0);
    // Shows that the action was connected all along. Without this a button that had lost its
    // action would also have counted 0 and passed.
    primary.setEnabled(true);
    QTest::mouseClick(&primary, Qt::LeftButton, {}, primary.rect().center());
    EXPECT_EQ(calls, 1);
}

TEST(KitButtons, ThePaddingTakesClicks)
{
    int calls = 0;
    PrimaryButton primary("Continue", "continueButton", true, [&calls] { ++calls; });
    TextButton text("Learn more", {}, true, false, [&calls] { ++calls; });
    primary.resize(primary.sizeHint());
    text.resize(text.sizeHint());
    // 6 lies within the 14 of padding left of the title, and the text button's point at 1, 1 lies
    // in its margin of 4. Both count as the button, so clicks need not hit the letters.
    QTest::mouseClick(&primary, Qt::LeftButton, {}, QPoint(6, primary.height() / 2)); // left padding
    QTest::mouseClick(&text, Qt::LeftButton, {}, QPoint(1, 1));                        // the 4-point margin
    EXPECT_EQ(calls, 2);
    // The same point 1, 1 that works on the text button misses here: the primary button takes
    // clicks by its rounded shape and not by its rectangle, so the count stays at 2.
    QTest::mouseClick(&primary, Qt::LeftButton, {}, QPoint(1, 1)); // outside the rounded corner
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(primary.objectName(), "continueButton");
    EXPECT_EQ(text.objectName(), "");
}

TEST(KitButtons, ASecondaryButtonSpeaksItsLabelInsteadOfItsTitle)
{
    SecondaryButton labelled("Remove", {}, QStringLiteral("Remove Ada's ThinkPad"));
    SecondaryButton plain("Remove");
    EXPECT_EQ(accessibleText(&labelled, QAccessible::Name), "Remove Ada's ThinkPad");
    EXPECT_EQ(labelled.text(), "Remove");
    EXPECT_EQ(accessibleText(&plain, QAccessible::Name), "Remove");
}

TEST(KitButtons, EveryKindSpeaksItsTitleAsItChangesUnlessALabelWasGiven)
{
    const std::function<KitButton *()> kinds[] = {
        [] { return new PrimaryButton("Record"); },
        [] { return new SecondaryButton("Record", "recordShortcut"); },
        [] { return new DestructiveButton("Record"); },
        [] { return new TextButton("Record", {}, true, true); },
    };
    for (const auto &make : kinds) {
        std::unique_ptr<KitButton> button(make());
        SCOPED_TRACE(button->metaObject()->className());
        EXPECT_EQ(accessibleText(button.get(), QAccessible::Name), "Record");
        button->setText(QStringLiteral("Press keys\u2026"));
        EXPECT_EQ(accessibleText(button.get(), QAccessible::Name), QStringLiteral("Press keys\u2026"));
        // The title goes in and comes back out with its ampersand. If the name were taken from
        // text with mnemonic markers removed, the sign would be missing from what is spoken.
        button->setText("Save & Close");
        EXPECT_EQ(accessibleText(button.get(), QAccessible::Name), "Save & Close");
        EXPECT_EQ(QAccessible::queryAccessibleInterface(button.get())->role(), QAccessible::Button);
    }
    // A label that was given describes more than the title does, so it stays when the title
    // changes. Without one the name has to follow each new title, as the loop above shows.
    SecondaryButton labelled("Remove", {}, QStringLiteral("Remove Ada's ThinkPad"));
    labelled.setText("Removing");
    EXPECT_EQ(accessibleText(&labelled, QAccessible::Name), "Remove Ada's ThinkPad");
}

TEST(KitButtons, TitlesAreShownAsGiven)
{
    // An ampersand is text, not a keyboard mnemonic marker.
    PrimaryButton button("Save & Close");
    EXPECT_EQ(accessibleText(&button, QAccessible::Name), "Save & Close");
    EXPECT_TRUE(button.shortcut().isEmpty());
}

// Info hint

TEST(InfoHint, ReadsMoreInformationWithItsTextWhetherOrNotTheBubbleShows)
{
    InfoHint hint("Scryline sends text only when you ask.");
    EXPECT_EQ(hint.objectName(), "");
    EXPECT_EQ(accessibleText(&hint, QAccessible::Name), "More information");
    EXPECT_EQ(accessibleText(&hint, QAccessible::Value), "Scryline sends text only when you ask.");
    EXPECT_EQ(hint.sizeHint(), QSize(28, 28));
    // The hint can't be reached with the keyboard, so its text has to be readable without opening
    // the bubble. That is why the value is checked before anything hovers over it.
    EXPECT_EQ(hint.focusPolicy(), Qt::NoFocus);
    InfoHint named("x", "privacyInfo");
    EXPECT_EQ(named.objectName(), "privacyInfo");
}

// A window with a large button on the left and a hint beside it, both aligned to the top. The
// bubble hangs from the hint's right edge and reaches left, which puts it over the button. The
// window owns both widgets through its layout, so the pointers are valid as long as the fixture
// is.
class InfoHintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto *layout = new QHBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        underneath = new QPushButton("Under");
        underneath->setFixedSize(300, 200);
        layout->addWidget(underneath, 0, Qt::AlignTop);
        // Forty repeats make the text run over many lines, so the bubble has to grow past its
        // least height.
        hint = new InfoHint("Explains the group. " + QStringLiteral("More words. ").repeated(40));
        layout->addWidget(hint, 0, Qt::AlignTop);
        window.resize(400, 600);
        window.show();
        layout->activate();
    }

    // Sends the enter or leave event by hand, so nothing depends on where the real pointer is. An
    // enter event wants the same point three times: within the hint, within the window and on the
    // screen.
    void hover(bool inside)
    {
        if (inside) {
            QEnterEvent enter(QPointF(2, 2), hint->mapTo(&window, QPointF(2, 2)), hint->mapToGlobal(QPointF(2, 2)));
            QApplication::sendEvent(hint, &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(hint, &leave);
        }
    }

    QWidget window;
    QPushButton *underneath = nullptr;
    InfoHint *hint = nullptr;
};

TEST_F(InfoHintTest, EnteringShowsTheBubbleBelowAndLeavingHidesIt)
{
    ReduceMotion motion(false);
    hover(true);
    QWidget *bubble = hint->bubble();
    ASSERT_NE(bubble, nullptr);
    EXPECT_EQ(hint->bubbleAnimation()->duration(), 160);
    // The bubble's own box is 304 wide; its top-trailing corner lies 32 below the
    // square's top-trailing corner.
    const QPoint squareTopRight = hint->mapTo(&window, QPoint(hint->width(), 0));
    // The bubble widget is larger than its visible box of 304, as it has to hold the shadow on all
    // sides. Half the excess is the shadow on one side: a widget 344 wide would have (344 - 304) /
    // 2 = 20. The positions below add it back to get at the box itself.
    const int shadow = (bubble->width() - 304) / 2;
    EXPECT_EQ(bubble->x() + shadow + 304, squareTopRight.x());
    // The hint is 28 high and the box starts 32 below its top, which leaves a gap of 4 between
    // them.
    EXPECT_EQ(bubble->y() + shadow, squareTopRight.y() + 32);
    EXPECT_GT(bubble->height() - 2 * shadow, 60) << "a long text grows the bubble downward";

    hover(false);
    EXPECT_FALSE(hint->isHovering());
    // Moves the fade to its end. While it runs the bubble still exists, although the hint no
    // longer counts as hovered; it goes away only when the 160 milliseconds are over.
    hint->bubbleAnimation()->setCurrentTime(160);
    EXPECT_EQ(hint->bubble(), nullptr) << "hidden once faded out";
}

TEST_F(InfoHintTest, TheBubbleFadesOverTheSameTimeUnderReduceMotion)
{
    ReduceMotion motion(true);
    hover(true);
    EXPECT_EQ(hint->bubbleAnimation()->duration(), 160);
    EXPECT_EQ(hint->bubbleAnimation()->easingCurve(), ScrylineMotion::easeInOutCurve());
}

TEST_F(InfoHintTest, ClicksOnTheBubbleReachTheControlUnderneath)
{
    hover(true);
    QWidget *bubble = hint->bubble();
    ASSERT_NE(bubble, nullptr);
    const QPoint inBubble = bubble->geometry().center();
    ASSERT_TRUE(underneath->geometry().contains(inBubble)) << "the fixture puts the bubble over the button";
    // childAt passes over widgets that are transparent to the mouse, so it names the widget a
    // click at this point would reach.
    EXPECT_EQ(window.childAt(inBubble), underneath);
    EXPECT_TRUE(bubble->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(InfoHint, NearTheWindowEdgeTheBubbleKeepsItsPlaceAndTheHintsAppearance)
{
    ScrylineTheme::setAppearance(ScrylineAppearance::light);
    QWidget window;
    window.resize(500, 400);
    auto *column = new QWidget(&window);
    column->setGeometry(0, 0, 500, 400);
    // The process is light and only this column is dark. The bubble is placed against the window,
    // beyond the column's edge, so it has to take its colours from the hint and not from what it
    // is drawn on.
    ScrylineTheme::setAppearanceOverride(column, ScrylineAppearance::dark);
    auto *hint = new InfoHint("Short.", {}, column);
    hint->move(0, 0);
    window.show();
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), hint->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(hint, &enter);
    QWidget *bubble = hint->bubble();
    ASSERT_NE(bubble, nullptr);
    const int shadow = (bubble->width() - 304) / 2;
    // Its top-trailing corner stays on the square's even where that leaves most of it
    // beyond the window's left edge.
    EXPECT_EQ(bubble->x() + shadow + 304, hint->width());
    EXPECT_EQ(bubble->y() + shadow, 32);
    // The fade in is brought to its end first, so that the colour read below is that of a fully
    // shown bubble.
    hint->bubbleAnimation()->setCurrentTime(160);
    const QImage image = bubble->grab().toImage();
    // Three pixels above the box's lower edge, in the middle, lies plain card colour below the
    // text. The shadow's rows are subtracted first, as the widget ends below the box.
    EXPECT_EQ(QColor(image.pixel(bubble->width() / 2, bubble->height() - shadow - 3)), ScrylineTheme::surfaceCard().dark);
}

// Disclosure

TEST(DisclosureHeader, AClickAnywhereTogglesWithTheDisclosureAnimation)
{
    ReduceMotion motion(false);
    // Holds the open flag that the header reads and writes through its binding. It is declared
    // before the header so that it outlives it.
    KitState<bool> open(false);
    DisclosureHeader header("Advanced", "Dwell 0.6 s", open.binding());
    header.resize(400, header.heightForWidth(400));
    EXPECT_EQ(header.objectName(), "");
    EXPECT_EQ(header.height(), 46) << "never shorter than 46";
    EXPECT_EQ(accessibleText(&header, QAccessible::Name), "Advanced");
    EXPECT_EQ(accessibleText(&header, QAccessible::Value), "Dwell 0.6 s");
    EXPECT_EQ(accessibleText(&header, QAccessible::Description), "Expands this group");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&header)->role(), QAccessible::Button);

    QTest::mouseClick(&header, Qt::LeftButton, {}, QPoint(200, 23)); // the space between title and summary
    EXPECT_TRUE(open.value());
    EXPECT_EQ(accessibleText(&header, QAccessible::Description), "Collapses this group");
    QVariantAnimation *turn = header.chevronAnimation();
    EXPECT_EQ(turn->duration(), 280);
    EXPECT_EQ(turn->easingCurve(), ScrylineMotion::travelCurve());
    // The click has started the turn, so its time is set to the start and then to the end to read
    // both angles: 0 for the chevron pointing right and 90 for pointing down. The symbol itself
    // stays the right chevron throughout.
    turn->setCurrentTime(0);
    EXPECT_EQ(header.chevronRotation(), 0);
    turn->setCurrentTime(280);
    EXPECT_EQ(header.chevronRotation(), 90);
    EXPECT_FALSE(header.showsDownSymbol());

    QTest::keyClick(&header, Qt::Key_Space);
    EXPECT_FALSE(open.value());
    // One write for the click and one for the key. A header that wrote its value twice, or wrote
    // back a change it had just received, would count more.
    EXPECT_EQ(open.bindingWrites(), 2);
}

TEST(DisclosureHeader, UnderReduceMotionTheChevronIsSwappedNotTurned)
{
    ReduceMotion motion(true);
    KitState<bool> open(false);
    DisclosureHeader header("Advanced", "Dwell 0.6 s", open.binding(), "advancedHeader");
    EXPECT_EQ(header.objectName(), "advancedHeader");
    QTest::mouseClick(&header, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(open.value());
    // The state has changed but no turn runs: the header shows the down chevron as a symbol of its
    // own in place of a rotated right one.
    EXPECT_EQ(header.chevronAnimation()->state(), QAbstractAnimation::Stopped);
    EXPECT_TRUE(header.showsDownSymbol());
}

TEST(DisclosureHeader, SwitchingReduceMotionWhileOpenShowsTheDownChevronEitherWay)
{
    KitState<bool> open(true);
    DisclosureHeader header("Overlay", "Top right", open.binding());
    {
        // The braces end this override before the next one is set. If both were alive, the
        // destructor of the first would remove the variable that the second relies on. The header
        // was made before either, so it has to follow a change of the setting while it stands.
        ReduceMotion motion(true);
        EXPECT_TRUE(header.showsDownSymbol());
    }
    ReduceMotion motion(false);
    EXPECT_FALSE(header.showsDownSymbol());
    EXPECT_EQ(header.chevronRotation(), 90) << "the turned right chevron points down";
}

TEST(DisclosureHeader, AChangeFromElsewhereTurnsTheChevronAtOnce)
{
    ReduceMotion motion(false);
    KitState<bool> open(false);
    DisclosureHeader header("Overlay", "Top right", open.binding());
    // Set on the state itself and not through the header. Only the user's own click is animated,
    // so the chevron is at its final angle as soon as this returns.
    open.set(true);
    EXPECT_EQ(header.chevronRotation(), 90);
    EXPECT_EQ(header.chevronAnimation()->state(), QAbstractAnimation::Stopped);
}

TEST(DisclosureHeader, ALongSummaryIsCutAndALongTitleWraps)
{
    KitState<bool> open(false);
    DisclosureHeader header("Overlay", QStringLiteral("Top right · 12 s · Medium · ").repeated(8), open.binding());
    header.resize(420, header.heightForWidth(420));
    EXPECT_TRUE(header.isSummaryElided());
    EXPECT_EQ(header.height(), 46) << "the summary never adds lines";
    DisclosureHeader wordy(QStringLiteral("A title with many words ").repeated(6), "On", open.binding());
    EXPECT_GT(wordy.heightForWidth(300), 46);
}

TEST(DisclosureRow, LabelAtTheLeadingAndValueAtTheTrailingEdge)
{
    DisclosureRow row("Sent", "text or image");
    row.resize(300, row.sizeHint().height());
    row.show();
    row.layout()->activate();
    EXPECT_EQ(row.labelWidget()->x(), 0);
    // right() is the last column inside, so in a row 300 wide a value that touches the edge ends
    // at 299.
    EXPECT_EQ(row.valueWidget()->geometry().right(), 299);
    EXPECT_EQ(row.labelWidget()->y(), 5);
}

// A disclosure body between two rows of a column: its content 100 high, under a
// gap of 12 that comes and goes with it.
struct BodyFixture {
    QWidget window;
    QWidget *above = new QWidget;
    QWidget *content = new QWidget;
    QWidget *fadingPart = new QWidget(content);
    DisclosureBody *body;
    QWidget *below = new QWidget;

    BodyFixture()
    {
        content->setFixedHeight(100);
        // 0.22 seconds is the content's fade, the 220 milliseconds checked below. The gap of 12 is
        // part of the body, so an open body is 12 + 100 = 112 high and its content starts at 12.
        body = new DisclosureBody(content, 0.22, 12);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        above->setFixedHeight(20);
        below->setFixedHeight(20);
        layout->addWidget(above);
        layout->addWidget(body);
        layout->addWidget(below);
        // Takes the rest of the 400, so the three rows keep their own heights and the lower one
        // moves only when the body does.
        layout->addStretch(1);
        window.resize(300, 400);
        window.show();
        settle();
    }
    void settle() { window.layout()->activate(); }
    // The body's height now, laid out as the window would.
    int height()
    {
        settle();
        // A closed body is hidden and may keep the geometry it last had, so its height is given as
        // 0, which is the room it takes in the column.
        return body->isVisibleTo(&window) ? body->height() : 0;
    }
    // Puts the height animation at a chosen moment and returns the height laid out for it. No
    // event loop turns in the tests that use this, so the animation does not move between two
    // samples. The full duration ends it.
    int sample(int milliseconds)
    {
        body->heightAnimation()->setCurrentTime(milliseconds);
        return height();
    }
};

TEST(DisclosureBody, GrowsAndShrinksOnTheDisclosureCurveWhileItsContentFades)
{
    struct Case {
        bool reduceMotion;
        ScrylineAnimation motion;
        int fadeMilliseconds;
    };
    for (const Case &c : {Case{false, ScrylineMotion::disclosure(false), 220}, Case{true, ScrylineMotion::disclosure(true), 160}}) {
        SCOPED_TRACE(c.reduceMotion);
        // Set before the fixture is built, so that the body finds the setting in place when it
        // opens and picks its durations.
        ReduceMotion motion(c.reduceMotion);
        BodyFixture f;
        EXPECT_EQ(f.height(), 0);
        EXPECT_EQ(f.below->y(), 20) << "closed, the body takes no room";

        f.body->setOpen(true);
        QVariantAnimation *grow = f.body->heightAnimation();
        EXPECT_EQ(grow->state(), QAbstractAnimation::Running);
        EXPECT_EQ(grow->duration(), c.motion.durationMilliseconds());
        EXPECT_EQ(grow->easingCurve(), c.motion.easingCurve());
        expectContentFade(f.content, c.fadeMilliseconds, 1.0);
        const int duration = grow->duration();
        int previous = f.sample(0);
        EXPECT_EQ(previous, 0);
        // Samples at a quarter, a half and three quarters of the time. Each has to be higher than
        // the one before and short of 112, so the body neither jumps nor overshoots; the exact
        // values are left to the curve.
        for (int step = 1; step < 4; ++step) {
            const int now = f.sample(duration * step / 4);
            EXPECT_GT(now, previous) << "step " << step;
            EXPECT_LT(now, 112) << "step " << step;
            EXPECT_EQ(f.below->y(), 20 + now) << "the row under it moves with it";
            previous = now;
        }
        f.sample(duration);
        // The height and the fade are separate animations, so ending one leaves the other running.
        // Both are ended before the open state is checked and the body is closed again.
        finishContentFade(f.content);
        EXPECT_EQ(f.height(), 112);
        EXPECT_EQ(f.content->geometry(), QRect(0, 12, 300, 100));

        f.body->setOpen(false);
        expectContentFade(f.content, c.fadeMilliseconds, 0.0);
        previous = f.sample(0);
        EXPECT_EQ(previous, 112);
        for (int step = 1; step < 4; ++step) {
            const int now = f.sample(duration * step / 4);
            EXPECT_LT(now, previous) << "step " << step;
            EXPECT_GT(now, 0) << "step " << step;
            previous = now;
        }
        // The content is gone at three quarters of the closing. Hiding it must not take the height
        // away with it, or the rows below would jump up before the curve is done.
        finishContentFade(f.content);
        EXPECT_GT(f.height(), 0) << "the content gone, the body still closes along its curve";
        f.sample(duration);
        EXPECT_FALSE(f.body->isVisibleTo(&f.window));
        EXPECT_EQ(f.below->y(), 20);
    }
}

TEST(DisclosureBody, TurningRoundMidWayStartsFromTheHeightReached)
{
    ReduceMotion motion(false);
    BodyFixture f;
    f.body->setOpen(true);
    const int reached = f.sample(f.body->heightAnimation()->duration() / 2);
    // A height of 0 would let the comparisons below pass even if turning round always began again
    // from nothing.
    ASSERT_GT(reached, 0);
    f.body->setOpen(false);
    EXPECT_EQ(f.sample(0), reached);
    f.body->setOpen(true);
    // The body turns round a second time before any time has passed, so it must start from the
    // same height again and not from 0 or 112.
    EXPECT_EQ(f.sample(0), reached);
    f.sample(f.body->heightAnimation()->duration());
    EXPECT_EQ(f.height(), 112);
}

TEST(DisclosureBody, AtOnceAndWithFadingPartsOfItsOwn)
{
    ReduceMotion motion(false);
    BodyFixture f;
    f.body->setFadingParts({f.fadingPart});
    EXPECT_FALSE(f.fadingPart->isVisibleTo(&f.window));
    // The second argument asks for no animation: height and visibility are final when the call
    // returns, with no fade left to finish.
    f.body->setOpen(true, false);
    EXPECT_EQ(f.body->heightAnimation()->state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(f.height(), 112);
    EXPECT_TRUE(f.fadingPart->isVisibleTo(&f.window));
    f.body->setOpen(false);
    expectContentFade(f.fadingPart, 220, 0.0);
    EXPECT_EQ(contentFade(f.content), nullptr) << "only the named parts fade";
    // Opened at once while the fade out is still running. That fade has to be ended as well, or it
    // would go on to hide a part that is meant to be shown.
    f.body->setOpen(true, false);
    EXPECT_EQ(contentFade(f.fadingPart), nullptr) << "a change at once ends the fade";
    EXPECT_EQ(f.height(), 112);
}

// A disclosure body inside a card with a footer under it, in a scrolling column as the
// panes have it. What every painted frame of the footer shows is recorded as it is
// painted: whether the footer sits right under the body and the card ends right under
// the footer, and the card's height.
struct NestedBodyFixture : QObject {
    QScrollArea window;
    QWidget *card = new QWidget;
    QWidget *content = new QWidget;
    // Members are set up in the order they are declared, so content has to stand above this line
    // for the body to get a made widget.
    DisclosureBody *body = new DisclosureBody(content, 0.22);
    QWidget *footer = new QWidget;
    QList<int> cardHeights;
    int paints = 0;
    int outOfStep = 0;

    NestedBodyFixture()
    {
        content->setFixedHeight(160);
        footer->setFixedHeight(40);
        auto *cardLayout = new QVBoxLayout(card);
        cardLayout->setContentsMargins(0, 0, 0, 0);
        cardLayout->setSpacing(0);
        auto *strip = new QWidget;
        strip->setFixedHeight(50);
        cardLayout->addWidget(strip);
        cardLayout->addWidget(body);
        cardLayout->addWidget(footer);
        auto *column = new QWidget;
        auto *columnLayout = new QVBoxLayout(column);
        columnLayout->setContentsMargins(0, 26, 0, 40);
        auto *above = new QWidget;
        above->setFixedHeight(100);
        columnLayout->addWidget(above);
        columnLayout->addWidget(card);
        columnLayout->addStretch(1);
        window.setWidgetResizable(true);
        window.setWidget(column);
        // Closed, the column needs 26 + 100 + 90 + 40 = 256 and the spacing between its widgets,
        // which fits in 300. Open, it needs 160 more and starts to scroll, so the range changes
        // while the body is still growing.
        window.resize(400, 300);
        card->installEventFilter(this);
        footer->installEventFilter(this);
        window.show();
        window.widget()->layout()->activate();
        // Drops the resizes from the first layout, so the list holds only what the runs themselves
        // cause.
        cardHeights.clear();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == card && event->type() == QEvent::Resize)
            cardHeights << card->height();
        if (watched == footer && event->type() == QEvent::Paint) {
            ++paints;
            // bottom() is the last row inside, hence the 1 added. While the body is hidden its
            // geometry may be out of date, so the footer is compared with 50 instead, the height
            // of the strip above it.
            const bool underBody = footer->y() == (body->isVisible() ? body->geometry().bottom() + 1 : 50);
            const bool endsCard = footer->geometry().bottom() + 1 == card->height();
            if (!underBody || !endsCard)
                ++outOfStep;
        }
        // Lets the event go on to the widget. The filter only watches; holding events back would
        // stop the painting it is there to count.
        return false;
    }

    // Runs the animation in real time through the event loop, since the point is what gets painted
    // between the steps. An ASSERT in here leaves only this method, so the callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop as well. The last processEvents lets the final frame be
    // painted and counted.
    void run(bool open)
    {
        body->setOpen(open);
        ASSERT_TRUE(QTest::qWaitFor([&] { return body->heightAnimation()->state() == QAbstractAnimation::Stopped; }));
        QCoreApplication::processEvents();
    }
};

TEST(DisclosureBody, EveryFrameShowsTheCardFollowingItsHeight)
{
    ReduceMotion motion(false);
    NestedBodyFixture f;
    // The strip of 50 and the footer of 40 make 90 with the body closed. Its content adds 160 when
    // open, which gives the 250 expected after the run.
    ASSERT_EQ(f.card->height(), 90);

    ASSERT_NO_FATAL_FAILURE(f.run(true));
    EXPECT_EQ(f.card->height(), 250);
    EXPECT_GT(f.paints, 0);
    EXPECT_EQ(f.outOfStep, 0) << "a frame showed the footer away from the body or the card's end";
    // A closed body shown to open starts from nothing: the card never jumps ahead.
    ASSERT_FALSE(f.cardHeights.isEmpty());
    // Equal heights in a row are allowed, but one step down is not. A card that first jumped to
    // its full height and then shrank back to grow again would fail here.
    EXPECT_TRUE(std::is_sorted(f.cardHeights.begin(), f.cardHeights.end())) << f.cardHeights.first();

    f.cardHeights.clear();
    ASSERT_NO_FATAL_FAILURE(f.run(false));
    EXPECT_EQ(f.card->height(), 90);
    EXPECT_EQ(f.outOfStep, 0);
    // Reading the list from its end turns the check round: the heights may only fall from first to
    // last.
    EXPECT_TRUE(std::is_sorted(f.cardHeights.rbegin(), f.cardHeights.rend()));

    // Opened again after closing, it starts from nothing once more.
    f.cardHeights.clear();
    ASSERT_NO_FATAL_FAILURE(f.run(true));
    EXPECT_TRUE(std::is_sorted(f.cardHeights.begin(), f.cardHeights.end())) << f.cardHeights.first();
    EXPECT_EQ(f.outOfStep, 0);
}

TEST(NoBackgroundSwatch, FillsItsFrameWithTheInsetSurface)
{
    ScrylineTheme::setAppearance(ScrylineAppearance::dark);
    NoBackgroundSwatch swatch;
    swatch.resize(30, 30);
    const QImage image = swatch.grab().toImage();
    const QColor inset = ScrylineTheme::surfaceInset().dark;
    EXPECT_EQ(QColor(image.pixel(0, 0)), inset);
    // 29 is the last pixel of the 30, so the fill is checked in two opposite corners, which the
    // symbol in the middle does not reach.
    EXPECT_EQ(QColor(image.pixel(29, 29)), inset);
    EXPECT_NE(QColor(image.pixel(15, 15)), inset) << "the slashed circle is centred";
}

// Device rows

LinkedDevice device(bool current, DeviceKind kind = DeviceKind::laptop, const QString &name = "Ada's ThinkPad")
{
    // The name is spoken in the labels of the row's switch and remove button, and a later test
    // compares those texts, so changing the default means changing them too.
    return LinkedDevice{"d1", name, kind, std::nullopt, current, std::nullopt, {}};
}

TEST(DeviceRow, TheBadgeShowsOnlyForTheCurrentDeviceWhenAllowed)
{
    struct Case {
        bool current, allowed, shown;
    };
    const Case cases[] = {{true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}};
    for (const Case &c : cases) {
        DeviceRow row(device(c.current), "Debian 12", {}, std::nullopt, std::nullopt, c.allowed);
        EXPECT_EQ(row.badge() != nullptr, c.shown) << c.current << c.allowed;
        if (row.badge()) {
            EXPECT_EQ(row.badge()->objectName(), "deviceCurrentBadge");
            EXPECT_EQ(accessibleText(row.badge(), QAccessible::Name), "THIS COMPUTER");
        }
        // Neither control was given an identifier, and without one the row leaves it out entirely
        // instead of hiding it.
        EXPECT_EQ(row.toggle(), nullptr);
        EXPECT_EQ(row.removeButton(), nullptr);
        EXPECT_EQ(row.objectName(), "");
    }
}

TEST(DeviceRow, SwitchAndRemoveButtonAreShownWhenIdentifiedAndDisabledWhileBusy)
{
    for (bool busy : {false, true}) {
        DeviceRow row(device(false), "Last seen today", "deviceRow_d1", QStringLiteral("deviceToggle_d1"),
                      QStringLiteral("deviceRemove_d1"), true, busy);
        ASSERT_NE(row.toggle(), nullptr);
        ASSERT_NE(row.removeButton(), nullptr);
        EXPECT_EQ(row.objectName(), "deviceRow_d1");
        EXPECT_EQ(row.toggle()->objectName(), "deviceToggle_d1");
        EXPECT_EQ(row.removeButton()->objectName(), "deviceRemove_d1");
        EXPECT_EQ(row.toggle()->isEnabled(), !busy);
        EXPECT_EQ(row.removeButton()->isEnabled(), !busy);
        EXPECT_EQ(accessibleText(row.toggle(), QAccessible::Name), "Scryline on Ada's ThinkPad");
        EXPECT_EQ(accessibleText(row.removeButton(), QAccessible::Name), "Remove Ada's ThinkPad");
        EXPECT_EQ(row.removeButton()->text(), "Remove");
    }
}

TEST(DeviceRow, TurningTheSwitchOffTellsTheOwnerOnceAndTheSwitchStaysOn)
{
    QList<bool> toggles;
    int removes = 0;
    DeviceRow row(device(false), "x", {}, QStringLiteral("t"), QStringLiteral("r"), true, false,
                  [&toggles](bool on) { toggles << on; }, [&removes] { ++removes; });
    row.toggle()->resize(row.toggle()->sizeHint());
    QTest::mouseClick(row.toggle(), Qt::LeftButton, {}, QPoint(10, 10));
    // A list with a single entry shows that the owner heard of it exactly once. The row puts its
    // switch back on by itself, and that must not be reported as a second change; the switch goes
    // off only when the owner says so.
    EXPECT_EQ(toggles, QList<bool>{false});
    EXPECT_TRUE(row.toggle()->isChecked());
    row.removeButton()->resize(row.removeButton()->sizeHint());
    QTest::mouseClick(row.removeButton(), Qt::LeftButton, {}, row.removeButton()->rect().center());
    EXPECT_EQ(removes, 1);
}

TEST(DeviceRow, KindSymbolsWithTheDesktopForAnUnknownKind)
{
    struct Case {
        DeviceKind kind;
        const char *symbol;
    };
    const Case cases[] = {{DeviceKind::laptop, "laptopcomputer"}, {DeviceKind::desktop, "desktopcomputer"},
                          {DeviceKind::phone, "iphone"},          {DeviceKind::tablet, "ipad"},
                          {DeviceKind::unknown, "desktopcomputer"}};
    for (const Case &c : cases) {
        EXPECT_EQ(symbolName(c.kind), c.symbol);
        DeviceRow row(device(false, c.kind), "x");
        EXPECT_EQ(row.kindSymbol()->symbol(), c.symbol);
        // The symbol only repeats what kind of device it is, so it is kept from screen readers.
        // The unknown kind borrows the desktop's symbol, so a row always has one to show.
        EXPECT_TRUE(accessibleState(row.kindSymbol()).invisible);
        EXPECT_TRUE(kitSymbolNamed(c.symbol).has_value());
    }
}

TEST(DeviceRow, NamesAreOneLinePlainTextCutAtTheEnd)
{
    const QString name = QStringLiteral("<b>Workstation</b> ") + QStringLiteral("with a very long name ").repeated(8);
    DeviceRow row(device(true, DeviceKind::desktop, name), QStringLiteral("Secondary ").repeated(30));
    row.resize(480, row.sizeHint().height());
    row.show();
    row.layout()->activate();
    EXPECT_TRUE(row.nameText()->isElided());
    EXPECT_TRUE(row.secondaryText()->isElided());
    // Cutting affects what is painted and nothing else: text() still returns the whole name with
    // its tag as plain characters.
    EXPECT_EQ(row.nameText()->text(), name) << "shown as given, never as markup";
    EXPECT_GE(row.height(), DeviceRow::minimumHeight);
    EXPECT_EQ(row.nameText()->height(), row.nameText()->sizeHint().height());
}

TEST(DeviceRow, ALongNameStopsTheFreeSpaceAndItsGapsBeforeWhatFollows)
{
    // Lines, 12, at least 16 of free space, 12, then the badge, switch or button;
    // without any of them the free space still follows the lines.
    const QString name = QStringLiteral("A workstation with a very long name ").repeated(6);
    struct Case {
        bool current;
        std::optional<QString> toggle;
        int gap;
    };
    // With something following, the gap is 12 + 16 + 12 = 40. With nothing after the free space
    // the last 12 drops out, leaving 28 up to the row's inset: in a row 480 wide that inset starts
    // at 464, so the lines end at 436.
    const Case cases[] = {{true, std::nullopt, 40}, {false, QStringLiteral("t"), 40}, {false, std::nullopt, 28}};
    for (const Case &c : cases) {
        DeviceRow row(device(c.current, DeviceKind::laptop, name), QStringLiteral("Debian 12"), {}, c.toggle);
        row.resize(480, row.sizeHint().height());
        row.show();
        row.layout()->activate();
        const int linesEnd = row.nameText()->x() + row.nameText()->width();
        QWidget *next = row.badge() ? row.badge() : static_cast<QWidget *>(row.toggle());
        const int followingStart = next ? next->x() : row.width() - 16;
        EXPECT_EQ(followingStart - linesEnd, c.gap) << c.current << c.toggle.has_value();
    }
}

TEST(TakeoverDeviceRow, IsOneElementReadingNameAndSecondaryTogether)
{
    TakeoverDeviceRow row(TakeoverDevice{"Office desktop", DeviceKind::unknown, std::nullopt, std::nullopt},
                          "Signed in 2 hours ago");
    EXPECT_EQ(row.objectName(), "takeoverDeviceRow");
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&row);
    // No children are exposed, so a screen reader hears the row as one item and its name has to
    // carry both lines, joined by a comma.
    EXPECT_EQ(accessible->childCount(), 0);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Office desktop, Signed in 2 hours ago");
    EXPECT_EQ(row.kindSymbol()->symbol(), "desktopcomputer");
    EXPECT_GE(row.minimumHeight(), 56);
}

TEST(KitSwitch, SpaceTogglesItAndItReadsAsACheckBoxWithOnOrOff)
{
    KitSwitch toggle;
    toggle.setAccessibleName("Play a sound when ready");
    toggle.setAccessibleDescription("Answers only.");
    toggle.resize(toggle.sizeHint());
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&toggle);
    EXPECT_EQ(accessible->role(), QAccessible::CheckBox);
    EXPECT_EQ(accessible->text(QAccessible::Value), "Off");
    EXPECT_TRUE(accessible->state().checkable);
    EXPECT_FALSE(accessible->state().checked);
    QTest::keyClick(&toggle, Qt::Key_Space);
    EXPECT_TRUE(toggle.isChecked());
    EXPECT_TRUE(accessibleState(&toggle).checked);
    EXPECT_EQ(accessibleText(&toggle, QAccessible::Value), "On");
    EXPECT_EQ(accessibleText(&toggle, QAccessible::Name), "Play a sound when ready");
    EXPECT_EQ(accessibleText(&toggle, QAccessible::Description), "Answers only.");
    // The description is given as help too, so assistive tools that ask for either one get the
    // text.
    EXPECT_EQ(accessibleText(&toggle, QAccessible::Help), "Answers only.");
}

TEST(KitSlider, ReadsItsValueTextInsteadOfThePositionAndIsTinted)
{
    QWidget window;
    ScrylineTheme::setAppearanceOverride(&window, ScrylineAppearance::light);
    auto *slider = new KitSlider(&window);
    slider->setRange(0, 20);
    slider->setValue(4);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(slider);
    EXPECT_EQ(accessible->role(), QAccessible::Slider);
    EXPECT_EQ(accessible->text(QAccessible::Value), "4") << "the position until a text is given";
    // The interface from before the change is used again, so the text takes effect without a new
    // one. The slider's own value is still 4; only what is spoken differs.
    slider->setValueText("0.4s");
    EXPECT_EQ(accessible->text(QAccessible::Value), "0.4s");
    EXPECT_EQ(slider->orientation(), Qt::Horizontal);
    EXPECT_EQ(slider->palette().color(QPalette::Highlight), ScrylineTheme::accentControl().light);
}

} // namespace
