/*
 * Drives the coordinator through restore, token refresh, sign-out and forced session ends, with
 * fakes in place of the keyring, the account service, the browser and the device identity. A test
 * prepares the fakes, adopts a coordinator built from them, starts an operation and then moves a
 * manual clock, so that a request can be held in flight while something else happens. What is
 * checked is the coordinator's state and error text together with what the fakes recorded:
 * requests sent, records saved and deletions. Those recordings, the scripted replies and the
 * failure switches belong to the fixture and outlive a single coordinator, so tests that loop over
 * cases have to reset them.
 */
#include "account/AuthenticationCoordinator.h"
#include "base/Log.h"

#include "support/AccountFakes.h"
#include "support/Async.h"
#include "support/ManualClock.h"
#include "support/StartedTask.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>

using namespace scryline;
using namespace std::chrono_literals;
using test::AccountFakes;
using test::FakeAuthService;
using test::ManualClock;
using Op = FakeAuthService::Operation;

namespace {

// These texts are compared for exact equality, both inside the failed and restoreFailed states and
// in errorMessage(), so a change of wording in the coordinator has to be repeated here.
const QString kRestoreFailed =
    QStringLiteral("Scryline could not restore your session. Try again when the service is available.");
const QString kInterrupted = QStringLiteral("Session restoration was interrupted. Retry to continue.");
const QString kUpdateFailed = QStringLiteral("Scryline could not update its keyring session.");
// Shown when a session the coordinator already held runs out or is refused by the service and the
// keyring keeps its copy. A restore that finds no usable record uses the separate text
// kExpiredRecordNotRemoved.
const QString kExpiredNotRemoved =
    QStringLiteral("Your session expired, but Scryline could not remove it from the keyring.");
// Belongs to handleUnauthorized(), where the session was ended from outside and not by its own
// expiry.
const QString kRevokedNotRemoved =
    QStringLiteral("Your session was revoked, but Scryline could not remove it from the keyring.");
const QString kExpiredRecordNotRemoved =
    QStringLiteral("Scryline could not remove the expired session from the keyring.");
const QString kSignOutNotRemoved = QStringLiteral(
    "Scryline cleared private app state, but could not remove the saved keyring session. Check keyring access.");
const QString kRevocationUnconfirmed = QStringLiteral(
    "Signed out on this computer. Server revocation could not be confirmed; it will expire automatically.");
const QString kEvicted = QStringLiteral("You signed in on another computer. Scryline is signed in there now.");

// The delay before a fake service answer, in manual clock time. It has to be above zero for a
// started operation to stay in flight, and settle() advances by the same amount, so one settle()
// brings in the answer.
constexpr Duration kLatency = 2s;

using test::drainPostedWork;
using test::startTask;

// Runs the work already posted without moving the clock, which lets a test tell a deferred step
// from one that waits for a service answer.
void drain()
{
    drainPostedWork();
}

// Begins the task and returns a handle with its outcome. The task has run up to its first wait
// when this returns, which is why tests can look at the recorded requests on the very next line.
template <typename T>
auto start(QCoro::Task<T> task)
{
    return startTask(std::move(task));
}

// The order of the members matters: the fakes hold on to the clock, and the coordinator is built
// from the fakes. Members are destroyed in reverse order, so the coordinator goes before the
// things it was built from.
class Coordinator : public ::testing::Test {
protected:
    ManualClock clock;
    AccountFakes fakes{clock};
    std::unique_ptr<AuthenticationCoordinator> coordinator;
    int cleared = 0;

    // Replaces the coordinator under test, destroying the previous one, and counts its
    // session-cleared callbacks. The count is not reset here, so a test that adopts several
    // coordinators sets it to zero itself where it needs to. A test that installs its own callback
    // has to do so after this call, and the count then stands still.
    void adopt(std::unique_ptr<AuthenticationCoordinator> made)
    {
        coordinator = std::move(made);
        coordinator->onSessionCleared = [this] { ++cleared; };
    }

    // A valid stored record, as a previous run left it.
    StoredSession record(std::optional<QUuid> pending = std::nullopt, Duration life = 24h)
    {
        // The expiry is counted from the manual clock at the moment of the call. A life of zero
        // gives a record that expires at the current instant, which the restore test expects to be
        // treated as expired already.
        return StoredSession{QStringLiteral("stored-refresh"),
            clock.currentDateTime().addMSecs(std::chrono::duration_cast<std::chrono::milliseconds>(life).count()),
            pending};
    }

    // A coordinator that restored nothing yet holds `stored` (restore failed once).
    void restoreFailedWith(StoredSession stored)
    {
        // Leaves the coordinator in restoreFailed with the session in its memory but no access
        // token. The zero latency lets the restore finish without the clock moving, and the one
        // scripted refusal to serve is used up by it, so the next refresh succeeds unless the test
        // scripts another reply. The latency stays at zero afterwards.
        fakes.store->record = stored;
        fakes.service->latency = Duration::zero();
        fakes.service->refreshReplies.push_back(AuthenticationError::unavailable);
        adopt(fakes.coordinator());
        test::runTask(coordinator->restore());
        // A failed ASSERT leaves this helper but not the test that called it, so the test would go
        // on with a coordinator in some other state.
        ASSERT_EQ(coordinator->state(), AuthenticationState::restoreFailed(kRestoreFailed));
        // Forgets the request and the writes of the failed restore, so that the test's own counts
        // start from zero. The record in the fake keyring stays.
        fakes.service->calls.clear();
        fakes.store->saved.clear();
    }

    // Moves the clock first and then runs what has become due. Passing less than the latency, as
    // in half of it, leaves a request sent just before still unanswered.
    void settle(Duration by = kLatency)
    {
        clock.advance(by);
        drain();
    }
};

// The payload has to be one that fromPayload accepts, because the result is dereferenced at once.
// Tests care about whether a snapshot is present, not about its contents.
HandleFilterSnapshot someSnapshot()
{
    const HandleFilterPayload document{QStringLiteral("v1"), 256, 4, QStringLiteral("sha256"),
        QStringLiteral("5eed00ff"), QStringLiteral("AIAAAAAAAAAAAAJAAAEAgAAAYBIIBAAAAAAQAAAAAAA")};
    return *HandleFilterSnapshot::fromPayload(document);
}

LinkedDevice someDevice()
{
    return LinkedDevice{QStringLiteral("device-1"), QStringLiteral("Desk"), DeviceKind::desktop, std::nullopt, true,
        std::nullopt, QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC)};
}

} // namespace

// MARK: Construction

