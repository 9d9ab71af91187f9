/*
 * Drives the login coordinator through sign-in, linking, deletion, refresh, takeover and profile
 * edits, with fakes for the service, keyring, browser and device identity, and a clock that moves
 * only when a test advances it. A typical test builds a coordinator through the fixture, starts a
 * task, lets the fake browser deliver or fail its callback, then advances the clock by the
 * service's latency so that the answer lands and the posted work runs. The order of the script
 * matters: a request keeps the latency that was set when it was made, but takes its scripted reply
 * only when it answers. Tests therefore park one request for a minute, set the latency back to
 * zero for newer work, and can still decide later how the parked request ends. Tables share one
 * fixture across their cases, so each loop has to reset what an earlier case left behind.
 */
#include "account/AuthenticationCoordinator.h"
#include "account/PKCE.h"
#include "base/Log.h"

#include "support/AccountFakes.h"
#include "support/Async.h"
#include "support/ManualClock.h"
#include "support/StartedTask.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

using namespace scryline;
using namespace std::chrono_literals;
using test::AccountFakes;
using test::drainPostedWork;
using test::FakeAuthService;
using test::ManualClock;
using test::startTask;
using Op = FakeAuthService::Operation;

namespace {

// Equal to the default step of settle(), so one settle() lets exactly one service answer land when
// a test uses this latency.
constexpr Duration kLatency = 2s;
// The order matters: the provider test compares the published list with this one, and the
// coordinator publishes providers in its own order whatever order the service sends.
const std::vector<AuthProvider> kAll{AuthProvider::google, AuthProvider::facebook, AuthProvider::github};
const QString kUnavailable = QStringLiteral("Login is temporarily unavailable. Please try again.");
// Expected while a confirmation from the browser is held and has not expired, so that a retry
// needs no new web sign-in. Without such a proof the text is kDeletionFailed.
const QString kDeletionRetry =
    QStringLiteral("Your identity is confirmed, but deletion could not finish. Retry before the confirmation expires.");
const QString kDeletionFailed = QStringLiteral("Scryline could not finish secure account deletion. Please try again.");
// Left by signOutLocallyAfterEviction(). Several tests call it on a signed-out coordinator just to
// have an earlier message in place, and then check whether a run keeps or clears it.
const QString kEvicted = QStringLiteral("You signed in on another computer. Scryline is signed in there now.");

// The callback the service sends at the end of the sign-in that opened `page`.
QString callbackFor(const QUrl &page, const QString &code = QStringLiteral("hc-1"))
{
    // The id is read back from the opened page because the coordinator compares it with the
    // transaction it started; a callback carrying another id ends the sign-in with the "could not
    // be verified" text.
    const QString transaction = QUrlQuery(page).queryItemValue(QStringLiteral("transaction_id"));
    // Both values go into one arg() call, which fills the two places in a single pass. With two
    // chained calls, a percent sequence inside the transaction id could be taken for the second
    // place.
    return QStringLiteral("com.vellmar.scryline.oauth://callback?transaction_id=%1&handoff_code=%2")
        .arg(transaction, code);
}

// GoogleTest builds a new fixture for each test, so the fakes, the clock and the counter start
// fresh there. Within a test, each call of signedOut() or signedIn() replaces the coordinator,
// while the fakes stay as they are until freshFakes() swaps them.
class Account : public ::testing::Test {
protected:
    // The declaration order counts: the fakes are built from the clock, so the clock comes first,
    // and the coordinator comes after both so that it is destroyed before them.
    ManualClock clock;
    AccountFakes fakes{clock};
    std::unique_ptr<AuthenticationCoordinator> coordinator;
    // Counts how often a coordinator reported its session as cleared. It runs on across adopt()
    // and freshFakes(), so table cases set it to zero or compare it with the value read before the
    // action.
    int cleared = 0;

    // Takes ownership and destroys the coordinator held before. The callback is attached
    // afterwards, so only sessions cleared after the construction are counted.
    void adopt(std::unique_ptr<AuthenticationCoordinator> made)
    {
        coordinator = std::move(made);
        coordinator->onSessionCleared = [this] { ++cleared; };
    }

    // Signed out, every provider offered.
    void signedOut()
    {
        AuthenticationTestingSeeds seeds;
        seeds.enabledProviders = kAll;
        adopt(fakes.coordinator(true, seeds));
    }

    // Signed in as the service's user (github and google linked), every provider offered.
    void signedIn(std::chrono::milliseconds accessLife = 15min)
    {
        // The linked providers are set before the credentials are made, because credentials carry
        // the user they belong to. Facebook is left out so that it can be linked, and github is
        // both linked and offered so that it can confirm a deletion. A life of 30 s is too short
        // for a request and forces a refresh first; the default of 15 minutes is not.
        fakes.service->user.linkedProviders = {AuthProvider::google, AuthProvider::github};
        AuthenticationTestingSeeds seeds;
        seeds.credentials = fakes.credentials(accessLife);
        adopt(fakes.coordinator(false, seeds));
    }

    // New fakes for the next case of a table; the clock stays.
    void freshFakes()
    {
        // Callers run this before they build the coordinator of the case, so that it is made from
        // the new fakes. Latency, scripted replies, recorded calls and the stored record all start
        // over; the session-cleared counter does not.
        fakes.service = std::make_shared<FakeAuthService>(clock);
        fakes.store = std::make_shared<test::FakeCredentialStore>();
        fakes.web = std::make_shared<test::FakeWebAuthenticator>();
        fakes.identity = std::make_shared<test::FakeDeviceIdentity>();
    }

    // Advances first and drains second, so that whatever fell due on the clock also runs its
    // follow-up. A request made during the drain counts its latency from the new time, so chained
    // requests need one call each: with a latency of 2 s, the first call answers the transaction
    // and, after the browser, a second one answers the completion. A single long step does not
    // replace two short ones.
    void settle(Duration by = kLatency)
    {
        clock.advance(by);
        drainPostedWork();
    }

    // The service's answer to a sign-in whose account another computer holds; the
    // offer lasts `life`.
    DeviceTakeoverRequired takeoverDemand(Duration life = 120s) const
    {
        // The expiry is taken from the manual clock, so a test reaches it exactly by advancing
        // `life`. The takeover tests check the ticket and the device kind given here, in the
        // bearer of the confirmation and in the log line.
        return DeviceTakeoverRequired{QStringLiteral("device_takeover_required"), QStringLiteral("ticket-1"),
            clock.currentDateTime().addMSecs(std::chrono::duration_cast<std::chrono::milliseconds>(life).count()),
            TakeoverDevice{QStringLiteral("Old"), DeviceKind::desktop, std::nullopt, std::nullopt}};
    }

    // Delivers the callback of the sign-in the browser shows now.
    void finishBrowserSignIn()
    {
        // A failed ASSERT leaves only this helper, and the calling test goes on. The callback
        // answers the page opened last, which is the one waiting when an older run has opened a
        // page before. Callers still have to drain or settle afterwards for the completion to be
        // handled.
        ASSERT_TRUE(fakes.web->isWaiting());
        fakes.web->deliver(callbackFor(fakes.web->opened.back()));
    }

    // Signed out, with a sign-in whose callback the browser gave and whose completion
    // the service holds for a minute.
    void completionHeldAtTheService()
    {
        // Needs a service without latency on entry, so that the transaction answers at once and
        // the browser is already waiting. Only then is the latency raised, and the minute falls on
        // the completion alone. The handle of the started task is dropped; the run goes on without
        // it.
        signedOut();
        startTask(coordinator->signIn(AuthProvider::github));
        fakes.service->latency = 60s;
        finishBrowserSignIn();
        drainPostedWork();
    }

    // Signed in, with an account deletion whose proof the browser gave and whose
    // request the service holds for a minute.
    void deletionHeldAtTheService()
    {
        // The completion gets 2 s, which leaves room to raise the latency before the deletion
        // request is made. settle() then lets the completion answer, and the deletion that follows
        // from it is sent with the minute in force. With no latency on the completion, the
        // deletion would already be on its way before the minute was set.
        signedIn();
        startTask(coordinator->deleteAccount(AuthProvider::github));
        fakes.service->latency = kLatency;
        finishBrowserSignIn();
        fakes.service->latency = 60s;
        settle();
    }
};

} // namespace

// MARK: Web sign-in

TEST_F(Account, SignInThroughTheBrowser)
{
    signedOut();
    coordinator->signOutLocallyAfterEviction(); // an earlier message
    // The latency makes each wait visible: the run shows as authorizing before the transaction has
    // answered, one settle() opens the browser, and the second settle() after the callback answers
    // the completion.
    fakes.service->latency = kLatency;

    auto run = startTask(coordinator->signIn(AuthProvider::github));
    EXPECT_EQ(coordinator->state(), AuthenticationState::authorizing(AuthProvider::github));
    EXPECT_EQ(coordinator->errorMessage(), kEvicted) << "a run does not clear an earlier message";
    settle();
    ASSERT_EQ(fakes.web->opened.size(), 1u);
    finishBrowserSignIn();
    settle();

    ASSERT_TRUE(run->done);
    const auto transaction = fakes.service->callsOf(Op::createTransaction).at(0);
    const auto completion = fakes.service->callsOf(Op::complete).at(0);
    EXPECT_EQ(transaction.intent, AuthIntent::signIn);
    EXPECT_EQ(transaction.bearer, std::nullopt);
    // 43 characters is the shortest verifier PKCE allows. The transaction carries only the
    // challenge and the verifier goes out with the completion, so the next check ties the two
    // requests together by deriving the challenge again.
    EXPECT_EQ(completion.codeVerifier->size(), 43);
    EXPECT_EQ(transaction.codeChallenge, PKCE::challenge(*completion.codeVerifier));
    EXPECT_EQ(completion.handoffCode, QStringLiteral("hc-1"));
    EXPECT_EQ(completion.device, fakes.identity->value);

    EXPECT_EQ(coordinator->state(), AuthenticationState::signedIn(fakes.service->user));
    // The eviction message outlived the start of the run; it is the successful sign-in that clears
    // it.
    EXPECT_EQ(coordinator->errorMessage(), std::nullopt);
    ASSERT_TRUE(fakes.store->record);
    // An operation id stands in the record only while a refresh is on its way, so a session that
    // has just been stored must have none.
    EXPECT_FALSE(fakes.store->record->pendingRefreshOperationID);
    // The new access token is served from memory.
    const size_t requests = fakes.service->calls.size();
    // The task is only started and the clock is not moved. With a latency of 2 s, a token that
    // needed the service could not be there yet.
    auto token = startTask(coordinator->validAccessToken());
    EXPECT_TRUE(token->value && token->value->startsWith(QStringLiteral("access-")));
    EXPECT_EQ(fakes.service->calls.size(), requests);
}

// Three reasons to turn a sign-in away before any request: the provider list is not known yet, the
// provider is not in the list, or another sign-in already holds the browser. All three return
// quietly, without a failed state.
TEST_F(Account, EntryPointsIgnoreProvidersNotOfferedAndASecondSignIn)
{
    // Providers still loading: nothing happens.
    adopt(fakes.coordinator(true));
    test::runTask(coordinator->signIn(AuthProvider::github));
    EXPECT_EQ(coordinator->state(), AuthenticationState::signedOut());

    AuthenticationTestingSeeds seeds;
    seeds.enabledProviders = std::vector{AuthProvider::google};
    adopt(fakes.coordinator(true, seeds));
    test::runTask(coordinator->signIn(AuthProvider::github));
    EXPECT_EQ(coordinator->state(), AuthenticationState::signedOut());
    EXPECT_TRUE(fakes.service->calls.empty());

    // While the browser sign-in is open, further ones return at once.
    auto first = startTask(coordinator->signIn(AuthProvider::google));
    ASSERT_TRUE(fakes.web->isWaiting());
    // With no latency the first run is already in the browser. The second one must finish
    // immediately, without opening a transaction of its own and without disturbing the page that
    // waits, which can still be completed afterwards.
    auto second = startTask(coordinator->signIn(AuthProvider::google));
    EXPECT_TRUE(second->done);
    EXPECT_EQ(fakes.service->callsOf(Op::createTransaction).size(), 1u);
    EXPECT_TRUE(fakes.web->isWaiting());
    finishBrowserSignIn();
    drainPostedWork();
    EXPECT_TRUE(first->done);
    EXPECT_TRUE(coordinator->state().isSignedIn());
}

