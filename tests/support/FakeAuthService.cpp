/*
 * Plays the account service from queued replies. Each operation takes the same path: record()
 * appends the call, the operation fills in its arguments, wait() checks the token and spends the
 * latency, and take() uses up a queued reply or returns the fallback. Recording precedes the first
 * suspension, so a call that is then cancelled or fails still shows in `calls`. Replies are picked
 * after the wait, so one queued meanwhile still counts.
 */
#include "support/FakeAuthService.h"

#include <algorithm>

namespace scryline::test {

namespace {

// The next queued reply, or `fallback` when none is queued; a queued error is thrown.
template <typename T>
T take(std::deque<FakeAuthService::Reply<T>> &replies, T fallback)
{
    if (replies.empty())
        return fallback;
    // The reply leaves the queue before the check for an error, so a queued error fails one call
    // and the next call moves on.
    FakeAuthService::Reply<T> reply = std::move(replies.front());
    replies.pop_front();
    if (const auto *error = std::get_if<AuthenticationError::Case>(&reply))
        throw AuthenticationError(*error);
    return std::get<T>(std::move(reply));
}

} // namespace

// Only a reference to the clock is kept, so the clock must outlive this object, and this object
// any operation still waiting, which reads its members on resuming.
FakeAuthService::FakeAuthService(Clock &clock) : m_clock(clock) {}

std::vector<FakeAuthService::Call> FakeAuthService::callsOf(Operation operation) const
{
    // Holds copies, so the result stays valid when later calls make `calls` reallocate, but does
    // not show them.
    std::vector<Call> result;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(result),
        [operation](const Call &call) { return call.operation == operation; });
    return result;
}

QDateTime FakeAuthService::inSeconds(qint64 seconds) const
{
    return m_clock.currentDateTime().addSecs(seconds);
}

AuthCredentials FakeAuthService::credentials() const
{
    // Read when the answer is built, after the caller's wait: a first refresh() alone gives
    // access-1 and refresh-1, but access-2 if another call was recorded while it waited.
    const QString serial = QString::number(calls.size());
    return AuthCredentials{QStringLiteral("access-") + serial, QStringLiteral("refresh-") + serial,
        QStringLiteral("Bearer"), inSeconds(15 * 60), inSeconds(30 * 24 * 3600), user};
}

FakeAuthService::Call &FakeAuthService::record(Operation operation, const CancelToken &token)
{
    Call call;
    call.operation = operation;
    call.token = token;
    calls.push_back(std::move(call));
    // The reference may dangle once a later call makes the vector grow, so callers fill in their
    // arguments before their first co_await and leave it alone afterwards.
    return calls.back();
}

QCoro::Task<void> FakeAuthService::wait(CancelToken token)
{
    // A token cancelled beforehand throws even with no latency and even with `answersWhenStopped`,
    // which only keeps a cancellation from cutting the sleep short.
    token.throwIfCancelled();
    // Named, not a temporary: GCC 12 destroys a temporary inside a co_await expression twice.
    const CancelToken stoppedBy = answersWhenStopped ? CancelToken{} : token;
    if (latency > Duration::zero())
        co_await m_clock.sleep(latency, stoppedBy);
}

QCoro::Task<std::vector<AuthProvider>> FakeAuthService::providers(CancelToken token)
{
    record(Operation::providers, token);
    co_await wait(token);
    co_return take(providersReplies, std::vector<AuthProvider>{AuthProvider::google, AuthProvider::facebook,
                                         AuthProvider::github});
}

QCoro::Task<AuthTransaction> FakeAuthService::createTransaction(AuthProvider provider, AuthIntent intent,
    QString codeChallenge, std::optional<QString> accessToken, CancelToken token)
{
    Call &call = record(Operation::createTransaction, token);
    call.provider = provider;
    call.intent = intent;
    call.codeChallenge = codeChallenge;
    call.bearer = accessToken;
    // Fixed before the wait, unlike the number in credentials(), so calls recorded meanwhile do
    // not change it; tx-1 if this is the first call of all.
    const QString id = QStringLiteral("tx-%1").arg(calls.size());
    co_await wait(token);
    AuthTransaction fallback{id, QUrl(QStringLiteral("http://127.0.0.1:8787/v1/auth/authorize?transaction_id=") + id),
        inSeconds(600)};
    co_return take(transactionReplies, std::move(fallback));
}

QCoro::Task<AuthCompletion> FakeAuthService::complete(QString transactionID, QString handoffCode,
    QString codeVerifier, AuthIntent intent, std::optional<DeviceRegistration> device, CancelToken token)
{
    Call &call = record(Operation::complete, token);
    call.transactionID = transactionID;
    call.handoffCode = handoffCode;
    call.codeVerifier = codeVerifier;
    call.intent = intent;
    call.device = device;
    co_await wait(token);
    // The intent picks only the fallback; a queued reply is returned whatever the intent. Both
    // branches are wrapped as AuthCompletion to give the conditional one type.
    AuthCompletion fallback = intent == AuthIntent::deleteReauth
        ? AuthCompletion(DeleteReauthentication{QStringLiteral("proof-%1").arg(calls.size()), inSeconds(300)})
        : AuthCompletion(credentials());
    co_return take(completionReplies, std::move(fallback));
}

