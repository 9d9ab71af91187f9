// A menu whose hiding goes through a leaving: every way it closes hands it over while
// it still shows, and it is hidden only once the leaving says its place is drawn.

#include "support/FakeWindowLeaving.h"
#include "ui/kit/WindowLeaving.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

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

// Pops `menu` up on a right press, as the tray icon does.
class MenuButton final : public QWidget {
public:
    explicit MenuButton(QMenu &menu, QWidget *parent) : QWidget(parent), m_menu(menu) { setMinimumSize(40, 24); }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::RightButton)
            m_menu.popup(event->globalPosition().toPoint());
    }

private:
    QMenu &m_menu;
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

// While the menu leaves, the toolkit still counts it as the open popup and hands it
// every click and key meant for our other windows: each reaches the window it was
// meant for, a right press that opens the menu again among them.
TEST(LeavingMenu, ClicksAndKeysRightAfterItClosedReachOurOtherWindows)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *edit = new QLineEdit(&window);
    auto *button = new QPushButton(QStringLiteral("Continue"), &window);
    layout->addWidget(edit);
    layout->addWidget(button);
    window.setGeometry(400, 400, 240, 140);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    edit->setFocus();
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });

    struct Case {
        const char *name;
        std::function<void(OpenMenu &)> act;
        std::function<void(OpenMenu &)> check;
    };
    const Case cases[] = {
        {"a click on a button",
            [&](OpenMenu &) {
                QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, button->mapTo(&window, button->rect().center()));
            },
            [&](OpenMenu &open) {
                EXPECT_EQ(clicks, 1);
                EXPECT_TRUE(open.menu.isLeaving());
            }},
        {"keys typed into the focused field",
            [&](OpenMenu &) {
                QTest::keyClick(window.windowHandle(), Qt::Key_A);
                QTest::keyClick(window.windowHandle(), Qt::Key_B);
            },
            [&](OpenMenu &) { EXPECT_EQ(edit->text(), QStringLiteral("ab")); }},
        {"a right press that opens the menu again",
            [&](OpenMenu &open) {
                auto *opener = new MenuButton(open.menu, &window);
                layout->addWidget(opener);
                opener->show();
                QTest::mousePress(window.windowHandle(), Qt::RightButton, {}, opener->mapTo(&window, opener->rect().center()));
                QTest::mouseRelease(window.windowHandle(), Qt::RightButton, {}, opener->mapTo(&window, opener->rect().center()));
            },
            [&](OpenMenu &open) {
                EXPECT_TRUE(open.menu.isVisible());
                EXPECT_FALSE(open.menu.isLeaving());
                EXPECT_EQ(open.leaving->stayed.size(), 1u);
            }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clicks = 0;
        edit->clear();
        OpenMenu open(QPoint(50, 50));
        QTest::keyClick(&open.menu, Qt::Key_Escape);
        ASSERT_TRUE(open.menu.isLeaving());
        ASSERT_EQ(QApplication::activePopupWidget(), &open.menu) << "the toolkit counts the leaving menu as its open popup";
        c.act(open);
        c.check(open);
    }
}
