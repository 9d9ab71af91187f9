#include "account/AuthenticationError.h"
#include "account/SignInCallback.h"
#include "platform/BrowserWebAuthenticator.h"
#include "platform/SingleInstanceService.h"
#include "ui/settings/AccountPane.h"
#include "ui/settings/AccountPaneViews.h"
#include "support/AccountFakes.h"
#include "support/Async.h"
#include "support/FakeAnnouncer.h"
#include "support/ManualClock.h"
#include "support/SessionBusFixtures.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <optional>
#include <ostream>
#include <variant>

using namespace scryline;
using namespace scryline::test;
using namespace std::chrono_literals;

namespace {

const QString transactionID = QStringLiteral("tx-1");
const QString callbackText = QStringLiteral("com.vellmar.scryline.oauth://callback?transaction_id=tx-1&handoff_code=abc%2Fdef");
const QUrl authorizationURL(QStringLiteral("https://accounts.example/v1/auth/authorize?transaction=tx-1"));

// An opener that always opens the page.
bool opens(const QUrl &, std::function<void()>)
{
    return true;
}

// How one authenticate() call ended.
struct Outcome {
    bool done = false;
    std::optional<QString> url; // the callback text as delivered
    std::optional<AuthenticationError::Case> error;
};

// `afterwards` runs where the sign-in's own work would: after the callback came.
QCoro::Task<void> record(WebAuthenticating &authenticator, QUrl url, Outcome &outcome,
    std::function<void()> afterwards = {})
{
    try {
        outcome.url = co_await authenticator.authenticate(std::move(url), transactionID);
    } catch (const AuthenticationError &error) {
        outcome.error = error.errorCase();
    }
    if (afterwards)
        afterwards();
    outcome.done = true;
}

QDBusMessage applicationCall(const QString &method)
{
    return QDBusMessage::createMethodCall(QString::fromLatin1(SingleInstanceService::busName),
        QString::fromLatin1(SingleInstanceService::objectPath), QStringLiteral("org.freedesktop.Application"), method);
}

QDBusMessage openCall(const QStringList &uris)
{
    QDBusMessage open = applicationCall(QStringLiteral("Open"));
    open << uris << QVariantMap();
    return open;
}

class BrowserWebAuthenticatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(service.startOrForward({}), SingleInstanceService::Launch::primary);
        // After the authenticator's own connection: once this counts an Open, the
        // authenticator has seen it.
        QObject::connect(&service, &SingleInstanceService::openRequested, [this] { ++handedOn; });
    }

    // Starts a sign-in that the test then ends.
    Outcome &start(std::function<void()> afterwards = {})
    {
        outcomes.push_back(std::make_unique<Outcome>());
        tasks.push_back(record(authenticator, authorizationURL, *outcomes.back(), std::move(afterwards)));
        return *outcomes.back();
    }

    // Whether the sign-in ended once the events of the moment (the resumption a
    // callback posts among them) have run.
    static bool ended(const Outcome &outcome)
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return outcome.done;
    }

    // Calls Open on the running instance from another connection, as a second
    // launch would, and returns once the call was answered and handed on to the
    // application.
    void sendOpen(const QStringList &uris)
    {
        const int before = handedOn;
        const QDBusPendingCall call = sender.asyncCall(openCall(uris));
        ASSERT_TRUE(spinUntil([&] { return call.isFinished(); }));
        ASSERT_FALSE(call.isError()) << call.error().message().toStdString();
        ASSERT_TRUE(spinUntil([&] { return handedOn > before; })) << "the Open never reached the application";
    }

    QDBusConnection sender = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("sender"));
    SingleInstanceService service;
    int handedOn = 0;
    ManualClock clock;
    std::vector<QUrl> opened;
    bool openerWorks = true;
    // What each opener was given to report a later failure with.
    std::vector<std::function<void()>> openerFailures;
    // Before the authenticator, which ends a waiting call (writing its outcome) when it goes.
    std::vector<std::unique_ptr<Outcome>> outcomes;
    std::vector<QCoro::Task<void>> tasks;
    BrowserWebAuthenticator authenticator{service,
        [this](const QUrl &url, std::function<void()> failed) {
            opened.push_back(url);
            openerFailures.push_back(std::move(failed));
            return openerWorks;
        },
        clock};
};

