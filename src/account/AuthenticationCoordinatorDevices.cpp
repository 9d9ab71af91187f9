// The account's devices and the move of the account to this computer.

#include "account/AuthenticationCoordinator.h"

#include "account/AuthenticationFailures.h"
#include "base/EnumRaw.h"
#include "base/Log.h"

#include <QPointer>

namespace scryline {

using namespace AuthenticationFailures;

namespace {

// Sleeps until the offered ticket runs out, then reports it unless the offer has
// been dealt with in the meantime. Holds the coordinator weakly.
QCoro::Task<void> waitForTakeoverExpiry(QPointer<AuthenticationCoordinator> coordinator, Clock &clock,
    Duration delay, CancelToken task, std::function<void()> expire)
{
    try {
        QCoro::Task<void> sleeping = clock.sleep(delay, task);
        co_await std::move(sleeping);
    } catch (const CancellationError &) {
    }
    if (coordinator && !task.isCancelled())
        expire();
}

} // namespace

void AuthenticationCoordinator::enterTakeover(const DeviceTakeoverRequired &required, AuthProvider provider,
    quint64 generation)
{
    const DeviceTakeoverContext context{required.takeoverTicket, required.expiresAt, provider, required.currentDevice};
    setDevices({});
    setDevicesState(DeviceListState::idle);
    setErrorMessage(std::nullopt);
    // The offer holds the state until the user has decided or it has expired.
    m_takeoverHold = holdState(AuthenticationState::deviceTakeover(context));
    scheduleTakeoverExpiry(required.expiresAt, generation);
    logDefault(ScrylineLog::lifecycle(), QStringLiteral("Login needs a device takeover; kind=")
                                             + rawValue(required.currentDevice.kind));
}

void AuthenticationCoordinator::scheduleTakeoverExpiry(const QDateTime &at, quint64 generation)
{
    if (m_takeoverExpiryTask)
        m_takeoverExpiryTask->cancel();
    const CancelToken task;
    m_takeoverExpiryTask = task;
    QPointer<AuthenticationCoordinator> self(this);
    auto expire = [self, task, generation] {
        if (self && !task.isCancelled() && self->m_generation == generation)
            self->takeoverExpiryReached();
    };
    const qint64 remaining = std::max<qint64>(m_clock.currentDateTime().msecsTo(at), 0);
    if (remaining == 0) {
        // Already past: on the next turn of the event loop, never inside this call.
        QMetaObject::invokeMethod(this, expire, Qt::QueuedConnection);
        return;
    }
    waitForTakeoverExpiry(self, m_clock, std::chrono::milliseconds(remaining), task, expire);
}

void AuthenticationCoordinator::takeoverExpiryReached()
{
    // A confirmation waiting for the service decides first: the offer must not read as
    // closed and then sign in.
    if (m_takeoverInFlight) {
        if (m_deferredTakeoverEnd == DeferredTakeoverEnd::none)
            m_deferredTakeoverEnd = DeferredTakeoverEnd::expire;
        return;
    }
    expireTakeover();
}

void AuthenticationCoordinator::expireTakeover()
{
    if (m_state.takeoverContext())
        finishTakeover(takeoverExpiredMessage);
}

void AuthenticationCoordinator::finishTakeover(std::optional<QString> message)
{
    if (m_takeoverExpiryTask) {
        m_takeoverExpiryTask->cancel();
        m_takeoverExpiryTask.reset();
    }
    m_deferredTakeoverEnd = DeferredTakeoverEnd::none;
    setDevices({});
    setDevicesState(DeviceListState::idle);
    setDeviceActionInFlight(std::nullopt);
    setTakeoverInFlight(false);
    setState(AuthenticationState::signedOut(), m_takeoverHold);
    setErrorMessage(std::move(message));
}

void AuthenticationCoordinator::cancelTakeover()
{
    if (!m_state.takeoverContext())
        return;
    if (m_takeoverInFlight) {
        if (m_deferredTakeoverEnd == DeferredTakeoverEnd::none)
            m_deferredTakeoverEnd = DeferredTakeoverEnd::cancel;
        return;
    }
    finishTakeover(std::nullopt);
}

QCoro::Task<void> AuthenticationCoordinator::confirmTakeover()
{
    if (m_takeoverInFlight)
        co_return;
    const std::optional<DeviceTakeoverContext> context = m_state.takeoverContext();
    if (!context || !(context->expiresAt > m_clock.currentDateTime())) {
        expireTakeover();
        co_return;
    }
    const std::optional<DeviceRegistration> registration = deviceRegistration();
    if (!registration || !registration->isComplete()) {
        finishTakeover(AuthenticationError(AuthenticationError::deviceRequired).errorDescription());
        co_return;
    }

    QPointer<AuthenticationCoordinator> self(this);
    const quint64 generation = m_generation;
    m_deferredTakeoverEnd = DeferredTakeoverEnd::none;
    setTakeoverInFlight(true);
    std::shared_ptr<AuthServing> service = m_service;
    std::exception_ptr failure;
    try {
        QCoro::Task<AuthCredentials> moving = service->takeover(context->ticket, *registration);
        const AuthCredentials fresh = co_await std::move(moving);
        if (!self || m_generation != generation)
            co_return;
        const StoredSession record{fresh.refreshToken, fresh.refreshExpiresAt, std::nullopt};
        m_credentialStore->save(record);
        m_credentials = fresh;
        m_storedSession = record;
        if (m_takeoverExpiryTask) {
            m_takeoverExpiryTask->cancel();
            m_takeoverExpiryTask.reset();
        }
        m_deferredTakeoverEnd = DeferredTakeoverEnd::none;
        setTakeoverInFlight(false);
        setErrorMessage(std::nullopt);
        setState(AuthenticationState::signedIn(fresh.user), m_takeoverHold);
        logDefault(ScrylineLog::lifecycle(),
            QStringLiteral("Device takeover confirmed; this computer now holds the account"));
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // After a session end the offer is gone and its flags were reset there.
    if (!self || m_generation != generation)
        co_return;
    setTakeoverInFlight(false);
    const DeferredTakeoverEnd deferred = std::exchange(m_deferredTakeoverEnd, DeferredTakeoverEnd::none);
    if (deferred == DeferredTakeoverEnd::cancel) {
        if (m_state.takeoverContext())
            finishTakeover(std::nullopt);
        co_return;
    }
    if (is(failure, AuthenticationError::expiredSession)) {
        expireTakeover();
        co_return;
    }
    if (isCancellation(failure)) {
        // The offer stays open as it was, unless its time ran out meanwhile.
        if (deferred == DeferredTakeoverEnd::expire)
            expireTakeover();
        co_return;
    }
    // The service's own failure says more than the expiry that fell while it decided.
    finishTakeover(userFacingText(failure));
}

QCoro::Task<void> AuthenticationCoordinator::loadDevices(bool force, CancelToken token)
{
    if (!m_state.isSignedIn())
        co_return;
    if (!force && m_devicesState == DeviceListState::loaded)
        co_return;
    QPointer<AuthenticationCoordinator> self(this);
    const quint64 generation = m_generation;
    setDevicesState(DeviceListState::loading);
    std::shared_ptr<AuthServing> service = m_service;
    std::exception_ptr failure;
    try {
        // The token is the session's, not the caller's: a refresh it starts takes the
        // signed-in view away, and cancelling the load with that view must not throw
        // the new tokens away (the view would come back and ask again, endlessly).
        QCoro::Task<QString> fetching = validAccessToken(defaultMinimumValidity);
        const QString accessToken = co_await std::move(fetching);
        if (!self || m_generation != generation)
            co_return;
        token.throwIfCancelled();
        QCoro::Task<LinkedDeviceList> listing = service->devices(accessToken, token);
        const LinkedDeviceList list = co_await std::move(listing);
        if (!self || m_generation != generation || !m_credentials)
            co_return;
        adopt(list);
        showHeldUser();
        logInfo(ScrylineLog::lifecycle(),
            QStringLiteral("Device list loaded; count=%1").arg(qsizetype(list.devices.size())));
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // A cancelled load leaves the list `loading`; the next load, forced or not, runs.
    if (!self || isCancellation(failure) || m_generation != generation)
        co_return;
    setDevicesState(DeviceListState::unavailable);
    showHeldUser();
}

void AuthenticationCoordinator::adopt(const LinkedDeviceList &list)
{
    setDevices(list.devices);
    setDevicesState(DeviceListState::loaded);
}

void AuthenticationCoordinator::adopt(const UserSummary &user)
{
    m_credentials = m_credentials->withUser(user);
    setState(AuthenticationState::signedIn(user));
    setErrorMessage(std::nullopt);
}

} // namespace scryline
