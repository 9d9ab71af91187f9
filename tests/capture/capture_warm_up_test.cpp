#include "base/Log.h"
#include "capture/ScreenCaptureWarmUp.h"
#include "capture/TesseractRecognizer.h"
#include "support/Async.h"
#include "support/FakeScreenGrabber.h"
#include "support/FakeScreenPermission.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

using namespace scryline;
using namespace std::chrono_literals;

namespace {

class WarmUpTest : public ::testing::Test {
protected:
    // Starts a warm-up the way its callers do: without waiting for it.
    void start() { m_running.push_back(warmUp.warmUp()); }

    QStringList lines() const { return log.messages(QStringLiteral("capture")); }

    static QString finished(bool succeeded, qint64 durationMS)
    {
        return QStringLiteral("Capture path warm-up finished; succeeded=%1 durationMS=%2").arg(logBool(succeeded)).arg(durationMS);
    }

    test::ManualClock clock;
    std::shared_ptr<test::FakeScreenPermission> permission = std::make_shared<test::FakeScreenPermission>();
    std::shared_ptr<test::FakeScreenGrabber> grabber = std::make_shared<test::FakeScreenGrabber>(&clock);
    ScreenCaptureWarmUp warmUp{permission, grabber, clock};
    LogRecorder log;
    std::vector<QCoro::Task<void>> m_readying;

private:
    std::vector<QCoro::Task<void>> m_running;
};

} // namespace

TEST_F(WarmUpTest, StartsAtMostOneQueryEveryTwoSeconds)
{
    grabber->prepareTime = 250ms;
    start();
    EXPECT_EQ(grabber->prepares, 1);
    clock.advance(250ms);
    EXPECT_EQ(lines(), QStringList{finished(true, 250)});

    clock.advance(750ms); // 1 s after the first start
    start();
    EXPECT_EQ(grabber->prepares, 1);

    clock.advance(999ms);
    start();
    EXPECT_EQ(grabber->prepares, 1);

    clock.advance(1ms); // exactly 2 s after the first start
    start();
    EXPECT_EQ(grabber->prepares, 2);
    clock.advance(250ms);
    EXPECT_EQ(lines(), (QStringList{finished(true, 250), finished(true, 250)}));
}

TEST_F(WarmUpTest, AQueryInFlightBlocksEveryOtherAttempt)
{
    grabber->prepareTime = 5s;
    start();
    clock.advance(3s);
    start(); // the interval has passed, but the first query still runs
    EXPECT_EQ(grabber->prepares, 1);
    EXPECT_TRUE(lines().isEmpty());

    clock.advance(2s);
    EXPECT_EQ(lines(), QStringList{finished(true, 5000)});
    start();
    EXPECT_EQ(grabber->prepares, 2);
}

TEST_F(WarmUpTest, WithoutPermissionNothingHappensUntilItIsGranted)
{
    permission->granted = false;
    start();
    EXPECT_EQ(grabber->prepares, 0);
    EXPECT_TRUE(log.lines().empty());

    clock.advance(100ms);
    permission->granted = true;
    start(); // at once: the refused call left no start time behind
    EXPECT_EQ(grabber->prepares, 1);
    EXPECT_EQ(lines(), QStringList{finished(true, 0)});
}

TEST_F(WarmUpTest, AFailedQueryIsReportedAndStillCountsAsAnAttempt)
{
    grabber->prepareSucceeds = false;
    grabber->prepareTime = 40ms;
    start();
    clock.advance(40ms);
    EXPECT_EQ(lines(), QStringList{finished(false, 40)});

    clock.advance(1s);
    start();
    EXPECT_EQ(grabber->prepares, 1);
    clock.advance(960ms);
    start();
    EXPECT_EQ(grabber->prepares, 2);
}

TEST_F(WarmUpTest, AQueryIsMeasuredAsTheWarmUpInterval)
{
    grabber->prepareTime = 30ms;
    start();
    clock.advance(30ms);
    bool measured = false;
    for (const QString &line : log.messages(QStringLiteral("timing")))
        measured = measured || line.contains(QStringLiteral("warmUp"));
    EXPECT_TRUE(measured) << log.messages(QStringLiteral("timing")).join('\n').toStdString();
}

// After a capture, the frame's memory has gone back and the next grab would fault it
// all in: readying the path again is never skipped by a warm-up shortly before it.
TEST_F(WarmUpTest, ReadyingAgainAfterACaptureIsNotHeldBackByARecentWarmUp)
{
    grabber->prepareTime = 300ms;
    start();
    clock.advance(300ms);
    ASSERT_EQ(grabber->prepares, 1);

    clock.advance(500ms); // well inside the two seconds of the warm-up
    m_readying.push_back(warmUp.readyAgain());
    EXPECT_EQ(grabber->prepares, 2);
    clock.advance(300ms);
    EXPECT_EQ(lines(), (QStringList{finished(true, 300), finished(true, 300)}));

    // Nor does it hold back the next warm-up of its own accord.
    clock.advance(1200ms); // two seconds after the warm-up's start
    start();
    EXPECT_EQ(grabber->prepares, 3);
}

