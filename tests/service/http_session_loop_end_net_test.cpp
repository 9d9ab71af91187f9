// A request still waiting on the peer when the event loop goes. The test makes and
// ends an application object of its own, so this program has its own main.
#include "service/EphemeralHttpSession.h"

#include "dev_service/FakeHttpServer.h"
#include "support/Async.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <optional>

namespace scryline {
namespace {

// Counts its own destruction: held by the waiting task, it goes with the task's frame.
struct Held {
    explicit Held(int &destroyed) : destroyed(destroyed) {}
    ~Held() { ++destroyed; }
    int &destroyed;
};

// Holds the session, as a health check running at quit holds its client.
QCoro::Task<void> sendHolding(std::shared_ptr<EphemeralHttpSession> session, [[maybe_unused]] std::shared_ptr<Held> held,
    QUrl url, std::optional<HttpOutcome> &outcome)
{
    HttpRequest request;
    request.url = std::move(url);
    QCoro::Task<HttpOutcome> sending = session->send(std::move(request), QByteArrayLiteral("GET"), {}, CancelToken{});
    outcome = co_await std::move(sending);
}

int appArgc = 1;
char appName[] = "http_session_loop_end_net_test";
char *appArgv[] = {appName, nullptr};

TEST(HttpSessionAtApplicationEnd, AWaitingRequestEndsAsCancelledAndFreesItsTask)
{
    int destroyed = 0;
    std::optional<HttpOutcome> outcome;
    {
        QCoreApplication app(appArgc, appArgv);
        test::FakeHttpServer peer;
        ASSERT_TRUE(peer.listen());
        peer.enqueue({.hang = true});
        QCoro::Task<void> waiting = sendHolding(std::make_shared<EphemeralHttpSession>(),
            std::make_shared<Held>(destroyed), peer.baseURL().resolved(QUrl(QStringLiteral("/healthz"))), outcome);
        ASSERT_TRUE(test::spinUntil([&] { return peer.requests().size() == 1; }));
        ASSERT_FALSE(outcome);
    }
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, HttpOutcome::Kind::transportFailed);
    EXPECT_EQ(outcome->error, QNetworkReply::OperationCanceledError);
    EXPECT_EQ(destroyed, 1) << "the task's frame is gone, and the session with it";
}

} // namespace
} // namespace scryline

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
