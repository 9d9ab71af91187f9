#include "overlay/OverlayCoordinator.h"

#include "base/Log.h"
#include "overlay/AccountOverlayViews.h"
#include "overlay/OverlayCaptureHiding.h"
#include "overlay/OverlayPanel.h"
#include "overlay/OverlayPasteboard.h"
#include "overlay/OverlayWidgets.h"
#include "overlay/ResultOverlayView.h"
#include "platform/TrayIconCaptureHiding.h"
#include "platform/VisibleWindowHider.h"
#include "platform/X11OverlayLeaving.h"
#include "support/Async.h"
#include "support/FakeAnnouncer.h"
#include "support/FakeGlobalHotKeys.h"
#include "support/FakeOverlayDisplay.h"
#include "support/FakeOverlayScreens.h"
#include "support/FakeRepaintWatcher.h"
#include "support/FakeWindowHider.h"
#include "support/ManualClock.h"
#include "support/StartedTask.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <map>

using namespace scryline;
using namespace std::chrono_literals;
using test::FakeAnnouncer;

namespace {

// Counts the emissions of a signal.
template <typename Sender, typename Signal>
std::shared_ptr<int> countEmissions(Sender *sender, Signal signal)
{
    auto count = std::make_shared<int>(0);
    QObject::connect(sender, signal, [count](auto &&...) { ++*count; });
    return count;
}

constexpr quint32 leftDisplay = 11;
constexpr quint32 rightDisplay = 22;
constexpr quint32 unplugged = 99;
const QRect leftFrame(0, 0, 1440, 875);
const QRect rightFrame(1440, 32, 1920, 1048);

const HotKeyIdentity escape{fourCharCode("SCOV"), 1};
const HotKeyIdentity captureShortcut{fourCharCode("SCRY"), 1};

AppSettings makeSettings()
{
    AppSettings settings = AppSettings::defaults();
    settings.overlayPosition = OverlayPosition::bottomRight;
    return settings;
}

// Deletes the panels that closing handed to the event loop.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QWidget *contentOf(QWidget *panel)
{
    auto *overlay = qobject_cast<OverlayPanel *>(panel);
    return overlay ? overlay->content() : nullptr;
}

// Presses the panel's close button (the Notes status card has one).
void pressClose(QWidget *panel)
{
    ASSERT_NE(panel, nullptr);
    auto *close = panel->findChild<OverlayCloseButton *>();
    ASSERT_NE(close, nullptr);
    close->click();
}

// A click in the middle of the panel's content, as the pointer would make it.
void click(QWidget *panel)
{
    QWidget *content = contentOf(panel);
    ASSERT_NE(content, nullptr);
    QWidget *target = content->childAt(content->rect().center());
    if (!target)
        target = content;
    const QPointF local = target->rect().center();
    const QPointF global = target->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
}

void hover(QWidget *panel, bool inside)
{
    QWidget *content = contentOf(panel);
    ASSERT_NE(content, nullptr);
    if (inside) {
        const QPointF local = content->rect().center();
        QEnterEvent enter(local, local, content->mapToGlobal(local));
        QCoreApplication::sendEvent(content, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(content, &leave);
    }
}

// The clipboard as the application core exposes it, recording each call.
class RecordingPasteboard final : public ScrylinePasteboard {
public:
    int changeCount() const override { return count; }
    void clear() override
    {
        calls << QStringLiteral("clear");
        ++count;
    }
    bool setString(const QString &text, const QString &type) override
    {
        calls << type + QStringLiteral("=") + text;
        ++count;
        return true;
    }

    QStringList calls;
    int count = 40;
};

class OverlayCoordinatorTest : public ::testing::Test {
protected:
    OverlayCoordinatorTest()
    {
        screens->displays = {{leftDisplay, leftFrame}, {rightDisplay, rightFrame}};
        screens->primary = leftFrame;
    }
    ~OverlayCoordinatorTest() override
    {
        overlays.reset();
        flushDeletes();
    }

    bool escapeRegistered() const
    {
        return std::ranges::any_of(hotKeys.registered(), [](const auto &entry) { return entry.identity == escape; });
    }
    size_t escapeRegistrations() const
    {
        return size_t(std::ranges::count_if(hotKeys.registered(), [](const auto &entry) { return entry.identity == escape; }));
    }
    std::vector<FakeAnnouncer::Announcement> announcements() const { return announcer->announcements; }

    void showText(const AppSettings &settings, quint32 display = leftDisplay, const QString &text = QStringLiteral("answer"))
    {
        overlays->showResult(text, ResultKind::text, std::nullopt, std::nullopt, display, settings);
    }

    // Whether `widget` shows on one of the displays: a panel taken away for a grab may
    // stay mapped, beyond every display.
    static bool onScreen(const QWidget *widget)
    {
        return widget->isVisible()
            && (widget->geometry().intersects(leftFrame) || widget->geometry().intersects(rightFrame));
    }
    static int windowsOnScreen()
    {
        flushDeletes();
        return int(std::ranges::count_if(QApplication::topLevelWidgets(), &onScreen));
    }

    // Every visible top-level window of the test program.
    static int visibleWindows()
    {
        flushDeletes();
        int count = 0;
        for (QWidget *widget : QApplication::topLevelWidgets())
            count += widget->isVisible() ? 1 : 0;
        return count;
    }

    LogRecorder log;
    test::ManualClock clock;
    test::FakeGlobalHotKeys hotKeys;
    std::shared_ptr<test::FakeOverlayScreens> screens = std::make_shared<test::FakeOverlayScreens>();
    std::shared_ptr<FakeAnnouncer> announcer = std::make_shared<FakeAnnouncer>();
    RecordingPasteboard pasteboard;
    OverlayPasteboard overlayPasteboard{pasteboard};
    std::unique_ptr<OverlayCoordinator> overlays
        = std::make_unique<OverlayCoordinator>(hotKeys, screens, announcer, overlayPasteboard, clock);
};

// --- Working overlay ---------------------------------------------------------------

TEST_F(OverlayCoordinatorTest, WorkingOverlayIsPlacedAndLetsClicksThrough)
{
    AppSettings settings = makeSettings();
    settings.overlayPosition = OverlayPosition::topRight;
    overlays->showWorking(leftDisplay, settings);

    QWidget *panel = overlays->workingPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->geometry(), QRect(1000, 142, 400, 112));
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(panel->testAttribute(Qt::WA_ShowWithoutActivating));
    ASSERT_NE(overlays->workingState(), nullptr);
    EXPECT_FALSE(overlays->workingState()->isSlow());
    EXPECT_EQ(log.messages("overlay"), QStringList{"Showing working overlay; display=11"});
    EXPECT_TRUE(announcements().empty());
    EXPECT_FALSE(escapeRegistered());
}

TEST_F(OverlayCoordinatorTest, WorkingOverlayOnTheSecondDisplay)
{
    overlays->showWorking(rightDisplay, makeSettings());
    EXPECT_EQ(overlays->workingPanel()->geometry(), QRect(2920, 928, 400, 112));
}

TEST_F(OverlayCoordinatorTest, SlowTextIsAnnouncedAndLoggedOnce)
{
    overlays->showWorking(leftDisplay, makeSettings());
    const auto slowChanges = countEmissions(overlays->workingState(), &WorkingOverlayState::isSlowChanged);
    log.clear();

    overlays->markWorkingSlow();
    overlays->markWorkingSlow();

    EXPECT_TRUE(overlays->workingState()->isSlow());
    EXPECT_EQ(*slowChanges, 1);
    ASSERT_EQ(announcements().size(), 1u);
    EXPECT_EQ(announcements()[0].text, QStringLiteral("Still thinking — this one is taking a while."));
    EXPECT_EQ(announcements()[0].priority, AnnouncementPriority::medium);
    EXPECT_EQ(log.messages("overlay"), QStringList{"Working overlay switched to the slow-response copy"});
}

TEST_F(OverlayCoordinatorTest, ShowingWorkingAgainReplacesASlowOneWithTheNormalText)
{
    overlays->showWorking(leftDisplay, makeSettings());
    overlays->markWorkingSlow();
    QPointer<QWidget> first = overlays->workingPanel();

    overlays->showWorking(rightDisplay, makeSettings());

    EXPECT_NE(overlays->workingPanel(), first.data());
    EXPECT_FALSE(overlays->workingState()->isSlow());
    flushDeletes();
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(visibleWindows(), 1);
}

TEST_F(OverlayCoordinatorTest, WorkingOverlayWithoutItsDisplay)
{
    overlays->showWorking(leftDisplay, makeSettings());
    QWidget *shown = overlays->workingPanel();
    log.clear();

    overlays->showWorking(unplugged, makeSettings());

    EXPECT_EQ(overlays->workingPanel(), shown);
    EXPECT_EQ(log.lines(),
        (std::vector<LogRecorder::Line>{
            {"overlay", LogLevel::Error, "Could not show working overlay because the display is unavailable"}}));
}

TEST_F(OverlayCoordinatorTest, MarkingSlowOrClearingWithoutAWorkingOverlayDoesNothing)
{
    overlays->markWorkingSlow();
    overlays->clearWorking();
    EXPECT_TRUE(announcements().empty());
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(overlays->workingPanel(), nullptr);
}

TEST_F(OverlayCoordinatorTest, ShadowFollowsTheBackgroundStyle)
{
    AppSettings settings = makeSettings();
    settings.overlayBackground = OverlayBackgroundStyle::none;
    overlays->showWorking(leftDisplay, settings);
    EXPECT_FALSE(qobject_cast<OverlayPanel *>(overlays->workingPanel())->options().hasShadow);
    settings.overlayBackground = OverlayBackgroundStyle::slate;
    overlays->showWorking(leftDisplay, settings);
    EXPECT_TRUE(qobject_cast<OverlayPanel *>(overlays->workingPanel())->options().hasShadow);
}

// --- Result overlay ----------------------------------------------------------------

TEST_F(OverlayCoordinatorTest, ResultIsSizedPlacedAnnouncedAndLogged)
{
    struct Case {
        ResultKind kind;
        QRect geometry;
        QString announcement;
        QString logged;
    };
    const Case cases[] = {
        {ResultKind::choice, {1040, 625, 360, 210}, "Answer: B",
            "Showing result overlay; kind=choice display=11 dismissalSeconds=6.000000 escapeHeld=true"},
        {ResultKind::answers, {900, 555, 500, 280}, "Answers: B",
            "Showing result overlay; kind=answers display=11 dismissalSeconds=6.000000 escapeHeld=true"},
        {ResultKind::text, {900, 585, 500, 250}, "Screen summary: B",
            "Showing result overlay; kind=text display=11 dismissalSeconds=6.000000 escapeHeld=true"},
        {ResultKind::leetCode, {300, 60, 1100, 775}, "LeetCode solution ready. Review the selectable solution on screen",
            "Showing result overlay; kind=leetcode display=11 dismissalSeconds=180.000000 escapeHeld=true"},
    };
    for (const Case &c : cases) {
        announcer->announcements.clear();
        log.clear();
        overlays->showResult(QStringLiteral("B"), c.kind, std::nullopt, std::nullopt, leftDisplay, makeSettings());
        ASSERT_NE(overlays->resultPanel(), nullptr);
        EXPECT_EQ(overlays->resultPanel()->geometry(), c.geometry) << rawValue(c.kind).toStdString();
        EXPECT_FALSE(overlays->resultPanel()->windowFlags().testFlag(Qt::WindowTransparentForInput));
        EXPECT_EQ(overlays->resultKind(), c.kind);
        EXPECT_EQ(announcements(), (std::vector<FakeAnnouncer::Announcement>{{c.announcement, AnnouncementPriority::high}}));
        EXPECT_EQ(log.messages("overlay"), QStringList{c.logged});
    }
    EXPECT_EQ(visibleWindows(), 1);
}

TEST_F(OverlayCoordinatorTest, TheViewLearnsWhetherTheAnswerIsOnTheClipboardAndItsCountdown)
{
    struct Case {
        ResultKind kind;
        DeliveryMode delivery;
        std::optional<bool> copied;
        bool viewCopied;
        std::optional<double> viewCountdown;
    };
    const Case cases[] = {
        {ResultKind::text, DeliveryMode::screen, std::nullopt, false, 6},
        {ResultKind::text, DeliveryMode::clipboard, std::nullopt, true, 6},
        {ResultKind::choice, DeliveryMode::both, std::nullopt, true, 6},
        {ResultKind::answers, DeliveryMode::both, false, false, 6},
        {ResultKind::text, DeliveryMode::screen, true, true, 6},
        {ResultKind::leetCode, DeliveryMode::both, std::nullopt, true, std::nullopt},
    };
    for (const Case &c : cases) {
        AppSettings settings = makeSettings();
        settings.deliveryMode = c.delivery;
        overlays->showResult(QStringLiteral("x"), c.kind, QStringLiteral("Two Sum"), LeetCodeAnswerStatus::liveUnvalidated,
            leftDisplay, settings, c.copied);
        auto *view = qobject_cast<ResultOverlayView *>(contentOf(overlays->resultPanel()));
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->content().copiedToClipboard, c.viewCopied) << rawValue(c.delivery).toStdString();
        EXPECT_EQ(view->content().countdownSeconds, c.viewCountdown);
        EXPECT_FALSE(view->content().isError);
        EXPECT_EQ(view->content().questionTitle, QStringLiteral("Two Sum"));
    }