TEST_F(WarmUpTest, ReadyingAgainWhileItRunsFollowsOnceWhenItEnds)
{
    grabber->prepareTime = 400ms;
    m_readying.push_back(warmUp.readyAgain());
    clock.advance(100ms);
    m_readying.push_back(warmUp.readyAgain());
    m_readying.push_back(warmUp.readyAgain());
    EXPECT_EQ(grabber->prepares, 1) << "two reads into the same memory at once";
    clock.advance(300ms);
    EXPECT_EQ(grabber->prepares, 2) << "the capture that ended meanwhile gave its memory back after the first read began";
    clock.advance(400ms);
    EXPECT_EQ(grabber->prepares, 2);
    EXPECT_EQ(lines().size(), 2);

    permission->granted = false;
    m_readying.push_back(warmUp.readyAgain());
    EXPECT_EQ(grabber->prepares, 2);
}

// An idle application holds no frame memory: once the idle time has passed since the
// last warm-up or readying ended, the grabber gives back what they readied, once.
TEST_F(WarmUpTest, TheCapturePathCoolsDownOnceTheIdleTimeAfterTheLastPreparePassed)
{
    enum class Then { nothing, warmUp, readyAgain };
    struct Case {
        const char *name;
        bool prepareSucceeds;
        Then then; // a second prepare, started `after` the first one ended
        Duration after;
    };
    const Case cases[] = {
        {"a warm-up alone", true, Then::nothing, {}},
        {"a failed warm-up", false, Then::nothing, {}},
        // Still running when the first deadline comes: it wins, and the wait starts
        // again from its end.
        {"a readying just before the deadline", true, Then::readyAgain, recognitionEngineIdleTime - 1ms},
        {"a warm-up two minutes on", true, Then::warmUp, 2min},
    };
    const QString cooled = QStringLiteral("Capture path cooled down");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::ManualClock time;
        const Clock::Instant start = time.now();
        const auto advanceTo = [&](Duration sinceStart) { time.advance(start + sinceStart - time.now()); };
        auto fake = std::make_shared<test::FakeScreenGrabber>(&time);
        fake->prepareTime = 200ms;
        fake->prepareSucceeds = c.prepareSucceeds;
        ScreenCaptureWarmUp path{permission, fake, time}; // the idle time left as it comes
        log.clear();
        std::vector<QCoro::Task<void>> running;

        running.push_back(path.warmUp());
        advanceTo(200ms);
        Duration lastEnd = 200ms;
        if (c.then != Then::nothing) {
            advanceTo(lastEnd + c.after);
            running.push_back(c.then == Then::warmUp ? path.warmUp() : path.readyAgain());
            ASSERT_EQ(fake->prepares, 2);
            lastEnd += c.after + 200ms;
            advanceTo(lastEnd);
            EXPECT_EQ(fake->releases, 0) << "released while the path was in use";
        }

        advanceTo(lastEnd + recognitionEngineIdleTime - 1ms);
        EXPECT_EQ(fake->releases, 0) << "released before the idle time passed";
        advanceTo(lastEnd + recognitionEngineIdleTime);
        EXPECT_EQ(fake->releases, 1);
        EXPECT_EQ(lines().count(cooled), 1);

        time.advance(1h);
        EXPECT_EQ(fake->releases, 1) << "released again without a prepare between";
    }
}

// A prepare held up past the deadline keeps the memory it reads into; the idle time
// counts from its end.
TEST_F(WarmUpTest, NoCoolDownWhileAPrepareRuns)
{
    warmUp.setIdleTime(30s);
    start();
    clock.advance(20s);
    grabber->prepareTime = 1h;
    m_readying.push_back(warmUp.readyAgain());
    clock.advance(50min);
    EXPECT_EQ(grabber->releases, 0);

    clock.advance(10min + 30s - 1ms);
    EXPECT_EQ(grabber->releases, 0);
    clock.advance(1ms);
    EXPECT_EQ(grabber->releases, 1);
}

// Each capture readies the path again, and each idle spell after one gives it back.
TEST_F(WarmUpTest, EveryIdleSpellAfterAPrepareCoolsDownOnce)
{
    warmUp.setIdleTime(10s);
    start();
    clock.advance(10s);
    ASSERT_EQ(grabber->releases, 1);

    m_readying.push_back(warmUp.readyAgain());
    clock.advance(10s - 1ms);
    EXPECT_EQ(grabber->releases, 1);
    clock.advance(1ms);
    EXPECT_EQ(grabber->releases, 2);
    EXPECT_EQ(clock.pendingSleeps(), 0u) << "a cool-down still waits with nothing to give back";
}

// Warm-ups may outlive the object that started them; so may the cool-down. It still
// gives the memory back, touching only what it shares with the grabber.
TEST_F(WarmUpTest, ACoolDownOutlivesItsWarmUp)
{
    auto owned = std::make_unique<ScreenCaptureWarmUp>(permission, grabber, clock);
    owned->setIdleTime(5s);
    QCoro::Task<void> warming = owned->warmUp();
    owned.reset();
    clock.advance(5s);
    EXPECT_EQ(grabber->releases, 1);
}
