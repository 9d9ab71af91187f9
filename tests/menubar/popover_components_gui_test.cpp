/*
 * Builds the popover's widgets and checks what a user would meet: labels, colours, spoken texts,
 * click areas and where long titles are cut. Looks are read from the widgets' own accessors and
 * accessible interfaces, while clicks and pointer events are sent straight to them. The dropdown
 * cases add a controller that holds which list is open and which row is highlighted, and the
 * trigger or list under test follows it. Choosing a row runs an edit callback, which here changes
 * a local AppSettings and counts the write.
 */
#include "menubar/PopoverComponents.h"
#include "menubar/PopoverDropdownViews.h"

#include "ui/kit/KitTestSupport.h"
#include "ui/kit/KitText.h"

#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QTest>

using namespace scryline;
using Role = ScrylineTheme::Role;
using test::accessibleText;

namespace {

TEST(CompactReadinessPill, LabelAndColoursByStateAndPause)
{
    struct Row {
        ReadinessState state;
        bool paused;
        const char *label;
        Role foreground, fill, stroke;
    };
    // The four states other than ready share the warning colours, so only the label tells them
    // apart.
    const Row rows[] = {
        {ReadinessState::ready, false, "ready", Role::accentStatusText, Role::accentStatusBackground, Role::accentStatusBorder},
        {ReadinessState::ready, true, "paused", Role::textSecondary, Role::surfaceSegmentIdle, Role::surfaceControlBorder},
        {ReadinessState::checking, false, "checking", Role::warning, Role::warningBackground, Role::warningBorder},
        // Paused shows only over a ready state: anything else keeps its own label.
        {ReadinessState::needsPermission, true, "needs access", Role::warning, Role::warningBackground, Role::warningBorder},
        {ReadinessState::needsService, false, "no service", Role::warning, Role::warningBackground, Role::warningBorder},
        {ReadinessState::invalidSettings, true, "needs attention", Role::warning, Role::warningBackground, Role::warningBorder},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        // Every pill starts as checking, so for the other states the expected values can only come
        // from setState(), not from the constructor.
        CompactReadinessPill pill(ReadinessState::checking, false);
        pill.setState(row.state, row.paused);
        EXPECT_EQ(pill.label(), QString::fromLatin1(row.label));
        EXPECT_EQ(pill.foreground(), row.foreground);
        EXPECT_EQ(pill.fill(), row.fill);
        EXPECT_EQ(pill.stroke(), row.stroke);
        // The spoken name stays the same in every state; the state is spoken as the value, which
        // has to follow the label.
        EXPECT_EQ(accessibleText(&pill, QAccessible::Name), "Scryline status");
        EXPECT_EQ(accessibleText(&pill, QAccessible::Value), QString::fromLatin1(row.label));
    }
}

TEST(PopoverPrimaryButton, ShortcutLooksAndHitArea)
{
    int clicks = 0;
    // The two nullopts are the shortcut's shown and spoken texts, the same pair that
    // setShortcutText() fills in later. The click counter is captured by reference and runs over
    // the whole case.
    PopoverPrimaryButton button(QStringLiteral("Analyse this screen"), std::nullopt, std::nullopt, true,
        QStringLiteral("menuBarAnalyzeButton"), [&clicks] { ++clicks; });
    button.resize(292, button.sizeHint().height());
    button.show();
    EXPECT_EQ(accessibleText(&button, QAccessible::Name), "Analyse this screen");
    EXPECT_EQ(accessibleText(&button, QAccessible::Value), QString()) << "no shortcut, no spoken value";
    EXPECT_EQ(button.textColor(), ScrylineTheme::accentOnFill().resolved(&button));
    EXPECT_EQ(button.backgroundColor(), ScrylineTheme::accentFill().resolved(&button));
    // The outline is optional: an enabled button has none, and a disabled one below gets a border
    // colour.
    EXPECT_FALSE(button.outlineColor());

    // The empty middle between title and shortcut takes the click; the cut-off
    // corner does not.
    button.setShortcutText(QStringLiteral("Super+Alt+E"), QStringLiteral("Super Alt E"));
    EXPECT_EQ(accessibleText(&button, QAccessible::Value), "Super Alt E");
    // At a width of 292 this is x = 194, to the right of the title and left of the shortcut.
    // Together with the corner click after it the count must be 1, so a button that took the whole
    // rectangle would fail with 2.
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(button.width() * 2 / 3, button.height() / 2));
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(clicks, 1);

