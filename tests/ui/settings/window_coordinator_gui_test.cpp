// The configuration window: one window at a time, its root, the destination it
// follows, its size on short screens, and the settings view's binding, caption and
// readiness control.

#include "base/Log.h"
#include "support/ConfigurationWindows.h"
#include "support/AppModelFakes.h"
#include "support/Async.h"
#include "ui/kit/ContentFade.h"
#include "ui/kit/ScrylineMotion.h"
#include "ui/kit/ScrylineTheme.h"
#include "ui/kit/KitModifiers.h"
#include "ui/kit/KitStyle.h"
#include "ui/kit/KitText.h"
#include "ui/kit/SettingsComponents.h"
#include "ui/settings/ConfigurationWindowLayout.h"
#include "ui/settings/SettingsWindowView.h"
#include "ui/settings/SetupWizardView.h"
#include "ui/settings/WindowCoordinator.h"
#include "../kit/KitTestSupport.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QGraphicsOpacityEffect>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QApplication>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace scryline;
using namespace std::chrono_literals;

namespace {

struct Host {
    test::AppModelFakes fakes;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<WindowCoordinator> coordinator;

    explicit Host(bool configured)
    {
        fakes.store->stored.configured = configured;
        model = fakes.makeModel();
        coordinator = std::make_unique<WindowCoordinator>(fakes.clock);
    }
    ~Host()
    {
        coordinator.reset();
        test::settleWindows();
    }
    SettingsView *settingsView() const
    {
        return coordinator->window() ? qobject_cast<SettingsView *>(coordinator->window()->root()) : nullptr;
    }
};

TEST(ConfigurationWindowLayout, FitsTheHeightOfTheScreenOnly)
{
    struct Case {
        std::optional<int> available;
        int frame;
        QSize expected;
    };
    const QSize settings = ConfigurationWindowLayout::settingsContentSize;
    const Case cases[] = {
        {std::nullopt, 28, settings},      // no screen
        {628, 28, QSize(880, 600)},        // room 600
        {709, 28, settings},               // room 681: exactly enough
        {900, 28, settings},               // more than enough
        {28, 28, settings},                // room 0
        {10, 28, settings},                // negative room
        {736, 0, QSize(880, 681)},         // no frame known
    };
    for (const Case &c : cases)
        EXPECT_EQ(ConfigurationWindowLayout::fitting(settings, c.available, c.frame), c.expected)
            << c.available.value_or(-1) << " " << c.frame;
}

// One window at most, whatever the order of requests and closes. The wizard's window
// closed with its button, and not shown again before that close is handled, ends
// setup as Cancel does; the wizard's own close (Cancel reports itself, Finish saved)
// and the settings window's closing end nothing.
TEST(WindowCoordinator, KeepsExactlyOneWindowThroughShowAndCloseSequences)
{
    enum Step { show, userClose, coordinatorClose, runLoop };
    struct Case {
        const char *name;
        bool configured;
        std::vector<Step> steps;
        int windows;
        bool sameWindowAsFirst;
        int setupCancels;
    };
    const Case cases[] = {
        {"show twice", false, {show, runLoop, show, runLoop}, 1, true, 0},
        {"closed and forgotten, then shown", false, {show, runLoop, userClose, runLoop, show, runLoop}, 1, false, 1},
        {"closed, shown at once before the close is handled", false, {show, runLoop, userClose, show, runLoop}, 1,
            false, 0},
        {"closed by the wizard's own close", false, {show, coordinatorClose, runLoop}, 0, false, 0},
        {"closed by the wizard, shown again", false, {show, coordinatorClose, show, runLoop}, 1, false, 0},
        {"closed twice over", false, {show, userClose, coordinatorClose, runLoop}, 0, false, 0},
        {"the settings window closed", true, {show, runLoop, userClose, runLoop}, 0, false, 0},
    };
    for (const Case &c : cases) {
        Host host(c.configured);
        int setupCancels = 0;
        QObject::connect(host.model.get(), &AppModel::setupCancelled, [&] { ++setupCancels; });
        QPointer<ConfigurationWindow> first;
        bool shown = false;
        for (Step step : c.steps) {
            switch (step) {
            case show:
                host.coordinator->show(*host.model, SettingsDestination::general);
                if (!shown)
                    first = host.coordinator->window();
                shown = true;
                break;
            case userClose:
                host.coordinator->window()->close();
                break;
            case coordinatorClose:
                host.coordinator->close();
                break;
            case runLoop:
                test::settleWindows();
                break;
            }
        }
        EXPECT_EQ(test::openConfigurationWindows().size(), c.windows) << c.name;
        EXPECT_EQ(setupCancels, c.setupCancels) << c.name;
        if (c.windows == 1) {
            ASSERT_NE(host.coordinator->window(), nullptr) << c.name;
            EXPECT_TRUE(host.coordinator->window()->isVisible()) << c.name;
            EXPECT_EQ(host.coordinator->window() == first.data(), c.sameWindowAsFirst) << c.name;
        } else {
            EXPECT_EQ(host.coordinator->window(), nullptr) << c.name;
        }
    }
}

// Either window has a title and a close button, and nothing to minimise or maximise it.
void expectTitledAndClosableOnly(const ConfigurationWindow &window)
{
    const Qt::WindowFlags flags = window.windowFlags();
    // Without it the window manager is left its default buttons, whatever else is set.
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "resizable by the user";
}

TEST(WindowCoordinator, TheRootFollowsSetupAndAnOpenWindowKeepsIt)
{
    Host host(false);
    host.coordinator->show(*host.model, SettingsDestination::account);
    ConfigurationWindow *wizard = host.coordinator->window();
    ASSERT_NE(wizard, nullptr);
    EXPECT_EQ(wizard->kind(), ConfigurationWindow::Kind::setupWizard);
    EXPECT_EQ(wizard->windowTitle(), QStringLiteral("Welcome to Scryline"));
    EXPECT_NE(qobject_cast<SetupWizardView *>(wizard->root()), nullptr);
    expectTitledAndClosableOnly(*wizard);

    // Setup completes elsewhere: the open wizard stays the wizard.
    host.model->saveSettings(host.model->settings());
    host.coordinator->show(*host.model, SettingsDestination::general);
    EXPECT_EQ(host.coordinator->window(), wizard);
    EXPECT_EQ(wizard->kind(), ConfigurationWindow::Kind::setupWizard);

    host.coordinator->close();
    test::settleWindows();
    host.coordinator->show(*host.model, SettingsDestination::general);
    ConfigurationWindow *settings = host.coordinator->window();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->kind(), ConfigurationWindow::Kind::settings);
    EXPECT_EQ(settings->windowTitle(), QStringLiteral("Scryline Settings"));
    EXPECT_EQ(host.settingsView()->selectedTab(), SettingsDestination::general);
    expectTitledAndClosableOnly(*settings);
}

