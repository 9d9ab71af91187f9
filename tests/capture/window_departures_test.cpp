#include "capture/WindowDepartures.h"

#include "capture/CaptureWindowHiding.h"
#include "support/FakeRepaintWatcher.h"
#include "support/ManualClock.h"
#include "support/StartedTask.h"

#include <gtest/gtest.h>

#include <QRasterWindow>

#include <memory>
#include <optional>

// Windows taken off the screen by their owner's hand (moved away, shaped to nothing)
// and hidden once their place has been drawn anew, where the window system may draw
// the place with the windows still in it.

using namespace scryline;

namespace {

const QRegion area(QRect(10, 20, 300, 200));

class WindowDeparturesTest : public ::testing::Test {
protected:
    WindowDeparturesTest() { repaints->area = area; }

    // Hands window 7 to leaveBeforeHiding(), with `stillShown` where it is given.
    bool leave(std::function<bool()> stillShown = {})
    {
        return departures.leaveBeforeHiding(
            {7}, [this] { ++moves; },
            [this] {
                ++hides;
                watchesAtHide = repaints->watchCount();
                goneAtHide = repaints->last().gone;
            },
            std::move(stillShown));
    }

    std::shared_ptr<test::FakeRepaintWatcher> repaints = std::make_shared<test::FakeRepaintWatcher>();
    test::ManualClock clock;
    WindowDepartures departures{repaints, clock};
    int moves = 0;
    int hides = 0;
    size_t watchesAtHide = 0;
    bool goneAtHide = false;
};

} // namespace

// Where the windows do not show once their place is drawn (or nobody can tell), they
// are hidden then, once, and the place is no longer waited for.
TEST_F(WindowDeparturesTest, WindowsThatNoLongerShowAreHiddenOnceTheirPlaceIsDrawn)
{
    struct Case {
        const char *name;
        std::optional<bool> stillShown;
    };
    for (const Case &each : {Case{"nobody tells", std::nullopt}, Case{"not shown", false}}) {
        SCOPED_TRACE(each.name);
        int asked = 0;
        ASSERT_TRUE(leave(each.stillShown ? std::function<bool()>([&] {
            ++asked;
            return *each.stillShown;
        })
                                          : std::function<bool()>()));
        EXPECT_EQ(moves, 1);
        EXPECT_TRUE(repaints->last().gone);
        ASSERT_EQ(departures.recent().size(), 1u);
        EXPECT_EQ(hides, 0);

        repaints->repaint();
        test::drainPostedWork();
        EXPECT_EQ(hides, 1);
        EXPECT_EQ(asked, each.stillShown ? 1 : 0);
        EXPECT_TRUE(departures.recent().empty());
        EXPECT_EQ(repaints->watchCount(), watchesAtHide);
        moves = hides = 0;
    }
}

// Where they still show, they have not left: they are hidden at once, with their place
// followed anew from before the hide, and it is waited for, all of it, until that watch
// reports it drawn. They are hidden only once.
TEST_F(WindowDeparturesTest, WindowsThatStillShowWhereTheirPlaceWasDrawnAreHiddenAndTheirPlaceFollowedOn)
{
    int asked = 0;
    ASSERT_TRUE(leave([&] {
        ++asked;
        return true;
    }));
    repaints->repaint();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(repaints->at(0).ended);
    // Until the new watch is made, all of the place still counts as not drawn.
    ASSERT_EQ(departures.recent().size(), 1u);
    EXPECT_EQ(departures.recent().front()->notYetDrawn(), area);
    EXPECT_FALSE(departures.recent().front()->drawn().isCancelled());

    test::drainPostedWork();
    // Asked again as the hiding comes round.
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(hides, 1);
    // Followed from before the hide, and told once the windows went.
    EXPECT_EQ(watchesAtHide, 2u);
    EXPECT_FALSE(goneAtHide);
    EXPECT_TRUE(repaints->last().gone);
    EXPECT_EQ(repaints->last().windows, std::vector<WId>{7});
    ASSERT_EQ(departures.recent().size(), 1u);
    repaints->last().notDrawn = QRegion(QRect(10, 20, 5, 5));
    EXPECT_EQ(departures.recent().front()->notYetDrawn(), QRegion(QRect(10, 20, 5, 5)));

    repaints->repaint();
    test::drainPostedWork();
    EXPECT_TRUE(departures.recent().empty());
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(hides, 1);
}