    overlays->showError(QStringLiteral("failed"), leftDisplay, makeSettings());
    auto *error = qobject_cast<ResultOverlayView *>(contentOf(overlays->resultPanel()));
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->content().isError);
    EXPECT_EQ(error->content().text, QStringLiteral("failed"));
    EXPECT_EQ(error->content().countdownSeconds, 20);
    EXPECT_FALSE(error->content().copiedToClipboard);
}

TEST_F(OverlayCoordinatorTest, ResultWithoutItsDisplayLeavesTheShownOneAlone)
{
    showText(makeSettings());
    QWidget *shown = overlays->resultPanel();
    log.clear();

    showText(makeSettings(), unplugged);

    EXPECT_EQ(overlays->resultPanel(), shown);
    EXPECT_TRUE(escapeRegistered());
    EXPECT_EQ(log.lines(),
        (std::vector<LogRecorder::Line>{
            {"overlay", LogLevel::Error, "Could not show result overlay because the display is unavailable"}}));
}

// Every kind × keep-until-dismissed × result seconds: when the panel closes by
// itself, whether the view gets a countdown, and whether Escape is held.
struct DismissalCase {
    ResultKind kind;
    bool keepUntilDismissed;
    double resultSeconds;
    std::optional<double> closesAfter;
    std::optional<double> countdown;
};

void PrintTo(const DismissalCase &c, std::ostream *os)
{
    *os << rawValue(c.kind).toStdString() << (c.keepUntilDismissed ? " kept " : " timed ") << c.resultSeconds << "s";
}

class DismissalTable : public OverlayCoordinatorTest, public ::testing::WithParamInterface<DismissalCase> {};

TEST_P(DismissalTable, ClosesWhenItsTimeIsUp)
{
    const DismissalCase &c = GetParam();
    EXPECT_EQ(OverlayCoordinator::countdownSeconds(c.kind, [&] {
        AppSettings settings = makeSettings();
        settings.keepUntilDismissed = c.keepUntilDismissed;
        settings.resultSeconds = c.resultSeconds;
        return settings;
    }()), c.countdown);

    for (const bool escapeSetting : {true, false}) {
        AppSettings settings = makeSettings();
        settings.keepUntilDismissed = c.keepUntilDismissed;
        settings.resultSeconds = c.resultSeconds;
        settings.dismissWithEscape = escapeSetting;
        settings.extendOnHover = false;
        EXPECT_EQ(OverlayCoordinator::dismissalSeconds(c.kind, settings), c.closesAfter);

        overlays->showResult(QStringLiteral("x"), c.kind, std::nullopt, std::nullopt, leftDisplay, settings);
        ASSERT_NE(overlays->resultPanel(), nullptr);
        EXPECT_EQ(escapeRegistered(), escapeSetting);
        ResultOverlayState *state = overlays->resultState();
        if (c.closesAfter) {
            EXPECT_EQ(state->secondsRemaining(), int(std::ceil(*c.closesAfter)));
            EXPECT_EQ(state->countdownTotal(), *c.closesAfter);
            const auto closesAt = std::chrono::duration_cast<Duration>(std::chrono::duration<double>(*c.closesAfter));
            clock.advance(closesAt - 1ms);
            EXPECT_NE(overlays->resultPanel(), nullptr) << "closed early";
            clock.advance(OverlayCoordinator::tickInterval + 1ms);
            EXPECT_EQ(overlays->resultPanel(), nullptr) << "still open a tick after its time";
            EXPECT_FALSE(escapeRegistered());
        } else {
            EXPECT_EQ(state->secondsRemaining(), std::nullopt);
            EXPECT_EQ(state->steppedFraction(), 0);
            EXPECT_EQ(state->preciseFraction(), 0);
            EXPECT_EQ(clock.pendingSleeps(), 0u);
            clock.advance(2000s);
            EXPECT_NE(overlays->resultPanel(), nullptr);
            overlays->clearResult();
        }
    }
}

