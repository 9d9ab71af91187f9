#pragma once

#include "account/AuthServing.h"
#include "account/HandleAvailability.h"
#include "service/EphemeralHttpSession.h"

#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

namespace scryline {

// The production AuthServing: the account endpoints under v1/auth/ and v1/account
// over HTTP, on the same ephemeral session rules as the analysis client. Every
// request accepts JSON, carries a JSON Content-Type (bar the handle filter's
// conditional GET) and may wait 60 s for data.
// The client keeps no state between calls (no token, no retry, no cache), so calls
// may overlap; it logs nothing, and a failure reaches the caller only as the thrown
// error. Lives on the main thread.
class AuthClient final : public AuthServing {
public:
    static constexpr std::chrono::seconds requestTimeout{60};
    // Longer answers are cut off as they arrive and fail like a broken connection
    // (`unavailable`): an account answer is a few kilobytes, the handle filter a few
    // megabytes at most.
    static constexpr qint64 maximumAnswerBytes = qint64(1) * 1024 * 1024;
    static constexpr qint64 maximumFilterBytes = HandleFilterSnapshot::maximumDocumentBytes;

    // `baseURL` absent: the build-time service address. A base URL that the endpoint
    // policy refuses leaves the client without one (there is no fallback), and every
    // call then fails with `unavailable` before anything is sent. `session` absent: one of
    // the client's own; either way its requests follow the ephemeral rules.
    explicit AuthClient(std::optional<QUrl> baseURL = std::nullopt,
        std::unique_ptr<EphemeralHttpSession> session = nullptr);
    ~AuthClient() override;
    AuthClient(const AuthClient &) = delete;
    AuthClient &operator=(const AuthClient &) = delete;

    const std::optional<QUrl> &baseURL() const { return m_baseURL; }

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
    // A conditional GET: the held version goes out as the entity tag (only when it is
    // printable ASCII without a quotation mark; otherwise the document is fetched as if
    // none were held). 304 is `unchanged`, 204 `unavailable`, another 2xx the document.
    QCoro::Task<HandleFilterOutcome> handleFilter(std::optional<QString> knownVersion, QString accessToken,
        CancelToken token = {}) override;

private:
    struct Call;

    // Sends one call and returns the body of a 2xx answer, empty or not; any other
    // answer fails as refuse() says.
    QCoro::Task<QByteArray> sendForData(Call call, CancelToken token);
    // Sends one request and returns the HTTP answer, whatever its status. Transport
    // failures (an oversized answer among them) are `unavailable`, an answer without
    // HTTP status `invalidResponse`, the caller's cancellation CancellationError.
    QCoro::Task<HttpOutcome> exchange(HttpRequest request, QByteArray method, QByteArray body, CancelToken token,
        qint64 maximumBytes);
    // The error of an answer that is not a success, tested in order: the call's code
    // map for the error envelope's code (only an envelope that decodes whole), 401
    // `expiredSession`, 409 the call's conflict error, else `unavailable`.
    [[noreturn]] static void refuse(const HttpOutcome &answer, const Call &call);
    // The same, for calls whose answer carries nothing of use: an empty body or any
    // JSON value.
    QCoro::Task<void> sendExpectingNothing(Call call, CancelToken token);
    // The request for `path` under the base URL, with the timeout and the Accept and
    // (when given) Authorization headers.
    HttpRequest makeRequest(const QString &path, const std::optional<QString> &accessToken) const;
    // Throws `unavailable` without a base URL and CancellationError for a cancelled
    // token; nothing has been sent at that point.
    void checkReady(const CancelToken &token) const;

    std::optional<QUrl> m_baseURL;
    std::unique_ptr<EphemeralHttpSession> m_http;
};

} // namespace scryline
