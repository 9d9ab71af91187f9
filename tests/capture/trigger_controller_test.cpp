/*
 * Drives a TriggerController through fake hot keys, a fake pointer locator and a hand-moved clock,
 * and checks what it arms, what it logs and which callbacks reach its owner. Corner tests mostly
 * follow one path: configure() arms the watcher, tick() advances the clock, moves the pointer and
 * takes one sample, and the returned events are compared with the expected ones. Shortcut tests
 * press identities on the fake instead and look at the registrations it holds. The tables run
 * against one controller, so their cases depend on configure() dropping the state left by the case
 * before. Later tests build their own controller where construction, invalidation or destruction
 * is itself the subject.
 */
#include "capture/TriggerController.h"

#include "base/Log.h"
#include "model/ScrylineError.h"
#include "support/Async.h"
#include "support/FakeGlobalHotKeys.h"
#include "support/FakePointerLocator.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

using namespace scryline;
using namespace std::chrono_literals;

namespace {

// The two IDs differ so that the recorded text, "trigger:11" or "trigger:22", tells which display
// was reported.
constexpr quint32 leftDisplay = 11;
constexpr quint32 rightDisplay = 22;

// Two displays side by side and one without a display ID below them.
const QRectF leftFrame(0, 0, 1600, 1000);
// Starts exactly where the left frame ends and is 24 units taller, so right and bottom edges have
// to be worked out per screen: 1600 + 1280 = 2880 and 1024, not 1600 and 1000.
const QRectF rightFrame(1600, 0, 1280, 1024);
// Its top edge is the right display's bottom edge, 1024, which leaves a strip under the left
// display that belongs to no screen.
const QRectF anonymousFrame(0, 1024, 800, 600);

// Points in the bottom-right corner of each display, and one in the middle.
const QPointF leftCorner(1598, 998);
// Each corner point lies two units in from the right and bottom edges, here 2880 - 2 and 1024 - 2.
// That is well inside the default square of 6, so a test using these points does not depend on the
// exact edge.
const QPointF rightCorner(2878, 1022);
const QPointF anonymousCorner(798, 1622);
const QPointF middle(800, 500);
// Outside all three frames, so the locator finds no screen there.
const QPointF offScreen(-5000, -5000);

// The identity the controller is expected to register its shortcut under. Both parts count: a
// press with another code or another number is not the controller's.
const HotKeyIdentity capture{fourCharCode("SCRY"), 1};

// Default settings are not configured and would arm nothing, so the flag is set here. Everything
// else stays at its default, and the tests rely on those values: bottom-right corner, size 6,
// dwell of 0.4 s, poll of 100 ms, shortcut cmd+alt+E.
AppSettings armedSettings(ActivationMode mode = ActivationMode::corner)
{
    AppSettings settings = AppSettings::defaults();
    settings.configured = true;
    settings.activationMode = mode;
    return settings;
}

// Members are built in the order they are declared. The recorder comes first so that it catches
// the line logged while the controller is constructed, and the hot keys, pointer and clock must
// exist before the controller that is given them.
class TriggerControllerTest : public ::testing::Test {
protected:
    TriggerControllerTest()
    {
        // The controller already exists when this body runs. It shares the locator with the
        // fixture, so screens and pointer positions set here or later are what its next sample
        // sees.
        pointer->screens = {{leftFrame, leftDisplay}, {rightFrame, rightDisplay}, {anonymousFrame, std::nullopt}};
        pointer->pointer = middle;
        // Both callbacks write to one list, so a comparison checks the order of dwell start and
        // trigger as well as their presence.
        controller.onDwellStart = [this] { events.push_back("dwellStart"); };
        controller.onTrigger = [this](quint32 display) { events.push_back("trigger:" + std::to_string(display)); };
    }

    // Moves time on, puts the pointer somewhere and samples once.
    std::vector<std::string> tick(std::chrono::milliseconds after, QPointF at)
    {
        // Time and pointer must be set before the sample, since the controller reads both while
        // sampling. Clearing the events last means that the result holds just what this one sample
        // reported.
        clock.advance(after);
        pointer->pointer = at;
        events.clear();
        controller.tickCorner();
        return events;
    }

    // Keeps to the "trigger" category, so lines logged under other categories do not disturb the
    // exact comparisons.
    QStringList triggerLog() const { return recorder.messages(QStringLiteral("trigger")); }