// Each request says in the settings log whether it built a window or brought the
// open one forward (the same sentence whichever root it shows), and each close of
// the coordinator's says so, also with no window to close.
TEST(WindowCoordinator, LogsWhatEachRequestAndCloseDid)
{
    using Line = LogRecorder::Line;
    const auto line = [](LogLevel level, const char *message) {
        return Line{QStringLiteral("settings"), level, QString::fromLatin1(message)};
    };
    const Line created = line(LogLevel::Default, "Creating Scryline configuration window");
    const Line broughtForward = line(LogLevel::Debug, "Bringing existing settings wizard forward");
    const Line closing = line(LogLevel::Info, "Closing settings wizard");
    const std::vector<Line> ours{created, broughtForward, closing};
    enum Step { show, close };
    struct Case {
        const char *name;
        bool configured;
        std::vector<Step> steps;
        std::vector<Line> lines;
        bool windowLeft;
    };
    const Case cases[] = {
        {"the wizard asked for twice, then closed", false, {show, show, close}, {created, broughtForward, closing},
            false},
        {"the settings window asked for twice", true, {show, show}, {created, broughtForward}, true},
        {"a close with no window only logs", false, {close, close}, {closing, closing}, false},
        {"a request after a close builds anew", false, {show, close, show}, {created, closing, created}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Host host(c.configured);
        LogRecorder recorder;
        for (Step step : c.steps) {
            if (step == show)
                host.coordinator->show(*host.model, SettingsDestination::general);
            else
                host.coordinator->close();
        }
        // The coordinator's own sentences, at whatever level they came: the views it
        // builds may log lines of their own.
        std::vector<Line> lines;
        for (const Line &each : recorder.lines()) {
            const auto same = [&each](const Line &mine) { return mine.message == each.message; };
            if (each.category == QLatin1String("settings") && std::ranges::any_of(ours, same))
                lines.push_back(each);
        }
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(host.coordinator->window() != nullptr, c.windowLeft);
    }
}

TEST(WindowCoordinator, TabStopsOnlyAtControlsThatShowWhereTheFocusIs)
{
    // A scrolling column that takes the focus is a Tab stop the user cannot see.
    for (const bool configured : {false, true}) {
        Host host(configured);
        host.coordinator->show(*host.model, SettingsDestination::general);
        ConfigurationWindow *window = host.coordinator->window();
        ASSERT_NE(window, nullptr);
        QList<QWidget *> stops;
        for (QWidget *widget : window->findChildren<QWidget *>()) {
            if (widget->isVisibleTo(window) && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus))
                stops << widget;
        }
        EXPECT_FALSE(stops.isEmpty());
        for (QWidget *stop : stops) {
            EXPECT_EQ(qobject_cast<QAbstractScrollArea *>(stop), nullptr)
                << (configured ? "settings: " : "wizard: ") << stop->metaObject()->className();
        }
        host.coordinator->close();
        test::settleWindows();
    }
}