const DismissalCase dismissalCases[] = {
    {ResultKind::choice, false, 1, 1, 1},
    {ResultKind::choice, false, 6, 6, 6},
    {ResultKind::choice, false, 20, 20, 20},
    // A hand-edited file can hold any result time; an overlay lasts 1 to 20 s.
    {ResultKind::choice, false, 200, 20, 20},
    {ResultKind::choice, false, 0.5, 1, 1},
    {ResultKind::choice, false, -5, 1, 1},
    {ResultKind::text, false, 1e300, 20, 20},
    {ResultKind::answers, false, 6, 6, 6},
    {ResultKind::text, false, 1, 1, 1},
    {ResultKind::text, false, 6, 6, 6},
    {ResultKind::text, false, 20, 20, 20},
    {ResultKind::text, false, 200, 20, 20},
    {ResultKind::choice, true, 1, std::nullopt, std::nullopt},
    {ResultKind::answers, true, 6, std::nullopt, std::nullopt},
    {ResultKind::text, true, 20, std::nullopt, std::nullopt},
    {ResultKind::text, true, 200, std::nullopt, std::nullopt},
    {ResultKind::leetCode, false, 1, 180, std::nullopt},
    {ResultKind::leetCode, false, 6, 180, std::nullopt},
    {ResultKind::leetCode, false, 20, 180, std::nullopt},
    {ResultKind::leetCode, false, 200, 180, std::nullopt},
    {ResultKind::leetCode, true, 1, 900, std::nullopt},
    {ResultKind::leetCode, true, 6, 900, std::nullopt},
    {ResultKind::leetCode, true, 20, 900, std::nullopt},
    {ResultKind::leetCode, true, 200, 900, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Kinds, DismissalTable, ::testing::ValuesIn(dismissalCases));

TEST_F(OverlayCoordinatorTest, CountdownPublishesWholeSecondsOnlyOnChange)
{
    showText(makeSettings());
    ResultOverlayState *state = overlays->resultState();
    const auto seconds = countEmissions(state, &ResultOverlayState::secondsRemainingChanged);
    const auto pauses = countEmissions(state, &ResultOverlayState::isPausedChanged);
    EXPECT_EQ(state->secondsRemaining(), 6);

    clock.advance(1s);
    EXPECT_EQ(state->secondsRemaining(), 5);
    EXPECT_NEAR(state->preciseRemaining(), 5.0, 1e-9);
    EXPECT_NEAR(state->preciseFraction(), 5.0 / 6, 1e-9);
    EXPECT_NEAR(state->steppedFraction(), 5.0 / 6, 1e-9);
    EXPECT_EQ(*seconds, 1);

    clock.advance(4950ms);
    EXPECT_EQ(state->secondsRemaining(), 1);
    EXPECT_EQ(*seconds, 5);
    EXPECT_EQ(*pauses, 0);
}

TEST_F(OverlayCoordinatorTest, HoverPausesOnlyWhenAsked)
{
    for (const bool extendOnHover : {true, false}) {
        AppSettings settings = makeSettings();
        settings.extendOnHover = extendOnHover;
        showText(settings);
        ResultOverlayState *state = overlays->resultState();

        clock.advance(2s);
        hover(overlays->resultPanel(), true);
        EXPECT_TRUE(overlays->resultHovered());
        clock.advance(10s);
        if (!extendOnHover) {
            EXPECT_EQ(overlays->resultPanel(), nullptr);
            continue;
        }
        EXPECT_NE(overlays->resultPanel(), nullptr);
        EXPECT_TRUE(state->isPaused());
        EXPECT_EQ(state->secondsRemaining(), 4);

        hover(overlays->resultPanel(), false);
        clock.advance(3900ms);
        EXPECT_NE(overlays->resultPanel(), nullptr);
        EXPECT_FALSE(state->isPaused());
        clock.advance(201ms);
        EXPECT_EQ(overlays->resultPanel(), nullptr);
        EXPECT_FALSE(overlays->resultHovered());
    }
}

TEST_F(OverlayCoordinatorTest, LateWakesSubtractTheTimeThatReallyPassed)
{
    showText(makeSettings());
    ResultOverlayState *state = overlays->resultState();

    clock.jump(350ms); // the tick due at 100 ms runs 250 ms late
    clock.advance(0ms);
    EXPECT_NEAR(state->preciseRemaining(), 6 - 0.35, 1e-9);

    clock.advance(5600ms);
    EXPECT_NE(overlays->resultPanel(), nullptr);
    clock.advance(101ms);
    EXPECT_EQ(overlays->resultPanel(), nullptr);
}

TEST_F(OverlayCoordinatorTest, ASuspendLongerThanTheCountdownClosesAtTheNextTick)
{
    showText(makeSettings());
    clock.advance(1s);
    clock.jump(60s);
    EXPECT_NE(overlays->resultPanel(), nullptr);
    clock.advance(0ms);
    EXPECT_EQ(overlays->resultPanel(), nullptr);
}

TEST_F(OverlayCoordinatorTest, AReplacedCountdownNeverClearsTheNewOverlay)
{
    showText(makeSettings());
    clock.advance(3s);
    showText(makeSettings(), rightDisplay);
    QWidget *second = overlays->resultPanel();
    EXPECT_EQ(clock.pendingSleeps(), 1u);

    clock.advance(3050ms); // the first countdown's time
    EXPECT_EQ(overlays->resultPanel(), second);
    EXPECT_EQ(overlays->resultState()->secondsRemaining(), 3);
    clock.advance(3s);
    EXPECT_EQ(overlays->resultPanel(), nullptr);
}

TEST_F(OverlayCoordinatorTest, NonPositiveSecondsStayTheShortestTime)
{
    for (const double seconds : {0.0, -5.0, std::nan("")}) {
        AppSettings settings = makeSettings();
        settings.resultSeconds = seconds;
        showText(settings);
        clock.advance(0ms);
        EXPECT_NE(overlays->resultPanel(), nullptr) << seconds;
        clock.advance(1s + OverlayCoordinator::tickInterval);
        EXPECT_EQ(overlays->resultPanel(), nullptr) << seconds;
        EXPECT_FALSE(escapeRegistered());
    }
}

TEST_F(OverlayCoordinatorTest, AClickClosesEveryResultButALeetCodeAnswer)
{
    for (const bool escapeSetting : {true, false}) {
        for (const ResultKind kind : {ResultKind::choice, ResultKind::answers, ResultKind::text, ResultKind::leetCode}) {
            AppSettings settings = makeSettings();
            settings.dismissWithEscape = escapeSetting;
            overlays->showResult(QStringLiteral("x"), kind, std::nullopt, std::nullopt, leftDisplay, settings);
            click(overlays->resultPanel());
            EXPECT_EQ(overlays->resultPanel() == nullptr, kind != ResultKind::leetCode) << rawValue(kind).toStdString();
            overlays->clearResult();
        }
    }
}

// --- Escape ------------------------------------------------------------------------

TEST_F(OverlayCoordinatorTest, EscapeClosesTheResultAndPassesOtherKeysOn)
{
    showText(makeSettings());
    ASSERT_EQ(escapeRegistrations(), 1u);
    EXPECT_EQ(hotKeys.registered()[0].keysym, 0xff1bu);
    EXPECT_EQ(hotKeys.registered()[0].modifiers, 0);

    EXPECT_FALSE(hotKeys.press(captureShortcut));
    EXPECT_NE(overlays->resultPanel(), nullptr);
    EXPECT_FALSE(hotKeys.press({fourCharCode("SCOV"), 2}));
    EXPECT_NE(overlays->resultPanel(), nullptr);

    EXPECT_TRUE(hotKeys.press(escape));
    EXPECT_EQ(overlays->resultPanel(), nullptr);
    EXPECT_FALSE(escapeRegistered());
}

TEST_F(OverlayCoordinatorTest, EscapeIsHeldOncePerOverlayAndReleasedOnEveryWayOut)
{
    const std::vector<std::pair<const char *, std::function<void()>>> waysOut = {
        {"countdown", [this] { clock.advance(6100ms); }},
        {"click", [this] { click(overlays->resultPanel()); }},
        {"escape", [this] { hotKeys.press(escape); }},
        {"clearAll", [this] { overlays->clearAll(); }},
        {"invalidate", [this] { overlays->invalidate(); }},
    };
    for (const auto &[name, leave] : waysOut) {
        showText(makeSettings());
        showText(makeSettings());
        overlays->showError(QStringLiteral("failed"), leftDisplay, makeSettings());
        showText(makeSettings());
        EXPECT_EQ(escapeRegistrations(), 1u) << name;
        leave();
        EXPECT_FALSE(escapeRegistered()) << name;
        EXPECT_EQ(overlays->resultPanel(), nullptr) << name;
    }
}

TEST_F(OverlayCoordinatorTest, AFailedEscapeGrabIsLoggedAndTheOverlayCarriesOn)
{
    hotKeys.registerStatus = 10; // BadAccess: another client holds Escape
    showText(makeSettings());
    EXPECT_NE(overlays->resultPanel(), nullptr);
    EXPECT_TRUE(log.messages("overlay").contains("Could not register result dismissal shortcut; status=10"));
    clock.advance(6100ms);
    EXPECT_EQ(overlays->resultPanel(), nullptr);
}

TEST_F(OverlayCoordinatorTest, WithoutTheEscapeSettingNothingIsGrabbed)
{
    AppSettings settings = makeSettings();
    settings.dismissWithEscape = false;
    showText(settings);
    EXPECT_EQ(hotKeys.registerCalls, 0);
}

// --- Error overlay -----------------------------------------------------------------

TEST_F(OverlayCoordinatorTest, ErrorOverlayTakesTheResultSlotWithItsOwnRules)
{
    AppSettings settings = makeSettings();
    settings.dismissWithEscape = false;
    settings.extendOnHover = false;
    settings.overlayPosition = OverlayPosition::topLeft;
    overlays->showResult(QStringLiteral("solution"), ResultKind::leetCode, QStringLiteral("Two Sum"),
        LeetCodeAnswerStatus::memoryValidated, leftDisplay, settings);
    announcer->announcements.clear();
    log.clear();

    overlays->showError(QStringLiteral("The service is unavailable."), rightDisplay, settings);

    QWidget *panel = overlays->resultPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->geometry(), QRect(1480, 174, 560, 240));
    EXPECT_TRUE(qobject_cast<OverlayPanel *>(panel)->options().hasShadow);
    EXPECT_EQ(overlays->resultKind(), ResultKind::text);
    EXPECT_EQ(overlays->resultState()->secondsRemaining(), 20);
    EXPECT_TRUE(escapeRegistered());
    EXPECT_EQ(announcements(), (std::vector<FakeAnnouncer::Announcement>{
                                   {"Scryline error: The service is unavailable.", AnnouncementPriority::high}}));
    EXPECT_EQ(log.messages("overlay"), QStringList{"Showing error overlay"});
    EXPECT_EQ(visibleWindows(), 1);

    // Hovering pauses it even though the settings say otherwise.
    clock.advance(5s);
    hover(panel, true);
    clock.advance(60s);
    EXPECT_EQ(overlays->resultPanel(), panel);
    EXPECT_TRUE(overlays->resultState()->isPaused());
    hover(panel, false);
    clock.advance(15100ms);
    EXPECT_EQ(overlays->resultPanel(), nullptr);
}

