// A menu whose hiding goes through a leaving: every way it closes hands it over while
// it still shows, and it is hidden only once the leaving says its place is drawn; and
// what the toolkit hands any leaving window of ours meanwhile reaches our other
// windows.

#include "support/FakeWindowLeaving.h"
#include "ui/kit/WindowLeaving.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace scryline;

namespace {

struct OpenMenu {
    explicit OpenMenu(QPoint at = QPoint(100, 100))
    {
        menu.addAction(QStringLiteral("First"));
        menu.setLeaving(leaving);
        menu.popup(at);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&menu));
    }

    std::shared_ptr<test::FakeWindowLeaving> leaving = std::make_shared<test::FakeWindowLeaving>();
    LeavingMenu menu;
};

// Opens a window of ours on a right press, as the tray icon opens its menu.
class Opener final : public QWidget {
public:
    Opener(std::function<void(QPoint)> open, QWidget *parent) : QWidget(parent), m_open(std::move(open))
    {
        setMinimumSize(40, 24);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::RightButton)
            m_open(event->globalPosition().toPoint());
    }

private:
    std::function<void(QPoint)> m_open;
};

// Follows the mouse: counts the moves with no button held that reach it.
class Watcher final : public QWidget {
public:
    explicit Watcher(QWidget *parent) : QWidget(parent)
    {
        setMinimumSize(60, 30);
        setMouseTracking(true);
    }
    std::vector<QPoint> moves;

protected:
    void mouseMoveEvent(QMouseEvent *event) override { moves.push_back(event->position().toPoint()); }
};

// A popup with a field that has the focus in it, as the popover is: the toolkit hands
// its keys to the field, and its clicks to it or to the popup.
class FieldPopup final : public QWidget {
public:
    FieldPopup() : QWidget(nullptr, Qt::Popup), m_hiding(*this, [this](bool visible) { QWidget::setVisible(visible); })
    {
        auto *layout = new QVBoxLayout(this);
        field = new QLineEdit(this);
        layout->addWidget(field);
        setFocusProxy(field);
    }
    void setLeaving(std::shared_ptr<WindowLeaving> leaving) { m_hiding.setLeaving(std::move(leaving)); }
    bool isLeaving() const { return m_hiding.isLeaving(); }
    void setVisible(bool visible) override { m_hiding.setVisible(visible); }

    QLineEdit *field = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        QWidget::closeEvent(event);
        m_hiding.closing(event);
    }

private:
    LeavingOnHide m_hiding;
};

// One leaving window of ours, open over nothing of our other windows.
class LeavingWindow {
public:
    virtual ~LeavingWindow() = default;
    virtual QWidget &widget() = 0;
    virtual bool isLeaving() const = 0;
    virtual void open(QPoint at) = 0;

    std::shared_ptr<test::FakeWindowLeaving> leaving = std::make_shared<test::FakeWindowLeaving>();
};

class LeavingMenuWindow final : public LeavingWindow {
public:
    LeavingMenuWindow()
    {
        menu.addAction(QStringLiteral("First"));
        menu.setLeaving(leaving);
    }
    QWidget &widget() override { return menu; }
    bool isLeaving() const override { return menu.isLeaving(); }
    void open(QPoint at) override { menu.popup(at); }

    LeavingMenu menu;
};

class FieldPopupWindow final : public LeavingWindow {
public:
    FieldPopupWindow() { popup.setLeaving(leaving); }
    QWidget &widget() override { return popup; }
    bool isLeaving() const override { return popup.isLeaving(); }
    void open(QPoint at) override
    {
        popup.move(at);
        popup.show();
        popup.field->setFocus();
    }

    FieldPopup popup;
};

} // namespace

// Escape, choosing an item, a plain hide() and close() each hand the menu to the
// leaving: it still shows until its place is drawn, a second close meanwhile does not
// hand it over again, and it is hidden once drawn. Where the leaving cannot take it,
// or there is none, it is hidden at once.
TEST(LeavingMenu, EveryWayItClosesHandsItToTheLeaving)
{
    const struct {
        const char *name;
        std::function<void(QMenu &)> close;
    } ways[] = {
        {"Escape", [](QMenu &menu) { QTest::keyClick(&menu, Qt::Key_Escape); }},
        {"an item chosen",
            [](QMenu &menu) {
                QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(menu.actions().first()).center());
            }},
        {"hide()", [](QMenu &menu) { menu.hide(); }},
        {"close()", [](QMenu &menu) { menu.close(); }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        OpenMenu open;
        way.close(open.menu);
        ASSERT_EQ(open.leaving->leaving.size(), 1u);
        EXPECT_EQ(open.leaving->leaving.front().window, &open.menu);
        EXPECT_TRUE(open.menu.isVisible());
        EXPECT_TRUE(open.menu.isLeaving());
        open.menu.hide();
        EXPECT_EQ(open.leaving->leaving.size(), 1u) << "handed over twice";
        open.leaving->drawn();
        EXPECT_FALSE(open.menu.isVisible());
        EXPECT_FALSE(open.menu.isLeaving());
    }
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "refused" : "no leaving");
        OpenMenu open;
        open.leaving->accepts = false;
        if (!refused)
            open.menu.setLeaving(nullptr);
        QTest::keyClick(&open.menu, Qt::Key_Escape);
        EXPECT_FALSE(open.menu.isVisible());
        EXPECT_TRUE(open.leaving->leaving.empty());
    }
}