    LogRecorder recorder;
    test::FakeGlobalHotKeys hotKeys;
    std::shared_ptr<test::FakePointerLocator> pointer = std::make_shared<test::FakePointerLocator>();
    test::ManualClock clock;
    TriggerController controller{hotKeys, pointer, clock};
    std::vector<std::string> events;
};

// Installing the handler belongs to construction, while arming waits for configure().
TEST_F(TriggerControllerTest, InstallsItsHandlerButArmsNothingUntilConfigured)
{
    EXPECT_EQ(hotKeys.handlerCount(), 1u);
    EXPECT_EQ(controller.armed(), TriggerController::Armed::nothing);
    EXPECT_EQ(controller.settings(), AppSettings::defaults());
    EXPECT_EQ(triggerLog(), QStringList{QStringLiteral("Installed X11 hot-key event handler")});

    // A sample taken directly, with the pointer in what would be the default corner, must still do
    // nothing while no watcher is armed.
    pointer->pointer = leftCorner;
    controller.tickCorner();
    EXPECT_TRUE(events.empty());
}

// The cases share one controller, so each also shows the change from the previous state.
// configure() logs the stop line first even when nothing was armed.
TEST_F(TriggerControllerTest, ConfigureArmsOnlyTheSelectedTrigger)
{
    struct Case {
        const char *name;
        bool configured;
        bool paused;
        ActivationMode mode;
        TriggerController::Armed armed;
        QString logLine;
    };
    // The first case is both unconfigured and paused. Its log line names the setup, which pins the
    // order of the two checks. The paused case selects the shortcut, so a registration would show
    // up in the count below.
    const Case cases[] = {
        {"setup incomplete is tested before the pause", false, true, ActivationMode::corner,
            TriggerController::Armed::nothing, QStringLiteral("Triggers disabled because setup is incomplete")},
        {"paused", true, true, ActivationMode::hotkey, TriggerController::Armed::nothing,
            QStringLiteral("Triggers disabled because Scryline is paused")},
        {"corner", true, false, ActivationMode::corner, TriggerController::Armed::corner,
            QStringLiteral("Starting hot-corner watcher; corner=bottomRight dwellSeconds=0.400000")},
        {"shortcut", true, false, ActivationMode::hotkey, TriggerController::Armed::hotKey,
            QStringLiteral("Registered global shortcut; shortcut=cmd+alt+E")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AppSettings settings = armedSettings(c.mode);
        settings.configured = c.configured;
        settings.paused = c.paused;
        recorder.clear();
        controller.configure(settings);

        EXPECT_EQ(controller.armed(), c.armed);
        EXPECT_EQ(controller.settings(), settings);
        EXPECT_EQ(hotKeys.registered().size(), c.armed == TriggerController::Armed::hotKey ? 1u : 0u);
        // An interval of zero stands for a watcher that is not running; 100 ms is the default poll
        // time.
        EXPECT_EQ(controller.pollInterval(), c.armed == TriggerController::Armed::corner ? 100ms : 0ms);
        EXPECT_EQ(triggerLog(), (QStringList{QStringLiteral("Stopped active triggers"), c.logLine}));
    }
}

// Configuring the same shortcut twice must leave one registration, not two, and a change of mode
// must release the old trigger in either direction.
TEST_F(TriggerControllerTest, EachConfigureReplacesWhatWasArmed)
{
    controller.configure(armedSettings(ActivationMode::hotkey));
    controller.configure(armedSettings(ActivationMode::hotkey));
    EXPECT_EQ(hotKeys.registered().size(), 1u);

    controller.configure(armedSettings(ActivationMode::corner));
    EXPECT_TRUE(hotKeys.registered().empty());
    EXPECT_EQ(controller.armed(), TriggerController::Armed::corner);

    controller.configure(armedSettings(ActivationMode::hotkey));
    EXPECT_EQ(controller.armed(), TriggerController::Armed::hotKey);
    EXPECT_EQ(controller.pollInterval(), 0ms);
}

// Sequences of samples: how long after the previous one, where the pointer is, and
// what the owner is told.
TEST_F(TriggerControllerTest, CornerDwellStateMachine)
{
    // The time is relative to the previous sample, not to the entry, so the delays since the entry
    // have to be added up to compare them with the dwell.
    struct Step {
        std::chrono::milliseconds after;
        QPointF pointer;
        std::vector<std::string> events;
    };
    struct Case {
        const char *name;
        double dwellSeconds;
        std::vector<Step> steps;
    };
    const std::vector<std::string> none;
    const std::vector<std::string> entered{"dwellStart"};
    const std::vector<std::string> firedLeft{"trigger:11"};
    // In the first case the samples after entry fall at 300, 399 and 400 ms. Nothing happens at
    // 399 and the trigger fires at 400, so the comparison with the dwell includes equality. In the
    // move between displays, 200 + 200 ms reaches the dwell although each display was visited for
    // less, and the ID reported is that of the screen under the pointer at that moment.
    const Case cases[] = {
        {"fires when the elapsed time equals the dwell",
            0.4,
            {{0ms, leftCorner, entered}, {300ms, leftCorner, none}, {99ms, leftCorner, none}, {1ms, leftCorner, firedLeft}}},
        {"a dwell of zero fires on the entry sample, after the dwell start",
            0.0,
            {{0ms, leftCorner, {"dwellStart", "trigger:11"}}, {100ms, leftCorner, none}}},
        {"leaving before the dwell fires nothing; the next entry starts again",
            0.4,
            {{0ms, leftCorner, entered}, {300ms, middle, none}, {300ms, leftCorner, entered}, {300ms, leftCorner, none},
                {100ms, leftCorner, firedLeft}}},
        {"staying after the trigger fires nothing more",
            0.4,
            {{0ms, leftCorner, entered}, {400ms, leftCorner, firedLeft}, {1000ms, leftCorner, none},
                {5000ms, leftCorner, none}}},
        {"re-entering fires again",
            0.4,
            {{0ms, leftCorner, entered}, {400ms, leftCorner, firedLeft}, {100ms, middle, none},
                {100ms, leftCorner, entered}, {400ms, leftCorner, firedLeft}}},
        {"a straight move into the same corner of another display keeps the entry and reports the new display",
            0.4,
            {{0ms, leftCorner, entered}, {200ms, rightCorner, none}, {200ms, rightCorner, {"trigger:22"}}}},
        {"a pointer over no screen leaves the corner",
            0.4,
            {{0ms, leftCorner, entered}, {200ms, offScreen, none}, {200ms, leftCorner, entered},
                {400ms, leftCorner, firedLeft}}},
        // Settings load as stored, so a hand-edited file can hold any dwell: the
        // watcher waits it as stored, mending only a time that means none.
        {"a dwell past the slider's range waits as stored", 5.0,
            {{0ms, leftCorner, entered}, {4999ms, leftCorner, none}, {1ms, leftCorner, firedLeft}}},
        {"a huge dwell practically never fires", 1e300,
            {{0ms, leftCorner, entered}, {24h, leftCorner, none}, {24h * 365, leftCorner, none}}},
        {"an infinite dwell is as long as a huge one", std::numeric_limits<double>::infinity(),
            {{0ms, leftCorner, entered}, {24h, leftCorner, none}, {24h * 365, leftCorner, none}}},
        {"a negative dwell fires on the entry sample", -1.0, {{0ms, leftCorner, {"dwellStart", "trigger:11"}}}},
        {"a dwell that is not a number waits the default", std::numeric_limits<double>::quiet_NaN(),
            {{0ms, leftCorner, entered}, {399ms, leftCorner, none}, {1ms, leftCorner, firedLeft}}},
        {"a screen without a display ID leaves the corner",
            0.4,
            {{0ms, leftCorner, entered}, {200ms, anonymousCorner, none}, {400ms, anonymousCorner, none},
                {0ms, leftCorner, entered}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AppSettings settings = armedSettings();
        settings.dwellSeconds = c.dwellSeconds;
        // Parks the pointer outside the corner, wherever the last case left it, before the watcher
        // is armed again.
        pointer->pointer = middle;
        // Configuring also forgets an entry or a trigger that has already fired. The clock is
        // never set back between cases, so without this the first step of a case could continue
        // the dwell of the one before.
        controller.configure(settings);
        int index = 0;
        for (const Step &step : c.steps) {
            // Adds the step's position in its case to a failure message, since many steps look
            // alike.
            SCOPED_TRACE(index++);
            EXPECT_EQ(tick(step.after, step.pointer), step.events);
        }
    }
}

// Log lines mark changes of state, not samples: four samples give three lines, because the second
// one in the middle finds the pointer already outside.
TEST_F(TriggerControllerTest, CornerLogLines)
{
    controller.configure(armedSettings());
    recorder.clear();
    tick(0ms, leftCorner);
    tick(400ms, leftCorner);
    tick(100ms, middle);
    tick(100ms, middle);
    EXPECT_EQ(triggerLog(), (QStringList{
                                QStringLiteral("Pointer entered configured hot corner; corner=bottomRight display=11"),
                                QStringLiteral("Hot-corner trigger fired; display=11"),
                                QStringLiteral("Pointer left configured hot corner; state reset"),
                            }));
}

// Each corner of the right-hand display, whose frame does not start at the origin;
// the square's edges belong to it.
TEST_F(TriggerControllerTest, CornerSquareOfTheScreenUnderThePointer)
{
    struct Case {
        ScreenCorner corner;
        QPointF point;
        bool inside;
    };
    // The right display spans x from 1600 to 2880 and y from 0 to 1024. With the default size of
    // 6, the top-left square reaches 1606 and 6, and the bottom-right one begins at 2880 - 6 =
    // 2874 and 1024 - 6 = 1018. Both limits count as inside and half a unit beyond is outside. The
    // last case is inside the top-left square but asks for the bottom-right one.
    const Case cases[] = {
        {ScreenCorner::topLeft, {1600, 0}, true},
        {ScreenCorner::topLeft, {1606, 6}, true},
        {ScreenCorner::topLeft, {1606.5, 6}, false},
        {ScreenCorner::topLeft, {1606, 6.5}, false},
        {ScreenCorner::topRight, {2879, 0}, true},
        {ScreenCorner::topRight, {2874, 6}, true},
        {ScreenCorner::topRight, {2873.5, 6}, false},
        {ScreenCorner::bottomLeft, {1600, 1023}, true},
        {ScreenCorner::bottomLeft, {1606, 1018}, true},
        {ScreenCorner::bottomLeft, {1606, 1017.5}, false},
        {ScreenCorner::bottomRight, {2874, 1018}, true},
        {ScreenCorner::bottomRight, {2874, 1017}, false},
        {ScreenCorner::bottomRight, {1606, 6}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << rawValue(c.corner).toStdString() << " " << c.point.x() << "," << c.point.y());
        AppSettings settings = armedSettings();
        settings.corner = c.corner;
        // With no dwell, the entry sample also fires, so a single tick tells inside from outside
        // and names the display as well.
        settings.dwellSeconds = 0;
        controller.configure(settings);
        const std::vector<std::string> fired{"dwellStart", "trigger:22"};
        EXPECT_EQ(tick(0ms, c.point), c.inside ? fired : std::vector<std::string>{});
    }
}

// The watcher mends only values it cannot work with: an interval that would spin the
// main thread, mean nothing or wrap the timer, and a corner no pointer can reach. Any
// other value is used as stored, and the stored settings keep theirs.
TEST_F(TriggerControllerTest, PollIntervalIsMendedOnlyWhereTheTimerCannotUseIt)
{
    struct Case {
        double pollSeconds;
        std::chrono::milliseconds interval;
    };
    // 0.0001 s is 0.1 ms, which would round to 0, so the shortest interval is 1 ms. 1e12 s is 1e15
    // ms, far above the largest int, so it is held at 2147483647 ms. Zero, negative values and NaN
    // give no usable interval and fall back to the default of 100 ms; negative infinity goes with
    // the negative values, not with the huge ones.
    const Case cases[] = {
        {0.25, 250ms},
        {0.02, 20ms},
        {0.001, 1ms},
        {0.0001, 1ms}, // would round to a timer that spins
        {1.0, 1000ms},
        {3600.0, 3600000ms},
        {1e12, std::chrono::milliseconds(std::numeric_limits<int>::max())}, // the timer's longest
        {0.0, 100ms},
        {-1.0, 100ms},
        {std::numeric_limits<double>::quiet_NaN(), 100ms},
        // Infinite, like any huge interval, means practically never: the longest.
        {std::numeric_limits<double>::infinity(), std::chrono::milliseconds(std::numeric_limits<int>::max())},
        {-std::numeric_limits<double>::infinity(), 100ms},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pollSeconds);
        AppSettings settings = armedSettings();
        settings.pollSeconds = c.pollSeconds;
        controller.configure(settings);
        EXPECT_EQ(controller.pollInterval(), c.interval);
        // NaN is unequal to itself, so that case needs its own test. The check matters because the
        // mended interval must not be written back into the stored settings.
        EXPECT_TRUE(std::isnan(c.pollSeconds) ? std::isnan(controller.settings().pollSeconds)
                                              : controller.settings().pollSeconds == c.pollSeconds);
    }
}

TEST_F(TriggerControllerTest, CornerSizeIsMendedOnlyWhereNoPointerCouldReachIt)
{
    struct Case {
        double cornerSize;
        QPointF point;
        bool inside;
    };
    // The points lie on the left display, whose right and bottom edges are 1600 and 1000. A size
    // of 10 puts the limit at 1590 and 990; 0.25 is raised to 1, which puts it at 1599 and 999.
    // Zero and negative sizes give that same single pixel, while NaN gives the default square
    // starting at 1594 and 994.
    const Case cases[] = {
        {10.0, {1590, 990}, true},
        {10.0, {1589, 990}, false},
        {100.0, {1500, 900}, true}, // as large as stored
        {100.0, {1499, 900}, false},
        {1e9, {0, 0}, true}, // the whole screen
        {std::numeric_limits<double>::infinity(), {0, 0}, true},
        {0.25, {1599, 999}, true}, // at least the last pixel
        {0.25, {1598.5, 999}, false},
        {0.0, {1599, 999}, true},
        {0.0, {1598, 999}, false},
        {-20.0, {1599, 999}, true},
        {-20.0, {1598, 999}, false},
        {std::numeric_limits<double>::quiet_NaN(), {1594, 994}, true}, // the default, 6
        {std::numeric_limits<double>::quiet_NaN(), {1593, 994}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.cornerSize << " at " << c.point.x() << "," << c.point.y());
        AppSettings settings = armedSettings();
        settings.cornerSize = c.cornerSize;
        settings.dwellSeconds = 0;
        controller.configure(settings);
        // Two events are the dwell start and the trigger, both from the entry sample because the
        // dwell is zero. With none, the point was outside.
        EXPECT_EQ(tick(0ms, c.point).size(), c.inside ? 2u : 0u);
    }
}

// A late sample must not complete an entry that began before the watcher was stopped.
TEST_F(TriggerControllerTest, SamplesAfterStopDoNothing)
{
    struct Case {
        const char *name;
        std::function<void(TriggerController &)> disarm;
    };
    // Three ways to stop the watcher. The invalidated case comes last, so no later case configures
    // a controller that has been invalidated.
    const Case cases[] = {
        {"paused", [](TriggerController &c) {
             AppSettings settings = armedSettings();
             settings.paused = true;
             c.configure(settings);
         }},
        {"switched to the shortcut", [](TriggerController &c) { c.configure(armedSettings(ActivationMode::hotkey)); }},
        {"invalidated", [](TriggerController &c) { c.invalidate(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AppSettings settings = armedSettings();
        settings.dwellSeconds = 0.2;
        controller.configure(settings);
        EXPECT_EQ(tick(0ms, leftCorner), std::vector<std::string>{"dwellStart"});
        c.disarm(controller);
        // 500 ms is past the dwell of 200 ms and the pointer has not moved, so an entry that had
        // survived the stop would fire here.
        EXPECT_TRUE(tick(500ms, leftCorner).empty());
    }
}

// Settings that have not changed are no exception: configure() still drops the running entry and
// logs the reset before the stop line.
TEST_F(TriggerControllerTest, ConfigureDuringAnEntryForgetsIt)
{
    controller.configure(armedSettings());
    tick(0ms, leftCorner);
    recorder.clear();
    controller.configure(armedSettings());
    EXPECT_EQ(triggerLog(), (QStringList{
                                QStringLiteral("Pointer left configured hot corner; state reset"),
                                QStringLiteral("Stopped active triggers"),
                                QStringLiteral("Starting hot-corner watcher; corner=bottomRight dwellSeconds=0.400000"),
                            }));
    // The pointer still rests in the corner: a new entry, timed from this sample.
    EXPECT_EQ(tick(300ms, leftCorner), std::vector<std::string>{"dwellStart"});
    // 600 ms after the first entry but only 300 ms after the new one. A dwell still counted from
    // the old entry would fire here; the new one needs the 100 ms of the next sample to reach 400.
    EXPECT_TRUE(tick(300ms, leftCorner).empty());
    EXPECT_EQ(tick(100ms, leftCorner), std::vector<std::string>{"trigger:11"});
}

// The owner may call configure() from inside a sample. Having announced the dwell start, the
// controller must notice that it was disarmed before it goes on to the trigger.
TEST_F(TriggerControllerTest, DwellStartCallbackThatReconfiguresEndsTheSample)
{
    AppSettings settings = armedSettings();
    // With a zero dwell the trigger would follow in the same sample, so its absence below can only
    // come from the callback's configure().
    settings.dwellSeconds = 0;
    controller.configure(settings);
    // Replaces the fixture's callback, so it has to record the event itself.
    controller.onDwellStart = [&] {
        events.push_back("dwellStart");
        AppSettings paused = settings;
        paused.paused = true;
        controller.configure(paused);
    };
    EXPECT_EQ(tick(0ms, leftCorner), std::vector<std::string>{"dwellStart"});
}

// The watcher's own timer drives the samples.
// Resolving a display ID costs X round trips; the corner is sampled many times a
// second, so the ID is asked for only while the pointer is in the corner.
TEST_F(TriggerControllerTest, DisplayIDIsResolvedOnlyInsideTheCorner)
{
    controller.configure(armedSettings());
    for (int i = 0; i < 5; ++i)
        tick(100ms, middle);
    // Five samples outside the corner ask for no ID. The count goes to one with the first sample
    // inside.
    EXPECT_EQ(pointer->displayIDLookups, 0);
    EXPECT_EQ(tick(100ms, leftCorner), (std::vector<std::string>{"dwellStart"}));
    EXPECT_EQ(pointer->displayIDLookups, 1);
}

// The timer runs in real time here, while the manual clock stands still. A zero dwell is therefore
// needed: any longer one would never elapse.
TEST_F(TriggerControllerTest, WatcherSamplesOnItsTimer)
{
    AppSettings settings = armedSettings();
    settings.dwellSeconds = 0;
    settings.pollSeconds = 0.02;
    pointer->pointer = leftCorner;
    controller.configure(settings);
    // Waiting for five reads of the pointer lets several samples pass after the one that fires, so
    // the exact comparison below also shows that the resting pointer is not reported again.
    ASSERT_TRUE(test::spinUntil([&] { return pointer->reads >= 5; }));
    EXPECT_EQ(events, (std::vector<std::string>{"dwellStart", "trigger:11"}));
}

// A failing callback must not escape into the event loop, nor fire again.
TEST_F(TriggerControllerTest, ThrowingCallbackDropsOnlyThatSample)
{
    AppSettings settings = armedSettings();
    settings.dwellSeconds = 0;
    settings.pollSeconds = 0.02;
    int calls = 0;
    // Takes the place of the fixture's callback and throws after counting, so the count includes
    // the call that failed.
    controller.onTrigger = [&](quint32) {
        ++calls;
        throw std::runtime_error("owner failure");
    };
    pointer->pointer = leftCorner;
    controller.configure(settings);
    ASSERT_TRUE(test::spinUntil([&] { return pointer->reads >= 5; }));
    // At least four more samples have run with the pointer still in the corner. One call means
    // that the entry counts as fired although its callback threw, and that the timer kept sampling
    // after the exception.
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(triggerLog().contains(QStringLiteral("Hot-corner sample failed; the sample was dropped")));
}

// The key and modifiers each shortcut registers.
TEST_F(TriggerControllerTest, ShortcutRegistration)
{
    using namespace HotKeyModifier;
    struct Case {
        HotKey hotKey;
        quint32 keysym;
        quint16 modifiers;
    };
    // Command maps to super and option to alt. Letters register their lower-case keysym whichever
    // case is stored: "E" and "e" both give 0x65. Shift travels only as a modifier, so with all
    // flags set "A" is still 0x61. Digits and punctuation use their plain character code, such as
    // 0x30 for "0".
    const Case cases[] = {
        {{.command = true, .option = true, .key = QStringLiteral("E")}, 0x65, super | alt},
        {{.command = true, .option = true, .key = QStringLiteral("e")}, 0x65, super | alt},
        {{true, true, true, true, QStringLiteral("A")}, 0x61, super | alt | control | shift},
        {{.control = true, .key = QStringLiteral("Z")}, 0x7a, control},
        {{.shift = true, .key = QStringLiteral("0")}, 0x30, shift},
        {{.key = QStringLiteral("9")}, 0x39, 0},
        {{.command = true, .key = QStringLiteral("=")}, 0x3d, super},
        {{.command = true, .key = QStringLiteral("-")}, 0x2d, super},
        {{.command = true, .key = QStringLiteral("]")}, 0x5d, super},
        {{.command = true, .key = QStringLiteral("[")}, 0x5b, super},
        {{.command = true, .key = QStringLiteral("'")}, 0x27, super},
        {{.command = true, .key = QStringLiteral(";")}, 0x3b, super},
        {{.command = true, .key = QStringLiteral("\\")}, 0x5c, super},
        {{.command = true, .key = QStringLiteral(",")}, 0x2c, super},
        {{.command = true, .key = QStringLiteral("/")}, 0x2f, super},
        {{.command = true, .key = QStringLiteral(".")}, 0x2e, super},
        {{.command = true, .key = QStringLiteral("`")}, 0x60, super},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hotKey.displayValue().toStdString());
        AppSettings settings = armedSettings(ActivationMode::hotkey);
        settings.hotKey = c.hotKey;
        recorder.clear();
        controller.configure(settings);
        // Stops the test if nothing is registered, since the lines below index the first entry. It
        // also shows that the previous case's shortcut was released.
        ASSERT_EQ(hotKeys.registered().size(), 1u);
        EXPECT_EQ(hotKeys.registered()[0].keysym, c.keysym);
        EXPECT_EQ(hotKeys.registered()[0].modifiers, c.modifiers);
        EXPECT_EQ(hotKeys.registered()[0].identity, capture);
        EXPECT_EQ(triggerLog().last(), QStringLiteral("Registered global shortcut; shortcut=") + c.hotKey.displayValue());
    }
}

// A key that cannot be mapped is rejected before the desktop is asked for it. By then the old
// trigger has been stopped and the new settings stored, so the controller ends up holding the bad
// settings with nothing armed.
TEST_F(TriggerControllerTest, KeysWithoutAKeyCodeAreInvalid)
{
    for (const QString &key : {QStringLiteral(" "), QStringLiteral("F1"), QStringLiteral("É"), QStringLiteral("ß"),
             QStringLiteral(""), QStringLiteral("Escape"), QStringLiteral("+")}) {
        SCOPED_TRACE(key.toStdString());
        AppSettings settings = armedSettings(ActivationMode::hotkey);
        settings.hotKey = {.command = true, .option = true, .key = key};
        recorder.clear();
        // The fake's counter runs on over all keys, so the test compares it with its value before
        // this configure().
        const int callsBefore = hotKeys.registerCalls;
        try {
            controller.configure(settings);
            ADD_FAILURE() << "configure accepted the key";
        } catch (const SettingsValidationError &error) {
            EXPECT_EQ(error, SettingsValidationError::invalidHotKey());
        }
        EXPECT_EQ(hotKeys.registerCalls, callsBefore);
        EXPECT_EQ(triggerLog(), QStringList{QStringLiteral("Stopped active triggers")});
        EXPECT_EQ(controller.armed(), TriggerController::Armed::nothing);
        EXPECT_EQ(controller.settings(), settings);
    }
}

// When the desktop refuses the shortcut, configure() throws, but the settings are kept and nothing
// is armed. The controller does not go back to the trigger it had before.
TEST_F(TriggerControllerTest, RefusedShortcutIsUnavailable)
{
    struct Case {
        const char *name;
        qint32 status;
        bool withoutToken;
        QString logLine;
    };
    // The last case reports success but hands over no registration. That must count as a refusal
    // too, because there would be nothing to hold or release; its log line therefore shows status
    // 0.
    const Case cases[] = {
        {"grabbed by another client", 10, false, QStringLiteral("Global shortcut registration failed; status=10")},
        {"no X11 display", HotKeyStatus::noDisplayConnection, false,
            QStringLiteral("Global shortcut registration failed; status=-1")},
        {"success without a registration", HotKeyStatus::ok, true,
            QStringLiteral("Global shortcut registration failed; status=0")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Arms the corner first, so that finding nothing armed afterwards proves the old trigger
        // was dropped. This works while the fake is still set to refuse, since corner mode
        // registers no shortcut.
        controller.configure(armedSettings());
        hotKeys.registerStatus = c.status;
        hotKeys.registerWithoutToken = c.withoutToken;
        recorder.clear();
        const AppSettings settings = armedSettings(ActivationMode::hotkey);
        try {
            controller.configure(settings);
            ADD_FAILURE() << "configure accepted the shortcut";
        } catch (const TriggerError &error) {
            EXPECT_EQ(error, TriggerError::unavailableHotKey());
        }
        EXPECT_EQ(triggerLog(), (QStringList{QStringLiteral("Stopped active triggers"), c.logLine}));
        EXPECT_EQ(controller.armed(), TriggerController::Armed::nothing);
        EXPECT_EQ(controller.settings(), settings);
    }
}

TEST_F(TriggerControllerTest, ShortcutPresses)
{
    controller.configure(armedSettings(ActivationMode::hotkey));
    struct Case {
        const char *name;
        HotKeyIdentity identity;
        QPointF pointer;
        bool handled;
        std::vector<std::string> events;
        QStringList log;
    };
    // Whether a press is handled depends on its identity alone. The controller's own press is
    // handled even where no display can be resolved, in which case it is logged but triggers
    // nothing. Foreign identities return false and leave no log line.
    const Case cases[] = {
        {"on a display", capture, middle, true, {"trigger:11"}, {QStringLiteral("Global shortcut fired; display=11")}},
        {"on the other display", capture, rightCorner, true, {"trigger:22"},
            {QStringLiteral("Global shortcut fired; display=22")}},
        {"over no screen", capture, offScreen, true, {},
            {QStringLiteral("Global shortcut fired but no display was resolved")}},
        {"on a screen without an ID", capture, anonymousCorner, true, {},
            {QStringLiteral("Global shortcut fired but no display was resolved")}},
        {"the overlays' Escape key", {fourCharCode("SCOV"), 1}, middle, false, {}, {}},
        {"another ID of the same owner", {fourCharCode("SCRY"), 2}, middle, false, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        pointer->pointer = c.pointer;
        events.clear();
        recorder.clear();
        EXPECT_EQ(hotKeys.press(c.identity), c.handled);
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(triggerLog(), c.log);
    }
}

// Neither press is held back, although the clock does not move between them: the shortcut has no
// dwell and no minimum gap.
TEST_F(TriggerControllerTest, QuickPressesEachFire)
{
    controller.configure(armedSettings(ActivationMode::hotkey));
    hotKeys.press(capture);
    hotKeys.press(capture);
    EXPECT_EQ(events, (std::vector<std::string>{"trigger:11", "trigger:11"}));
}

TEST_F(TriggerControllerTest, SuspendedShortcutIsReleasedAndTakenBack)
{
    controller.configure(armedSettings(ActivationMode::hotkey));
    ASSERT_EQ(hotKeys.registered().size(), 1u);

    // Suspending gives up the registration but not the mode, so armed() goes on reporting the
    // shortcut.
    controller.setHotKeySuspended(true);
    EXPECT_TRUE(hotKeys.registered().empty());
    EXPECT_EQ(controller.armed(), TriggerController::Armed::hotKey);

    // A new shortcut is still checked with the desktop while suspended…
    AppSettings other = armedSettings(ActivationMode::hotkey);
    other.hotKey = HotKey{false, false, true, false, QStringLiteral("K")};
    const int callsBefore = hotKeys.registerCalls;
    controller.configure(other);
    // One more register call with nothing left registered: the shortcut is tried and released
    // again at once.
    EXPECT_EQ(hotKeys.registerCalls, callsBefore + 1);
    EXPECT_TRUE(hotKeys.registered().empty());
    hotKeys.registerStatus = 10;
    // Because of that trial, a refusal is reported during the suspension and not only when the
    // shortcut is taken back.
    EXPECT_THROW(controller.configure(armedSettings(ActivationMode::hotkey)), TriggerError);
    hotKeys.registerStatus = HotKeyStatus::ok;
    // The refused configure() left nothing armed, so the accepted shortcut has to be set again
    // before the suspension ends.
    controller.configure(other);

    // …and taken back, once, when the recording ends.
    controller.setHotKeySuspended(false);
    ASSERT_EQ(hotKeys.registered().size(), 1u);
    EXPECT_EQ(hotKeys.registered().front().keysym, quint32('k'));
    // Ending a suspension that is already over must not register the shortcut a second time.
    controller.setHotKeySuspended(false);
    EXPECT_EQ(hotKeys.registered().size(), 1u);

    // In corner mode there is nothing to release or take back.
    controller.configure(armedSettings(ActivationMode::corner));
    controller.setHotKeySuspended(true);
    controller.setHotKeySuspended(false);
    EXPECT_TRUE(hotKeys.registered().empty());
    EXPECT_EQ(controller.armed(), TriggerController::Armed::corner);
}

// Without a handler no shortcut press can arrive, but the corner watcher does not need one and
// must keep working.
TEST(TriggerControllerLifetime, FailedHandlerInstallationIsOnlyLogged)
{
    LogRecorder recorder;
    test::FakeGlobalHotKeys hotKeys;
    // Has to be set before the controller is built, because the constructor installs the handler.
    hotKeys.installStatus = HotKeyStatus::noDisplayConnection;
    auto pointer = std::make_shared<test::FakePointerLocator>();
    pointer->screens = {{leftFrame, leftDisplay}};
    pointer->pointer = leftCorner;
    test::ManualClock clock;
    TriggerController controller(hotKeys, pointer, clock);
    EXPECT_EQ(recorder.messages(QStringLiteral("trigger")),
        QStringList{QStringLiteral("Could not install X11 event handler; status=-1")});

    std::vector<quint32> fired;
    controller.onTrigger = [&](quint32 display) { fired.push_back(display); };
    AppSettings settings = armedSettings();
    settings.dwellSeconds = 0;
    controller.configure(settings);
    // One sample is enough with a zero dwell. The dwell start callback is left unset here, and the
    // trigger is still delivered.
    controller.tickCorner();
    EXPECT_EQ(fired, std::vector<quint32>{leftDisplay});

    controller.invalidate();
    // A handler that was never installed must not be removed.
    EXPECT_EQ(hotKeys.removeHandlerCalls, 0);
}

// The second call logs the same two lines again but finds nothing left to release, so the handler
// is removed just once.
TEST(TriggerControllerLifetime, InvalidateTwice)
{
    LogRecorder recorder;
    test::FakeGlobalHotKeys hotKeys;
    test::ManualClock clock;
    TriggerController controller(hotKeys, std::make_shared<test::FakePointerLocator>(), clock);
    controller.configure(armedSettings(ActivationMode::hotkey));

    recorder.clear();
    controller.invalidate();
    EXPECT_EQ(hotKeys.handlerCount(), 0u);
    EXPECT_TRUE(hotKeys.registered().empty());
    controller.invalidate();
    EXPECT_EQ(hotKeys.removeHandlerCalls, 1);
    EXPECT_EQ(recorder.messages(QStringLiteral("trigger")), (QStringList{
                                                                 QStringLiteral("Stopped active triggers"),
                                                                 QStringLiteral("Invalidated trigger controller"),
                                                                 QStringLiteral("Stopped active triggers"),
                                                                 QStringLiteral("Invalidated trigger controller"),
                                                             }));
}

// The destructor has to clean up without a prior invalidate(). The inner block ends the
// controller's life while the fakes live on, both to outlast the references it holds and to be
// inspected afterwards.
TEST(TriggerControllerLifetime, DestructionReleasesShortcutAndHandler)
{
    test::FakeGlobalHotKeys hotKeys;
    test::ManualClock clock;
    {
        TriggerController controller(hotKeys, std::make_shared<test::FakePointerLocator>(), clock);
        controller.configure(armedSettings(ActivationMode::hotkey));
        ASSERT_EQ(hotKeys.registered().size(), 1u);
    }
    EXPECT_TRUE(hotKeys.registered().empty());
    EXPECT_EQ(hotKeys.handlerCount(), 0u);
    // With the handler gone, a press of the former shortcut finds no one to take it.
    EXPECT_FALSE(hotKeys.press(capture));
}

// The text is offered both as a QString and through what(), and the two must agree. Errors of the
// same kind compare equal, so their hashes have to match as well.
TEST(TriggerErrorTest, MessageAndEquality)
{
    const TriggerError error = TriggerError::unavailableHotKey();
    EXPECT_EQ(error.message(), QStringLiteral("That keyboard shortcut is already used by the desktop or another app."));
    EXPECT_STREQ(error.what(), "That keyboard shortcut is already used by the desktop or another app.");
    EXPECT_EQ(error, TriggerError(TriggerError::Kind::unavailableHotKey));
    EXPECT_EQ(qHash(error), qHash(TriggerError::unavailableHotKey()));
}

} // namespace
