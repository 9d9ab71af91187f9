/*
 * Drives the popover with real widgets over a fake store, clock, services and hot keys, and reads
 * back what a user or a screen reader would meet. Settings go into the store, the model is made
 * from it, and the view is built on first use. A choice travels from a trigger through the
 * dropdown controller to the model and store, and returns as new text in the view. Queued events
 * have to be drained between a change and its check. The last tests put the view in the tray
 * item's popup, where the controller supplies the dropdowns and the closing hooks.
 */
#include "menubar/MenuBarPopoverView.h"

#include "menubar/MenuBarPopoverWindow.h"
#include "menubar/PopoverComponents.h"
#include "menubar/PopoverDropdownViews.h"
#include "menubar/StatusItemController.h"
#include "support/AppModelFakes.h"
#include "support/FakeStatusBar.h"
#include "support/StackGaps.h"
#include "ui/kit/KitButtons.h"
#include "ui/kit/KitText.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QTest>

using namespace scryline;
using namespace std::chrono_literals;

namespace {

// Runs the event queue several times over, since handling one event, such as a layout request, can
// queue more. Fake time does not move here; that takes clock.advance().
void drain()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// A widget without an accessible interface gives a marker and not an empty string, so it cannot
// pass where an empty value is expected, as for an Analyze button with no shortcut.
QString accessibleText(QWidget *widget, QAccessible::Text text)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(text) : QStringLiteral("<none>");
}

// Top of a widget in the view's coordinates.
int topIn(QWidget *view, QWidget *widget)
{
    return widget->mapTo(view, QPoint(0, 0)).y();
}

// Holds a model over fakes and one view built late. A test prepares the store or the last result,
// then calls view(), directly or through find() or sections(), when it wants the popover shown.
class PopoverViewTest : public ::testing::Test {
protected:
    PopoverViewTest()
    {
        // The hooks are static and outlive a test, so they are cleared at both ends. The stored
        // values must be set before makeModel(), which builds the model from the store.
        MenuBarPopoverActions::clear();
        fakes.store->stored.configured = true;
        fakes.store->stored.activationMode = ActivationMode::corner;
        fakes.store->stored.corner = ScreenCorner::bottomRight;
        fakes.permissions->granted = true;
        model = fakes.makeModel();
    }
    ~PopoverViewTest() override { MenuBarPopoverActions::clear(); }

    // Building late lets a test set a last result or hooks before the first showing, which also
    // starts the view's age clock.
    MenuBarPopoverView &view()
    {
        if (!m_view) {
            m_view = std::make_unique<MenuBarPopoverView>(*model, dropdowns, fakes.clock);
            m_view->show();
            drain();
        }
        return *m_view;
    }

    // Searches the view's descendants, so the view itself is not found by its own name. A miss is
    // recorded and null comes back, because a fatal assertion cannot be used in a function that
    // returns a value; callers that dereference the result rely on the widget being there.
    template <typename T = QWidget>
    T *find(const QString &identifier)
    {
        T *widget = view().findChild<T *>(identifier);
        EXPECT_TRUE(widget) << identifier.toStdString();
        return widget;
    }

