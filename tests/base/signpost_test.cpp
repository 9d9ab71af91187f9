/*
 * Runs ScrylineSignpost::measure around small coroutines and checks the value, the milliseconds
 * and the lines logged under timing. The bodies advance the ManualClock themselves, so durations
 * are exact and need no real waiting. runTask drives each measurement to its result or exception,
 * and the fixture's LogRecorder collects the lines from the start of the test.
 */
#include "base/Signpost.h"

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

// A phase that takes `elapsed` on the manual clock and then returns or throws.
QCoro::Task<int> phase(ManualClock &clock, Duration elapsed, bool fail)
{
    clock.advance(elapsed);
    // The co_return below makes this function a coroutine, so the error is held in the task and
    // surfaces when it is awaited, not at the call.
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
        // Taken by value because replace() changes the string in place.
        for (QString line : lines)
            result << line.replace(QRegularExpression(QStringLiteral(" id=\\d+")), QString());
        return result;
    }

    ManualClock clock;
    LogRecorder recorder;
};

TEST_F(SignpostTest, ReportsTheValueWithTruncatedWholeMilliseconds)
{
    // 1999900 ns is 1.9999 ms, so truncation gives 1 where rounding would give 2.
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
        // Reached only if measure() swallowed the error.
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
        // Not reached, but without it the lambda would be a plain function that throws before any
        // task exists.
        co_return;
    };
    EXPECT_THROW(runTask(ScrylineSignpost::measure(ScrylineSignpost::warmUp, cancelled, clock)), CancellationError);
    // Two lines mean that the interval was closed on cancellation as well, not left open.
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

} // namespace
} // namespace scryline