TEST_F(OverlayCoordinatorTest, ErrorFallsBackToThePrimaryScreen)
{
    for (const std::optional<quint32> display : {std::optional<quint32>(), std::optional<quint32>(unplugged)}) {
        overlays->showError(QStringLiteral("x"), display, makeSettings());
        ASSERT_NE(overlays->resultPanel(), nullptr);
        EXPECT_EQ(overlays->resultPanel()->geometry(), QRect(840, 595, 560, 240));
    }
}

TEST_F(OverlayCoordinatorTest, ErrorWithoutAnyScreen)
{
    showText(makeSettings());
    QWidget *shown = overlays->resultPanel();
    screens->displays.clear();
    screens->primary.reset();
    log.clear();

    overlays->showError(QStringLiteral("x"), leftDisplay, makeSettings());

    EXPECT_EQ(overlays->resultPanel(), shown);
    EXPECT_EQ(log.lines(), (std::vector<LogRecorder::Line>{{"overlay", LogLevel::Error,
                               "Could not show error overlay because no display is available"}}));
}

TEST_F(OverlayCoordinatorTest, ASecondErrorRestartsTheCountdown)
{
    overlays->showError(QStringLiteral("first"), leftDisplay, makeSettings());
    clock.advance(15s);
    overlays->showError(QStringLiteral("second"), leftDisplay, makeSettings());
    EXPECT_EQ(overlays->resultState()->secondsRemaining(), 20);
    clock.advance(19900ms);
    EXPECT_NE(overlays->resultPanel(), nullptr);
    clock.advance(201ms);
    EXPECT_EQ(overlays->resultPanel(), nullptr);
    EXPECT_EQ(visibleWindows(), 0);
}

TEST_F(OverlayCoordinatorTest, ErrorMessageIsNeverLogged)
{
    overlays->showError(QStringLiteral("secret-looking text"), leftDisplay, makeSettings());
    for (const QString &line : log.allMessages())
        EXPECT_FALSE(line.contains("secret")) << line.toStdString();
}

// --- Notes status ------------------------------------------------------------------

TEST_F(OverlayCoordinatorTest, NotesFailureGoesIntoAnOpenLeetCodeAnswer)
{
    overlays->showResult(QStringLiteral("solution"), ResultKind::leetCode, std::nullopt, std::nullopt, leftDisplay,
        makeSettings());
    announcer->announcements.clear();
    log.clear();

    overlays->showNotesStatus(QStringLiteral("Could not save."), unplugged, makeSettings());

    EXPECT_EQ(overlays->resultState()->notesFailure(), QStringLiteral("Could not save."));
    EXPECT_EQ(overlays->notesPanel(), nullptr);
    EXPECT_EQ(announcements(), (std::vector<FakeAnnouncer::Announcement>{{"Could not save.", AnnouncementPriority::high}}));
    EXPECT_EQ(log.messages("overlay"), QStringList{"Reported a Notes failure inside the LeetCode panel"});
}

TEST_F(OverlayCoordinatorTest, NotesFailureAfterAnErrorReplacedTheLeetCodeAnswerGetsItsOwnPanel)
{
    overlays->showResult(QStringLiteral("solution"), ResultKind::leetCode, std::nullopt, std::nullopt, leftDisplay,
        makeSettings());
    overlays->showError(QStringLiteral("failed"), leftDisplay, makeSettings());
    overlays->showNotesStatus(QStringLiteral("Could not save."), leftDisplay, makeSettings());

    ASSERT_NE(overlays->notesPanel(), nullptr);
    EXPECT_EQ(overlays->notesPanel()->geometry(), QRect(410, 142, 620, 132));
    EXPECT_EQ(overlays->resultState()->notesFailure(), std::nullopt);
}

TEST_F(OverlayCoordinatorTest, NotesPanelLastsTwentySecondsFromTheLatestFailure)
{
    overlays->showNotesStatus(QStringLiteral("first"), leftDisplay, makeSettings());
    clock.advance(15s);
    overlays->showNotesStatus(QStringLiteral("second"), rightDisplay, makeSettings());
    EXPECT_EQ(overlays->notesPanel()->geometry(), QRect(2090, 174, 620, 132));
    EXPECT_EQ(visibleWindows(), 1);

    clock.advance(19999ms);
    EXPECT_NE(overlays->notesPanel(), nullptr);
    clock.advance(1ms);
    EXPECT_EQ(overlays->notesPanel(), nullptr);
    EXPECT_EQ(announcer->announcements.size(), 2u);
}

TEST_F(OverlayCoordinatorTest, DismissingTheNotesPanelStopsItsTimer)
{
    overlays->showNotesStatus(QStringLiteral("failed"), leftDisplay, makeSettings());
    pressClose(overlays->notesPanel());
    EXPECT_EQ(overlays->notesPanel(), nullptr);
    EXPECT_EQ(clock.pendingSleeps(), 0u);
}

TEST_F(OverlayCoordinatorTest, NotesFailureWithoutItsDisplayIsDropped)
{
    overlays->showNotesStatus(QStringLiteral("failed"), unplugged, makeSettings());
    EXPECT_EQ(overlays->notesPanel(), nullptr);
    EXPECT_TRUE(announcements().empty());
    EXPECT_TRUE(log.lines().empty());
}

// --- Account cards -----------------------------------------------------------------