TEST_F(BrowserWebAuthenticatorTest, SecondLaunchHandsTheCallbackToTheWaitingSignIn)
{
    QProcess launch;
    // The sign-in's work after the callback (registering the device, saving the
    // session) runs while the launch still waits for its bus answer unless the
    // answer went out first; here that work waits for the launch to end.
    std::optional<int> launchExitCode;
    Outcome &outcome = start([&] {
        // The launch may have ended, and its end been handled by the event loop that
        // brought the callback, before this runs: waitForFinished then finds nothing
        // running and says no, though the launch got its answer in time.
        if (launch.state() == QProcess::NotRunning || launch.waitForFinished(15000))
            launchExitCode = launch.exitCode();
    });
    EXPECT_EQ(opened, std::vector<QUrl>{authorizationURL});
    EXPECT_FALSE(outcome.done);

    launch.start(testProcessPath(), {QStringLiteral("open"), callbackText});
    ASSERT_TRUE(spinUntil([&] { return outcome.done; }, 30000));

    EXPECT_EQ(launch.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(launchExitCode, 0) << "the launch did not get its answer while the sign-in went on";
    ASSERT_TRUE(outcome.url) << int(outcome.error.value_or(AuthenticationError::invalidCallback));
    EXPECT_EQ(*outcome.url, callbackText);
    EXPECT_EQ(clock.pendingSleeps(), 0u);
}

TEST_F(BrowserWebAuthenticatorTest, TakenCallbackResumesTheSignInOnALaterTurn)
{
    Outcome &outcome = start();
    EXPECT_TRUE(authenticator.deliverCallback(callbackText));
    EXPECT_FALSE(outcome.done);
    // Taken: a second copy of it finds nothing waiting.
    EXPECT_FALSE(authenticator.deliverCallback(callbackText));
    ASSERT_TRUE(ended(outcome));
    EXPECT_EQ(outcome.url, callbackText);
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

// What the sign-in's own check makes of a callback: its hand-off code, or its error.
std::variant<QString, AuthenticationError::Case> signInCheck(const QString &text)
{
    try {
        return SignInCallback::handoffCode(text, transactionID);
    } catch (const AuthenticationError &error) {
        return error.errorCase();
    }
}

TEST_P(IgnoredCallback, LeavesTheSignInWaitingForItsRealCallback)
{
    // Nothing ignored here would have passed the sign-in's own check.
    EXPECT_EQ(signInCheck(GetParam().text), (std::variant<QString, AuthenticationError::Case>(
                                                 AuthenticationError::invalidCallback)));
    Outcome &outcome = start();
    sendOpen({GetParam().text});
    EXPECT_FALSE(ended(outcome));

    sendOpen({callbackText});
    ASSERT_TRUE(ended(outcome));
    EXPECT_EQ(outcome.url, callbackText);
}

const QString callbackPrefix = QStringLiteral("com.vellmar.scryline.oauth://callback?transaction_id=tx-1&handoff_code=");

INSTANTIATE_TEST_SUITE_P(Callbacks, IgnoredCallback,
    ::testing::Values(IgnoredCase{"OtherScheme", QStringLiteral("https://callback?transaction_id=tx-1&handoff_code=x")},
        IgnoredCase{"SchemeThatExtendsOurs",
            QStringLiteral("com.vellmar.scryline.oauthx://callback?transaction_id=tx-1&handoff_code=x")},
        IgnoredCase{"SchemeInsideAnother",
            QStringLiteral("x-com.vellmar.scryline.oauth://callback?transaction_id=tx-1&handoff_code=x")},
        IgnoredCase{"FileUrl", QStringLiteral("file:///home/user/notes.txt")},
        IgnoredCase{"NotAUrl", QStringLiteral("com.vellmar.scryline.oauth://call back?%zz")},
        IgnoredCase{"Empty", QString()},
        IgnoredCase{"ForgedTransaction",
            QStringLiteral("com.vellmar.scryline.oauth://callback?transaction_id=FORGED&handoff_code=x")},
        IgnoredCase{"TransactionThatExtendsOurs",
            QStringLiteral("com.vellmar.scryline.oauth://callback?transaction_id=tx-10&handoff_code=x")},
        IgnoredCase{"TransactionInOtherCase",
            QStringLiteral("com.vellmar.scryline.oauth://callback?transaction_id=TX-1&handoff_code=x")},
        IgnoredCase{"NoTransaction", QStringLiteral("com.vellmar.scryline.oauth://callback?handoff_code=x")},
        IgnoredCase{"TransactionWithoutValue",
            QStringLiteral("com.vellmar.scryline.oauth://callback?transaction_id&handoff_code=x")},
        IgnoredCase{"TransactionOnlyInTheFragment",
            QStringLiteral("com.vellmar.scryline.oauth://callback?handoff_code=x#transaction_id=tx-1")},
        IgnoredCase{"OneCharacterTooLong",
            callbackPrefix + QString(BrowserWebAuthenticator::maximumCallbackLength - callbackPrefix.size() + 1, QLatin1Char('a'))}),
    [](const auto &entry) { return std::string(entry.param.name); });

struct TakenCase {
    const char *name;
    QString text;
    std::variant<QString, AuthenticationError::Case> verdict; // of the sign-in's own check
};

void PrintTo(const TakenCase &c, std::ostream *os)
{
    *os << c.name;
}

class TakenCallback : public BrowserWebAuthenticatorTest, public ::testing::WithParamInterface<TakenCase> {};

// A callback that names the waiting sign-in ends the wait whatever else it holds: the
// sign-in's own check alone says what it is worth, so a code that a URL parser would
// call malformed never leaves the sign-in waiting for its timeout.
TEST_P(TakenCallback, EndsTheWaitAndTheSignInsCheckDecides)
{
    const TakenCase &c = GetParam();
    EXPECT_EQ(signInCheck(c.text), c.verdict);
    Outcome &outcome = start();
    sendOpen({c.text});
    ASSERT_TRUE(ended(outcome));
    EXPECT_EQ(outcome.url, c.text);
}

INSTANTIATE_TEST_SUITE_P(Callbacks, TakenCallback,
    ::testing::Values(TakenCase{"Plain", callbackPrefix + QStringLiteral("abc"), QStringLiteral("abc")},
        TakenCase{"Pipe", callbackPrefix + QStringLiteral("a|b"), QStringLiteral("a|b")},
        TakenCase{"Caret", callbackPrefix + QStringLiteral("a^b"), QStringLiteral("a^b")},
        TakenCase{"Braces", callbackPrefix + QStringLiteral("{ab}"), QStringLiteral("{ab}")},
        TakenCase{"Backslash", callbackPrefix + QStringLiteral("a\\b"), QStringLiteral("a\\b")},
        TakenCase{"PercentEncoded", callbackPrefix + QStringLiteral("a%7Cb%5E"), QStringLiteral("a|b^")},
        TakenCase{"EmptyCode", callbackPrefix, AuthenticationError::invalidCallback},
        TakenCase{"HostInOtherCase",
            QStringLiteral("com.vellmar.scryline.oauth://CALLBACK?transaction_id=tx-1&handoff_code=a|b"),
            AuthenticationError::invalidCallback},
        TakenCase{"ServiceError", QStringLiteral("com.vellmar.scryline.oauth://callback?transaction_id=tx-1&error=a|b"),
            AuthenticationError::unavailable}),
    [](const auto &entry) { return std::string(entry.param.name); });

// Every kind of callback that the sign-in's check refuses as unverifiable: the hand-off
// passes on each one that names the waiting sign-in, which then ends with the check's
// verdict instead of waiting for its timeout, and ignores only those that are not
// this sign-in's.
TEST_F(BrowserWebAuthenticatorTest, HandOffAndCheckAgreeOnEveryUnverifiableCallback)
{
    const QString base = QStringLiteral("com.vellmar.scryline.oauth://callback");
    const QString good = QStringLiteral("?transaction_id=tx-1&handoff_code=c");
    const struct {
        const char *name;
        QString text;
        bool thisSignIns;
    } cases[] = {
        {"another scheme", QStringLiteral("com.vellmar.scryline.other://callback") + good, false},
        {"another host", QStringLiteral("com.vellmar.scryline.oauth://elsewhere") + good, true},
        {"another path", base + QStringLiteral("/x") + good, true},
        {"a user", QStringLiteral("com.vellmar.scryline.oauth://eve@callback") + good, true},
        {"a password", QStringLiteral("com.vellmar.scryline.oauth://eve:pw@callback") + good, true},
        {"a port", QStringLiteral("com.vellmar.scryline.oauth://callback:1") + good, true},
        {"a fragment", base + good + QStringLiteral("#f"), true},
        {"an empty fragment", base + good + QStringLiteral("#"), true},
        {"no query", base, false},
        {"one item", base + QStringLiteral("?transaction_id=tx-1"), true},
        {"three items", base + QStringLiteral("?transaction_id=tx-1&handoff_code=c&error=access_denied"), true},
        {"transaction_id twice", base + QStringLiteral("?transaction_id=tx-1&transaction_id=tx-1"), true},
        {"transaction_id twice, one forged", base + QStringLiteral("?transaction_id=FORGED&transaction_id=tx-1"),
            true},
        {"transaction_id without a value", base + QStringLiteral("?transaction_id&handoff_code=c"), false},
        {"another transaction's ID", base + QStringLiteral("?transaction_id=tx-2&handoff_code=c"), false},
        {"empty handoff_code", base + QStringLiteral("?transaction_id=tx-1&handoff_code="), true},
        {"handoff_code without a value", base + QStringLiteral("?transaction_id=tx-1&handoff_code"), true},
        {"empty error", base + QStringLiteral("?transaction_id=tx-1&error="), true},
        {"another pair of names", base + QStringLiteral("?transaction_id=tx-1&code=c"), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(signInCheck(c.text), (std::variant<QString, AuthenticationError::Case>(
                                           AuthenticationError::invalidCallback)));
        Outcome &outcome = start();
        EXPECT_EQ(authenticator.deliverCallback(c.text), c.thisSignIns);
        if (c.thisSignIns) {
            ASSERT_TRUE(ended(outcome));
            EXPECT_EQ(outcome.url, c.text);
        } else {
            EXPECT_FALSE(ended(outcome));
            authenticator.cancel();
            EXPECT_EQ(outcome.error, AuthenticationError::cancelled);
        }
    }
}

// Other programs may flood the bus with Opens at any time; the browser's callback
// sent in the middle of such a flood still ends the waiting sign-in.
TEST_F(BrowserWebAuthenticatorTest, CallbackInTheMiddleOfAContinuingFloodEndsTheSignIn)
{
    Outcome &outcome = start();
    int sent = 0;
    const auto flood = [&](int count) {
        for (int i = 0; i < count; ++i)
            sender.send(openCall({QStringLiteral("junk:%1").arg(sent++)}));
    };
    flood(1000);
    sender.send(openCall({callbackText}));
    // The flood goes on until the sign-in has ended.
    ASSERT_TRUE(spinUntil([&] {
        flood(20);
        return outcome.done;
    })) << "the callback was lost in the flood";
    EXPECT_EQ(outcome.url, callbackText);
    // The flood's last Opens may still be on their way; the next test's instance, which
    // takes the name once this one has gone, would count them as its own. The bus
    // hands one connection's calls on in order: once a call after them is answered,
    // this instance has taken them all.
    const QDBusPendingCall last = sender.asyncCall(openCall({QStringLiteral("junk:%1").arg(sent)}));
    ASSERT_TRUE(spinUntil([&] { return last.isFinished(); }));
}

TEST_F(BrowserWebAuthenticatorTest, TransactionIsComparedAfterPercentDecoding)
{
    // Still this sign-in's: the coordinator reads the item decoded, and checks the rest.
    const QString encoded = QStringLiteral("com.vellmar.scryline.oauth://callback?transaction%5Fid=tx%2d1&error=access_denied");
    Outcome &outcome = start();
    sendOpen({encoded});
    ASSERT_TRUE(ended(outcome));
    EXPECT_EQ(outcome.url, encoded);
}

TEST_F(BrowserWebAuthenticatorTest, CallbackArrivesExactlyAsWritten)
{
    // The coordinator refuses these; a URL parser would have tidied them into a pass.
    const QString untidy =
        QStringLiteral("com.vellmar.scryline.oauth://CALLBACK:?transaction_id=tx-1&handoff_code=c#");
    Outcome &outcome = start();
    sendOpen({untidy});
    ASSERT_TRUE(ended(outcome));
    EXPECT_EQ(outcome.url, untidy);
}

TEST_F(BrowserWebAuthenticatorTest, CallbackOfTheLongestLengthIsTaken)
{
    const QString longest =
        callbackPrefix + QString(BrowserWebAuthenticator::maximumCallbackLength - callbackPrefix.size(), QLatin1Char('a'));
    Outcome &outcome = start();
    sendOpen({QStringLiteral("https://elsewhere.example/"), longest});
    ASSERT_TRUE(ended(outcome));
    EXPECT_EQ(outcome.url, longest);
}

TEST_F(BrowserWebAuthenticatorTest, OnlyTheFirstURIsOfOneOpenAreLookedAt)
{
    Outcome &outcome = start();
    QStringList uris(SingleInstanceService::maximumOpenedURIs, QStringLiteral("https://elsewhere.example/"));
    sendOpen(uris + QStringList{callbackText});
    EXPECT_FALSE(ended(outcome));

    uris.removeLast();
    sendOpen(uris + QStringList{callbackText});
    ASSERT_TRUE(ended(outcome));
    EXPECT_EQ(outcome.url, callbackText);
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
    ended(outcome);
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
    ended(outcome);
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
    ASSERT_TRUE(ended(next));
    EXPECT_EQ(next.url, callbackText);
}

// An opener that fails soon after it was asked (no browser to hand the page to) ends
// the wait with `unavailable`; one that fails later had opened a browser, which may
// still call back.
TEST_F(BrowserWebAuthenticatorTest, OpenerFailureEndsTheWaitOnlyInItsFirstSeconds)
{
    const struct {
        const char *name;
        Duration after;
        bool ends;
    } cases[] = {
        {"at once", 0ms, true},
        {"at the end of the window", BrowserWebAuthenticator::openerFailureWindow, true},
        {"after the window", BrowserWebAuthenticator::openerFailureWindow + 1ms, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Outcome &outcome = start();
        clock.advance(c.after);
        openerFailures.back()();
        ASSERT_EQ(ended(outcome), c.ends);
        if (c.ends) {
            EXPECT_EQ(outcome.error, AuthenticationError::unavailable);
            EXPECT_EQ(clock.pendingSleeps(), 0u);
            continue;
        }
        sendOpen({callbackText});
        ASSERT_TRUE(ended(outcome));
        EXPECT_EQ(outcome.url, callbackText);
    }
}

TEST_F(BrowserWebAuthenticatorTest, OpenerFailureReportedWhileOpeningEndsTheWait)
{
    BrowserWebAuthenticator failing(service,
        [](const QUrl &, std::function<void()> failed) {
            failed();
            return true;
        },
        clock);
    Outcome outcome;
    auto task = record(failing, authorizationURL, outcome);
    ASSERT_TRUE(ended(outcome));
    EXPECT_EQ(outcome.error, AuthenticationError::unavailable);
    EXPECT_EQ(clock.pendingSleeps(), 0u);
}

TEST_F(BrowserWebAuthenticatorTest, FailureOfAnEndedSignInsOpenerChangesNothing)
{
    Outcome &cancelled = start();
    authenticator.cancel();
    Outcome &superseded = start();
    Outcome &waiting = start();
    ASSERT_TRUE(cancelled.done);
    ASSERT_TRUE(superseded.done);
    openerFailures[0]();
    openerFailures[1]();
    EXPECT_EQ(cancelled.error, AuthenticationError::cancelled);
    EXPECT_EQ(superseded.error, AuthenticationError::cancelled);
    EXPECT_FALSE(ended(waiting));

    sendOpen({callbackText});
    ASSERT_TRUE(ended(waiting));
    EXPECT_EQ(waiting.url, callbackText);
    // Reported after its own sign-in ended.
    openerFailures[2]();
    EXPECT_EQ(waiting.url, callbackText);
}

TEST_F(BrowserWebAuthenticatorTest, NewerSignInSupersedesTheWaitingOne)
{
    Outcome &first = start();
    Outcome &second = start();
    ASSERT_TRUE(first.done);
    EXPECT_EQ(first.error, AuthenticationError::cancelled);
    EXPECT_FALSE(second.done);

    sendOpen({callbackText});
    ASSERT_TRUE(ended(second));
    EXPECT_EQ(second.url, callbackText);
}

TEST_F(BrowserWebAuthenticatorTest, AuthenticatorThatGoesAwayReleasesItsCaller)
{
    auto shortLived = std::make_unique<BrowserWebAuthenticator>(service, opens, clock);
    Outcome outcome;
    auto task = record(*shortLived, authorizationURL, outcome);
    EXPECT_FALSE(outcome.done);
    shortLived.reset();
    ASSERT_TRUE(outcome.done);
    EXPECT_EQ(outcome.error, AuthenticationError::cancelled);
}

TEST_F(BrowserWebAuthenticatorTest, AuthenticatorThatGoesAwayAfterTakingACallbackStillHandsItOver)
{
    auto shortLived = std::make_unique<BrowserWebAuthenticator>(service, opens, clock);
    Outcome outcome;
    auto task = record(*shortLived, authorizationURL, outcome);
    EXPECT_TRUE(shortLived->deliverCallback(callbackText));
    shortLived.reset();
    ASSERT_TRUE(outcome.done);
    EXPECT_EQ(outcome.url, callbackText);
}

// Any program can open our scheme. Callbacks of other transactions that arrive after
// the real one, all before the bus hands the next requests to the application, never
// push the real one out.
TEST(BrowserWebAuthenticatorOnTheBus, ForgedCallbacksAfterTheRealOneLeaveItToEndTheSignIn)
{
    // Holds the bus's deliveries to the application until it moves.
    ManualClock deliveries;
    SingleInstanceService service(deliveries);
    ASSERT_EQ(service.startOrForward({}), SingleInstanceService::Launch::primary);
    int activations = 0;
    QObject::connect(&service, &SingleInstanceService::activateRequested, [&activations] { ++activations; });
    Outcome outcome; // outlives the authenticator, which ends a waiting call when it goes
    ManualClock clock;
    BrowserWebAuthenticator authenticator(service, opens, clock);

    QDBusConnection sender = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("forger"));
    QDBusMessage activate = applicationCall(QStringLiteral("Activate"));
    activate << QVariantMap();
    // The bus answers one call after the other: once a call is answered, every call
    // sent before it has been taken.
    const auto callAndWait = [&](const QDBusMessage &message) {
        const QDBusPendingCall call = sender.asyncCall(message);
        return spinUntil([&] { return call.isFinished(); }) && !call.isError();
    };
    // The first request goes through at once; the next ones wait for the clock.
    ASSERT_TRUE(callAndWait(activate));
    ASSERT_TRUE(spinUntil([&] { return activations == 1; }));

    QCoro::Task<void> task = record(authenticator, authorizationURL, outcome);
    sender.send(openCall({callbackText}));
    for (int i = 0; i < 200; ++i) {
        sender.send(openCall({QStringLiteral("com.vellmar.scryline.oauth://callback?transaction_id=forged-%1"
                                             "&handoff_code=x")
                                  .arg(i)}));
    }
    ASSERT_TRUE(callAndWait(activate));
    QCoreApplication::processEvents();
    EXPECT_FALSE(outcome.done) << "delivered before the clock moved";

    deliveries.advance(SingleInstanceService::requestInterval);
    ASSERT_TRUE(spinUntil([&] { return outcome.done; })) << "the real callback was pushed out";
    EXPECT_EQ(outcome.url, callbackText);
}

// The opener as a process: its exit status tells whether the page opened.
class ProcessOpener : public BrowserWebAuthenticatorTest {
protected:
    // `script` runs as `sh -c script <flag> <page>`: $0 names a file that exists for
    // as long as the test runs, $1 is the page.
    BrowserWebAuthenticator::UrlOpener shell(const QString &script) const
    {
        return BrowserWebAuthenticator::processOpener(QStringLiteral("sh"), {QStringLiteral("-c"), script, flag()});
    }
    QString flag() const { return files.filePath(QStringLiteral("running")); }

    void SetUp() override
    {
        BrowserWebAuthenticatorTest::SetUp();
        QFile running(flag());
        ASSERT_TRUE(running.open(QIODevice::WriteOnly));
    }
    // A program still running ends with its flag; every opener started here has then
    // ended, been reaped and gone.
    void TearDown() override
    {
        QFile::remove(flag());
        EXPECT_TRUE(spinUntil([] { return !hasChildProcesses(); }, 10000));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static bool hasChildProcesses()
    {
        const QDir tasks(QStringLiteral("/proc/self/task"));
        for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile children(tasks.filePath(task + QStringLiteral("/children")));
            if (children.open(QIODevice::ReadOnly) && !children.readAll().trimmed().isEmpty())
                return true;
        }
        return false;
    }

    QTemporaryDir files;
};

TEST_F(ProcessOpener, OpenerThatFailsEndsTheWaitWithinASecond)
{
    const struct {
        const char *name;
        QString program;
        QString script;
    } cases[] = {
        {"exits with a failure", QStringLiteral("sh"), QStringLiteral("exit 3")},
        {"crashes", QStringLiteral("sh"), QStringLiteral("kill -KILL $$")},
        {"cannot be started", files.filePath(QStringLiteral("no-such-opener")), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        BrowserWebAuthenticator browser(service,
            BrowserWebAuthenticator::processOpener(c.program, {QStringLiteral("-c"), c.script}), clock);
        Outcome outcome;
        auto task = record(browser, authorizationURL, outcome);
        ASSERT_TRUE(spinUntil([&] { return outcome.done; }, 1000));
        EXPECT_EQ(outcome.error, AuthenticationError::unavailable);
        EXPECT_EQ(clock.pendingSleeps(), 0u);
    }
}

TEST_F(ProcessOpener, OpenerThatSucceedsOrStaysLeavesTheSignInWaitingForItsCallback)
{
    const struct {
        const char *name;
        QString script;
    } cases[] = {
        {"hands the page on and exits with success", QStringLiteral("printf %s \"$1\" > \"$0.page\"")},
        {"stays open", QStringLiteral("printf %s \"$1\" > \"$0.page\"; while [ -e \"$0\" ]; do sleep 0.05; done")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(flag() + QStringLiteral(".page"));
        BrowserWebAuthenticator browser(service, shell(c.script), clock);
        Outcome outcome;
        auto task = record(browser, authorizationURL, outcome);
        QFile written(flag() + QStringLiteral(".page"));
        ASSERT_TRUE(spinUntil([&] { return written.exists() && written.size() > 0; }, 5000));
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(written.readAll()), authorizationURL.toString(QUrl::FullyEncoded))
            << "the page is the opener's last argument";
        EXPECT_FALSE(ended(outcome));
        ASSERT_TRUE(browser.deliverCallback(callbackText));
        ASSERT_TRUE(ended(outcome));
        EXPECT_EQ(outcome.url, callbackText);
    }
}

// A desktop whose opener cannot open the page: the sign-in started in the Account
// pane shows its error at once instead of waiting for a browser that never came.
TEST_F(ProcessOpener, SignInWithoutABrowserShowsItsErrorInThePane)
{
    AccountFakes fakes(clock);
    fakes.web.reset();
    AuthenticationTestingSeeds seeds;
    seeds.enabledProviders = std::vector{AuthProvider::google, AuthProvider::facebook, AuthProvider::github};
    AuthenticationCoordinator coordinator(fakes.service, fakes.store,
        std::make_shared<BrowserWebAuthenticator>(service, shell(QStringLiteral("exit 4")), clock), fakes.identity,
        fakes.checker, clock, true, seeds);
    FakeAnnouncer announcer;
    QWidget window;
    window.resize(640, 760);
    auto *pane = new AccountPane(coordinator, announcer, clock, &window);
    pane->resize(window.size());
    window.show();

    auto *tile = pane->findChild<QAbstractButton *>(QStringLiteral("loginWithGitHub"));
    ASSERT_TRUE(tile);
    tile->click();
    EXPECT_EQ(pane->shownCase(), AuthenticationState::Case::authorizing);
    ASSERT_TRUE(spinUntil([&] { return pane->shownCase() == AuthenticationState::Case::failed; }, 1000));
    auto *error = pane->findChild<PaneText *>(QStringLiteral("accountLoginError"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text(), QStringLiteral("Login is temporarily unavailable. Please try again."));
    EXPECT_EQ(coordinator.state(), AuthenticationState::failed(error->text()));
}

} // namespace
