#include "platform/TrayIconCaptureHiding.h"

#include "platform/SystemTrayStatusBar.h"
#include "support/FakeRepaintWatcher.h"
#include "support/FakeWindowHider.h"
#include "support/ManualClock.h"
#include "support/StartedTask.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QRegion>

#include <memory>
#include <optional>
#include <vector>

using namespace scryline;
using namespace std::chrono_literals;
using Drawing = CaptureTrayIcon::Drawing;

namespace {

// An icon that records into the shared event list what is done to it.
class FakeTrayIcon final : public CaptureTrayIcon {
public:
    FakeTrayIcon(QStringList &events, Drawing drawing, WId window = 0)
        : m_events(events), m_drawing(drawing), m_window(window)
    {
    }

    Drawing drawing() const override { return m_drawing; }
    WId window() const override { return m_window; }
    void blankForCapture() override { m_events << QStringLiteral("blank"); }
    void showAfterCapture() override { m_events << QStringLiteral("image"); }

private:
    QStringList &m_events;
    Drawing m_drawing;
    WId m_window;
};

constexpr Duration settleTime = 300ms;

class TrayIconCaptureHidingTest : public ::testing::Test {
protected:
    TrayIconCaptureHiding &hiding()
    {
        if (!m_hiding)
            m_hiding = std::make_unique<TrayIconCaptureHiding>(std::make_shared<test::FakeWindowHider>(events),
                [this] { return icons; }, repaints, settleTime, clock);
        return *m_hiding;
    }

    QStringList events;
    std::vector<CaptureTrayIcon *> icons;
    std::shared_ptr<test::FakeRepaintWatcher> repaints = std::make_shared<test::FakeRepaintWatcher>();
    test::ManualClock clock;

private:
    std::unique_ptr<TrayIconCaptureHiding> m_hiding;
};

} // namespace

// An icon our own window draws in the tray: its place is followed from before the
// blank image is set, and the capture goes on once that place has been drawn again,
// at the latest after the settle time; our other windows leave meanwhile.
TEST_F(TrayIconCaptureHidingTest, AnEmbeddedIconIsBlankAndTheCaptureWaitsUntilItsPlaceIsDrawn)
{
    for (const bool drawn : {true, false}) {
        SCOPED_TRACE(drawn ? "drawn" : "never drawn");
        events.clear();
        FakeTrayIcon icon(events, Drawing::ownWindow, 0x4200021);
        icons = {&icon};

        const auto hidden = test::startTask(hiding().hideForCapture());
        EXPECT_EQ(events, (QStringList{QStringLiteral("blank"), QStringLiteral("hide")}));
        ASSERT_EQ(repaints->watchCount(), drawn ? 1u : 2u);
        EXPECT_EQ(repaints->last().windows, std::vector<WId>{0x4200021});
        EXPECT_TRUE(repaints->last().gone) << "the blank image's drawing must count";
        clock.advance(settleTime - 1ms);
        EXPECT_FALSE(hidden->done);
        if (drawn)
            repaints->repaint();
        else
            clock.advance(1ms);
        test::drainPostedWork();
        EXPECT_TRUE(hidden->done);

        hiding().showAgain();
        EXPECT_EQ(events,
            (QStringList{QStringLiteral("blank"), QStringLiteral("hide"), QStringLiteral("image"), QStringLiteral("show")}));
        EXPECT_TRUE(repaints->last().ended);
    }
}