QCoro::Task<AuthCredentials> FakeAuthService::refresh(QString refreshToken, QUuid operationID, CancelToken token)
{
    Call &call = record(Operation::refresh, token);
    call.refreshToken = refreshToken;
    call.operationID = operationID;
    co_await wait(token);
    co_return take(refreshReplies, credentials());
}

QCoro::Task<void> FakeAuthService::revoke(QString refreshToken, CancelToken token)
{
    record(Operation::revoke, token).refreshToken = refreshToken;
    co_await wait(token);
    // The value is dropped, but the call is still needed: it uses up the queued reply and throws a
    // queued error.
    take(revokeReplies, Done{});
}

QCoro::Task<void> FakeAuthService::logout(QString accessToken, CancelToken token)
{
    record(Operation::logout, token).bearer = accessToken;
    co_await wait(token);
    take(logoutReplies, Done{});
}

QCoro::Task<UserSummary> FakeAuthService::me(QString accessToken, CancelToken token)
{
    record(Operation::me, token).bearer = accessToken;
    co_await wait(token);
    co_return take(meReplies, user);
}

QCoro::Task<UserSummary> FakeAuthService::unlink(AuthProvider provider, QString accessToken, CancelToken token)
{
    Call &call = record(Operation::unlink, token);
    call.provider = provider;
    call.bearer = accessToken;
    co_await wait(token);
    // Changes a copy: with only github linked, unlinking it answers with no provider, while `user`
    // and a later default me() still have github.
    UserSummary fallback = user;
    std::erase(fallback.linkedProviders, provider);
    co_return take(unlinkReplies, std::move(fallback));
}

QCoro::Task<void> FakeAuthService::deleteAccount(QString accessToken, QString reauthProof, CancelToken token)
{
    Call &call = record(Operation::deleteAccount, token);
    call.bearer = accessToken;
    call.reauthProof = reauthProof;
    co_await wait(token);
    take(deleteAccountReplies, Done{});
}

QCoro::Task<LinkedDeviceList> FakeAuthService::devices(QString accessToken, CancelToken token)
{
    record(Operation::devices, token).bearer = accessToken;
    co_await wait(token);
    LinkedDeviceList fallback{{LinkedDevice{QStringLiteral("0123456789abcdef"), QStringLiteral("This computer"),
        DeviceKind::laptop, QStringLiteral("Debian GNU/Linux 12"), true, std::nullopt, inSeconds(-86400)}}};
    co_return take(devicesReplies, std::move(fallback));
}

QCoro::Task<AuthCredentials> FakeAuthService::takeover(QString ticket, DeviceRegistration device, CancelToken token)
{
    Call &call = record(Operation::takeover, token);
    call.bearer = ticket;
    call.device = device;
    co_await wait(token);
    co_return take(takeoverReplies, credentials());
}

QCoro::Task<UserSummary> FakeAuthService::updateProfile(std::optional<QString> handle,
    std::optional<QString> displayName, QString accessToken, CancelToken token)
{
    Call &call = record(Operation::updateProfile, token);
    call.handle = handle;
    call.displayName = displayName;
    call.bearer = accessToken;
    co_await wait(token);
    // An absent argument keeps the user's value, while a present but empty string replaces it;
    // `user` itself stays as it is.
    UserSummary fallback = user;
    fallback.handle = handle.value_or(fallback.handle);
    fallback.displayName = displayName.value_or(fallback.displayName);
    co_return take(profileReplies, std::move(fallback));
}

QCoro::Task<HandleAvailabilityResult> FakeAuthService::handleAvailability(QString handle, QString accessToken,
    CancelToken token)
{
    Call &call = record(Operation::handleAvailability, token);
    call.handle = handle;
    call.bearer = accessToken;
    co_await wait(token);
    co_return take(availabilityReplies, HandleAvailabilityResult{handle, true, std::nullopt});
}

QCoro::Task<HandleFilterOutcome> FakeAuthService::handleFilter(std::optional<QString> knownVersion,
    QString accessToken, CancelToken token)
{
    Call &call = record(Operation::handleFilter, token);
    call.knownVersion = knownVersion;
    call.bearer = accessToken;
    co_await wait(token);
    // The default is the unavailable outcome whatever `knownVersion` says, so a test that needs
    // another one has to queue it.
    co_return take(filterReplies, HandleFilterOutcome::unavailable());
}

} // namespace scryline::test