TEST_F(OverlayCoordinatorTest, SignInCardIsShownOnceAndItsFirstCallbackRuns)
{
    int firstLogins = 0;
    int secondLogins = 0;
    overlays->showAuthenticationRequired(leftDisplay, makeSettings(), [&] { ++firstLogins; });
    QWidget *panel = overlays->authenticationPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->geometry(), QRect(970, 645, 430, 190));
    EXPECT_FALSE(panel->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(qobject_cast<OverlayPanel *>(panel)->options().acceptsKeyboard);

    overlays->showAuthenticationRequired(rightDisplay, makeSettings(), [&] { ++secondLogins; });
    EXPECT_EQ(overlays->authenticationPanel(), panel);
    EXPECT_EQ(announcements(), (std::vector<FakeAnnouncer::Announcement>{
                                   {"Log in to Scryline to analyze this screen.", AnnouncementPriority::high}}));
    EXPECT_FALSE(escapeRegistered());
}

TEST_F(OverlayCoordinatorTest, CardButtonsCloseTheirCardOnly)
{
    struct Case {
        const char *name;
        bool deviceCard;
        bool primary;
    };
    for (const Case c : {Case{"signInLogIn", false, true}, Case{"signInNotNow", false, false},
             Case{"deviceLogIn", true, true}, Case{"deviceNotNow", true, false}}) {
        std::vector<QString> events;
        overlays->showAuthenticationRequired(leftDisplay, makeSettings(), [&] {
            events.push_back(overlays->authenticationPanel() ? "login with the card open" : "login");
        });
        overlays->showDeviceEvicted(leftDisplay, DeviceEvictedOrigin::afterUpload, makeSettings(), [&] {
            events.push_back(overlays->deviceEvictedPanel() ? "account with the card open" : "account");
        });
        EXPECT_EQ(overlays->deviceEvictedPanel()->geometry(), QRect(970, 630, 430, 205));

        QWidget *card = c.deviceCard ? overlays->deviceEvictedPanel() : overlays->authenticationPanel();
        QWidget *other = c.deviceCard ? overlays->authenticationPanel() : overlays->deviceEvictedPanel();
        auto *content = qobject_cast<AccountOverlayCard *>(contentOf(card));
        ASSERT_NE(content, nullptr);
        (c.primary ? content->primaryButton() : content->dismissButton())->click();

        EXPECT_EQ(c.deviceCard ? overlays->deviceEvictedPanel() : overlays->authenticationPanel(), nullptr) << c.name;
        EXPECT_EQ(c.deviceCard ? overlays->authenticationPanel() : overlays->deviceEvictedPanel(), other) << c.name;
        const std::vector<QString> expected
            = c.primary ? std::vector<QString>{c.deviceCard ? "account" : "login"} : std::vector<QString>{};
        EXPECT_EQ(events, expected) << c.name;
        overlays->clearAll();
    }
}

TEST_F(OverlayCoordinatorTest, CardsWithoutAnyScreenAreOnlyAnnounced)
{
    screens->displays.clear();
    screens->primary.reset();
    overlays->showDeviceEvicted(leftDisplay, DeviceEvictedOrigin::beforeCapture, makeSettings(), [] {});
    EXPECT_EQ(overlays->deviceEvictedPanel(), nullptr);
    EXPECT_EQ(announcements(), (std::vector<FakeAnnouncer::Announcement>{
                                   {"Scryline is signed in on another computer.", AnnouncementPriority::high}}));
}

// --- Clearing everything -----------------------------------------------------------

TEST_F(OverlayCoordinatorTest, ClearAllAndInvalidateLeaveNothingBehind)
{
    overlays->showWorking(leftDisplay, makeSettings());
    showText(makeSettings());
    overlays->showNotesStatus(QStringLiteral("n"), leftDisplay, makeSettings());
    overlays->showAuthenticationRequired(leftDisplay, makeSettings(), [] {});
    overlays->showDeviceEvicted(leftDisplay, DeviceEvictedOrigin::beforeCapture, makeSettings(), [] {});
    EXPECT_EQ(visibleWindows(), 5);

    overlays->clearAll();
    EXPECT_EQ(visibleWindows(), 0);
    EXPECT_FALSE(escapeRegistered());
    EXPECT_EQ(clock.pendingSleeps(), 0u);
    EXPECT_EQ(hotKeys.handlerCount(), 1u);

    overlays->invalidate();
    overlays->invalidate();
    EXPECT_EQ(hotKeys.handlerCount(), 0u);
    EXPECT_EQ(hotKeys.removeHandlerCalls, 1);
    // An Escape press after quit reaches nobody here.
    EXPECT_FALSE(hotKeys.press(escape));
}

TEST_F(OverlayCoordinatorTest, DestroyingTheCoordinatorReleasesEverything)
{
    overlays->showWorking(leftDisplay, makeSettings());
    showText(makeSettings());
    QPointer<QWidget> result = overlays->resultPanel();

    overlays.reset();
    flushDeletes();

    EXPECT_TRUE(result.isNull());
    EXPECT_EQ(visibleWindows(), 0);
    EXPECT_TRUE(hotKeys.registered().empty());
    EXPECT_EQ(hotKeys.handlerCount(), 0u);
    clock.advance(10s); // the cancelled countdown ends without reaching the coordinator
}

// A closed panel waits for the event loop to delete it; a coordinator that goes
// first takes it along, as the countdown inside it reads the coordinator's clock.
TEST_F(OverlayCoordinatorTest, AClosedPanelGoesWithTheCoordinatorAtTheLatest)
{
    showText(makeSettings());
    QPointer<QWidget> closed = overlays->resultPanel();
    overlays->clearAll();
    ASSERT_FALSE(closed.isNull()) << "still waiting for the event loop";
    showText(makeSettings());
    QPointer<QWidget> replaced = overlays->resultPanel();
    showText(makeSettings());

    overlays.reset();
    EXPECT_TRUE(closed.isNull());
    EXPECT_TRUE(replaced.isNull());
}

// --- Screen grabs ------------------------------------------------------------------

TEST_F(OverlayCoordinatorTest, AGrabNeverBringsBackADismissedOverlay)
{
    overlays->showWorking(leftDisplay, makeSettings());
    showText(makeSettings());
    overlays->showNotesStatus(QStringLiteral("n"), leftDisplay, makeSettings());
    QPointer<QWidget> oldResult = overlays->resultPanel();

    QPointer<QWidget> notes = overlays->notesPanel();
    EXPECT_TRUE(overlays->hidePanelsForCapture());
    EXPECT_EQ(windowsOnScreen(), 0);
    // Meanwhile: one panel dismissed, one replaced, one new.
    pressClose(overlays->notesPanel());
    // Unmapped before a compositor has drawn its place anew, it would fade out there.
    EXPECT_TRUE(notes->isVisible()) << "unmapped during the grab";
    showText(makeSettings(), rightDisplay);
    EXPECT_EQ(windowsOnScreen(), 0) << "a panel shown during the grab would be in it";
    overlays->showError(QStringLiteral("e"), rightDisplay, makeSettings());

    overlays->showPanelsAfterCapture();

    EXPECT_EQ(visibleWindows(), 2);
    EXPECT_EQ(windowsOnScreen(), 2);
    EXPECT_TRUE(onScreen(overlays->workingPanel()));
    EXPECT_TRUE(onScreen(overlays->resultPanel()));
    EXPECT_EQ(overlays->resultPanel()->geometry(), QRect(2760, 800, 560, 240));
    EXPECT_TRUE(oldResult.isNull());
    EXPECT_TRUE(notes.isNull());
}

TEST_F(OverlayCoordinatorTest, NestedGrabsShowThePanelsAfterTheOutermost)
{
    overlays->showWorking(leftDisplay, makeSettings());
    QStringList events;
    OverlayCaptureHiding hiding(overlays.get(), std::make_shared<test::FakeWindowHider>(events), 0ms, Clock::system());

    test::runTask(hiding.hideForCapture());
    test::runTask(hiding.hideForCapture());
    EXPECT_FALSE(onScreen(overlays->workingPanel()));
    hiding.showAgain();
    EXPECT_FALSE(onScreen(overlays->workingPanel()));
    hiding.showAgain();
    EXPECT_TRUE(onScreen(overlays->workingPanel()));
    EXPECT_EQ(events, (QStringList{"hide", "hide", "show", "show"}));
}