// Sign-ins and links report failures in different places. A failed sign-in ends in the failed
// state with the text inside it and leaves errorMessage() empty. A failed link keeps the signed-in
// state and puts the text in errorMessage(). Closing the browser, or the service's cancel code, is
// no failure and leaves no text in either.
TEST_F(Account, SignInAndLinkFailures)
{
    struct Case {
        const char *name;
        bool linking;
        // Runs once the coordinator of the case exists and before the login starts. A null entry
        // becomes an empty function, which the loop skips.
        std::function<void(AccountFakes &)> script;
        bool closeBrowser;
        std::optional<QString> text; // none: ends quietly
    };
    const std::vector<Case> cases = {
        {"sheet closed", false, nullptr, true, std::nullopt},
        {"sheet closed while linking", true, nullptr, true, std::nullopt},
        {"callback of another transaction", false,
            [](AccountFakes &f) {
                // A scripted browser reply is used as soon as the page opens, so the browser never
                // waits and the loop delivers no callback of its own. The id x cannot match the
                // one the service gave.
                f.web->replies.push_back(
                    QStringLiteral("com.vellmar.scryline.oauth://callback?transaction_id=x&handoff_code=y"));
            },
            false, QStringLiteral("The login response could not be verified. Please try again.")},
        {"cancel code", false,
            [](AccountFakes &f) { f.service->transactionReplies.push_back(AuthTransaction{QStringLiteral("t"),
                                      QUrl(QStringLiteral("http://127.0.0.1:8787/a")), {}});
                // The transaction was scripted with the id t so that this callback, written in
                // advance, carries the right one. The id check passes and only the error code
                // decides, and access_denied ends as quietly as a closed browser.
                f.web->replies.push_back(
                    QStringLiteral("com.vellmar.scryline.oauth://callback?transaction_id=t&error=access_denied"));
            },
            false, std::nullopt},
        {"keyring refuses the session", false, [](AccountFakes &f) { f.store->failSave = true; }, false,
            kUnavailable},
        {"keyring refuses the linked session", true, [](AccountFakes &f) { f.store->failSave = true; }, false,
            kUnavailable},
        {"already linked elsewhere", true,
            [](AccountFakes &f) { f.service->completionReplies.push_back(AuthenticationError::identityAlreadyLinked); },
            false,
            QStringLiteral("That login already belongs to a different Scryline account. Sign in to that account and "
                           "delete it, then link it here.")},
        {"takeover demand already expired", false,
            [this](AccountFakes &f) {
                // Expires at the very instant of the clock. A demand with no time left counts as
                // an invalid answer, so no takeover is offered.
                f.service->completionReplies.push_back(DeviceTakeoverRequired{QStringLiteral("device_takeover_required"),
                    QStringLiteral("ticket"), clock.currentDateTime(),
                    TakeoverDevice{QStringLiteral("Old"), DeviceKind::desktop, std::nullopt, std::nullopt}});
            },
            false, QStringLiteral("Scryline received an invalid login response.")},
        {"takeover demand answering a link", true,
            [this](AccountFakes &f) {
                // Here the demand is still valid for 60 s, but it answers a link. The user is
                // signed in already, so no takeover opens; the session stays and the text tells
                // them to sign out first.
                f.service->completionReplies.push_back(DeviceTakeoverRequired{QStringLiteral("device_takeover_required"),
                    QStringLiteral("ticket"), clock.currentDateTime().addSecs(60),
                    TakeoverDevice{QStringLiteral("Old"), DeviceKind::desktop, std::nullopt, std::nullopt}});
            },
            false,
            QStringLiteral("This account is signed in on another computer. Sign out here and log in again to move it.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The fakes are shared by all cases here, so the scripts are taken back by hand. A
        // leftover reply or a keyring that still refuses would decide the next case.
        fakes.store->failSave = false;
        fakes.service->completionReplies.clear();
        fakes.service->transactionReplies.clear();
        fakes.web->replies.clear();
        if (c.linking)
            signedIn();
        else
            signedOut();
        // Copied before the run, to show that a failed link leaves the very same user in place. It
        // is empty for a sign-in and read only in the linking branch.
        const std::optional<UserSummary> held = coordinator->state().user();
        if (c.script)
            c.script(fakes);
        auto run = startTask(c.linking ? coordinator->link(AuthProvider::facebook)
                                       : coordinator->signIn(AuthProvider::github));
        if (c.closeBrowser)
            fakes.web->fail(AuthenticationError::cancelled);
        else if (fakes.web->isWaiting())
            finishBrowserSignIn();
        drainPostedWork();
        ASSERT_TRUE(run->done);

        if (c.linking) {
            EXPECT_EQ(coordinator->state(), AuthenticationState::signedIn(*held));
            EXPECT_EQ(coordinator->errorMessage(), c.text);
        } else {
            EXPECT_EQ(coordinator->state(),
                c.text ? AuthenticationState::failed(*c.text) : AuthenticationState::signedOut());
            EXPECT_EQ(coordinator->errorMessage(), std::nullopt);
        }
        EXPECT_FALSE(fakes.store->record && c.text == kUnavailable) << "a session that cannot be stored is dropped";
        fakes.store->record.reset();
    }
}

// Cancelling must leave nothing behind: the state, the message and the session count are as
// before, no completion or deletion is sent, and the next login is not held back.
TEST_F(Account, CancelEndsTheBrowserSignInAsClosingTheBrowserDoes)
{
    enum class Run { signIn, link, deleteReauth };
    const struct {
        const char *name;
        Run run;
        bool onItsWay; // cancelled while the transaction is still being opened
    } cases[] = {
        {"sign-in waiting in the browser", Run::signIn, false},
        {"link waiting in the browser", Run::link, false},
        {"re-authentication waiting in the browser", Run::deleteReauth, false},
        {"sign-in on its way to the browser", Run::signIn, true},
        {"link on its way to the browser", Run::link, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        freshFakes();
        if (c.run == Run::signIn) {
            signedOut();
            coordinator->signOutLocallyAfterEviction(); // an earlier message, which stays
        } else {
            signedIn();
        }
        const AuthenticationState before = coordinator->state();
        // For a sign-in this is the eviction message, for the signed-in runs it is empty. The
        // comparison below therefore shows both that cancelling adds no text and that it does not
        // wipe an earlier one.
        const std::optional<QString> message = coordinator->errorMessage();
        const int clearedBefore = cleared;
        // With 2 s the transaction is unanswered when the cancel comes, so the browser must never
        // open. With none, the page is open before the cancel.
        fakes.service->latency = c.onItsWay ? kLatency : Duration{};

        auto run = startTask(c.run == Run::signIn ? coordinator->signIn(AuthProvider::github)
                             : c.run == Run::link ? coordinator->link(AuthProvider::facebook)
                                                  : coordinator->deleteAccount(AuthProvider::github));
        ASSERT_EQ(coordinator->state().kind(), AuthenticationState::Case::authorizing);
        EXPECT_EQ(fakes.web->isWaiting(), !c.onItsWay);
        coordinator->cancelWebSignIn();
        settle();

        ASSERT_TRUE(run->done);
        EXPECT_EQ(coordinator->state(), before);
        EXPECT_EQ(coordinator->errorMessage(), message);
        EXPECT_FALSE(coordinator->deletionRetryAvailable());
        EXPECT_TRUE(fakes.web->opened.size() == (c.onItsWay ? 0u : 1u)) << "a cancelled run never opens the browser";
        EXPECT_TRUE(fakes.service->callsOf(Op::complete).empty());
        EXPECT_TRUE(fakes.service->callsOf(Op::deleteAccount).empty());
        EXPECT_EQ(cleared, clearedBefore);

        // The next one runs as usual.
        fakes.service->latency = {};
        // After a cancelled re-authentication the follow-up is a link, not another deletion, so
        // that the case can end signed in. Facebook is used because google and github are linked
        // already.
        auto next = startTask(c.run == Run::signIn ? coordinator->signIn(AuthProvider::github)
                                                   : coordinator->link(AuthProvider::facebook));
        ASSERT_TRUE(fakes.web->isWaiting());
        finishBrowserSignIn();
        drainPostedWork();
        EXPECT_TRUE(next->done);
        EXPECT_TRUE(coordinator->state().isSignedIn());
    }

    // Nothing waits: nothing changes.
    freshFakes();
    signedIn();
    coordinator->cancelWebSignIn();
    EXPECT_EQ(fakes.web->cancels, 0);
    EXPECT_TRUE(coordinator->state().isSignedIn());
}

// A cancel before the browser has answered shows the held session at once: the
// request on its way is stopped and not waited for, and whatever it answers later,
// if it answers at all, is dropped without a word.
TEST_F(Account, CancelBeforeTheBrowserEndsAtOnceWhateverTheRequestAnswersLater)
{
    enum class Run { signIn, link, deleteReauth };
    enum class Answer { stopped, succeeds, fails };
    const struct {
        const char *name;
        Run run;
        // Picks which request is on its way at the cancel. A token with 30 s left makes the link
        // refresh first, and then no transaction has been made yet.
        bool tokenFetch; // cancelled while the run's token is being refreshed, else while its transaction opens
        Answer answer;   // what the request does after the cancel
    } cases[] = {
        {"sign-in, the transaction stops with the cancel", Run::signIn, false, Answer::stopped},
        {"sign-in, the transaction then succeeds", Run::signIn, false, Answer::succeeds},
        {"sign-in, the transaction then fails", Run::signIn, false, Answer::fails},
        {"link, the transaction then fails", Run::link, false, Answer::fails},
        {"re-authentication, the transaction then succeeds", Run::deleteReauth, false, Answer::succeeds},
        {"link, its token refresh then succeeds", Run::link, true, Answer::succeeds},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        freshFakes();
        if (c.run == Run::signIn) {
            signedOut();
            coordinator->signOutLocallyAfterEviction(); // an earlier message, which stays
        } else if (c.tokenFetch) {
            fakes.service->user.linkedProviders = {AuthProvider::google, AuthProvider::github};
            adopt(fakes.signedIn(30s));
        } else {
            signedIn();
        }
        const AuthenticationState before = coordinator->state();
        const std::optional<QString> message = coordinator->errorMessage();
        const int browserCancels = fakes.web->cancels;
        fakes.service->latency = 60s;
        // Switched off, a stopped request ends with the cancel and so does the run. Switched on,
        // the request ignores the stop and answers after its full minute, which leaves the run
        // unfinished until then although the state already shows the end.
        fakes.service->answersWhenStopped = c.answer != Answer::stopped;
        if (c.answer == Answer::fails)
            fakes.service->transactionReplies.push_back(AuthenticationError::unavailable);

        auto run = startTask(c.run == Run::signIn ? coordinator->signIn(AuthProvider::github)
                             : c.run == Run::link ? coordinator->link(AuthProvider::facebook)
                                                  : coordinator->deleteAccount(AuthProvider::github));
        ASSERT_EQ(coordinator->state().kind(), AuthenticationState::Case::authorizing);
        EXPECT_TRUE(coordinator->loginCancellable());
        ASSERT_EQ(fakes.service->callsOf(c.tokenFetch ? Op::refresh : Op::createTransaction).size(), 1u);
        // Recording starts after the login has begun, so the expected list holds a single entry,
        // the state put back by the cancel. A late answer that touched the state again would add a
        // second one.
        std::vector<AuthenticationState> states;
        const QMetaObject::Connection recording = QObject::connect(coordinator.get(),
            &AuthenticationCoordinator::stateChanged, [&] { states.push_back(coordinator->state()); });

        coordinator->cancelWebSignIn();
        drainPostedWork(); // the clock stands: the request has not answered
        EXPECT_EQ(coordinator->state(), before) << "shown at once";
        EXPECT_FALSE(coordinator->loginCancellable());
        EXPECT_EQ(coordinator->errorMessage(), message);
        // A run cancelled during its refresh has made no transaction, so there is no first element
        // to look at.
        if (!c.tokenFetch) {
            EXPECT_TRUE(fakes.service->callsOf(Op::createTransaction)[0].token.isCancelled()) << "the request stops";
        }
        EXPECT_EQ(run->done, c.answer == Answer::stopped);

        settle(60s); // whatever was still on its way answers
        ASSERT_TRUE(run->done);
        EXPECT_EQ(states, std::vector<AuthenticationState>{before});
        EXPECT_EQ(coordinator->errorMessage(), message);
        EXPECT_FALSE(coordinator->deletionRetryAvailable());
        EXPECT_TRUE(fakes.web->opened.empty()) << "the browser is never opened";
        EXPECT_EQ(fakes.web->cancels, browserCancels);
        // In the refresh case the token does arrive in the end, yet the run given up must not go
        // on to open a transaction with it.
        EXPECT_EQ(fakes.service->callsOf(Op::createTransaction).size(), c.tokenFetch ? 0u : 1u);
        EXPECT_TRUE(fakes.service->callsOf(Op::complete).empty());
        // The recorder refers to a vector that ends with this pass of the loop, while the
        // coordinator lives on until the next case replaces it. Left connected, a later signal
        // would write to a dead vector.
        QObject::disconnect(recording);
    }
}

// The run that was given up while its transaction opened has no say once it answers:
// the sign-in started since keeps the state and the browser.
TEST_F(Account, ARequestOfAGivenUpRunAnsweringLateLeavesTheNextSignInAlone)
{
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "late failure" : "late success");
        freshFakes();
        signedOut();
        fakes.service->latency = 60s;
        // Keeps the old request alive past the cancel. Without it, the request would end at once
        // and there would be no late answer to test.
        fakes.service->answersWhenStopped = true;
        auto old = startTask(coordinator->signIn(AuthProvider::github));
        coordinator->cancelWebSignIn();
        ASSERT_EQ(coordinator->state(), AuthenticationState::signedOut());

        fakes.service->latency = Duration::zero();
        auto next = startTask(coordinator->signIn(AuthProvider::google));
        ASSERT_TRUE(fakes.web->isWaiting());
        // Pushed only after the new sign-in has its transaction. Replies are taken when a request
        // answers, so the next transaction to answer is the old one, and it gets the failure.
        if (fails)
            fakes.service->transactionReplies.push_back(AuthenticationError::unavailable); // the old request's
        settle(60s);
        ASSERT_TRUE(old->done);
        EXPECT_EQ(coordinator->state(), AuthenticationState::authorizing(AuthProvider::google));
        EXPECT_TRUE(coordinator->loginCancellable());
        EXPECT_TRUE(fakes.web->isWaiting());
        EXPECT_EQ(fakes.web->opened.size(), 1u);

        finishBrowserSignIn();
        drainPostedWork();
        ASSERT_TRUE(next->done);
        EXPECT_EQ(coordinator->state(), AuthenticationState::signedIn(fakes.service->user));
        EXPECT_EQ(coordinator->errorMessage(), std::nullopt);
    }
}

// Once the browser has answered, the login can no longer be given up: its completion,
// and the deletion a re-authentication leads to, run to their end whatever cancel says.
TEST_F(Account, OnceTheBrowserHasAnsweredTheLoginRunsToItsEnd)
{
    // Five points after the callback, from the completion to the deletion request, at each of
    // which a cancel comes too late. The cancel must not reach the browser either, since the page
    // has already given its answer.
    enum class Run { signIn, link, deleteReauth };
    const struct {
        const char *name;
        Run run;
        bool deletionToken; // the deletion must refresh its token first
        // Zero leaves the completion on its way. One lets it answer, so the deletion, or the
        // refresh the deletion needs first, is the request in flight when the cancel comes.
        int stepsPast;      // service answers between the callback and the cancel
    } cases[] = {
        {"sign-in, completing", Run::signIn, false, 0},
        {"link, completing", Run::link, false, 0},
        {"re-authentication, completing", Run::deleteReauth, false, 0},
        {"deletion, fetching its token", Run::deleteReauth, true, 1},
        {"deletion, its request", Run::deleteReauth, false, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        freshFakes();
        cleared = 0;
        if (c.run == Run::signIn) {
            signedOut();
        } else if (c.deletionToken) {
            // The token of the re-authentication lasts 65 s; after three exchanges the
            // deletion must refresh it.
            fakes.service->user.linkedProviders = {AuthProvider::google, AuthProvider::github};
            // Answers the refresh the run starts with. That refresh, the transaction and the
            // completion take 2 s each, so 6 s pass before the deletion asks for its token, and by
            // then too little of this life is left.
            fakes.service->refreshReplies.push_back(fakes.credentials(66s, 24h, QStringLiteral("short")));
            adopt(fakes.signedIn(30s));
        } else {
            signedIn();
        }
        fakes.service->latency = kLatency;
        int cancellableChanges = 0;
        const QMetaObject::Connection counting = QObject::connect(coordinator.get(),
            &AuthenticationCoordinator::loginCancellableChanged, [&] { ++cancellableChanges; });
        auto run = startTask(c.run == Run::signIn ? coordinator->signIn(AuthProvider::github)
                             : c.run == Run::link ? coordinator->link(AuthProvider::facebook)
                                                  : coordinator->deleteAccount(AuthProvider::github));
        // The number of steps differs by case: one for the transaction, two when a refresh comes
        // before it. The check on the task ends the loop if the run fails before it reaches the
        // browser, where it would otherwise spin forever.
        while (!fakes.web->isWaiting() && !run->done)
            settle();
        ASSERT_TRUE(fakes.web->isWaiting());
        EXPECT_TRUE(coordinator->loginCancellable()) << "offered while the browser waits";

        finishBrowserSignIn();
        EXPECT_FALSE(coordinator->loginCancellable()) << "gone with the callback";
        for (int step = 0; step < c.stepsPast; ++step)
            settle();
        if (c.deletionToken) {
            ASSERT_EQ(fakes.service->callsOf(Op::refresh).size(), 2u) << "the deletion's own refresh runs";
        } else if (c.run == Run::deleteReauth && c.stepsPast > 0) {
            ASSERT_EQ(fakes.service->callsOf(Op::deleteAccount).size(), 1u);
        }
        ASSERT_FALSE(run->done);
        ASSERT_EQ(coordinator->state().kind(), AuthenticationState::Case::authorizing);

        coordinator->cancelWebSignIn();
        EXPECT_EQ(coordinator->state().kind(), AuthenticationState::Case::authorizing) << "cancel changed nothing";
        EXPECT_EQ(fakes.web->cancels, 0);
        // Two steps, because up to two requests can still be chained: the completion and then the
        // deletion, or the deletion's refresh and then the deletion. The second is made while the
        // first step drains, so one long step would leave it unanswered.
        settle(10s);
        settle(10s);

        ASSERT_TRUE(run->done);
        EXPECT_EQ(cancellableChanges, 2) << "on at the start, off at the callback, and never again";
        EXPECT_EQ(coordinator->errorMessage(), std::nullopt);
        if (c.run == Run::deleteReauth) {
            EXPECT_EQ(fakes.service->callsOf(Op::deleteAccount).size(), 1u);
            EXPECT_EQ(coordinator->state(), AuthenticationState::signedOut()) << "the account was deleted";
            EXPECT_EQ(cleared, 1);
            EXPECT_FALSE(fakes.store->record);
        } else {
            EXPECT_EQ(coordinator->state(), AuthenticationState::signedIn(fakes.service->user));
            ASSERT_TRUE(fakes.store->record);
            EXPECT_EQ(fakes.service->callsOf(Op::complete).size(), 1u);
        }
        QObject::disconnect(counting);
    }
}

// A link acts on an account that is already signed in, so its transaction carries the held access
// token as bearer. A sign-in sends none, as the browser sign-in test checks.
TEST_F(Account, LinkSendsTheAccessToken)
{
    signedIn();
    auto run = startTask(coordinator->link(AuthProvider::facebook));
    finishBrowserSignIn();
    drainPostedWork();
    ASSERT_TRUE(run->done);
    const auto transaction = fakes.service->callsOf(Op::createTransaction).at(0);
    EXPECT_EQ(transaction.intent, AuthIntent::link);
    EXPECT_EQ(transaction.bearer, QStringLiteral("access-seed"));
    EXPECT_TRUE(coordinator->state().isSignedIn());
}

// An identity that cannot be read does not stop a login: the completion goes out without a device
// and the log says so. A takeover is stricter and ends with a message when the registration is
// missing.
TEST_F(Account, UnreadableDeviceIdentityStillCompletesWithoutDevice)
{
    signedOut();
    fakes.identity->value.reset();
    LogRecorder log;
    auto run = startTask(coordinator->signIn(AuthProvider::github));
    finishBrowserSignIn();
    drainPostedWork();
    ASSERT_TRUE(run->done);
    EXPECT_EQ(fakes.service->callsOf(Op::complete).at(0).device, std::nullopt);
    EXPECT_EQ(log.messages(QStringLiteral("lifecycle")),
        QStringList{QStringLiteral("Device identity unavailable; completing the login without registering this computer")});
    EXPECT_TRUE(coordinator->state().isSignedIn());
}

// MARK: A session end during any wait

TEST_F(Account, SignOutDuringAnyWaitDropsTheLateAnswer)
{
    // One entry for each step a run can wait at. Ending the session there must leave nothing of
    // the old run: no state, no message, no stored record, and no further request except the
    // revocation.
    struct Case {
        const char *name;
        // Leaves the coordinator waiting at one step; returns the task that waits.
        std::function<std::shared_ptr<test::StartedTask<test::Finished>>()> park;
    };
    // Starts the coordinator with the offer already open, so the takeover case needs no browser
    // run first.
    const auto takeoverSeeds = [this] {
        AuthenticationTestingSeeds seeds;
        seeds.enabledProviders = kAll;
        seeds.takeover = DeviceTakeoverContext{QStringLiteral("ticket"), clock.currentDateTime().addSecs(120),
            AuthProvider::github, TakeoverDevice{QStringLiteral("Old"), DeviceKind::desktop, std::nullopt, std::nullopt}};
        return seeds;
    };
    const std::vector<Case> cases = {
        {"transaction", [&] { signedOut(); return startTask(coordinator->signIn(AuthProvider::github)); }},
        {"browser",
            [&] {
                signedOut();
                auto run = startTask(coordinator->signIn(AuthProvider::github));
                settle();
                return run;
            }},
        {"complete",
            [&] {
                signedOut();
                auto run = startTask(coordinator->signIn(AuthProvider::github));
                settle();
                finishBrowserSignIn();
                return run;
            }},
        {"deletion token",
            [&] {
                // Called for what it sets on the service's user, the linked providers that let
                // github confirm the deletion. Its coordinator is replaced by one with a 30 s
                // token before anything runs on it.
                signedIn();
                // The token of the re-authentication lasts 65 s; after three exchanges
                // the deletion must refresh it.
                AuthCredentials shortLived = fakes.credentials(66s, 24h, QStringLiteral("short"));
                fakes.service->refreshReplies.push_back(shortLived);
                adopt(fakes.signedIn(30s));
                auto run = startTask(coordinator->deleteAccount(AuthProvider::github));
                // The steps in order: the refresh answers, the transaction answers and opens the
                // browser, the callback is delivered, and the completion answers. The run then
                // asks for a token again, and that second refresh is what stays open.
                settle();
                settle();
                finishBrowserSignIn();
                settle();
                EXPECT_EQ(fakes.service->callsOf(Op::refresh).size(), 2u) << "the deletion's own refresh runs";
                EXPECT_EQ(coordinator->state(), AuthenticationState::authorizing(AuthProvider::github))
                    << "the deletion's own refresh shows nothing over it";
                return run;
            }},
        {"delete",
            [&] {
                signedIn();
                auto run = startTask(coordinator->deleteAccount(AuthProvider::github));
                settle();
                finishBrowserSignIn();
                settle();
                EXPECT_EQ(fakes.service->callsOf(Op::deleteAccount).size(), 1u);
                return run;
            }},
        {"unlink", [&] { signedIn(); return startTask(coordinator->unlink(AuthProvider::google)); }},
        {"devices", [&] { signedIn(); return startTask(coordinator->loadDevices()); }},
        {"takeover",
            [&] {
                adopt(fakes.coordinator(false, takeoverSeeds()));
                return startTask(coordinator->confirmTakeover());
            }},
        {"handle check",
            [&] {
                // No task waits here; the check is started by typing. It goes out after the pause
                // of 350 ms and is then held for the 2 s of the table. The null pointer tells the
                // loop that there is no task to look at.
                signedIn();
                coordinator->handleDraftChanged(QStringLiteral("grace"));
                drainPostedWork();
                settle(350ms);
                EXPECT_EQ(fakes.service->callsOf(Op::handleAvailability).size(), 1u);
                return std::shared_ptr<test::StartedTask<test::Finished>>();
            }},
        {"handle save",
            [&] {
                signedIn();
                // A change of letter case alone is settled without asking the service, so the
                // commit goes straight to the save and that request is the one left waiting.
                coordinator->handleDraftChanged(QStringLiteral("ADA"));
                drainPostedWork();
                return startTask(coordinator->commitHandle(QStringLiteral("ADA")));
            }},
        {"name save", [&] { signedIn(); return startTask(coordinator->commitDisplayName(QStringLiteral("Grace"))); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fakes.service->latency = kLatency;
        fakes.store->record.reset();
        cleared = 0;
        const auto parked = c.park();
        // The service is kept across the cases and its recorded calls pile up, so later requests
        // are counted from this mark. The absolute counts inside the cases hold because no earlier
        // case makes the same kind of request; a new case has to respect that or be put after
        // them.
        const size_t requests = fakes.service->calls.size();

        fakes.service->latency = Duration::zero(); // the revocation answers at once
        test::runTask(coordinator->signOut());
        ASSERT_EQ(coordinator->state(), AuthenticationState::signedOut());
        // Longer than the 2 s latency, so the parked request has answered by now and its effect,
        // if it had one, would show.
        settle(10s);

        if (parked) {
            EXPECT_TRUE(parked->done);
        }
        EXPECT_EQ(coordinator->state(), AuthenticationState::signedOut());
        EXPECT_EQ(coordinator->errorMessage(), std::nullopt);
        EXPECT_FALSE(fakes.store->record);
        EXPECT_EQ(coordinator->handleState(), ProfileFieldState::idle());
        EXPECT_EQ(coordinator->displayNameState(), ProfileFieldState::idle());
        EXPECT_EQ(coordinator->devicesState(), DeviceListState::idle);
        EXPECT_FALSE(coordinator->takeoverInFlight());
        EXPECT_EQ(cleared, 1);
        // No later step of the old session was taken.
        for (size_t i = requests; i < fakes.service->calls.size(); ++i)
            EXPECT_EQ(fakes.service->calls[i].operation, Op::revoke);
    }
}

TEST_F(Account, SignInAfterASignOutDoesNotWaitForTheOldSessionsAnswer)
{
    struct Case {
        const char *name;
        // Signs in or deletes, and leaves the service holding the request that
        // follows the browser, as long as the transfer timeout allows.
        std::function<void()> park;
        // The request that must be on its way when the session ends; the loop checks that exactly
        // one was made before it signs out.
        Op held;
    };
    const std::vector<Case> cases = {
        {"completion", [&] { completionHeldAtTheService(); }, Op::complete},
        {"deletion",
            [&] { deletionHeldAtTheService(); },
            Op::deleteAccount},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        freshFakes();
        cleared = 0;
        c.park();
        ASSERT_EQ(fakes.service->callsOf(c.held).size(), 1u);
        // Applies to new requests only. The held one keeps its minute, so it answers long after
        // the new sign-in has finished.
        fakes.service->latency = Duration::zero();
        test::runTask(coordinator->signOut());
        ASSERT_EQ(coordinator->state(), AuthenticationState::signedOut());

        auto again = startTask(coordinator->signIn(AuthProvider::google));
        EXPECT_EQ(fakes.service->callsOf(Op::createTransaction).size(), 2u) << "the new sign-in was not held back";
        finishBrowserSignIn();
        drainPostedWork();
        ASSERT_TRUE(again->done);
        ASSERT_TRUE(coordinator->state().isSignedIn());
        // A copy of the new session as it was stored. A late completion must not overwrite it, and
        // a late successful deletion of the old account must neither remove it nor clear the
        // session a second time.
        const std::optional<StoredSession> session = fakes.store->record;
        ASSERT_TRUE(session);

        // The old request answers at last: the new session stays as it is.
        settle(60s);
        EXPECT_TRUE(coordinator->state().isSignedIn());
        EXPECT_EQ(fakes.store->record, session);
        EXPECT_EQ(cleared, 1);
        EXPECT_EQ(coordinator->errorMessage(), std::nullopt);
    }
}

// The end of a session resumes the browser step it cancels while the credentials are
// still held; the states observers see must go straight to the end all the same.
TEST_F(Account, SessionEndWhileTheBrowserWaitsNeverShowsSignedInOnItsWay)
{
    // Shown when the sign-out itself succeeded but the keyring would not give up its record. It
    // arrives as a failed state after signedOut, not in place of it.
    const QString keyringText = QStringLiteral(
        "Scryline cleared private app state, but could not remove the saved keyring session. Check keyring access.");
    struct Case {
        const char *name;
        // Leaves a sign-in or link waiting in the browser.
        std::function<void()> park;
        std::function<void()> end;
        // The complete list of published states, from the end of the session on. An extra entry,
        // such as a brief signed-in state when the browser step resumes, fails the case.
        std::vector<AuthenticationState> expected;
    };
    const auto linking = [this] {
        signedIn();
        startTask(coordinator->link(AuthProvider::facebook));
    };
    const auto signingInAgain = [this] {
        signedIn();
        startTask(coordinator->signIn(AuthProvider::github));
    };
    const std::vector<Case> cases = {
        {"sign-out during a link", linking, [this] { test::runTask(coordinator->signOut()); },
            {AuthenticationState::signingOut(), AuthenticationState::signedOut()}},
        {"sign-out with a refusing keyring during a link",
            [&] {
                linking();
                fakes.store->failClear = true;
            },
            [this] { test::runTask(coordinator->signOut()); },
            {AuthenticationState::signingOut(), AuthenticationState::signedOut(),
                AuthenticationState::failed(keyringText)}},
        {"refused token during a sign-in", signingInAgain, [this] { coordinator->handleUnauthorized(); },
            {AuthenticationState::signedOut()}},
        {"eviction during a sign-in", signingInAgain, [this] { coordinator->signOutLocallyAfterEviction(); },
            {AuthenticationState::signedOut()}},
        {"held deletion ending a sign-in",
            [this] {
                // The account is being deleted while the user already starts another sign-in,
                // which takes over the state and the browser. When the deletion succeeds after a
                // minute, the session it belongs to ends and takes the waiting sign-in with it, in
                // one change to signedOut.
                deletionHeldAtTheService();
                ASSERT_EQ(fakes.service->callsOf(Op::deleteAccount).size(), 1u);
                fakes.service->latency = Duration::zero();
                startTask(coordinator->signIn(AuthProvider::google));
            },
            [this] { settle(60s); }, {AuthenticationState::signedOut()}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        freshFakes();
        cleared = 0;
        c.park();
        ASSERT_TRUE(fakes.web->isWaiting());
        ASSERT_EQ(coordinator->state().kind(), AuthenticationState::Case::authorizing);

        // Connected only after the case is parked, so the authorizing state is not part of the
        // recording.
        std::vector<AuthenticationState> states;
        const QMetaObject::Connection recording = QObject::connect(coordinator.get(),
            &AuthenticationCoordinator::stateChanged, [&] { states.push_back(coordinator->state()); });
        c.end();
        drainPostedWork();

        EXPECT_EQ(states, c.expected);
        EXPECT_FALSE(fakes.web->isWaiting());
        EXPECT_EQ(cleared, 1);
        QObject::disconnect(recording);
    }
}

// The guard that keeps a second sign-in from the browser is released only by the
// run that took it: an older run that ends late leaves a newer one's guard alone.
TEST_F(Account, OldRunEndingAfterASignOutKeepsTheNewerSignInsGuard)
{
    signedOut();
    fakes.service->latency = 60s;
    auto old = startTask(coordinator->signIn(AuthProvider::github));
    ASSERT_EQ(fakes.service->callsOf(Op::createTransaction).size(), 1u);
    // The old transaction keeps its minute, while the revocation and the newer sign-in answer at
    // once. Two runs now exist, and only the newer one has the browser.
    fakes.service->latency = Duration::zero();
    test::runTask(coordinator->signOut());

    auto newer = startTask(coordinator->signIn(AuthProvider::google));
    ASSERT_TRUE(fakes.web->isWaiting());
    settle(60s); // the old run's transaction answers and the run gives up
    ASSERT_TRUE(old->done);
    EXPECT_EQ(coordinator->state(), AuthenticationState::authorizing(AuthProvider::google));

    // The old run has ended by now. Had its end released the guard, this sign-in would open a
    // third transaction; instead it returns at once, and the two recorded transactions are those
    // of the old and the newer run.
    auto third = startTask(coordinator->signIn(AuthProvider::github));
    EXPECT_TRUE(third->done);
    EXPECT_EQ(fakes.service->callsOf(Op::createTransaction).size(), 2u) << "a third sign-in went to the browser";
    EXPECT_EQ(fakes.web->opened.size(), 1u);
    finishBrowserSignIn();
    drainPostedWork();
    ASSERT_TRUE(newer->done);
    EXPECT_TRUE(coordinator->state().isSignedIn());
}

// A run of a session that has ended has no more say, however it fails: the sign-in
// that waits in the browser since keeps the state, and no message is left over it.
TEST_F(Account, OldRunFailingAfterASignOutLeavesTheWaitingSignInAlone)
{
    struct Case {
        const char *name;
        // Leaves the old run waiting for the service's answer to `held`.
        std::function<void()> park;
        // Names the request to be found waiting before the session ends, so that a case whose
        // setup stopped at another step fails early.
        Op held;
        // Makes the held request fail when it answers.
        std::function<void()> fail;
    };
    const std::vector<Case> cases = {
        {"transaction",
            [&] {
                signedOut();
                fakes.service->latency = 60s;
                startTask(coordinator->signIn(AuthProvider::github));
            },
            Op::createTransaction,
            [&] { fakes.service->transactionReplies.push_back(AuthenticationError::unavailable); }},
        {"completion", [&] { completionHeldAtTheService(); }, Op::complete,
            [&] { fakes.service->completionReplies.push_back(AuthenticationError::unavailable); }},
        {"deletion after its re-authentication", [&] { deletionHeldAtTheService(); }, Op::deleteAccount,
            [&] { fakes.service->deleteAccountReplies.push_back(AuthenticationError::unavailable); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        freshFakes();
        c.park();
        ASSERT_EQ(fakes.service->callsOf(c.held).size(), 1u);
        fakes.service->latency = Duration::zero();
        test::runTask(coordinator->signOut());
        auto newer = startTask(coordinator->signIn(AuthProvider::google));
        ASSERT_TRUE(fakes.web->isWaiting());
        const std::optional<QString> message = coordinator->errorMessage();

        // The failure is scripted only now, after the newer sign-in has had its own transaction
        // answered. That sign-in waits in the browser and asks for nothing more, so the reply can
        // only go to the old request.
        c.fail();
        settle(60s); // the old run's request fails
        EXPECT_EQ(coordinator->state(), AuthenticationState::authorizing(AuthProvider::google));
        EXPECT_EQ(coordinator->errorMessage(), message);
        EXPECT_FALSE(coordinator->deletionRetryAvailable());

        // Closes the newer page so that its run ends inside this case and does not reach into the
        // next one.
        fakes.web->fail(AuthenticationError::cancelled);
        drainPostedWork();
        ASSERT_TRUE(newer->done);
    }
}

// A deletion, first attempt or retry, that fails after the session ended while it
// ran says so: ending as quietly as one that succeeded would read as done. A sign-in
// waiting since keeps what it shows.
TEST_F(Account, DeletionFailingAfterASignOutSaysSoUnlessANewerSignInWaits)
{
    // Two attempts by two situations. What they share is that the session ended before the service
    // refused the deletion; what differs is whether something newer is on screen that the message
    // would cover.
    struct Case {
        const char *name;
        bool retry; // else the first attempt, right after its re-authentication
        bool newerSignIn;
    };
    const std::vector<Case> cases = {
        {"first attempt", false, false},
        {"first attempt, a newer sign-in waiting", false, true},
        {"retry", true, false},
        {"retry, a newer sign-in waiting", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        freshFakes();
        // The first attempt fails at once but leaves a proof, which makes the retry available. The
        // latency is raised only for the retry, so that request is the one still open at the
        // sign-out.
        if (c.retry) {
            signedIn();
            fakes.service->deleteAccountReplies.push_back(AuthenticationError::unavailable);
            auto first = startTask(coordinator->deleteAccount(AuthProvider::github));
            finishBrowserSignIn();
            drainPostedWork();
            ASSERT_TRUE(first->done);
            ASSERT_TRUE(coordinator->deletionRetryAvailable());
            fakes.service->latency = 60s;
            startTask(coordinator->retryAccountDeletion());
        } else {
            deletionHeldAtTheService();
        }
        ASSERT_EQ(fakes.service->callsOf(Op::deleteAccount).size(), c.retry ? 2u : 1u);
        fakes.service->deleteAccountReplies.push_back(AuthenticationError::unavailable);

        fakes.service->latency = Duration::zero();
        test::runTask(coordinator->signOut());
        ASSERT_EQ(coordinator->errorMessage(), std::nullopt);
        if (c.newerSignIn)
            startTask(coordinator->signIn(AuthProvider::google));
        const AuthenticationState shown = coordinator->state();

        settle(60s); // the deletion's request fails
        if (c.newerSignIn) {
            EXPECT_EQ(coordinator->state(), shown);
            EXPECT_EQ(coordinator->errorMessage(), std::nullopt);
        } else {
            // The failed text is used, not the one that invites a retry, and no retry is offered,
            // because the session that held the proof is gone. Here the text stands both in the
            // state and in errorMessage().
            EXPECT_EQ(coordinator->state(), AuthenticationState::failed(kDeletionFailed));
            EXPECT_EQ(coordinator->errorMessage(), kDeletionFailed);
        }
        EXPECT_FALSE(coordinator->deletionRetryAvailable());
    }
}

// MARK: A refresh overtaken by a newer session

// A refresh still on its way when a link, a sign-in or a takeover stored a newer
// session has refreshed a session that is no longer held: its late answer must not
// put the older account's tokens back in place of the newer ones.
TEST_F(Account, ARefreshLandingAfterANewerSessionWasStoredLeavesIt)
{
    // The three ways in which a newer session can be stored while a refresh of the older one is
    // still out.
    enum class Newer { link, signIn, takeover };
    const struct {
        const char *name;
        Newer newer;
    } cases[] = {
        {"link", Newer::link},
        {"sign-in", Newer::signIn},
        {"takeover", Newer::takeover},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        freshFakes();
        signedIn();
        const UserSummary older = fakes.service->user;
        // A caller that needs the token for longer than it lasts starts a refresh the
        // service holds for a minute.
        fakes.service->latency = 60s;
        fakes.service->refreshReplies.push_back(fakes.credentials(15min, 24h * 30, QStringLiteral("stale")));
        // Asks for a token good for 20 minutes, 1200 s, while the held one lasts 15 minutes, 900
        // s. It is valid but too short for this caller, so a refresh starts without any token
        // having expired.
        auto refresh = startTask(coordinator->validAccessToken(20 * 60));
        ASSERT_EQ(fakes.service->callsOf(Op::refresh).size(), 1u);
        // The operation id is in the stored record before the service has answered. Once the newer
        // session is stored, its record must no longer carry it.
        ASSERT_TRUE(fakes.store->record && fakes.store->record->pendingRefreshOperationID);

        // The newer session, of another user, arrives and is stored meanwhile.
        fakes.service->latency = Duration::zero();
        // The user is changed before the newer credentials are made, so they carry another handle
        // than the copy taken above, and the checks can tell the two sessions apart.
        fakes.service->user.handle = QStringLiteral("grace");
        const AuthCredentials newer = fakes.credentials(15min, 24h * 30, QStringLiteral("newer"));
        // A takeover needs two answers: the completion brings only the demand, and the credentials
        // follow with the confirmation. The other two get the credentials straight from the
        // completion.
        if (c.newer == Newer::takeover) {
            fakes.service->completionReplies.push_back(takeoverDemand());
            fakes.service->takeoverReplies.push_back(newer);
        } else {
            fakes.service->completionReplies.push_back(newer);
        }
        auto run = startTask(c.newer == Newer::link ? coordinator->link(AuthProvider::facebook)
                                                    : coordinator->signIn(AuthProvider::github));
        finishBrowserSignIn();
        drainPostedWork();
        ASSERT_TRUE(run->done);
        if (c.newer == Newer::takeover) {
            ASSERT_TRUE(coordinator->state().takeoverContext());
            test::runTask(coordinator->confirmTakeover());
        }
        ASSERT_EQ(coordinator->state(), AuthenticationState::signedIn(newer.user));
        const std::optional<StoredSession> stored = fakes.store->record;
        // The extra parentheses are needed: the commas inside the braces would otherwise split the
        // macro's arguments.
        ASSERT_EQ(stored, (StoredSession{newer.refreshToken, newer.refreshExpiresAt, std::nullopt}));

        settle(60s); // the refresh answers with the older session's new tokens
        ASSERT_TRUE(refresh->done);
        // The waiting caller is ended as cancelled and is not handed the newer token, since it had
        // asked on behalf of the older session. A fresh call afterwards gets the newer token from
        // memory, without a second refresh.
        EXPECT_TRUE(refresh->cancelled()) << "its caller gets no token of the older session";
        EXPECT_EQ(fakes.store->record, stored);
        EXPECT_EQ(coordinator->state(), AuthenticationState::signedIn(newer.user));
        EXPECT_NE(coordinator->state().user(), older);
        EXPECT_EQ(test::runTask(coordinator->validAccessToken()), newer.accessToken);
        EXPECT_EQ(fakes.service->callsOf(Op::refresh).size(), 1u);
    }
}

// MARK: Providers, unlinking, deletion

TEST_F(Account, ProvidersInTheApplicationsOrder)
{
    adopt(fakes.coordinator(true));
    // Github comes twice and ahead of google. The published list must drop the repeat and put
    // google first.
    fakes.service->providersReplies.push_back(std::vector{AuthProvider::github, AuthProvider::google,
        AuthProvider::github});
    test::runTask(coordinator->loadProviders());
    EXPECT_EQ(coordinator->providerAvailability(),
        ProviderAvailability::available({AuthProvider::google, AuthProvider::github}));

    test::runTask(coordinator->loadProviders());
    EXPECT_EQ(fakes.service->callsOf(Op::providers).size(), 1u) << "known providers are not asked again";

    fakes.service->providersReplies.push_back(AuthenticationError::unavailable);
    // The forced load fails and replaces the known list with unavailable, unlike the device list,
    // which is kept after a failure. An unavailable list does not count as known, so the next
    // plain load asks again: three requests in all.
    test::runTask(coordinator->loadProviders(true));
    EXPECT_EQ(coordinator->providerAvailability(), ProviderAvailability::unavailable());
    test::runTask(coordinator->loadProviders());
    EXPECT_EQ(fakes.service->callsOf(Op::providers).size(), 3u) << "unavailable is tried again";
    EXPECT_EQ(coordinator->providerAvailability(), ProviderAvailability::available(kAll));
}

// A load whose caller stops it while the service holds the list ends as any failed
// load does, and the next load, forced or not, asks again.
TEST_F(Account, AStoppedProviderLoadIsAskedForAgain)
{
    adopt(fakes.coordinator(true));
    fakes.service->latency = 60s;
    // Cancelling works on a const token, and the copy recorded with the request sees it: the
    // coordinator hands its caller's token on to the service, so the stop reaches the request
    // itself.
    const CancelToken stop;
    auto stopped = startTask(coordinator->loadProviders(false, stop));
    ASSERT_EQ(coordinator->providerAvailability(), ProviderAvailability::loading());
    stop.cancel();
    drainPostedWork();
    ASSERT_TRUE(stopped->done);
    EXPECT_TRUE(fakes.service->callsOf(Op::providers).at(0).token.isCancelled());
    EXPECT_EQ(coordinator->providerAvailability(), ProviderAvailability::unavailable());

    fakes.service->latency = Duration::zero();
    test::runTask(coordinator->loadProviders());
    EXPECT_EQ(fakes.service->callsOf(Op::providers).size(), 2u);
    EXPECT_EQ(coordinator->providerAvailability(), ProviderAvailability::available(kAll));
}

// Two checks are made without the service, from the held user alone: a provider that is not linked
// is ignored, and the last remaining login is never sent for removal. The service can still refuse
// as well, and then only a message appears and the session stays.
TEST_F(Account, Unlink)
{
    signedIn();
    test::runTask(coordinator->unlink(AuthProvider::facebook)); // not linked
    EXPECT_TRUE(fakes.service->calls.empty());

    fakes.service->unlinkReplies.push_back(AuthenticationError::lastIdentity);
    test::runTask(coordinator->unlink(AuthProvider::google));
    EXPECT_EQ(coordinator->errorMessage(),
        QStringLiteral("That is the only login on your account. Link another one first."));
    EXPECT_TRUE(coordinator->state().isSignedIn());

    test::runTask(coordinator->unlink(AuthProvider::google));
    // The expected user is written out by hand from the service's user with google taken away. The
    // success must also clear the message left by the refusal before it.
    UserSummary remaining = fakes.service->user;
    remaining.linkedProviders = {AuthProvider::github};
    EXPECT_EQ(coordinator->state(), AuthenticationState::signedIn(remaining));
    EXPECT_EQ(coordinator->errorMessage(), std::nullopt);

    // The only login left is never removed.
    const size_t requests = fakes.service->calls.size();
    test::runTask(coordinator->unlink(AuthProvider::github));
    EXPECT_EQ(fakes.service->calls.size(), requests);
}

TEST_F(Account, UnlinkWithAnExpiredSessionEndsTheSessionAndSaysSo)
{
    signedIn(30s); // too little left for a request: the unlink needs a refresh first
    // The refused refresh ends the session before the unlink request could be made. The
    // coordinator goes to signedOut with the reason in errorMessage(), while a login that meets
    // the same refusal ends in the failed state.
    fakes.service->refreshReplies.push_back(AuthenticationError::expiredSession);
    test::runTask(coordinator->unlink(AuthProvider::google));
    EXPECT_TRUE(fakes.service->callsOf(Op::unlink).empty());
    EXPECT_EQ(coordinator->state(), AuthenticationState::signedOut());
    EXPECT_EQ(coordinator->errorMessage(), QStringLiteral("Your session has expired. Please log in again."));
    EXPECT_EQ(cleared, 1);
    EXPECT_FALSE(fakes.store->record);
}

// The session a link or a re-authentication ends itself, when its token fetch finds
// the refresh token refused, is its own: its failure is still what the user reads.
TEST_F(Account, LoginWhoseTokenFetchEndsTheSessionSaysWhy)
{
    // The text depends on what the user was doing: a link names the expired session, whereas a
    // deletion says that it could not finish, though the cause is the same.
    const QString expired = QStringLiteral("Your session has expired. Please log in again.");
    const struct {
        const char *name;
        bool deleting;
        QString text;
    } cases[] = {
        {"link", false, expired},
        {"re-authentication", true, kDeletionFailed},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        freshFakes();
        cleared = 0;
        signedIn(30s); // too little left for a request: the login needs a refresh first
        fakes.service->refreshReplies.push_back(AuthenticationError::expiredSession);
        test::runTask(c.deleting ? coordinator->deleteAccount(AuthProvider::github)
                                 : coordinator->link(AuthProvider::facebook));
        EXPECT_TRUE(fakes.service->callsOf(Op::createTransaction).empty());
        EXPECT_EQ(cleared, 1);
        EXPECT_EQ(coordinator->state(), AuthenticationState::failed(c.text));
    }
}

TEST_F(Account, DeletionWithReauthentication)
{
    signedIn();
    // Not linked, or not offered: no web sign-in.
    test::runTask(coordinator->deleteAccount(AuthProvider::facebook));
    // Github is linked to this account but the service does not offer it, so it cannot be used to
    // confirm the deletion. Both refusals come before the browser opens.
    AuthenticationTestingSeeds seeds;
    seeds.credentials = fakes.credentials();
    seeds.enabledProviders = std::vector{AuthProvider::google};
    adopt(fakes.coordinator(false, seeds));
    test::runTask(coordinator->deleteAccount(AuthProvider::github));
    EXPECT_TRUE(fakes.web->opened.empty());

    signedIn();
    fakes.service->latency = kLatency;
    fakes.service->deleteAccountReplies.push_back(AuthenticationError::unavailable);
    auto run = startTask(coordinator->deleteAccount(AuthProvider::github));
    // Step by step: this answers the transaction and opens the page, the next settle() answers the
    // completion and brings the proof, and the third one answers the deletion with its failure.
    // The retry is on offer from the second step on.
    settle();
    finishBrowserSignIn();
    settle();
    ASSERT_EQ(fakes.service->callsOf(Op::deleteAccount).size(), 1u);
    EXPECT_TRUE(coordinator->deletionRetryAvailable()) << "offered before the deletion request is answered";
    EXPECT_EQ(fakes.service->callsOf(Op::createTransaction).at(0).intent, AuthIntent::deleteReauth);
    settle();
    ASSERT_TRUE(run->done);
    EXPECT_EQ(coordinator->errorMessage(), kDeletionRetry);
    EXPECT_TRUE(coordinator->deletionRetryAvailable());
    EXPECT_TRUE(coordinator->state().isSignedIn());

    // Uses the proof still held, so the browser is not opened again and a single step is enough
    // for the answer.
    auto retry = startTask(coordinator->retryAccountDeletion());
    settle();
    ASSERT_TRUE(retry->done);
    EXPECT_EQ(fakes.service->callsOf(Op::deleteAccount).size(), 2u);
    EXPECT_EQ(coordinator->state(), AuthenticationState::signedOut());
    EXPECT_EQ(coordinator->errorMessage(), std::nullopt);
    EXPECT_FALSE(coordinator->deletionRetryAvailable());
    EXPECT_EQ(cleared, 1);
}

TEST_F(Account, DeletionRetryAfterTheProofExpired)
{
    signedIn();
    fakes.service->deleteAccountReplies.push_back(AuthenticationError::unavailable);
    // The proof is scripted with a known life of 30 s, so that 31 s on the clock are sure to
    // outlast it. The retry then sends no request and withdraws the offer, but does not replace
    // the text on screen.
    fakes.service->completionReplies.push_back(
        DeleteReauthentication{QStringLiteral("proof"), clock.currentDateTime().addSecs(30)});
    auto run = startTask(coordinator->deleteAccount(AuthProvider::github));
    finishBrowserSignIn();
    drainPostedWork();
    ASSERT_TRUE(run->done);
    ASSERT_EQ(coordinator->errorMessage(), kDeletionRetry);

    clock.advance(31s);
    test::runTask(coordinator->retryAccountDeletion());
    EXPECT_EQ(fakes.service->callsOf(Op::deleteAccount).size(), 1u);
    EXPECT_FALSE(coordinator->deletionRetryAvailable());
    EXPECT_EQ(coordinator->errorMessage(), kDeletionRetry) << "left as it was";
}

TEST_F(Account, AFailedReauthenticationOffersTheRetryWhileAnEarlierProofHolds)
{
    signedIn();
    // Runs one deletion from the browser to its end with a given completion. A failed ASSERT in
    // here leaves only the lambda, and the test goes on.
    const auto deleteOnce = [this](FakeAuthService::Reply<AuthCompletion> completion) {
        fakes.service->completionReplies.push_back(std::move(completion));
        auto run = startTask(coordinator->deleteAccount(AuthProvider::github));
        finishBrowserSignIn();
        drainPostedWork();
        ASSERT_TRUE(run->done);
    };
    // The first run's proof is accepted, but the deletion itself fails.
    fakes.service->deleteAccountReplies.push_back(AuthenticationError::unavailable);
    // The proof lasts 60 s and the clock stands during the second run, so it is still good when
    // that run fails. After 61 s it is not, and the same kind of failure gets the other text. Only
    // the first run ever reaches the deletion request.
    deleteOnce(DeleteReauthentication{QStringLiteral("proof"), clock.currentDateTime().addSecs(60)});
    ASSERT_EQ(coordinator->errorMessage(), kDeletionRetry);

    // A second run that fails before any proof: the earlier one still holds.
    deleteOnce(AuthenticationError::reauthenticationFailed);
    EXPECT_EQ(coordinator->errorMessage(), kDeletionRetry);
    EXPECT_TRUE(coordinator->deletionRetryAvailable());
    EXPECT_TRUE(coordinator->state().isSignedIn());
    EXPECT_EQ(fakes.service->callsOf(Op::deleteAccount).size(), 1u);

    // Once it has expired, the same failure says the deletion could not finish.
    clock.advance(61s);
    deleteOnce(AuthenticationError::unavailable);
    EXPECT_EQ(coordinator->errorMessage(), kDeletionFailed);
    EXPECT_TRUE(coordinator->state().isSignedIn());
}

TEST_F(Account, DeletionFailureTexts)
{
    // Wrong account at the re-authentication: no proof, the failure text.
    signedIn();
    fakes.service->completionReplies.push_back(AuthenticationError::reauthenticationFailed);
    auto refused = startTask(coordinator->deleteAccount(AuthProvider::github));
    finishBrowserSignIn();
    drainPostedWork();
    ASSERT_TRUE(refused->done);
    EXPECT_EQ(coordinator->errorMessage(), kDeletionFailed);
    EXPECT_TRUE(coordinator->state().isSignedIn());

    // Deleted on the service, but the keyring keeps the record.
    fakes.store->failClear = true;
    // No reply is scripted this time, so the service accepts both the confirmation and the
    // deletion. The refusing keyring alone turns the result into a failure, yet the session is
    // cleared all the same and no retry is offered, as nothing is left to delete on the service.
    auto deleted = startTask(coordinator->deleteAccount(AuthProvider::github));
    finishBrowserSignIn();
    drainPostedWork();
    ASSERT_TRUE(deleted->done);
    EXPECT_EQ(coordinator->state(), AuthenticationState::failed(kDeletionFailed));
    EXPECT_EQ(coordinator->errorMessage(), kDeletionFailed);
    EXPECT_FALSE(coordinator->deletionRetryAvailable());
    EXPECT_EQ(cleared, 1);
}

// MARK: Devices and takeover

TEST_F(Account, Devices)
{
    signedIn();
    LogRecorder log;
    test::runTask(coordinator->loadDevices());
    EXPECT_EQ(coordinator->devicesState(), DeviceListState::loaded);
    ASSERT_EQ(coordinator->devices().size(), 1u);
    EXPECT_EQ(log.messages(QStringLiteral("lifecycle")), QStringList{QStringLiteral("Device list loaded; count=1")});

    // A loaded list is kept, so a plain load makes no second request. Only the forced load below
    // asks again, and its failure changes the state of the list but not its entries.
    test::runTask(coordinator->loadDevices());
    EXPECT_EQ(fakes.service->callsOf(Op::devices).size(), 1u);

    fakes.service->latency = kLatency;
    fakes.service->devicesReplies.push_back(AuthenticationError::unavailable);
    auto reload = startTask(coordinator->loadDevices(true));
    EXPECT_EQ(coordinator->devicesState(), DeviceListState::loading);
    settle();
    ASSERT_TRUE(reload->done);
    EXPECT_EQ(coordinator->devicesState(), DeviceListState::unavailable);
    EXPECT_EQ(coordinator->devices().size(), 1u) << "the previous list stays";
    EXPECT_TRUE(coordinator->state().isSignedIn());
}

// A device list that comes in while a login of the signed-in account waits in the
// browser, loaded or failed, leaves the login's state as it is.
TEST_F(Account, ADeviceListArrivingDuringALoginLeavesItsState)
{
    struct Case {
        const char *name;
        bool deleting; // re-authentication, else a link
        std::optional<AuthenticationError::Case> list; // none: the list loads
        DeviceListState devicesState;
    };
    const std::vector<Case> cases = {
        {"link, list loaded", false, std::nullopt, DeviceListState::loaded},
        {"link, list failed", false, AuthenticationError::unavailable, DeviceListState::unavailable},
        {"re-authentication, list loaded", true, std::nullopt, DeviceListState::loaded},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        freshFakes();
        signedIn();
        if (c.list)
            fakes.service->devicesReplies.push_back(*c.list);
        // The list request is made with a minute of latency and the login after it with none, so
        // the page is already waiting when the list arrives.
        fakes.service->latency = 60s;
        auto load = startTask(coordinator->loadDevices(true));
        fakes.service->latency = Duration::zero();
        // A re-authentication needs a linked provider and a link needs one that is not linked yet,
        // hence the two choices.
        const AuthProvider provider = c.deleting ? AuthProvider::github : AuthProvider::facebook;
        auto login = startTask(c.deleting ? coordinator->deleteAccount(provider) : coordinator->link(provider));
        ASSERT_TRUE(fakes.web->isWaiting());

        settle(60s);
        ASSERT_TRUE(load->done);
        EXPECT_EQ(coordinator->devicesState(), c.devicesState);
        EXPECT_EQ(coordinator->state(), AuthenticationState::authorizing(provider));

        fakes.web->fail(AuthenticationError::cancelled);
        drainPostedWork();
        ASSERT_TRUE(login->done);
        EXPECT_TRUE(coordinator->state().isSignedIn());
    }
}

// Work that ends while a login waits in the browser, a takeover waits for the user's
// decision or a refresh waits for new tokens updates the held user and leaves the
// state to that work; the refresh is not made to think itself superseded.
TEST_F(Account, WorkEndingWhileOtherWorkShowsInTheStateLeavesItThere)
{
    // Work already on its way that ends while something else owns the state. It is paired with
    // each owner below: five completions by four owners make twenty runs, each on fresh fakes.
    struct Completion {
        const char *name;
        // Starts the work with its answer 10 s away; nothing holds the state after it.
        std::function<void()> start;
        // Brings the work to its end.
        std::function<void()> land;
        // What the work changes in the held user.
        std::function<void(UserSummary &)> change;
    };
    const auto landAtTheService = [this] { settle(10s); };
    const auto unchanged = [](UserSummary &) {};
    const std::vector<Completion> completions = {
        {"a token taken from memory", [] {},
            [this] {
                // The 15 minutes of the held token are enough for an ordinary caller, so the value
                // is there at once, even while a refresh for a more demanding caller is running.
                auto token = startTask(coordinator->validAccessToken());
                ASSERT_TRUE(token->value);
            },
            unchanged},
        {"an unlink answered",
            [this] {
                fakes.service->latency = 10s;
                startTask(coordinator->unlink(AuthProvider::google));
            },
            landAtTheService, [](UserSummary &user) { user.linkedProviders = {AuthProvider::github}; }},
        {"a handle save answered",
            [this] {
                fakes.service->latency = 10s;
                coordinator->handleDraftChanged(QStringLiteral("ADA"));
                drainPostedWork();
                startTask(coordinator->commitHandle(QStringLiteral("ADA")));
                ASSERT_EQ(coordinator->handleState(), ProfileFieldState::saving());
            },
            landAtTheService, [](UserSummary &user) { user.handle = QStringLiteral("ADA"); }},
        {"an earlier deletion failing",
            [this] {
                // The failure is scripted early but used only when the deletion answers. The
                // transaction has no latency, the completion takes 10 s and is answered here, and
                // the deletion then made has 10 s of its own left for land() to use up.
                fakes.service->deleteAccountReplies.push_back(AuthenticationError::unavailable);
                startTask(coordinator->deleteAccount(AuthProvider::github));
                fakes.service->latency = 10s;
                finishBrowserSignIn();
                settle(10s);
                ASSERT_EQ(fakes.service->callsOf(Op::deleteAccount).size(), 1u);
                // The user linked a login meanwhile and closed that page: the deletion's
                // run no longer shows in the state.
                fakes.service->latency = Duration::zero();
                startTask(coordinator->link(AuthProvider::facebook));
                fakes.web->fail(AuthenticationError::cancelled);
                drainPostedWork();
            },
            landAtTheService, unchanged},
        {"a device list arriving",
            [this] {
                fakes.service->latency = 10s;
                startTask(coordinator->loadDevices(true));
            },
            landAtTheService, unchanged},
    };

    // What holds the state when the completion lands. end() then proves that the owner's own work
    // was not disturbed and still ends as it would alone.
    struct Owner {
        const char *name;
        AuthenticationState::Case shows;
        std::function<void()> begin;
        // Ends the owner's work and checks what it shows then; `user` is the held user
        // as the completion left it.
        std::function<void(const UserSummary &user)> end;
    };
    // Closing the browser brings back the held user as it is now, not as it was when the login
    // began. A provider unlinked or a handle saved meanwhile must therefore appear in the restored
    // state.
    const auto closeTheBrowser = [this](const UserSummary &user) {
        fakes.web->fail(AuthenticationError::cancelled);
        drainPostedWork();
        EXPECT_EQ(coordinator->state(), AuthenticationState::signedIn(user));
    };
    // Declared outside the table because begin() stores the task here and end() reads it; each
    // pairing puts a new one in its place.
    std::shared_ptr<test::StartedTask<QString>> refresh;
    const std::vector<Owner> owners = {
        {"link waiting", AuthenticationState::Case::authorizing,
            [this] { startTask(coordinator->link(AuthProvider::facebook)); }, closeTheBrowser},
        {"re-authentication waiting", AuthenticationState::Case::authorizing,
            [this] { startTask(coordinator->deleteAccount(AuthProvider::github)); }, closeTheBrowser},
        {"takeover open", AuthenticationState::Case::deviceTakeover,
            [this] {
                fakes.service->completionReplies.push_back(takeoverDemand());
                startTask(coordinator->signIn(AuthProvider::github));
                finishBrowserSignIn();
                drainPostedWork();
            },
            [this](const UserSummary &) {
                EXPECT_TRUE(coordinator->state().takeoverContext());
                coordinator->cancelTakeover();
                EXPECT_EQ(coordinator->state(), AuthenticationState::signedOut());
            }},
        {"refresh running", AuthenticationState::Case::refreshing,
            [&] {
                // A caller that needs more life than the held token has left.
                fakes.service->latency = 20s;
                refresh = startTask(coordinator->validAccessToken(20 * 60));
            },
            [&](const UserSummary &) {
                settle(20s);
                ASSERT_TRUE(refresh->done);
                EXPECT_FALSE(refresh->cancelled()) << "the refresh was taken for superseded";
                ASSERT_TRUE(refresh->value);
                ASSERT_TRUE(fakes.store->record);
                EXPECT_FALSE(fakes.store->record->pendingRefreshOperationID) << "the new tokens were stored";
                EXPECT_TRUE(coordinator->state().isSignedIn());
                auto held = startTask(coordinator->validAccessToken());
                EXPECT_EQ(held->value, refresh->value) << "the new tokens are the ones held";
            }},
    };

    for (const Owner &owner : owners) {
        for (const Completion &completion : completions) {
            SCOPED_TRACE(std::string(completion.name) + ", " + owner.name);
            freshFakes();
            signedIn();
            completion.start();
            // The completion must have started without showing in the state. Otherwise the owner
            // would not begin from an ordinary signed-in coordinator.
            ASSERT_EQ(coordinator->state().kind(), AuthenticationState::Case::signedIn);

            fakes.service->latency = Duration::zero();
            owner.begin();
            const AuthenticationState shown = coordinator->state();
            ASSERT_EQ(shown.kind(), owner.shows);

            std::vector<AuthenticationState> published;
            const QMetaObject::Connection recording = QObject::connect(coordinator.get(),
                &AuthenticationCoordinator::stateChanged, [&] { published.push_back(coordinator->state()); });
            completion.land();
            // Disconnected before the owner ends its work, since that step publishes states of its
            // own which do not belong to the comparison.
            QObject::disconnect(recording);
            EXPECT_EQ(published, std::vector<AuthenticationState>{});
            EXPECT_EQ(coordinator->state(), shown);

            UserSummary user = fakes.service->user;
            completion.change(user);
            owner.end(user);
        }
    }
}

// Adds the way into an open offer. The whole sign-in runs without latency, so the clock has not
// moved when offer() returns and the full `life` of the demand is still ahead. A failed ASSERT in
// there does not stop the test that called it.
class Takeover : public Account {
protected:
    // Signs in through the browser and meets a takeover demand that lasts `life`.
    void offer(Duration life = 120s)
    {
        signedOut();
        fakes.service->completionReplies.push_back(takeoverDemand(life));
        auto run = startTask(coordinator->signIn(AuthProvider::github));
        finishBrowserSignIn();
        drainPostedWork();
        ASSERT_TRUE(run->done);
        ASSERT_TRUE(coordinator->state().takeoverContext());
    }
};

TEST_F(Takeover, OfferIsLoggedAndExpiresOnTheClock)
{
    LogRecorder log;
    offer(1s);
    EXPECT_EQ(log.messages(QStringLiteral("lifecycle")),
        QStringList{QStringLiteral("Login needs a device takeover; kind=desktop")});
    EXPECT_EQ(coordinator->state().takeoverContext()->ticket, QStringLiteral("ticket-1"));
    // Checks both sides of the limit for an offer of 1000 ms: still open at 999, gone at exactly
    // 1000. The offer ends by itself, without a call from the user.
    settle(999ms);
    EXPECT_TRUE(coordinator->state().takeoverContext());
    settle(1ms);
    EXPECT_EQ(coordinator->state(), AuthenticationState::signedOut());
    EXPECT_EQ(coordinator->errorMessage(), AuthenticationCoordinator::takeoverExpiredMessage);
}

TEST_F(Takeover, CancelEndsQuietlyAndStopsTheExpiry)
{
    offer(1s);
    coordinator->cancelTakeover();
    EXPECT_EQ(coordinator->state(), AuthenticationState::signedOut());
    // Well past the 1 s of the offer. An expiry still running would now put its message over the
    // quiet end.
    settle(5s);
    EXPECT_EQ(coordinator->errorMessage(), std::nullopt);
}

TEST_F(Takeover, ConfirmMovesTheAccountHere)
{
    offer();
    fakes.service->latency = kLatency;
    LogRecorder log;
    auto first = startTask(coordinator->confirmTakeover());
    // Only one confirmation may be under way. The second call finishes at once, and the service
    // sees a single request, which carries the ticket as its bearer.
    auto second = startTask(coordinator->confirmTakeover());
    EXPECT_TRUE(second->done);
    EXPECT_TRUE(coordinator->takeoverInFlight());
    settle();
    ASSERT_TRUE(first->done);
    const auto calls = fakes.service->callsOf(Op::takeover);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].bearer, QStringLiteral("ticket-1"));
    EXPECT_EQ(calls[0].device, fakes.identity->value);
    EXPECT_EQ(coordinator->state(), AuthenticationState::signedIn(fakes.service->user));
    EXPECT_FALSE(coordinator->takeoverInFlight());
    ASSERT_TRUE(fakes.store->record);
    EXPECT_FALSE(fakes.store->record->pendingRefreshOperationID);
    EXPECT_EQ(log.messages(QStringLiteral("lifecycle")),
        QStringList{QStringLiteral("Device takeover confirmed; this computer now holds the account")});
    // Far beyond the 120 s of the offer. An expiry left running would sign the new session out.
    settle(10min);
    EXPECT_TRUE(coordinator->state().isSignedIn()) << "the expiry was stopped";
}

TEST_F(Takeover, EndsOfAnOffer)
{
    struct Case {
        const char *name;
        std::function<void()> act; // runs with the offer open
        std::optional<QString> message;
        // Zero where the coordinator refuses by itself, before the ticket is used; one where the
        // service or the keyring fails afterwards.
        size_t requests;
    };
    const QString deviceRequired =
        QStringLiteral("Scryline could not identify this computer. Try logging in again.");
    const std::vector<Case> cases = {
        {"confirm at the expiry instant",
            [this] {
                // Moves the clock to the exact end without draining as settle() does. The
                // confirmation must count this instant as too late and send nothing.
                clock.advance(120s);
                test::runTask(coordinator->confirmTakeover());
            },
            AuthenticationCoordinator::takeoverExpiredMessage, 0},
        {"incomplete registration",
            [this] {
                fakes.identity->value->name.clear();
                test::runTask(coordinator->confirmTakeover());
            },
            deviceRequired, 0},
        {"no registration",
            [this] {
                fakes.identity->value.reset();
                test::runTask(coordinator->confirmTakeover());
            },
            deviceRequired, 0},
        {"ticket refused",
            [this] {
                // On a confirmation this error means that the ticket was refused, so the user
                // reads that the offer expired and not that a session did.
                fakes.service->takeoverReplies.push_back(AuthenticationError::expiredSession);
                test::runTask(coordinator->confirmTakeover());
            },
            AuthenticationCoordinator::takeoverExpiredMessage, 1},
        {"service unreachable",
            [this] {
                fakes.service->takeoverReplies.push_back(AuthenticationError::unavailable);
                test::runTask(coordinator->confirmTakeover());
            },
            kUnavailable, 1},
        {"keyring refuses the session",
            [this] {
                fakes.store->failSave = true;
                test::runTask(coordinator->confirmTakeover());
            },
            kUnavailable, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        freshFakes();
        offer();
        c.act();
        EXPECT_EQ(coordinator->state(), AuthenticationState::signedOut());
        EXPECT_EQ(coordinator->errorMessage(), c.message);
        EXPECT_EQ(fakes.service->callsOf(Op::takeover).size(), c.requests);
        EXPECT_FALSE(fakes.store->record);
    }
}

// Once a confirmation has been sent, neither the expiry nor a cancel ends the offer; the service's
// answer decides. A success signs in even after a cancel. A failure after a cancel stays silent,
// while after an expiry it is reported with its own reason.
TEST_F(Takeover, CancelAndExpiryWaitForTheServicesAnswer)
{
    struct Case {
        const char *name;
        bool expire; // else cancel
        std::optional<AuthenticationError::Case> answer; // none: success
        AuthenticationState::Case state;
        std::optional<QString> message;
    };
    const std::vector<Case> cases = {
        {"expiry, then success", true, std::nullopt, AuthenticationState::Case::signedIn, std::nullopt},
        {"expiry, then the ticket refused", true, AuthenticationError::expiredSession,
            AuthenticationState::Case::signedOut, AuthenticationCoordinator::takeoverExpiredMessage},
        // The service's own failure, not the expiry that fell while it decided.
        {"expiry, then another failure", true, AuthenticationError::unavailable, AuthenticationState::Case::signedOut,
            kUnavailable},
        {"cancel, then success", false, std::nullopt, AuthenticationState::Case::signedIn, std::nullopt},
        {"cancel, then failure", false, AuthenticationError::unavailable, AuthenticationState::Case::signedOut,
            std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        freshFakes();
        offer(1s);
        // The answer takes 2 s and the offer ends after 1 s, so the expiry always falls inside the
        // wait.
        fakes.service->latency = kLatency;
        if (c.answer)
            fakes.service->takeoverReplies.push_back(*c.answer);
        auto confirming = startTask(coordinator->confirmTakeover());
        if (c.expire)
            settle(1s);
        else
            coordinator->cancelTakeover();
        EXPECT_TRUE(coordinator->state().takeoverContext()) << "nothing ends while the service decides";
        EXPECT_EQ(coordinator->errorMessage(), std::nullopt);
        settle();
        ASSERT_TRUE(confirming->done);
        EXPECT_EQ(coordinator->state().kind(), c.state);
        EXPECT_EQ(coordinator->errorMessage(), c.message);
    }
}

// MARK: Handle and display name

class Handle : public Account {
protected:
    // Runs before each test of this fixture. The answer takes 100 ms, well apart from the typing
    // pause of 350 ms, so the two waits can be stepped through separately.
    void SetUp() override
    {
        signedIn();
        fakes.service->latency = 100ms;
    }
    // Drains after the call because the draft is judged in posted work; right after the call the
    // state is only `editing`.
    void type(const QString &draft)
    {
        coordinator->handleDraftChanged(draft);
        drainPostedWork();
    }
};

TEST_F(Handle, FastTypingSendsOneRequestAfterThePause)
{
    coordinator->handleDraftChanged(QStringLiteral("g"));
    EXPECT_EQ(coordinator->handleState(), ProfileFieldState::editing()) << "right after the call";
    drainPostedWork();
    // Each draft comes 200 ms after the last, within the pause of 350 ms, and starts the pause
    // anew. Four drafts take 800 ms without a request, though the field already shows `checking`.
    // Counted from the last one, nothing has gone out at 349 ms, and at 350 ms a single request
    // asks for the full word.
    for (const char *draft : {"gr", "gra", "grac", "grace"}) {
        settle(200ms);
        type(QString::fromLatin1(draft));
        EXPECT_EQ(coordinator->handleState(), ProfileFieldState::checking());
    }
    settle(349ms);
    EXPECT_TRUE(fakes.service->callsOf(Op::handleAvailability).empty());
    settle(1ms);
    const auto calls = fakes.service->callsOf(Op::handleAvailability);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].handle, QStringLiteral("grace"));
    settle(100ms);
    EXPECT_EQ(coordinator->handleState(), ProfileFieldState::available());
}

TEST_F(Handle, LocalVerdictsNeedNoRequest)
{
    struct Case {
        const char *name;
        const char *draft;
        ProfileFieldState state;
    };
    // The first draft shows the clean-up: without the spaces and the @ it equals the current
    // handle, so nothing has changed. Another letter case is a change, but the name already
    // belongs to this user.
    const std::vector<Case> cases = {
        {"the current handle", " @ada ", ProfileFieldState::idle()},
        {"the same letters in another case", "ADA", ProfileFieldState::available()},
        {"one character", "g", ProfileFieldState::invalidFormat()},
        {"reserved", "admin", ProfileFieldState::reserved()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        type(QString::fromLatin1(c.draft));
        EXPECT_EQ(coordinator->handleState(), c.state);
    }
    // Longer than the pause and an answer together, so a check that any of these drafts had
    // scheduled would have been recorded.
    settle(1s);
    EXPECT_TRUE(fakes.service->calls.empty());
}

TEST_F(Handle, SaveOutcomesAndTheirClears)
{
    struct Case {
        const char *name;
        std::optional<AuthenticationError::Case> answer;
        ProfileFieldState state;
        // How long the result stays before the field returns to idle: 2 s for a success, 4 s for
        // the failures. The loop checks 1 ms before the limit and at the limit.
        Duration shownFor;
    };
    const std::vector<Case> cases = {
        {"saved", std::nullopt, ProfileFieldState::saved(), 2s},
        {"taken meanwhile", AuthenticationError::handleTaken, ProfileFieldState::conflicted(QStringLiteral("grace")),
            4s},
        {"reserved", AuthenticationError::handleReserved, ProfileFieldState::reserved(), 4s},
        {"failed", AuthenticationError::unavailable,
            ProfileFieldState::failed(QStringLiteral("That handle could not be saved. Try again.")), 4s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        signedIn();
        fakes.service->latency = 100ms;
        if (c.answer)
            fakes.service->profileReplies.push_back(*c.answer);
        type(QStringLiteral("grace"));
        // Submitted while the check still waits out the pause: checked at once.
        auto saving = startTask(coordinator->commitHandle(QStringLiteral("@grace")));
        // The first 100 ms answer the availability check that the commit sent without waiting for
        // the pause, and the next 100 ms answer the save. The @ in the submitted text is dropped,
        // so it is the same handle as the draft.
        settle(100ms);
        EXPECT_EQ(coordinator->handleState(), ProfileFieldState::saving());
        settle(100ms);
        ASSERT_TRUE(saving->done);
        EXPECT_EQ(coordinator->handleState(), c.state);
        if (!c.answer) {
            EXPECT_EQ(coordinator->state().user()->handle, QStringLiteral("grace"));
        }
        settle(c.shownFor - 1ms);
        EXPECT_EQ(coordinator->handleState(), c.state);
        settle(1ms);
        EXPECT_EQ(coordinator->handleState(), ProfileFieldState::idle());
    }
}

TEST_F(Handle, TimedStateReplacedBeforeItsClearStays)
{
    type(QStringLiteral("ADA"));
    auto saving = startTask(coordinator->commitHandle(QStringLiteral("ADA")));
    settle(100ms);
    ASSERT_TRUE(saving->done);
    ASSERT_EQ(coordinator->handleState(), ProfileFieldState::saved());
    // The saved state would clear 2 s after it appeared. Halfway there a new draft takes its
    // place, and the old timer must then leave the newer state alone, which the 5 s below make
    // sure of.
    settle(1s);
    type(QStringLiteral("g"));
    ASSERT_EQ(coordinator->handleState(), ProfileFieldState::invalidFormat());
    settle(5s);
    EXPECT_EQ(coordinator->handleState(), ProfileFieldState::invalidFormat());
}

TEST_F(Handle, SubmittingWhatCannotBeSavedReverts)
{
    // The answer says the name is taken. It arrives after the pause of 350 ms and the latency of
    // 100 ms, and committing the draft then goes back to the current handle without a save
    // request.
    fakes.service->availabilityReplies.push_back(HandleAvailabilityResult{QStringLiteral("grace"), false, {}});
    type(QStringLiteral("grace"));
    settle(350ms);
    settle(100ms);
    ASSERT_EQ(coordinator->handleState(), ProfileFieldState::taken());
    test::runTask(coordinator->commitHandle(QStringLiteral("grace")));
    EXPECT_EQ(coordinator->handleState(), ProfileFieldState::reverted(QStringLiteral("ada")));
    EXPECT_TRUE(fakes.service->callsOf(Op::updateProfile).empty());
    settle(4s);
    EXPECT_EQ(coordinator->handleState(), ProfileFieldState::idle());

    // Submitting the handle the user already has is no change, so the field stays idle and is not
    // marked as reverted.
    test::runTask(coordinator->commitHandle(QStringLiteral("@ada")));
    EXPECT_EQ(coordinator->handleState(), ProfileFieldState::idle());
    EXPECT_TRUE(fakes.service->callsOf(Op::updateProfile).empty());
}

TEST_F(Handle, FilterIsRequestedOncePerSession)
{
    fakes.service->latency = Duration::zero();
    test::runTask(coordinator->primeHandleFilter());
    // Forcing does not repeat a request already made in this session. It only overrides the
    // reluctance of a coordinator built from a seeded user, as the second half shows.
    test::runTask(coordinator->primeHandleFilter(true));
    EXPECT_EQ(fakes.service->callsOf(Op::handleFilter).size(), 1u);

    // A seeded coordinator asks only when forced.
    fakes.service->calls.clear();
    AuthenticationTestingSeeds seeds;
    seeds.user = fakes.service->user;
    adopt(fakes.coordinator(false, seeds));
    test::runTask(coordinator->primeHandleFilter());
    EXPECT_TRUE(fakes.service->calls.empty());
    test::runTask(coordinator->primeHandleFilter(true));
    EXPECT_EQ(fakes.service->callsOf(Op::handleFilter).size(), 1u);
}

// The request stopped with the view that asked for it was no attempt: the next view
// asks again, and once a request has ended, none follows in the session.
TEST_F(Handle, AFilterRequestStoppedWithItsViewIsAskedForAgain)
{
    // Stands for the life of the view that asked. Its cancel ends the request before the 100 ms
    // are over, so the attempt does not count as the session's one request and the next view may
    // ask.
    const CancelToken view;
    auto stopped = startTask(coordinator->primeHandleFilter(true, view));
    ASSERT_EQ(fakes.service->callsOf(Op::handleFilter).size(), 1u);
    view.cancel();
    drainPostedWork();
    ASSERT_TRUE(stopped->done);

    auto again = startTask(coordinator->primeHandleFilter(true));
    settle(100ms);
    ASSERT_TRUE(again->done);
    EXPECT_EQ(fakes.service->callsOf(Op::handleFilter).size(), 2u);
    test::runTask(coordinator->primeHandleFilter(true));
    EXPECT_EQ(fakes.service->callsOf(Op::handleFilter).size(), 2u);
}

TEST_F(Handle, DisplayName)
{
    // Blank text and the unchanged name are both dropped before anything is sent, and the field
    // does not even show `saving`.
    test::runTask(coordinator->commitDisplayName(QStringLiteral("  \n")));
    test::runTask(coordinator->commitDisplayName(fakes.service->user.displayName));
    EXPECT_EQ(coordinator->displayNameState(), ProfileFieldState::idle());
    EXPECT_TRUE(fakes.service->calls.empty());

    // Trimmed before it is sent: the service gets the name without the spaces around it.
    auto saving = startTask(coordinator->commitDisplayName(QStringLiteral(" Grace ")));
    EXPECT_EQ(coordinator->displayNameState(), ProfileFieldState::saving());
    settle(100ms);
    ASSERT_TRUE(saving->done);
    EXPECT_EQ(fakes.service->callsOf(Op::updateProfile).at(0).displayName, QStringLiteral("Grace"));
    EXPECT_EQ(coordinator->state().user()->displayName, QStringLiteral("Grace"));
    EXPECT_EQ(coordinator->displayNameState(), ProfileFieldState::saved());
    settle(2s);
    EXPECT_EQ(coordinator->displayNameState(), ProfileFieldState::idle());

    // An error about handles makes no sense for a name, so it ends in the general text for names.
    // revertDisplayName() then clears the failure at once, without the clock moving.
    fakes.service->profileReplies.push_back(AuthenticationError::handleTaken);
    auto failing = startTask(coordinator->commitDisplayName(QStringLiteral("Hopper")));
    settle(100ms);
    EXPECT_EQ(coordinator->displayNameState(),
        ProfileFieldState::failed(QStringLiteral("That name could not be saved. Try again.")));
    coordinator->revertDisplayName();
    EXPECT_EQ(coordinator->displayNameState(), ProfileFieldState::idle());
}