    // What shows, top to bottom.
    QStringList sections()
    {
        QList<QPair<int, QString>> shown;
        // A section must exist even when hidden, because find() reports a missing one;
        // isVisibleTo() then keeps those not hidden within the view.
        for (const char *id : {"menuBarReadinessPill", "menuBarAnalyzeButton", "menuBarPresetRow", "menuBarTriggerRow",
                 "menuBarModeRow", "menuBarLastResultSection", "menuBarPopoverError", "menuBarSettingsButton",
                 "menuBarPauseButton", "menuBarQuitButton"}) {
            QWidget *widget = find(QString::fromLatin1(id));
            if (widget && widget->isVisibleTo(&view()))
                shown.append({topIn(&view(), widget), QString::fromLatin1(id)});
        }
        // Stable, so widgets with the same top, such as buttons side by side, stay in the order of
        // the list above.
        std::stable_sort(shown.begin(), shown.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        QStringList result;
        for (const auto &entry : shown)
            result << entry.second;
        return result;
    }

    // Dates the result back from the fake clock, so the age is exact: 5min at 12:00 gives 11:55.
    // It does not build the view, so it works before the first showing as well as on an open
    // popover.
    void setLastResult(const QString &text, Duration age)
    {
        LastAnalysis analysis;
        analysis.text = text;
        analysis.completedAt = fakes.clock.currentDateTime().addMSecs(-std::chrono::duration_cast<std::chrono::milliseconds>(age).count());
        model->setLastAnalysisForTesting(analysis);
        drain();
    }

    // Runs the service check, which the fake service passes.
    void checkService()
    {
        // The check waits for the fake's latency, so the clock has to pass it before the answer
        // arrives. A failed assertion below leaves this helper, not the calling test.
        QCoro::Task<void> check = model->refreshServiceStatus();
        fakes.clock.advance(fakes.analysis->latency);
        drain();
        ASSERT_TRUE(model->serviceReady());
    }

    // Arms the triggers as start-up does, so a trigger change reaches the hot keys.
    void armTriggers() { fakes.triggers->configure(model->settings()); }

    // Hides and shows the same view, draining after each step, so a test sees what a new showing
    // resets rather than what a new view starts with.
    void reshow()
    {
        view().hide();
        drain();
        view().show();
        drain();
    }

    // Destruction runs from the bottom up: the view goes first, before the dropdowns, the model
    // and the fakes it was built on. Keep this order when adding members.
    test::AppModelFakes fakes;
    std::unique_ptr<AppModel> model;
    PopoverDropdownController dropdowns;
    std::unique_ptr<MenuBarPopoverView> m_view;
};

TEST_F(PopoverViewTest, SectionsInOrderAndSizedByContent)
{
    const QStringList bare{"menuBarReadinessPill", "menuBarAnalyzeButton", "menuBarPresetRow", "menuBarTriggerRow",
        "menuBarModeRow", "menuBarSettingsButton", "menuBarPauseButton", "menuBarQuitButton"};
    EXPECT_EQ(sections(), bare) << "no last result, no caption";
    EXPECT_EQ(view().sizeHint().width(), 320);
    const int bareHeight = view().sizeHint().height();

    setLastResult(QStringLiteral("B"), 5min);
    armTriggers();
    // Makes the fake refuse a hot key registration. Item 4 below, after the four corners at 0 to
    // 3, is the hot key.
    fakes.hotKeys.registerStatus = 10;
    dropdowns.toggle(view().spec(PopoverDropdownID::trigger), [](int) {});
    view().spec(PopoverDropdownID::trigger).items[4].apply(); // refused: a caption
    drain();
    QStringList full = bare;
    // Index 5 is just after the mode row, so the result goes there and the caption at 6, both
    // ahead of the footer buttons.
    full.insert(5, QStringLiteral("menuBarLastResultSection"));
    full.insert(6, QStringLiteral("menuBarPopoverError"));
    EXPECT_EQ(sections(), full);
    EXPECT_GT(view().sizeHint().height(), bareHeight) << "the popover grows with its content";

    // A caption without a last result follows the quick settings directly.
    model->setLastAnalysisForTesting(std::nullopt);
    drain();
    full.removeAll(QStringLiteral("menuBarLastResultSection"));
    EXPECT_EQ(sections(), full);
}

TEST_F(PopoverViewTest, ContainersAreGroupsWhoseChildrenStayReadable)
{
    setLastResult(QStringLiteral("B"), 5min);
    struct Case {
        const char *identifier;
        const char *name;
        const char *child; // one element still read on its own inside it
    };
    const Case cases[] = {
        {"menuBarPopover", "Scryline", "menuBarAnalyzeButton"},
        {"menuBarPresetRow", "Preset", "menuBarPresetMenu"},
        {"menuBarLastResultSection", "", "menuBarLastResultText"},
    };
    for (const Case &c : cases) {
        // find() searches below the view, so the outermost container, the view itself, is matched
        // by name first.
        QWidget *container = view().objectName() == QLatin1String(c.identifier) ? &view() : find(c.identifier);
        ASSERT_TRUE(container) << c.identifier;
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(container);
        ASSERT_TRUE(accessible) << c.identifier;
        EXPECT_EQ(accessible->role(), QAccessible::Grouping) << c.identifier;
        EXPECT_EQ(accessible->text(QAccessible::Name), QString::fromLatin1(c.name)) << c.identifier;
        // The child is found below the container in the accessibility tree.
        QWidget *child = find(c.child);
        // Climbs until the container is met; levels in between are allowed. A child with no
        // interface and a climb past the root both end in null, so one check covers them.
        QAccessibleInterface *up = child ? QAccessible::queryAccessibleInterface(child) : nullptr;
        while (up && up->object() != container)
            up = up->parent();
        EXPECT_TRUE(up) << c.child << " is not under " << c.identifier;
    }
}

TEST_F(PopoverViewTest, TextsFollowTheSettings)
{
    struct Row {
        const char *name;
        std::function<void(AppSettings &)> edit;
        QString trigger;
        QString triggerSpoken;
        std::optional<QString> shortcut;
        bool analyzeEnabled;
        QString pause;
        QString pill;
    };
    // The spoken trigger has spaces in place of the plus signs, while a corner reads the same both
    // ways. A paused model changes the pill, but missing set-up does not: there the pill stays
    // ready and the Analyze button is what shows the difference.
    const std::vector<Row> rows = {
        {"corner", [](AppSettings &) {}, QString::fromUtf8("Bottom Right \u00B7 0.4s"),
            QString::fromUtf8("Bottom Right \u00B7 0.4s"), std::nullopt, true, "Pause", "ready"},
        {"hot key",
            [](AppSettings &s) {
                s.activationMode = ActivationMode::hotkey;
                s.hotKey = HotKey{.command = true, .option = false, .control = false, .shift = true, .key = "k"};
            },
            "Shift+Super+K", "Shift Super K", QStringLiteral("Shift+Super+K"), true, "Pause", "ready"},
        {"paused", [](AppSettings &s) { s.paused = true; }, QString::fromUtf8("Bottom Right \u00B7 0.4s"),
            QString::fromUtf8("Bottom Right \u00B7 0.4s"), std::nullopt, false, "Resume", "paused"},
        {"not set up", [](AppSettings &s) { s.configured = false; }, QString::fromUtf8("Bottom Right \u00B7 0.4s"),
            QString::fromUtf8("Bottom Right \u00B7 0.4s"), std::nullopt, false, "Pause", "ready"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share the store, so the fields a row may change are put back first. The second
        // row's hot key stays stored, and corner mode has to ignore it.
        fakes.store->stored.activationMode = ActivationMode::corner;
        fakes.store->stored.paused = false;
        fakes.store->stored.configured = true;
        row.edit(fakes.store->stored);
        model = fakes.makeModel();
        checkService();
        m_view.reset();
        auto *analyze = find<PopoverPrimaryButton>("menuBarAnalyzeButton");
        auto *trigger = find<PopoverDropdownTrigger>("menuBarTriggerMenu");
        EXPECT_EQ(trigger->value(), row.trigger);
        EXPECT_EQ(accessibleText(trigger, QAccessible::Value), row.triggerSpoken);
        EXPECT_EQ(analyze->shortcut(), row.shortcut);
        EXPECT_EQ(accessibleText(analyze, QAccessible::Value), row.shortcut ? row.triggerSpoken : QString());
        EXPECT_EQ(analyze->isEnabled(), row.analyzeEnabled);
        EXPECT_EQ(find<TextButton>("menuBarPauseButton")->text(), row.pause);
        EXPECT_EQ(find<CompactReadinessPill>("menuBarReadinessPill")->label(), row.pill);
        EXPECT_EQ(find<PopoverDropdownTrigger>("menuBarPresetMenu")->value(), "Screen Summary");
        EXPECT_EQ(accessibleText(find("menuBarModeValue"), QAccessible::Name), "Analysis mode");
        EXPECT_EQ(accessibleText(find("menuBarModeValue"), QAccessible::Value), "Hyper Private");
    }

    // A readiness other than ready changes only the pill.
    fakes.permissions->granted = false;
    model->refreshSystemState();
    drain();
    EXPECT_EQ(find<CompactReadinessPill>("menuBarReadinessPill")->label(), "needs access");
}

// Swaps hooks and commands for ones that write to a journal, so the order of the two calls is what
// gets compared. Analyze asks for the closing that restores the focus; the other commands here use
// the plain one.
TEST_F(PopoverViewTest, EachCommandAsksToCloseFirst)
{
    setLastResult(QStringLiteral("answer"), 1min);
    QStringList journal;
    MenuBarPopoverActions::dismiss = [&journal] {
        // Written before clear(), which empties the hook that holds this lambda and may end its
        // captures.
        journal << "dismiss";
        // As the host does: closing clears the hooks, this one included.
        MenuBarPopoverActions::clear();
    };
    MenuBarPopoverActions::dismissRestoringFocus = [&journal] {
        journal << "dismissRestoringFocus";
        MenuBarPopoverActions::clear();
    };
    MenuBarPopoverCommands &commands = view().commands();
    commands.analyze = [&journal] { journal << "analyze"; };
    commands.copyLastResult = [&journal] { journal << "copy"; };
    commands.showLastResultAgain = [&journal] { journal << "showAgain"; };
    commands.presentSettings = [&journal] { journal << "settings"; };
    commands.togglePaused = [&journal] { journal << "pause"; };
    commands.terminate = [&journal] { journal << "quit"; };
    const std::vector<std::pair<const char *, QStringList>> rows = {
        {"menuBarAnalyzeButton", {"dismissRestoringFocus", "analyze"}},
        {"menuBarCopyButton", {"dismiss", "copy"}},
        {"menuBarShowAgainButton", {"dismiss", "showAgain"}},
        {"menuBarSettingsButton", {"dismiss", "settings"}},
        {"menuBarPauseButton", {"dismiss", "pause"}},
        {"menuBarQuitButton", {"dismiss", "quit"}},
    };
    for (const auto &[id, expected] : rows) {
        SCOPED_TRACE(id);
        // A click clears both hooks, as a real close does, so they are copied before it and put
        // back after. Otherwise the second row would find no hook and log its command alone.
        const auto dismiss = MenuBarPopoverActions::dismiss;
        const auto restoring = MenuBarPopoverActions::dismissRestoringFocus;
        journal.clear();
        auto *button = find<QAbstractButton>(QString::fromLatin1(id));
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() / 2, button->height() / 2));
        EXPECT_EQ(journal, expected);
        MenuBarPopoverActions::dismiss = dismiss;
        MenuBarPopoverActions::dismissRestoringFocus = restoring;
    }
}

