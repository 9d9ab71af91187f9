// A menu whose hiding goes through a leaving: every way it closes hands it over while
// it still shows, and it is hidden only once the leaving says its place is drawn.

#include "support/FakeWindowLeaving.h"
#include "ui/kit/WindowLeaving.h"

#include <QAction>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace scryline;

namespace {

struct OpenMenu {
    OpenMenu()
    {
        menu.addAction(QStringLiteral("First"));
        menu.setLeaving(leaving);
        menu.popup(QPoint(100, 100));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&menu));
    }

    std::shared_ptr<test::FakeWindowLeaving> leaving = std::make_shared<test::FakeWindowLeaving>();
    LeavingMenu menu;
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