// A place drawn before the windows went held nothing of them: nobody is asked whether
// they still show.
TEST_F(WindowDeparturesTest, APlaceDrawnBeforeTheWindowsWentIsNotAskedAbout)
{
    int asked = 0;
    ASSERT_TRUE(departures.leaveBeforeHiding(
        {7}, [&] { repaints->repaint(); }, [&] { ++hides; },
        [&] {
            ++asked;
            return true;
        }));
    test::drainPostedWork();
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(hides, 1);
    EXPECT_EQ(repaints->watchCount(), 1u);
}

// A place forgotten for its time before the windows that still showed are followed
// anew: they were hidden then, and are not hidden again nor followed.
TEST_F(WindowDeparturesTest, WindowsStillShownAreHiddenOnceWhenTheirPlaceIsForgottenFirst)
{
    ASSERT_TRUE(leave([] { return true; }));
    repaints->repaint();
    clock.advance(WindowDepartures::defaultMemory);
    test::drainPostedWork();
    EXPECT_EQ(hides, 1);
    EXPECT_EQ(repaints->watchCount(), 1u);
    EXPECT_TRUE(departures.recent().empty());
}

// Windows that no longer show once their hiding comes round (their owner kept them on
// the screen, or the place was drawn without them after all) are not followed anew:
// their place is done with, and no capture waits for it.
TEST_F(WindowDeparturesTest, WindowsNoLongerShownWhenTheirHidingComesAreNotFollowedAnew)
{
    bool shown = true;
    ASSERT_TRUE(leave([&] { return shown; }));
    repaints->repaint();
    shown = false;
    test::drainPostedWork();
    EXPECT_EQ(repaints->watchCount(), 1u);
    EXPECT_TRUE(departures.recent().empty());
    EXPECT_EQ(hides, 1);
}

// A shown window moved beyond every monitor for its leaving: the window system has
// moved it before what is drawn counts, and it is hidden once its place is drawn if it
// still stands away then. Put back, hidden or deleted meanwhile by its owner, it is
// left alone, and its owner is told. Where the place cannot be followed, nothing is
// done.
TEST_F(WindowDeparturesTest, AWindowMovedAwayIsHiddenOnceItsPlaceIsDrawnIfItIsStillAway)
{
    const QRect place(10, 20, 300, 200);
    const QPoint away = CaptureWindowHiding::awayFromTheScreen(place.size());
    const struct {
        const char *name;
        bool followable;
        // What its owner does meanwhile.
        std::function<void(std::unique_ptr<QRasterWindow> &)> meanwhile;
        bool hidden;
        bool leftAlone;
    } cases[] = {
        {"still away", true, nullptr, true, false},
        {"put back", true, [&](auto &window) { window->setPosition(place.topLeft()); }, false, true},
        {"hidden by its owner", true, [](auto &window) { window->hide(); }, false, true},
        {"deleted", true, [](auto &window) { window.reset(); }, false, true},
        {"a place that cannot be followed", false, nullptr, false, false},
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.name);
        repaints->available = each.followable;
        // Framed by nobody, as the windows that leave this way are.
        auto window = std::make_unique<QRasterWindow>();
        window->setFlags(Qt::Tool | Qt::FramelessWindowHint);
        window->setGeometry(place);
        window->show();
        std::optional<QPoint> atRoundTrip;
        int hidden = 0;
        int leftAlone = 0;
        const bool left = departures.moveAwayBeforeHiding(
            *window, [&] { atRoundTrip = window->position(); },
            [&] {
                ++hidden;
                window->hide();
            },
            [&] { ++leftAlone; });
        EXPECT_EQ(left, each.followable);
        EXPECT_EQ(atRoundTrip, each.followable ? std::optional(away) : std::nullopt);
        EXPECT_EQ(window->position(), each.followable ? away : place.topLeft());
        if (each.followable) {
            EXPECT_TRUE(repaints->last().gone);
            EXPECT_EQ(departures.recent().size(), 1u);
        }
        if (each.meanwhile)
            each.meanwhile(window);
        repaints->repaint();
        test::drainPostedWork();
        EXPECT_EQ(hidden, each.hidden ? 1 : 0);
        EXPECT_EQ(leftAlone, each.leftAlone ? 1 : 0);
        EXPECT_TRUE(departures.recent().empty());
    }
}
