/*
 * Drives the overlay widgets with simulated Qt events and a hand-moved clock, then checks their
 * texts, colours, geometry, accessibility and clipboard output. The result overlay tests share a
 * fixture that ties a view to a state object, a pasteboard kept in memory, a recording announcer
 * and a dismissal counter: a test acts on the state or the view and reads the effect from the
 * widget or the recorders. The countdown, answer text, fitted label, account card and notes tests
 * build their widgets directly. Long answers are finished by running the event loop until a
 * condition holds. Appearance and desktop preferences belong to the whole process, so tests that
 * change them set them back.
 */
#include "base/Log.h"
#include "overlay/AccountOverlayViews.h"
#include "overlay/AnswerTextView.h"
#include "overlay/CountdownBar.h"
#include "overlay/NotesStatusViews.h"
#include "overlay/OverlayFonts.h"
#include "overlay/OverlayPanel.h"
#include "overlay/OverlayPasteboard.h"
#include "overlay/OverlayTexts.h"
#include "overlay/ResultFooter.h"
#include "overlay/ResultOverlayView.h"
#include "overlay/WorkingOverlayView.h"
#include "support/Async.h"
#include "support/FakeAnnouncer.h"
#include "support/LongLineCases.h"
#include "support/ManualClock.h"
#include "support/StackGaps.h"
#include "ui/kit/DesktopPreferences.h"
#include "ui/kit/ScrylineTheme.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QEnterEvent>
#include <QFontInfo>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <chrono>
#include <map>

using namespace scryline;
using namespace std::chrono_literals;

// GoogleTest finds this through argument-dependent lookup, and QString lives in the global
// namespace, so the function has to stay outside the anonymous namespace below. With it, a failed
// comparison prints the string as quoted text.
void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Keeps in memory what would go to the system clipboard. One call to setString stores one type, so
// a copy that sets a text and a marker counts as two writes.
class RecordingPasteboard final : public ScrylinePasteboard {
public:
    // Rises on a clear and on an accepted write, and stays as it is on a refused one.
    int count = 0;
    // Counts accepted setString calls alone; clearing raises the change count but not this, so
    // tests can count copies by it.
    int writes = 0;
    // The last text by type: a second write of the same type replaces the first.
    std::map<QString, QString> contents;
    int changeCount() const override { return count; }
    void clear() override
    {
        // A clear counts as a change even when there was nothing to remove.
        ++count;
        contents.clear();
    }
    // Set when the system refuses every write (another client took the clipboard first).
    bool refuses = false;
    bool setString(const QString &text, const QString &type) override
    {
        // Checked before anything is touched, so a refused write leaves both counters and the
        // contents as they were, and the returned false is its only trace.
        if (refuses)
            return false;
        ++count;
        ++writes;
        contents[type] = text;
        return true;
    }
};

QString accessibleText(QWidget *widget, QAccessible::Text which)
{
    // QAccessible keeps ownership of the interface, so it must not be deleted here.
    QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(widget);
    return interface ? interface->text(which) : QStringLiteral("<none>");
}

// NoRole comes back both for a widget without an interface and for one that reports NoRole itself,
// so a check for NoRole accepts either way of hiding a widget.
QAccessible::Role accessibleRole(QWidget *widget)
{
    QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(widget);
    return interface ? interface->role() : QAccessible::NoRole;
}

bool isMono(const QFont &font)
{
    // QFontInfo describes the font the system really matched, not the one asked for, so this turns
    // false when a monospaced request falls back to a proportional font.
    return QFontInfo(font).fixedPitch();
}

// Sends an enter or leave to the widget as the window system would.
void hover(QWidget *widget, bool inside)
{
    // sendEvent delivers directly instead of queueing, so the widget has handled the event when
    // this returns and the caller can check at once.
    if (inside) {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(widget, &leave);
    }
}

// GoogleTest builds a new fixture for each test, so counters and state start fresh there, but
// several views made within one test share them. The views are locals of the test body and are
// gone before the members they refer to.
class ResultOverlayTest : public testing::Test {
protected:
    // Builds a view on the fixture's members and shows it at the given size. A test that checks
    // the time left begins the countdown on the state before calling this.
    std::unique_ptr<ResultOverlayView> make(ResultOverlayContent content, QSize size = {500, 280})
    {
        // Both callbacks capture the fixture, so views made one after another add to the same
        // counter and the same list; tests that loop over kinds reset the counter themselves.
        auto view = std::make_unique<ResultOverlayView>(
            content, state, pasteboard, announcer, [this] { ++dismissals; },
            [this](bool inside) { hovers.push_back(inside); }, clock);
        view->resize(size);
        view->show();
        // Lets the pending show and layout events run, so that geometry read or clicked by the
        // test is settled.
        QApplication::processEvents();
        return view;
    }

    // Shared by the views of one test, so what an earlier case set on it is still there for the
    // next one unless something resets it.
    ResultOverlayState state;
    // Has to be declared before the pasteboard, which is built on it: members are constructed in
    // this order and destroyed in reverse.
    RecordingPasteboard memory;
    OverlayPasteboard pasteboard{memory};
    test::FakeAnnouncer announcer;
    test::ManualClock clock;
    int dismissals = 0;
    // One entry for each hover callback, in order: true for in, false for out.
    std::vector<bool> hovers;
};

} // namespace

TEST_F(ResultOverlayTest, HeaderTextsFontsAndAccessibility)
{
    state.beginCountdown(6);
    auto view = make({.text = "B", .kind = ResultKind::choice, .countdownSeconds = 6});
    EXPECT_EQ(view->titleLabel()->text(), "ANSWER");
    EXPECT_TRUE(isMono(view->titleLabel()->font()));
    EXPECT_TRUE(isMono(view->remainingLabel()->font()));
    EXPECT_EQ(accessibleText(view.get(), QAccessible::Name), "Answer");
    EXPECT_EQ(accessibleText(view.get(), QAccessible::Help), QString());
    // The title is spoken through the overlay's own label, not twice.
    EXPECT_EQ(accessibleRole(view->titleLabel()), QAccessible::NoRole);

    EXPECT_EQ(view->remainingLabel()->text(), "6s");
    EXPECT_EQ(accessibleText(view->remainingLabel(), QAccessible::Name), "Dismisses in 6 seconds");
    // The second argument says whether the countdown is paused. 0.4 seconds left reads "1s"
    // because the label rounds up; rounded to the nearest it would say 0 while the overlay is
    // still there. The value 1 also brings out the singular in the spoken text.
    state.tick(0.4, false);
    EXPECT_EQ(view->remainingLabel()->text(), "1s");
    EXPECT_EQ(accessibleText(view->remainingLabel(), QAccessible::Name), "Dismisses in 1 second");

    // A choice answer is drawn by a FittedLabel. The cast gives null for another widget type, so
    // the assertion has to come before the label is used.
    auto *answer = qobject_cast<FittedLabel *>(view->answerView());
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->font().weight(), QFont::ExtraBold);
    EXPECT_FALSE(isMono(answer->font()));
    EXPECT_EQ(view->closeButton(), nullptr);
    EXPECT_EQ(view->statusChip(), nullptr);
}

TEST_F(ResultOverlayTest, RemainingLabelWithoutCountdown)
{
    // Without countdownSeconds no bar is built, and the label says in words that the overlay
    // stays; the visible text is shorter than the spoken one.
    auto view = make({.text = "summary", .kind = ResultKind::text});
    EXPECT_EQ(view->countdownBar(), nullptr);
    EXPECT_EQ(view->remainingLabel()->text(), "Until dismissed");
    EXPECT_EQ(accessibleText(view->remainingLabel(), QAccessible::Name), "Stays until you dismiss it");
}

TEST_F(ResultOverlayTest, ChoiceShrinksOnOneLineBeforeCutting)
{
    // A small overlay, so that the three texts reach the three outcomes: "B" fits at full size,
    // the sentence fits after shrinking to somewhere between 0.35 and 1, and 200 wide letters do
    // not fit even at 0.35.
    auto view = make({.text = "B", .kind = ResultKind::choice}, {360, 210});
    auto *answer = qobject_cast<FittedLabel *>(view->answerView());
    EXPECT_DOUBLE_EQ(answer->fittedScale(), 1.0);
    answer->setText("A much longer answer than fits");
    EXPECT_LT(answer->fittedScale(), 1.0);
    EXPECT_GE(answer->fittedScale(), 0.35);
    EXPECT_EQ(answer->drawnLineCount(), 1);
    // Too wide at the smallest scale, so the scale stops at exactly 0.35 and the rest of the text
    // is cut. It still takes one line, as wrapping is not a way out for a choice.
    answer->setText(QString(200, 'W'));
    EXPECT_DOUBLE_EQ(answer->fittedScale(), 0.35);
    EXPECT_EQ(answer->drawnLineCount(), 1);
}