TEST_F(OverlayCoordinatorTest, CaptureHidingWaitsOnlyUntilTheOverlaysAreaIsDrawnAgain)
{
    overlays->showWorking(leftDisplay, makeSettings());
    QStringList events;
    test::ManualClock clock;
    auto repaints = std::make_shared<test::FakeRepaintWatcher>();
    OverlayCaptureHiding hiding(overlays.get(), std::make_shared<test::FakeWindowHider>(events), 50ms, clock, repaints);

    bool hidden = false;
    auto capture = [&]() -> QCoro::Task<void> {
        co_await hiding.hideForCapture();
        hidden = true;
    };
    auto running = capture();
    EXPECT_FALSE(onScreen(overlays->workingPanel()));
    ASSERT_EQ(repaints->watchCount(), 1u);
    EXPECT_EQ(repaints->last().windows, std::vector<WId>{overlays->workingPanel()->windowHandle()->winId()});
    EXPECT_TRUE(repaints->last().gone) << "the watch was not told the panels are gone";
    clock.advance(3ms);
    EXPECT_FALSE(hidden);
    repaints->repaint();
    EXPECT_TRUE(hidden) << "waited on after the area was drawn again";
    EXPECT_EQ(events, QStringList{"hide"});
    EXPECT_TRUE(repaints->last().ended);
    hiding.showAgain();
    EXPECT_TRUE(onScreen(overlays->workingPanel()));
}

// A capture may begin while another holds the panels away (a run's head keeps them off
// the screen until its frame is taken): it too waits until what they covered is drawn
// again, or the settle time is up.
TEST_F(OverlayCoordinatorTest, ACaptureWithinAnotherWaitsForWhatTheOuterOneTookAway)
{
    for (const bool drawnAgain : {true, false}) {
        SCOPED_TRACE(drawnAgain);
        overlays->showWorking(leftDisplay, makeSettings());
        QStringList events;
        test::ManualClock clock;
        auto repaints = std::make_shared<test::FakeRepaintWatcher>();
        OverlayCaptureHiding hiding(overlays.get(), std::make_shared<test::FakeWindowHider>(events), 300ms, clock, repaints);

        auto outer = hiding.hideForCapture();
        bool hidden = false;
        auto capture = [&]() -> QCoro::Task<void> {
            co_await hiding.hideForCapture();
            hidden = true;
        };
        auto running = capture();
        EXPECT_EQ(repaints->watchCount(), 1u) << "the inner capture follows nothing of its own";
        clock.advance(299ms);
        EXPECT_FALSE(hidden) << "grabbed before what the panel covered was drawn again";
        if (drawnAgain)
            repaints->repaint();
        else
            clock.advance(1ms);
        EXPECT_TRUE(hidden);

        hiding.showAgain();
        EXPECT_FALSE(onScreen(overlays->workingPanel()));
        hiding.showAgain();
        EXPECT_TRUE(onScreen(overlays->workingPanel()));
        EXPECT_TRUE(repaints->last().ended);
    }
}

// Moved away, a panel is not unmapped: a compositing manager fades an unmapped
// window out slowly, where the grab would see it. A card that takes the keyboard is
// its window manager's to place, and is hidden.
TEST_F(OverlayCoordinatorTest, AGrabMovesOverlaysOffEveryDisplayAndHidesKeyboardCards)
{
    overlays->showWorking(leftDisplay, makeSettings());
    overlays->showAuthenticationRequired(rightDisplay, makeSettings(), [] {});
    QWidget *working = overlays->workingPanel();
    QWidget *card = overlays->authenticationPanel();
    ASSERT_NE(working, nullptr);
    ASSERT_NE(card, nullptr);
    const QRect workingFrame = working->geometry();
    const QRect cardFrame = card->geometry();

    EXPECT_TRUE(overlays->hidePanelsForCapture());
    EXPECT_TRUE(working->isVisible()) << "unmapped, it would fade out in sight of the grab";
    EXPECT_FALSE(onScreen(working));
    EXPECT_FALSE(card->isVisible());

    overlays->showPanelsAfterCapture();
    EXPECT_EQ(working->geometry(), workingFrame);
    EXPECT_EQ(card->geometry(), cardFrame);
    EXPECT_TRUE(onScreen(working));
    EXPECT_TRUE(onScreen(card));
}

namespace {

// The rest of our windows, whose own wait runs to its bound (or the deadline given)
// and leaves `left` not drawn again.
class BoundedHider final : public CaptureWindowHiding {
public:
    BoundedHider(Clock &clock, Duration bound, std::optional<QRegion> left)
        : m_clock(clock), m_bound(bound), m_left(std::move(left))
    {
    }
    QCoro::Task<void> hideForCapture(std::optional<Clock::Instant> deadline) override
    {
        co_await m_clock.sleep(deadline.value_or(m_clock.now() + m_bound) - m_clock.now());
    }
    void showAgain() override {}
    std::optional<QRegion> notDrawnAgain() const override { return m_left; }
    QRegion windowsArea() const override { return QRegion(200, 0, 300, 100); }

private:
    Clock &m_clock;
    Duration m_bound;
    std::optional<QRegion> m_left;
};

} // namespace

// The overlays' wait and that of the rest of our windows run together, within one
// settle time; where either ran out, what is not drawn again is told to the capture.
TEST_F(OverlayCoordinatorTest, CaptureHidingWaitsOneSettleTimeForOverlaysAndOtherWindowsTogether)
{
    struct Case {
        const char *name;
        bool overlaysDrawnAgain;
        std::optional<QRegion> othersLeft;
        std::optional<QRegion> told;
    };
    const QRegion panelLeft(10, 10, 40, 20);
    const QRegion windowLeft(200, 0, 30, 30);
    const Case cases[] = {
        {"both ran out", false, windowLeft, panelLeft + windowLeft},
        {"only the overlays' ran out", false, std::nullopt, panelLeft},
        {"only the others' ran out", true, windowLeft, windowLeft},
        {"neither ran out", true, std::nullopt, std::nullopt},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        overlays->showWorking(leftDisplay, makeSettings());
        test::ManualClock clock;
        auto repaints = std::make_shared<test::FakeRepaintWatcher>();
        const QRegion panelPlace(0, 0, 120, 60);
        repaints->area = panelPlace;
        OverlayCaptureHiding hiding(
            overlays.get(), std::make_shared<BoundedHider>(clock, 300ms, each.othersLeft), 300ms, clock, repaints);

        bool hidden = false;
        auto capture = [&]() -> QCoro::Task<void> {
            co_await hiding.hideForCapture();
            hidden = true;
        };
        auto running = capture();
        ASSERT_EQ(repaints->watchCount(), 1u);
        repaints->last().notDrawn = panelLeft;
        if (each.overlaysDrawnAgain)
            repaints->repaint();
        clock.advance(299ms);
        EXPECT_FALSE(hidden);
        clock.advance(1ms);
        EXPECT_TRUE(hidden) << "the two waits added up";
        EXPECT_EQ(hiding.notDrawnAgain(), each.told);
        // Where the panels and the other windows stood, whether drawn again or not.
        EXPECT_EQ(hiding.windowsArea(), panelPlace + QRegion(200, 0, 300, 100));
        hiding.showAgain();
        EXPECT_EQ(hiding.notDrawnAgain(), std::nullopt) << "asked after the capture";
        EXPECT_EQ(hiding.windowsArea(), QRegion()) << "asked after the capture";
    }
}

namespace {

// Following what our windows cover takes each part of a capture a round trip to the
// window system, which moves the clock on. Nothing is ever drawn again: every part's
// wait runs out, and its windows' places stay not drawn.
class RoundTripRepaintWatcher final : public ScreenRepaintWatching {
public:
    RoundTripRepaintWatcher(test::ManualClock &clock, Duration roundTrip) : m_clock(clock), m_roundTrip(roundTrip) {}

    std::unique_ptr<Watch> watch(const std::vector<WId> &windows, std::function<void()>) override
    {
        m_clock.advance(m_roundTrip);
        const auto place = places.find(windows.front());
        return std::make_unique<NeverDrawn>(place != places.end() ? place->second : QRegion());
    }

    // Where each window stands (device pixels of the root).
    std::map<WId, QRegion> places;

private:
    class NeverDrawn final : public Watch {
    public:
        explicit NeverDrawn(QRegion place) : m_place(std::move(place)) {}
        void windowsGone() override {}
        QRegion notYetDrawn() const override { return m_place; }

    private:
        QRegion m_place;
    };

    test::ManualClock &m_clock;
    Duration m_roundTrip;
};

// Our icon, drawn in the tray by a window of ours.
class EmbeddedTrayIcon final : public CaptureTrayIcon {
public:
    explicit EmbeddedTrayIcon(WId window) : m_window(window) {}
    Drawing drawing() const override { return Drawing::ownWindow; }
    WId window() const override { return m_window; }
    void blankForCapture() override {}
    void showAfterCapture() override {}

private:
    WId m_window;
};

} // namespace