// Opened again while it leaves (the tray menu is reused), the menu stays: the leaving
// puts it back, and its place being drawn later hides nothing. It leaves again when it
// next closes.
TEST(LeavingMenu, OpenedAgainWhileItLeavesItStays)
{
    OpenMenu open;
    QTest::keyClick(&open.menu, Qt::Key_Escape);
    ASSERT_EQ(open.leaving->leaving.size(), 1u);
    const std::function<void()> lateHide = open.leaving->leaving.front().hide;
    open.menu.popup(QPoint(120, 120));
    EXPECT_EQ(open.leaving->stayed.size(), 1u);
    EXPECT_TRUE(open.menu.isVisible());
    EXPECT_FALSE(open.menu.isLeaving());
    lateHide();
    EXPECT_TRUE(open.menu.isVisible()) << "hidden by the leaving it stayed out of";

    QTest::keyClick(&open.menu, Qt::Key_Escape);
    EXPECT_EQ(open.leaving->leaving.size(), 1u);
    open.leaving->drawn();
    EXPECT_FALSE(open.menu.isVisible());
}

// Another window of ours, active, with a field that has the focus, a button, a widget
// that opens the leaving window on a right press, one that follows the mouse, and a
// shortcut of its own.
struct OtherWindow {
    explicit OtherWindow(LeavingWindow &leaving)
    {
        auto *layout = new QVBoxLayout(&window);
        edit = new QLineEdit(&window);
        button = new QPushButton(QStringLiteral("Continue"), &window);
        opener = new Opener([&leaving](QPoint at) { leaving.open(at); }, &window);
        watcher = new Watcher(&window);
        for (QWidget *each : std::initializer_list<QWidget *>{edit, button, opener, watcher})
            layout->addWidget(each);
        auto *close = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), &window);
        QObject::connect(close, &QShortcut::activated, [this] { ++closes; });
        // A key the field takes as its own.
        auto *selectAll = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_A), &window);
        QObject::connect(selectAll, &QShortcut::activated, [this] { ++selectAlls; });
        // One that the field with the focus, and only it, calls.
        auto *fieldOwn = new QShortcut(QKeySequence(Qt::Key_F5), edit);
        fieldOwn->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(fieldOwn, &QShortcut::activated, [this] { ++fieldOwns; });
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        window.setGeometry(400, 400, 240, 200);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        edit->setFocus();
    }

    // Where `widget` stands in the window.
    QPoint at(const QWidget *widget) const { return widget->mapTo(&window, widget->rect().center()); }

    QWidget window;
    QLineEdit *edit = nullptr;
    QPushButton *button = nullptr;
    Opener *opener = nullptr;
    Watcher *watcher = nullptr;
    int clicks = 0;
    // The two shortcuts' activations.
    int closes = 0;
    int selectAlls = 0;
    int fieldOwns = 0;
};

enum class Kind { menu, popupWithAField };

std::unique_ptr<LeavingWindow> leavingWindow(Kind kind)
{
    if (kind == Kind::menu)
        return std::make_unique<LeavingMenuWindow>();
    return std::make_unique<FieldPopupWindow>();
}

class PassingOnTest : public ::testing::TestWithParam<Kind> {};

INSTANTIATE_TEST_SUITE_P(, PassingOnTest, ::testing::Values(Kind::menu, Kind::popupWithAField),
    [](const ::testing::TestParamInfo<Kind> &param) {
        return std::string(param.param == Kind::menu ? "Menu" : "PopupWithAField");
    });