TEST_F(ResultOverlayTest, OutsideTextIsShownLiterally)
{
    // Holds a tag, an image with a local path and an entity. Qt's automatic text format would take
    // this for rich text, drop the tags and turn the entity into a single character; shown
    // literally, all of it stays.
    const QString markup = "<b>bold</b> <img src=file:///etc/passwd> &amp;";
    for (const ResultKind kind : {ResultKind::choice, ResultKind::answers, ResultKind::text}) {
        SCOPED_TRACE(rawValue(kind).toStdString());
        auto view = make({.text = markup, .kind = kind});
        QWidget *answer = view->answerView();
        // The widget type depends on the kind, so the check follows the type it finds. Both ways
        // end in the same demand: the text equals the input character for character.
        if (auto *label = qobject_cast<FittedLabel *>(answer)) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
            EXPECT_EQ(label->text(), markup);
        } else {
            auto *text = qobject_cast<AnswerTextView *>(answer);
            ASSERT_TRUE(text);
            EXPECT_EQ(text->text(), markup);
        }
        // The spoken name must be the raw text as well, or a screen reader would hear something
        // other than what is drawn.
        EXPECT_EQ(accessibleText(answer, QAccessible::Name), markup);
    }
    auto error = make({.text = markup, .isError = true});
    EXPECT_EQ(qobject_cast<AnswerTextView *>(error->answerView())->text(), markup);

    // In a LeetCode answer raw HTML is not Markdown either: it stays as written.
    auto leetCode = make({.text = "Use <b>x</b> here", .kind = ResultKind::leetCode});
    // Parsed as HTML, the plain text would come out as "Use x here".
    EXPECT_EQ(leetCode->solutionView()->toPlainText(), "Use <b>x</b> here");
}

TEST_F(ResultOverlayTest, ErrorOverlayLooksLikeAnError)
{
    // Amber, large text and the copied flag are all set on purpose: the error has to stay white at
    // 15 points and keep its Copy button in spite of them.
    ResultOverlayContent content{.text = "Service unavailable", .isError = true, .countdownSeconds = 20};
    content.settings.overlayTextColor = OverlayTextColor::amber;
    content.settings.overlayTextSize = OverlayTextSize::large;
    content.copiedToClipboard = true;
    auto view = make(content);
    EXPECT_EQ(view->titleLabel()->text(), "SCRYLINE ERROR");
    EXPECT_EQ(view->foreground(), QColor(Qt::white));
    EXPECT_DOUBLE_EQ(view->bodyPointSize(), 15);
    EXPECT_EQ(accessibleText(view.get(), QAccessible::Name), "Scryline error");
    EXPECT_EQ(view->footer()->hintLabel()->text(), "Esc or click to dismiss");
    // An error always offers Copy, even when the run said it copied.
    EXPECT_NE(view->footer()->copyButton(), nullptr);
    EXPECT_EQ(view->closeButton(), nullptr);
}

