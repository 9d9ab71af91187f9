/*
 * Drives the status item controller with a fake status bar and a fake clock, and checks the icon,
 * its animation, the menu and the popover. The controller acts on model changes through posted
 * events, so the helpers that change something drain the event loop before a test looks at the
 * result. Animation steps are sleeps on the fake clock and move when a test advances it.
 * PopoverHostTest builds on the first fixture with content that records keys and a window system
 * whose withdrawal stays pending until the test releases it. The hooks in MenuBarPopoverActions
 * are shared by the whole process, so the closing tests check that they are empty again.
 */
#include "menubar/StatusItemController.h"

#include "base/Log.h"
#include "menubar/MenuBarPopoverView.h"
#include "support/AppModelFakes.h"
#include "support/FakeStatusBar.h"
#include "support/FakeWindowLeaving.h"
#include "support/FieldAndButtonWindow.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

using namespace scryline;
using namespace std::chrono_literals;
using test::FakeStatusBar;
using test::FakeStatusItem;

namespace {

// Handling one event may post the next, so a single pass could stop halfway through a change. The
// count is fixed, so this also returns when something keeps posting.
void drainPostedWork()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Pixel 15 of the 32-pixel bitmap is at 7.5 points, which the pupil covers and, when paused, the
// bar, so it has the state's colour either way.
QColor centreColour(const FakeStatusItem &item)
{
    return QColor(item.bitmap(32).pixel(15, 15));
}

// Holds a model and a controller wired to fakes. Nothing exists until start() runs, so a test that
// needs other stored settings or permissions changes the fakes before that call.
class StatusItemControllerTest : public ::testing::Test {
protected:
    StatusItemControllerTest()
    {
        // Setup finished and screen access granted make resting the starting state; without the
        // access the icon would show paused.
        fakes.store->stored.configured = true;
        fakes.permissions->granted = true;
    }

    void start()
    {
        model = fakes.makeModel();
        // A plain label stands in for the popover's view, as the tests of this fixture look at
        // whether the popover is shown and not at what is in it.
        controller = std::make_unique<ScrylineStatusItemController>(
            *model, bar, [](AppModel &) { return new QLabel(QStringLiteral("popover")); }, fakes.clock);
        drainPostedWork();
    }

    void changeSettings(const std::function<void(AppSettings &)> &edit)
    {
        // Works on a copy of the current settings, so fields that the edit leaves alone keep their
        // values.
        AppSettings settings = model->settings();
        edit(settings);
        model->updateSettings(settings);
        drainPostedWork();
    }

    void setState(AnalysisState state)
    {
        model->setStateForTesting(state);
        drainPostedWork();
    }

    // The radius after each remaining step of a running animation.
    std::vector<double> runAnimation()
    {
        std::vector<double> radii;
        // Each 16 ms lets one step finish, and that step draws and sleeps again, until none is
        // pending. Any other sleep on this clock would keep the loop going, so it suits tests
        // where the animation is the one sleeper. The step drawn at the start of a transition is
        // not in the result.
        while (fakes.clock.pendingSleeps() > 0) {
            fakes.clock.advance(16ms);
            drainPostedWork();
            radii.push_back(controller->currentPupilRadius());
        }
        return radii;
    }

    // Needs an item to be in the bar; after a removal, check bar->current first.
    FakeStatusItem &item() { return *bar->current; }

