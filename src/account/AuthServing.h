#pragma once

#include "account/AuthenticationError.h"
#include "account/AuthenticationRecords.h"
#include "account/DeviceIdentity.h"
#include "account/HandleAvailabilityServing.h"
#include "base/Cancellation.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace scryline {

// Scryline's account service as the authentication coordinator sees it: fourteen
// operations, each one exchange with the service. Every operation throws
// AuthenticationError when it fails, and CancellationError when `token` is cancelled
// while it runs; cancellation is never turned into an account error.
//
// The account-management operations from `devices` on have defaults that fail with
// `unavailable` at once and send nothing, so a smaller implementation may leave them
// out.
class AuthServing : public HandleAvailabilityServing {
public:
    // The login providers the service switches on, in its order; may be empty.
    virtual QCoro::Task<std::vector<AuthProvider>> providers(CancelToken token = {}) = 0;
    // Opens a sign-in transaction. No access token when signing in; the current one
    // when linking a further login or signing in again before deletion. The
    // transaction's sign-in page always lies on the service's own origin.
    virtual QCoro::Task<AuthTransaction> createTransaction(AuthProvider provider, AuthIntent intent,
        QString codeChallenge, std::optional<QString> accessToken, CancelToken token = {}) = 0;
    // Completes a transaction with the callback's handoff code and the PKCE verifier.
    // `device` is this computer's registration, or none when it could not be read.
    virtual QCoro::Task<AuthCompletion> complete(QString transactionID, QString handoffCode, QString codeVerifier,
        AuthIntent intent, std::optional<DeviceRegistration> device, CancelToken token = {}) = 0;
    // A new token set. `expiredSession` means the refresh token is no longer accepted;
    // every other failure leaves the session to be tried again.
    virtual QCoro::Task<AuthCredentials> refresh(QString refreshToken, QUuid operationID, CancelToken token = {}) = 0;
    virtual QCoro::Task<void> revoke(QString refreshToken, CancelToken token = {}) = 0;
    virtual QCoro::Task<void> logout(QString accessToken, CancelToken token = {}) = 0;
    virtual QCoro::Task<UserSummary> me(QString accessToken, CancelToken token = {}) = 0;
    // The account after the login was removed; `lastIdentity` when it is the only one.
    virtual QCoro::Task<UserSummary> unlink(AuthProvider provider, QString accessToken, CancelToken token = {}) = 0;
    virtual QCoro::Task<void> deleteAccount(QString accessToken, QString reauthProof, CancelToken token = {}) = 0;

    virtual QCoro::Task<LinkedDeviceList> devices(QString /*accessToken*/, CancelToken /*token*/ = {})
    {
        co_return refuse<LinkedDeviceList>();
    }
    // Moves the account to this computer, authorised by the takeover ticket.
    virtual QCoro::Task<AuthCredentials> takeover(QString /*ticket*/, DeviceRegistration /*device*/,
        CancelToken /*token*/ = {})
    {
        co_return refuse<AuthCredentials>();
    }
    // Absent values are left unchanged.
    virtual QCoro::Task<UserSummary> updateProfile(std::optional<QString> /*handle*/,
        std::optional<QString> /*displayName*/, QString /*accessToken*/, CancelToken /*token*/ = {})
    {
        co_return refuse<UserSummary>();
    }
    QCoro::Task<HandleAvailabilityResult> handleAvailability(QString /*handle*/, QString /*accessToken*/,
        CancelToken /*token*/ = {}) override
    {
        co_return refuse<HandleAvailabilityResult>();
    }
    QCoro::Task<HandleFilterOutcome> handleFilter(std::optional<QString> /*knownVersion*/,
        QString /*accessToken*/, CancelToken /*token*/ = {}) override
    {
        co_return refuse<HandleFilterOutcome>();
    }

private:
    template <typename T>
    [[noreturn]] static T refuse()
    {
        throw AuthenticationError(AuthenticationError::unavailable);
    }
};

} // namespace scryline
