#include "app/TerminationSignals.h"

#include "support/Async.h"

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

// The signals that end a session reach the event loop as one quit request.

using namespace scryline;

namespace {

class TerminationSignalsTest : public ::testing::TestWithParam<int> {};

TEST_P(TerminationSignalsTest, TheFirstSignalAsksToQuitOnceAndLaterOnesAreDropped)
{
    std::vector<int> requests;
    TerminationSignals signalsSeen([&requests](int signalNumber) { requests.push_back(signalNumber); });
    ASSERT_TRUE(signalsSeen.installed());

    // Raised here, the handler runs at once; the request waits for the event loop.
    ASSERT_EQ(::raise(GetParam()), 0);
    EXPECT_TRUE(requests.empty());
    ASSERT_TRUE(test::spinUntil([&] { return !requests.empty(); }));
    EXPECT_EQ(requests, std::vector<int>{GetParam()});

    // A second signal while the application shuts down: still alive, nothing run again.
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_EQ(::raise(GetParam()), 0);
    test::spinUntil([] { return false; }, 100);
    EXPECT_EQ(requests, std::vector<int>{GetParam()});
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationSignalsTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP));

TEST(TerminationSignalsLifetimeTest, ASignalAfterTheReaderIsGoneIsHarmlessAndNotHandedToTheNextOne)
{
    int firstRequests = 0;
    {
        TerminationSignals first([&firstRequests](int) { ++firstRequests; });
        ASSERT_TRUE(first.installed());
    }
    // The handler stays: the process survives the signal.
    ASSERT_EQ(::raise(SIGTERM), 0);
    test::spinUntil([] { return false; }, 50);
    EXPECT_EQ(firstRequests, 0);

    int secondRequests = 0;
    TerminationSignals second([&secondRequests](int) { ++secondRequests; });
    test::spinUntil([] { return false; }, 100);
    EXPECT_EQ(secondRequests, 0);
    ASSERT_EQ(::raise(SIGHUP), 0);
    EXPECT_TRUE(test::spinUntil([&] { return secondRequests == 1; }));
}

} // namespace