TEST(SettingsView, EveryGroupHeadingStandsThreeInFromTheColumn)
{
    // Group headings line up down a pane and from pane to pane; only the eyebrows
    // inside a card stand further in, by the card's own padding.
    Host host(true);
    for (const SettingsDestination destination : {SettingsDestination::general, SettingsDestination::capture,
                                                  SettingsDestination::output, SettingsDestination::account}) {
        host.coordinator->show(*host.model, destination);
        test::settleWindows();
        SettingsView *view = host.settingsView();
        ASSERT_NE(view, nullptr);
        view->window()->layout()->activate();
        QWidget *column = view->findChild<QWidget *>(QStringLiteral("settingsPaneColumn"));
        ASSERT_NE(column, nullptr);
        int headings = 0;
        for (const SectionEyebrow *eyebrow : column->findChildren<SectionEyebrow *>()) {
            if (!eyebrow->isVisibleTo(column))
                continue;
            const int inset = eyebrow->mapTo(column, eyebrow->contentsRect().topLeft()).x();
            if (inset >= 10)
                continue; // inside a card
            ++headings;
            EXPECT_EQ(inset, 3) << int(destination) << ": " << eyebrow->text().toStdString();
        }
        EXPECT_GT(headings, 0) << int(destination);
    }
}

TEST(SettingsView, TheColumnStaysCentredInTheWindowWhenThePaneScrolls)
{
    // A disclosure that makes the pane taller than the window brings the scroll bar:
    // every card moving sideways by its width at that moment reads as a jump.
    Host host(true);
    host.coordinator->show(*host.model, SettingsDestination::general);
    test::settleWindows();
    ConfigurationWindow *window = host.coordinator->window();
    ASSERT_NE(window, nullptr);
    QWidget *column = window->findChild<QWidget *>(QStringLiteral("settingsPaneColumn"));
    ASSERT_NE(column, nullptr);
    const auto columnLeft = [&] {
        window->layout()->activate();
        QCoreApplication::processEvents();
        return column->mapTo(window, QPoint(0, 0)).x();
    };
    const int centred = (window->width() - column->width()) / 2;
    EXPECT_EQ(columnLeft(), centred);

    window->setFixedSize(window->width(), 300);
    test::settleWindows();
    QScrollBar *bar = window->findChild<QScrollArea *>()->verticalScrollBar();
    ASSERT_TRUE(bar->isVisibleTo(window)) << "the pane now scrolls";
    EXPECT_EQ(columnLeft(), centred);

    window->setFixedSize(window->width(), 2000);
    test::settleWindows();
    ASSERT_FALSE(bar->isVisibleTo(window));
    EXPECT_EQ(columnLeft(), centred);
}

TEST(WindowCoordinator, TheWindowFollowsTheDestinationsAskedFor)
{
    Host host(true);
    host.coordinator->show(*host.model, SettingsDestination::account);
    SettingsView *view = host.settingsView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->selectedTab(), SettingsDestination::account);

    view->selectTab(SettingsDestination::output);
    // The navigation already holds this destination: the user's tab stays.
    host.coordinator->show(*host.model, SettingsDestination::account);
    EXPECT_EQ(view->selectedTab(), SettingsDestination::output);
    host.coordinator->show(*host.model, SettingsDestination::capture);
    EXPECT_EQ(view->selectedTab(), SettingsDestination::capture);

    // A new window starts on the last destination asked for, not on the last tab picked.
    view->selectTab(SettingsDestination::output);
    host.coordinator->window()->close();
    test::settleWindows();
    host.coordinator->show(*host.model, SettingsDestination::capture);
    EXPECT_EQ(host.settingsView()->selectedTab(), SettingsDestination::capture);
}

