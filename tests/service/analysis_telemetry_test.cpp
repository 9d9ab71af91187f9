#include "service/AnalysisTelemetry.h"

#include "base/Log.h"
#include "model/ScrylineError.h"
#include "support/Async.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace scryline {
namespace {

using namespace std::chrono_literals;
using test::ManualClock;
using test::runTask;

struct BandCase {
    qint64 (*band)(qint64);
    const char *name;
    qint64 input;
    qint64 expected;
};

void PrintTo(const BandCase &c, std::ostream *os) { *os << c.name << '(' << c.input << ')'; }

class LogBandTest : public ::testing::TestWithParam<BandCase> {};

TEST_P(LogBandTest, RoundsDownToTheBucket)
{
    EXPECT_EQ(GetParam().band(GetParam().input), GetParam().expected);
}

qint64 imageBytes(qint64 count) { return LogBand::imageBytes(count); }
qint64 screenTextChars(qint64 count) { return LogBand::screenTextChars(count); }

INSTANTIATE_TEST_SUITE_P(Table, LogBandTest, ::testing::Values(
    BandCase{imageBytes, "imageBytes", 0, 0},
    BandCase{imageBytes, "imageBytes", 8191, 0},
    BandCase{imageBytes, "imageBytes", 8192, 8192},
    BandCase{imageBytes, "imageBytes", 20000, 16384},
    BandCase{imageBytes, "imageBytes", -8192, 0},
    BandCase{screenTextChars, "screenTextChars", 499, 0},
    BandCase{screenTextChars, "screenTextChars", 500, 500},
    BandCase{screenTextChars, "screenTextChars", 1234, 1000},
    BandCase{screenTextChars, "screenTextChars", -1, 0}));

TEST(LogBandFloor, WidthBelowOneGivesZero)
{
    EXPECT_EQ(LogBand::floor(10, 0), 0);
    EXPECT_EQ(LogBand::floor(10, -3), 0);
    EXPECT_EQ(LogBand::floor(10, 1), 10);
}

// A phase that takes `elapsed` on the manual clock and then returns or throws.
QCoro::Task<int> phase(ManualClock &clock, Duration elapsed, bool fail)
{
    clock.advance(elapsed);
    if (fail)
        throw ScrylineError::captureFailed();
    co_return 42;
}

class SignpostTest : public ::testing::Test {
protected:
    // The interval's ID as logged in its first line, and the lines with it removed.
    static QStringList withoutIDs(const QStringList &lines)
    {
        QStringList result;
        for (QString line : lines)
            result << line.replace(QRegularExpression(QStringLiteral(" id=\\d+")), QString());
        return result;
    }