TEST_F(ResultOverlayTest, ClicksDismissExceptOnLeetCode)
{
    for (const ResultKind kind : {ResultKind::choice, ResultKind::answers, ResultKind::text}) {
        SCOPED_TRACE(rawValue(kind).toStdString());
        // Reset for each kind, as the views report to the one counter of the fixture.
        dismissals = 0;
        auto view = make({.text = "answer text", .kind = kind});
        QWidget *target = view->answerView();
        // Qt delivers mouse events in a scroll area to its viewport, so that is where a user's
        // click on the text lands. A FittedLabel is no scroll area and takes the click itself.
        if (auto *scroll = qobject_cast<QAbstractScrollArea *>(target))
            target = scroll->viewport();
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(3, 3));
        // Exactly one: a click handled by the answer and again by the overlay around it would
        // count twice.
        EXPECT_EQ(dismissals, 1);
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(2, 2));
        EXPECT_EQ(dismissals, 2);
        // Copy copies; it does not close the overlay.
        QTest::mouseClick(view->footer()->copyButton(), Qt::LeftButton);
        EXPECT_EQ(dismissals, 2);
    }

    dismissals = 0;
    auto leetCode = make({.text = "# T\nbody", .kind = ResultKind::leetCode}, {900, 600});
    // In a LeetCode answer the mouse selects text, so neither the solution nor the margin around
    // it may close the overlay. The counter stays at 0 until the close button is pressed.
    QTest::mouseClick(leetCode->solutionView()->viewport(), Qt::LeftButton, {}, QPoint(3, 3));
    QTest::mouseClick(leetCode.get(), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(dismissals, 0);
    ASSERT_TRUE(leetCode->closeButton());
    // The whole 24 × 24 square is the button, also its empty corner.
    QTest::mouseClick(leetCode->closeButton(), Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(dismissals, 1);
    EXPECT_EQ(leetCode->closeButton()->size(), QSize(24, 24));
    EXPECT_EQ(leetCode->closeButton()->toolTip(), "Close LeetCode solution");
    EXPECT_EQ(accessibleText(leetCode->closeButton(), QAccessible::Name), "Close LeetCode solution");
}

TEST_F(ResultOverlayTest, HoverIsReportedInAndOut)
{
    auto view = make({.text = "x"});
    // The real pointer may happen to lie over the new window and have caused an enter already. A
    // leave puts the view in a known state, and clearing the list drops whatever was reported
    // until then.
    hover(view.get(), false);
    hovers.clear();
    hover(view.get(), true);
    // A second enter without a leave between must add nothing, which is why the list below has two
    // entries for three events.
    hover(view.get(), true);
    hover(view.get(), false);
    // The extra parentheses keep the macro from splitting the braced list at its comma.
    EXPECT_EQ(hovers, (std::vector<bool>{true, false})) << "each change is reported once";
}

TEST_F(ResultOverlayTest, LeetCodeBlockHeadingChipAndSelectableText)
{
    // Three parts of the text are treated differently: the "#" line becomes the heading, the
    // status line is left out, and the link shrinks to its words. What remains in the body is "Use
    // a map.".
    ResultOverlayContent content{.text = "# Two Sum\n**Status:** x\nUse a [map](http://e).", .kind = ResultKind::leetCode};
    // With Escape turned off, the help text and the footer hint have to name the close button as
    // the way out.
    content.settings.dismissWithEscape = false;
    auto view = make(content, {900, 600});
    EXPECT_EQ(view->heading(), "Two Sum");
    ASSERT_TRUE(view->statusChip());
    // No status was given in the content, and the chip then shows the unvalidated one rather than
    // claiming a check.
    EXPECT_EQ(view->statusChip()->text(), "Live / Unvalidated");
    EXPECT_EQ(accessibleText(view.get(), QAccessible::Help), "Scrollable and selectable. Use the close button to close.");
    EXPECT_EQ(view->footer()->hintLabel()->text(), "Use the close button");

    QTextEdit *solution = view->solutionView();
    ASSERT_TRUE(solution);
    EXPECT_EQ(solution->toPlainText(), "Use a map.");
    EXPECT_TRUE(solution->isReadOnly());
    // Selection by keyboard has to be on besides the mouse, since Ctrl+A below depends on it;
    // following links and editing have to be off.
    const Qt::TextInteractionFlags flags = solution->textInteractionFlags();
    EXPECT_TRUE(flags & Qt::TextSelectableByMouse);
    EXPECT_TRUE(flags & Qt::TextSelectableByKeyboard);
    EXPECT_FALSE(flags & Qt::LinksAccessibleByMouse);
    EXPECT_FALSE(flags & Qt::TextEditable);
    solution->setFocus();
    QTest::keyClick(solution, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(solution->textCursor().selectedText(), "Use a map.");
    // A mouse drag selects too.
    solution->moveCursor(QTextCursor::Start);
    // The drag goes from 1 to 60 pixels along the first line, far enough to cross some characters;
    // the test asks only that something is selected, as the exact text depends on the font.
    QTest::mousePress(solution->viewport(), Qt::LeftButton, {}, QPoint(1, 5));
    QTest::mouseMove(solution->viewport(), QPoint(60, 5));
    QTest::mouseRelease(solution->viewport(), Qt::LeftButton, {}, QPoint(60, 5));
    EXPECT_FALSE(solution->textCursor().selectedText().isEmpty());

    // The heading is chosen in this order: the question's own title, then the "#" line of the
    // answer, then a fixed text. With "1. Two Sum" given, the answer's "Other" is passed over;
    // without a title "Other" is used; with neither it reads "LeetCode solution".
    struct HeadingCase {
        std::optional<QString> questionTitle;
        QString text;
        QString heading;
    };
    const HeadingCase headings[] = {
        {"1. Two Sum", "# Other\nx", "1. Two Sum"},
        {std::nullopt, "# Other\nx", "Other"},
        {std::nullopt, "no title", "LeetCode solution"},
    };
    for (const HeadingCase &c : headings) {
        auto other = make({.text = c.text, .kind = ResultKind::leetCode, .questionTitle = c.questionTitle,
                           .answerStatus = LeetCodeAnswerStatus::memoryValidated},
                          {900, 600});
        EXPECT_EQ(other->heading(), c.heading);
        // The other status was given in these cases, so the chip changes its text with it.
        EXPECT_EQ(other->statusChip()->text(), "Locally checked");
    }
}

// The chip sits on the user's overlay surface, not on a window of the application's
// appearance: its capsule keeps the card's tone (no pale pill on the graphite card
// in the light look, no dark one on the light card in the dark look) and its text
// stays readable on the capsule, in either appearance.
TEST_F(ResultOverlayTest, LeetCodeChipTakesTheToneOfItsCard)
{
    // One combination of card, text colour and opacity, run in both appearances.
    struct ToneCase {
        const char *name;
        OverlayBackgroundStyle background;
        OverlayTextColor text;
        // In percent. It also decides which check applies below: from 50 up the card itself is the
        // chip's surroundings.
        double opacity;
    };
    const ToneCase cases[] = {
        {"graphite", OverlayBackgroundStyle::graphite, OverlayTextColor::white, 90},
        {"slate", OverlayBackgroundStyle::slate, OverlayTextColor::black, 90},
        {"blue", OverlayBackgroundStyle::blue, OverlayTextColor::white, 90},
        {"light card", OverlayBackgroundStyle::light, OverlayTextColor::black, 95},
        {"light card, mint text", OverlayBackgroundStyle::light, OverlayTextColor::mint, 100},
        {"no background, white text", OverlayBackgroundStyle::none, OverlayTextColor::white, 90},
        {"no background, black text", OverlayBackgroundStyle::none, OverlayTextColor::black, 90},
        {"faint graphite, amber text", OverlayBackgroundStyle::graphite, OverlayTextColor::amber, 20},
        {"faint light card, black text", OverlayBackgroundStyle::light, OverlayTextColor::black, 20},
    };
    // The appearance belongs to the whole process; it is kept here so the end of the test can put
    // it back for the tests that follow.
    const ScrylineAppearance before = ScrylineTheme::appearance();
    for (const ScrylineAppearance appearance : {ScrylineAppearance::light, ScrylineAppearance::dark}) {
        ScrylineTheme::setAppearance(appearance);
        for (const ToneCase &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (appearance == ScrylineAppearance::dark ? " in dark" : " in light"));
            ResultOverlayContent content{.text = "# Two Sum\nx", .kind = ResultKind::leetCode,
                                         .answerStatus = LeetCodeAnswerStatus::memoryValidated};
            content.settings.overlayBackground = c.background;
            content.settings.overlayTextColor = c.text;
            content.settings.backgroundOpacity = c.opacity;
            auto view = make(content, {900, 600});
            LeetCodeStatusChip *chip = view->statusChip();
            ASSERT_TRUE(chip);
            const QColor capsule = chip->fillColor();
            // Required in all 18 runs, nine combinations in two appearances, whatever the capsule
            // is measured against next.
            EXPECT_GE(contrastRatio(chip->textColor(), capsule), 4.5);
            // Empty for a style that has no fill of its own, so it must be tested before it is
            // dereferenced.
            const std::optional<QColor> card = fill(c.background);
            // Graphite at 90 takes the first branch and its capsule must stay close to the card.
            // Graphite at 20, or no background at all, takes the second, since mostly desktop
            // shows through and only the text colour can be relied on. With Reduce Transparency
            // on, the second applies to all cases, as the surface is then painted differently from
            // the style's plain fill.
            if (card && c.opacity >= 50 && !DesktopPreferences::shared().reduceTransparency())
                EXPECT_LE(contrastRatio(capsule, *card), 3.0) << "the capsule stands out of its card";
            else // Mostly desktop behind: the capsule backs the overlay's text colour.
                EXPECT_GE(contrastRatio(view->foreground(), capsule), 4.5);
        }
    }
    ScrylineTheme::setAppearance(before);
}

// Reduce Transparency gives a surface without a background the graphite fill: a
// chip that was light for black text on the desktop turns dark with it, and back;
// so does a panel that paints opaquely.
TEST_F(ResultOverlayTest, LeetCodeChipFollowsReduceTransparency)
{
    // With the variable set, the calls below could not switch the preference, and the checks would
    // say nothing about the chip.
    if (qEnvironmentVariableIsSet(DesktopPreferences::reduceTransparencyVariable))
        GTEST_SKIP() << "Reduce Transparency is pinned by the environment";
    // Black text without a background starts with a light chip, the opposite of graphite, so the
    // switch has a visible effect to measure.
    ResultOverlayContent content{.text = "x", .kind = ResultKind::leetCode};
    content.settings.overlayBackground = OverlayBackgroundStyle::none;
    content.settings.overlayTextColor = OverlayTextColor::black;
    auto view = make(content, {900, 600});
    const QColor graphite = *fill(OverlayBackgroundStyle::graphite);
    LeetCodeStatusChip *chip = view->statusChip();
    ASSERT_TRUE(chip);
    // A ratio of 3 is the dividing line in this test: above it the capsule is clearly lighter than
    // graphite, at or below it the capsule has taken on the graphite tone.
    EXPECT_GT(contrastRatio(chip->fillColor(), graphite), 3.0);
    // The existing chip is read straight after the switch, with no new view and no event loop
    // between, so the change has to reach it within this call.
    DesktopPreferences::shared().setDesktopReduceTransparency(true);
    EXPECT_LE(contrastRatio(chip->fillColor(), graphite), 3.0);
    DesktopPreferences::shared().setDesktopReduceTransparency(false);
    // Switching back returns the light chip and also leaves the preference off for later tests.
    EXPECT_GT(contrastRatio(chip->fillColor(), graphite), 3.0);

    // A panel that cannot be translucent (no compositor) fills itself the same way.
    OverlayPanel panel(view.release(), {});
    // The chip pointer is still good: release handed the view to the panel without destroying it.
    // The last check only means something when the panel paints opaquely, so the test stops here
    // if it does not.
    ASSERT_TRUE(OverlayPanel::paintsOpaquely(chip));
    EXPECT_LE(contrastRatio(chip->fillColor(), graphite), 3.0);
}

TEST_F(ResultOverlayTest, NotesBannerComesAndGoesWithTheState)
{
    auto view = make({.text = "# T\nx", .kind = ResultKind::leetCode}, {900, 600});
    EXPECT_EQ(view->notesBanner(), nullptr);
    // The state drives the banner: setting a failure creates it in the open view, and the tags in
    // the message must come out as written.
    state.setNotesFailure(QStringLiteral("Could not save <b>it</b>."));
    ASSERT_TRUE(view->notesBanner());
    EXPECT_EQ(view->notesBanner()->message(), "Could not save <b>it</b>.");
    // Searched for inside the banner, because a LeetCode overlay has a close button of its own
    // that would dismiss the whole overlay.
    auto *close = view->notesBanner()->findChild<OverlayCloseButton *>();
    ASSERT_TRUE(close);
    QTest::mouseClick(close, Qt::LeftButton);
    // Closing works through the state: the press clears the failure, and the view drops its banner
    // because of that. The banner and its button must not be used after the click, so the view is
    // asked again.
    EXPECT_EQ(state.notesFailure(), std::nullopt);
    EXPECT_EQ(view->notesBanner(), nullptr);
    EXPECT_EQ(dismissals, 0);
}

TEST_F(ResultOverlayTest, CopyWritesOncePerPressAndTurnsToCopied)
{
    // Has to exist before the first press, as it can only hold messages logged during its
    // lifetime.
    LogRecorder log;
    auto view = make({.text = "the answer", .kind = ResultKind::text, .copiedToClipboard = false});
    FooterCopyButton *button = view->footer()->copyButton();
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), "Copy");
    EXPECT_EQ(button->toolTip(), "Copy the answer to the clipboard");
    EXPECT_EQ(accessibleText(button, QAccessible::Name), "Copy the answer to the clipboard");
    EXPECT_GE(button->sizeHint().width(), 62);

    QTest::mouseClick(button, Qt::LeftButton);
    // One press makes two setString calls, one for each type. Four here would mean that the click
    // was handled twice.
    EXPECT_EQ(memory.writes, 2) << "the text and the transient marker, once";
    EXPECT_EQ(memory.contents[QString::fromLatin1(plainTextPasteboardType)], "the answer");
    EXPECT_EQ(button->text(), "Copied");
    EXPECT_EQ(button->toolTip(), "Copied to clipboard");
    EXPECT_TRUE(view->footer()->didCopy());
    ASSERT_EQ(announcer.announcements.size(), 1u);
    EXPECT_EQ(announcer.announcements[0],
              (test::FakeAnnouncer::Announcement{"Copied to clipboard", AnnouncementPriority::medium}));
    EXPECT_EQ(log.messages("overlay"), QStringList{"Copied the result from the overlay footer"});

    // The button goes on working while it says "Copied": another press writes, announces and logs
    // again, so the writes go from 2 to 4.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(memory.writes, 4);
    EXPECT_EQ(announcer.announcements.size(), 2u);
    EXPECT_EQ(log.messages("overlay").size(), 2);
    EXPECT_EQ(button->text(), "Copied");
}

// The system refused the copy (another application's newer copy holds the clipboard):
// the button stays Copy, nothing says it was copied, and a later press copies.
TEST_F(ResultOverlayTest, ARefusedCopyKeepsTheButtonAndAnnouncesNothing)
{
    LogRecorder log;
    auto view = make({.text = "the answer", .kind = ResultKind::text, .copiedToClipboard = false});
    FooterCopyButton *button = view->footer()->copyButton();
    ASSERT_TRUE(button);
    // From here setString returns false, and the footer has to take that result into account
    // instead of assuming success.
    memory.refuses = true;
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(button->text(), "Copy");
    EXPECT_EQ(button->toolTip(), "Copy the answer to the clipboard");
    EXPECT_FALSE(view->footer()->didCopy());
    EXPECT_TRUE(announcer.announcements.empty());
    EXPECT_EQ(log.messages("overlay"), QStringList{"Copying the result from the overlay footer failed"});

    // The same button must work once the pasteboard accepts again. One announcement in total shows
    // that the refused press left none behind.
    memory.refuses = false;
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(button->text(), "Copied");
    EXPECT_TRUE(view->footer()->didCopy());
    EXPECT_EQ(announcer.announcements.size(), 1u);
}