    // Disabling alone has to switch text, fill and outline; no other setter is called before the
    // colours are read again.
    button.setEnabled(false);
    EXPECT_EQ(button.textColor(), ScrylineTheme::textTertiary().resolved(&button));
    EXPECT_EQ(button.backgroundColor(), ScrylineTheme::surfaceSegmentIdle().resolved(&button));
    EXPECT_EQ(button.outlineColor(), ScrylineTheme::surfaceInsetBorder().resolved(&button));
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(button.width() / 2, button.height() / 2));
    EXPECT_EQ(clicks, 1) << "a disabled button ignores clicks";
}

TEST(PopoverPrimaryButton, ALongTitleIsCutTheSpacingAndTheLeastSpaceBeforeTheShortcut)
{
    // Title, at least 8, shortcut, 8 apart: a cut title ends 8 + 8 + 8 before the
    // shortcut, or 8 + 8 before the inset end without one.
    const QString title = QStringLiteral("Analyse this screen and then some more of it");
    // Runs the same title with and without a shortcut, because the title's end is measured from a
    // different edge in each case.
    for (const std::optional<QString> &shortcut : {std::optional<QString>(QStringLiteral("Super+Alt+E")), std::optional<QString>()}) {
        SCOPED_TRACE(shortcut.value_or(QStringLiteral("no shortcut")).toStdString());
        PopoverPrimaryButton button(title, shortcut, shortcut, true, QStringLiteral("menuBarAnalyzeButton"), {});
        button.resize(200, button.sizeHint().height());
        const PopoverPrimaryButton::Areas areas = button.areas();
        // Makes sure the title really is cut. With a title that fitted, the exact gaps below would
        // not hold, since the spare width would lie between it and the shortcut.
        EXPECT_LT(areas.title.width(), QFontMetricsF(button.font()).horizontalAdvance(title)) << "cut";
        if (shortcut) {
            ASSERT_TRUE(areas.shortcut);
            EXPECT_DOUBLE_EQ(areas.shortcut->left() - areas.title.right(), 8 + 8 + 8);
            // The content ends 14 before the button's right edge, at 186 of 200. Without a
            // shortcut the title therefore ends at 186 - 16 = 170.
            EXPECT_DOUBLE_EQ(areas.shortcut->right(), 200 - 14);
        } else {
            EXPECT_FALSE(areas.shortcut);
            EXPECT_DOUBLE_EQ(200 - 14 - areas.title.right(), 8 + 8);
        }
        // Its natural width keeps the same gaps around the whole title.
        button.resize(button.sizeHint().width(), button.sizeHint().height());
        // The size hint is in whole pixels while the text's advance can be fractional, hence the
        // tolerance of one pixel.
        EXPECT_NEAR(button.areas().title.width(), QFontMetricsF(button.font()).horizontalAdvance(title), 1.0);
    }
}