TEST_F(Coordinator, ConstructionFollowsTheSeedsAndTouchesNothing)
{
    const UserSummary user{QStringLiteral("Grace"), std::nullopt, {AuthProvider::google}, QStringLiteral("grace")};
    const AuthCredentials credentials = fakes.credentials();
    const DeviceTakeoverContext takeover{QStringLiteral("ticket"), clock.currentDateTime().addSecs(120),
        AuthProvider::github, TakeoverDevice{QStringLiteral("Old"), DeviceKind::laptop, std::nullopt, std::nullopt}};
    const std::vector<AuthProvider> all{AuthProvider::google, AuthProvider::facebook, AuthProvider::github};
    // The expected user when a handle is seeded beside a user: the seed replaces the user's own
    // handle, so "grace" becomes "hopper" and the other fields stay.
    UserSummary renamed = user;
    renamed.handle = QStringLiteral("hopper");

    struct Case {
        const char *name;
        bool initiallySignedOut;
        AuthenticationTestingSeeds seeds;
        AuthenticationState state;
        ProviderAvailability providers;
        DeviceListState devicesState;
        size_t devices;
    };
    // The rows fix which seed wins. A takeover beats credentials, and a signed-in user or a
    // takeover makes all three providers available unless providers are seeded. Seeded devices
    // give the loaded state unless a list state is seeded too, as in the last row, where one
    // device is present and the state is still loading. With a takeover and no devices, a seeded
    // list state is ignored and the list stays idle.
    const std::vector<Case> cases = {
        {"normal use", false, {}, AuthenticationState::restoring(), ProviderAvailability::loading(),
            DeviceListState::idle, 0},
        {"initially signed out", true, {}, AuthenticationState::signedOut(), ProviderAvailability::loading(),
            DeviceListState::idle, 0},
        {"providers only", false, {.enabledProviders = std::vector{AuthProvider::github}},
            AuthenticationState::restoring(), ProviderAvailability::available({AuthProvider::github}),
            DeviceListState::idle, 0},
        {"device-list state only", true, {.deviceListState = DeviceListState::unavailable},
            AuthenticationState::signedOut(), ProviderAvailability::loading(), DeviceListState::unavailable, 0},
        {"user with handle", false, {.user = user, .handle = QStringLiteral("hopper")},
            AuthenticationState::signedIn(renamed), ProviderAvailability::available(all), DeviceListState::idle, 0},
        {"credentials keep their own handle", false,
            {.user = user, .credentials = credentials, .handle = QStringLiteral("hopper")},
            AuthenticationState::signedIn(credentials.user), ProviderAvailability::available(all),
            DeviceListState::idle, 0},
        {"takeover wins over credentials, devices loaded", false,
            {.credentials = credentials, .devices = std::vector{someDevice()}, .takeover = takeover},
            AuthenticationState::deviceTakeover(takeover), ProviderAvailability::available(all),
            DeviceListState::loaded, 1},
        {"takeover with only a list state", false,
            {.deviceListState = DeviceListState::unavailable, .takeover = takeover},
            AuthenticationState::deviceTakeover(takeover), ProviderAvailability::available(all),
            DeviceListState::idle, 0},
        {"devices with a list state", false,
            {.user = user, .devices = std::vector{someDevice()}, .deviceListState = DeviceListState::loading},
            AuthenticationState::signedIn(user), ProviderAvailability::available(all), DeviceListState::loading, 1},
    };
    // Each coordinator is local to its pass and is not adopted, since only its state straight
    // after construction is of interest.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto made = fakes.coordinator(c.initiallySignedOut, c.seeds);
        EXPECT_EQ(made->state(), c.state);
        EXPECT_EQ(made->providerAvailability(), c.providers);
        EXPECT_EQ(made->devicesState(), c.devicesState);
        EXPECT_EQ(made->devices().size(), c.devices);
        EXPECT_EQ(made->handleState(), ProfileFieldState::idle());
        EXPECT_EQ(made->displayNameState(), ProfileFieldState::idle());
        EXPECT_FALSE(made->errorMessage());
    }
    // The fakes are shared by all the cases, so these zeros cover every construction above:
    // reading the keyring, the service or the device identity has to wait for an explicit
    // operation.
    EXPECT_EQ(fakes.store->loads, 0);
    EXPECT_EQ(fakes.store->clears, 0);
    EXPECT_TRUE(fakes.store->saved.empty());
    EXPECT_TRUE(fakes.service->calls.empty());
    EXPECT_EQ(fakes.identity->calls, 0);
}

TEST_F(Coordinator, SeededUserHasPlaceholderTokensThatNeverExpire)
{
    AuthenticationTestingSeeds seeds;
    seeds.user = fakes.service->user;
    adopt(fakes.coordinator(false, seeds));
    // A year on, the token still comes from memory. If the placeholder had an ordinary lifetime,
    // the call would try a refresh and a request would be recorded.
    clock.advance(24h * 365);
    const QString token = test::runTask(coordinator->validAccessToken());
    EXPECT_EQ(token.size(), 22);
    EXPECT_TRUE(fakes.service->calls.empty());
}

// MARK: Local session end

