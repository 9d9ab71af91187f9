#include "account/AuthenticationCoordinator.h"

#include "account/AuthenticationFailures.h"
#include "base/Log.h"
#include "base/Published.h"

#include <QCoreApplication>
#include <QPointer>

#include <coroutine>
#include <exception>

namespace scryline {

namespace {

const QString kRestoreFailedText =
    QStringLiteral("Scryline could not restore your session. Try again when the service is available.");
const QString kRestoreInterruptedText = QStringLiteral("Session restoration was interrupted. Retry to continue.");
const QString kStoreUpdateFailedText = QStringLiteral("Scryline could not update its keyring session.");
const QString kExpiredNotRemovedText =
    QStringLiteral("Your session expired, but Scryline could not remove it from the keyring.");
const QString kRevokedNotRemovedText =
    QStringLiteral("Your session was revoked, but Scryline could not remove it from the keyring.");
const QString kExpiredRecordNotRemovedText =
    QStringLiteral("Scryline could not remove the expired session from the keyring.");
const QString kSignOutNotRemovedText = QStringLiteral(
    "Scryline cleared private app state, but could not remove the saved keyring session. Check keyring access.");
const QString kRevocationUnconfirmedText = QStringLiteral(
    "Signed out on this computer. Server revocation could not be confirmed; it will expire automatically.");

bool isExpiredSession(const std::exception_ptr &error)
{
    return AuthenticationFailures::is(error, AuthenticationError::expiredSession);
}

using AuthenticationFailures::isCancellation;

// Strictly more than `seconds` lie between `now` and `instant`.
bool lastsLongerThan(const QDateTime &instant, const QDateTime &now, double seconds)
{
    return instant.isValid() && double(now.msecsTo(instant)) > seconds * 1000.0;
}

} // namespace

namespace detail {

// One token refresh that every caller waits for. The request runs as its own task:
// a caller that gives up drops only its own result. Waiters are resumed through the
// event loop, never inside the code that finished or cancelled the request, so a
// local session end that cancels it completes before any waiter runs.
struct SharedRefresh {
    CancelToken cancel;
    bool finished = false;
    std::optional<AuthCredentials> value;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;

    void finish()
    {
        finished = true;
        std::vector<std::coroutine_handle<>> ready = std::move(waiters);
        waiters.clear();
        if (ready.empty())
            return;
        auto resumeAll = [ready] {
            for (std::coroutine_handle<> handle : ready)
                handle.resume();
        };
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, resumeAll, Qt::QueuedConnection);
        else
            resumeAll();
    }
};

} // namespace detail

namespace {

class SharedRefreshAwaiter {
public:
    explicit SharedRefreshAwaiter(std::shared_ptr<detail::SharedRefresh> refresh) : m_refresh(std::move(refresh)) {}

    bool await_ready() const noexcept { return m_refresh->finished; }
    void await_suspend(std::coroutine_handle<> handle) { m_refresh->waiters.push_back(handle); }
    AuthCredentials await_resume()
    {
        if (m_refresh->error)
            std::rethrow_exception(m_refresh->error);
        return *m_refresh->value;
    }

private:
    std::shared_ptr<detail::SharedRefresh> m_refresh;
};

// The request of a shared refresh. Holds the service, never the coordinator.
QCoro::Task<void> runRefresh(std::shared_ptr<AuthServing> service, QString refreshToken, QUuid operationID,
    std::shared_ptr<detail::SharedRefresh> refresh)
{
    try {
        QCoro::Task<AuthCredentials> request = service->refresh(refreshToken, operationID, refresh->cancel);
        AuthCredentials credentials = co_await std::move(request);
        refresh->value = std::move(credentials);
    } catch (...) {
        refresh->error = std::current_exception();
    }
    refresh->finish();
}

#if SCRYLINE_TESTING_HOOKS
// Placeholder tokens of a seeded user; they never expire and reach no real service.
const QString kTestingAccessToken = QStringLiteral("scryline-test-access-0");
const QString kTestingRefreshToken = QStringLiteral("scryline-test-refresh-0");

QDateTime distantFuture()
{
    return QDateTime(QDate(4001, 1, 1), QTime(0, 0), Qt::UTC);
}
#endif

} // namespace