// Where the wait runs out, the capture paints over what may still show of our windows:
// the icon's place not yet drawn blank, and what our other windows left not drawn
// again. Once the blank icon is drawn only the others' part is left. Where our windows
// stood, the icon's place among them, is told either way.
TEST_F(TrayIconCaptureHidingTest, WhatIsNotDrawnAgainIsTheIconsPlaceAndTheOthers)
{
    const QRegion iconPlace(1500, 0, 24, 24);
    const QRegion othersPlace(0, 0, 400, 300);
    repaints->area = iconPlace;
    const struct {
        const char *name;
        bool iconDrawn;
        std::optional<QRegion> others;
        std::optional<QRegion> expected;
    } cases[] = {
        {"all drawn", true, std::nullopt, std::nullopt},
        {"icon not drawn", false, std::nullopt, QRegion(1500, 0, 24, 24)},
        {"others not drawn", true, QRegion(10, 10, 300, 200), QRegion(10, 10, 300, 200)},
        {"neither drawn", false, QRegion(10, 10, 300, 200), QRegion(10, 10, 300, 200) + QRegion(1500, 0, 24, 24)},
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.name);
        auto others = std::make_shared<test::FakeWindowHider>(events);
        others->notDrawn = each.others;
        others->area = othersPlace;
        TrayIconCaptureHiding tray(others, [this] { return icons; }, repaints, settleTime, clock);
        FakeTrayIcon icon(events, Drawing::ownWindow, 0x4200021);
        icons = {&icon};

        EXPECT_EQ(tray.notDrawnAgain(), std::nullopt) << "asked outside a capture";
        const auto hidden = test::startTask(tray.hideForCapture());
        repaints->last().notDrawn = iconPlace;
        if (each.iconDrawn)
            repaints->repaint();
        else
            clock.advance(settleTime);
        test::drainPostedWork();
        ASSERT_TRUE(hidden->done);
        EXPECT_EQ(tray.notDrawnAgain(), each.expected);
        EXPECT_EQ(tray.windowsArea(), othersPlace + iconPlace);
        tray.showAgain();
        EXPECT_EQ(tray.notDrawnAgain(), std::nullopt);
        EXPECT_EQ(tray.windowsArea(), QRegion());
    }
}

// Where the tray host draws the icon, nothing tells when it has drawn the blank image:
// the capture gives it the host's redraw time. Without a tray there is nothing to wait for.
TEST_F(TrayIconCaptureHidingTest, AnIconTheHostDrawsIsGivenItsRedrawTimeAndNoIconNoWait)
{
    FakeTrayIcon hosted(events, Drawing::trayHost);
    icons = {&hosted};
    auto hidden = test::startTask(hiding().hideForCapture());
    EXPECT_EQ(events, (QStringList{QStringLiteral("blank"), QStringLiteral("hide")}));
    EXPECT_EQ(repaints->watchCount(), 0u);
    clock.advance(TrayIconCaptureHiding::trayHostRedrawTime - 1ms);
    EXPECT_FALSE(hidden->done);
    clock.advance(1ms);
    EXPECT_TRUE(hidden->done);
    hiding().showAgain();
    EXPECT_EQ(events.mid(2), (QStringList{QStringLiteral("image"), QStringLiteral("show")}));

    events.clear();
    FakeTrayIcon nowhere(events, Drawing::nowhere);
    icons = {&nowhere};
    hidden = test::startTask(hiding().hideForCapture());
    EXPECT_TRUE(hidden->done);
    hiding().showAgain();
    EXPECT_EQ(events, (QStringList{QStringLiteral("hide"), QStringLiteral("show")}));
}

// A capture within one under way (a run's head keeps our windows away until its frame
// is taken) waits for the outer one's drawing too, and the icon's image comes back with
// the outermost; an icon gone meanwhile is left alone.
TEST_F(TrayIconCaptureHidingTest, NestedCapturesBlankOnceAndShowTheImageAfterTheLast)
{
    FakeTrayIcon icon(events, Drawing::ownWindow, 7);
    auto gone = std::make_unique<FakeTrayIcon>(events, Drawing::ownWindow, 8);
    icons = {&icon, gone.get()};
    const auto outer = test::startTask(hiding().hideForCapture());
    const auto inner = test::startTask(hiding().hideForCapture());
    EXPECT_EQ(events.count(QStringLiteral("blank")), 2);
    EXPECT_EQ(repaints->watchCount(), 1u);
    EXPECT_FALSE(inner->done);
    repaints->repaint();
    test::drainPostedWork();
    EXPECT_TRUE(outer->done);
    EXPECT_TRUE(inner->done);

    icons = {&icon};
    gone.reset();
    hiding().showAgain();
    EXPECT_EQ(events.count(QStringLiteral("image")), 0);
    hiding().showAgain();
    EXPECT_EQ(events.count(QStringLiteral("image")), 1);
}