    QStringList menuRows()
    {
        QStringList rows;
        for (QAction *action : controller->secondaryMenu().actions())
            rows << (action->isSeparator() ? QStringLiteral("---")
                                           : action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (off)")));
        return rows;
    }

    QAction *menuAction(const QString &title)
    {
        // Compares the full title and gives nullptr when no row has it. Rows are rebuilt as the
        // model changes, so look an action up anew instead of keeping the pointer.
        for (QAction *action : controller->secondaryMenu().actions())
            if (action->text() == title)
                return action;
        return nullptr;
    }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // controller goes before the model it refers to, and both go before the fakes and the clock.
    LogRecorder recorder;
    test::AppModelFakes fakes;
    std::shared_ptr<FakeStatusBar> bar = std::make_shared<FakeStatusBar>();
    std::unique_ptr<AppModel> model;
    std::unique_ptr<ScrylineStatusItemController> controller;
};

TEST_F(StatusItemControllerTest, FirstShowDrawsTheCurrentStateAtOnce)
{
    fakes.store->stored.paused = false;
    start();
    ASSERT_TRUE(bar->current);
    EXPECT_EQ(bar->created, 1);
    EXPECT_EQ(controller->displayedState(), ScrylineDisplayState::resting);
    EXPECT_EQ(controller->currentPupilRadius(), 5.8);
    EXPECT_EQ(item().toolTip, QString::fromUtf8("Scryline \u2014 Resting"));
    EXPECT_EQ(centreColour(item()), QColor(0x00, 0x71, 0x7C));
    EXPECT_EQ(fakes.clock.pendingSleeps(), 0u) << "no animation on the first show";
}

TEST_F(StatusItemControllerTest, CapturingAnimatesThePupilInElevenEasedSteps)
{
    start();
    // The first show has already set an image, so the steps are counted from here.
    const int imagesBefore = item().imageCount;
    setState(AnalysisState::capturing);
    EXPECT_EQ(item().toolTip, QString::fromUtf8("Scryline \u2014 Capturing"));
    EXPECT_NEAR(controller->currentPupilRadius(), 6.596, 1e-3) << "the first step is drawn at once";
    // Steps 2 to 11 of a cubic ease-out from 5.8 to 9.0: step n is 5.8 + 3.2 * (1 - (1 - n/11)^3).
    // Step 1, checked above, gives 5.8 + 3.2 * 0.2487 = 6.596, and step 2 gives 5.8 + 3.2 * 0.4523
    // = 7.247.
    const std::vector<double> expected = {7.247, 7.769, 8.175, 8.481, 8.699, 8.846, 8.935, 8.981, 8.998, 9.0};
    const std::vector<double> radii = runAnimation();
    ASSERT_EQ(radii.size(), expected.size());
    for (size_t i = 0; i < radii.size(); ++i)
        EXPECT_NEAR(radii[i], expected[i], 1e-3) << "step " << i + 2;
    EXPECT_EQ(controller->currentPupilRadius(), 9.0);
    EXPECT_EQ(item().imageCount - imagesBefore, 11);
    EXPECT_EQ(centreColour(item()), QColor(0x00, 0x8C, 0x4E));

    // Analysing stays capturing: the state is re-applied without a new animation.
    const int imagesAtTarget = item().imageCount;
    setState(AnalysisState::analyzing);
    EXPECT_EQ(fakes.clock.pendingSleeps(), 0u);
    EXPECT_EQ(item().imageCount, imagesAtTarget + 1);
}

TEST_F(StatusItemControllerTest, ANewTransitionCancelsTheAnimationAndContinuesFromTheDrawnRadius)
{
    start();
    setState(AnalysisState::capturing);
    // The first step was drawn at once, so two advances bring the animation to step 3, radius
    // 7.769.
    fakes.clock.advance(16ms);
    fakes.clock.advance(16ms);
    drainPostedWork();
    const double reached = controller->currentPupilRadius();
    ASSERT_NEAR(reached, 7.769, 1e-3);

    setState(AnalysisState::showingResult);
    EXPECT_EQ(controller->displayedState(), ScrylineDisplayState::resting);
    // The new ease starts from the radius on screen and not from 9.0, so the pupil does not jump:
    // 7.769 + (5.8 - 7.769) * 0.2487 is about 7.279.
    const double firstStep = reached + (5.8 - reached) * (1 - std::pow(10.0 / 11.0, 3));
    EXPECT_NEAR(controller->currentPupilRadius(), firstStep, 1e-9);
    const std::vector<double> radii = runAnimation();
    EXPECT_EQ(radii.size(), 10u) << "one animation, the old one gone";
    EXPECT_EQ(controller->currentPupilRadius(), 5.8);
}

TEST_F(StatusItemControllerTest, PausingShowsAtOnceAndResumingDoesNotAnimate)
{
    start();
    setState(AnalysisState::capturing);
    fakes.clock.advance(16ms);
    drainPostedWork();

    model->togglePaused();
    drainPostedWork();
    EXPECT_EQ(controller->displayedState(), ScrylineDisplayState::paused);
    // The bar has no pupil, yet the radius goes back to the resting one. That is why resuming
    // further down has nothing to animate.
    EXPECT_EQ(controller->currentPupilRadius(), 5.8);
    EXPECT_EQ(item().toolTip, QString::fromUtf8("Scryline \u2014 Paused"));
    EXPECT_EQ(centreColour(item()), ScrylineTheme::textSecondary().light);
    const int images = item().imageCount;
    // Longer than the 160 ms that the ten later steps take, so a step that had survived the pause
    // would have drawn by now.
    fakes.clock.advance(200ms);
    drainPostedWork();
    EXPECT_EQ(item().imageCount, images) << "the cancelled animation drew on";

    // Ends the capture while still paused, so that resuming leads to resting.
    setState(AnalysisState::idle);
    model->togglePaused();
    drainPostedWork();
    EXPECT_EQ(controller->displayedState(), ScrylineDisplayState::resting);
    EXPECT_EQ(fakes.clock.pendingSleeps(), 0u) << "the radius is already the resting one";
}

TEST_F(StatusItemControllerTest, LosingScreenAccessShowsPaused)
{
    start();
    // Paused is shown for missing screen access as well as for the user's own pause. The change of
    // permission is noticed when the model refreshes.
    fakes.permissions->granted = false;
    model->refreshSystemState();
    drainPostedWork();
    EXPECT_EQ(controller->displayedState(), ScrylineDisplayState::paused);
    EXPECT_EQ(item().toolTip, QString::fromUtf8("Scryline \u2014 Paused"));
}

TEST_F(StatusItemControllerTest, TheItemFollowsShowInMenuBar)
{
    fakes.store->stored.showInMenuBar = false;
    start();
    EXPECT_EQ(bar->created, 0);
    EXPECT_EQ(controller->displayedState(), std::nullopt);

    // Changes the state while there is no item, so the item created next has to take its state
    // from the model and not from a transition it saw.
    setState(AnalysisState::capturing);
    changeSettings([](AppSettings &s) { s.showInMenuBar = true; });
    ASSERT_TRUE(bar->current);
    EXPECT_EQ(controller->displayedState(), ScrylineDisplayState::capturing);
    EXPECT_EQ(controller->currentPupilRadius(), 9.0) << "a new item is drawn at its final radius";
    EXPECT_EQ(fakes.clock.pendingSleeps(), 0u);

    // Hiding with the popover open closes the popover; the popover object stays.
    item().click();
    ASSERT_TRUE(controller->isPopoverShown());
    MenuBarPopoverWindow *popover = controller->popover();
    // A QPointer turns null when the object is deleted, which is how the release of the item is
    // seen further down.
    QPointer<FakeStatusItem> first = bar->current;
    changeSettings([](AppSettings &s) { s.showInMenuBar = false; });
    EXPECT_EQ(bar->removals, 1);
    EXPECT_FALSE(controller->isPopoverShown());
    EXPECT_FALSE(MenuBarPopoverActions::dismiss);
    EXPECT_EQ(controller->popover(), popover);

    setState(AnalysisState::idle);
    changeSettings([](AppSettings &s) { s.showInMenuBar = true; });
    EXPECT_EQ(bar->created, 2);
    EXPECT_EQ(controller->displayedState(), ScrylineDisplayState::resting);
    EXPECT_EQ(fakes.clock.pendingSleeps(), 0u) << "shown again without animation";
    // processEvents() outside a running event loop leaves deferred deletions waiting, so they are
    // delivered here by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first) << "the removed item is released";

    // The next click reopens the same popover.
    item().click();
    EXPECT_TRUE(controller->isPopoverShown());
    EXPECT_EQ(controller->popover(), popover);
    controller->closePopover();
}

TEST_F(StatusItemControllerTest, ChangesAreActedOnLaterWithTheValueTheyCarried)
{
    start();
    // Calls the model directly, because setState() drains the event loop and would hide whether
    // the controller had acted at once.
    model->setStateForTesting(AnalysisState::capturing);
    EXPECT_EQ(controller->displayedState(), ScrylineDisplayState::resting) << "acted on at once";
    model->setStateForTesting(AnalysisState::idle);
    model->setStateForTesting(AnalysisState::capturing);
    drainPostedWork();
    // Three synchronisations in order: capturing, resting, capturing.
    EXPECT_EQ(controller->displayedState(), ScrylineDisplayState::capturing);
}

TEST_F(StatusItemControllerTest, APaletteChangeRedrawsForTheItemsAppearance)
{
    start();
    const int images = item().imageCount;
    // Changing the fake's appearance tells the controller nothing. The palette event sent to the
    // application is what makes it ask the item again and draw once more.
    item().appearance = ScrylineAppearance::dark;
    QEvent change(QEvent::ApplicationPaletteChange);
    QCoreApplication::sendEvent(qApp, &change);
    drainPostedWork();
    EXPECT_EQ(item().imageCount, images + 1);
    EXPECT_EQ(centreColour(item()), QColor(0x6C, 0xD9, 0xD8));
}

TEST_F(StatusItemControllerTest, AfterInvalidateNothingReacts)
{
    start();
    QPointer<FakeStatusItem> shown = bar->current;
    controller->invalidate();
    EXPECT_EQ(bar->removals, 1);
    // The removed item still exists here, since its deletion is deferred and those events have not
    // been delivered.
    EXPECT_TRUE(shown && shown->removed);
    model->togglePaused();
    setState(AnalysisState::capturing);
    EXPECT_EQ(bar->created, 1);
    EXPECT_EQ(controller->displayedState(), std::nullopt);
    QEvent change(QEvent::ApplicationPaletteChange);
    QCoreApplication::sendEvent(qApp, &change);
    drainPostedWork();
}

TEST_F(StatusItemControllerTest, MenuRowsFollowTheSettingsAndTheLastResult)
{
    start();
    EXPECT_EQ(menuRows(), (QStringList{"Analyze Current Display", "Pause Scryline", "---",
                              "Preset: Screen Summary (off)", "Activation: Bottom Right Corner (off)", "---",
                              QString::fromUtf8("Settings\u2026"), "Show Test Overlay", "Copy Last Result (off)",
                              "Show Last Result Again (off)", "Run Diagnostics", "---", "Quit Scryline"}));

    // These cases build the menu state straight from settings, without a controller or a menu, so
    // each combination needs no event loop.
    struct Case {
        const char *name;
        std::function<void(AppSettings &)> edit;
        bool analyzeEnabled;
        const char *pauseTitle;
        const char *presetTitle;
        const char *activationTitle;
    };
    const Case cases[] = {
        {"setup not finished", [](AppSettings &s) { s.configured = false; }, false, "Pause Scryline",
            "Preset: Screen Summary", "Activation: Bottom Right Corner"},
        {"paused", [](AppSettings &s) { s.paused = true; }, false, "Resume Scryline", "Preset: Screen Summary",
            "Activation: Bottom Right Corner"},
        {"shortcut", [](AppSettings &s) {
             s.activationMode = ActivationMode::hotkey;
             // Command is written as Super, the key is put in capitals and a modifier that is off
             // is left out, which gives Super+Ctrl+Shift+K.
             s.hotKey = HotKey{.command = true, .option = false, .control = true, .shift = true, .key = "k"};
             s.preset = Preset::mcq;
         }, true, "Pause Scryline", "Preset: Multiple Choice", "Activation: Super+Ctrl+Shift+K"},
        {"corner", [](AppSettings &s) {
             s.corner = ScreenCorner::topRight;
             s.preset = Preset::leetCode;
         }, true, "Pause Scryline", "Preset: LeetCode", "Activation: Top Right Corner"},
    };
    const AppSettings base = model->settings();
    for (const Case &c : cases) {
        // A fresh copy for each case, so an edit does not carry over into the next one.
        AppSettings settings = base;
        c.edit(settings);
        const ScrylineStatusMenuState state(settings, false);
        EXPECT_EQ(state.analyzeEnabled, c.analyzeEnabled) << c.name;
        EXPECT_EQ(state.pauseTitle, QString::fromLatin1(c.pauseTitle)) << c.name;
        EXPECT_EQ(state.presetTitle, QString::fromLatin1(c.presetTitle)) << c.name;
        EXPECT_EQ(state.activationTitle, QString::fromLatin1(c.activationTitle)) << c.name;
    }

    // Every settings change rebuilds the menu while the item is shown.
    model->togglePaused();
    drainPostedWork();
    EXPECT_EQ(menuRows().mid(0, 2), (QStringList{"Analyze Current Display (off)", "Resume Scryline"}));

    // A result arrives without a sync: the menu is rebuilt when it is about to show.
    model->setLastAnalysisForTesting(LastAnalysis{QStringLiteral("B"), ResultKind::choice, {}, {}, {}});
    // Still off after the result has arrived, which shows that the rebuild comes from the signal
    // emitted next.
    ASSERT_EQ(menuAction("Copy Last Result")->isEnabled(), false);
    emit controller->secondaryMenu().aboutToShow();
    EXPECT_TRUE(menuAction("Copy Last Result")->isEnabled());
    EXPECT_TRUE(menuAction("Show Last Result Again")->isEnabled());
}

TEST_F(StatusItemControllerTest, MenuCommandsReachTheModel)
{
    start();
    // trigger() does nothing on a disabled action, so these commands also show that their rows are
    // enabled.
    menuAction(QString::fromUtf8("Settings\u2026"))->trigger();
    EXPECT_EQ(fakes.window->shown, (std::vector<SettingsDestination>{SettingsDestination::general}));
    menuAction("Pause Scryline")->trigger();
    EXPECT_TRUE(model->settings().paused);
    menuAction("Quit Scryline")->trigger();
    EXPECT_EQ(fakes.quits, 1);
}

TEST_F(StatusItemControllerTest, ClicksOpenThePopoverOrTheMenu)
{
    start();
    // Gives the popover a known icon to open under, near the top of the screen.
    item().place = QRect(1500, 0, 24, 24);

    item().click();
    ASSERT_TRUE(controller->isPopoverShown());
    EXPECT_TRUE(MenuBarPopoverActions::dismiss);
    EXPECT_EQ(recorder.messages(QStringLiteral("lifecycle")).count(QStringLiteral("Menu bar popover opened")), 1);
    item().click();
    EXPECT_FALSE(controller->isPopoverShown()) << "a click while open closes it";
    EXPECT_FALSE(MenuBarPopoverActions::dismiss);

    struct Case {
        const char *name;
        bool secondary;
        bool control;
    };
    // A secondary click and a primary click with Control both stand for the menu. The popover is
    // opened first in each case, so the menu also has to close it.
    for (const Case &c : {Case{"context click", true, false}, Case{"Control-click", false, true}}) {
        item().click();
        ASSERT_TRUE(controller->isPopoverShown());
        const int popUps = item().menuPopUps;
        item().click(c.secondary, c.control);
        EXPECT_EQ(item().menuPopUps, popUps + 1) << c.name;
        EXPECT_EQ(item().poppedUpMenu, &controller->secondaryMenu()) << c.name;
        EXPECT_FALSE(controller->isPopoverShown()) << c.name << " leaves the popover open";
    }
}

// A stand-in for the popover's view: it records the keys that reach it.
class KeyRecordingContent final : public QWidget {
public:
    KeyRecordingContent() { setFixedSize(320, 200); }
    QList<int> keys;

protected:
    // Not calling the base class leaves the event accepted, so a recorded key stops here and does
    // not travel on to the popover.
    void keyPressEvent(QKeyEvent *event) override { keys << event->key(); }
};

// A window system whose withdrawal the test finishes by hand.
class HeldWindowing final : public PopoverWindowing {
public:
    explicit HeldWindowing(Clock &clock) : m_clock(clock) {}
    int withdrawals = 0;
    // Whether the window was still visible when withdraw() was called, as opposed to being asked
    // after it had gone.
    bool shownWhenAsked = false;
    int openings = 0;
    // Cancelling this token ends the withdrawal in progress. A cancelled token stays cancelled, so
    // a test that holds another one puts a new token here first.
    CancelToken release;