AuthenticationCoordinator::AuthenticationCoordinator(std::shared_ptr<AuthServing> service,
    std::shared_ptr<CredentialStoring> credentialStore, std::shared_ptr<WebAuthenticating> webAuthenticator,
    std::shared_ptr<DeviceIdentifying> deviceIdentity, std::shared_ptr<HandleAvailabilityChecker> handleChecker,
    Clock &clock, bool initiallySignedOut
#if SCRYLINE_TESTING_HOOKS
    ,
    AuthenticationTestingSeeds seeds
#endif
    )
    : m_service(std::move(service))
    , m_credentialStore(std::move(credentialStore))
    , m_webAuthenticator(std::move(webAuthenticator))
    , m_deviceIdentity(std::move(deviceIdentity))
    , m_handleChecker(handleChecker ? std::move(handleChecker)
                                    : std::make_shared<HandleAvailabilityChecker>(
                                          HandleAvailabilityChecker::defaultDebounce, clock))
    , m_clock(clock)
{
    Q_ASSERT(m_service && m_credentialStore && m_webAuthenticator && m_deviceIdentity);
    m_state = initiallySignedOut ? AuthenticationState::signedOut() : AuthenticationState::restoring();

#if SCRYLINE_TESTING_HOOKS
    m_isTestingSeeded = seeds.user || seeds.credentials || seeds.devices || seeds.handle || seeds.takeover;

    if (seeds.enabledProviders)
        m_providerAvailability = ProviderAvailability::available(*seeds.enabledProviders);
    else if (seeds.user || seeds.credentials || seeds.takeover)
        m_providerAvailability =
            ProviderAvailability::available({AuthProvider::google, AuthProvider::facebook, AuthProvider::github});

    std::optional<UserSummary> seededUser = seeds.user;
    if (seededUser && seeds.handle)
        seededUser->handle = *seeds.handle;

    if (seeds.takeover) {
        m_state = AuthenticationState::deviceTakeover(*seeds.takeover);
        m_stateHold = m_takeoverHold = ++m_stateHolds;
        m_devicesState = DeviceListState::idle;
    } else if (seeds.credentials) {
        m_credentials = seeds.credentials;
        m_state = AuthenticationState::signedIn(seeds.credentials->user);
    } else if (seededUser) {
        m_credentials = AuthCredentials{kTestingAccessToken, kTestingRefreshToken, QStringLiteral("Bearer"),
            distantFuture(), distantFuture(), *seededUser};
        m_state = AuthenticationState::signedIn(*seededUser);
    }

    if (seeds.devices) {
        m_devices = *seeds.devices;
        m_devicesState = seeds.deviceListState.value_or(DeviceListState::loaded);
    } else if (!seeds.takeover && seeds.deviceListState) {
        m_devicesState = *seeds.deviceListState;
    }
#endif
}

AuthenticationCoordinator::~AuthenticationCoordinator() = default;

// MARK: Local session end

void AuthenticationCoordinator::clearLocalSession()
{
    ++m_generation; // unsigned: wraps at its largest value
    dropRefresh();
    m_webAuthenticator->cancel();
    // The ended session's sign-in, wherever it waits, no longer holds back a new one.
    setWebSignInRun(std::nullopt);

    std::exception_ptr storeError;
    try {
        m_credentialStore->clear();
    } catch (...) {
        storeError = std::current_exception();
    }

    m_credentials.reset();
    m_storedSession.reset();
    m_pendingDeletionProof.reset();
    setDeletionRetryAvailable(false);

    for (std::optional<CancelToken> *task :
         {&m_handleCheckTask, &m_handleStatusTask, &m_displayNameStatusTask, &m_takeoverExpiryTask}) {
        if (*task) {
            (*task)->cancel();
            task->reset();
        }
    }

    setDevices({});
    setDevicesState(DeviceListState::idle);
    setDeviceActionInFlight(std::nullopt);
    setTakeoverInFlight(false);
    setHandleState(ProfileFieldState::idle());
    setDisplayNameState(ProfileFieldState::idle());
    m_handleFilterRequested = false;

    // The checker forgets the old account's handle filter once the current work,
    // the caller's included, has finished.
    QObject *context = QCoreApplication::instance() ? static_cast<QObject *>(QCoreApplication::instance()) : this;
    QMetaObject::invokeMethod(
        context, [checker = m_handleChecker] { checker->adopt(std::optional<HandleFilterSnapshot>{}); },
        Qt::QueuedConnection);

    endStateHolds(AuthenticationState::signedOut());
    if (onSessionCleared)
        onSessionCleared();

    if (storeError)
        std::rethrow_exception(storeError);
}

