/*
 * Checks that the tray icon takes its light or dark drawing from the desktop's scheme, not from
 * Scryline's own. The first two tests ask a bare SystemTrayStatusItem what it reports; the third
 * runs the real tray item under the controller, and the last puts a fake item in its place to
 * count redraws. Both appearances are process-wide state, so each case sets them before it builds
 * the item or controller.
 */
#include "menubar/StatusItemController.h"

#include "platform/SystemTrayStatusBar.h"
#include "support/AppModelFakes.h"
#include "support/FakeStatusBar.h"
#include "ui/kit/DesktopPreferences.h"
#include "ui/kit/ScrylineTheme.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QSignalSpy>

using namespace scryline;
using test::FakeStatusBar;
using test::FakeStatusItem;

namespace {

const QColor lightResting(0x00, 0x71, 0x7C);
const QColor darkResting(0x6C, 0xD9, 0xD8);

// Redraws are posted rather than done inside the signal, and handling one event may post another,
// so a single pass might stop short. It does not wait for timers.
void drainPostedWork()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

QColor centreColour(const QIcon &icon)
{
    // 16 × 16 at a ratio of 2 asks for 32 × 32 device pixels, so (15, 15) lies next to the middle.
    // Building the QColor from the pixel drops its alpha, which lets it compare equal to the
    // opaque constants.
    return QColor(icon.pixmap(QSize(16, 16), 2.0).toImage().pixel(15, 15));
}

// Scryline's appearance and the desktop's are set per case and put back after it.
class TrayIconAppearanceTest : public ::testing::Test {
protected:
    TrayIconAppearanceTest()
    {
        fakes.store->stored.configured = true;
        fakes.permissions->granted = true;
    }
    ~TrayIconAppearanceTest() override
    {
        // The controller goes first, so that putting the appearances back does not set off a
        // redraw in it.
        controller.reset();
        ScrylineTheme::setAppearance(ScrylineAppearance::light);
        DesktopPreferences::shared().setDesktopAppearance(ScrylineAppearance::light);
    }

    void start(std::shared_ptr<ScrylineStatusBarProviding> bar)
    {
        model = fakes.makeModel();
        controller = std::make_unique<ScrylineStatusItemController>(
            *model, std::move(bar), [](AppModel &) { return new QLabel; }, fakes.clock);
        drainPostedWork();
    }

    // Destroyed in reverse order: the controller before the model it was given, the model before
    // the fakes.
    test::AppModelFakes fakes;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<ScrylineStatusItemController> controller;
};

TEST_F(TrayIconAppearanceTest, TheTrayItemIsSeenInTheDesktopsSchemeNotScrylines)
{
    struct Case {
        const char *name;
        ScrylineAppearance scryline, desktop;
    };
    // The mixed cases rule out an item that follows Scryline; "both dark" rules out one that
    // merely reports the opposite.
    const Case cases[] = {
        {"dark Scryline on a light desktop", ScrylineAppearance::dark, ScrylineAppearance::light},
        {"light Scryline on a dark desktop", ScrylineAppearance::light, ScrylineAppearance::dark},
        {"both dark", ScrylineAppearance::dark, ScrylineAppearance::dark},
    };
    for (const Case &c : cases) {
        ScrylineTheme::setAppearance(c.scryline);
        DesktopPreferences::shared().setDesktopAppearance(c.desktop);
        SystemTrayStatusItem item;
        EXPECT_EQ(item.effectiveAppearance(), c.desktop) << c.name;
    }
}

TEST_F(TrayIconAppearanceTest, TheTrayItemReportsOnlyAChangeOfTheDesktopsScheme)
{
    SystemTrayStatusItem item;
    QSignalSpy changes(&item, &ScrylineStatusItem::effectiveAppearanceChanged);
    ScrylineTheme::setAppearance(ScrylineAppearance::dark);
    // Counts as no change only because the desktop is already light when the item is built.
    DesktopPreferences::shared().setDesktopAppearance(ScrylineAppearance::light);
    EXPECT_EQ(changes.count(), 0) << "Scryline's own appearance is not the panel's";
    DesktopPreferences::shared().setDesktopAppearance(ScrylineAppearance::dark);
    EXPECT_EQ(changes.count(), 1);
    DesktopPreferences::shared().setDesktopAppearance(ScrylineAppearance::dark);
    EXPECT_EQ(changes.count(), 1) << "the same scheme again is no change";
}

TEST_F(TrayIconAppearanceTest, TheIconInTheTrayIsDrawnForTheDesktopAndRedrawnWhenItTurns)
{
    // The whole way: the desktop's scheme, the tray item, the controller's drawing.
    ScrylineTheme::setAppearance(ScrylineAppearance::dark);
    DesktopPreferences::shared().setDesktopAppearance(ScrylineAppearance::light);
    start(std::make_shared<SystemTrayStatusBar>());
    auto *tray = qobject_cast<SystemTrayStatusItem *>(controller->statusItem());
    ASSERT_TRUE(tray);
    EXPECT_EQ(centreColour(tray->trayIcon().icon()), lightResting) << "dark Scryline, light panel: the light icon";

    DesktopPreferences::shared().setDesktopAppearance(ScrylineAppearance::dark);
    drainPostedWork();
    EXPECT_EQ(centreColour(tray->trayIcon().icon()), darkResting);
}

TEST_F(TrayIconAppearanceTest, AnAppearanceChangeOfTheItemRedrawsItLater)
{
    auto bar = std::make_shared<FakeStatusBar>();
    start(bar);
    FakeStatusItem &item = *bar->current;
    // Taken after start(), so the first drawing is not counted.
    const int images = item.imageCount;
    item.changeAppearance(ScrylineAppearance::dark);
    EXPECT_EQ(item.imageCount, images) << "redrawn in a task of its own, not inside the signal";
    drainPostedWork();
    EXPECT_EQ(item.imageCount, images + 1);
    EXPECT_EQ(centreColour(item.image), darkResting);
}

} // namespace