// While a window of ours leaves, the toolkit still counts it as the open popup and
// hands it (or the widget with the focus in it) every click and key meant for our other
// windows: each reaches the widget it was meant for, whether the
// window was closed with Escape or with a click outside it, a right press that opens
// the leaving window again among them.
TEST_P(PassingOnTest, ClicksAndKeysRightAfterItClosedReachOurOtherWindows)
{
    struct Case {
        const char *name;
        std::function<void(OtherWindow &)> act;
        std::function<void(OtherWindow &, LeavingWindow &)> check;
    };
    const Case cases[] = {
        {"a click on a button",
            [](OtherWindow &other) {
                QTest::mouseClick(other.window.windowHandle(), Qt::LeftButton, {}, other.at(other.button));
            },
            [](OtherWindow &other, LeavingWindow &leaving) {
                EXPECT_EQ(other.clicks, 1);
                EXPECT_TRUE(leaving.isLeaving());
            }},
        {"keys typed into the focused field",
            [](OtherWindow &other) {
                QTest::keyClick(other.window.windowHandle(), Qt::Key_A);
                QTest::keyClick(other.window.windowHandle(), Qt::Key_B);
            },
            [](OtherWindow &other, LeavingWindow &) { EXPECT_EQ(other.edit->text(), QStringLiteral("ab")); }},
        {"a right press that opens it again",
            [](OtherWindow &other) {
                QTest::mousePress(other.window.windowHandle(), Qt::RightButton, {}, other.at(other.opener));
                QTest::mouseRelease(other.window.windowHandle(), Qt::RightButton, {}, other.at(other.opener));
            },
            [](OtherWindow &, LeavingWindow &leaving) {
                EXPECT_TRUE(leaving.widget().isVisible());
                EXPECT_FALSE(leaving.isLeaving());
                EXPECT_EQ(leaving.leaving->stayed.size(), 1u);
            }},
        {"a move with no button held over a widget that follows the mouse",
            [](OtherWindow &other) {
                QTest::mouseMove(other.window.windowHandle(), other.watcher->mapTo(&other.window, QPoint(7, 8)));
            },
            [](OtherWindow &other, LeavingWindow &) {
                EXPECT_EQ(other.watcher->moves, std::vector<QPoint>{QPoint(7, 8)});
            }},
        {"the window's shortcut",
            [](OtherWindow &other) {
                QTest::keyClick(other.window.windowHandle(), Qt::Key_W, Qt::ControlModifier);
            },
            [](OtherWindow &other, LeavingWindow &) {
                EXPECT_EQ(other.closes, 1);
                EXPECT_EQ(other.edit->text(), QString());
            }},
        {"the focused field's own shortcut",
            [](OtherWindow &other) { QTest::keyClick(other.window.windowHandle(), Qt::Key_F5); },
            [](OtherWindow &other, LeavingWindow &) { EXPECT_EQ(other.fieldOwns, 1); }},
        {"a key the focused field takes as its own, not as the window's shortcut",
            [](OtherWindow &other) {
                other.edit->setText(QStringLiteral("abc"));
                other.edit->deselect();
                QTest::keyClick(other.window.windowHandle(), Qt::Key_A, Qt::ControlModifier);
            },
            [](OtherWindow &other, LeavingWindow &) {
                EXPECT_EQ(other.selectAlls, 0);
                EXPECT_EQ(other.edit->selectedText(), QStringLiteral("abc"));
            }},
    };
    const struct {
        const char *name;
        std::function<void(OtherWindow &, LeavingWindow &)> close;
    } closings[] = {
        {"closed with Escape",
            [](OtherWindow &, LeavingWindow &leaving) {
                QTest::keyClick(leaving.widget().windowHandle(), Qt::Key_Escape);
            }},
        {"closed with a click outside",
            [](OtherWindow &other, LeavingWindow &) {
                QTest::mouseClick(other.window.windowHandle(), Qt::LeftButton, {}, QPoint(2, 2));
            }},
    };
    for (const auto &closing : closings) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(closing.name) + ", then " + c.name);
            const std::unique_ptr<LeavingWindow> leaving = leavingWindow(GetParam());
            OtherWindow other(*leaving);
            leaving->open(QPoint(50, 50));
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&leaving->widget()));
            closing.close(other, *leaving);
            ASSERT_TRUE(leaving->isLeaving());
            ASSERT_EQ(QApplication::activePopupWidget(), &leaving->widget())
                << "the toolkit counts the leaving window as its open popup";
            ASSERT_EQ(other.clicks, 0) << "the click that closed it reached the window below";
            c.act(other);
            c.check(other, *leaving);
            leaving->widget().hide();
            if (!leaving->leaving->leaving.empty())
                leaving->leaving->drawn();
        }
    }
}
