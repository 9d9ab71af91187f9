#include "account/AuthenticationError.h"
#include "platform/BrowserWebAuthenticator.h"
#include "platform/SingleInstanceService.h"
#include "support/Async.h"
#include "support/ManualClock.h"
#include "support/SessionBusFixtures.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>

#include <ostream>

using namespace scryline;
using namespace scryline::test;
using namespace std::chrono_literals;

namespace {

const QString callbackText = QStringLiteral("com.vellmar.scryline.oauth://callback?code=abc%2Fdef&state=xyz-123");
const QUrl authorizationURL(QStringLiteral("https://accounts.example/v1/auth/authorize?transaction=t-1"));

// How one authenticate() call ended.
struct Outcome {
    bool done = false;
    std::optional<QUrl> url;
    std::optional<AuthenticationError::Case> error;
};

QCoro::Task<void> record(WebAuthenticating &authenticator, QUrl url, Outcome &outcome)
{
    try {
        outcome.url = co_await authenticator.authenticate(std::move(url));
    } catch (const AuthenticationError &error) {
        outcome.error = error.errorCase();
    }
    outcome.done = true;
}

class BrowserWebAuthenticatorTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(service.startOrForward({}), SingleInstanceService::Launch::primary); }

    // Starts a sign-in that the test then ends.
    Outcome &start()
    {
        outcomes.push_back(std::make_unique<Outcome>());
        tasks.push_back(record(authenticator, authorizationURL, *outcomes.back()));
        return *outcomes.back();
    }

    // Calls Open on the running instance from another connection, as a second
    // launch would, and returns once the call was answered.
    void sendOpen(const QStringList &uris)
    {
        QDBusMessage open = QDBusMessage::createMethodCall(QString::fromLatin1(SingleInstanceService::busName),
            QString::fromLatin1(SingleInstanceService::objectPath), QStringLiteral("org.freedesktop.Application"),
            QStringLiteral("Open"));
        open << uris << QVariantMap();
        const QDBusPendingCall call = sender.asyncCall(open);
        ASSERT_TRUE(spinUntil([&] { return call.isFinished(); }));
        ASSERT_FALSE(call.isError()) << call.error().message().toStdString();
    }

    QDBusConnection sender = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("sender"));
    SingleInstanceService service;
    ManualClock clock;
    std::vector<QUrl> opened;
    bool openerWorks = true;
    // Before the authenticator, which ends a waiting call (writing its outcome) when it goes.
    std::vector<std::unique_ptr<Outcome>> outcomes;
    std::vector<QCoro::Task<void>> tasks;
    BrowserWebAuthenticator authenticator{service,
        [this](const QUrl &url) {
            opened.push_back(url);
            return openerWorks;
        },
        clock};
};