TEST(SettingsView, ARefusedWriteShowsItsErrorUntilTheNextSuccessfulOne)
{
    Host host(true);
    host.coordinator->show(*host.model, SettingsDestination::general);
    SettingsView *view = host.settingsView();
    auto *launch = view->findChild<QAbstractButton *>(QStringLiteral("launchAtLoginToggle"));
    ASSERT_NE(launch, nullptr);
    const bool stored = host.model->settings().launchAtLogin;
    ASSERT_EQ(launch->isChecked(), stored);

    host.fakes.login->fails = true;
    launch->click();
    ASSERT_TRUE(view->errorMessage().has_value());
    EXPECT_EQ(*view->errorMessage(), QStringLiteral("The login item could not be changed."));
    auto *caption = view->findChild<QWidget *>(QStringLiteral("settingsErrorCaption"));
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->font().pointSizeF(), kitFont(KitTextStyle::caption).pointSizeF()) << "the caption style";
    EXPECT_EQ(launch->isChecked(), stored); // back to the stored value
    EXPECT_EQ(host.model->settings().launchAtLogin, stored);

    host.fakes.login->fails = false;
    const bool shown = host.model->settings().showInMenuBar;
    view->findChild<QAbstractButton *>(QStringLiteral("menuBarVisibilityToggle"))->click();
    EXPECT_EQ(view->errorMessage(), std::nullopt);
    EXPECT_EQ(host.model->settings().showInMenuBar, !shown);
}

// What a screen reader finds in the window: the names of the texts it shows.
QStringList shownTexts(QAccessibleInterface *element)
{
    QStringList texts;
    if (!element || element->state().invisible)
        return texts;
    if (element->role() == QAccessible::StaticText)
        texts << element->text(QAccessible::Name);
    for (int i = 0; i < element->childCount(); ++i)
        texts << shownTexts(element->child(i));
    return texts;
}

// Without a tray the icon the user looks for is missing: the window that opens at
// the start says so and how to come back to it, for as long as there is no tray.
TEST(SettingsView, SaysSoWhileTheDesktopHasNoTray)
{
    const QString notice = QStringLiteral("This desktop shows no tray, so Scryline has no icon there. "
                                          "Launch Scryline again to bring back this window.");
    for (const bool tray : {false, true}) {
        SCOPED_TRACE(tray ? "a tray" : "no tray");
        Host host(true);
        host.model->setTrayAvailable(tray);
        host.coordinator->show(*host.model, SettingsDestination::general);
        ConfigurationWindow *window = host.coordinator->window();
        ASSERT_NE(window, nullptr);
        test::settleWindows();
        EXPECT_EQ(shownTexts(QAccessible::queryAccessibleInterface(window)).contains(notice), !tray);

        // A tray that comes (or goes) while the window is open.
        host.model->setTrayAvailable(!tray);
        test::settleWindows();
        EXPECT_EQ(shownTexts(QAccessible::queryAccessibleInterface(window)).contains(notice), tray);
    }
}

// The notice is a band of its own at the foot of the window, ruled off and padded
// from the scrolling column, so that a pane scrolled part-way never rests its cut
// line on the notice's text; in either look.
TEST(SettingsView, TheNoTrayNoticeStandsApartFromTheScrollingColumn)
{
    for (const ScrylineAppearance appearance : {ScrylineAppearance::light, ScrylineAppearance::dark}) {
        SCOPED_TRACE(appearance == ScrylineAppearance::dark ? "dark" : "light");
        ScrylineTheme::setAppearance(appearance);
        Host host(true);
        host.model->setTrayAvailable(false);
        host.coordinator->show(*host.model, SettingsDestination::general);
        test::settleWindows();
        SettingsView *view = host.settingsView();
        ASSERT_NE(view, nullptr);
        auto *notice = view->findChild<QWidget *>(QStringLiteral("noTrayNotice"));
        auto *scroll = view->findChild<QScrollArea *>();
        ASSERT_TRUE(notice && scroll);
        auto *text = notice->findChild<KitText *>();
        ASSERT_NE(text, nullptr);
        const int scrollBottom = scroll->mapTo(view, QPoint(0, scroll->height())).y();
        const int noticeTop = notice->mapTo(view, QPoint(0, 0)).y();
        const int textTop = text->mapTo(view, QPoint(0, 0)).y();
        EXPECT_GE(noticeTop, scrollBottom);
        EXPECT_GE(textTop - scrollBottom, 12) << "the notice's text rests right under the scrolling column";

        // A rule across the top, then the band's own surface, unlike the window's.
        const QImage band = notice->grab().toImage();
        ASSERT_FALSE(band.isNull());
        const double ratio = band.devicePixelRatio();
        EXPECT_EQ(band.pixelColor(int(notice->width() / 2 * ratio), 0).rgb(),
                  ScrylineTheme::color(ScrylineTheme::Role::surfaceCardBorder, appearance).rgb());
        EXPECT_EQ(band.pixelColor(2, int(4 * ratio)).rgb(),
                  ScrylineTheme::color(ScrylineTheme::Role::surfaceTitlebar, appearance).rgb());
    }
    ScrylineTheme::setAppearance(ScrylineAppearance::light);
}

