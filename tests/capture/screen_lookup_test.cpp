/*
 * Checks how points and display IDs are resolved to screens. Rectangle membership is tested on
 * invented geometry, while the lookups use the application's primary screen, so a QGuiApplication
 * must already exist. IDs come from an installed monitor source that is matched to screens by
 * name. That source outlasts a single call, so the test that installs one removes it again.
 */
#include "capture/ScreenLookup.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QRect>
#include <QScreen>

#include <memory>
#include <vector>

using namespace scryline;

// A screen holds x from left to left + width - 1, and y likewise, so neighbours neither overlap
// nor leave a gap: 799 is left, 800 is right.
TEST(ScreenLookup, EdgesAreHalfOpen)
{
    const QRect left(0, 0, 800, 600);
    const QRect right(800, 0, 800, 600);
    struct Case {
        QPoint point;
        bool inLeft;
        bool inRight;
    };
    const Case cases[] = {
        {{800, 300}, false, true}, // the shared vertical edge belongs to the right screen
        {{799, 300}, true, false},
        {{0, 300}, true, false},   // left edge in
        {{400, 0}, true, false},   // top edge in
        {{400, 599}, true, false},
        {{400, 600}, false, false}, // bottom edge out
        {{400, -1}, false, false},
        {{-1, 300}, false, false},
        {{1599, 599}, false, true},
        {{1600, 300}, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.point.x() << "," << c.point.y());
        EXPECT_EQ(ScreenLookup::contains(left, c.point), c.inLeft);
        EXPECT_EQ(ScreenLookup::contains(right, c.point), c.inRight);
    }
}

TEST(ScreenLookup, StackedScreensShareTheirHorizontalEdgeDownwards)
{
    const QRect upper(0, -500, 800, 500);
    const QRect lower(0, 0, 800, 500);
    EXPECT_FALSE(ScreenLookup::contains(upper, {10, 0}));
    EXPECT_TRUE(ScreenLookup::contains(lower, {10, 0}));
    EXPECT_TRUE(ScreenLookup::contains(upper, {10, -500}));
}

TEST(ScreenLookup, WithoutX11ScreensHaveNoDisplayID)
{
    QScreen *primary = QGuiApplication::primaryScreen();
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(ScreenLookup::displayID(primary), std::nullopt);
    EXPECT_EQ(ScreenLookup::displayID(nullptr), std::nullopt);
    // A screen without an ID must match no number, not even 0, as it would if a missing ID were
    // treated as 0.
    EXPECT_EQ(ScreenLookup::withDisplayID(0), nullptr);
    EXPECT_EQ(ScreenLookup::withDisplayID(1), nullptr);
}

namespace {

// Monitors as the test lists them.
class ListedMonitors final : public DisplayIdentifying {
public:
    explicit ListedMonitors(std::vector<MonitorIdentity> monitors) : m_monitors(std::move(monitors)) {}
    // Returns a copy of the fixed list, so each lookup sees the same monitors in the same order.
    std::vector<MonitorIdentity> activeMonitors() const override { return m_monitors; }

private:
    std::vector<MonitorIdentity> m_monitors;
};

} // namespace

TEST(ScreenLookup, ScreensCarryTheIDOfTheInstalledSourcesMonitorOfTheSameName)
{
    QScreen *primary = QGuiApplication::primaryScreen();
    ASSERT_NE(primary, nullptr);
    ScreenLookup::setDisplayIdentifying(std::make_shared<ListedMonitors>(std::vector<MonitorIdentity>{
        {QStringLiteral("elsewhere"), 5}, {primary->name(), 7}, {primary->name(), 9}}));
    EXPECT_EQ(ScreenLookup::displayID(primary), 7u); // the first monitor of that name
    EXPECT_EQ(ScreenLookup::withDisplayID(7), primary);
    EXPECT_EQ(ScreenLookup::withDisplayID(5), nullptr); // no screen of that name
    EXPECT_EQ(ScreenLookup::displayID(nullptr), std::nullopt);

    // Without this the list would stay installed for later tests, and those expecting screens
    // without an ID would fail.
    ScreenLookup::setDisplayIdentifying(nullptr);
    EXPECT_EQ(ScreenLookup::displayID(primary), std::nullopt);
    EXPECT_EQ(ScreenLookup::withDisplayID(7), nullptr);
}

TEST(ScreenLookup, PointsResolveToTheScreenHoldingThem)
{
    QScreen *primary = QGuiApplication::primaryScreen();
    ASSERT_NE(primary, nullptr);
    const QRect geometry = primary->geometry();
    EXPECT_EQ(ScreenLookup::containing(geometry.topLeft()), primary);
    EXPECT_EQ(ScreenLookup::containing(geometry.center()), primary);
    // QRect's bottomRight is the last point inside: 800 × 600 at the origin gives (799, 599), so
    // one step down is already outside. Both null results need a setup with no other screen
    // directly below or to the left.
    EXPECT_EQ(ScreenLookup::containing(geometry.bottomRight() + QPoint(0, 1)), nullptr);
    EXPECT_EQ(ScreenLookup::containing(geometry.topLeft() - QPoint(1, 0)), nullptr);
}