TEST_F(ResultOverlayTest, AlreadyCopiedShowsTheNoteInstead)
{
    auto view = make({.text = "x", .kind = ResultKind::answers, .copiedToClipboard = true});
    // The note takes the place of the button: with the copied flag set there is no Copy at all,
    // not merely a disabled one.
    EXPECT_EQ(view->footer()->copyButton(), nullptr);
    ASSERT_TRUE(view->footer()->copiedNote());
    EXPECT_EQ(view->footer()->copiedNote()->text(), "Copied to clipboard");
    EXPECT_EQ(view->footer()->height(), 26);
    EXPECT_TRUE(isMono(view->footer()->hintLabel()->font()));
}

TEST_F(ResultOverlayTest, TheFreeSpaceInTheHeaderAndFooterKeepsTheSpacingOnBothItsSides)
{
    // Header: title, at least 8, time left, spacing 8. Footer: hint, at least 8,
    // Copy or the copied note, spacing 12. Squeezed as tight as they go, the texts
    // around the free space keep both spacings and its least length between them.
    struct Case {
        // Names the case in the trace of a failure, since the loop runs the same checks for all of
        // them.
        const char *name;
        ResultOverlayContent content;
    };
    const Case cases[] = {
        {"text with Copy", {.text = "summary", .kind = ResultKind::text, .countdownSeconds = 6}},
        {"answers already copied", {.text = "A", .kind = ResultKind::answers, .copiedToClipboard = true}},
        {"LeetCode with its close button", {.text = "def f(): pass", .kind = ResultKind::leetCode}},
        {"error", {.text = "It failed", .kind = ResultKind::text, .isError = true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Only the first case has a countdown; the others show the words for an overlay that
        // stays, which gives the header label a different width.
        if (c.content.countdownSeconds)
            state.beginCountdown(*c.content.countdownSeconds);
        auto view = make(c.content);
        // The layout puts its spacing on both sides of the free space: 8 + 8 + 8 = 24. Leaving out
        // one side would give 16.
        EXPECT_EQ(test::leastGap(view->titleLabel(), view->remainingLabel()), 8 + 8 + 8);
        ResultFooter *footer = view->footer();
        // The two pointer types differ, so the conditional needs a cast to their common base. The
        // footer has either the button or the note at its right end.
        QWidget *end = footer->copyButton() ? static_cast<QWidget *>(footer->copyButton()) : footer->copiedNote();
        ASSERT_TRUE(end);
        // The same rule with the footer's wider spacing: 12 + 8 + 12 = 32.
        EXPECT_EQ(test::leastGap(footer->hintLabel(), end), 12 + 8 + 12);
        // At the overlay's own width the hint takes the free width, the gap stays.
        footer->layout()->setGeometry(footer->rect());
        // Measured from the right edge of the hint to the left edge of the widget at the end, so
        // it is the free space itself and not a distance between centres.
        EXPECT_EQ(end->x() - (footer->hintLabel()->x() + footer->hintLabel()->width()), 12 + 8 + 12);
    }
}

// The view's cursor used to follow the inserted text, so a long answer opened at
// its end.
TEST_F(ResultOverlayTest, LongLeetCodeAnswerOpensAtItsFirstLine)
{
    // Enough lines to need scrolling in a view 400 pixels high; with a short text the position
    // would be 0 in any event.
    QStringList lines;
    for (int i = 1; i <= 200; ++i)
        lines << QStringLiteral("Line %1 of the explanation").arg(i);
    auto view = make({.text = lines.join(QLatin1Char('\n')), .kind = ResultKind::leetCode}, {500, 400});
    QTextEdit *solution = view->solutionView();
    // Guards the check after it: with nothing to scroll, a value of 0 would prove nothing.
    EXPECT_GT(solution->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(solution->verticalScrollBar()->value(), 0);
    // Asks which paragraph lies at the top left corner, which shows that the first line is really
    // in view and not just that the scroll bar says 0.
    EXPECT_EQ(solution->cursorForPosition(QPoint(2, 2)).block().text(), "Line 1 of the explanation");
}

// A long explanation shows its beginning first and fills in the rest while the
// overlay is already up, without moving what the reader sees.
TEST_F(ResultOverlayTest, VeryLongLeetCodeAnswerFillsInAtItsTop)
{
    QStringList lines;
    for (int i = 1; i <= 6000; ++i)
        lines << QStringLiteral("Line %1 keeps a **running total** of the values seen so far").arg(i);
    auto view = make({.text = lines.join(QLatin1Char('\n')), .kind = ResultKind::leetCode}, {500, 400});
    QTextEdit *solution = view->solutionView();
    // Runs the event loop until the last part is in, one paragraph for each of the 6,000 lines.
    // The position is checked only afterwards, because each part added could have moved it.
    ASSERT_TRUE(test::spinUntil([solution] { return solution->document()->blockCount() == 6000; }, 120000));
    EXPECT_EQ(solution->verticalScrollBar()->value(), 0);
    EXPECT_EQ(solution->cursorForPosition(QPoint(2, 2)).block().text(),
              "Line 1 keeps a running total of the values seen so far");
    // The markup has to be handled in the parts added later too, not only in the beginning that
    // was shown at once.
    EXPECT_EQ(solution->document()->lastBlock().text(), "Line 6000 keeps a running total of the values seen so far");
}

// A copy gives back the answer's lines as they are: a line the view lays out in
// several paragraphs (a long one, one of many styled runs) copies without breaks.
TEST_F(ResultOverlayTest, LeetCodeCopyKeepsTheAnswersLines)
{
    const QString longLine = QStringLiteral("word ").repeated(1119) + QStringLiteral("done"); // 5,599 units
    // The third line alternates italic and plain letters 300 times, so it is short, with 600
    // characters shown, but has 600 styled runs. The heading line goes to the header and does not
    // belong to the copied text.
    const QString markdown = "# T\nfirst\n" + longLine + "\n" + QStringLiteral("*a*b").repeated(300) + "\nlast";
    auto view = make({.text = markdown, .kind = ResultKind::leetCode}, {500, 400});
    QTextEdit *solution = view->solutionView();
    // The body has four lines: "first", the long one, the styled one and "last". More than four
    // paragraphs proves that some line was split, without which the copy below would test nothing.
    ASSERT_GT(solution->document()->blockCount(), 4);
    solution->setFocus();
    QTest::keyClick(solution, Qt::Key_A, Qt::ControlModifier);
    solution->copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              "first\n" + longLine + "\n" + QStringLiteral("ab").repeated(300) + "\nlast");

    // A selection across the place where the long line goes on in a new paragraph.
    const QTextBlock piece = solution->document()->findBlock(solution->document()->find("word").selectionStart());
    // The paragraph found is the first piece of the long line; a piece has to follow it for the
    // selection to cross the split.
    ASSERT_TRUE(piece.next().isValid());
    QTextCursor part(solution->document());
    // Starts 10 characters into one paragraph and ends 10 into the next, so the split lies inside
    // the selection.
    part.setPosition(piece.position() + 10);
    part.setPosition(piece.next().position() + 10, QTextCursor::KeepAnchor);
    solution->setTextCursor(part);
    solution->copy();
    // A block's length includes its paragraph separator, hence the minus 1. With a first piece of
    // 4,096 characters, the selection holds 4,086 from it and 10 from the next, 4,096 in all, and
    // no line break between them.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), longLine.mid(10, piece.length() - 1));
}

// Select all while a long answer still fills in selects and copies all of it, the
// part not yet in the view included; and the copy is the answer's text exactly, the
// same while it fills in and after, whatever characters the text document keeps for
// itself the answer holds, and wherever a line break of its own falls.
TEST_F(ResultOverlayTest, LeetCodeSelectAllWhileFillingCopiesTheWholeAnswer)
{
    // Lets a line break of the answer fall right after 4,096 characters in one case and one
    // character later in another.
    const QString a4096(4096, QLatin1Char('a'));
    // Pairs the Markdown source of a line with the exact characters that a copy has to give back.
    struct Special {
        QString markdown;
        QString shown;
    };
    // QTextDocument's own plain text turns U+2028, U+2029, U+FDD0 and U+FDD1 into line feeds and a
    // no-break space into a space, so a copy taken from there could not tell these characters
    // apart. The last entry puts the break after 257 styled runs: 128 pairs and one more.
    const Special specials[] = {
        {"a&#13;b", "a\rb"},
        {"a&#13;&#10;b", "a\r\nb"},
        {"a&#xFDD0;b&#xFDD1;c", QStringLiteral("a\uFDD0b\uFDD1c")},
        {"a&#x2029;b&#x2028;c", QStringLiteral("a\u2029b\u2028c")},
        {"a&#xFFFC;b&nbsp;c", QStringLiteral("a\uFFFCb\u00A0c")},
        {a4096 + "&#10;b", a4096 + "\nb"},
        {a4096 + "a&#10;b", a4096 + "a\nb"},
        {QStringLiteral("*a*b").repeated(128) + "*a*&#10;c", QStringLiteral("ab").repeated(128) + "a\nc"},
    };
    QStringList lines;
    QStringList shownLines;
    for (int i = 1; i <= 6000; ++i) {
        // Some near the top, which is in at once, and some near the end, which comes last.
        const int special = i < 100 ? i % 10 : i > 5900 && i < 6000 ? (6000 - i) % 10 : -1;
        if (special >= 0 && special < int(std::size(specials))) {
            lines << specials[special].markdown;
            shownLines << specials[special].shown;
        } else {
            lines << QStringLiteral("Line %1 keeps a **running total**").arg(i);
            shownLines << QStringLiteral("Line %1 keeps a running total").arg(i);
        }
    }
    const QString shown = shownLines.join(QLatin1Char('\n'));
    auto view = make({.text = lines.join(QLatin1Char('\n')), .kind = ResultKind::leetCode}, {500, 400});
    QTextEdit *solution = view->solutionView();
    // The point of the test is a copy made before the document is complete, so it stops if all of
    // the text is in already.
    ASSERT_LT(solution->document()->blockCount(), 6000) << "the answer is still filling in";
    solution->setFocus();
    QTest::keyClick(solution, Qt::Key_A, Qt::ControlModifier);
    solution->copy();
    // Compares by the position of the first difference, with -1 for equal texts, so a failure
    // reports one index instead of printing two texts of 6,000 lines.
    EXPECT_EQ(test::firstDifference(QGuiApplication::clipboard()->text(), shown), -1);

    ASSERT_TRUE(test::spinUntil(
        [solution] { return solution->document()->lastBlock().text() == "Line 6000 keeps a running total"; }, 120000));
    // The selection made early has to have grown with the text. It ends at the character count
    // minus 1, because the final paragraph separator cannot be selected.
    EXPECT_EQ(solution->textCursor().selectionStart(), 0);
    EXPECT_EQ(solution->textCursor().selectionEnd(), solution->document()->characterCount() - 1);
    EXPECT_EQ(solution->verticalScrollBar()->value(), 0) << "the view stays at the top";
    // Emptied so that the next comparison cannot pass on what the first copy left there.
    QGuiApplication::clipboard()->clear();
    solution->copy();
    EXPECT_EQ(test::firstDifference(QGuiApplication::clipboard()->text(), shown), -1);
}

// The LeetCode answer's scroll bar is the overlay's own: a faint handle in the
// text's colour on no track, on the dark and on the light card alike.
TEST_F(ResultOverlayTest, LeetCodeScrollBarTakesTheOverlaysColours)
{
    struct Case {
        const char *name;
        OverlayBackgroundStyle background;
        OverlayTextColor text;
    };
    const Case cases[] = {
        {"graphite card, white text", OverlayBackgroundStyle::graphite, OverlayTextColor::white},
        {"light card, black text", OverlayBackgroundStyle::light, OverlayTextColor::black},
    };
    // Enough lines for the scroll bar to appear, and short ones, so the space beside the bar shows
    // the bare card.
    QStringList lines;
    for (int i = 1; i <= 200; ++i)
        lines << QStringLiteral("Line %1").arg(i);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ResultOverlayContent content{.text = lines.join(QLatin1Char('\n')), .kind = ResultKind::leetCode};
        content.settings.overlayBackground = c.background;
        content.settings.overlayTextColor = c.text;
        // Fully opaque, so the sampled pixels are the card's colour and not a mixture with what
        // lies behind.
        content.settings.backgroundOpacity = 100;
        auto view = make(content, {500, 400});
        QScrollBar *bar = view->solutionView()->verticalScrollBar();
        ASSERT_TRUE(bar->isVisible());
        EXPECT_LE(bar->width(), 8);
        const QImage shot = view->grab().toImage();
        // The middle of the bar's upper end in the coordinates of the grabbed image; the three
        // samples below are offsets from it.
        const QPoint origin = bar->mapTo(view.get(), QPoint(bar->width() / 2, 0));
        // Beside the bar, 4 pixels above its lower end. For a bar 8 wide this is 12 pixels left of
        // its middle, well off the bar.
        const QColor card = shot.pixelColor(origin + QPoint(-bar->width() - 4, bar->height() - 4));
        // The view is at its top, so the handle is at the upper end and the lower end of the bar
        // shows the track alone. The sample 12 pixels from the top falls on the handle.
        const QColor track = shot.pixelColor(origin + QPoint(0, bar->height() - 4));
        const QColor handle = shot.pixelColor(origin + QPoint(0, 12));
        // A ratio of 1 means equal colours; the small margin only allows for rounding.
        EXPECT_LE(contrastRatio(track, card), 1.05) << "no track of its own";
        const QColor text = view->foreground();
        EXPECT_GT(contrastRatio(handle, card), 1.3) << "the handle shows";
        // Nearer to the text than the card is: this holds for light text on dark as well as dark
        // on light, with no fixed colour in the test.
        EXPECT_LT(contrastRatio(handle, text), contrastRatio(card, text)) << "the handle leans to the text colour";
    }
}

// An override, embedding or isolate in an answer would reorder the rest of its line
// (and turn a LeetCode line right-aligned): each line is drawn as if it were not
// there.
TEST_F(ResultOverlayTest, DirectionControlsReorderNothing)
{
    // The same text with and without the invisible controls; the two have to be drawn alike.
    struct Case {
        const char *name;
        QString withControls;
        QString plain;
    };
    const Case cases[] = {
        {"override in a line", QStringLiteral("abc \u202Edef ghi\nnext line"), QStringLiteral("abc def ghi\nnext line")},
        {"override opening a line", QStringLiteral("\u202Eabc def\nxyz"), QStringLiteral("abc def\nxyz")},
        {"embedding and isolate", QStringLiteral("a \u202Bb c\u202C d \u2067e f"), QStringLiteral("a b c d e f")},
    };
    // Draws a text in a fresh overlay of the usual size and returns the picture of its text area,
    // so that two pictures can differ only through the text.
    const auto shown = [this](const QString &text, ResultKind kind) {
        auto view = make({.text = text, .kind = kind});
        // The cast holds for the two kinds used here, which are shown in scroll areas. A choice
        // answer is a FittedLabel and would give null.
        return qobject_cast<QAbstractScrollArea *>(view->answerView())->viewport()->grab().toImage();
    };
    for (const Case &c : cases) {
        for (const ResultKind kind : {ResultKind::text, ResultKind::leetCode}) {
            SCOPED_TRACE(std::string(c.name) + ", " + rawValue(kind).toStdString());
            // Compares the pixels: reordered letters or a line moved to the right would both show,
            // without the test having to know how the view leaves the controls out.
            EXPECT_TRUE(shown(c.withControls, kind) == shown(c.plain, kind));
        }
    }
    // The copy is the answer as it came.
    auto view = make({.text = cases[0].withControls, .kind = ResultKind::text});
    QTest::mouseClick(view->footer()->copyButton(), Qt::LeftButton);
    // Only the drawing ignores the controls; the pasteboard gets the text with U+202E still in it.
    EXPECT_EQ(memory.contents[QString::fromLatin1(plainTextPasteboardType)], cases[0].withControls);
}

namespace {

// A long answer whose lines wrap to different numbers of rows.
QString unevenAnswer(int lines)
{
    QStringList out;
    for (int i = 0; i < lines; ++i)
        out << QStringLiteral("%1 ").arg(i) + QStringLiteral("word ").repeated(i % 17);
    return out.join(QLatin1Char('\n'));
}

} // namespace

TEST(AnswerTextView, PaintsOnlyTheLinesInView)
{
    AnswerTextView view(unevenAnswer(50000));
    view.setFont(OverlayFonts::system(12.5, QFont::DemiBold));
    view.resize(300, 200);
    view.show();
    QApplication::processEvents();
    // Paints at once instead of waiting for the event loop, so the count read below belongs to
    // this paint of the settled view.
    view.viewport()->repaint();
    const double pitch = QFontMetricsF(view.font()).lineSpacing();
    EXPECT_GT(view.lastPaintedLineCount(), 0);
    // The two extra rows are those cut by the upper and lower edge. With a viewport 200 high and a
    // pitch of 16 the limit is 12 + 2 = 14, against 50,000 lines in the text.
    EXPECT_LE(view.lastPaintedLineCount(), int(view.viewport()->height() / pitch) + 2);
}

// The height of what is not laid out yet is a guess; idle time replaces it with the
// real one, and what the reader sees stays where it is meanwhile.
TEST(AnswerTextView, MeasuresInIdleTimeWithoutMovingWhatIsShown)
{
    AnswerTextView view(unevenAnswer(20000));
    view.setFont(OverlayFonts::system(12.5, QFont::DemiBold));
    view.setExtraLineSpacing(4);
    view.resize(300, 200);
    view.show();
    QApplication::processEvents();
    // The answer has to be partly unmeasured still, otherwise the wait below would change nothing
    // and the test would pass without proving its point.
    ASSERT_FALSE(view.isMeasured());
    QScrollBar *bar = view.verticalScrollBar();
    // In the middle there is unmeasured text above the reader too; correcting its height is what
    // would push the visible rows up or down.
    bar->setValue(bar->maximum() / 2);
    const std::optional<AnswerTextView::Row> before = view.rowAt(bar->value());
    ASSERT_TRUE(before);
    // How far the top edge of the view cuts into its first row. Together with the start of that
    // row this fixes the reader's place even when the scroll value changes.
    const double intoRow = bar->value() - before->top;

    ASSERT_TRUE(test::spinUntil([&view] { return view.isMeasured(); }, 120000));
    // The same row at the same height in the view (the scroll bar counts whole
    // pixels).
    const std::optional<AnswerTextView::Row> after = view.rowAt(bar->value());
    ASSERT_TRUE(after);
    EXPECT_EQ(after->start, before->start);
    EXPECT_NEAR(bar->value() - after->top, intoRow, 0.5);

    // Every row is counted once, with the spacing between rows and none after the last.
    qint64 rows = 0;
    // Counts the rows independently with QTextLayout. Wrap mode, font and width have to match the
    // view's, or the two would break the lines at different places.
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    for (const QString &line : unevenAnswer(20000).split(QLatin1Char('\n'))) {
        QTextLayout layout(line, view.font());
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
            // Must be set before the next line is created, as the width decides where this row
            // ends and the next begins.
            row.setLineWidth(view.viewport()->width());
            ++rows;
        }
        layout.endLayout();
    }
    const double pitch = QFontMetricsF(view.font()).lineSpacing() + 4;
    // Taking off 4 leaves out the spacing after the last row. Three rows at a pitch of 20, of
    // which 4 is spacing, make 3 × 20 - 4 = 56: three rows of 16 and two gaps.
    EXPECT_NEAR(view.contentHeight(), double(rows) * pitch - 4, 1e-6);
    // Rounded up, so that a height with a fraction can still be scrolled to its very end.
    EXPECT_EQ(bar->maximum(), int(std::ceil(view.contentHeight())) - view.viewport()->height());
}