    QCoro::Task<void> withdraw(QWindow *window, std::function<void()> hide) override
    {
        ++withdrawals;
        // Read before hide() runs, as hiding would make it false in every case.
        shownWhenAsked = window && window->isVisible();
        hide();
        Clock &clock = m_clock;
        // The copy ties this withdrawal to the token it began with, even if the test puts a new
        // one in release while it waits.
        const CancelToken held = release;
        try {
            // The fake clock is not moved an hour by these tests, so the sleep ends through the
            // token. Its exception is caught, so the caller sees a withdrawal that finished
            // normally and goes on.
            QCoro::Task<void> holding = clock.sleep(std::chrono::hours(1), held);
            co_await std::move(holding);
        } catch (const CancellationError &) {
            // Released.
        }
    }
    // Counts real openings; a popover that is merely made visible again must not add to it.
    void popoverWillOpen() override { ++openings; }
    void activateOther() { emit otherApplicationActivated(); }

private:
    Clock &m_clock;
};

// Replaces start() with startWithContent(), which hands the controller content that records keys
// and the held window system. A test uses one or the other.
class PopoverHostTest : public StatusItemControllerTest {
protected:
    void startWithContent()
    {
        model = fakes.makeModel();
        controller = std::make_unique<ScrylineStatusItemController>(
            *model, bar,
            [this](AppModel &) {
                // The controller asks for the content through this factory, so the pointer is null
                // until then, and a QPointer becomes null again if the widget is deleted.
                content = new KeyRecordingContent;
                return content.data();
            },
            fakes.clock);
        controller->setPopoverWindowing(windowing);
        drainPostedWork();
    }