// The overlays, the tray icon and the rest of our windows leave one after the other as
// the application wires them, each part following its windows first, a round trip
// each. Where nothing is ever drawn again, the capture still goes on one settle time
// after it began, not that plus the earlier parts' round trips, with every part's
// place told as not drawn.
TEST_F(OverlayCoordinatorTest, EveryPartOfACaptureEndsAtTheOutermostCapturesDeadline)
{
    overlays->showWorking(leftDisplay, makeSettings());
    QWidget settingsWindow(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    settingsWindow.setGeometry(10, 10, 50, 50);
    settingsWindow.show();
    test::ManualClock clock;
    auto repaints = std::make_shared<RoundTripRepaintWatcher>(clock, 20ms);
    const WId iconWindow = 0x4200021;
    const QRegion panelPlace(1100, 780, 320, 80);
    const QRegion iconPlace(1400, 0, 24, 24);
    const QRegion windowPlace(10, 10, 50, 50);
    repaints->places = {{overlays->workingPanel()->winId(), panelPlace}, {iconWindow, iconPlace},
        {settingsWindow.winId(), windowPlace}};
    EmbeddedTrayIcon icon(iconWindow);
    constexpr Duration settleTime = 300ms;
    auto windows = std::make_shared<VisibleWindowHider>(repaints, settleTime, clock);
    auto tray = std::make_shared<TrayIconCaptureHiding>(
        windows, [&icon] { return std::vector<CaptureTrayIcon *>{&icon}; }, repaints, settleTime, clock);
    OverlayCaptureHiding hiding(overlays.get(), tray, settleTime, clock, repaints);

    const Clock::Instant start = clock.now();
    const auto hidden = test::startTask(hiding.hideForCapture());
    EXPECT_FALSE(settingsWindow.isVisible());
    ASSERT_LT(clock.now(), start + settleTime - 1ms);
    clock.advance(start + settleTime - 1ms - clock.now());
    EXPECT_FALSE(hidden->done);
    clock.advance(1ms);
    EXPECT_TRUE(hidden->done) << "a later part waited a bound of its own";
    EXPECT_EQ(hiding.notDrawnAgain(), panelPlace + iconPlace + windowPlace);
    EXPECT_EQ(hiding.windowsArea(), panelPlace + iconPlace + windowPlace);
    hiding.showAgain();
    EXPECT_TRUE(settingsWindow.isVisible());
}

// --- The display server ------------------------------------------------------------

class OverlayDisplayTest : public OverlayCoordinatorTest {
protected:
    test::ScopedOverlayDisplay installed;
    test::FakeOverlayDisplay &display = *installed.display;
};

TEST_F(OverlayDisplayTest, PanelsAreHintedBeforeTheyShowAndOnlyCardsAskTheWindowManager)
{
    AppSettings plain = makeSettings();
    plain.overlayBackground = OverlayBackgroundStyle::none;
    overlays->showWorking(leftDisplay, plain);
    showText(makeSettings());
    QWidget *working = overlays->workingPanel();
    QWidget *result = overlays->resultPanel();
    ASSERT_NE(working, nullptr);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(display.hints, (std::vector<test::FakeOverlayDisplay::Hints>{
                                 {working->winId(), false}, {result->winId(), true}}));
    // Overlays stay out of the window manager's hands.
    EXPECT_TRUE(display.stateRequests.empty());

    overlays->showAuthenticationRequired(leftDisplay, makeSettings(), [] {});
    QWidget *card = overlays->authenticationPanel();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(display.hints.back().window, card->winId());
    EXPECT_EQ(display.stateRequests, std::vector<WId>{card->winId()});
}

TEST_F(OverlayDisplayTest, PanelsAreTranslucentExactlyWithACompositor)
{
    QRegion opaqueMask;
    for (const bool compositor : {false, true}) {
        SCOPED_TRACE(compositor);
        display.compositor = compositor;
        overlays->clearWorking();
        flushDeletes();
        overlays->showWorking(leftDisplay, makeSettings());
        auto *panel = qobject_cast<OverlayPanel *>(overlays->workingPanel());
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->isTranslucent(), compositor);
        EXPECT_EQ(OverlayPanel::paintsOpaquely(panel->content()), !compositor);
        // Either way the rounded corners are cut away, each time along the rounding:
        // with a compositor too, whose shadow takes what is cut. The two masks may
        // differ only in pixels the arc runs through.
        const QRegion mask = panel->mask();
        EXPECT_FALSE(mask.contains(QPoint(0, 0)));
        EXPECT_TRUE(mask.contains(QPoint(panel->width() / 2, 0)));
        if (!compositor) {
            opaqueMask = mask;
            continue;
        }
        const double radius = panel->options().cornerRadius;
        const QRectF inner = QRectF(panel->rect()).adjusted(radius, radius, -radius, -radius);
        for (const QRect &part : mask.xored(opaqueMask)) {
            for (int y = part.top(); y <= part.bottom(); ++y) {
                for (int x = part.left(); x <= part.right(); ++x) {
                    // From the centre of the nearest corner's arc.
                    const QPointF centre(x + 0.5, y + 0.5);
                    const QPointF nearest(std::clamp(centre.x(), inner.left(), inner.right()),
                                          std::clamp(centre.y(), inner.top(), inner.bottom()));
                    const QPointF off = centre - nearest;
                    EXPECT_LE(std::abs(std::hypot(off.x(), off.y()) - radius), 1.0) << x << "," << y;
                }
            }
        }
    }
}

TEST_F(OverlayDisplayTest, AnActivatedCardTakesTheShownOverlaysBelowIt)
{
    overlays->showWorking(leftDisplay, makeSettings());
    showText(makeSettings(), rightDisplay);
    overlays->showDeviceEvicted(leftDisplay, DeviceEvictedOrigin::beforeCapture, makeSettings(), [] {});
    auto *card = qobject_cast<OverlayPanel *>(overlays->deviceEvictedPanel());
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(display.stackings.empty());

    emit card->activated();
    EXPECT_EQ(display.stackings, (std::vector<std::pair<WId, WId>>{
                                     {overlays->workingPanel()->winId(), card->winId()},
                                     {overlays->resultPanel()->winId(), card->winId()}}));
}

TEST_F(OverlayDisplayTest, CaptureHidingWaitsForTheServerOnlyAfterHidingPanels)
{
    QStringList events;
    OverlayCaptureHiding hiding(overlays.get(), std::make_shared<test::FakeWindowHider>(events), 0ms, Clock::system());
    test::runTask(hiding.hideForCapture());
    hiding.showAgain();
    EXPECT_EQ(display.roundTrips, 0) << "nothing of ours was on the screen";

    overlays->showWorking(leftDisplay, makeSettings());
    test::runTask(hiding.hideForCapture());
    EXPECT_EQ(display.roundTrips, 1);
    hiding.showAgain();
}

// --- Closing ---------------------------------------------------------------------

// Through the leaving of our windows, a closed overlay is moved off every monitor and
// unmapped only once its place has been drawn anew: a compositing manager fades out a
// window unmapped in sight, where a capture that begins meanwhile sees it. Until then
// it is leaving in the record of our windows out of sight, as every window of ours on
// its way off the screen is.
class ClosingOverlayTest : public OverlayDisplayTest {
protected:
    ClosingOverlayTest()
    {
        repaints->area = QRegion(880, 635, 560, 240);
        overlays->setLeaving(std::make_shared<X11OverlayLeaving>(windows));
    }

    bool leaving(const QWidget *panel) const { return windows->outOfSight()->isLeaving(panel->windowHandle()); }

    static constexpr Duration memory = 500ms;
    std::shared_ptr<test::FakeRepaintWatcher> repaints = std::make_shared<test::FakeRepaintWatcher>();
    std::shared_ptr<VisibleWindowHider> windows
        = std::make_shared<VisibleWindowHider>(repaints, CaptureWindowHiding::defaultSettleTime, clock, memory);
    std::shared_ptr<WindowDepartures> departures = windows->departures();
};