TEST_F(BrowserWebAuthenticatorTest, SecondLaunchHandsTheCallbackToTheWaitingSignIn)
{
    Outcome &outcome = start();
    EXPECT_EQ(opened, std::vector<QUrl>{authorizationURL});
    EXPECT_FALSE(outcome.done);

    QProcess launch;
    launch.start(testProcessPath(), {QStringLiteral("open"), callbackText});
    ASSERT_TRUE(spinUntil([&] { return outcome.done && launch.state() == QProcess::NotRunning; }, 30000));

    EXPECT_EQ(launch.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(launch.exitCode(), 0);
    ASSERT_TRUE(outcome.url) << int(outcome.error.value_or(AuthenticationError::invalidCallback));
    EXPECT_EQ(*outcome.url, QUrl(callbackText));
    EXPECT_EQ(outcome.url->toString(QUrl::FullyEncoded), callbackText);
    EXPECT_EQ(clock.pendingSleeps(), 0u);
}

struct IgnoredCase {
    const char *name;
    QString text;
};

void PrintTo(const IgnoredCase &c, std::ostream *os)
{
    *os << c.name;
}

class IgnoredCallback : public BrowserWebAuthenticatorTest, public ::testing::WithParamInterface<IgnoredCase> {};

TEST_P(IgnoredCallback, LeavesTheSignInWaitingForItsRealCallback)
{
    Outcome &outcome = start();
    sendOpen({GetParam().text});
    EXPECT_FALSE(outcome.done);

    sendOpen({callbackText});
    ASSERT_TRUE(outcome.done);
    EXPECT_EQ(outcome.url, QUrl(callbackText));
}

const QString callbackPrefix = QStringLiteral("com.vellmar.scryline.oauth://callback?code=");

INSTANTIATE_TEST_SUITE_P(Callbacks, IgnoredCallback,
    ::testing::Values(IgnoredCase{"OtherScheme", QStringLiteral("https://callback?code=abc")},
        IgnoredCase{"FileUrl", QStringLiteral("file:///home/user/notes.txt")},
        IgnoredCase{"NotAUrl", QStringLiteral("com.vellmar.scryline.oauth://call back?%zz")},
        IgnoredCase{"Empty", QString()},
        IgnoredCase{"OneCharacterTooLong",
            callbackPrefix + QString(BrowserWebAuthenticator::maximumCallbackLength - callbackPrefix.size() + 1, QLatin1Char('a'))}),
    [](const auto &entry) { return std::string(entry.param.name); });

TEST_F(BrowserWebAuthenticatorTest, CallbackOfTheLongestLengthIsTaken)
{
    const QString longest =
        callbackPrefix + QString(BrowserWebAuthenticator::maximumCallbackLength - callbackPrefix.size(), QLatin1Char('a'));
    Outcome &outcome = start();
    sendOpen({QStringLiteral("https://elsewhere.example/"), longest});
    ASSERT_TRUE(outcome.done);
    EXPECT_EQ(outcome.url, QUrl(longest));
}

TEST_F(BrowserWebAuthenticatorTest, CallbackWhileNothingWaitsIsDropped)
{
    sendOpen({callbackText});
    Outcome &outcome = start();
    EXPECT_FALSE(outcome.done);
    authenticator.cancel();
    ASSERT_TRUE(outcome.done);
    EXPECT_EQ(outcome.error, AuthenticationError::cancelled);
}

TEST_F(BrowserWebAuthenticatorTest, CancelEndsTheWaitAndLaterCallbacksAreIgnored)
{
    EXPECT_NO_THROW(authenticator.cancel());
    Outcome &outcome = start();
    authenticator.cancel();
    ASSERT_TRUE(outcome.done);
    EXPECT_EQ(outcome.error, AuthenticationError::cancelled);
    EXPECT_EQ(clock.pendingSleeps(), 0u);

    sendOpen({callbackText});
    EXPECT_FALSE(outcome.url);
    EXPECT_NO_THROW(authenticator.cancel());
}

TEST_F(BrowserWebAuthenticatorTest, TenMinutesWithoutCallbackEndAsCancelled)
{
    Outcome &outcome = start();
    clock.advance(BrowserWebAuthenticator::timeout - 1ms);
    EXPECT_FALSE(outcome.done);
    clock.advance(1ms);
    ASSERT_TRUE(outcome.done);
    EXPECT_EQ(outcome.error, AuthenticationError::cancelled);

    sendOpen({callbackText});
    EXPECT_FALSE(outcome.url);
}

TEST_F(BrowserWebAuthenticatorTest, BrowserThatCannotOpenMakesSignInUnavailable)
{
    openerWorks = false;
    Outcome &outcome = start();
    ASSERT_TRUE(outcome.done);
    EXPECT_EQ(outcome.error, AuthenticationError::unavailable);
    EXPECT_EQ(clock.pendingSleeps(), 0u);

    openerWorks = true;
    Outcome &next = start();
    sendOpen({callbackText});
    ASSERT_TRUE(next.done);
    EXPECT_EQ(next.url, QUrl(callbackText));
}

TEST_F(BrowserWebAuthenticatorTest, NewerSignInSupersedesTheWaitingOne)
{
    Outcome &first = start();
    Outcome &second = start();
    ASSERT_TRUE(first.done);
    EXPECT_EQ(first.error, AuthenticationError::cancelled);
    EXPECT_FALSE(second.done);

    sendOpen({callbackText});
    ASSERT_TRUE(second.done);
    EXPECT_EQ(second.url, QUrl(callbackText));
}

TEST_F(BrowserWebAuthenticatorTest, AuthenticatorThatGoesAwayReleasesItsCaller)
{
    auto shortLived = std::make_unique<BrowserWebAuthenticator>(service, [](const QUrl &) { return true; }, clock);
    Outcome outcome;
    auto task = record(*shortLived, authorizationURL, outcome);
    EXPECT_FALSE(outcome.done);
    shortLived.reset();
    ASSERT_TRUE(outcome.done);
    EXPECT_EQ(outcome.error, AuthenticationError::cancelled);
}

} // namespace