// Without a tray the tray menu's Quit is out of reach: the notice holds it, and it
// quits as that Quit does (our copy leaves the clipboard, the application ends).
TEST(SettingsView, TheNoTrayNoticeQuitsAsTheTrayMenuDoes)
{
    Host host(true);
    host.model->setTrayAvailable(false);
    host.fakes.overlayPasteboard->copy(QStringLiteral("answer"), host.model->settings());
    host.coordinator->show(*host.model, SettingsDestination::general);
    test::settleWindows();
    auto *quit = host.coordinator->window()->findChild<QAbstractButton *>(QStringLiteral("noTrayQuitButton"));
    ASSERT_NE(quit, nullptr);
    EXPECT_TRUE(quit->isVisibleTo(host.coordinator->window()));
    EXPECT_EQ(quit->text(), QStringLiteral("Quit Scryline"));
    QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(quit);
    ASSERT_NE(spoken, nullptr);
    EXPECT_EQ(spoken->text(QAccessible::Name), QStringLiteral("Quit Scryline"));
    EXPECT_EQ(spoken->role(), QAccessible::Button);
    EXPECT_EQ(host.fakes.quits, 0);
    quit->click();
    EXPECT_EQ(host.fakes.quits, 1);
    EXPECT_TRUE(host.fakes.pasteboard->contents.empty()) << "our copy stayed on the clipboard";

    // With a tray the notice and its button are gone: the icon's menu quits.
    host.model->setTrayAvailable(true);
    test::settleWindows();
    EXPECT_FALSE(quit->isVisibleTo(host.coordinator->window()));
}

// The keys of a Linux window: Ctrl+Q quits from the settings window and from the
// wizard; Ctrl+W closes the settings window, and leaves the wizard (whose close drops
// the user's choices) alone.
TEST(ConfigurationWindow, CtrlQQuitsAndCtrlWClosesTheSettings)
{
    for (const bool configured : {true, false}) {
        SCOPED_TRACE(configured ? "settings" : "wizard");
        Host host(configured);
        host.coordinator->show(*host.model, SettingsDestination::general);
        ConfigurationWindow *window = host.coordinator->window();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));

        QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
        test::settleWindows();
        EXPECT_EQ(host.coordinator->window() == nullptr, configured);
        EXPECT_EQ(host.fakes.quits, 0);
        if (configured) {
            host.coordinator->show(*host.model, SettingsDestination::general);
            window = host.coordinator->window();
            ASSERT_NE(window, nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        }
        host.fakes.overlayPasteboard->copy(QStringLiteral("answer"), host.model->settings());
        QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
        EXPECT_EQ(host.fakes.quits, 1);
        EXPECT_TRUE(host.fakes.pasteboard->contents.empty());
    }
}

