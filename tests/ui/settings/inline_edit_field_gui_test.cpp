/*
 * Drives an inline text field with simulated keys, focus events and accessibility calls, and
 * checks what its owner hears back. A fixture plays the owner: it holds the text and the focus
 * flag the field is bound to, and lists the values passed to the edit, commit and revert
 * callbacks. A typical test focuses the field, types, ends the edit in some way and then compares
 * those lists with the field's phase. The later tests cover the outline, the width and the text
 * interfaces a screen reader uses.
 */
#include "ui/settings/InlineEditField.h"

#include "ui/kit/KitStyle.h"
#include "ui/kit/KitText.h"

#include "ui/kit/KitTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <climits>
#include <functional>

using namespace scryline;
using test::showActive;

namespace {

// A window with the field, a second text field to Tab to, and the owner's text and
// focus flag; every action the field calls is recorded.
struct Fixture {
    // With no window given, the fixture uses its own. A window passed in must have no layout yet,
    // since the constructor installs one; callers may add more widgets to that layout afterwards,
    // as the dialog test does with its button.
    explicit Fixture(QWidget *parentWindow = nullptr)
    {
        window = parentWindow ? parentWindow : &ownWindow;
        auto *layout = new QVBoxLayout(window);
        // Both bindings come from members of this fixture, so a value set through text or focused
        // reaches the field, and what the field writes can be read back there. Later tests rely on
        // three of the arguments: 150 is the least width, "Idle" the first spoken value, and "@" a
        // prefix that is not part of the text.
        field = new InlineEditField(
            text.binding(), focused.binding(), QStringLiteral("@"), kitFont(18, QFont::DemiBold),
            ScrylineTheme::Role::textPrimary, 150, QStringLiteral("accountHandleField"), QStringLiteral("Handle"),
            QStringLiteral("Your public @name. Press Return to save."), QStringLiteral("Idle"), false,
            [this](const QString &value) { edits << value; },
            [this](const QString &value) { commits << value; },
            [this](const QString &value) {
                reverts << value;
                if (resetOnRevert)
                    text.set(QStringLiteral("ada")); // the owner puts its value back
            });
        // The other field comes first, so that the window's first focus goes there.
        other = new QLineEdit;
        // Being first also puts it before the field in the tab order, which is why the tests leave
        // the field with Backtab.
        layout->addWidget(other);
        layout->addWidget(field);
        showActive(*window);
    }

    QLineEdit *line() const { return field->lineEdit(); }

    void focusField()
    {
        // The focus reason matters: QLineEdit selects its whole text when focus comes by Tab, and
        // a typed x would then replace ada instead of making adax. Handling events afterwards lets
        // queued focus work finish before the test goes on.
        line()->setFocus(Qt::MouseFocusReason);
        QCoreApplication::processEvents();
    }

    void type(const QString &keys)
    {
        QTest::keyClicks(line(), keys);
    }

    void sendFocus(QEvent::Type type, Qt::FocusReason reason)
    {
        // Hands the event straight to the line edit while the application's focus widget stays as
        // it is. That imitates a deactivated window or an opening popup without needing either.
        QFocusEvent event(type, reason);
        QApplication::sendEvent(line(), &event);
    }

    QWidget ownWindow;
    QWidget *window;
    KitState<QString> text{QStringLiteral("ada")};
    KitState<bool> focused{false};
    InlineEditField *field;
    QLineEdit *other;
    QStringList edits, commits, reverts;
    // When off, Escape leaves the typed text in place, because the field itself does not restore
    // the old value. When on, the revert callback does what an owner would and sets ada again.
    bool resetOnRevert = false;
};

} // namespace