    // The popover has to be closed or on its way out, since a click on the icon while it is open
    // closes it.
    void open()
    {
        item().click();
        ASSERT_TRUE(controller->isPopoverShown());
    }

    // Opens the Preset list as its trigger would; a commit records the chosen index.
    void openPresetList()
    {
        // Both callbacks leave the model alone: the one in the spec is empty and the one given to
        // toggle() notes the index. Expects no list to be open, because toggle() is used here to
        // open one.
        const PopoverDropdownSpec spec = presetDropdownSpec(model->settings(), [](const auto &) {});
        controller->popoverDropdowns().toggle(spec, [this](int index) { committed << index; });
        ASSERT_TRUE(controller->popoverDropdowns().open());
    }

    // What every way of closing must leave behind: no popover, no monitors, no hooks and no list.
    // The path appears in the failure message, since the cases of a table share these lines.
    void expectCleanedUp(const char *path)
    {
        EXPECT_FALSE(controller->isPopoverShown()) << path;
        EXPECT_FALSE(controller->popoverMonitorsInstalled()) << path;
        EXPECT_FALSE(MenuBarPopoverActions::dismiss) << path;
        EXPECT_FALSE(MenuBarPopoverActions::dismissRestoringFocus) << path;
        EXPECT_FALSE(MenuBarPopoverActions::handleDropdownKey) << path;
        EXPECT_FALSE(controller->popoverDropdowns().open()) << path << " left a list open";
    }