TEST(SettingsView, TheReadinessButtonLeadsToWhatIsMissing)
{
    struct Case {
        const char *name;
        bool granted;
        bool blankCustomPrompt;
        SettingsDestination tab;
        std::optional<SettingsAttentionTarget> target;
    };
    const Case cases[] = {
        {"no permission", false, false, SettingsDestination::general, SettingsAttentionTarget::screenRecording},
        {"blank custom prompt", true, true, SettingsDestination::capture, SettingsAttentionTarget::customPrompt},
    };
    for (const Case &c : cases) {
        Host host(true);
        host.fakes.permissions->granted = c.granted;
        if (c.blankCustomPrompt) {
            host.fakes.store->stored.preset = Preset::custom;
            host.fakes.store->stored.customPrompt = QStringLiteral("  \n");
        }
        host.model = host.fakes.makeModel();
        host.coordinator->show(*host.model, SettingsDestination::output);
        SettingsView *view = host.settingsView();
        auto *button = view->findChild<QAbstractButton *>(QStringLiteral("readinessAttentionButton"));
        ASSERT_NE(button, nullptr) << c.name;
        EXPECT_EQ(button->toolTip(), QStringLiteral("Show what Scryline needs")) << c.name;
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        EXPECT_EQ(view->selectedTab(), c.tab) << c.name;
        EXPECT_EQ(view->attention().target(), c.target) << c.name;
    }
}

TEST(SettingsView, ReadyShowsAPlainPillNamingTheAppearance)
{
    Host host(true);
    host.coordinator->show(*host.model, SettingsDestination::general);
    // The window's start task checks the service.
    host.fakes.clock.advance(100ms);
    test::settleWindows();
    ASSERT_EQ(host.model->readiness(), ReadinessState::ready);
    SettingsView *view = host.settingsView();
    EXPECT_EQ(view->findChild<QAbstractButton *>(QStringLiteral("readinessAttentionButton")), nullptr);
    EXPECT_NE(view->findChild<QAbstractButton *>(QStringLiteral("settingsAppearanceState")), nullptr);
    view->showRelevantAttentionTarget();
    EXPECT_EQ(view->attention().target(), std::nullopt);
}

TEST(SettingsView, ClosingTheWindowStopsThePulse)
{
    Host host(true);
    host.fakes.permissions->granted = false;
    host.model = host.fakes.makeModel();
    host.coordinator->show(*host.model, SettingsDestination::general);
    SettingsView *view = host.settingsView();
    view->showRelevantAttentionTarget();
    host.fakes.clock.advance(200ms);
    ASSERT_TRUE(view->attention().isHighlighted());
    host.coordinator->window()->close();
    EXPECT_FALSE(view->attention().isHighlighted());
    EXPECT_FALSE(view->attention().isRunning());
}


TEST(SettingsView, ATabChangeRisesTheNewPaneIntoPlaceWhileItFadesIn)
{
    QEasingCurve rise(QEasingCurve::BezierSpline);
    rise.addCubicBezierSegment(QPointF(0.25, 0.1), QPointF(0.25, 1.0), QPointF(1, 1));
    struct Case {
        bool reduceMotion;
        int milliseconds;
        QEasingCurve curve;
        int risesFrom;
    };
    const Case cases[] = {{false, 220, rise, 4}, {true, 160, ScrylineMotion::easeInOutCurve(), 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reduceMotion);
        test::ReduceMotion motion(c.reduceMotion);
        Host host(true);
        host.coordinator->show(*host.model, SettingsDestination::general);
        SettingsView *view = host.settingsView();
        QWidget *general = view->pane();
        // The first pane of a window is simply there.
        EXPECT_EQ(general->graphicsEffect(), nullptr);

        view->selectTab(SettingsDestination::output);
        EXPECT_FALSE(general->isVisible()) << "the old pane goes at once";
        QWidget *output = view->pane();
        ASSERT_NE(output, general);
        QCoreApplication::processEvents(); // a child added to a shown column shows on the next turn
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(output->graphicsEffect());
        ASSERT_NE(effect, nullptr);
        auto *animation = effect->findChild<QVariantAnimation *>();
        ASSERT_NE(animation, nullptr);
        EXPECT_EQ(animation->duration(), c.milliseconds);
        EXPECT_EQ(animation->easingCurve(), c.curve);
        QWidget *column = output->parentWidget();
        const auto top = [&] {
            column->layout()->activate();
            return output->y();
        };
        animation->setCurrentTime(0);
        EXPECT_DOUBLE_EQ(effect->opacity(), 0.0);
        EXPECT_EQ(top(), c.risesFrom);
        animation->setCurrentTime(c.milliseconds / 2);
        EXPECT_GT(effect->opacity(), 0.0);
        EXPECT_LT(effect->opacity(), 1.0);
        EXPECT_LE(top(), c.risesFrom);
        animation->setCurrentTime(c.milliseconds);
        EXPECT_EQ(top(), 0);
        EXPECT_EQ(output->graphicsEffect(), nullptr) << "the finished pane is drawn as it is";
    }
}