// A new font or line spacing lays the answer out afresh; the reader stays at the
// line they were reading instead of going back to the first.
TEST(AnswerTextView, ANewFontOrSpacingKeepsTheReadersPlace)
{
    // Each case changes one thing against the starting point of 12.5 points and a spacing of 4.
    struct Case {
        const char *name;
        double pointSize;
        double spacing;
    };
    const Case cases[] = {
        {"a larger font", 22, 4},
        {"a smaller font", 9, 4},
        {"more line spacing", 12.5, 12},
        {"no line spacing", 12.5, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AnswerTextView view(unevenAnswer(20000));
        view.setFont(OverlayFonts::system(12.5, QFont::DemiBold));
        view.setExtraLineSpacing(4);
        view.resize(300, 200);
        view.show();
        QApplication::processEvents();
        QScrollBar *bar = view.verticalScrollBar();
        bar->setValue(bar->maximum() / 2);
        const std::optional<AnswerTextView::Row> before = view.rowAt(bar->value());
        ASSERT_TRUE(before);
        // At the very start of the text the place would be kept even by a view that jumps back to
        // the first line.
        ASSERT_GT(before->start, 0);

        // Two changes in a row, each of which may lay the text out again; the place has to survive
        // both.
        view.setFont(OverlayFonts::system(c.pointSize, QFont::DemiBold));
        view.setExtraLineSpacing(c.spacing);
        // Painted now, so that layout left until painting is done before the rows are read.
        view.viewport()->repaint();
        // The row now at the top holds the character that began the top row before.
        const std::optional<AnswerTextView::Row> top = view.rowAt(bar->value());
        ASSERT_TRUE(top);
        const double pitch = QFontMetricsF(view.font()).lineSpacing() + c.spacing;
        const std::optional<AnswerTextView::Row> next = view.rowAt(top->top + pitch);
        ASSERT_TRUE(next);
        // Together with the next check this says that the old first character lies in the row now
        // at the top. If it was 5,000, a top row from 4,980 with the next from 5,030 passes; a top
        // row from 5,010 fails. Equality is not asked for, since rows break elsewhere in a new
        // font.
        EXPECT_LE(top->start, before->start);
        EXPECT_GT(next->start, before->start);
    }
}

// A long line of the long-answer view goes on in pieces, each starting a new row:
// every row starts between two whole user-perceived characters, except inside one
// character wider than the view, which the toolkit wraps where its layout can.
TEST(AnswerTextView, RowsOfALongLineStartBetweenWholeCharacters)
{
    for (const test::StraddleCase &c : test::straddleCases()) {
        SCOPED_TRACE(c.name);
        AnswerTextView view(c.line);
        view.setFont(OverlayFonts::system(12.5, QFont::DemiBold));
        view.resize(2000, 200);
        view.show();
        QApplication::processEvents();
        ASSERT_TRUE(test::spinUntil([&view] { return view.isMeasured(); }, 120000));
        // The positions at which a user-perceived character ends, and so the places where a row
        // may begin.
        const QSet<qsizetype> ends = test::characterEnds(c.line);
        const double pitch = QFontMetricsF(view.font()).lineSpacing();
        int rows = 0;
        // Finds the character around a position from the nearest end before it and the nearest one
        // after it. The set has no order, so all ends are looked at. With ends at 3, 10 and 12 and
        // a row starting at 7, the character is units 3 to 10, and its width decides whether the
        // break is allowed.
        const auto widerThanTheView = [&](qsizetype at) {
            qsizetype from = 0;
            qsizetype to = c.line.size();
            for (const qsizetype end : ends) {
                if (end < at)
                    from = std::max(from, end);
                else
                    to = std::min(to, end);
            }
            return QFontMetricsF(view.font()).horizontalAdvance(c.line.mid(from, to - from))
                > view.viewport()->width();
        };
        // Walks down the rows by asking for the one a pitch below the last; rowAt gives nothing
        // past the end, which stops the loop.
        for (std::optional<AnswerTextView::Row> row = view.rowAt(0); row; row = view.rowAt(row->top + pitch)) {
            // The first row starts at 0, which is no character's end, so it is left out of the
            // check.
            if (row->start > 0) {
                EXPECT_TRUE(ends.contains(row->start) || widerThanTheView(row->start))
                    << "a row starts at " << row->start;
            }
            ++rows;
        }
        // At least one break has to have occurred, or the loop checked nothing.
        EXPECT_GT(rows, 1);
    }
}

// A line of the long-answer view is cut into pieces of at most the limit's units,
// a line just past the limit too; only one character longer than the limit is a
// piece of its own that exceeds it. In a view wide enough for the whole line, every
// piece is one row.
TEST(AnswerTextView, ALongLineGoesOnInPiecesOfAtMostTheLimit)
{
    const auto a = [](qsizetype n) { return QString(n, QLatin1Char('a')); };
    // rowStarts lists the offsets at which the pieces have to begin, counted in UTF-16 units.
    struct Case {
        const char *name;
        QString line;
        QList<qsizetype> rowStarts;
    };
    // A zero-width joiner attaches to the character before it, so the space and 5,000 joiners form
    // one character of 5,001 units. It starts at 3,000, is kept whole, and the next piece starts
    // at 8,001. A tag takes two units, so 3,000 of them after a space give 3,000 + 1 + 6,000 =
    // 9,001.
    const QString joiners(5000, QChar(0x200D));
    const Case cases[] = {
        {"at the limit", a(4096), {0}},
        {"one unit past it", a(4097), {0, 4096}},
        {"two units past it", a(4098), {0, 4096}},
        {"two pieces and one unit", a(8193), {0, 4096, 8192}},
        {"a space and a run of joiners longer than a piece", a(3000) + " " + joiners + a(10), {0, 3000, 8001}},
        {"a space and a run of tags longer than a piece", a(3000) + " " + test::tags(3000) + a(10),
         {0, 3000, 9001}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AnswerTextView view(c.line);
        // A tiny font keeps down the width that a view needs to hold more than 8,000 characters on
        // one row.
        view.setFont(OverlayFonts::system(4, QFont::Normal));
        // Wider than the whole line, so no row can come from wrapping and each row start found
        // below is a cut between pieces.
        const int wide = int(std::ceil(QFontMetricsF(view.font()).horizontalAdvance(c.line))) + 100;
        view.resize(wide, 60);
        view.show();
        QApplication::processEvents();
        ASSERT_TRUE(test::spinUntil([&view] { return view.isMeasured(); }, 120000));
        const double pitch = QFontMetricsF(view.font()).lineSpacing();
        QList<qsizetype> starts;
        for (std::optional<AnswerTextView::Row> row = view.rowAt(0); row; row = view.rowAt(row->top + pitch))
            starts << row->start;
        EXPECT_EQ(starts, c.rowStarts);
    }
}

TEST(FittedLabel, HintShrinksToEightyPercentThenCuts)
{
    FittedLabel label(QString(30, 'x'));
    label.setFont(OverlayFonts::mono(10));
    label.setMaximumLines(1);
    label.setMinimumScale(0.8);
    const int natural = label.sizeHint().width();
    // At nine tenths of the natural width the text fits by shrinking within its limit of 0.8. At a
    // third it would need a scale of about 0.33, so it stops at 0.8 and is cut instead.
    label.resize(int(natural * 0.9), 20);
    EXPECT_LT(label.fittedScale(), 1.0);
    EXPECT_GE(label.fittedScale(), 0.8);
    label.resize(natural / 3, 20);
    EXPECT_DOUBLE_EQ(label.fittedScale(), 0.8);
    EXPECT_EQ(label.drawnLineCount(), 1);
}

TEST(FittedLabel, WrapsWithoutLimitOrCutsAfterItsLines)
{
    const QString long_ = QString("word ").repeated(60);
    FittedLabel free(long_);
    // The height of 10 is far too little for the lines counted next: without a line limit the
    // label wraps by its width alone and does not shrink to fit.
    free.resize(200, 10);
    EXPECT_GT(free.drawnLineCount(), 3);
    EXPECT_DOUBLE_EQ(free.fittedScale(), 1.0);
    EXPECT_GT(free.heightForWidth(200), free.heightForWidth(400));

    FittedLabel limited(long_);
    limited.setMaximumLines(2);
    limited.setMinimumScale(0.85);
    // The 300 characters do not fit on two lines of this width even at 0.85, so the label is at
    // its smallest scale and at its line limit together.
    limited.resize(200, 10);
    EXPECT_EQ(limited.drawnLineCount(), 2);
    EXPECT_DOUBLE_EQ(limited.fittedScale(), 0.85);

    FittedLabel spaced("a\nb");
    const int tight = spaced.heightForWidth(100);
    spaced.setExtraLineSpacing(6);
    // Two lines have one gap between them, so the height grows by 6 and not by 12.
    EXPECT_EQ(spaced.heightForWidth(100), tight + 6);
}

// The state says how much time is left and whether it is paused; the manual clock moves the bar
// between two ticks of the state.
class CountdownBarTest : public testing::Test {
protected:
    // Runs after a failed or skipped test too, so the process-wide preference does not leak into
    // the next one.
    void TearDown() override { DesktopPreferences::shared().setDesktopReduceMotion(false); }

    // The total is the time that a full bar stands for. Tests begin the countdown on the state
    // first, as the bar takes the time left from there.
    std::unique_ptr<CountdownBar> shown(double total)
    {
        auto bar = std::make_unique<CountdownBar>(total, Qt::white, state, clock);
        bar->resize(300, 2);
        bar->show();
        return bar;
    }

    ResultOverlayState state;
    test::ManualClock clock;
};

TEST_F(CountdownBarTest, EmptiesLinearlyPausesAndResumes)
{
    state.beginCountdown(6);
    auto bar = shown(6);
    EXPECT_TRUE(bar->isAnimating());
    EXPECT_DOUBLE_EQ(bar->displayedFraction(), 1.0);
    // The state is not ticked here: the bar works out its position from the clock alone. 4.5 of 6
    // seconds left is 0.75.
    clock.advance(1500ms);
    EXPECT_NEAR(bar->displayedFraction(), 0.75, 1e-9);
    clock.advance(1500ms);
    EXPECT_NEAR(bar->displayedFraction(), 0.5, 1e-9);

    // The state pauses with 3.3 s left: the bar snaps to exactly that and stays.
    state.tick(3.3, true);
    // By the clock 3 seconds would be left, but the state's 3.3 wins: 3.3 / 6 = 0.55. While
    // paused, the clock may run on without moving the bar.
    EXPECT_FALSE(bar->isAnimating());
    EXPECT_NEAR(bar->displayedFraction(), 0.55, 1e-9);
    clock.advance(5s);
    EXPECT_NEAR(bar->displayedFraction(), 0.55, 1e-9);

    // Resumed, it runs from there over the 3.3 s then left.
    state.tick(3.3, false);
    EXPECT_TRUE(bar->isAnimating());
    // Half of the remaining 3.3 seconds, so half of 0.55 is left, which is 0.275. The five seconds
    // of the pause must not be counted.
    clock.advance(1650ms);
    EXPECT_NEAR(bar->displayedFraction(), 0.275, 1e-9);
    clock.advance(1650ms);
    EXPECT_NEAR(bar->displayedFraction(), 0.0, 1e-9);
    // Past the end the fraction stays at 0 and does not go negative.
    clock.advance(1s);
    EXPECT_DOUBLE_EQ(bar->displayedFraction(), 0.0);
}

// A hidden bar (its overlay closed, or out of the way of a screen grab) draws no
// frames, and shown again it goes on where the countdown is.
TEST_F(CountdownBarTest, AHiddenBarDrawsNoFrames)
{
    state.beginCountdown(6);
    auto bar = shown(6);
    EXPECT_TRUE(bar->isDrawingFrames());
    bar->hide();
    // Hiding stops the drawing but not the countdown: after 3 of 6 seconds the fraction is 0.5
    // although no frame was drawn meanwhile, since it is worked out when asked for.
    EXPECT_FALSE(bar->isDrawingFrames());
    clock.advance(3s);
    EXPECT_NEAR(bar->displayedFraction(), 0.5, 1e-9);
    bar->show();
    EXPECT_TRUE(bar->isDrawingFrames());
    EXPECT_NEAR(bar->displayedFraction(), 0.5, 1e-9);
}

TEST_F(CountdownBarTest, NothingLeftOrNoTotalNeverAnimates)
{
    state.beginCountdown(6);
    // The time is used up before the bar is made, so it has to start empty and must not begin an
    // animation.
    state.tick(0, false);
    auto empty = shown(6);
    EXPECT_FALSE(empty->isAnimating());
    EXPECT_DOUBLE_EQ(empty->displayedFraction(), 0.0);

    ResultOverlayState none;
    // A total of 0 cannot be divided by; the bar has to give 0 and stay still.
    CountdownBar zero(0, Qt::white, none, clock);
    zero.show();
    EXPECT_FALSE(zero.isAnimating());
    EXPECT_DOUBLE_EQ(zero.displayedFraction(), 0.0);
}

TEST_F(CountdownBarTest, ReduceMotionStepsWithWholeSeconds)
{
    DesktopPreferences::shared().setDesktopReduceMotion(true);
    // The environment can override the desktop's setting, and the steps below occur only when the
    // preference is really on.
    if (!DesktopPreferences::shared().reduceMotion())
        GTEST_SKIP() << "Reduce Motion is pinned off by the environment";
    state.beginCountdown(4);
    auto bar = shown(4);
    EXPECT_FALSE(bar->isAnimating());
    EXPECT_DOUBLE_EQ(bar->displayedFraction(), 1.0);
    clock.advance(500ms);
    // Whole seconds, rounded up: 3.5 counts as 4 of 4, so the bar is still full, and 2.9 counts as
    // 3 of 4, which is 0.75.
    state.tick(3.5, false);
    EXPECT_DOUBLE_EQ(bar->displayedFraction(), 1.0);
    state.tick(2.9, true);
    EXPECT_DOUBLE_EQ(bar->displayedFraction(), 0.75);
    EXPECT_FALSE(bar->isAnimating());
    state.tick(2.9, false);
    // Resuming after a pause must not start the smooth animation by another route.
    EXPECT_FALSE(bar->isAnimating());
}

TEST(WorkingOverlayView, StatusTurnsSlowWithoutTransition)
{
    AppSettings settings;
    settings.overlayTextColor = OverlayTextColor::mint;
    settings.overlayTextSize = OverlayTextSize::large;
    WorkingOverlayState state;
    WorkingOverlayView view(settings, state);
    view.resize(400, 112);
    view.show();

    EXPECT_EQ(view.status(), QString::fromUtf8("Processing\u2026"));
    EXPECT_DOUBLE_EQ(view.statusOpacity(), 0.75);
    // The opacity goes into the colour of the text, mint at 0.75, rather than being a separate
    // effect on the widget.
    EXPECT_EQ(view.statusLabel()->color(), withOpacity(QColor(0x8F, 0xF0, 0xC2), 0.75));
    // Allows one pixel either way, as the font the system picks may come in a slightly different
    // size.
    EXPECT_NEAR(QFontInfo(view.statusLabel()->font()).pixelSize(), 15, 1);
    EXPECT_EQ(view.statusLabel()->font().weight(), QFont::DemiBold);
    EXPECT_EQ(accessibleText(&view, QAccessible::Name), "Scryline is analyzing");
    EXPECT_EQ(accessibleText(&view, QAccessible::Value), QString::fromUtf8("Processing\u2026"));
    // The view already gives the status as its accessible value; a label with a role of its own
    // would have it read twice.
    EXPECT_EQ(accessibleRole(view.statusLabel()), QAccessible::NoRole);

    // The label is read straight after this call, with no events run and no clock moved, so the
    // new text at full opacity shows that there is no fade.
    state.setSlow(true);
    EXPECT_EQ(view.statusLabel()->text(), QString::fromUtf8("Still thinking \u2014 this one is taking a while."));
    EXPECT_EQ(view.statusLabel()->color(), QColor(0x8F, 0xF0, 0xC2));
    EXPECT_EQ(accessibleText(&view, QAccessible::Value),
              QString::fromUtf8("Still thinking \u2014 this one is taking a while."));
    auto *spinner = view.findChild<ActivitySpinner *>();
    ASSERT_TRUE(spinner);
    EXPECT_TRUE(spinner->isSpinning());
    EXPECT_EQ(accessibleRole(spinner), QAccessible::NoRole);
}

namespace {

// One kind of account card with the names and titles it has to carry, so both kinds go through the
// same checks.
struct CardCase {
    const char *name;
    // Takes the log-in callback first and the dismiss callback second, and hides the differing
    // constructors of the cards behind one signature.
    std::function<std::unique_ptr<AccountOverlayCard>(std::function<void()>, std::function<void()>)> make;
    QString card;
    QString primary;
    QString dismiss;
    QString primaryTitle;
};

} // namespace

TEST(AccountOverlayCards, IdentifiersKeysAndClicks)
{
    const CardCase cases[] = {
        {"sign-in",
         [](auto primary, auto dismiss) {
             return std::make_unique<AuthenticationRequiredOverlay>(DeviceEvictedOrigin::beforeCapture, primary,
                                                                    dismiss);
         },
         "authenticationRequiredPopup", "authenticationRequiredLogin", "authenticationRequiredDismiss", "Log in"},
        {"evicted",
         [](auto primary, auto dismiss) {
             return std::make_unique<DeviceEvictedOverlay>(DeviceEvictedOrigin::afterUpload, primary, dismiss);
         },
         "deviceEvictedPopup", "deviceEvictedLogIn", "deviceEvictedDismiss", "Log in again"},
    };
    for (const CardCase &c : cases) {
        SCOPED_TRACE(c.name);
        int primaries = 0;
        int dismissals = 0;
        auto card = c.make([&] { ++primaries; }, [&] { ++dismissals; });
        card->resize(430, 205);
        card->show();
        card->activateWindow();
        // Key presses and focus depend on an active window, so the test does not go on before the
        // card is one.
        ASSERT_TRUE(QTest::qWaitForWindowActive(card.get()));

        EXPECT_EQ(card->objectName(), c.card);
        EXPECT_EQ(card->primaryButton()->objectName(), c.primary);
        EXPECT_EQ(card->dismissButton()->objectName(), c.dismiss);
        EXPECT_EQ(card->primaryButton()->text(), c.primaryTitle);
        EXPECT_EQ(card->dismissButton()->text(), "Not now");
        // Looks the button up by its name from the card, which shows that the name can be found in
        // the widget tree and leads to the same button.
        EXPECT_EQ(card->findChild<QWidget *>(c.primary), card->primaryButton());

        // Return reaches the log-in button and Escape dismisses, one call each. With the later
        // steps the primary count goes 1, 2, 3 and the dismissals 1, 1, 2; a key that triggered
        // both buttons would break the sequence.
        QTest::keyClick(card.get(), Qt::Key_Return);
        EXPECT_EQ(primaries, 1);
        EXPECT_EQ(dismissals, 0);
        QTest::keyClick(card.get(), Qt::Key_Escape);
        EXPECT_EQ(dismissals, 1);
        // Return goes to the log-in button even when "Not now" has the focus.
        card->dismissButton()->setFocus();
        // Sent to the "Not now" button itself, so the key has to be passed on to the log-in button
        // instead of pressing the one with the focus.
        QTest::keyClick(card->dismissButton(), Qt::Key_Return);
        EXPECT_EQ(primaries, 2);
        EXPECT_EQ(dismissals, 1);
        QTest::mouseClick(card->primaryButton(), Qt::LeftButton);
        QTest::mouseClick(card->dismissButton(), Qt::LeftButton);
        EXPECT_EQ(primaries, 3);
        EXPECT_EQ(dismissals, 2);

        // The symbol is decoration.
        auto *symbol = card->findChild<OverlaySymbolView *>();
        ASSERT_TRUE(symbol);
        EXPECT_EQ(accessibleRole(symbol), QAccessible::NoRole);
    }
}

// The card is dark in either appearance; its two buttons are the application's
// controls and take its look, each readable on its own fill.
TEST(AccountOverlayCards, ButtonsFollowTheAppearanceOnTheDarkCard)
{
    const ScrylineAppearance before = ScrylineTheme::appearance();
    // Keeps the fill colours of both buttons by appearance; they are copies, so they can be
    // compared after the cards are gone.
    std::map<ScrylineAppearance, std::pair<QColor, QColor>> fills;
    for (const ScrylineAppearance appearance : {ScrylineAppearance::light, ScrylineAppearance::dark}) {
        SCOPED_TRACE(appearance == ScrylineAppearance::dark ? "dark" : "light");
        ScrylineTheme::setAppearance(appearance);
        DeviceEvictedOverlay card(DeviceEvictedOrigin::afterUpload, {}, {});
        card.resize(430, 205);
        // grab draws the card into an image without showing it, so no window is needed here.
        const QImage shot = card.grab().toImage();
        // A point near the upper edge that shows the card's own colour.
        const QColor cardColour = shot.pixelColor(40, 14);
        EXPECT_GT(contrastRatio(Qt::white, cardColour), 12.0) << "the card stays dark";
        for (AccountCardButton *button : {card.primaryButton(), card.dismissButton()}) {
            SCOPED_TRACE(button->text().toStdString());
            EXPECT_GE(contrastRatio(button->textColor(), button->backgroundColor()), 4.5);
            // What is painted is what the button reports.
            const QPoint inside = button->mapTo(&card, QPoint(4, button->height() / 2));
            // Sampled 4 pixels from the button's left edge at half its height, inside the fill and
            // beside the text. The margin of 1.1 allows for slight differences from drawing.
            EXPECT_LE(contrastRatio(shot.pixelColor(inside), button->backgroundColor()), 1.1);
        }
        // The default button is the one that Return presses, and only the log-in button may be
        // that.
        EXPECT_TRUE(card.primaryButton()->isDefault());
        EXPECT_FALSE(card.dismissButton()->isDefault());
        fills[appearance] = {card.primaryButton()->backgroundColor(), card.dismissButton()->backgroundColor()};
    }
    ScrylineTheme::setAppearance(before);
    // Both buttons must look different in the two appearances, although the card behind them stays
    // dark.
    EXPECT_NE(fills[ScrylineAppearance::light].first, fills[ScrylineAppearance::dark].first);
    EXPECT_NE(fills[ScrylineAppearance::light].second, fills[ScrylineAppearance::dark].second);
}

TEST(AccountOverlayCards, BodiesByOrigin)
{
    // The evicted card puts this in front, and the origin then chooses the last sentence. The
    // sign-in card has the last sentence alone, and before a capture the two cards word it
    // differently.
    const QString signedOut = "Scryline is signed in there now, so this computer has been signed out. Log in again "
                              "here to move it back. ";
    EXPECT_EQ(AuthenticationRequiredOverlay(DeviceEvictedOrigin::beforeCapture, {}, {}).bodyText(),
              "Nothing was captured or sent.");
    EXPECT_EQ(AuthenticationRequiredOverlay(DeviceEvictedOrigin::afterUpload, {}, {}).bodyText(),
              "The screenshot was not analysed and was not stored.");
    EXPECT_EQ(DeviceEvictedOverlay(DeviceEvictedOrigin::beforeCapture, {}, {}).bodyText(),
              signedOut + "Nothing was captured.");
    EXPECT_EQ(DeviceEvictedOverlay(DeviceEvictedOrigin::afterUpload, {}, {}).bodyText(),
              signedOut + "The screenshot was not analysed and was not stored.");
}

TEST(NotesStatusViews, ChipTextAndColours)
{
    for (const ScrylineAppearance appearance : {ScrylineAppearance::light, ScrylineAppearance::dark}) {
        LeetCodeStatusChip ok(LeetCodeAnswerStatus::memoryValidated);
        LeetCodeStatusChip pending(LeetCodeAnswerStatus::liveUnvalidated);
        // Set on the single widget and not on the process, so there is nothing to put back
        // afterwards.
        ScrylineTheme::setAppearanceOverride(&ok, appearance);
        ScrylineTheme::setAppearanceOverride(&pending, appearance);
        EXPECT_EQ(ok.text(), "Locally checked");
        EXPECT_EQ(pending.text(), "Live / Unvalidated");
        EXPECT_EQ(ok.textColor(), ScrylineTheme::overlayStatusOk().resolved(appearance));
        EXPECT_EQ(pending.textColor(), ScrylineTheme::overlayStatusPending().resolved(appearance));
    }
}

TEST(NotesStatusViews, BannerGrowsTheCardShrinksAndCuts)
{
    // 12 × 39 = 468 characters, too long for the card even after shrinking, so that the card has
    // to cut where the banner grows.
    const QString message = QString("The notes folder could not be written. ").repeated(12);
    int dismissals = 0;
    // Both widgets report to the one counter, so the clicks below count on from each other.
    NotesFailureBanner banner(message, [&] { ++dismissals; });
    NotesStatusOverlay card(message, [&] { ++dismissals; });
    card.resize(620, 132);
    card.show();

    // A one-word banner at the same width gives the height to compare with, independent of the
    // font.
    const int shortHeight = NotesFailureBanner("short", {}).heightForWidth(600);
    EXPECT_GT(banner.heightForWidth(600), shortHeight + 30) << "the banner shows the whole message";
    FittedLabel *cardMessage = nullptr;
    // The card may hold other fitted labels, so the message is found by its text.
    for (FittedLabel *label : card.findChildren<FittedLabel *>()) {
        if (label->text() == message)
            cardMessage = label;
    }
    ASSERT_TRUE(cardMessage);
    // The card has a set size, so the message ends at three lines and a scale of exactly 0.75, the
    // smallest it may take.
    EXPECT_EQ(cardMessage->drawnLineCount(), 3);
    EXPECT_DOUBLE_EQ(cardMessage->fittedScale(), 0.75);

    auto *bannerClose = banner.findChild<OverlayCloseButton *>();
    auto *cardClose = card.findChild<OverlayCloseButton *>();
    EXPECT_EQ(bannerClose->toolTip(), "Dismiss notes status");
    // The card's button has no tooltip but still needs a spoken name, while the banner's button
    // has the same words as its tooltip.
    EXPECT_EQ(cardClose->toolTip(), QString());
    EXPECT_EQ(accessibleText(cardClose, QAccessible::Name), "Dismiss notes status");
    EXPECT_EQ(accessibleText(&banner, QAccessible::Name), "LeetCode solution was not saved to the notes folder");
    EXPECT_EQ(accessibleText(&card, QAccessible::Name), "LeetCode solution was not saved to the notes folder");

    // Anywhere in the 24 × 24 square, once per click.
    QTest::mouseClick(cardClose, Qt::LeftButton, {}, QPoint(23, 23));
    EXPECT_EQ(dismissals, 1);
    // Shown only now: its height could be asked for before, without a window.
    banner.show();
    QTest::mouseClick(bannerClose, Qt::LeftButton, {}, QPoint(0, 0));
    EXPECT_EQ(dismissals, 2);

    // The banner hides its symbol from assistive technologies; the card does not.
    EXPECT_EQ(accessibleRole(banner.findChild<OverlaySymbolView *>()), QAccessible::NoRole);
    EXPECT_EQ(accessibleRole(card.findChild<OverlaySymbolView *>()), QAccessible::Graphic);
}