TEST(PopoverTertiaryButton, ThePaddingTakesClicks)
{
    int clicks = 0;
    PopoverTertiaryButton quit(QStringLiteral("Quit"), QStringLiteral("menuBarQuitButton"), [&clicks] { ++clicks; });
    quit.resize(quit.sizeHint());
    quit.show();
    // The same point that the primary button ignores as its cut-off corner counts as a hit here.
    QTest::mouseClick(&quit, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(quit.objectName(), "menuBarQuitButton");
}

TEST(PopoverRow, TheValueKeepsItsOwnIdentifier)
{
    // Created without a parent. Being found through the row's findChild() below means that it has
    // joined the row's object tree, so the row deletes it and the test must not.
    auto *value = new KitText(QStringLiteral("Hyper Private"), QFont(), Role::accentFill);
    value->setObjectName(QStringLiteral("menuBarModeValue"));
    PopoverRow row(QStringLiteral("Mode"), QStringLiteral("menuBarModeRow"), value);
    EXPECT_EQ(row.objectName(), "menuBarModeRow");
    EXPECT_EQ(row.findChild<QWidget *>(QStringLiteral("menuBarModeValue")), value);
    EXPECT_EQ(row.labelText()->text(), "Mode");
}

// Builds the trigger spec with an edit callback that counts each request and applies it to
// `settings` at once. Both arguments are captured by reference, so they must outlive the spec and
// every widget or controller holding a copy of it.
PopoverDropdownSpec triggerSpec(AppSettings &settings, int &writes)
{
    return triggerDropdownSpec(settings, [&settings, &writes](const std::function<void(AppSettings &)> &edit) {
        ++writes;
        edit(settings);
    });
}

TEST(PopoverDropdownViews, ChevronTurnsOrSwapsWithTheList)
{
    AppSettings settings = AppSettings::defaults();
    int writes = 0;
    PopoverDropdownController controller;
    PopoverDropdownTrigger trigger(triggerSpec(settings, writes), QStringLiteral("Bottom Right"),
        QStringLiteral("Bottom Right"), QStringLiteral("menuBarTriggerMenu"), controller);
    {
        // Held only for this block, so that the third click below runs with motion allowed. The
        // two clicks open and close the list, which leaves it closed for that click.
        test::ReduceMotion reduce(true);
        trigger.click();
        EXPECT_EQ(trigger.chevronAngle(), 180) << "swapped at once under Reduce Motion";
        trigger.click();
        EXPECT_EQ(trigger.chevronAngle(), 0);
    }
    test::ReduceMotion reduce(false);
    trigger.click();
    // Read straight after the click, before the event loop can run the animation to its end.
    EXPECT_LT(trigger.chevronAngle(), 180) << "turning, not there yet";
    controller.closeImmediately();
    EXPECT_EQ(trigger.chevronAngle(), 0) << "a reset snaps back";
    // The spoken name is the spec's title, not the current choice "Bottom Right".
    EXPECT_EQ(accessibleText(&trigger, QAccessible::Name), "Trigger");
}

TEST(PopoverDropdownViews, ListRowsHeadersAndHover)
{
    AppSettings settings = AppSettings::defaults();
    // Puts the checkmark on the last row, so that a highlight starting at 4 cannot be mistaken for
    // one that starts at the top.
    settings.activationMode = ActivationMode::hotkey;
    int writes = 0;
    PopoverDropdownController controller;
    PopoverDropdownList list(controller);
    const PopoverDropdownSpec spec = triggerSpec(settings, writes);
    list.setSpec(spec);
    list.setFrame(QRect(QPoint(20, 20), QSize(172, spec.listHeight())));
    // The commit callback does nothing, so the single write counted after the click below comes
    // from the clicked row's own item.
    controller.toggle(spec, [](int) {});
    list.setShown(true, false);

    // Headers are not among rows(), so they are found by their spoken names and their y positions
    // kept as text. The comparisons below need headers and rows to share a parent, as y() is
    // relative to it, and take the second header found to be the shortcut's.
    QStringList headers;
    for (QWidget *child : list.findChildren<QWidget *>())
        if (accessibleText(child, QAccessible::Name) == "Hot corner" || accessibleText(child, QAccessible::Name) == "Keyboard shortcut")
            headers << QString::number(child->y());
    ASSERT_EQ(headers.size(), 2);
    ASSERT_EQ(list.rows().size(), 5);
    QAbstractButton *hotKey = list.rows()[4];
    EXPECT_EQ(hotKey->objectName(), "menuBarTriggerHotKey");
    // The row shows the shortcut with plus signs but speaks it with spaces.
    EXPECT_EQ(hotKey->text(), "Alt+Super+E");
    EXPECT_EQ(accessibleText(hotKey, QAccessible::Name), "Alt Super E");
    EXPECT_TRUE(test::accessibleState(hotKey).selected);
    EXPECT_FALSE(test::accessibleState(list.rows()[0]).selected);
    EXPECT_EQ(controller.highlighted(), 4) << "the highlight starts on the checkmark";
    // The keyboard-shortcut header sits between the last corner row and its row.
    EXPECT_GT(headers[1].toInt(), list.rows()[3]->y());
    EXPECT_LT(headers[1].toInt(), hotKey->y());

    // The pointer moves the highlight; leaving the list keeps it.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    // Sent directly to the row, so the real pointer's place does not matter, and handled before
    // the next line runs.
    QApplication::sendEvent(list.rows()[1], &enter);
    EXPECT_EQ(controller.highlighted(), 1);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(list.rows()[1], &leave);
    EXPECT_EQ(controller.highlighted(), 1);

    // A click closes the list and applies the row.
    list.rows()[1]->click();
    EXPECT_FALSE(controller.open());
    EXPECT_EQ(writes, 1);
    // Row 1 is the top-right corner. Its one write has to change the mode from hotkey to corner as
    // well as the corner itself.
    EXPECT_EQ(settings.activationMode, ActivationMode::corner);
    EXPECT_EQ(settings.corner, ScreenCorner::topRight);
}

TEST(PopoverDropdownViews, ALongRowTitleIsCutTheSpacingAndTheLeastSpaceBeforeTheCheckmark)
{
    // Title, at least 6, checkmark, 8 apart: a cut title ends 8 + 6 + 8 before the
    // checkmark, or 8 + 6 before the row's inset end on a row without one.
    const QString title = QStringLiteral("A preset with a name far too long for the list");
    // Both rows have the same title and differ in the selected flag, so the checkmark alone
    // explains the different title ends. The apply functions are empty because no row is clicked.
    PopoverDropdownSpec spec{PopoverDropdownID::preset, QStringLiteral("Preset"),
        {{QStringLiteral("chosen"), title, title, std::nullopt, true, {}},
            {QStringLiteral("other"), title, title, std::nullopt, false, {}}}};
    PopoverDropdownController controller;
    PopoverDropdownList list(controller);
    list.setSpec(spec);
    list.setFrame(QRect(QPoint(20, 20), QSize(PopoverDropdownMetrics::width, spec.listHeight())));
    ASSERT_EQ(list.rows().size(), 2);
    for (QAbstractButton *row : list.rows()) {
        SCOPED_TRACE(row->objectName().toStdString());
        const PopoverDropdownList::RowAreas areas = PopoverDropdownList::rowAreas(row);
        EXPECT_LT(areas.title.width(), QFontMetricsF(row->font()).horizontalAdvance(title)) << "cut";
        // Row content ends 10 before the row's right edge. The checkmark ends exactly there;
        // without one, the title stops 14 before it.
        const double insetEnd = row->width() - 10;
        if (row->objectName() == QStringLiteral("chosen")) {
            ASSERT_TRUE(areas.checkmark);
            EXPECT_DOUBLE_EQ(areas.checkmark->right(), insetEnd);
            EXPECT_DOUBLE_EQ(areas.checkmark->left() - areas.title.right(), 8 + 6 + 8);
        } else {
            EXPECT_FALSE(areas.checkmark);
            EXPECT_DOUBLE_EQ(insetEnd - areas.title.right(), 8 + 6);
        }
    }
}

} // namespace
