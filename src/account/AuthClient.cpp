/*
 * Turns each account operation into one HTTP exchange with the service, and its answer into a
 * typed record or an AuthenticationError. The public methods describe their request in a Call and
 * hand it to sendForData, which checks readiness, builds the request, lets exchange send it and
 * returns the body of a 2xx answer; refuse turns other statuses into an exception. Bodies are then
 * decoded into records, with decoding failures reported as errors of the same type. handleFilter
 * goes through the same steps itself, because it has to read the status before the body. The base
 * URL is settled at construction, and a client without one fails on each call, not when it is
 * created.
 */
#include "account/AuthClient.h"

#include "base/StrictJson.h"
#include "model/ServiceRecords.h"
#include "service/ScrylineEndpointPolicy.h"

#include <QHash>
#include <QJsonDocument>

namespace scryline {

namespace {

// From the service's error code to the error a call raises.
using CodeMap = QHash<QString, AuthenticationError::Case>;

// Being [[noreturn]] lets a function with a result end in a call to this one, as the catch branch
// of decodeBody does, without a return statement after it.
[[noreturn]] void fail(AuthenticationError::Case errorCase)
{
    throw AuthenticationError(errorCase);
}

// The body of an answer as a record; any failure to decode is `unavailable`.
template <typename Decode>
auto decodeBody(const QByteArray &bytes, Decode decode) -> decltype(decode(QJsonValue()))
{
    // Parsing sits inside the try together with decoding, so text that is not JSON and JSON of the
    // wrong shape end alike. Exceptions of other types pass through unchanged.
    try {
        return decode(parseJson(bytes));
    } catch (const JsonDecodeError &) {
        fail(AuthenticationError::unavailable);
    }
}

// Chosen when the record type is named and no decoder is passed, as in
// decodeBody<AuthCredentials>(bytes). It needs a static T::fromJson.
template <typename T>
T decodeBody(const QByteArray &bytes)
{
    return decodeBody(bytes, [](const QJsonValue &value) { return T::fromJson(value); });
}

// One provider name that enumFromRaw does not know refuses the whole list; it is not skipped.
// Through decodeBody in providers(), the caller then sees `unavailable` and none of the known
// names.
std::vector<AuthProvider> providerList(const QJsonValue &value)
{
    return JsonReader::fromValue(value).list<AuthProvider>(QStringLiteral("providers"),
        [](const QJsonValue &element, const QString &path) {
            const std::optional<AuthProvider> provider = enumFromRaw<AuthProvider>(jsonString(element, path));
            if (!provider)
                throw JsonDecodeError(path, QStringLiteral("unknown provider"));
            return *provider;
        });
}

// Whether a completion answer is a takeover demand: an object whose "status" is that
// exact text. An answer that cannot be read this way (a numeric status, say) is not.
bool demandsTakeover(const QByteArray &bytes)
{
    try {
        return JsonReader::fromValue(parseJson(bytes)).optionalString(QStringLiteral("status"))
            == QStringLiteral("device_takeover_required");
    } catch (const JsonDecodeError &) {
        // Not an error at this point: complete() goes on to read the same bytes as
        // AuthCredentials, and that decoding decides whether the answer is acceptable.
        return false;
    }
}

// The four device keys of a registration, for a completion or a takeover.
QJsonObject deviceFields(const DeviceRegistration &device)
{
    return JsonWriter()
        .set(QStringLiteral("device_id"), device.identifier)
        .set(QStringLiteral("device_name"), device.name)
        .set(QStringLiteral("device_kind"), device.kind)
        .set(QStringLiteral("device_os"), device.osVersion)
        .object();
}

// Codes of a refused sign-in completion. The table is built once, on first use, and a Call takes a
// copy of it; QHash shares its data between copies, so this stays cheap.
const CodeMap &completionCodes()
{
    static const CodeMap codes{
        {QStringLiteral("device_required"), AuthenticationError::deviceRequired},
        {QStringLiteral("identity_already_linked"), AuthenticationError::identityAlreadyLinked},
        {QStringLiteral("provider_already_linked"), AuthenticationError::providerAlreadyLinked},
        {QStringLiteral("reauthentication_failed"), AuthenticationError::reauthenticationFailed},
    };
    return codes;
}

// Shared by devices() and takeover(), so a code added here changes what both of them raise.
const CodeMap &deviceCodes()
{
    static const CodeMap codes{
        {QStringLiteral("insufficient_scope"), AuthenticationError::insufficientScope},
        {QStringLiteral("device_evicted"), AuthenticationError::deviceEvicted},
        {QStringLiteral("device_required"), AuthenticationError::deviceRequired},
    };
    return codes;
}

// Without these entries a refused handle would be judged by its status alone, and updateProfile()
// sets no conflict error, so a 409 would come out as plain `unavailable`.
const CodeMap &profileCodes()
{
    static const CodeMap codes{
        {QStringLiteral("handle_taken"), AuthenticationError::handleTaken},
        {QStringLiteral("handle_reserved"), AuthenticationError::handleReserved},
    };
    return codes;
}

} // namespace

// What differs from one call to the next. The methods fill it with designated initialisers, which
// C++ requires in declaration order, so moving a field means reordering every initialiser.
struct AuthClient::Call {
    QString path;                                       // below the base URL, without a leading "/"
    QByteArray method;
    std::optional<QJsonObject> body;                    // none: an empty body
    std::optional<QString> accessToken;                 // the Bearer credential, even an empty one
    std::optional<AuthenticationError::Case> conflict;  // raised on 409
    CodeMap codeMap;                                    // empty: no code is mapped
};

// A URL that is passed in but does not pass validation is not replaced by the configured one. The
// client is then left without a base URL, which checkReady reports on the first call. A null
// session gets a new one of its own.
AuthClient::AuthClient(std::optional<QUrl> baseURL, std::unique_ptr<EphemeralHttpSession> session)
    : m_baseURL(baseURL ? ScrylineEndpointPolicy::validate(baseURL) : ScrylineEndpointPolicy::configuredBaseURL())
    , m_http(session ? std::move(session) : std::make_unique<EphemeralHttpSession>())
{
}

AuthClient::~AuthClient() = default;

// Must run before makeRequest, which dereferences m_baseURL without a check. The base URL is
// tested first, so a cancelled call on a client without one raises `unavailable`, not a
// cancellation.
void AuthClient::checkReady(const CancelToken &token) const
{
    if (!m_baseURL)
        fail(AuthenticationError::unavailable);
    token.throwIfCancelled();
}

HttpRequest AuthClient::makeRequest(const QString &path, const std::optional<QString> &accessToken) const
{
    QUrl url = *m_baseURL;
    // The leading slash is needed because QUrl treats a relative path after a host as invalid:
    // "v1/auth/me" is set as "/v1/auth/me".
    url.setPath(QLatin1Char('/') + path);
    HttpRequest request = EphemeralHttpSession::request(url, requestTimeout);
    request.setRawHeader(QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json"));
    if (accessToken) {
        // A credential that does not fit in a header fails here, before anything is sent.
        if (!EphemeralHttpSession::isSafeHeaderValue(*accessToken))
            fail(AuthenticationError::unavailable);
        request.setRawHeader(QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + accessToken->toUtf8());
    }
    return request;
}

// The arguments are taken by value because they must outlive the suspension at co_await. Every
// HTTP status comes back as a normal outcome, an error status too; judging it is left to the
// caller.
QCoro::Task<HttpOutcome> AuthClient::exchange(HttpRequest request, QByteArray method, QByteArray body,
    CancelToken token, qint64 maximumBytes)
{
    // The token is copied here while the other arguments are moved, since it is asked again once
    // the answer is in.
    HttpOutcome outcome =
        co_await m_http->send(std::move(request), std::move(method), std::move(body), token, maximumBytes);
    // Only the caller's token means "cancelled"; an abort it did not ask for (a
    // timeout, a cut connection, an oversized answer) is a failure like any other.
    token.throwIfCancelled();
    if (outcome.kind == HttpOutcome::Kind::transportFailed)
        fail(AuthenticationError::unavailable);
    if (outcome.kind == HttpOutcome::Kind::notHTTP)
        fail(AuthenticationError::invalidResponse);
    co_return outcome;
}

// Always throws, taking the most specific reason first: a mapped code, then 401, then the call's
// own conflict error on 409, then `unavailable`. The code wins whatever the status: a 401 with
// "device_evicted" raises deviceEvicted in devices(), but expiredSession in me(), which has no
// map. A 409 raises lastIdentity in unlink().
void AuthClient::refuse(const HttpOutcome &answer, const Call &call)
{
    // With no codes to look for, the body is not decoded at all. A body that is no error envelope,
    // or a code missing from the map, falls through to the status checks.
    if (!call.codeMap.isEmpty()) {
        if (const std::optional<APIErrorEnvelope> envelope = APIErrorEnvelope::tryDecode(answer.body)) {
            const auto mapped = call.codeMap.constFind(envelope->error.code);
            if (mapped != call.codeMap.constEnd())
                fail(*mapped);
        }
    }
    if (answer.status == 401)
        fail(AuthenticationError::expiredSession);
    if (answer.status == 409 && call.conflict)
        fail(*call.conflict);
    fail(AuthenticationError::unavailable);
}

// The Call lives in the coroutine's frame, and refuse still needs its map and conflict error after
// the exchange. That is why call.method is copied and nothing is moved out of the Call.
QCoro::Task<QByteArray> AuthClient::sendForData(Call call, CancelToken token)
{
    checkReady(token);
    HttpRequest request = makeRequest(call.path, call.accessToken);
    request.setRawHeader(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json"));
    QByteArray body;
    // Only GET drops a body; DELETE keeps it, which deleteAccount() relies on for its proof.
    if (call.body && call.method != "GET")
        body = QJsonDocument(*call.body).toJson(QJsonDocument::Compact);

    const HttpOutcome answer =
        co_await exchange(std::move(request), call.method, std::move(body), std::move(token), maximumAnswerBytes);
    // A 204 counts as success and gives an empty array, which sendExpectingNothing accepts.
    if (answer.status >= 200 && answer.status <= 299)
        co_return answer.body;
    refuse(answer, call);
}

QCoro::Task<void> AuthClient::sendExpectingNothing(Call call, CancelToken token)
{
    const QByteArray bytes = co_await sendForData(std::move(call), std::move(token));
    // Any JSON value will do, a bare scalar too; text that is not JSON will not.
    if (!bytes.isEmpty())
        decodeBody(bytes, [](const QJsonValue &) { return 0; });
}

QCoro::Task<std::vector<AuthProvider>> AuthClient::providers(CancelToken token)
{
    Call call{.path = QStringLiteral("v1/auth/providers"), .method = "GET", .body = {}, .accessToken = {},
        .conflict = {}, .codeMap = {}};
    const QByteArray bytes = co_await sendForData(std::move(call), std::move(token));
    co_return decodeBody(bytes, providerList);
}

// The challenge is sent as given, labelled S256, so the caller must already have derived it that
// way from the verifier it later passes to complete().
QCoro::Task<AuthTransaction> AuthClient::createTransaction(AuthProvider provider, AuthIntent intent,
    QString codeChallenge, std::optional<QString> accessToken, CancelToken token)
{
    const QJsonObject body = JsonWriter()
                                 .set(QStringLiteral("provider"), provider)
                                 .set(QStringLiteral("intent"), intent)
                                 .set(QStringLiteral("code_challenge"), codeChallenge)
                                 .set(QStringLiteral("code_challenge_method"), "S256")
                                 .object();
    Call call{.path = QStringLiteral("v1/auth/transactions"), .method = "POST", .body = body,
        .accessToken = std::move(accessToken), .conflict = {}, .codeMap = {}};
    const QByteArray bytes = co_await sendForData(std::move(call), std::move(token));
    AuthTransaction transaction = decodeBody<AuthTransaction>(bytes);
    // The sign-in page must live on the service's own origin: a page elsewhere would
    // receive the user's login.
    if (!ScrylineEndpointPolicy::validate(transaction.authorizationURL, m_baseURL.value_or(QUrl())))
        fail(AuthenticationError::invalidResponse);
    co_return transaction;
}

// The intent and the answer together choose which of three records the result holds. If an
// incomplete device is left out and the service insists on one, its "device_required" code comes
// back as deviceRequired.
QCoro::Task<AuthCompletion> AuthClient::complete(QString transactionID, QString handoffCode, QString codeVerifier,
    AuthIntent intent, std::optional<DeviceRegistration> device, CancelToken token)
{
    QJsonObject body = JsonWriter()
                           .set(QStringLiteral("transaction_id"), transactionID)
                           .set(QStringLiteral("handoff_code"), handoffCode)
                           .set(QStringLiteral("code_verifier"), codeVerifier)
                           .object();
    // All four device keys or none: a partial registration is never sent.
    if (intent != AuthIntent::deleteReauth && device && device->isComplete()) {
        const QJsonObject fields = deviceFields(*device);
        for (auto it = fields.begin(); it != fields.end(); ++it)
            body.insert(it.key(), it.value());
    }
    Call call{.path = QStringLiteral("v1/auth/complete"), .method = "POST", .body = body, .accessToken = {},
        .conflict = {}, .codeMap = completionCodes()};
    const QByteArray bytes = co_await sendForData(std::move(call), std::move(token));

    if (intent == AuthIntent::deleteReauth)
        co_return AuthCompletion(decodeBody<DeleteReauthentication>(bytes));
    // A takeover demand arrives with a 2xx status like a success, so it has to be recognised
    // before the bytes are read as credentials.
    if (demandsTakeover(bytes))
        co_return AuthCompletion(decodeBody<DeviceTakeoverRequired>(bytes));
    co_return AuthCompletion(decodeBody<AuthCredentials>(bytes));
}

// The operation identifier is neither created nor kept here, so a caller that repeats a refresh
// decides whether to send the same one again.
QCoro::Task<AuthCredentials> AuthClient::refresh(QString refreshToken, QUuid operationID, CancelToken token)
{
    // QUuid writes its hexadecimal digits in lower case.
    const QJsonObject body = JsonWriter()
                                 .set(QStringLiteral("refresh_token"), refreshToken)
                                 .set(QStringLiteral("operation_id"), operationID.toString(QUuid::WithoutBraces))
                                 .object();
    Call call{.path = QStringLiteral("v1/auth/refresh"), .method = "POST", .body = body, .accessToken = {},
        .conflict = {}, .codeMap = {}};
    const QByteArray bytes = co_await sendForData(std::move(call), std::move(token));
    co_return decodeBody<AuthCredentials>(bytes);
}

QCoro::Task<void> AuthClient::revoke(QString refreshToken, CancelToken token)
{
    const QJsonObject body = JsonWriter().set(QStringLiteral("refresh_token"), refreshToken).object();
    Call call{.path = QStringLiteral("v1/auth/revoke"), .method = "POST", .body = body, .accessToken = {},
        .conflict = {}, .codeMap = {}};
    co_await sendExpectingNothing(std::move(call), std::move(token));
}

// The session is named by the Bearer credential and there is no body, whereas revoke() sends its
// refresh token in the body and no credential.
QCoro::Task<void> AuthClient::logout(QString accessToken, CancelToken token)
{
    Call call{.path = QStringLiteral("v1/auth/logout"), .method = "POST", .body = {},
        .accessToken = std::move(accessToken), .conflict = {}, .codeMap = {}};
    co_await sendExpectingNothing(std::move(call), std::move(token));
}

QCoro::Task<UserSummary> AuthClient::me(QString accessToken, CancelToken token)
{
    Call call{.path = QStringLiteral("v1/auth/me"), .method = "GET", .body = {}, .accessToken = std::move(accessToken),
        .conflict = {}, .codeMap = {}};
    const QByteArray bytes = co_await sendForData(std::move(call), std::move(token));
    co_return decodeBody<UserSummary>(bytes);
}

// Any 409 means lastIdentity here, because the call has no code map that could tell one conflict
// from another.
QCoro::Task<UserSummary> AuthClient::unlink(AuthProvider provider, QString accessToken, CancelToken token)
{
    Call call{.path = QStringLiteral("v1/auth/identities/") + rawValue(provider), .method = "DELETE", .body = {},
        .accessToken = std::move(accessToken), .conflict = AuthenticationError::lastIdentity, .codeMap = {}};
    const QByteArray bytes = co_await sendForData(std::move(call), std::move(token));
    co_return decodeBody<UserSummary>(bytes);
}

QCoro::Task<void> AuthClient::deleteAccount(QString accessToken, QString reauthProof, CancelToken token)
{
    const QJsonObject body = JsonWriter().set(QStringLiteral("reauth_proof"), reauthProof).object();
    Call call{.path = QStringLiteral("v1/account"), .method = "DELETE", .body = body,
        .accessToken = std::move(accessToken), .conflict = {}, .codeMap = {}};
    co_await sendExpectingNothing(std::move(call), std::move(token));
}

QCoro::Task<LinkedDeviceList> AuthClient::devices(QString accessToken, CancelToken token)
{
    Call call{.path = QStringLiteral("v1/auth/devices"), .method = "GET", .body = {},
        .accessToken = std::move(accessToken), .conflict = {}, .codeMap = deviceCodes()};
    const QByteArray bytes = co_await sendForData(std::move(call), std::move(token));
    co_return decodeBody<LinkedDeviceList>(bytes);
}

// Unlike complete(), this sends the device fields without asking isComplete(), so the caller has
// to pass a full registration.
QCoro::Task<AuthCredentials> AuthClient::takeover(QString ticket, DeviceRegistration device, CancelToken token)
{
    // The only call whose Bearer credential is not an access token.
    Call call{.path = QStringLiteral("v1/auth/takeover"), .method = "POST", .body = deviceFields(device),
        .accessToken = std::move(ticket), .conflict = {}, .codeMap = deviceCodes()};
    const QByteArray bytes = co_await sendForData(std::move(call), std::move(token));
    co_return decodeBody<AuthCredentials>(bytes);
}

QCoro::Task<UserSummary> AuthClient::updateProfile(std::optional<QString> handle, std::optional<QString> displayName,
    QString accessToken, CancelToken token)
{
    const QJsonObject body = JsonWriter()
                                 .setOptional(QStringLiteral("handle"), handle)
                                 .setOptional(QStringLiteral("display_name"), displayName)
                                 .object();
    Call call{.path = QStringLiteral("v1/auth/profile"), .method = "PATCH", .body = body,
        .accessToken = std::move(accessToken), .conflict = {}, .codeMap = profileCodes()};
    const QByteArray bytes = co_await sendForData(std::move(call), std::move(token));
    co_return decodeBody<UserSummary>(bytes);
}

// The verdict is read from the record of a 2xx answer. No codes are mapped, so a refusal is judged
// by its status alone.
QCoro::Task<HandleAvailabilityResult> AuthClient::handleAvailability(QString handle, QString accessToken,
    CancelToken token)
{
    const QJsonObject body = JsonWriter().set(QStringLiteral("handle"), handle).object();
    Call call{.path = QStringLiteral("v1/auth/handles/availability"), .method = "POST", .body = body,
        .accessToken = std::move(accessToken), .conflict = {}, .codeMap = {}};
    const QByteArray bytes = co_await sendForData(std::move(call), std::move(token));
    co_return decodeBody<HandleAvailabilityResult>(bytes);
}

// Does not use sendForData, which would refuse a 304 and return a 204 as an empty body. It
// therefore calls checkReady itself, and it has its own size limit for the answer.
QCoro::Task<HandleFilterOutcome> AuthClient::handleFilter(std::optional<QString> knownVersion, QString accessToken,
    CancelToken token)
{
    checkReady(token);
    // No Content-Type: the request has no body, and its answer is read by status first.
    HttpRequest request = makeRequest(QStringLiteral("v1/auth/handles/filter"), accessToken);
    // An entity tag is written in double quotes, so version abc goes out as "abc". A version that
    // fails the check is left out, which makes the request unconditional.
    if (knownVersion && HandleFilterSnapshot::isHeaderSafeVersion(*knownVersion))
        request.setRawHeader(QByteArrayLiteral("If-None-Match"), '"' + knownVersion->toLatin1() + '"');

    QByteArray method = QByteArrayLiteral("GET");
    QByteArray noBody;
    const HttpOutcome answer =
        co_await exchange(std::move(request), std::move(method), std::move(noBody), std::move(token), maximumFilterBytes);
    if (answer.status == 304)
        co_return HandleFilterOutcome::unchanged();
    // Has to come before the 2xx range below, which includes 204 and would try to decode its empty
    // body.
    if (answer.status == 204)
        co_return HandleFilterOutcome::unavailable();
    if (answer.status >= 200 && answer.status <= 299)
        co_return HandleFilterOutcome::payload(decodeBody<HandleFilterPayload>(answer.body));
    // No code map and no conflict error: 401 is an expired session, the rest unavailable.
    const Call plain{.path = {}, .method = {}, .body = {}, .accessToken = {}, .conflict = {}, .codeMap = {}};
    refuse(answer, plain);
}

} // namespace scryline