    // Counts the log line for a manual request since the recorder was last cleared, so it shows
    // that an analysis was asked for, whatever became of it.
    int analysesRequested()
    {
        return int(recorder.messages(QStringLiteral("lifecycle")).count(QStringLiteral("Manual analysis requested")));
    }

    std::shared_ptr<HeldWindowing> windowing = std::make_shared<HeldWindowing>(fakes.clock);
    QPointer<KeyRecordingContent> content;
    QList<int> committed;
};

TEST_F(PopoverHostTest, TheViewsAnalyseWaitsForTheWindowSystemAndOneWindowServesEveryOpening)
{
    fakes.displays->underPointer = std::nullopt; // the analysis ends at once, with its error
    model = fakes.makeModel();
    // With no factory given, the controller creates the real MenuBarPopoverView.
    controller = std::make_unique<ScrylineStatusItemController>(*model, bar, nullptr, fakes.clock);
    controller->setPopoverWindowing(windowing);
    drainPostedWork();
    open();
    auto *view = qobject_cast<MenuBarPopoverView *>(controller->popover()->content());
    ASSERT_TRUE(view) << "the popover shows its view";
    EXPECT_EQ(controller->popover()->width(), 320);
    MenuBarPopoverWindow *popover = controller->popover();
    controller->closePopover();
    open();
    EXPECT_EQ(controller->popover(), popover);

    view->findChild<QAbstractButton *>(QStringLiteral("menuBarAnalyzeButton"))->click();
    EXPECT_FALSE(controller->isPopoverShown());
    EXPECT_EQ(windowing->withdrawals, 1);
    EXPECT_TRUE(windowing->shownWhenAsked);
    // Even with the posted work done, nothing may start: withdraw() has hidden the window but has
    // not finished, and the analysis waits for it to finish.
    drainPostedWork();
    EXPECT_EQ(analysesRequested(), 0) << "the analysis started before the popover was off the screen";
    windowing->release.cancel();
    drainPostedWork();
    EXPECT_EQ(analysesRequested(), 1);
}

TEST_F(PopoverHostTest, KeysGoToAnOpenListFirst)
{
    startWithContent();
    open();
    struct Case {
        // reachesView says whether the content sees the key. An open list takes the keys it uses
        // and lets a letter through. Without a list, Down and Return go to the view, while Escape
        // closes the popover and is not passed on.
        const char *name;
        int key;
        bool listOpen;
        bool reachesView;
        bool popoverStays;
    };
    const Case cases[] = {
        {"Escape with a list", Qt::Key_Escape, true, false, true},
        {"Down with a list", Qt::Key_Down, true, false, true},
        {"Up with a list", Qt::Key_Up, true, false, true},
        {"Home with a list", Qt::Key_Home, true, false, true},
        {"End with a list", Qt::Key_End, true, false, true},
        {"Return with a list", Qt::Key_Return, true, false, true},
        {"Space with a list", Qt::Key_Space, true, false, true},
        {"a letter with a list", Qt::Key_A, true, true, true},
        {"Down without a list", Qt::Key_Down, false, true, true},
        {"Return without a list", Qt::Key_Return, false, true, true},
        {"Escape without a list", Qt::Key_Escape, false, false, false},
    };
    for (const Case &c : cases) {
        // A case may have closed the popover or left its list open, so both are put back to a
        // known state before the next key.
        if (!controller->isPopoverShown())
            open();
        controller->popoverDropdowns().closeImmediately();
        if (c.listOpen)
            openPresetList();
        content->keys.clear();
        QTest::keyClick(content, Qt::Key(c.key));
        EXPECT_EQ(content->keys.contains(c.key), c.reachesView) << c.name;
        EXPECT_EQ(controller->isPopoverShown(), c.popoverStays) << c.name;
    }

    // The list's keys move and choose: End then Return picks the last preset.
    if (!controller->isPopoverShown())
        open();
    // The Return and Space cases above may have recorded a choice of their own.
    committed.clear();
    openPresetList();
    QTest::keyClick(content, Qt::Key_End);
    // Indices start at 0, so the last of the four presets is 3.
    EXPECT_EQ(controller->popoverDropdowns().highlighted(), 3);
    QTest::keyClick(content, Qt::Key_Return);
    EXPECT_EQ(committed, QList<int>{3});
    EXPECT_FALSE(controller->popoverDropdowns().open());
    EXPECT_TRUE(controller->isPopoverShown()) << "a choice leaves the popover open";
}

TEST_F(PopoverHostTest, EscapeClosesTheListThenThePopover)
{
    startWithContent();
    open();
    openPresetList();
    QTest::keyClick(content, Qt::Key_Escape);
    EXPECT_FALSE(controller->popoverDropdowns().open());
    EXPECT_TRUE(controller->isPopoverShown());
    QTest::keyClick(content, Qt::Key_Escape);
    expectCleanedUp("the second Escape");
}

TEST_F(PopoverHostTest, EveryClosePathTakesTheMonitorsHooksAndListAway)
{
    startWithContent();
    struct Case {
        const char *name;
        std::function<void()> close;
    };
    // Each closure performs one way of closing, with a list open beforehand. The two dismiss cases
    // call a hook that has to be empty by the time the call is over.
    const Case cases[] = {
        {"a click on the icon", [this] { item().click(); }},
        {"Escape", [this] {
             // With the list open, Escape would close just the list, so the list goes first.
             controller->popoverDropdowns().closeImmediately();
             QTest::keyClick(content, Qt::Key_Escape);
         }},
        {"the view's dismiss", [] { MenuBarPopoverActions::dismiss(); }},
        {"the view's dismiss restoring focus", [] { MenuBarPopoverActions::dismissRestoringFocus(); }},
        {"the popup closing by itself", [this] { controller->popover()->close(); }},
        {"the menu opening", [this] { item().click(true); }},
        {"another application becoming active", [this] {
             // Activation is acted on through the event loop, so the popover closes during the
             // drain and not inside the call.
             windowing->activateOther();
             drainPostedWork();
         }},
        {"the item being hidden", [this] {
             changeSettings([](AppSettings &s) { s.showInMenuBar = false; });
         }},
    };
    for (const Case &c : cases) {
        // open() clicks the icon, so an item that an earlier case has hidden is shown again first,
        // whatever the order of the table.
        if (!bar->current)
            changeSettings([](AppSettings &s) { s.showInMenuBar = true; });
        open();
        // Checked as present before closing, since otherwise finding them absent afterwards would
        // prove nothing.
        EXPECT_TRUE(controller->popoverMonitorsInstalled()) << c.name;
        EXPECT_TRUE(MenuBarPopoverActions::handleDropdownKey) << c.name;
        openPresetList();
        c.close();
        expectCleanedUp(c.name);
    }

    // Invalidation while shown, too.
    changeSettings([](AppSettings &s) { s.showInMenuBar = true; });
    open();
    openPresetList();
    controller->invalidate();
    EXPECT_FALSE(MenuBarPopoverActions::handleDropdownKey);
    EXPECT_FALSE(controller->popoverMonitorsInstalled());
    EXPECT_FALSE(controller->popoverDropdowns().open());
}

// Every way the popover closes hands it to the leaving the tray menu takes, so that a
// capture right after waits for its place: closed for its owner at once (hooks, list
// and monitors gone, no longer shown), it stays mapped until its place is drawn, and
// only then hides. Opened again on its way out, it stays.
TEST_F(PopoverHostTest, EveryCloseHandsThePopoverToTheLeaving)
{
    // Records the windows handed to it and finishes when the test calls drawn(), so the time
    // between closing and hiding can be looked at.
    auto leaving = std::make_shared<test::FakeWindowLeaving>();
    startWithContent();
    controller->setMenuLeaving(leaving);
    struct Case {
        const char *name;
        std::function<void()> close;
    };
    const Case cases[] = {
        {"Escape", [this] {
             controller->popoverDropdowns().closeImmediately();
             QTest::keyClick(content, Qt::Key_Escape);
         }},
        {"a click on the icon", [this] { item().click(); }},
        {"the view's dismiss", [] { MenuBarPopoverActions::dismiss(); }},
        {"the popup closing by itself", [this] { controller->popover()->close(); }},
        {"another application becoming active", [this] {
             windowing->activateOther();
             drainPostedWork();
         }},
    };
    for (const Case &c : cases) {
        open();
        openPresetList();
        c.close();
        // Has to end the test when nothing left, because front() on an empty list is undefined.
        ASSERT_EQ(leaving->leaving.size(), 1u) << c.name << " did not leave";
        EXPECT_EQ(leaving->leaving.front().window, controller->popover()) << c.name;
        EXPECT_TRUE(controller->popover()->isVisible()) << c.name << " hid it before its place was drawn";
        expectCleanedUp(c.name);
        leaving->drawn();
        EXPECT_FALSE(controller->popover()->isVisible()) << c.name;
        EXPECT_EQ(recorder.messages(QStringLiteral("lifecycle")).count(QStringLiteral("Menu bar popover closed")), 1)
            << c.name;
        // The count of one close above holds for a single case, so the log starts afresh for the
        // next.
        recorder.clear();
    }

    // A click on the icon while it leaves opens it again: it stays where it stood.
    open();
    QTest::keyClick(content, Qt::Key_Escape);
    ASSERT_EQ(leaving->leaving.size(), 1u);
    open();
    EXPECT_TRUE(leaving->leaving.empty());
    ASSERT_EQ(leaving->stayed.size(), 1u);
    EXPECT_EQ(leaving->stayed.front(), controller->popover());
    EXPECT_TRUE(controller->popoverMonitorsInstalled());
    EXPECT_TRUE(MenuBarPopoverActions::dismiss);
}

// While the popover leaves after Escape or a click outside it, the toolkit still counts
// it as the open popup and hands it every click and key: a click on another window of
// ours right after reaches that window's button, and keys typed then go to its focused
// field, not to the popover.
TEST_F(PopoverHostTest, AClickAndKeysRightAfterThePopoverClosedReachOurOtherWindow)
{
    auto leaving = std::make_shared<test::FakeWindowLeaving>();
    startWithContent();
    controller->setMenuLeaving(leaving);
    test::FieldAndButtonWindow ours(QRect(500, 400, 240, 140));
    QWidget &other = ours.window;
    QLineEdit *edit = ours.edit;
    QPushButton *button = ours.button;
    int &clicks = ours.clicks;
    // Keys sent to the window reach the focused field only once the window is active, so the test
    // waits for that before it sets the focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    edit->setFocus();

    const struct {
        const char *name;
        std::function<void()> close;
    } closings[] = {
        {"Escape", [this] { QTest::keyClick(controller->popover()->windowHandle(), Qt::Key_Escape); }},
        {"a click outside", [&] { QTest::mouseClick(other.windowHandle(), Qt::LeftButton, {}, QPoint(2, 2)); }},
    };
    for (const auto &closing : closings) {
        SCOPED_TRACE(closing.name);
        // Both cases use the same window, so the count and the text of the one before are cleared.
        clicks = 0;
        edit->clear();
        open();
        closing.close();
        ASSERT_EQ(leaving->leaving.size(), 1u);
        ASSERT_EQ(QApplication::activePopupWidget(), controller->popover())
            << "the toolkit counts the leaving popover as its open popup";
        // The click that closed the popover landed at (2,2), off the button, so it must not have
        // counted.
        ASSERT_EQ(clicks, 0);
        // Sent to the native window and not to the button itself, so it passes through the
        // toolkit's popup handling as a real click does. The position is therefore mapped into the
        // window's coordinates.
        QTest::mouseClick(other.windowHandle(), Qt::LeftButton, {}, button->mapTo(&other, button->rect().center()));
        QTest::keyClick(other.windowHandle(), Qt::Key_A);
        QTest::keyClick(other.windowHandle(), Qt::Key_B);
        EXPECT_EQ(clicks, 1);
        EXPECT_EQ(edit->text(), QStringLiteral("ab"));
        EXPECT_TRUE(content->keys.isEmpty()) << "keys went to the leaving popover";
        // The popover is still on its way out, so the click and the keys were passed on past it
        // and did not arrive merely because it had gone.
        EXPECT_TRUE(controller->popover()->isLeaving());
        leaving->drawn();
        EXPECT_FALSE(controller->popover()->isVisible());
    }
}

TEST_F(PopoverHostTest, APopoverBroughtBackAfterACaptureWorksAsBefore)
{
    startWithContent();
    open();
    EXPECT_EQ(windowing->openings, 1);
    QWindow *window = controller->popover()->windowHandle();
    ASSERT_TRUE(window);
    // What the capture's window hiding does with every window of ours.
    window->setVisible(false);
    // Hiding the native window goes round the popover's own close, yet the hooks have to go all
    // the same. They return when the window does.
    EXPECT_FALSE(MenuBarPopoverActions::handleDropdownKey);
    window->setVisible(true);
    drainPostedWork();
    ASSERT_TRUE(controller->isPopoverShown());
    // Brought back, not opened: the window the user came from stays the same.
    EXPECT_EQ(windowing->openings, 1);
    EXPECT_TRUE(MenuBarPopoverActions::dismiss);
    EXPECT_TRUE(controller->popoverMonitorsInstalled());
    openPresetList();
    QTest::keyClick(content, Qt::Key_Escape);
    EXPECT_FALSE(controller->popoverDropdowns().open());
    EXPECT_TRUE(controller->isPopoverShown()) << "the first Escape went past the list";
    QTest::keyClick(content, Qt::Key_Escape);
    expectCleanedUp("the second Escape");
}

TEST_F(PopoverHostTest, OpeningReReadsScreenAccessAndTheIconFollows)
{
    fakes.permissions->granted = false;
    startWithContent();
    EXPECT_EQ(controller->displayedState(), ScrylineDisplayState::paused);
    fakes.permissions->granted = true; // granted in the desktop's settings meanwhile
    // No refresh is called here: opening is what reads the permission again, and the icon follows
    // once the posted change is handled.
    open();
    drainPostedWork();
    EXPECT_EQ(controller->displayedState(), ScrylineDisplayState::resting);
    controller->closePopover();
}

TEST_F(PopoverHostTest, AnActivationWhileClosedOrAfterClosingIsIgnored)
{
    startWithContent();
    windowing->activateOther();
    drainPostedWork();
    open();
    controller->closePopover();
    windowing->activateOther();
    drainPostedWork();
    // Opened again: a stale activation from before does not close it.
    open();
    // Gives an activation left over from before the opening its chance to arrive.
    drainPostedWork();
    EXPECT_TRUE(controller->isPopoverShown());
    controller->closePopover();
}

TEST_F(PopoverHostTest, AnalyzeStartsOnlyOnceThePopoverHasLeftTheScreen)
{
    fakes.displays->underPointer = std::nullopt;
    startWithContent();
    struct Case {
        const char *name;
        std::function<void()> command;
    };
    const Case cases[] = {
        {"after the view's dismissRestoringFocus", [this] {
             // The hook starts the withdrawal while the window is still shown, and the analysis
             // then waits for that same one. Asking again would make the count 2.
             MenuBarPopoverActions::dismissRestoringFocus();
             controller->analyzeFromPopover();
         }},
        {"on its own", [this] { controller->analyzeFromPopover(); }},
    };
    int expected = 0;
    for (const Case &c : cases) {
        // The token of the previous case is cancelled, and with it the new withdrawal would end at
        // once and the wait could not be seen.
        windowing->release = CancelToken();
        windowing->withdrawals = 0;
        open();
        c.command();
        EXPECT_EQ(windowing->withdrawals, 1) << c.name;
        EXPECT_TRUE(windowing->shownWhenAsked) << c.name << ": asked once the popover was gone";
        expectCleanedUp(c.name);
        drainPostedWork();
        EXPECT_EQ(analysesRequested(), expected) << c.name << ": started before the popover was off the screen";
        windowing->release.cancel();
        drainPostedWork();
        EXPECT_EQ(analysesRequested(), ++expected) << c.name;
    }

    // Closed some other way first: only the unmap is waited for.
    windowing->withdrawals = 0;
    open();
    controller->closePopover();
    controller->analyzeFromPopover();
    // closePopover() does not ask for a withdrawal, so the one request comes from the analysis and
    // finds the window already hidden.
    EXPECT_EQ(windowing->withdrawals, 1);
    EXPECT_FALSE(windowing->shownWhenAsked);
    windowing->release.cancel();
    drainPostedWork();
    EXPECT_EQ(analysesRequested(), ++expected);

    // Without a window system to ask, it starts straight after the close.
    controller->setPopoverWindowing(nullptr);
    open();
    controller->analyzeFromPopover();
    EXPECT_FALSE(controller->isPopoverShown());
    // Checked without draining: with nothing to wait for, the request is made within the call.
    EXPECT_EQ(analysesRequested(), ++expected);
}

TEST_F(PopoverHostTest, AnAnalysisStillWaitingWhenTheControllerGoesNeverStarts)
{
    fakes.displays->underPointer = std::nullopt;
    startWithContent();
    open();
    controller->analyzeFromPopover();
    // The order is the point: the controller goes first and the withdrawal ends afterwards, so the
    // waiting analysis resumes with its controller already shut down and must drop the request.
    controller->invalidate();
    windowing->release.cancel();
    drainPostedWork();
    EXPECT_EQ(analysesRequested(), 0);
}

TEST(PopoverPlacement, UnderATopIconAboveABottomOneInsideTheAvailableArea)
{
    // A 1280 × 800 screen; the available area leaves out a 24-pixel panel.
    const QRect belowTopPanel(0, 24, 1280, 776);
    const QRect aboveBottomPanel(0, 0, 1280, 776);
    const QSize popover(320, 400);
    struct Case {
        const char *name;
        QRect icon;
        QPoint pointer;
        QRect available;
        QPoint expected;
    };
    // The first case: QRect counts the last pixel as inside, so the centre of 600 to 623 is 611,
    // and 611 - 160 = 451; the icon ends at 24 and the gap is 4, so y is 28. At the right edge x
    // stops at 1280 - 320 = 960. Above a bottom panel y is 776 - 4 - 400 = 372. For the pointer at
    // (100,10), x would be -60 and becomes 0, and y is held at the area's top, 24.
    const Case cases[] = {
        {"centred under an icon in the middle of a top panel", QRect(600, 0, 24, 24), {}, belowTopPanel, {451, 28}},
        {"pulled in from the right edge", QRect(1250, 0, 24, 24), {}, belowTopPanel, {960, 28}},
        {"pulled in from the left edge", QRect(4, 0, 24, 24), {}, belowTopPanel, {0, 28}},
        {"above an icon in a bottom panel", QRect(1250, 776, 24, 24), {}, aboveBottomPanel, {960, 372}},
        {"at the pointer when the tray does not say", QRect(), QPoint(100, 10), belowTopPanel, {0, 24}},
        {"above the pointer low on the screen", QRect(), QPoint(700, 700), aboveBottomPanel, {540, 296}},
        {"a popover taller than the area keeps its top inside", QRect(600, 776, 24, 24), {}, QRect(0, 0, 1280, 300),
            {451, 0}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MenuBarPopoverWindow::placement(popover, c.icon, c.pointer, c.available), c.expected) << c.name;
}

TEST_F(PopoverHostTest, AboveABottomPanelTheOpenPopoverGrowsUpwards)
{
    startWithContent();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // QRect::bottom() is the last row inside, so one more is the first row under the available
    // area.
    item().place = QRect(available.right() - 30, available.bottom() + 1, 24, 24); // in a panel under the area
    open();
    const QRect before = controller->popover()->geometry();
    // With the area ending at row 799, the icon starts at 800 and the popover's last row is 795,
    // which leaves rows 796 to 799 free.
    EXPECT_EQ(before.bottom(), available.bottom() + 1 - 4 - 1) << "4 pixels above the icon";
    content->setFixedSize(320, 260); // a last result appears
    // The window system reports the new geometry in its own time.
    const auto settled = [this, before] {
        const QRect now = controller->popover()->geometry();
        return now.height() == 260 && now.bottom() == before.bottom();
    };
    // Polls for up to about two seconds and goes on as soon as the new height is in place with the
    // bottom edge unmoved.
    for (int i = 0; i < 100 && !settled(); ++i)
        QTest::qWait(20);
    const QRect after = controller->popover()->geometry();
    EXPECT_EQ(after.bottom(), before.bottom()) << "it grew into the panel instead of upwards";
    controller->closePopover();
}

} // namespace