TEST(SettingsView, TheTitleBandTabsAndPillStandWhereTheShellPutsThem)
{
    Host host(true);
    host.coordinator->show(*host.model, SettingsDestination::general);
    host.fakes.clock.advance(100ms);
    test::settleWindows();
    SettingsView *view = host.settingsView();
    ASSERT_EQ(view->size(), QSize(880, 681));

    QWidget *band = view->findChild<QWidget *>(QStringLiteral("settingsTitleBand"));
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band->geometry(), QRect(0, 0, 880, 32));
    QAccessibleInterface *bandElement = QAccessible::queryAccessibleInterface(band);
    EXPECT_EQ(bandElement->role(), QAccessible::Heading);
    EXPECT_EQ(bandElement->text(QAccessible::Name), QStringLiteral("Scryline Settings"));
    EXPECT_EQ(bandElement->childCount(), 0) << "one element for the mark and the title";

    // The tabs, 362 wide, centred 6 under the strip's top; each option named after its tab.
    QWidget *tabs = view->findChild<QWidget *>(QStringLiteral("settingsTab_General"))->parentWidget();
    QWidget *strip = tabs->parentWidget();
    EXPECT_EQ(strip->geometry(), QRect(0, 32, 880, 45));
    EXPECT_EQ(tabs->geometry(), QRect((880 - 362) / 2, 6, 362, 32));
    for (const char *tab : {"General", "Capture", "Output", "Account"})
        EXPECT_NE(view->findChild<QWidget *>(QStringLiteral("settingsTab_") + QLatin1String(tab)), nullptr) << tab;
    EXPECT_EQ(QAccessible::queryAccessibleInterface(tabs)->text(QAccessible::Name), QStringLiteral("Settings tabs"));

    // The pill, 24 high, 10 under the strip's top and 22 from its trailing edge, names
    // the appearance while everything is ready.
    auto *pill = view->findChild<QWidget *>(QStringLiteral("settingsAppearanceState"));
    ASSERT_NE(pill, nullptr);
    EXPECT_EQ(pill->parentWidget(), strip);
    EXPECT_EQ(pill->height(), 24);
    EXPECT_EQ(pill->y(), 10);
    EXPECT_EQ(pill->geometry().right() + 1, 880 - 22);
    for (const auto &[appearance, value] : {std::pair{ScrylineAppearance::dark, "Dark"}, std::pair{ScrylineAppearance::light, "Light"}}) {
        ScrylineTheme::setAppearance(appearance);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(pill)->text(QAccessible::Value), QLatin1String(value));
    }

    // The pane's column, 800 wide, starts 26 under the strip.
    QWidget *column = view->findChild<QWidget *>(QStringLiteral("settingsPaneColumn"));
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->width(), 800);
    EXPECT_EQ(column->mapTo(view, QPoint(0, 0)).y(), 32 + 45 + 26);
}

} // namespace

// A settings window that closes leaves the screen through the coordinator's leaving,
// closed by the user or by the coordinator; the coordinator forgets it at once, but
// deletes it only once it is hidden: deleted while it leaves, it would be unmapped at
// once, in sight.
TEST(WindowCoordinator, AClosedWindowIsDeletedOnlyOnceItHasLeftTheScreen)
{
    const struct {
        const char *name;
        std::function<void(WindowCoordinator &, ConfigurationWindow &)> close;
    } closers[] = {
        {"by the user", [](WindowCoordinator &, ConfigurationWindow &window) { window.close(); }},
        {"by the coordinator", [](WindowCoordinator &coordinator, ConfigurationWindow &) { coordinator.close(); }},
    };
    for (const auto &closer : closers) {
        SCOPED_TRACE(closer.name);
        test::LeavingSettingsWindow shown;
        WindowCoordinator &coordinator = shown.coordinator;
        const QPointer<ConfigurationWindow> window = shown.window;
        const std::shared_ptr<test::FakeWindowLeaving> leaving = shown.leaving;
        ASSERT_TRUE(window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

        closer.close(coordinator, *window);
        ASSERT_TRUE(test::spinUntil([&] { return coordinator.window() == nullptr; }));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(window) << "deleted while it leaves";
        EXPECT_TRUE(window->isVisible());
        ASSERT_EQ(leaving->leaving.size(), 1u);

        leaving->drawn();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(window) << "kept once hidden";
    }
}
