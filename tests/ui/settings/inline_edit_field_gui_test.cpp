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

#include <functional>

using namespace scryline;
using test::showActive;

namespace {

// A window with the field, a second text field to Tab to, and the owner's text and
// focus flag; every action the field calls is recorded.
struct Fixture {
    explicit Fixture(QWidget *parentWindow = nullptr)
    {
        window = parentWindow ? parentWindow : &ownWindow;
        auto *layout = new QVBoxLayout(window);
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
        layout->addWidget(other);
        layout->addWidget(field);
        showActive(*window);
    }

    QLineEdit *line() const { return field->lineEdit(); }

    void focusField()
    {
        line()->setFocus(Qt::MouseFocusReason);
        QCoreApplication::processEvents();
    }

    void type(const QString &keys)
    {
        QTest::keyClicks(line(), keys);
    }

    void sendFocus(QEvent::Type type, Qt::FocusReason reason)
    {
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
    bool resetOnRevert = false;
};

} // namespace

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
        QCoreApplication::processEvents();
        EXPECT_EQ(f.commits, c.commits);
        EXPECT_EQ(f.reverts, c.reverts);
        EXPECT_EQ(f.field->phase(), c.phase);
        EXPECT_EQ(f.focused.value(), c.phase == InlineEditField::Phase::editing);
        EXPECT_EQ(f.text.value(), QStringLiteral("adax"));
    }
}

TEST(InlineEditField, LeavingWithoutTypingCommitsTheUnchangedText)
{
    Fixture f;
    f.focusField();
    QTest::keyClick(f.line(), Qt::Key_Backtab);
    EXPECT_EQ(f.commits, QStringList{QStringLiteral("ada")});
    EXPECT_TRUE(f.edits.isEmpty());
}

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