    ManualClock clock;
    LogRecorder recorder;
};

TEST_F(SignpostTest, ReportsTheValueWithTruncatedWholeMilliseconds)
{
    const auto measured = runTask(ScrylineSignpost::measure(ScrylineSignpost::ocr, [&] { return phase(clock, 1999900ns, false); }, clock));
    EXPECT_EQ(measured.value, 42);
    EXPECT_EQ(measured.milliseconds, 1);
    EXPECT_EQ(withoutIDs(recorder.messages(QStringLiteral("timing"))),
        (QStringList{QStringLiteral("Interval began; name=ocr"), QStringLiteral("Interval ended; name=ocr milliseconds=1")}));
}

TEST_F(SignpostTest, BeginAndEndOfOneIntervalShareAFreshID)
{
    auto body = [&] { return phase(clock, 2500ms, false); };
    runTask(ScrylineSignpost::measure(ScrylineSignpost::capture, body, clock));
    runTask(ScrylineSignpost::measure(ScrylineSignpost::capture, body, clock));
    const QStringList lines = recorder.messages(QStringLiteral("timing"));
    ASSERT_EQ(lines.size(), 4);
    const QRegularExpression id(QStringLiteral("id=(\\d+)"));
    const auto idOf = [&](int i) { return id.match(lines.at(i)).captured(1); };
    EXPECT_EQ(idOf(0), idOf(1));
    EXPECT_EQ(idOf(2), idOf(3));
    EXPECT_NE(idOf(0), idOf(2));
    EXPECT_TRUE(lines.at(1).endsWith(QStringLiteral("milliseconds=2500")));
}

TEST_F(SignpostTest, RethrowsTheBodysErrorAfterEndingTheInterval)
{
    try {
        runTask(ScrylineSignpost::measure(ScrylineSignpost::encode, [&] { return phase(clock, 3ms, true); }, clock));
        FAIL() << "expected the body's error";
    } catch (const ScrylineError &error) {
        EXPECT_EQ(error, ScrylineError::captureFailed());
    }
    EXPECT_EQ(withoutIDs(recorder.messages(QStringLiteral("timing"))),
        (QStringList{QStringLiteral("Interval began; name=encode"), QStringLiteral("Interval ended without a result; name=encode")}));
}

TEST_F(SignpostTest, CancellationPassesThroughUnchanged)
{
    auto cancelled = []() -> QCoro::Task<void> {
        throw CancellationError{};
        co_return;
    };
    EXPECT_THROW(runTask(ScrylineSignpost::measure(ScrylineSignpost::warmUp, cancelled, clock)), CancellationError);
    EXPECT_EQ(recorder.messages(QStringLiteral("timing")).size(), 2);
}

TEST_F(SignpostTest, MeasuresABodyWithoutAValue)
{
    auto body = [&]() -> QCoro::Task<void> {
        clock.advance(7ms);
        co_return;
    };
    const Measured<void> measured = runTask(ScrylineSignpost::measure(ScrylineSignpost::network, body, clock));
    EXPECT_EQ(measured.milliseconds, 7);
}

// One scripted timeline of a deadline on the manual clock: at each step the clock
// first moves to `atMs`, then the action runs.
struct DeadlineStep {
    enum Action { arm, cancel, none } action;
    int atMs;
};

struct DeadlineCase {
    const char *name;
    std::vector<DeadlineStep> steps;
    std::vector<int> firesAtMs;
    bool armedAtEnd;
    bool elapsedAtEnd;
};

void PrintTo(const DeadlineCase &c, std::ostream *os) { *os << c.name; }

class SoftDeadlineTimeline : public ::testing::TestWithParam<DeadlineCase> {};

TEST_P(SoftDeadlineTimeline, FiresOnlyForTheLastArmingThatWasNotCancelled)
{
    ManualClock clock;
    const auto origin = clock.now();
    SoftDeadline deadline(clock);
    std::vector<int> fired;
    const auto onElapse = [&] {
        // The callback already sees the finished state.
        EXPECT_FALSE(deadline.isArmed());
        EXPECT_TRUE(deadline.hasElapsed());
        fired.push_back(int(wholeMilliseconds(clock.now() - origin)));
    };
    for (const DeadlineStep &step : GetParam().steps) {
        clock.advance(origin + std::chrono::milliseconds(step.atMs) - clock.now());
        if (step.action == DeadlineStep::arm) {
            deadline.arm(5s, onElapse);
            EXPECT_TRUE(deadline.isArmed());
            EXPECT_FALSE(deadline.hasElapsed());
        } else if (step.action == DeadlineStep::cancel) {
            deadline.cancel();
            EXPECT_FALSE(deadline.isArmed());
        }
    }
    clock.advance(60s);
    EXPECT_EQ(fired, GetParam().firesAtMs);
    EXPECT_EQ(deadline.isArmed(), GetParam().armedAtEnd);
    EXPECT_EQ(deadline.hasElapsed(), GetParam().elapsedAtEnd);
    EXPECT_EQ(clock.pendingSleeps(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, SoftDeadlineTimeline, ::testing::Values(
    DeadlineCase{"ArmOnce", {{DeadlineStep::arm, 0}, {DeadlineStep::none, 4999}}, {5000}, false, true},
    DeadlineCase{"RearmWithinTheDeadline", {{DeadlineStep::arm, 0}, {DeadlineStep::arm, 3000}}, {8000}, false, true},
    DeadlineCase{"CancelBeforeItFires", {{DeadlineStep::arm, 0}, {DeadlineStep::cancel, 4900}}, {}, false, false},
    DeadlineCase{"CancelAfterItFired", {{DeadlineStep::arm, 0}, {DeadlineStep::cancel, 6000}}, {5000}, false, true},
    DeadlineCase{"ArmAgainAfterItFired", {{DeadlineStep::arm, 0}, {DeadlineStep::arm, 7000}, {DeadlineStep::cancel, 9000}},
        {5000}, false, false},
    DeadlineCase{"CancelWhenNeverArmed", {{DeadlineStep::cancel, 100}}, {}, false, false}));

TEST(SoftDeadlineTest, StaysArmedUntilTheTimeIsUp)
{
    ManualClock clock;
    SoftDeadline deadline(clock);
    int calls = 0;
    deadline.arm([&] { ++calls; });
    clock.advance(AnalysisSLO::softDeadline - 1ms);
    EXPECT_TRUE(deadline.isArmed());
    EXPECT_EQ(calls, 0);
    clock.advance(1ms);
    EXPECT_EQ(calls, 1);
}

TEST(SoftDeadlineTest, ArmingAfterElapseResetsAtOnce)
{
    ManualClock clock;
    SoftDeadline deadline(clock);
    deadline.arm(1s, [] {});
    clock.advance(1s);
    ASSERT_TRUE(deadline.hasElapsed());
    deadline.arm(1s, [] {});
    EXPECT_FALSE(deadline.hasElapsed());
    EXPECT_TRUE(deadline.isArmed());
}

TEST(SoftDeadlineTest, DestroyedWhileArmedNeverCallsBack)
{
    ManualClock clock;
    int calls = 0;
    {
        SoftDeadline deadline(clock);
        deadline.arm(1s, [&] { ++calls; });
    }
    clock.advance(10s);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(clock.pendingSleeps(), 0u);
}

TEST(SoftDeadlineTest, CallbackMayRearmForAFreshRound)
{
    ManualClock clock;
    SoftDeadline deadline(clock);
    int calls = 0;
    std::function<void()> onElapse = [&] {
        if (++calls == 1)
            deadline.arm(2s, onElapse);
    };
    deadline.arm(1s, onElapse);
    clock.advance(1s);
    EXPECT_TRUE(deadline.isArmed());
    EXPECT_FALSE(deadline.hasElapsed());
    clock.advance(2s);
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(deadline.hasElapsed());
}

} // namespace
} // namespace scryline

namespace scryline {
namespace {

AnalysisTimings sampleTimings()
{
    return AnalysisTimings{.captureMS = 41, .ocrMS = 230, .encodeMS = 17, .clientMS = 9999, .imagePixelWidth = 1024,
        .imagePixelHeight = 640, .ocrFallback = true};
}

TEST(AnalysisTelemetryTest, LogsOneLineWithTheTextBucketAndExactFigures)
{
    LogRecorder recorder;
    AnalysisTelemetry::make(sampleTimings(), 1800, 2312, AnalysisInputMode::textAndImage, 1499, false).log();
    AnalysisTelemetry::make(AnalysisTimings{}, 0, 5, AnalysisInputMode::image, 0, true).log();
    const auto lines = recorder.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].category, QStringLiteral("timing"));
    EXPECT_EQ(lines[0].level, LogLevel::Default);
    // The timings' client total (9999) is not part of the line.
    EXPECT_EQ(lines[0].message,
        QStringLiteral("Analysis timing; captureMS=41 ocrMS=230 encodeMS=17 networkMS=1800 totalMS=2312 "
                       "inputMode=textAndImage screenTextCharsBucket=1000 imagePixelWidth=1024 imagePixelHeight=640 "
                       "ocrFallback=true sloExceeded=false"));
    EXPECT_EQ(lines[1].message,
        QStringLiteral("Analysis timing; captureMS=0 ocrMS=0 encodeMS=0 networkMS=0 totalMS=5 inputMode=image "
                       "screenTextCharsBucket=0 imagePixelWidth=0 imagePixelHeight=0 ocrFallback=false sloExceeded=true"));
}

TEST(AnalysisTelemetryTest, EqualityCoversEveryField)
{
    const auto make = [](bool sloExceeded) {
        return AnalysisTelemetry::make(sampleTimings(), 1800, 2312, AnalysisInputMode::text, 700, sloExceeded);
    };
    EXPECT_EQ(make(false), make(false));
    EXPECT_NE(make(false), make(true));
    AnalysisTelemetry other = make(false);
    other.screenTextChars = 701;
    EXPECT_NE(other, make(false));
}

} // namespace
} // namespace scryline