// Every part of a capture ends one bound after the outermost capture began (a run's
// head takes our windows away before its own capture starts): a capture nested later
// waits only for what is left of that bound, and not at all once it has run out.
TEST_F(TrayIconCaptureHidingTest, ANestedCaptureEndsWithTheOutermostOnesBound)
{
    const struct {
        const char *name;
        Drawing drawing;
        Duration bound;
        Duration nestedAt;
    } cases[] = {
        {"our window draws the icon", Drawing::ownWindow, settleTime, 200ms},
        {"the tray host draws it", Drawing::trayHost, TrayIconCaptureHiding::trayHostRedrawTime, 60ms},
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.name);
        FakeTrayIcon icon(events, each.drawing, 0x4200021);
        icons = {&icon};
        TrayIconCaptureHiding tray(
            std::make_shared<test::FakeWindowHider>(events), [this] { return icons; }, repaints, settleTime, clock);

        const auto head = test::startTask(tray.hideForCapture());
        clock.advance(each.nestedAt);
        const auto nested = test::startTask(tray.hideForCapture());
        clock.advance(each.bound - each.nestedAt - 1ms);
        EXPECT_FALSE(nested->done);
        clock.advance(1ms);
        EXPECT_TRUE(nested->done) << "waited a bound of its own";
        EXPECT_TRUE(head->done);
        tray.showAgain();

        clock.advance(each.bound);
        const auto late = test::startTask(tray.hideForCapture());
        EXPECT_TRUE(late->done) << "waited again once the bound had run out";
        tray.showAgain();
        tray.showAgain();
    }
}

// The tray item itself: while a capture blanks it, the images the icon's animation sets
// wait, and the last of them shows once the outermost capture is over. Nothing is shown
// of a blank image.
TEST(SystemTrayStatusItemCapture, ImagesSetWhileBlankShowAfterTheCapture)
{
    const auto image = [](QColor colour) {
        QPixmap pixmap(22, 22);
        pixmap.fill(colour);
        return QIcon(pixmap);
    };
    SystemTrayStatusItem item;
    const auto shown = [&item] { return item.trayIcon().icon().pixmap(22, 22).toImage().pixelColor(11, 11); };
    ASSERT_EQ(SystemTrayStatusItem::all(), std::vector<CaptureTrayIcon *>{&item});
    item.setImage(image(Qt::red));
    EXPECT_EQ(shown(), QColor(Qt::red));

    item.blankForCapture();
    EXPECT_EQ(shown().alpha(), 0);
    item.blankForCapture();
    item.setImage(image(Qt::green));
    EXPECT_EQ(shown().alpha(), 0);
    item.showAfterCapture();
    EXPECT_EQ(shown().alpha(), 0) << "a capture is still under way";
    item.showAfterCapture();
    EXPECT_EQ(shown(), QColor(Qt::green));
    item.showAfterCapture();
    EXPECT_EQ(shown(), QColor(Qt::green)) << "an unbalanced call changes nothing";
}

// The tray's painting keeps a copy of every image it is given in the toolkit's pixmap
// cache: one blank image serves every capture of the same sizes, or each capture would
// leave one more behind.
TEST(SystemTrayStatusItemCapture, OneBlankImageServesEveryCaptureOfTheSameSizes)
{
    const auto image = [](QColor colour, QSize size) {
        QPixmap pixmap(size);
        pixmap.fill(colour);
        return QIcon(pixmap);
    };
    SystemTrayStatusItem item;
    const auto blankShownByACapture = [&item] {
        item.blankForCapture();
        const QIcon shown = item.trayIcon().icon();
        item.showAfterCapture();
        return shown;
    };
    item.setImage(image(Qt::red, QSize(22, 22)));
    const QIcon first = blankShownByACapture();
    EXPECT_EQ(blankShownByACapture().cacheKey(), first.cacheKey()) << "a blank image made anew for a capture";
    item.setImage(image(Qt::green, QSize(22, 22)));
    EXPECT_EQ(blankShownByACapture().cacheKey(), first.cacheKey()) << "an image of the same sizes needs no new blank";

    item.setImage(image(Qt::blue, QSize(32, 32)));
    const QIcon larger = blankShownByACapture();
    EXPECT_EQ(larger.availableSizes(), QList<QSize>{QSize(32, 32)}) << "the blank has the image's sizes";
    EXPECT_EQ(larger.pixmap(32, 32).toImage().pixelColor(16, 16).alpha(), 0);
}

TEST(SystemTrayStatusItemCapture, OnlyLiveItemsAreListed)
{
    auto item = std::make_unique<SystemTrayStatusItem>();
    EXPECT_EQ(SystemTrayStatusItem::all().size(), 1u);
    item.reset();
    EXPECT_TRUE(SystemTrayStatusItem::all().empty());
}