TEST_F(Coordinator, LocalSessionEndRunsInOrder)
{
    // The second pass makes the keyring deletion fail, which must not stop or reorder the steps
    // before it. It only adds the error and one more state change at the end.
    for (const bool storeFails : {false, true}) {
        SCOPED_TRACE(storeFails ? "store fails" : "store works");
        fakes.service->calls.clear();
        fakes.service->latency = kLatency;
        fakes.store->failClear = storeFails;
        fakes.checker->adopt(someSnapshot());
        AuthenticationTestingSeeds seeds;
        // With 30 seconds left the access token is under the default minimum, so the
        // validAccessToken() call below has to send a refresh instead of answering from memory.
        seeds.credentials = fakes.credentials(30s);
        seeds.devices = std::vector{someDevice()};
        adopt(fakes.coordinator(false, seeds));

        // A refresh in flight, so that its cancellation and its late answer show.
        auto refresh = start(coordinator->validAccessToken());
        ASSERT_EQ(fakes.service->callsOf(Op::refresh).size(), 1u);

        // One list collects the events from every source, because the relative order of
        // cancellation, deletion, signals and callback is what this test is about.
        QStringList events;
        auto registration = fakes.service->calls.back().token.onCancel([&] { events << "refresh cancelled"; });
        fakes.web->onCancel = [&] { events << "web sign-in cancelled"; };
        fakes.store->onCall = [&](const char *operation) { events << QString::fromLatin1(operation); };
        QObject::connect(coordinator.get(), &AuthenticationCoordinator::devicesChanged,
            [&] { events << "fields reset"; });
        // A change to signedOut is written by name and a change to any other state just as
        // "state". In the failing pass the last entry of that kind is the move to failed.
        QObject::connect(coordinator.get(), &AuthenticationCoordinator::stateChanged, [&] {
            events << (coordinator->state() == AuthenticationState::signedOut() ? "signed out" : "state");
        });
        QObject::connect(coordinator.get(), &AuthenticationCoordinator::errorMessageChanged,
            [&] { events << "error shown"; });
        // Starts as true so that the check further down fails as well if the callback does not run
        // at all.
        bool checkerEmptyAtCallback = true;
        coordinator->onSessionCleared = [&] {
            events << "callback";
            checkerEmptyAtCallback = !fakes.checker->hasSnapshot();
        };

        // Runs to the end before it returns, which the "returned" entry after it proves. The
        // result tells whether the keyring record could be deleted.
        const bool clean = coordinator->handleUnauthorized();
        events << "returned";

        // Outstanding work is cancelled first, so that no late result can write tokens back after
        // the deletion. The callback comes once the state is already signedOut, so an application
        // that reacts to it sees the finished sign-out. A keyring error follows after that, the
        // message first and then the failed state.
        QStringList expected{"refresh cancelled", "web sign-in cancelled", "clear", "fields reset", "signed out",
            "callback"};
        if (storeFails)
            expected << "error shown" << "state";
        expected << "returned";
        EXPECT_EQ(events, expected);
        EXPECT_EQ(clean, !storeFails);
        // The snapshot is still there during the callback and right after the call returns. It
        // goes away in posted work, so it takes the drain below to see the reset.
        EXPECT_FALSE(checkerEmptyAtCallback);
        EXPECT_TRUE(fakes.checker->hasSnapshot()) << "the checker is reset later, not inside the session end";
        drain();
        EXPECT_FALSE(fakes.checker->hasSnapshot());

        if (storeFails) {
            EXPECT_EQ(coordinator->state(), AuthenticationState::failed(kRevokedNotRemoved));
            EXPECT_EQ(coordinator->errorMessage(), kRevokedNotRemoved);
        } else {
            EXPECT_EQ(coordinator->state(), AuthenticationState::signedOut());
            EXPECT_FALSE(coordinator->errorMessage());
        }
        EXPECT_TRUE(coordinator->devices().empty());
        EXPECT_EQ(coordinator->devicesState(), DeviceListState::idle);

        // The refresh of the ended session changes nothing when it comes back.
        events.clear();
        // Lets the cancelled refresh reach its answer time, 2 seconds after it was sent. It has to
        // end as a cancellation, with no signal, no keyring access and no callback.
        settle();
        EXPECT_TRUE(refresh->done);
        EXPECT_TRUE(refresh->cancelled());
        EXPECT_TRUE(events.isEmpty()) << events.join(QStringLiteral(", ")).toStdString();

        // No tokens are left: asking for one fails without a request.
        fakes.store->onCall = nullptr;
        fakes.service->calls.clear();
        auto after = start(coordinator->validAccessToken());
        EXPECT_EQ(after->authError(), AuthenticationError::expiredSession);
        EXPECT_TRUE(fakes.service->calls.empty());
        // The callback and the signal handlers refer to variables of this pass, so the coordinator
        // is destroyed before they go out of scope.
        coordinator.reset();
    }
}

TEST_F(Coordinator, LocalSessionEndKeepsTheShownErrorAndTheProviders)
{
    AuthenticationTestingSeeds seeds;
    seeds.user = fakes.service->user;
    seeds.enabledProviders = std::vector{AuthProvider::facebook};
    adopt(fakes.coordinator(false, seeds));
    coordinator->signOutLocallyAfterEviction();
    ASSERT_EQ(coordinator->errorMessage(), kEvicted);

    // The session is already over here, yet the call runs its steps again: it returns true and
    // calls the callback a second time, which makes the count 2. As the deletion works there is no
    // new text, and the eviction message is not wiped.
    EXPECT_TRUE(coordinator->handleUnauthorized());
    EXPECT_EQ(coordinator->errorMessage(), kEvicted);
    EXPECT_EQ(coordinator->providerAvailability(), ProviderAvailability::available({AuthProvider::facebook}));
    EXPECT_EQ(cleared, 2);
}

TEST_F(Coordinator, EvictionShowsItsTextAfterTheCallbackWhateverTheStore)
{
    for (const bool storeFails : {false, true}) {
        SCOPED_TRACE(storeFails ? "store fails" : "store works");
        fakes.store->failClear = storeFails;
        AuthenticationTestingSeeds seeds;
        seeds.user = fakes.service->user;
        adopt(fakes.coordinator(false, seeds));
        // Begins with a text, so that finding it empty later proves two things: the callback ran,
        // and no error was on show at that moment.
        std::optional<QString> seenByCallback = QStringLiteral("unset");
        coordinator->onSessionCleared = [&] { seenByCallback = coordinator->errorMessage(); };

        coordinator->signOutLocallyAfterEviction();

        EXPECT_EQ(seenByCallback, std::nullopt);
        EXPECT_EQ(coordinator->errorMessage(), kEvicted);
        // Unlike handleUnauthorized(), an eviction ends in signedOut even when the keyring keeps
        // the record, and its own text takes the place of the keyring's.
        EXPECT_EQ(coordinator->state(), AuthenticationState::signedOut());
    }
}

TEST_F(Coordinator, DeviceRegistrationFailureIsLoggedWithoutTheError)
{
    adopt(fakes.coordinator());
    EXPECT_EQ(coordinator->deviceRegistration(), fakes.identity->value);

    fakes.identity->value.reset();
    // The recorder exists before the call and is compared as a whole, so one extra line, or a line
    // that carries details of the identity error, fails the test.
    LogRecorder log;
    EXPECT_EQ(coordinator->deviceRegistration(), std::nullopt);
    EXPECT_EQ(log.lines(),
        (std::vector<LogRecorder::Line>{{QStringLiteral("lifecycle"), LogLevel::Error,
            QStringLiteral("Device identity unavailable; completing the login without registering this computer")}}));
}

// MARK: Restore

