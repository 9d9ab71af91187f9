#pragma once

#include "account/AuthServing.h"
#include "base/Clock.h"

#include <deque>
#include <variant>
#include <vector>

namespace scryline::test {

// The account service as the authentication coordinator sees it, scripted per
// operation. Every call is recorded first; it then waits `latency` on the clock
// (cancellable by its token unless `answersWhenStopped`; at once when zero), and
// answers with the next queued reply of its operation, or, with none queued, with a
// plausible success built from `user`. A reply is a value or the AuthenticationError
// case to throw.
class FakeAuthService final : public AuthServing {
public:
    enum class Operation {
        providers,
        createTransaction,
        complete,
        refresh,
        revoke,
        logout,
        me,
        unlink,
        deleteAccount,
        devices,
        takeover,
        updateProfile,
        handleAvailability,
        handleFilter,
    };

    // One call with the arguments its operation takes; the others stay absent.
    struct Call {
        Operation operation;
        std::optional<QString> bearer; // the access token, or the ticket of a takeover
        std::optional<QString> refreshToken;
        std::optional<AuthProvider> provider;
        std::optional<AuthIntent> intent;
        std::optional<QString> codeChallenge;
        std::optional<QString> transactionID;
        std::optional<QString> handoffCode;
        std::optional<QString> codeVerifier;
        std::optional<DeviceRegistration> device;
        std::optional<QUuid> operationID;
        std::optional<QString> reauthProof;
        std::optional<QString> handle;
        std::optional<QString> displayName;
        std::optional<QString> knownVersion;
        CancelToken token;
    };

    template <typename T>
    using Reply = std::variant<T, AuthenticationError::Case>;
    using Done = std::monostate; // the success of an operation without a result

    explicit FakeAuthService(Clock &clock = Clock::system());

    std::vector<Call> calls;
    // The calls of one operation, in order.
    std::vector<Call> callsOf(Operation operation) const;

    Duration latency{};
    // A request stopped by its caller's token still answers after `latency`, as one
    // that has already reached the service does; the caller must drop that answer.
    bool answersWhenStopped = false;
    // The signed-in user that default answers carry and change.
    UserSummary user{QStringLiteral("Ada Lovelace"), QStringLiteral("ada@example.com"), {AuthProvider::github},
        QStringLiteral("ada")};

    std::deque<Reply<std::vector<AuthProvider>>> providersReplies;
    std::deque<Reply<AuthTransaction>> transactionReplies;
    std::deque<Reply<AuthCompletion>> completionReplies;
    std::deque<Reply<AuthCredentials>> refreshReplies;
    std::deque<Reply<Done>> revokeReplies;
    std::deque<Reply<Done>> logoutReplies;
    std::deque<Reply<UserSummary>> meReplies;
    std::deque<Reply<UserSummary>> unlinkReplies;
    std::deque<Reply<Done>> deleteAccountReplies;
    std::deque<Reply<LinkedDeviceList>> devicesReplies;
    std::deque<Reply<AuthCredentials>> takeoverReplies;
    std::deque<Reply<UserSummary>> profileReplies;
    std::deque<Reply<HandleAvailabilityResult>> availabilityReplies;
    std::deque<Reply<HandleFilterOutcome>> filterReplies;

    // A fresh token set for `user`, numbered by the calls made so far.
    AuthCredentials credentials() const;

    QCoro::Task<std::vector<AuthProvider>> providers(CancelToken token = {}) override;
    QCoro::Task<AuthTransaction> createTransaction(AuthProvider provider, AuthIntent intent, QString codeChallenge,
        std::optional<QString> accessToken, CancelToken token = {}) override;
    QCoro::Task<AuthCompletion> complete(QString transactionID, QString handoffCode, QString codeVerifier,
        AuthIntent intent, std::optional<DeviceRegistration> device, CancelToken token = {}) override;
    QCoro::Task<AuthCredentials> refresh(QString refreshToken, QUuid operationID, CancelToken token = {}) override;
    QCoro::Task<void> revoke(QString refreshToken, CancelToken token = {}) override;
    QCoro::Task<void> logout(QString accessToken, CancelToken token = {}) override;
    QCoro::Task<UserSummary> me(QString accessToken, CancelToken token = {}) override;
    QCoro::Task<UserSummary> unlink(AuthProvider provider, QString accessToken, CancelToken token = {}) override;
    QCoro::Task<void> deleteAccount(QString accessToken, QString reauthProof, CancelToken token = {}) override;
    QCoro::Task<LinkedDeviceList> devices(QString accessToken, CancelToken token = {}) override;
    QCoro::Task<AuthCredentials> takeover(QString ticket, DeviceRegistration device, CancelToken token = {}) override;
    QCoro::Task<UserSummary> updateProfile(std::optional<QString> handle, std::optional<QString> displayName,
        QString accessToken, CancelToken token = {}) override;
    QCoro::Task<HandleAvailabilityResult> handleAvailability(QString handle, QString accessToken,
        CancelToken token = {}) override;
    QCoro::Task<HandleFilterOutcome> handleFilter(std::optional<QString> knownVersion, QString accessToken,
        CancelToken token = {}) override;

private:
    Call &record(Operation operation, const CancelToken &token);
    QCoro::Task<void> wait(CancelToken token);
    // `seconds` from now on the clock's calendar.
    QDateTime inSeconds(qint64 seconds) const;

    Clock &m_clock;
};

} // namespace scryline::test