TEST_F(ClosingOverlayTest, AClosedOverlayLeavesTheScreenAndIsHiddenOnceItsPlaceIsDrawnAnew)
{
    struct Case {
        const char *name;
        std::function<QWidget *()> show;
        std::function<void()> close;
        // Moved away first; otherwise hidden at once.
        bool leaves = true;
        bool followable = true;
    };
    AppSettings timed = makeSettings();
    timed.resultSeconds = 1;
    timed.extendOnHover = false;
    const auto showResult = [&] {
        showText(makeSettings());
        return overlays->resultPanel();
    };
    const Case cases[] = {
        {"Escape", showResult, [&] { hotKeys.press(escape); }},
        {"a click", showResult, [&] { click(overlays->resultPanel()); }},
        {"its countdown",
            [&] {
                showText(timed);
                return overlays->resultPanel();
            },
            [&] { clock.advance(1s + OverlayCoordinator::tickInterval + 1ms); }},
        {"a newer result", showResult, [&] { showText(makeSettings(), rightDisplay); }},
        {"the working overlay cleared",
            [&] {
                overlays->showWorking(leftDisplay, makeSettings());
                return overlays->workingPanel();
            },
            [&] { overlays->clearWorking(); }},
        {"the Notes panel's close button",
            [&] {
                overlays->showNotesStatus(QStringLiteral("n"), leftDisplay, makeSettings());
                return overlays->notesPanel();
            },
            [&] { pressClose(overlays->notesPanel()); }},
        // Its window manager places it: hidden, it is followed as any window of ours.
        {"a card that takes the keyboard",
            [&] {
                overlays->showAuthenticationRequired(leftDisplay, makeSettings(), [] {});
                return overlays->authenticationPanel();
            },
            [&] { overlays->clearAuthenticationRequired(); }, false},
        {"a place the window system cannot follow", showResult, [&] { overlays->clearResult(); }, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        repaints->available = c.followable;
        QPointer<QWidget> panel = c.show();
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(onScreen(panel));
        const WId window = panel->winId();
        const size_t watches = repaints->watchCount();
        const int roundTrips = display.roundTrips;

        c.close();
        ASSERT_FALSE(panel.isNull());
        EXPECT_FALSE(onScreen(panel));
        if (!c.leaves) {
            EXPECT_FALSE(panel->isVisible());
            EXPECT_FALSE(leaving(panel));
            overlays->clearAll();
            continue;
        }
        EXPECT_TRUE(panel->isVisible()) << "unmapped before its place was drawn anew";
        EXPECT_TRUE(leaving(panel)) << "its leaving went round the record of our windows out of sight";
        ASSERT_EQ(repaints->watchCount(), watches + 1);
        test::FakeRepaintWatcher::Record &place = repaints->last();
        EXPECT_EQ(place.windows, std::vector<WId>{window});
        EXPECT_TRUE(place.gone) << "the watch was not told the window went";
        EXPECT_EQ(display.roundTrips, roundTrips + 1) << "what is drawn counted before the server moved it";
        // Every capture that begins meanwhile waits for it.
        EXPECT_EQ(departures->recent().size(), 1u);

        clock.advance(memory / 2);
        EXPECT_TRUE(panel->isVisible());
        repaints->repaint();
        EXPECT_FALSE(leaving(panel)) << "still held as leaving once hidden";
        flushDeletes();
        EXPECT_TRUE(panel.isNull()) << "still there once its place was drawn anew";
        EXPECT_TRUE(departures->recent().empty());
        overlays->clearAll();
        clock.advance(memory);
    }
}

// A place nothing draws again (a compositor that never draws a frame) holds the window
// only as long as the places are followed.
TEST_F(ClosingOverlayTest, AClosedOverlayWhosePlaceIsNeverDrawnIsHiddenWhenItIsNoLongerFollowed)
{
    showText(makeSettings());
    QPointer<QWidget> panel = overlays->resultPanel();
    overlays->clearResult();

    clock.advance(memory - 1ms);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(onScreen(panel));
    clock.advance(1ms);
    flushDeletes();
    EXPECT_TRUE(panel.isNull());
}

// While the closed answer waits beyond every monitor, a newer one shows and a capture
// comes and goes: the closed one never comes back, and what it still hears (the
// pointer leaving it as it moved away, a late click) does not touch the newer one.
TEST_F(ClosingOverlayTest, ANewerOverlayShownWhileTheClosedOneLeavesIsNotConfusedWithIt)
{
    AppSettings settings = makeSettings();
    settings.extendOnHover = true;
    showText(settings);
    QPointer<QWidget> closed = overlays->resultPanel();
    hover(closed, true);
    EXPECT_TRUE(hotKeys.press(escape));
    showText(settings);
    QPointer<QWidget> shown = overlays->resultPanel();
    ASSERT_NE(shown, closed);
    hover(shown, true);
    hover(closed, false);
    EXPECT_TRUE(overlays->resultHovered()) << "the closed answer's leaving ended the newer one's hover";
    click(closed);
    EXPECT_EQ(overlays->resultPanel(), shown) << "a click on the closed answer closed the newer one";

    EXPECT_TRUE(overlays->hidePanelsForCapture());
    EXPECT_FALSE(onScreen(shown));
    overlays->showPanelsAfterCapture();
    EXPECT_TRUE(onScreen(shown));
    EXPECT_FALSE(onScreen(closed)) << "the closed answer came back with the capture";

    repaints->repaint(0);
    flushDeletes();
    EXPECT_TRUE(closed.isNull());
    EXPECT_TRUE(onScreen(shown));
    EXPECT_EQ(repaints->watchCount(), 1u);
}

TEST_F(ClosingOverlayTest, AnOverlayStillLeavingGoesWithTheCoordinator)
{
    showText(makeSettings());
    QPointer<QWidget> closed = overlays->resultPanel();
    overlays->clearResult();
    ASSERT_FALSE(closed.isNull());

    overlays.reset();
    EXPECT_TRUE(closed.isNull());
    clock.advance(memory);
    repaints->repaint();
}

// --- Clipboard copy ----------------------------------------------------------------

TEST(OverlayPasteboardTest, CopiesLikeTheAutomaticCopyAndReportsTheCount)
{
    struct Case {
        const char *name;
        Preset preset;
        bool includePrompt;
        QString answer;
        QString value;
    };
    const Case cases[] = {
        {"plain", Preset::summary, false, "42", "42"},
        {"withLabel", Preset::summary, true, "42", "Prompt: Screen Summary\n\nResult: 42"},
        {"withCustomPrompt", Preset::custom, true, "42", "Prompt:  Why? \n\nResult: 42"},
        {"empty", Preset::mcq, false, "", ""},
    };
    for (const Case &c : cases) {
        RecordingPasteboard pasteboard;
        OverlayPasteboard overlayPasteboard(pasteboard);
        std::vector<int> reported;
        QObject::connect(&overlayPasteboard, &OverlayPasteboard::didWrite, [&](int count) {
            reported.push_back(count);
            EXPECT_EQ(count, pasteboard.changeCount());
        });
        AppSettings settings = AppSettings::defaults();
        settings.preset = c.preset;
        settings.customPrompt = QStringLiteral(" Why? ");
        settings.includePromptWhenCopying = c.includePrompt;

        overlayPasteboard.copy(c.answer, settings);
        overlayPasteboard.copy(c.answer, settings);

        EXPECT_EQ(pasteboard.calls.mid(0, 3), (QStringList{"clear", "text/plain;charset=utf-8=" + c.value,
                                                  "org.nspasteboard.TransientType="}))
            << c.name;
        ASSERT_EQ(reported.size(), 2u) << c.name;
        EXPECT_LT(reported[0], reported[1]) << c.name;
    }
}

// --- States ------------------------------------------------------------------------

TEST(ResultOverlayStateTest, PublishesOnlyChanges)
{
    ResultOverlayState state;
    const auto seconds = countEmissions(&state, &ResultOverlayState::secondsRemainingChanged);
    const auto pauses = countEmissions(&state, &ResultOverlayState::isPausedChanged);
    const auto notes = countEmissions(&state, &ResultOverlayState::notesFailureChanged);
    EXPECT_EQ(state.secondsRemaining(), std::nullopt);
    EXPECT_EQ(state.steppedFraction(), 0);

    state.beginCountdown(5.5);
    EXPECT_EQ(state.secondsRemaining(), 6);
    state.tick(5.01, false);
    state.tick(5.0, false);
    EXPECT_EQ(state.secondsRemaining(), 5);
    EXPECT_EQ(*seconds, 2);
    state.tick(5.0, true);
    state.tick(5.0, true);
    EXPECT_EQ(*pauses, 1);
    EXPECT_NEAR(state.steppedFraction(), 5 / 5.5, 1e-12);
    state.tick(-1, false);
    EXPECT_EQ(state.preciseFraction(), 0);

    state.setNotesFailure(QStringLiteral("m"));
    state.setNotesFailure(QStringLiteral("m"));
    state.setNotesFailure(std::nullopt);
    EXPECT_EQ(*notes, 2);
}

} // namespace