TEST_F(Coordinator, RestoreTable)
{
    // The two enums describe a row's input: what the keyring holds, and how the service answers
    // the refresh. notSent goes with the rows where there is no usable token and so no request to
    // answer.
    enum class Stored { none, expired, valid };
    enum class Refresh { notSent, ok, refused, unavailable, interrupted };
    struct Case {
        const char *name;
        Stored stored;
        Refresh refresh;
        bool failClear;
        AuthenticationState state;
        bool recordKept;
        int callbacks;
    };
    const UserSummary user = fakes.service->user;
    // A missing record is still deleted, so a keyring that fails shows up even when nothing was
    // stored. A refused refresh is expected to call the callback twice when the deletion works.
    // When it fails there is one callback, and the state is restoreFailed, so the user can retry
    // with the record that was kept.
    const std::vector<Case> cases = {
        {"no record", Stored::none, Refresh::notSent, false, AuthenticationState::signedOut(), false, 0},
        {"no record, delete fails", Stored::none, Refresh::notSent, true,
            AuthenticationState::failed(kExpiredRecordNotRemoved), false, 0},
        {"expired record", Stored::expired, Refresh::notSent, false, AuthenticationState::signedOut(), false, 0},
        {"expired record, delete fails", Stored::expired, Refresh::notSent, true,
            AuthenticationState::failed(kExpiredRecordNotRemoved), true, 0},
        {"refresh succeeds", Stored::valid, Refresh::ok, false, AuthenticationState::signedIn(user), true, 0},
        {"refresh refused", Stored::valid, Refresh::refused, false, AuthenticationState::signedOut(), false, 2},
        {"refresh refused, delete fails", Stored::valid, Refresh::refused, true,
            AuthenticationState::restoreFailed(kRestoreFailed), true, 1},
        {"service unavailable", Stored::valid, Refresh::unavailable, false,
            AuthenticationState::restoreFailed(kRestoreFailed), true, 0},
        {"request interrupted", Stored::valid, Refresh::interrupted, false,
            AuthenticationState::restoreFailed(kRestoreFailed), true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fakes.service->calls.clear();
        fakes.service->refreshReplies.clear();
        fakes.service->latency = kLatency;
        fakes.store->failClear = c.failClear;
        fakes.store->clears = 0;
        fakes.store->record.reset();
        if (c.stored == Stored::valid)
            fakes.store->record = record();
        else if (c.stored == Stored::expired)
            fakes.store->record = record(std::nullopt, 0s); // expires exactly now
        // The successful and the interrupted rows script no reply. The fake then answers with a
        // fresh session, unless the request is cancelled first.
        if (c.refresh == Refresh::refused)
            fakes.service->refreshReplies.push_back(AuthenticationError::expiredSession);
        else if (c.refresh == Refresh::unavailable)
            fakes.service->refreshReplies.push_back(AuthenticationError::unavailable);
        adopt(fakes.coordinator());

        auto restoring = start(coordinator->restore());
        // Cancels the request itself and not a caller's token, as if the connection had been cut.
        // The restore has to report this as a failure that can be retried and must not end the
        // session.
        if (c.refresh == Refresh::interrupted)
            fakes.service->calls.back().token.cancel();
        settle();

        ASSERT_TRUE(restoring->done);
        EXPECT_EQ(coordinator->state(), c.state);
        EXPECT_EQ(fakes.store->record.has_value(), c.recordKept);
        EXPECT_EQ(cleared, c.callbacks);
        const auto refreshes = fakes.service->callsOf(Op::refresh);
        if (c.refresh == Refresh::notSent) {
            EXPECT_TRUE(refreshes.empty());
            // One deletion attempt is expected even in the rows without a record.
            EXPECT_EQ(fakes.store->clears, 1);
        } else {
            ASSERT_EQ(refreshes.size(), 1u);
            EXPECT_EQ(refreshes[0].refreshToken, QStringLiteral("stored-refresh"));
        }
        // The new refresh token replaces the old one in the keyring, and the pending ID is gone
        // because the operation is complete.
        if (c.refresh == Refresh::ok) {
            EXPECT_EQ(fakes.store->record->refreshToken, QStringLiteral("refresh-1"));
            EXPECT_FALSE(fakes.store->record->pendingRefreshOperationID);
        }
        // After an unanswered request the old token and the ID of that request remain together in
        // the keyring, so a later attempt can send exactly the same pair.
        if (c.refresh == Refresh::unavailable || c.refresh == Refresh::interrupted) {
            EXPECT_EQ(fakes.store->record->refreshToken, QStringLiteral("stored-refresh"));
            EXPECT_EQ(fakes.store->record->pendingRefreshOperationID, refreshes[0].operationID);
        }
        coordinator.reset();
        // The next row checks its own number of callbacks, and adopting a new coordinator does not
        // reset the counter.
        cleared = 0;
    }
}

TEST_F(Coordinator, RestoreActsOnlyWhileRestoring)
{
    // Three coordinators share this keyring: one seeded as signed in, one starting signed out and
    // one that is restoring. Only the last may read the record, so the load count is 1 after all
    // three.
    fakes.store->record = record();
    AuthenticationTestingSeeds seeds;
    seeds.user = fakes.service->user;
    adopt(fakes.coordinator(false, seeds));
    test::runTask(coordinator->restore());
    adopt(fakes.coordinator(true));
    test::runTask(coordinator->restore());

    adopt(fakes.coordinator());
    test::runTask(coordinator->restore());
    ASSERT_TRUE(coordinator->state().isSignedIn());
    // Taken after the successful restore, so that the repeated call on a signed-in coordinator
    // shows up as a difference if it loads or sends anything.
    const int loads = fakes.store->loads;
    const size_t requests = fakes.service->calls.size();
    test::runTask(coordinator->restore());

    EXPECT_EQ(loads, 1);
    EXPECT_EQ(fakes.store->loads, 1);
    EXPECT_EQ(fakes.service->calls.size(), requests);
}

TEST_F(Coordinator, RetryRestoreRepeatsTheSameRefresh)
{
    // The record already carries an operation ID, as if a run had ended between the request and
    // its answer. Both the failed restore and the retry have to use this ID instead of making a
    // new one.
    const QUuid pending = QUuid::createUuid();
    const StoredSession interrupted = record(pending);
    restoreFailedWith(interrupted);

    fakes.service->latency = kLatency;
    auto retry = start(coordinator->retryRestore());
    EXPECT_EQ(coordinator->state(), AuthenticationState::refreshing());
    settle();

    ASSERT_TRUE(retry->done);
    EXPECT_EQ(coordinator->state(), AuthenticationState::signedIn(fakes.service->user));
    const auto refreshes = fakes.service->callsOf(Op::refresh);
    ASSERT_EQ(refreshes.size(), 1u);
    EXPECT_EQ(refreshes[0].refreshToken, QStringLiteral("stored-refresh"));
    EXPECT_EQ(refreshes[0].operationID, pending);
    // The record was written again, unchanged, before the request.
    ASSERT_EQ(fakes.store->saved.size(), 2u);
    // The first write is the unchanged record from before the request, and the second is the
    // result of the refresh.
    EXPECT_EQ(fakes.store->saved[0], interrupted);
}

TEST_F(Coordinator, RetryRestoreOutcomes)
{
    struct Case {
        const char *name;
        // The service's answer; none when the record's refresh token has expired
        // since the restore, so that no request is sent.
        std::optional<AuthenticationError::Case> reply;
        bool keyringKeepsRecord;
        AuthenticationState state;
    };
    const std::vector<Case> cases = {
        {"refused", AuthenticationError::expiredSession, false, AuthenticationState::signedOut()},
        {"unavailable", AuthenticationError::unavailable, false, AuthenticationState::restoreFailed(kRestoreFailed)},
        {"expired meanwhile", std::nullopt, false, AuthenticationState::signedOut()},
        // The session is over and no copy is left for a retry: the keyring's text
        // instead of an offer to try again that could only do nothing.
        {"refused, keyring keeps the record", AuthenticationError::expiredSession, true,
            AuthenticationState::failed(kExpiredNotRemoved)},
        {"expired meanwhile, keyring keeps the record", std::nullopt, true,
            AuthenticationState::failed(kExpiredNotRemoved)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The previous row may have left the keyring failing, and the setup has to start with one
        // that works.
        fakes.store->failClear = false;
        // The lifetime of one hour is counted anew in each row. The restore happens while the
        // record is valid, and the rows without a reply then advance by the same hour, which puts
        // the clock exactly on the expiry.
        restoreFailedWith(record(std::nullopt, 1h));
        if (c.reply)
            fakes.service->refreshReplies.push_back(*c.reply);
        else
            clock.advance(1h);
        // Switched on after the failed restore, so that only the deletion done by the retry meets
        // it.
        fakes.store->failClear = c.keyringKeepsRecord;
        test::runTask(coordinator->retryRestore());
        EXPECT_EQ(coordinator->state(), c.state);
        EXPECT_EQ(fakes.service->callsOf(Op::refresh).size(), c.reply ? 1u : 0u);
        // The record survives in two situations: the keyring would not delete it, or the service
        // was unavailable and the session may still be good. With a plain refusal both sides are
        // false and the record has to be gone.
        EXPECT_EQ(fakes.store->record.has_value(), c.keyringKeepsRecord || c.reply == AuthenticationError::unavailable);
        if (c.keyringKeepsRecord) {
            EXPECT_EQ(coordinator->errorMessage(), kExpiredNotRemoved);
            // The state is failed and no longer restoreFailed, so a second retry has to leave it
            // as it is.
            test::runTask(coordinator->retryRestore());
            EXPECT_EQ(coordinator->state(), c.state);
        }
    }
}

TEST_F(Coordinator, RetryRestoreWithoutARecordChangesNothing)
{
    // The keyring cannot be read, so the restore fails without any session in memory. The retry
    // then has no token to send and must keep the offer to try again instead of turning to
    // signedOut.
    fakes.store->failLoad = true;
    adopt(fakes.coordinator());
    test::runTask(coordinator->restore());
    ASSERT_EQ(coordinator->state(), AuthenticationState::restoreFailed(kRestoreFailed));

    test::runTask(coordinator->retryRestore());
    EXPECT_EQ(coordinator->state(), AuthenticationState::restoreFailed(kRestoreFailed));
    EXPECT_TRUE(fakes.service->calls.empty());

    // Outside restoreFailed it does nothing either.
    adopt(fakes.signedIn());
    test::runTask(coordinator->retryRestore());
    EXPECT_TRUE(coordinator->state().isSignedIn());
    EXPECT_TRUE(fakes.service->calls.empty());
}

// MARK: Sign-out

TEST_F(Coordinator, SignOutEndsLocallyBeforeTheRevocation)
{
    fakes.store->record = record();
    adopt(fakes.coordinator());
    test::runTask(coordinator->restore());
    ASSERT_TRUE(coordinator->state().isSignedIn());
    // The restore has already replaced the stored token, so this is the refreshed one. The
    // revocation has to name it and not the token the run began with.
    const QString current = fakes.store->record->refreshToken;

    fakes.service->latency = kLatency;
    QStringList events;
    // Every keyring access notes how many revocations had been sent by then. The expected "clear
    // (revocations: 0)" therefore proves that the record is deleted before the service is asked.
    fakes.store->onCall = [&](const char *operation) {
        events << QStringLiteral("%1 (revocations: %2)")
                      .arg(QString::fromLatin1(operation))
                      .arg(fakes.service->callsOf(Op::revoke).size());
    };
    QList<AuthenticationState> states;
    QObject::connect(coordinator.get(), &AuthenticationCoordinator::stateChanged,
        [&] { states << coordinator->state(); });
    coordinator->onSessionCleared = [&] { events << QStringLiteral("callback"); };

    auto signingOut = start(coordinator->signOut());

    EXPECT_EQ(events, (QStringList{"clear (revocations: 0)", "callback"}));
    // The user sees signedOut while the revocation is still open. A slow or unreachable service
    // cannot hold back the sign-out on this computer.
    EXPECT_EQ(states, (QList{AuthenticationState::signingOut(), AuthenticationState::signedOut()}));
    const auto revocations = fakes.service->callsOf(Op::revoke);
    ASSERT_EQ(revocations.size(), 1u);
    EXPECT_EQ(revocations[0].refreshToken, current);
    EXPECT_FALSE(signingOut->done) << "the sign-out waits for the service's answer";
    settle();
    EXPECT_TRUE(signingOut->done);
    EXPECT_EQ(coordinator->state(), AuthenticationState::signedOut());
    EXPECT_FALSE(coordinator->errorMessage());
}

TEST_F(Coordinator, SignOutRevokesTheStoredTokenFirst)
{
    // A stored record: its token.
    restoreFailedWith(record());
    // The failed restore left a session in memory but no credentials, and signing out from there
    // still has to revoke its token.
    test::runTask(coordinator->signOut());
    ASSERT_EQ(fakes.service->callsOf(Op::revoke).size(), 1u);
    EXPECT_EQ(fakes.service->callsOf(Op::revoke)[0].refreshToken, QStringLiteral("stored-refresh"));

    // Credentials only: their refresh token.
    AuthenticationTestingSeeds seeds;
    seeds.credentials = fakes.credentials();
    fakes.service->calls.clear();
    adopt(fakes.coordinator(false, seeds));
    test::runTask(coordinator->signOut());
    ASSERT_EQ(fakes.service->callsOf(Op::revoke).size(), 1u);
    EXPECT_EQ(fakes.service->callsOf(Op::revoke)[0].refreshToken, seeds.credentials->refreshToken);

    // Neither: no call, and no error left behind.
    fakes.service->calls.clear();
    // This sign-out still has the seeded token, and its revocation is made to fail so that a
    // message is on show. The second sign-out then finds nothing to revoke: the number of calls
    // stays at 1 and the old message is cleared.
    fakes.service->revokeReplies.push_back(AuthenticationError::unavailable);
    adopt(fakes.coordinator(false, seeds));
    test::runTask(coordinator->signOut());
    ASSERT_EQ(coordinator->errorMessage(), kRevocationUnconfirmed);
    test::runTask(coordinator->signOut());
    EXPECT_EQ(fakes.service->callsOf(Op::revoke).size(), 1u);
    EXPECT_FALSE(coordinator->errorMessage());
    EXPECT_EQ(coordinator->state(), AuthenticationState::signedOut());
}

TEST_F(Coordinator, SignOutTexts)
{
    struct Case {
        const char *name;
        bool revokeFails;
        bool clearFails;
        AuthenticationState state;
        std::optional<QString> message;
    };
    // When both steps fail the keyring's text wins, because a record left on this computer needs
    // the user's action, while an unrevoked session expires by itself.
    const std::vector<Case> cases = {
        {"all well", false, false, AuthenticationState::signedOut(), std::nullopt},
        {"offline", true, false, AuthenticationState::signedOut(), kRevocationUnconfirmed},
        {"keyring fails", false, true, AuthenticationState::failed(kSignOutNotRemoved), kSignOutNotRemoved},
        {"both fail", true, true, AuthenticationState::failed(kSignOutNotRemoved), kSignOutNotRemoved},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        cleared = 0;
        fakes.store->failClear = c.clearFails;
        fakes.service->latency = kLatency;
        if (c.revokeFails)
            fakes.service->revokeReplies.push_back(AuthenticationError::unavailable);
        adopt(fakes.signedIn());
        auto signingOut = start(coordinator->signOut());
        // Checked before the clock moves: the callback has run although the service has not
        // answered yet, in the failing rows too.
        EXPECT_EQ(cleared, 1);
        EXPECT_FALSE(signingOut->done);
        settle();
        ASSERT_TRUE(signingOut->done);
        EXPECT_EQ(coordinator->state(), c.state);
        EXPECT_EQ(coordinator->errorMessage(), c.message);
    }
}

TEST_F(Coordinator, SignOutKeepsThePreviousErrorUntilTheRevocationEnds)
{
    const QString previous = QStringLiteral("Login is temporarily unavailable. Please try again.");
    struct Case {
        const char *name;
        bool revokeFails;
        std::optional<QString> after;
    };
    const Case cases[] = {
        {"revocation confirmed", false, std::nullopt},
        {"revocation unconfirmed", true, kRevocationUnconfirmed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A failed unlink left its text on show.
        fakes.service->latency = Duration::zero();
        // Set anew in each pass, so that the unlink starts with google linked beside a second
        // login.
        fakes.service->user.linkedProviders = {AuthProvider::google, AuthProvider::github};
        adopt(fakes.signedIn());
        fakes.service->unlinkReplies.push_back(AuthenticationError::unavailable);
        test::runTask(coordinator->unlink(AuthProvider::google));
        ASSERT_EQ(coordinator->errorMessage(), previous);

        fakes.service->latency = kLatency;
        if (c.revokeFails)
            fakes.service->revokeReplies.push_back(AuthenticationError::unavailable);
        auto signingOut = start(coordinator->signOut());
        EXPECT_EQ(coordinator->state(), AuthenticationState::signedOut()) << "signed out here at once";
        EXPECT_EQ(coordinator->errorMessage(), previous) << "kept while the service is asked";
        // Half the latency, 1 second, is not enough for the answer, so the old text must still be
        // there. The full 2 seconds that follow bring the total to 3 and the revocation ends.
        settle(kLatency / 2);
        EXPECT_EQ(coordinator->errorMessage(), previous);
        settle();
        ASSERT_TRUE(signingOut->done);
        EXPECT_EQ(coordinator->errorMessage(), c.after);
    }
}

TEST_F(Coordinator, SignOutDuringARefreshDropsItsLateAnswer)
{
    for (const bool refreshSucceeds : {true, false}) {
        SCOPED_TRACE(refreshSucceeds ? "late success" : "late failure");
        cleared = 0;
        fakes.service->calls.clear();
        fakes.service->latency = kLatency;
        if (!refreshSucceeds)
            fakes.service->refreshReplies.push_back(AuthenticationError::expiredSession);
        // Ten seconds are less than the default minimum, so the next call starts a refresh, which
        // is still open when the sign-out begins.
        adopt(fakes.signedIn(10s));
        auto refresh = start(coordinator->validAccessToken());
        ASSERT_EQ(coordinator->state(), AuthenticationState::refreshing());
        // Copied before the sign-out, to check afterwards that the request was cancelled by it.
        const CancelToken request = fakes.service->callsOf(Op::refresh)[0].token;
        // From here on new requests are answered without delay, so that the settle() below is
        // there for the refresh that is still out.
        fakes.service->latency = Duration::zero();

        auto signingOut = start(coordinator->signOut());
        EXPECT_TRUE(request.isCancelled());
        settle();

        EXPECT_TRUE(signingOut->done);
        EXPECT_TRUE(refresh->cancelled());
        EXPECT_EQ(coordinator->state(), AuthenticationState::signedOut());
        EXPECT_FALSE(fakes.store->record);
        // One callback, from the sign-out. In the second pass the late refusal would end the
        // session once more if it were still acted on, and the count would be 2.
        EXPECT_EQ(cleared, 1);
        auto after = start(coordinator->validAccessToken());
        EXPECT_EQ(after->authError(), AuthenticationError::expiredSession);
    }
}

// MARK: Access tokens

TEST_F(Coordinator, TokenFromMemoryOnlyWithStrictlyMoreThanTheMinimumLeft)
{
    struct Case {
        std::chrono::milliseconds left;
        bool refreshed;
    };
    // The minimum asked for is 60 seconds, or 60000 ms. With 60001 ms left the token is handed
    // out, while exactly 60000 ms is already too little and causes a refresh. The last row is a
    // token that ran out 5 seconds ago.
    for (const Case c : {Case{60001ms, false}, Case{60000ms, true}, Case{59999ms, true}, Case{-5000ms, true}}) {
        SCOPED_TRACE(c.left.count());
        fakes.service->calls.clear();
        adopt(fakes.signedIn(c.left));
        const QString token = test::runTask(coordinator->validAccessToken(60));
        EXPECT_EQ(fakes.service->callsOf(Op::refresh).size(), c.refreshed ? 1u : 0u);
        EXPECT_EQ(token, c.refreshed ? QStringLiteral("access-1") : QStringLiteral("access-seed"));
        EXPECT_EQ(coordinator->state(), AuthenticationState::signedIn(fakes.service->user));
        // Handing the token out leaves it in memory for the next caller.
        EXPECT_EQ(test::runTask(coordinator->validAccessToken(60)), token);
        EXPECT_EQ(fakes.service->callsOf(Op::refresh).size(), c.refreshed ? 1u : 0u);
    }
}

TEST_F(Coordinator, ConcurrentCallersShareOneRefresh)
{
    // The latency keeps the first refresh open while the second and third callers arrive. With an
    // immediate answer they would be served from memory and the sharing would go untested.
    fakes.service->latency = kLatency;
    adopt(fakes.signedIn(30s));
    auto first = start(coordinator->validAccessToken());
    auto second = start(coordinator->validAccessToken());
    auto third = start(coordinator->validAccessToken());
    EXPECT_EQ(fakes.service->callsOf(Op::refresh).size(), 1u);
    settle();

    for (const auto &caller : {first, second, third}) {
        ASSERT_TRUE(caller->done);
        EXPECT_EQ(caller->value, QStringLiteral("access-1"));
    }
    EXPECT_EQ(fakes.service->callsOf(Op::refresh).size(), 1u);
    // The refreshed token now comes from memory.
    EXPECT_EQ(test::runTask(coordinator->validAccessToken()), QStringLiteral("access-1"));
    EXPECT_EQ(fakes.service->callsOf(Op::refresh).size(), 1u);
}

TEST_F(Coordinator, CancelledCallerLeavesTheSharedRefreshToTheOthers)
{
    for (const bool ownerCancelled : {true, false}) {
        SCOPED_TRACE(ownerCancelled ? "owner cancelled" : "joiner cancelled");
        fakes.service->calls.clear();
        fakes.service->latency = kLatency;
        adopt(fakes.signedIn(30s));
        CancelToken cancelled;
        // The first caller starts the refresh and owns it, and the second one joins. The token
        // under test goes to one of them and the other gets a fresh token that is not cancelled.
        auto owner = start(coordinator->validAccessToken(60, ownerCancelled ? cancelled : CancelToken{}));
        auto joiner = start(coordinator->validAccessToken(60, ownerCancelled ? CancelToken{} : cancelled));
        cancelled.cancel();
        // The shared request does not follow the token of any one caller. Otherwise a single
        // cancellation would fail everyone who waits for the same answer.
        EXPECT_FALSE(fakes.service->callsOf(Op::refresh)[0].token.isCancelled());
        settle();

        EXPECT_EQ((ownerCancelled ? joiner : owner)->value, QStringLiteral("access-1"));
        if (ownerCancelled) {
            // The owner drops the result: the old tokens stay in use.
            EXPECT_TRUE(owner->cancelled());
            EXPECT_EQ(coordinator->state(), AuthenticationState::signedIn(fakes.service->user));
            // The result was not stored, so the pending ID has to stay for the next refresh to
            // repeat the same pair.
            EXPECT_TRUE(fakes.store->record->pendingRefreshOperationID);
        } else {
            // A joiner changes nothing; the owner stores the result.
            EXPECT_EQ(joiner->value, QStringLiteral("access-1"));
            EXPECT_FALSE(fakes.store->record->pendingRefreshOperationID);
        }
    }
}

TEST_F(Coordinator, OperationIdIsStoredBeforeTheRequestAndReusedAfterAnInterruption)
{
    fakes.service->latency = kLatency;
    adopt(fakes.signedIn(30s));
    // Built at the same clock time and with the same lifetime as the credentials inside the
    // coordinator, so the tokens and expiry times can be compared directly.
    const AuthCredentials seeded = fakes.credentials(30s);
    // Starts with a number that cannot come up here, so that the check for 0 also fails when
    // nothing is saved.
    size_t requestsAtSave = 99;
    fakes.store->onCall = [&](const char *operation) {
        // The hook runs before the fake adds the record to its list, so an empty list marks the
        // first write.
        if (QByteArray(operation) == "save" && fakes.store->saved.empty())
            requestsAtSave = fakes.service->calls.size();
    };
    fakes.service->refreshReplies.push_back(AuthenticationError::unavailable);

    // With credentials but no record: the credentials' token and a new ID.
    auto first = start(coordinator->validAccessToken());
    settle();
    ASSERT_EQ(first->authError(), AuthenticationError::unavailable);
    EXPECT_EQ(requestsAtSave, 0u);
    const auto firstCall = fakes.service->callsOf(Op::refresh)[0];
    EXPECT_EQ(firstCall.refreshToken, seeded.refreshToken);
    ASSERT_EQ(fakes.store->saved.size(), 1u);
    EXPECT_EQ(fakes.store->saved[0],
        (StoredSession{seeded.refreshToken, seeded.refreshExpiresAt, firstCall.operationID}));
    EXPECT_EQ(coordinator->state(), AuthenticationState::signedIn(fakes.service->user)) << "old tokens kept";

    // The next call repeats the same pair, written again unchanged first.
    auto second = start(coordinator->validAccessToken());
    settle();
    EXPECT_EQ(second->value, QStringLiteral("access-2"));
    const auto secondCall = fakes.service->callsOf(Op::refresh)[1];
    EXPECT_EQ(secondCall.refreshToken, seeded.refreshToken);
    EXPECT_EQ(secondCall.operationID, firstCall.operationID);
    // One write from the first attempt and two from the second: the same pair again, and then the
    // result.
    ASSERT_EQ(fakes.store->saved.size(), 3u);
    EXPECT_EQ(fakes.store->saved[1], fakes.store->saved[0]);
    // The stored result carries no pending ID, and the next refresh starts from it.
    EXPECT_EQ(fakes.store->saved[2].refreshToken, QStringLiteral("refresh-2"));
    EXPECT_FALSE(fakes.store->saved[2].pendingRefreshOperationID);
    // Long enough for the access token from the second refresh to fall below the minimum, so that
    // a third one is needed.
    clock.advance(15min);
    auto third = start(coordinator->validAccessToken());
    settle();
    EXPECT_EQ(fakes.service->callsOf(Op::refresh)[2].refreshToken, QStringLiteral("refresh-2"));
    // The earlier operation ended with a stored result, so its ID must not be used again with the
    // new token.
    EXPECT_NE(fakes.service->callsOf(Op::refresh)[2].operationID, firstCall.operationID);
}

TEST_F(Coordinator, UnstorableResultIsDroppedAndTheSamePairSentAgain)
{
    fakes.service->latency = kLatency;
    adopt(fakes.signedIn(30s));
    // Counts the writes. The first stores the pending ID and works, the second stores the result
    // and fails, and from the third on they work again, because the switch is set anew before each
    // write.
    int writes = 0;
    fakes.store->onCall = [&](const char *operation) {
        // Only the write of the result fails.
        if (QByteArray(operation) == "save")
            fakes.store->failSave = ++writes == 2;
    };
    auto first = start(coordinator->validAccessToken());
    settle();
    EXPECT_EQ(first->authError(), AuthenticationError::unavailable);
    // The new tokens are dropped when they cannot be stored. Keeping them in memory alone would
    // leave the keyring behind with the old refresh token.
    EXPECT_EQ(coordinator->state(), AuthenticationState::signedIn(fakes.service->user));
    const auto sent = fakes.service->callsOf(Op::refresh)[0];
    ASSERT_TRUE(fakes.store->record);
    EXPECT_EQ(fakes.store->record->pendingRefreshOperationID, sent.operationID);

    auto second = start(coordinator->validAccessToken());
    settle();
    const auto again = fakes.service->callsOf(Op::refresh)[1];
    EXPECT_EQ(again.refreshToken, sent.refreshToken);
    EXPECT_EQ(again.operationID, sent.operationID);
}

TEST_F(Coordinator, RefreshFailureStates)
{
    // Whether access credentials are in memory, or just the stored session after a failed restore.
    // The same failure leads to different states for the two.
    enum class Held { credentials, recordOnly };
    enum class Failure { storeBeforeRequest, callerCancelled, refused, refusedAndKeyringFails, unavailable };
    struct Case {
        const char *name;
        Held held;
        Failure failure;
        AuthenticationState state;
        std::optional<AuthenticationError::Case> thrown; // none: a cancellation
        bool requestSent;
        int callbacks;
        std::optional<QString> message;
    };
    const AuthenticationState signedIn = AuthenticationState::signedIn(fakes.service->user);
    // As long as credentials are held, a failure other than a refusal leaves the user signed in.
    // With only a record there is nothing to fall back on, so the state itself shows the failure.
    // A refusal ends the session in either case of the keyring, but when the record cannot be
    // deleted the caller gets unavailable in place of expiredSession, and this is the one row with
    // an error message.
    const std::vector<Case> cases = {
        {"write fails, credentials held", Held::credentials, Failure::storeBeforeRequest, signedIn,
            AuthenticationError::unavailable, false, 0, std::nullopt},
        {"write fails, nothing held", Held::recordOnly, Failure::storeBeforeRequest,
            AuthenticationState::failed(kUpdateFailed), AuthenticationError::unavailable, false, 0, std::nullopt},
        {"cancelled, credentials held", Held::credentials, Failure::callerCancelled, signedIn, std::nullopt, true, 0,
            std::nullopt},
        {"cancelled, nothing held", Held::recordOnly, Failure::callerCancelled,
            AuthenticationState::restoreFailed(kInterrupted), std::nullopt, true, 0, std::nullopt},
        {"refused", Held::credentials, Failure::refused, AuthenticationState::signedOut(),
            AuthenticationError::expiredSession, true, 1, std::nullopt},
        {"refused, keyring fails", Held::credentials, Failure::refusedAndKeyringFails,
            AuthenticationState::failed(kExpiredNotRemoved), AuthenticationError::unavailable, true, 1,
            kExpiredNotRemoved},
        {"unavailable, credentials held", Held::credentials, Failure::unavailable, signedIn,
            AuthenticationError::unavailable, true, 0, std::nullopt},
        {"unavailable, nothing held", Held::recordOnly, Failure::unavailable,
            AuthenticationState::restoreFailed(kRestoreFailed), AuthenticationError::unavailable, true, 0,
            std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The switches of the previous row are turned off first, since the setup below may need to
        // write to the keyring itself.
        fakes.store->failSave = false;
        fakes.store->failClear = false;
        if (c.held == Held::credentials) {
            fakes.store->record.reset();
            adopt(fakes.signedIn(30s));
        } else {
            restoreFailedWith(record());
        }
        fakes.service->calls.clear();
        fakes.service->latency = kLatency;
        // Set after the setup, so that the failure hits the refresh under test. If the pending ID
        // cannot be written the request must not go out, as the same operation could not be
        // repeated later.
        fakes.store->failSave = c.failure == Failure::storeBeforeRequest;
        fakes.store->failClear = c.failure == Failure::refusedAndKeyringFails;
        if (c.failure == Failure::refused || c.failure == Failure::refusedAndKeyringFails)
            fakes.service->refreshReplies.push_back(AuthenticationError::expiredSession);
        if (c.failure == Failure::unavailable)
            fakes.service->refreshReplies.push_back(AuthenticationError::unavailable);
        CancelToken caller;

        auto outcome = start(coordinator->validAccessToken(60, caller));
        // Cancelled after the call has started, so the request has already been sent and is
        // counted, though its result is dropped.
        if (c.failure == Failure::callerCancelled)
            caller.cancel();
        settle();

        ASSERT_TRUE(outcome->done);
        EXPECT_EQ(coordinator->state(), c.state);
        if (c.thrown)
            EXPECT_EQ(outcome->authError(), c.thrown);
        else
            EXPECT_TRUE(outcome->cancelled());
        EXPECT_EQ(fakes.service->callsOf(Op::refresh).size(), c.requestSent ? 1u : 0u);
        EXPECT_EQ(cleared, c.callbacks);
        EXPECT_EQ(coordinator->errorMessage(), c.message);
        cleared = 0;
    }
}

TEST_F(Coordinator, NoRefreshTokenThrowsWithoutTouchingAnything)
{
    adopt(fakes.coordinator(true));
    // Having no refresh token is not treated as the end of a session: there is no state change, no
    // deletion and no write, just the error to the caller.
    int stateChanges = 0;
    QObject::connect(coordinator.get(), &AuthenticationCoordinator::stateChanged, [&] { ++stateChanges; });
    auto outcome = start(coordinator->validAccessToken());
    EXPECT_EQ(outcome->authError(), AuthenticationError::expiredSession);
    EXPECT_EQ(stateChanges, 0);
    EXPECT_TRUE(fakes.service->calls.empty());
    EXPECT_TRUE(fakes.store->saved.empty());
    EXPECT_EQ(fakes.store->clears, 0);
}

TEST_F(Coordinator, LocallyExpiredRefreshTokenEndsTheHeldSession)
{
    struct Case {
        const char *name;
        bool failClear;
        AuthenticationState state;
        std::optional<AuthenticationError::Case> thrown;
    };
    const std::vector<Case> cases = {
        {"keyring works", false, AuthenticationState::signedOut(), AuthenticationError::expiredSession},
        {"keyring fails", true, AuthenticationState::failed(kExpiredNotRemoved), AuthenticationError::unavailable},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        cleared = 0;
        fakes.store->failClear = c.failClear;
        AuthenticationTestingSeeds seeds;
        // The access token has 10 seconds left and the refresh token 60, so after the advance
        // below both have run out and a refresh is no longer possible.
        seeds.credentials = fakes.credentials(10s, 60s);
        adopt(fakes.coordinator(false, seeds));
        // Put in the keyring after the coordinator was built, and valid for a day. It serves to
        // show whether ending the session deletes the stored copy, whatever its own expiry says.
        fakes.store->record = record();
        clock.advance(60s); // the refresh token expires exactly now

        auto outcome = start(coordinator->validAccessToken());
        // The caller is told expiredSession only if the record was really deleted. With a failing
        // keyring it gets unavailable, although the session in memory is over in both rows.
        EXPECT_EQ(outcome->authError(), c.thrown);
        EXPECT_EQ(coordinator->state(), c.state);
        EXPECT_EQ(cleared, 1);
        EXPECT_EQ(fakes.store->record.has_value(), c.failClear);
        EXPECT_TRUE(fakes.service->calls.empty());
    }
}

TEST_F(Coordinator, RefreshDuringRestoreIsJoinedByOtherCallers)
{
    fakes.store->record = record();
    fakes.service->latency = kLatency;
    adopt(fakes.coordinator());
    auto restoring = start(coordinator->restore());
    // No credentials are held yet at this point, so the caller cannot be served from memory. It
    // has to join the refresh begun by the restore instead of sending a second one.
    auto caller = start(coordinator->validAccessToken());
    settle();
    EXPECT_TRUE(restoring->done);
    EXPECT_EQ(caller->value, QStringLiteral("access-1"));
    EXPECT_EQ(fakes.service->callsOf(Op::refresh).size(), 1u);
}