// The fixture cleared the hooks and none is set here, so a command must run with nothing to close.
// The view's own commands stay in place and act on the model and its fakes.
TEST_F(PopoverViewTest, CommandsReachTheModelWithoutAHost)
{
    setLastResult(QStringLiteral("the answer"), 1min);
    checkService();
    find<QAbstractButton>("menuBarSettingsButton")->click();
    EXPECT_EQ(fakes.window->shown, std::vector<SettingsDestination>{SettingsDestination::general});
    find<QAbstractButton>("menuBarCopyButton")->click();
    EXPECT_EQ(fakes.pasteboard->contents[QString::fromLatin1(plainTextPasteboardType)], "the answer");
    find<QAbstractButton>("menuBarPauseButton")->click();
    drain();
    EXPECT_TRUE(model->settings().paused);
    EXPECT_EQ(find<TextButton>("menuBarPauseButton")->text(), "Resume");
    EXPECT_FALSE(find("menuBarAnalyzeButton")->isEnabled());
    EXPECT_EQ(find<CompactReadinessPill>("menuBarReadinessPill")->label(), "paused");
}

TEST_F(PopoverViewTest, LastResultIsCutAtFourLinesButReadWhole)
{
    struct Row {
        const char *name;
        QString text;
        int lines;
        bool elided;
    };
    // 44 characters and a space, twenty times: 900 characters without a line break, so wrapping
    // alone has to pass the four lines.
    const QString longAnswer = QStringLiteral("The quick brown fox jumps over the lazy dog. ").repeated(20);
    const std::vector<Row> rows = {
        {"one line", QStringLiteral("Short answer"), 1, false},
        {"four hard lines", QStringLiteral("a\nb\nc\nd"), 4, false},
        {"six hard lines", QStringLiteral("a\nb\nc\nd\ne\nf"), 4, true},
        {"long paragraph", longAnswer, 4, true},
        {"markup stays text", QStringLiteral("<b>bold</b> &amp;"), 1, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        setLastResult(row.text, 5min);
        auto *answer = find<PopoverAnswerText>("menuBarLastResultText");
        // Asked at the label's own width, so these are the lines on screen. Six hard lines come
        // back as four, the last ending in an ellipsis.
        const QStringList lines = answer->shownLines(answer->width());
        EXPECT_EQ(lines.size(), row.lines);
        EXPECT_EQ(answer->isElided(), row.elided);
        EXPECT_EQ(lines.last().endsWith(QChar(0x2026)), row.elided) << lines.last().toStdString();
        EXPECT_FALSE(lines.last().endsWith(QString::fromUtf8(" \u2026"))) << "no space before the ellipsis";
        // A screen reader gets the uncut text, even where the widget shows four lines of it.
        EXPECT_EQ(accessibleText(answer, QAccessible::Value), row.text);
        if (row.lines == 1) {
            EXPECT_EQ(lines.first(), row.text);
        }
    }
    EXPECT_EQ(find<PopoverAnswerText>("menuBarLastResultText")->shownLines(100).first().isEmpty(), false);
    auto *eyebrow = find<KitText>("menuBarLastResultEyebrow");
    EXPECT_EQ(eyebrow->text(), QString::fromUtf8("LAST RESULT \u00B7 5 MINS AGO"));
    EXPECT_EQ(accessibleText(eyebrow, QAccessible::Name), "Last result, 5 mins ago");
}

TEST_F(PopoverViewTest, TheAgeFollowsAThirtySecondClockWhileShown)
{
    setLastResult(QStringLiteral("answer"), 30s);
    // Read before view() shows the popover; the fake clock stands still meanwhile, so this is also
    // the time of the showing.
    const QDateTime shownAt = fakes.clock.currentDateTime();
    EXPECT_EQ(view().now(), shownAt);
    EXPECT_EQ(view().state().lastResult->age, "Just now");

    fakes.clock.advance(29s);
    EXPECT_EQ(view().now(), shownAt) << "no tick before 30 s";
    // Ticks fall at 30 s and 60 s, so after 65 s now() is 60 s on, not 65. The answer was 30 s old
    // when shown, which makes it 90 s: 1 min ago.
    fakes.clock.advance(36s); // open for 65 s: two ticks
    EXPECT_EQ(view().now(), shownAt.addSecs(60));
    EXPECT_EQ(view().state().lastResult->age, "1 min ago");
    EXPECT_EQ(find<KitText>("menuBarLastResultEyebrow")->text(), QString::fromUtf8("LAST RESULT \u00B7 1 MIN AGO"));

    view().hide();
    drain();
    EXPECT_EQ(fakes.clock.pendingSleeps(), 0u) << "the clock stops with the popover";
    // Hidden, the view keeps its old time. At the next showing the age is 30 + 65 + 7200 = 7295 s,
    // just over two hours.
    fakes.clock.advance(2h);
    EXPECT_EQ(view().now(), shownAt.addSecs(60));
    view().show();
    drain();
    EXPECT_EQ(view().now(), fakes.clock.currentDateTime()) << "a new showing starts at the current time";
    EXPECT_EQ(view().state().lastResult->age, "2 hours ago");
    // One sleep, not two: showing again must not leave a second clock loop running beside the
    // first.
    EXPECT_EQ(fakes.clock.pendingSleeps(), 1u);
}

TEST_F(PopoverViewTest, ARefusedChoiceShowsItsCaptionAndTheStoredSettings)
{
    armTriggers();
    fakes.hotKeys.registerStatus = 10;
    const int saves = fakes.store->saves;
    auto *trigger = find<PopoverDropdownTrigger>("menuBarTriggerMenu");
    const QString before = trigger->value();

    trigger->click();
    ASSERT_EQ(dropdowns.open(), PopoverDropdownID::trigger);
    // End goes to the fifth row, the hot key, and Return applies it, which the fake refuses.
    EXPECT_TRUE(dropdowns.handleKey(Qt::Key_End));
    EXPECT_TRUE(dropdowns.handleKey(Qt::Key_Return));
    drain();

    const QString refusal = QStringLiteral("That keyboard shortcut is already used by the desktop or another app.");
    EXPECT_EQ(view().errorMessage(), refusal);
    auto *caption = find<KitText>("menuBarPopoverError");
    EXPECT_TRUE(caption->isVisibleTo(&view()));
    EXPECT_EQ(caption->text(), refusal);
    EXPECT_EQ(caption->colorRole(), ScrylineTheme::Role::destructiveText);
    EXPECT_EQ(fakes.store->saves, saves) << "nothing stored";
    EXPECT_EQ(model->settings().activationMode, ActivationMode::corner);
    EXPECT_EQ(trigger->value(), before) << "the trigger shows the stored trigger, not the refused one";
    // Index 3 is the bottom right corner, still the stored one; a view that kept the refused
    // choice would give 4.
    EXPECT_EQ(trigger->spec().selectedIndex(), 3);
    EXPECT_FALSE(dropdowns.open()) << "the list closed";

    // The next successful choice clears the caption.
    find<PopoverDropdownTrigger>("menuBarPresetMenu")->click();
    // Home goes to the first preset, mcq. The fake still refuses hot keys, but a preset needs
    // none.
    EXPECT_TRUE(dropdowns.handleKey(Qt::Key_Home));
    EXPECT_TRUE(dropdowns.handleKey(Qt::Key_Space));
    drain();
    EXPECT_EQ(model->settings().preset, Preset::mcq);
    EXPECT_FALSE(view().errorMessage());
    EXPECT_FALSE(caption->isVisibleTo(&view()));

    // A caption also goes with the next showing.
    trigger->click();
    dropdowns.handleKey(Qt::Key_End);
    dropdowns.handleKey(Qt::Key_Return);
    drain();
    ASSERT_TRUE(view().errorMessage());
    reshow();
    EXPECT_FALSE(view().errorMessage());
    EXPECT_FALSE(caption->isVisibleTo(&view()));
}

TEST_F(PopoverViewTest, TheFreeSpaceInAStackKeepsTheStackSpacingOnBothItsSides)
{
    // Laid out as tight as they go, the items around each free space stand the
    // stack's spacing, the space's least length and the spacing again apart.
    QWidget *pill = find(QStringLiteral("menuBarReadinessPill"));
    KitText *title = nullptr;
    for (KitText *text : pill->parentWidget()->findChildren<KitText *>())
        if (text->text() == QStringLiteral("Scryline"))
            title = text;
    ASSERT_TRUE(title);
    struct Case {
        const char *place;
        QWidget *before;
        QWidget *after;
        int gap;
    };
    // The gaps come to 24 in the header, 36 in the footer and 30 in the rows added below. A free
    // space with the stack's spacing on one side alone would give 16 in the header.
    std::vector<Case> cases = {
        {"header: title, at least 8, pill; spacing 8", title, pill, 8 + 8 + 8},
        {"footer: Pause, at least 8, Quit; spacing 14", find(QStringLiteral("menuBarPauseButton")),
            find(QStringLiteral("menuBarQuitButton")), 14 + 8 + 14},
    };
    for (const char *id : {"menuBarPresetRow", "menuBarTriggerRow", "menuBarModeRow"}) {
        auto *row = find<PopoverRow>(QString::fromLatin1(id));
        cases.push_back({id, row->labelText(), row->value(), 10 + 10 + 10});
    }
    for (const Case &c : cases)
        EXPECT_EQ(test::leastGap(c.before, c.after), c.gap) << c.place;
}

TEST_F(PopoverViewTest, EachChoiceIsWrittenOnce)
{
    // Saves are counted because a choice applied twice would leave the same settings as one
    // applied once, and comparing settings would not show it.
    const int saves = fakes.store->saves;
    // By a click on a row.
    find<PopoverDropdownTrigger>("menuBarPresetMenu")->click();
    PopoverDropdownList *list = view().dropdownList();
    ASSERT_TRUE(list->isVisible());
    ASSERT_EQ(list->rows().size(), 4);
    QAbstractButton *leetCode = list->rows()[3];
    EXPECT_EQ(leetCode->objectName(), "menuBarPresetChoice_leetcode");
    QTest::mouseClick(leetCode, Qt::LeftButton, {}, QPoint(20, 10));
    drain();
    EXPECT_EQ(model->settings().preset, Preset::leetCode);
    EXPECT_EQ(fakes.store->saves, saves + 1);
    EXPECT_FALSE(dropdowns.open());
    // While the list fades out, a click where it was reaches what lies under it.
    const QPoint where = list->frame().center();
    // childAt() names the widget that would get the click. Neither the list nor one of its rows
    // may be the answer, even if the list is still being painted.
    QWidget *under = view().childAt(where);
    EXPECT_TRUE(under != list && !list->isAncestorOf(under)) << "a closing list swallowed the click";
    EXPECT_EQ(find<PopoverDropdownTrigger>("menuBarPresetMenu")->value(), "LeetCode");

    // By the keys: the corner two rows up from the stored one.
    find<PopoverDropdownTrigger>("menuBarTriggerMenu")->click();
    // The stored corner, bottom right, is at index 3; two steps up reach index 1, top right.
    dropdowns.handleKey(Qt::Key_Up);
    dropdowns.handleKey(Qt::Key_Up);
    dropdowns.handleKey(Qt::Key_Return);
    drain();
    EXPECT_EQ(model->settings().corner, ScreenCorner::topRight);
    EXPECT_EQ(fakes.store->saves, saves + 2);
    EXPECT_EQ(find<PopoverDropdownTrigger>("menuBarTriggerMenu")->value(), QString::fromUtf8("Top Right \u00B7 0.4s"));
}

TEST_F(PopoverViewTest, TheListHangsUnderItsTriggerInsideThePopover)
{
    auto *preset = find<PopoverDropdownTrigger>("menuBarPresetMenu");
    preset->click();
    drain();
    PopoverDropdownList *list = view().dropdownList();
    EXPECT_EQ(list->parentWidget(), &view()) << "a child of the popover, not a window";
    EXPECT_FALSE(list->isWindow());
    const QRect trigger(preset->mapTo(&view(), QPoint(0, 0)), preset->size());
    EXPECT_EQ(list->frame(), QRect(PopoverDropdownMetrics::placement(trigger, 116, view().size()), QSize(172, 116)));
    // bottom() is the last pixel row inside a QRect, so 1 is added to reach the edge below it,
    // then 4 for the gap: a trigger with top 100 and height 20 has bottom() 119 and its list at
    // 124.
    EXPECT_EQ(list->frame().top(), trigger.bottom() + 1 + 4);
    // Drawn over the sections below it.
    EXPECT_EQ(view().childAt(list->frame().center()), list->childAt(list->frame().center() - list->pos()));

    // The other trigger switches lists; its own trigger closes it.
    auto *triggerButton = find<PopoverDropdownTrigger>("menuBarTriggerMenu");
    triggerButton->click();
    EXPECT_EQ(dropdowns.open(), PopoverDropdownID::trigger);
    // The same list widget is filled again: five rows and a height of 182 in place of four rows
    // and 116.
    EXPECT_EQ(list->rows().size(), 5);
    EXPECT_EQ(list->frame().height(), 182);
    EXPECT_EQ(accessibleText(list, QAccessible::Name), "Trigger choices");
    // The help text follows the open list, so the preset trigger is back to Opens although its own
    // list was open just before.
    EXPECT_EQ(accessibleText(triggerButton, QAccessible::Help), "Closes the list of choices");
    EXPECT_EQ(accessibleText(preset, QAccessible::Help), "Opens the list of choices");
    triggerButton->click();
    EXPECT_FALSE(dropdowns.open());
    EXPECT_EQ(accessibleText(triggerButton, QAccessible::Help), "Opens the list of choices");
}

// The list hangs from its trigger: with no trigger laid out to hang from it is not
// drawn though the dropdown is open, and it shows under the trigger once that is.
TEST_F(PopoverViewTest, AListWithoutItsTriggerWaitsForIt)
{
    auto *preset = find<PopoverDropdownTrigger>("menuBarPresetMenu");
    PopoverDropdownList *list = view().dropdownList();
    preset->hide();
    drain();
    // Opened through the controller, since a user cannot click a hidden trigger. The open state
    // and the drawn list are separate: the first changes at once, the second waits for a place to
    // hang from.
    dropdowns.toggle(view().spec(PopoverDropdownID::preset), [](int) {});
    drain();
    EXPECT_EQ(dropdowns.open(), PopoverDropdownID::preset);
    EXPECT_FALSE(list->isVisible());

    preset->show();
    drain();
    ASSERT_TRUE(list->isVisible());
    const QRect trigger(preset->mapTo(&view(), QPoint(0, 0)), preset->size());
    EXPECT_EQ(list->frame(), QRect(PopoverDropdownMetrics::placement(trigger, 116, view().size()), QSize(172, 116)));
    EXPECT_EQ(list->opacity(), 1.0);
}

TEST_F(PopoverViewTest, FocusFollowsTheOpenList)
{
    // Qt gives keyboard focus to widgets of the active window, so the view has to be active before
    // the focus can follow the list.
    QApplication::setActiveWindow(&view());
    dropdowns.toggle(view().spec(PopoverDropdownID::preset), [](int) {});
    EXPECT_EQ(view().focusedDropdown(), PopoverDropdownID::preset);
    dropdowns.toggle(view().spec(PopoverDropdownID::trigger), [](int) {});
    EXPECT_EQ(view().focusedDropdown(), PopoverDropdownID::trigger);
    dropdowns.close();
    EXPECT_EQ(view().focusedDropdown(), PopoverDropdownID::trigger) << "the focus stays where the list was";
}

// The view in the tray item's popup: keys reach the dropdowns through the host.
class HostedPopoverTest : public PopoverViewTest {
protected:
    HostedPopoverTest()
    {
        // An empty factory is passed, and the popup then shows a MenuBarPopoverView. The
        // controller has its own view and dropdowns, so these tests use hosted() and
        // popoverDropdowns(); view() and find() would build a second popover beside it.
        controller = std::make_unique<ScrylineStatusItemController>(*model, bar, ScrylineStatusItemController::PopoverContentFactory{}, fakes.clock);
        drain();
    }
    // Runs before the base class lets go of the model and fakes, so the controller is shut down
    // while what it was given still exists.
    ~HostedPopoverTest() override { controller->invalidate(); }

    MenuBarPopoverView *hosted() { return qobject_cast<MenuBarPopoverView *>(controller->popover()->content()); }
    // Sends the key where a user's would go: to the focused widget, or to the popup when nothing
    // has the focus. Going through the host also tests its routing, which a direct handleKey()
    // call would skip.
    void key(int key)
    {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : controller->popover();
        QTest::keyClick(target, Qt::Key(key));
        drain();
    }

    std::shared_ptr<test::FakeStatusBar> bar = std::make_shared<test::FakeStatusBar>();
    std::unique_ptr<ScrylineStatusItemController> controller;
};

TEST_F(HostedPopoverTest, KeysOpenMoveChooseAndCloseInTwoStages)
{
    controller->showPopover();
    drain();
    ASSERT_TRUE(controller->isPopoverShown());
    ASSERT_TRUE(hosted()) << "the popup shows the popover view";
    EXPECT_EQ(controller->popover()->width(), 320);
    EXPECT_EQ(controller->popover()->height(), hosted()->sizeHint().height());
    // Until the window is active, setFocus() does not make the trigger the application's focus
    // widget, and key() could send its key elsewhere.
    QApplication::setActiveWindow(controller->popover());

    auto *preset = hosted()->trigger(PopoverDropdownID::preset);
    preset->setFocus();
    key(Qt::Key_Space);
    ASSERT_EQ(controller->popoverDropdowns().open(), PopoverDropdownID::preset) << "Space on the trigger opens its list";
    // Presets count from 0: Screen Summary, the stored one, is at 1, so two steps down reach 3,
    // the last.
    EXPECT_EQ(controller->popoverDropdowns().highlighted(), 1) << "on the stored preset";
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    EXPECT_EQ(controller->popoverDropdowns().highlighted(), 3);
    EXPECT_TRUE(hosted()->dropdownList()->isVisible());

    key(Qt::Key_Escape);
    EXPECT_FALSE(controller->popoverDropdowns().open()) << "the first Escape closes the list";
    EXPECT_TRUE(controller->isPopoverShown()) << "and leaves the popover open";
    key(Qt::Key_Escape);
    EXPECT_FALSE(controller->isPopoverShown()) << "the second closes the popover";

    // Reopened: the list starts closed; End and Return choose the last preset.
    controller->showPopover();
    drain();
    QApplication::setActiveWindow(controller->popover());
    EXPECT_FALSE(controller->popoverDropdowns().open());
    hosted()->trigger(PopoverDropdownID::preset)->setFocus();
    key(Qt::Key_Space);
    key(Qt::Key_End);
    key(Qt::Key_Return);
    EXPECT_EQ(model->settings().preset, Preset::leetCode);
    EXPECT_FALSE(controller->popoverDropdowns().open());
    EXPECT_TRUE(controller->isPopoverShown()) << "a choice leaves the popover open";

    // A list left open goes with the popover.
    key(Qt::Key_Space);
    // Space works without another setFocus(), because the focus stayed on the preset trigger
    // through the choice.
    ASSERT_TRUE(controller->popoverDropdowns().open());
    controller->closePopover();
    drain();
    EXPECT_FALSE(controller->popoverDropdowns().open());
    EXPECT_FALSE(hosted()->dropdownList()->isVisible());
}

TEST_F(HostedPopoverTest, TheAnalyseButtonClosesThePopoverFirst)
{
    controller->showPopover();
    drain();
    QStringList journal;
    // Looks at the popup at the moment the command runs. Closing it afterwards would log "analyze
    // while shown", though the popover would end up closed either way.
    hosted()->commands().analyze = [&] { journal << (controller->isPopoverShown() ? "analyze while shown" : "analyze"); };
    hosted()->findChild<QAbstractButton *>("menuBarAnalyzeButton")->click();
    EXPECT_EQ(journal, QStringList{"analyze"});
    EXPECT_FALSE(controller->isPopoverShown());
    EXPECT_FALSE(MenuBarPopoverActions::dismiss) << "the hooks are cleared on close";
}

} // namespace