// Types x into ada, ends or interrupts the edit in one way per row, and compares the complete
// callback lists, so a second commit fails as surely as a missing one. Return, Enter, Backtab and
// a cleared flag commit; Escape reverts; losing the focus to another window or a popup does
// neither and keeps the edit open.
TEST(InlineEditField, EachEditEndsExactlyOnce)
{
    const struct {
        const char *name;
        std::function<void(Fixture &)> act;
        QStringList commits;
        QStringList reverts;
        InlineEditField::Phase phase;
    } cases[] = {
        {"Return", [](Fixture &f) { QTest::keyClick(f.line(), Qt::Key_Return); }, {"adax"}, {},
         InlineEditField::Phase::notFocused},
        {"Enter, then Return again after the focus went",
         [](Fixture &f) {
             QTest::keyClick(f.line(), Qt::Key_Enter);
             // keyClick targets the widget it is given, focused or not, so this Return does reach
             // the line edit after the edit has ended. It must not commit adax again.
             QTest::keyClick(f.line(), Qt::Key_Return);
         },
         {"adax"}, {}, InlineEditField::Phase::notFocused},
        {"Escape", [](Fixture &f) { QTest::keyClick(f.line(), Qt::Key_Escape); }, {}, {"adax"},
         InlineEditField::Phase::notFocused},
        {"Return and Escape together",
         [](Fixture &f) {
             QTest::keyClick(f.line(), Qt::Key_Return);
             QTest::keyClick(f.line(), Qt::Key_Escape);
         },
         {"adax"}, {}, InlineEditField::Phase::notFocused},
        {"Tab to the next field", [](Fixture &f) { QTest::keyClick(f.line(), Qt::Key_Backtab); }, {"adax"}, {},
         InlineEditField::Phase::notFocused},
        {"the owner clears the focus flag (a click on a background)", [](Fixture &f) { f.focused.set(false); },
         {"adax"}, {}, InlineEditField::Phase::notFocused},
        {"the window is deactivated",
         [](Fixture &f) { f.sendFocus(QEvent::FocusOut, Qt::ActiveWindowFocusReason); }, {}, {},
         InlineEditField::Phase::editing},
        {"a popup opens", [](Fixture &f) { f.sendFocus(QEvent::FocusOut, Qt::PopupFocusReason); }, {}, {},
         InlineEditField::Phase::editing},
        {"the window comes back and Return follows",
         [](Fixture &f) {
             f.sendFocus(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
             f.sendFocus(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
             QTest::keyClick(f.line(), Qt::Key_Return);
         },
         {"adax"}, {}, InlineEditField::Phase::notFocused},
        {"the owner ends an edit left open in an inactive window",
         [](Fixture &f) {
             f.sendFocus(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
             f.focused.set(false);
         },
         {"adax"}, {}, InlineEditField::Phase::notFocused},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.focusField();
        ASSERT_TRUE(f.line()->hasFocus());
        EXPECT_TRUE(f.focused.value());
        f.type(QStringLiteral("x"));
        EXPECT_EQ(f.edits, QStringList{QStringLiteral("adax")});
        c.act(f);
        // Lets deferred focus handling run before the lists are compared; a second commit arriving
        // late would otherwise go unnoticed.
        QCoreApplication::processEvents();
        EXPECT_EQ(f.commits, c.commits);
        EXPECT_EQ(f.reverts, c.reverts);
        EXPECT_EQ(f.field->phase(), c.phase);
        EXPECT_EQ(f.focused.value(), c.phase == InlineEditField::Phase::editing);
        // Holds for the Escape row too: resetOnRevert is off there, so the owner's text is still
        // what was typed.
        EXPECT_EQ(f.text.value(), QStringLiteral("adax"));
    }
}

// An owner cannot take a commit as a sign of change: focus followed by Backtab reports ada
// although no edit came before it.
TEST(InlineEditField, LeavingWithoutTypingCommitsTheUnchangedText)
{
    Fixture f;
    f.focusField();
    QTest::keyClick(f.line(), Qt::Key_Backtab);
    EXPECT_EQ(f.commits, QStringList{QStringLiteral("ada")});
    EXPECT_TRUE(f.edits.isEmpty());
}

// The owner sets text from inside the revert callback, while the edit is being ended. The field
// must show that value without reporting it as an edit, or the owner would receive its own reset
// as new input.
TEST(InlineEditField, TheOwnersResetInsideRevertIsNotAnEdit)
{
    Fixture f;
    f.resetOnRevert = true;
    f.focusField();
    f.type(QStringLiteral("zz"));
    QTest::keyClick(f.line(), Qt::Key_Escape);
    EXPECT_EQ(f.reverts, QStringList{QStringLiteral("adazz")});
    EXPECT_EQ(f.edits, (QStringList{QStringLiteral("adaz"), QStringLiteral("adazz")}));
    EXPECT_TRUE(f.commits.isEmpty());
    EXPECT_EQ(f.line()->text(), QStringLiteral("ada"));
}

TEST(InlineEditField, OwnerChangesAreForwardedOnlyWhileEditing)
{
    Fixture f;
    f.text.set(QStringLiteral("grace"));
    EXPECT_EQ(f.line()->text(), QStringLiteral("grace"));
    EXPECT_TRUE(f.edits.isEmpty()) << "not focused";

    f.focusField();
    f.text.set(QStringLiteral("hopper"));
    EXPECT_EQ(f.edits, QStringList{QStringLiteral("hopper")});
    // The owner setting the flag gives the focus.
    QTest::keyClick(f.line(), Qt::Key_Return);
    f.focused.set(true);
    EXPECT_TRUE(f.line()->hasFocus());
    EXPECT_EQ(f.field->phase(), InlineEditField::Phase::editing);
}

// QDialog closes on Escape and presses its default button on Return when those keys reach it. The
// field has to consume both while editing, so the dialog stays open and the button's click count
// stays at zero.
TEST(InlineEditField, ReturnAndEscapeStayWithTheFieldInsideADialog)
{
    QDialog dialog;
    auto *accept = new QPushButton(QStringLiteral("OK"));
    accept->setDefault(true);
    int accepted = 0;
    QObject::connect(accept, &QPushButton::clicked, [&] { ++accepted; });
    Fixture f(&dialog);
    dialog.layout()->addWidget(accept);
    f.focusField();
    f.type(QStringLiteral("x"));
    QTest::keyClick(f.line(), Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible()) << "Escape reverted the edit instead of closing the dialog";
    EXPECT_EQ(f.reverts.size(), 1);

    f.focusField();
    QTest::keyClick(f.line(), Qt::Key_Return);
    EXPECT_EQ(accepted, 0) << "Return committed the edit instead of pressing the default button";
    EXPECT_EQ(f.commits.size(), 1);
    EXPECT_TRUE(dialog.isVisible());
}

// The outline depends on three inputs, added one by one: pointer over the field, error, focus.
// Error beats hover, and focus with an error has a value of its own. Once the error is cleared,
// focus beats the hover that is still set, since no leave event was sent.
TEST(InlineEditField, Chrome)
{
    Fixture f;
    using C = InlineEditField::Chrome;
    EXPECT_EQ(f.field->chrome(), C::none);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(f.field, &enter);
    EXPECT_EQ(f.field->chrome(), C::hover);
    f.field->setError(true);
    EXPECT_EQ(f.field->chrome(), C::error) << "an error outline wins over hover";
    f.focusField();
    EXPECT_EQ(f.field->chrome(), C::focusedError);
    f.field->setError(false);
    EXPECT_EQ(f.field->chrome(), C::focused) << "focus wins over hover";
}

// The preferred width grows with the text but starts from the 150 given to the constructor. The
// minimum hint stays at 150, so a layout may still squeeze a field holding a long text.
TEST(InlineEditField, WidthFollowsTheTextAboveTheMinimum)
{
    Fixture f;
    f.text.set(QString());
    EXPECT_EQ(f.line()->sizeHint().width(), 150);
    f.text.set(QString(80, QLatin1Char('w')));
    EXPECT_GT(f.line()->sizeHint().width(), 150);
    EXPECT_EQ(f.line()->minimumSizeHint().width(), 150);
}

TEST(InlineEditField, AScreenReaderReadsTheOwnersStatusAsTheValueAndEditsTheText)
{
    Fixture f;
    QAccessibleInterface *field = QAccessible::queryAccessibleInterface(f.line());
    ASSERT_TRUE(field);
    EXPECT_EQ(field->role(), QAccessible::EditableText);
    EXPECT_EQ(field->text(QAccessible::Name), QStringLiteral("Handle"));
    EXPECT_EQ(field->text(QAccessible::Description), QStringLiteral("Your public @name. Press Return to save."));
    EXPECT_EQ(field->text(QAccessible::Value), QStringLiteral("Idle"));
    EXPECT_TRUE(field->state().editable);
    f.field->setSpokenValue(QStringLiteral("Taken"));
    EXPECT_EQ(field->text(QAccessible::Value), QStringLiteral("Taken"));

    // The text is the field's own, without the prefix, and edits made through the
    // reader reach the owner like typing.
    QAccessibleTextInterface *text = field->textInterface();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->characterCount(), 3);
    EXPECT_EQ(text->text(0, 3), QStringLiteral("ada"));
    f.focusField();
    QAccessibleEditableTextInterface *editable = field->editableTextInterface();
    ASSERT_TRUE(editable);
    editable->insertText(3, QStringLiteral("lace"));
    EXPECT_EQ(f.text.value(), QStringLiteral("adalace"));
    EXPECT_EQ(f.edits.back(), QStringLiteral("adalace"));
    EXPECT_EQ(text->cursorPosition(), 7);
    text->setSelection(0, 0, 3);
    int start = -1, end = -1;
    text->selection(0, &start, &end);
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(0, 3));
    EXPECT_LT(text->characterRect(0).x(), text->characterRect(6).x());

    // The prefix is not read.
    EXPECT_TRUE(test::accessibleState(f.field->prefixLabel()).invisible);
}

// Any program on the session bus can call the text interfaces with any numbers:
// offsets past either end are taken as the end they passed, and a range given
// backwards as the same range forwards. An end of -1 is the end of the text.
TEST(InlineEditField, AScreenReadersOffsetsAreClampedAndOrdered)
{
    using Text = QAccessibleTextInterface;
    using Editable = QAccessibleEditableTextInterface;
    struct Selection {
        int start = 0;
        int end = 0;
        bool operator==(const Selection &) const = default;
    };
    // A row acts on adalace with the cursor at 7. Deleting 5 to 2 is taken as 2 to 5 and removes
    // ala, leaving adce with the cursor at 2; replacing 6 to 1 by y gives aye. As an end, -1 means
    // 7, while other negative numbers mean 0, so deleting -10 to -3 removes nothing and just moves
    // the cursor to 0.
    const struct Case {
        const char *what;
        std::function<void(Text *, Editable *)> act;
        QString text; // the field's text afterwards
        int cursor;
        Selection selection; // {0, 0}: none
    } cases[] = {
        {"delete reversed", [](Text *, Editable *e) { e->deleteText(5, 2); }, "adce", 2, {}},
        {"delete from before the start", [](Text *, Editable *e) { e->deleteText(-4, 2); }, "alace", 0, {}},
        {"delete past the end", [](Text *, Editable *e) { e->deleteText(5, 99); }, "adala", 5, {}},
        {"delete wholly before the start", [](Text *, Editable *e) { e->deleteText(-10, -3); }, "adalace", 0, {}},
        {"delete wholly past the end", [](Text *, Editable *e) { e->deleteText(120, 99); }, "adalace", 7, {}},
        {"delete everything backwards", [](Text *, Editable *e) { e->deleteText(INT_MAX, INT_MIN); }, "", 0, {}},
        {"delete to the end", [](Text *, Editable *e) { e->deleteText(5, -1); }, "adala", 5, {}},
        {"delete to the end from past it", [](Text *, Editable *e) { e->deleteText(99, -1); }, "adalace", 7, {}},
        {"replace to the end", [](Text *, Editable *e) { e->replaceText(2, -1, "y"); }, "ady", 3, {}},
        {"insert before the start", [](Text *, Editable *e) { e->insertText(-3, "x"); }, "xadalace", 1, {}},
        {"insert past the end", [](Text *, Editable *e) { e->insertText(99, "x"); }, "adalacex", 8, {}},
        {"replace reversed", [](Text *, Editable *e) { e->replaceText(6, 1, "y"); }, "aye", 2, {}},
        {"replace beyond both ends", [](Text *, Editable *e) { e->replaceText(-2, 100, "z"); }, "z", 1, {}},
        {"select reversed", [](Text *t, Editable *) { t->setSelection(0, 6, 2); }, "adalace", 6, {2, 6}},
        {"select beyond both ends", [](Text *t, Editable *) { t->setSelection(0, -5, 99); }, "adalace", 7, {0, 7}},
        {"a second selection the field cannot hold", [](Text *t, Editable *) { t->setSelection(3, 1, 2); }, "adalace",
         7, {}},
        {"add a selection reversed past the end", [](Text *t, Editable *) { t->addSelection(99, 3); }, "adalace", 7,
         {3, 7}},
        {"select to the end", [](Text *t, Editable *) { t->setSelection(0, 2, -1); }, "adalace", 7, {2, 7}},
        {"add a selection to the end", [](Text *t, Editable *) { t->addSelection(4, -1); }, "adalace", 7, {4, 7}},
        {"cursor before the start", [](Text *t, Editable *) { t->setCursorPosition(-4); }, "adalace", 0, {}},
        {"cursor past the end", [](Text *t, Editable *) { t->setCursorPosition(99); }, "adalace", 7, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.focusField();
        // Typed after ada, so the cursor is at 7 with nothing selected. A call that is ignored,
        // such as a selection with index 3, therefore has to leave 7 and {0, 0}.
        f.type(QStringLiteral("lace"));
        QAccessibleInterface *field = QAccessible::queryAccessibleInterface(f.line());
        ASSERT_TRUE(field);
        c.act(field->textInterface(), field->editableTextInterface());
        EXPECT_EQ(f.line()->text().toStdString(), c.text.toStdString());
        EXPECT_EQ(field->textInterface()->cursorPosition(), c.cursor);
        Selection selection;
        field->textInterface()->selection(0, &selection.start, &selection.end);
        EXPECT_TRUE(selection == c.selection) << selection.start << "…" << selection.end;
    }

    // What is read: the same clamped and ordered ranges, never a position outside
    // the text.
    Fixture f;
    f.text.set(QStringLiteral("adalace"));
    QAccessibleTextInterface *text = QAccessible::queryAccessibleInterface(f.line())->textInterface();
    // {5, 2} reads 2 to 5, which is ala; {99, -99} becomes 0 to 7. {-9, -1} is also the whole
    // text, because an end of -1 means 7, whereas {-9, -2} collapses to 0 to 0 and {8, 99} to 7 to
    // 7, both empty.
    const struct {
        int start;
        int end;
        QString read;
    } reads[] = {{5, 2, "ala"}, {-3, 2, "ad"}, {4, 99, "ace"}, {99, -99, "adalace"}, {-9, -1, "adalace"}, {2, -1, "alace"}, {-9, -2, ""}, {8, 99, ""}};
    for (const auto &r : reads)
        EXPECT_EQ(text->text(r.start, r.end), r.read) << r.start << ", " << r.end;

    int start = -1, end = -1;
    EXPECT_EQ(text->textAtOffset(-5, QAccessible::CharBoundary, &start, &end), "a");
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(0, 1));
    // 99 is taken as 7, and the character before position 7 is the one from 6 to 7.
    EXPECT_EQ(text->textBeforeOffset(99, QAccessible::CharBoundary, &start, &end), "e");
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(6, 7));
    // -1 is the end; the word there is the last one (and asking returns at all).
    for (const int offset : {-1, 7, 99}) {
        EXPECT_EQ(text->textAtOffset(offset, QAccessible::WordBoundary, &start, &end), "adalace") << offset;
        EXPECT_EQ(std::make_pair(start, end), std::make_pair(0, 7));
    }
    EXPECT_EQ(text->characterRect(-5), text->characterRect(0));
    EXPECT_EQ(text->characterRect(99), text->characterRect(7));
    EXPECT_EQ(text->characterRect(99).width(), 0);
    // Beyond either end there is no character to describe, so the returned range is empty and sits
    // at the end that was passed.
    text->attributes(-5, &start, &end);
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(0, 0));
    text->attributes(99, &start, &end);
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(7, 7));
}