void AuthenticationCoordinator::endExpiredSession()
{
    try {
        clearLocalSession();
    } catch (...) {
        setErrorMessage(kExpiredNotRemovedText);
        setState(AuthenticationState::failed(kExpiredNotRemovedText));
        throw;
    }
    throw AuthenticationError(AuthenticationError::expiredSession);
}

void AuthenticationCoordinator::dropRefresh()
{
    if (m_refreshTask) {
        m_refreshTask->cancel.cancel();
        m_refreshTask.reset();
    }
    m_refreshTaskID.reset();
}

void AuthenticationCoordinator::forgetRefresh(const QUuid &taskID)
{
    if (m_refreshTaskID == taskID) {
        m_refreshTask.reset();
        m_refreshTaskID.reset();
    }
}

bool AuthenticationCoordinator::handleUnauthorized()
{
    try {
        clearLocalSession();
        return true;
    } catch (...) {
        setErrorMessage(kRevokedNotRemovedText);
        setState(AuthenticationState::failed(kRevokedNotRemovedText));
        return false;
    }
}

void AuthenticationCoordinator::signOutLocallyAfterEviction()
{
    try {
        clearLocalSession();
    } catch (...) {
        // The eviction text below is what the user needs to see either way.
    }
    setErrorMessage(AuthenticationError(AuthenticationError::deviceEvicted).errorDescription());
}

std::optional<DeviceRegistration> AuthenticationCoordinator::deviceRegistration()
{
    try {
        return m_deviceIdentity->registration();
    } catch (...) {
        logError(ScrylineLog::lifecycle(),
            QStringLiteral("Device identity unavailable; completing the login without registering this computer"));
        return std::nullopt;
    }
}

// MARK: Restore and sign-out

QCoro::Task<void> AuthenticationCoordinator::restore()
{
    if (m_state.kind() != AuthenticationState::Case::restoring)
        co_return;
    QPointer<AuthenticationCoordinator> self(this);

    std::exception_ptr error;
    std::optional<StoredSession> record;
    try {
        record = m_credentialStore->load();
    } catch (...) {
        error = std::current_exception();
    }

    if (!error) {
        if (!record || !(record->refreshExpiresAt > m_clock.currentDateTime())) {
            try {
                m_credentialStore->clear();
                setState(AuthenticationState::signedOut());
            } catch (...) {
                setState(AuthenticationState::failed(kExpiredRecordNotRemovedText));
            }
            co_return;
        }
        m_storedSession = record;
        try {
            QCoro::Task<QString> token = validAccessToken(defaultMinimumValidity);
            co_await std::move(token);
            co_return;
        } catch (...) {
            error = std::current_exception();
        }
        if (!self)
            co_return;
    }

    if (isExpiredSession(error)) {
        try {
            clearLocalSession();
        } catch (...) {
            setState(AuthenticationState::failed(kExpiredRecordNotRemovedText));
        }
    } else if (m_credentials) {
        setState(AuthenticationState::signedIn(m_credentials->user));
    } else {
        setState(AuthenticationState::restoreFailed(kRestoreFailedText));
    }
}

QCoro::Task<void> AuthenticationCoordinator::retryRestore()
{
    if (m_state.kind() != AuthenticationState::Case::restoreFailed || !m_storedSession)
        co_return;
    QPointer<AuthenticationCoordinator> self(this);
    const quint64 generation = m_generation;
    setState(AuthenticationState::restoring());

    std::exception_ptr error;
    try {
        QCoro::Task<QString> token = validAccessToken(defaultMinimumValidity);
        co_await std::move(token);
        co_return;
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    // A refused or expired token has already ended the session inside the refresh.
    if (isExpiredSession(error))
        setState(AuthenticationState::signedOut());
    // The session ended meanwhile without the keyring giving up its record, or by a
    // sign-out: that end has said how things stand, and no copy is left to retry with.
    else if (m_generation != generation)
        co_return;
    else
        setState(AuthenticationState::restoreFailed(kRestoreFailedText));
}

QCoro::Task<void> AuthenticationCoordinator::signOut()
{
    std::optional<QString> refreshToken;
    if (m_storedSession)
        refreshToken = m_storedSession->refreshToken;
    else if (m_credentials)
        refreshToken = m_credentials->refreshToken;

    ++m_generation;
    dropRefresh();
    m_webAuthenticator->cancel();
    endStateHolds(AuthenticationState::signingOut());

    // The session ends on this computer before any traffic: a sign-out never waits
    // for the network to take effect.
    bool storeCleared = true;
    try {
        clearLocalSession();
    } catch (...) {
        storeCleared = false;
        setErrorMessage(kSignOutNotRemovedText);
        setState(AuthenticationState::failed(kSignOutNotRemovedText));
    }

    bool revoked = true;
    if (refreshToken) {
        QPointer<AuthenticationCoordinator> self(this);
        // The request holds the service and its own copy of the token, so it runs to
        // its end even when the coordinator goes away meanwhile.
        std::shared_ptr<AuthServing> service = m_service;
        try {
            QCoro::Task<void> revocation = service->revoke(*refreshToken);
            co_await std::move(revocation);
        } catch (...) {
            revoked = false;
        }
        if (!self)
            co_return;
    }
    if (storeCleared)
        setErrorMessage(revoked ? std::nullopt : std::optional<QString>(kRevocationUnconfirmedText));
}

// MARK: Access tokens

QCoro::Task<QString> AuthenticationCoordinator::validAccessToken(double minimumValidity, CancelToken token)
{
    const QDateTime now = m_clock.currentDateTime();

    if (m_credentials && lastsLongerThan(m_credentials->accessExpiresAt, now, minimumValidity)) {
        setState(AuthenticationState::signedIn(m_credentials->user));
        // A copy: QCoro's co_return moves from a non-const lvalue, which would empty
        // the token held in memory.
        const QString held = m_credentials->accessToken;
        co_return held;
    }

    if (m_refreshTask) {
        SharedRefreshAwaiter joining(m_refreshTask);
        const AuthCredentials shared = co_await std::move(joining);
        co_return shared.accessToken;
    }

    std::optional<QString> refreshToken;
    std::optional<QDateTime> refreshExpiresAt;
    if (m_storedSession) {
        refreshToken = m_storedSession->refreshToken;
        refreshExpiresAt = m_storedSession->refreshExpiresAt;
    } else if (m_credentials) {
        refreshToken = m_credentials->refreshToken;
        refreshExpiresAt = m_credentials->refreshExpiresAt;
    }
    if (!refreshToken)
        throw AuthenticationError(AuthenticationError::expiredSession);
    if (!refreshExpiresAt || !refreshExpiresAt->isValid() || !(*refreshExpiresAt > now)) {
        // A session that can no longer be refreshed is over: ending it here keeps the
        // account from showing as signed in while every request asks for a sign-in.
        endExpiredSession();
    }

    // Shown as `refreshing` unless a login or a takeover already shows its own work;
    // the refresh then runs without a say over the state.
    const std::optional<StateHold> hold = holdStateIfFree(AuthenticationState::refreshing());
    const quint64 generation = m_generation;
    const QUuid operationID = m_storedSession && m_storedSession->pendingRefreshOperationID
        ? *m_storedSession->pendingRefreshOperationID
        : QUuid::createUuid();

    // The record names the operation before the request leaves, so a refresh cut
    // short anywhere is repeated with the same token and ID, and the service can
    // answer the repeat with the same tokens.
    const StoredSession pending{*refreshToken, *refreshExpiresAt, operationID};
    try {
        m_credentialStore->save(pending);
    } catch (...) {
        if (m_credentials)
            setState(AuthenticationState::signedIn(m_credentials->user), hold);
        else
            setState(AuthenticationState::failed(kStoreUpdateFailedText), hold);
        throw;
    }
    m_storedSession = pending;

    auto refresh = std::make_shared<detail::SharedRefresh>();
    const QUuid taskID = QUuid::createUuid();
    m_refreshTask = refresh;
    m_refreshTaskID = taskID;
    runRefresh(m_service, *refreshToken, operationID, refresh);

    QPointer<AuthenticationCoordinator> self(this);
    std::optional<AuthCredentials> fresh;
    std::exception_ptr failure;
    try {
        SharedRefreshAwaiter owning(refresh);
        fresh = co_await std::move(owning);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        throw CancellationError{};

    // The session ended, or a sign-in, link or takeover put a newer session in place of
    // the one refreshed here (its record no longer names this refresh).
    auto superseded = [&] { return m_generation != generation || m_storedSession != pending; };
    if (!failure) {
        try {
            if (token.isCancelled() || superseded())
                throw CancellationError{};
            const StoredSession stored{fresh->refreshToken, fresh->refreshExpiresAt, std::nullopt};
            m_credentialStore->save(stored);
            if (superseded())
                throw CancellationError{};
            forgetRefresh(taskID);
            m_storedSession = stored;
            m_credentials = *fresh;
            setState(AuthenticationState::signedIn(fresh->user), hold);
            co_return fresh->accessToken;
        } catch (...) {
            failure = std::current_exception();
        }
    }
    forgetRefresh(taskID);

    if (m_generation != generation)
        std::rethrow_exception(failure);
    if (isCancellation(failure)) {
        if (m_credentials)
            setState(AuthenticationState::signedIn(m_credentials->user), hold);
        else
            setState(AuthenticationState::restoreFailed(kRestoreInterruptedText), hold);
        throw CancellationError{};
    }
    if (isExpiredSession(failure))
        endExpiredSession();
    if (m_credentials)
        setState(AuthenticationState::signedIn(m_credentials->user), hold);
    else
        setState(AuthenticationState::restoreFailed(kRestoreFailedText), hold);
    std::rethrow_exception(failure);
}

// MARK: Published state

AuthenticationCoordinator::StateHold AuthenticationCoordinator::holdState(AuthenticationState held)
{
    const StateHold hold = ++m_stateHolds;
    m_stateHold = hold;
    if (assignIfChanged(m_state, std::move(held)))
        emit stateChanged();
    return hold;
}

std::optional<AuthenticationCoordinator::StateHold> AuthenticationCoordinator::holdStateIfFree(
    AuthenticationState held)
{
    if (m_stateHold)
        return std::nullopt;
    return holdState(std::move(held));
}

void AuthenticationCoordinator::setState(AuthenticationState state, std::optional<StateHold> by)
{
    // A login waiting in the browser, a takeover waiting for the user's decision or a
    // refresh waiting for new tokens is not shown as signed in by an unlink, a saved
    // handle, a device list or a token handed out meanwhile.
    if (m_stateHold && m_stateHold != by)
        return;
    m_stateHold.reset();
    if (assignIfChanged(m_state, std::move(state)))
        emit stateChanged();
}

void AuthenticationCoordinator::endStateHolds(AuthenticationState state)
{
    m_stateHold.reset();
    setState(std::move(state));
}

bool AuthenticationCoordinator::loginHoldsState() const
{
    const AuthenticationState::Case shown = m_state.kind();
    return m_stateHold
        && (shown == AuthenticationState::Case::authorizing || shown == AuthenticationState::Case::deviceTakeover);
}

void AuthenticationCoordinator::showHeldUser(std::optional<StateHold> by)
{
    if (m_credentials)
        setState(AuthenticationState::signedIn(m_credentials->user), by);
}

void AuthenticationCoordinator::setWebSignInRun(std::optional<WebSignInRun> run)
{
    const bool wasCancellable = m_webSignInRun.has_value();
    m_webSignInRun = std::move(run);
    if (m_webSignInRun.has_value() != wasCancellable)
        emit loginCancellableChanged();
}

void AuthenticationCoordinator::setErrorMessage(std::optional<QString> message)
{
    if (assignIfChanged(m_errorMessage, std::move(message)))
        emit errorMessageChanged();
}

void AuthenticationCoordinator::setDeletionRetryAvailable(bool available)
{
    if (assignIfChanged(m_deletionRetryAvailable, available))
        emit deletionRetryAvailableChanged();
}

void AuthenticationCoordinator::setProviderAvailability(ProviderAvailability availability)
{
    if (assignIfChanged(m_providerAvailability, std::move(availability)))
        emit providerAvailabilityChanged();
}

void AuthenticationCoordinator::setDevices(std::vector<LinkedDevice> devices)
{
    if (assignIfChanged(m_devices, std::move(devices)))
        emit devicesChanged();
}

void AuthenticationCoordinator::setDevicesState(DeviceListState state)
{
    if (assignIfChanged(m_devicesState, state))
        emit devicesStateChanged();
}

void AuthenticationCoordinator::setDeviceActionInFlight(std::optional<QString> deviceID)
{
    if (assignIfChanged(m_deviceActionInFlight, std::move(deviceID)))
        emit deviceActionInFlightChanged();
}

void AuthenticationCoordinator::setTakeoverInFlight(bool inFlight)
{
    if (assignIfChanged(m_takeoverInFlight, inFlight))
        emit takeoverInFlightChanged();
}

void AuthenticationCoordinator::setHandleState(ProfileFieldState state)
{
    if (assignIfChanged(m_handleState, std::move(state)))
        emit handleStateChanged();
}

void AuthenticationCoordinator::setDisplayNameState(ProfileFieldState state)
{
    if (assignIfChanged(m_displayNameState, std::move(state)))
        emit displayNameStateChanged();
}

} // namespace scryline
