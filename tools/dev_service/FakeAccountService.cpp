/*
 * Answers the HTTP requests of a pretend account service that keeps a single account in memory.
 * respond picks a handler by method and path, and the handlers share maps of transactions,
 * tickets, proofs, tokens and devices. A sign-in runs through createTransaction, then signInPage,
 * whose link carries the handoff code, then complete, which returns either tokens or a ticket to
 * spend at takeover. One device at a time holds the account: issueSession records it in m_holder,
 * and authorize and refresh refuse the tokens of other devices. saved and restore carry the
 * lasting part of this state as JSON.
 */
#include "dev_service/FakeAccountService.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrlQuery>

namespace scryline::test {

namespace {

using Response = FakeHttpServer::Response;

// Doubles as the allow-list: createTransaction refuses a provider that is not here, and restore
// drops it from saved state.
const QStringList allProviders{QStringLiteral("google"), QStringLiteral("facebook"), QStringLiteral("github")};
// Entries must be lower case, because handles are folded with toLower before they are looked up
// here.
const QStringList reservedHandles{QStringLiteral("admin"), QStringLiteral("support"), QStringLiteral("scryline")};

// Lifetimes are in seconds, as addSecs takes them: 900 for access, 2,592,000 for refresh and 600
// for pending items.
constexpr qint64 accessLifetime = 15 * 60;
constexpr qint64 refreshLifetime = 30 * 24 * 3600;
constexpr qint64 pendingLifetime = 10 * 60; // transactions, tickets and deletion proofs

// The one clock for expiry and last-seen times. Expiry checks ask whether expiresAt is before
// now(), so an item still counts at the exact instant it expires.
QDateTime now()
{
    return QDateTime::currentDateTimeUtc();
}

// Qt::ISODate writes whole seconds, so milliseconds are dropped. An expiry that goes through saved
// and restore can therefore come back up to a second earlier.
QString timestamp(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODate);
}

// This alphabet has no plus, slash or padding, so the result can stand in a URL query or a header
// without further encoding.
QString base64URL(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Four 32-bit words give 16 random bytes, which become 22 base64url characters after the prefix.
// The prefix also means that no generated token is ever empty, so an empty lookup key matches none
// of them.
QString randomToken(const char *prefix)
{
    quint32 words[4];
    QRandomGenerator::global()->fillRange(words);
    const QByteArray bytes(reinterpret_cast<const char *>(words), sizeof words);
    return QString::fromLatin1(prefix) + base64URL(bytes);
}

Response json(int status, const QJsonObject &body)
{
    return Response::json(status, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

Response noContent()
{
    Response response;
    response.status = 204;
    return response;
}

// Builds the one error shape the JSON endpoints share: an error object with code, message and
// request_id. Callers pass in the id because some of them draw it before they know whether they
// will refuse.
Response refusal(int status, const QString &code, const QString &message, const QString &requestID)
{
    return json(status, QJsonObject{{QStringLiteral("error"),
                            QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("message"), message},
                                {QStringLiteral("request_id"), requestID}}}});
}

// An empty body, malformed JSON and a top-level array all give nullopt, so handlers need a single
// check before they read fields.
std::optional<QJsonObject> bodyObject(const FakeHttpServer::Request &request)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// A missing key and a value that is not a string both read as an empty string. A device_id sent as
// the number 5 thus counts as absent.
QString text(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toString();
}

// A sign-in body must name the device it comes from.
bool describesDevice(const QJsonObject &body)
{
    return !text(body, "device_id").isEmpty() && !text(body, "device_name").isEmpty()
        && !text(body, "device_kind").isEmpty() && !text(body, "device_os").isEmpty();
}

// "Bearer abc" gives "abc"; any other scheme, or no header, gives an empty string. The result is
// an access token for authorize but a takeover ticket for takeover.
QString bearer(const FakeHttpServer::Request &request)
{
    const QByteArray authorization = request.header("Authorization");
    return authorization.startsWith("Bearer ") ? QString::fromUtf8(authorization.mid(7)).trimmed() : QString();
}

// How a refresh token is looked up and kept: its SHA-256, never the token itself.
QString tokenKey(const QString &token)
{
    return base64URL(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256));
}

// Computes the S256 challenge of PKCE. A 32-byte digest encodes to 43 characters without padding,
// which is the minimum length createTransaction asks of a challenge.
QString pkceChallenge(const QString &verifier)
{
    const QByteArray digest = QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256);
    return base64URL(digest);
}

// The handle rules of the service: 2 to 39 letters, digits, dots, hyphens or
// underscores; compared without letter case.
bool isWellFormedHandle(const QString &handle)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9._-]{2,39}$"));
    return pattern.match(handle).hasMatch();
}

// A Bloom filter over the folded handles: SHA-256 of seed, a zero byte and the
// handle; positions h1 + i·h2 masked to m bits, bit 0 the least significant.
QJsonObject filterDocument(const QStringList &handles)
{
    // Must stay a power of two, since the index is reduced with the mask m - 1, and a multiple of
    // 8, since the bit array holds m / 8 = 128 bytes.
    constexpr quint64 m = 1024;
    constexpr int k = 7;
    const QByteArray seed = QByteArray::fromHex("5eedc0de");
    QByteArray bits(m / 8, '\0');
    for (const QString &handle : handles) {
        const QByteArray digest =
            QCryptographicHash::hash(seed + QByteArray(1, '\0') + handle.toLower().toUtf8(), QCryptographicHash::Sha256);
        quint64 h1 = 0;
        quint64 h2 = 0;
        for (int i = 0; i < 8; ++i) {
            // The first eight digest bytes form h1 and the next eight h2, both big-endian. The
            // quint8 casts matter where char is signed: a byte of 0x80 or more would otherwise
            // extend its sign over the bits already gathered.
            h1 = (h1 << 8) | quint8(digest.at(i));
            h2 = (h2 << 8) | quint8(digest.at(8 + i));
        }
        // An odd step shares no factor with 1024, so the seven positions of one handle are all
        // different.
        h2 |= 1;
        for (int i = 0; i < k; ++i) {
            // With low bits h1 = 1020 and h2 = 3 the positions are 1020, 1023, 2, 5, 8, 11 and 14.
            // Overflow of the 64-bit sum does no harm, because 2^64 is a multiple of m.
            const quint64 index = (h1 + quint64(i) * h2) & (m - 1);
            // Position 1023 is bit 7 of byte 127. OR keeps the bits that earlier handles have set.
            bits[qsizetype(index / 8)] = char(quint8(bits.at(qsizetype(index / 8))) | (1u << (index % 8)));
        }
    }
    // A reader needs m, k, the hash name and the seed to repeat the computation, so they travel
    // with the bits. A change to any of them, or to the handles, calls for a new filterVersion,
    // because handleFilter answers 304 on the version alone.
    return QJsonObject{{QStringLiteral("version"), QString::fromLatin1(FakeAccountService::filterVersion)},
        {QStringLiteral("m"), qint64(m)}, {QStringLiteral("k"), k}, {QStringLiteral("hash"), QStringLiteral("sha256")},
        {QStringLiteral("seed"), QString::fromLatin1(seed.toHex())},
        {QStringLiteral("bits"), base64URL(bits)}};
}

QString htmlEscaped(const QString &value)
{
    return value.toHtmlEscaped();
}

} // namespace

// Lower case for the same reason as the reserved handles. This list feeds both the exact checks
// and the Bloom filter, so the two agree.
const QStringList FakeAccountService::takenHandles{QStringLiteral("ada"), QStringLiteral("grace"),
    QStringLiteral("linus")};

FakeAccountService::FakeAccountService(QUrl origin) : m_origin(std::move(origin)) {}

// Writes what has to outlive the object: the account, its devices, the holder and the refresh
// sessions. Access tokens, transactions, tickets, proofs and remembered refresh answers are left
// out, so after restore a client has to refresh before its next authorized call.
QJsonObject FakeAccountService::saved() const
{
    QJsonArray sessions;
    // The map key is already the hash made by tokenKey, so the saved state holds no usable refresh
    // token.
    for (auto it = m_refreshTokens.constBegin(); it != m_refreshTokens.constEnd(); ++it) {
        sessions.append(QJsonObject{{QStringLiteral("token_sha256"), it.key()},
            {QStringLiteral("device_id"), it->deviceID}, {QStringLiteral("expires_at"), timestamp(it->expiresAt)}});
    }
    QJsonObject devices;
    for (auto it = m_devices.constBegin(); it != m_devices.constEnd(); ++it) {
        devices.insert(it.key(), QJsonObject{{QStringLiteral("name"), it->name}, {QStringLiteral("kind"), it->kind},
                                     {QStringLiteral("os_version"), it->osVersion},
                                     {QStringLiteral("registered_at"), timestamp(it->registeredAt)},
                                     {QStringLiteral("last_seen_at"), timestamp(it->lastSeenAt)}});
    }
    QJsonObject state{{QStringLiteral("version"), 1}, {QStringLiteral("account_exists"), m_accountExists},
        {QStringLiteral("display_name"), m_displayName}, {QStringLiteral("handle"), m_handle},
        {QStringLiteral("linked_providers"), QJsonArray::fromStringList(m_linkedProviders)},
        {QStringLiteral("refresh_sessions"), sessions}, {QStringLiteral("devices"), devices}};
    // The key is left out when no device holds the account; restore reads a missing or empty
    // holder as none.
    if (m_holder)
        state.insert(QStringLiteral("holder"), *m_holder);
    return state;
}

// Reads the form written by saved. The new state is built in a separate object and moved into
// place at the end, so a refused version leaves this one untouched and nothing pending from before
// survives a successful restore.
bool FakeAccountService::restore(const QJsonObject &state)
{
    // A missing or non-numeric version reads as 0 and is refused as well.
    if (state.value(QStringLiteral("version")).toInt() != 1)
        return false;
    FakeAccountService restored(m_origin);
    // The request counter is carried over rather than restored, so request ids do not start again
    // within one run.
    restored.m_requests = m_requests;
    restored.m_accountExists = state.value(QStringLiteral("account_exists")).toBool();
    // Without a saved name or handle, the values this object has now are kept.
    restored.m_displayName = state.value(QStringLiteral("display_name")).toString(m_displayName);
    restored.m_handle = state.value(QStringLiteral("handle")).toString(m_handle);
    for (const QJsonValue &provider : state.value(QStringLiteral("linked_providers")).toArray()) {
        // Unknown providers and repeats are dropped. unlink counts the entries to protect the last
        // login, so a repeat would make one login look like two.
        if (allProviders.contains(provider.toString()) && !restored.m_linkedProviders.contains(provider.toString()))
            restored.m_linkedProviders.append(provider.toString());
    }
    if (const QString holder = state.value(QStringLiteral("holder")).toString(); !holder.isEmpty())
        restored.m_holder = holder;
    const QJsonObject devices = state.value(QStringLiteral("devices")).toObject();
    for (auto it = devices.constBegin(); it != devices.constEnd(); ++it) {
        const QJsonObject device = it->toObject();
        restored.m_devices.insert(it.key(),
            Device{device.value(QStringLiteral("name")).toString(), device.value(QStringLiteral("kind")).toString(),
                device.value(QStringLiteral("os_version")).toString(),
                QDateTime::fromString(device.value(QStringLiteral("registered_at")).toString(), Qt::ISODate),
                QDateTime::fromString(device.value(QStringLiteral("last_seen_at")).toString(), Qt::ISODate)});
    }
    for (const QJsonValue &entry : state.value(QStringLiteral("refresh_sessions")).toArray()) {
        const QJsonObject session = entry.toObject();
        const QString key = session.value(QStringLiteral("token_sha256")).toString();
        const QDateTime expiresAt = QDateTime::fromString(session.value(QStringLiteral("expires_at")).toString(), Qt::ISODate);
        // A session without a key or with an unreadable expiry is skipped alone; the rest of the
        // state still loads.
        if (key.isEmpty() || !expiresAt.isValid())
            continue;
        restored.m_refreshTokens.insert(key, Session{session.value(QStringLiteral("device_id")).toString(), expiresAt});
    }
    *this = std::move(restored);
    return true;
}

// Says whether a request belongs to this service. The prefix test also claims unknown paths below
// /v1/auth/, which respond then answers with a JSON 404.
bool FakeAccountService::handles(const Request &request)
{
    const QByteArray path = request.path();
    return path.startsWith("/v1/auth/") || path == "/v1/account";
}

// Increments before formatting, so a counter at 0 yields acct-1.
QString FakeAccountService::nextRequestID()
{
    return QStringLiteral("acct-%1").arg(++m_requests);
}

// Tries the two special routes first, then the table. A known path with the wrong method falls
// through to the same 404 as an unknown path.
Response FakeAccountService::respond(const Request &request)
{
    const QByteArray path = request.path();
    const QByteArray method = request.method;
    struct Route {
        const char *method;
        const char *path;
        Response (FakeAccountService::*answer)(const Request &);
    };
    static const Route routes[] = {
        {"POST", "/v1/auth/transactions", &FakeAccountService::createTransaction},
        {"GET", "/v1/auth/authorize", &FakeAccountService::signInPage},
        {"POST", "/v1/auth/complete", &FakeAccountService::complete},
        {"POST", "/v1/auth/refresh", &FakeAccountService::refresh},
        {"POST", "/v1/auth/revoke", &FakeAccountService::revoke},
        {"POST", "/v1/auth/logout", &FakeAccountService::logout},
        {"GET", "/v1/auth/me", &FakeAccountService::me},
        {"DELETE", "/v1/account", &FakeAccountService::deleteAccount},
        {"GET", "/v1/auth/devices", &FakeAccountService::devices},
        {"POST", "/v1/auth/takeover", &FakeAccountService::takeover},
        {"PATCH", "/v1/auth/profile", &FakeAccountService::updateProfile},
        {"POST", "/v1/auth/handles/availability", &FakeAccountService::handleAvailability},
        {"GET", "/v1/auth/handles/filter", &FakeAccountService::handleFilter},
    };
    // Kept out of the table because providers takes no request and so does not fit the handler
    // signature.
    if (path == "/v1/auth/providers" && method == "GET")
        return providers();
    const QByteArray identities = "/v1/auth/identities/";
    // The provider is part of the path, so an exact match cannot serve here:
    // /v1/auth/identities/github passes "github" to unlink.
    if (path.startsWith(identities) && method == "DELETE")
        return unlink(request, QString::fromUtf8(path.mid(identities.size())));
    for (const Route &route : routes) {
        if (path == route.path && method == route.method)
            return (this->*route.answer)(request);
    }
    return refusal(404, QStringLiteral("not_found"), QStringLiteral("No such endpoint."), nextRequestID());
}

Response FakeAccountService::providers()
{
    return json(200, QJsonObject{{QStringLiteral("providers"), QJsonArray::fromStringList(allProviders)}});
}

QJsonObject FakeAccountService::userJson() const
{
    return QJsonObject{{QStringLiteral("display_name"), m_displayName},
        {QStringLiteral("verified_email"), QStringLiteral("dev@example.com")},
        {QStringLiteral("linked_providers"), QJsonArray::fromStringList(m_linkedProviders)},
        {QStringLiteral("handle"), m_handle}};
}

// Gate for the handlers that need a signed-in device. It returns the device id, or nullopt with
// the reply to send in refused; refused is written only in the second case, so callers must test
// the result first.
std::optional<QString> FakeAccountService::authorize(const Request &request, Response &refused)
{
    const auto session = m_accessTokens.constFind(bearer(request));
    if (session == m_accessTokens.constEnd() || session->expiresAt < now() || !m_accountExists) {
        refused = refusal(401, QStringLiteral("unauthorized"), QStringLiteral("Sign in again."), nextRequestID());
        return std::nullopt;
    }
    // Tested after expiry, so a client can tell a dead token from a live one whose device lost the
    // account. An empty m_holder compares unequal to every id, so a valid token is also refused
    // when nobody holds the account.
    if (session->deviceID != m_holder) {
        refused = refusal(401, QStringLiteral("device_evicted"), QStringLiteral("Signed in on another computer."),
            nextRequestID());
        return std::nullopt;
    }
    m_devices[session->deviceID].lastSeenAt = now();
    return session->deviceID;
}

// Drops the access and refresh tokens of one device. The device record and m_holder stay as they
// are, so callers that end the holder's session must clear m_holder themselves.
void FakeAccountService::endSessionsOf(const QString &deviceID)
{
    for (QHash<QString, Session> *tokens : {&m_accessTokens, &m_refreshTokens}) {
        tokens->removeIf([&deviceID](const QHash<QString, Session>::iterator &entry) {
            return entry.value().deviceID == deviceID;
        });
    }
}

// The single place that creates tokens and names the holder. Changing m_holder is enough to evict
// the previous device, whose tokens stay in the maps but fail the holder check. Earlier access
// tokens of the same device go on working until they expire.
Response FakeAccountService::issueSession(const QString &deviceID)
{
    m_holder = deviceID;
    const QString access = randomToken("dev-at-");
    const QString refreshToken = randomToken("dev-rt-");
    const QDateTime accessExpiry = now().addSecs(accessLifetime);
    const QDateTime refreshExpiry = now().addSecs(refreshLifetime);
    m_accessTokens.insert(access, Session{deviceID, accessExpiry});
    // Access tokens are kept under their own text, refresh tokens under tokenKey; lookups have to
    // follow the same split.
    m_refreshTokens.insert(tokenKey(refreshToken), Session{deviceID, refreshExpiry});
    m_devices[deviceID].lastSeenAt = now();
    return json(200, QJsonObject{{QStringLiteral("access_token"), access}, {QStringLiteral("refresh_token"), refreshToken},
                         {QStringLiteral("token_type"), QStringLiteral("Bearer")},
                         {QStringLiteral("access_expires_at"), timestamp(accessExpiry)},
                         {QStringLiteral("refresh_expires_at"), timestamp(refreshExpiry)},
                         {QStringLiteral("user"), userJson()}});
}

// Callers check describesDevice first, so the four fields are not empty here. Name, kind and
// system are overwritten at each sign-in.
Response FakeAccountService::signInDevice(const QJsonObject &body)
{
    const QString deviceID = text(body, "device_id");
    Device &device = m_devices[deviceID];
    // A new map entry has an invalid date, which marks the first sign-in. A device that returns
    // keeps its original registration time.
    if (!device.registeredAt.isValid())
        device.registeredAt = now();
    device.name = text(body, "device_name");
    device.kind = text(body, "device_kind");
    device.osVersion = text(body, "device_os");
    return issueSession(deviceID);
}

// First step for all three intents. It stores the challenge with a fresh handoff code and returns
// the page address; the code itself is not in the reply and reaches the client through the link on
// signInPage.
Response FakeAccountService::createTransaction(const Request &request)
{
    const std::optional<QJsonObject> body = bodyObject(request);
    const QString requestID = nextRequestID();
    if (!body)
        return refusal(400, QStringLiteral("invalid_request"), QStringLiteral("The body is not a JSON object."), requestID);
    const QString provider = text(*body, "provider");
    const QString intent = text(*body, "intent");
    const QString challenge = text(*body, "code_challenge");
    if (!allProviders.contains(provider) || challenge.size() < 43 || text(*body, "code_challenge_method") != QLatin1String("S256")
        || !QStringList{QStringLiteral("sign_in"), QStringLiteral("link"), QStringLiteral("delete_reauth")}.contains(intent))
        return refusal(400, QStringLiteral("invalid_request"), QStringLiteral("Provider, intent or challenge is missing."),
            requestID);
    // Signing in has to work without a token, while link and delete_reauth act on an existing
    // account and need the holder's access token.
    if (intent != QLatin1String("sign_in")) {
        Response refused;
        if (!authorize(request, refused))
            return refused;
    }
    const QString id = randomToken("tx-");
    const QDateTime expiresAt = now().addSecs(pendingLifetime);
    m_transactions.insert(id, Transaction{provider, intent, challenge, randomToken("hand-"), expiresAt});
    QUrl page = m_origin;
    page.setPath(QStringLiteral("/v1/auth/authorize"));
    page.setQuery(QUrlQuery{{QStringLiteral("transaction_id"), id}});
    return json(200, QJsonObject{{QStringLiteral("transaction_id"), id},
                         {QStringLiteral("authorization_url"), page.toString(QUrl::FullyEncoded)},
                         {QStringLiteral("expires_at"), timestamp(expiresAt)}});
}

// The sign-in page a browser shows: continue as the development user, or cancel.
// Each link ends the sign-in at the application's callback address.
Response FakeAccountService::signInPage(const Request &request)
{
    // Skips the path and the question mark. For a target with no query, mid starts past the end
    // and gives an empty string, which ends in the expired page below.
    const QUrlQuery query(QString::fromUtf8(request.target.mid(request.path().size() + 1)));
    const QString id = query.queryItemValue(QStringLiteral("transaction_id"), QUrl::FullyDecoded);
    const auto transaction = m_transactions.constFind(id);
    Response page;
    page.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    if (transaction == m_transactions.constEnd() || transaction->expiresAt < now()) {
        page.status = 404;
        page.body = "<!doctype html><title>Scryline sign-in</title><p>This sign-in has expired. Start again in Scryline.</p>";
        return page;
    }
    // Builds the address that hands control back to the application. Escaping for HTML comes last,
    // so the ampersand between the two query items becomes an entity inside href.
    auto callback = [&id](const QString &name, const QString &value) {
        QUrl url(QStringLiteral("com.vellmar.scryline.oauth://callback"));
        url.setQuery(QUrlQuery{{QStringLiteral("transaction_id"), id}, {name, value}});
        return htmlEscaped(url.toString(QUrl::FullyEncoded));
    };
    // The four values go into one arg call, which replaces all markers in a single pass. Chained
    // calls would treat a percent sign and digit inside an inserted value, such as the display
    // name, as another marker.
    page.body = QStringLiteral("<!doctype html><title>Scryline sign-in</title>"
                               "<h1>Scryline development sign-in</h1><p>Provider: %1</p>"
                               "<p><a href=\"%2\">Continue as %3</a></p><p><a href=\"%4\">Cancel</a></p>")
                    .arg(htmlEscaped(transaction->provider), callback(QStringLiteral("handoff_code"), transaction->handoffCode),
                        htmlEscaped(m_displayName), callback(QStringLiteral("error"), QStringLiteral("access_denied")))
                    .toUtf8();
    return page;
}

// Second half of each transaction. The caller proves itself with the handoff code and the verifier
// behind the stored challenge; after that the stored intent, not the request, decides what
// happens.
Response FakeAccountService::complete(const Request &request)
{
    const std::optional<QJsonObject> body = bodyObject(request);
    const QString requestID = nextRequestID();
    if (!body)
        return refusal(400, QStringLiteral("invalid_request"), QStringLiteral("The body is not a JSON object."), requestID);
    const auto found = m_transactions.constFind(text(*body, "transaction_id"));
    // An unknown id, expiry, a wrong code and a wrong verifier share one answer. None of them
    // removes the transaction, so a correct request can still follow.
    if (found == m_transactions.constEnd() || found->expiresAt < now() || found->handoffCode != text(*body, "handoff_code")
        || pkceChallenge(text(*body, "code_verifier")) != found->codeChallenge) {
        return refusal(400, QStringLiteral("invalid_grant"), QStringLiteral("The sign-in could not be verified."), requestID);
    }
    // Copied because erase invalidates the iterator. From here the transaction is spent, even if a
    // later check refuses: a sign-in without device details has to start again from
    // createTransaction.
    const Transaction transaction = *found;
    m_transactions.erase(found);

    if (transaction.intent == QLatin1String("delete_reauth")) {
        // Only a login already linked to the account can confirm its deletion.
        if (!m_accountExists || !m_linkedProviders.contains(transaction.provider))
            return refusal(401, QStringLiteral("reauthentication_failed"), QStringLiteral("A different account."), requestID);
        const QString proof = randomToken("proof-");
        const QDateTime expiresAt = now().addSecs(pendingLifetime);
        m_reauthProofs.insert(proof, expiresAt);
        return json(200, QJsonObject{{QStringLiteral("reauth_proof"), proof}, {QStringLiteral("expires_at"), timestamp(expiresAt)}});
    }
    // Linking adds the provider and gives the current holder fresh tokens; the request needs no
    // device fields.
    if (transaction.intent == QLatin1String("link")) {
        if (!m_holder)
            return refusal(401, QStringLiteral("unauthorized"), QStringLiteral("Sign in again."), requestID);
        if (m_linkedProviders.contains(transaction.provider))
            return refusal(409, QStringLiteral("provider_already_linked"), QStringLiteral("Unlink it first."), requestID);
        m_linkedProviders.append(transaction.provider);
        return issueSession(*m_holder);
    }

    const QString deviceID = text(*body, "device_id");
    if (!describesDevice(*body))
        return refusal(400, QStringLiteral("device_required"), QStringLiteral("Send the device."), requestID);
    // Another device holds the account, so no tokens are issued and the holder stays signed in.
    // The reply describes that device and carries the ticket to present at takeover. With no
    // holder, or the same device id, the sign-in goes straight through.
    if (m_accountExists && m_holder && *m_holder != deviceID) {
        const QString ticket = randomToken("ticket-");
        const QDateTime expiresAt = now().addSecs(pendingLifetime);
        m_tickets.insert(ticket, Ticket{transaction.provider, expiresAt});
        const Device &holder = m_devices[*m_holder];
        return json(200, QJsonObject{{QStringLiteral("status"), QStringLiteral("device_takeover_required")},
                             {QStringLiteral("takeover_ticket"), ticket}, {QStringLiteral("expires_at"), timestamp(expiresAt)},
                             {QStringLiteral("current_device"),
                                 QJsonObject{{QStringLiteral("name"), holder.name}, {QStringLiteral("kind"), holder.kind},
                                     {QStringLiteral("os_version"), holder.osVersion},
                                     {QStringLiteral("last_seen_at"), timestamp(holder.lastSeenAt)}}}});
    }
    // The first sign-in creates the account with this provider as its only login. With an account
    // present, signing in through a new provider links it.
    if (!m_accountExists) {
        m_accountExists = true;
        m_linkedProviders = {transaction.provider};
    } else if (!m_linkedProviders.contains(transaction.provider)) {
        m_linkedProviders.append(transaction.provider);
    }
    return signInDevice(*body);
}

// Exchanges a refresh token for a new pair. The old token is erased, so each one starts a single
// new session, apart from repeats of the same operation.
Response FakeAccountService::refresh(const Request &request)
{
    const std::optional<QJsonObject> body = bodyObject(request);
    const QString requestID = nextRequestID();
    if (!body)
        return refusal(400, QStringLiteral("invalid_request"), QStringLiteral("The body is not a JSON object."), requestID);
    const QString refreshToken = text(*body, "refresh_token");
    // A repeated operation gets the answer of the first, so an interrupted refresh can
    // be tried again with the token it started from.
    const QString operation = text(*body, "operation_id") + QLatin1Char('|') + refreshToken;
    // Has to come before the token lookup: the first run erased the token, so a repeat would
    // otherwise get invalid_grant. The key joins operation id and token, so the same id with
    // another token is a new operation.
    if (const auto earlier = m_refreshAnswers.constFind(operation); earlier != m_refreshAnswers.constEnd())
        return Response::json(200, *earlier);
    const auto session = m_refreshTokens.constFind(tokenKey(refreshToken));
    if (session == m_refreshTokens.constEnd() || session->expiresAt < now() || !m_accountExists)
        return refusal(401, QStringLiteral("invalid_grant"), QStringLiteral("Sign in again."), requestID);
    if (session->deviceID != m_holder)
        return refusal(401, QStringLiteral("device_evicted"), QStringLiteral("Signed in on another computer."), requestID);
    // Taken out before erase, which invalidates the iterator.
    const QString deviceID = session->deviceID;
    m_refreshTokens.erase(session);
    const Response answer = issueSession(deviceID);
    m_refreshAnswers.insert(operation, answer.body);
    return answer;
}

// Ends the whole session of the device that owns the refresh token, access tokens included. An
// unknown token gets the same 204, so the call can be repeated.
Response FakeAccountService::revoke(const Request &request)
{
    const std::optional<QJsonObject> body = bodyObject(request);
    if (!body)
        return refusal(400, QStringLiteral("invalid_request"), QStringLiteral("The body is not a JSON object."), nextRequestID());
    const auto session = m_refreshTokens.constFind(tokenKey(text(*body, "refresh_token")));
    if (session != m_refreshTokens.constEnd()) {
        // A copy is needed, since endSessionsOf removes the entry that session points to.
        const QString deviceID = session->deviceID;
        endSessionsOf(deviceID);
        // An evicted device may revoke its old token without signing out the device that holds the
        // account now.
        if (m_holder == deviceID)
            m_holder.reset();
    }
    return noContent();
}

Response FakeAccountService::logout(const Request &request)
{
    Response refused;
    const std::optional<QString> deviceID = authorize(request, refused);
    if (!deviceID)
        return refused;
    endSessionsOf(*deviceID);
    // No comparison is needed as in revoke, because authorize has just shown that this device is
    // the holder.
    m_holder.reset();
    return noContent();
}

Response FakeAccountService::me(const Request &request)
{
    Response refused;
    if (!authorize(request, refused))
        return refused;
    return json(200, userJson());
}

// Keeps at least one login on the account. With only github linked, removing github gives 409 and
// removing google gives 404.
Response FakeAccountService::unlink(const Request &request, const QString &provider)
{
    Response refused;
    if (!authorize(request, refused))
        return refused;
    const QString requestID = nextRequestID();
    if (!m_linkedProviders.contains(provider))
        return refusal(404, QStringLiteral("not_found"), QStringLiteral("That login is not linked."), requestID);
    if (m_linkedProviders.size() == 1)
        return refusal(409, QStringLiteral("last_identity"), QStringLiteral("That is the only login."), requestID);
    m_linkedProviders.removeAll(provider);
    return json(200, userJson());
}

// Needs a valid access token and also a proof from a completed delete_reauth transaction.
Response FakeAccountService::deleteAccount(const Request &request)
{
    Response refused;
    if (!authorize(request, refused))
        return refused;
    const std::optional<QJsonObject> body = bodyObject(request);
    // A missing or malformed body becomes the end iterator and is refused like an unknown proof.
    const auto proof = body ? m_reauthProofs.constFind(text(*body, "reauth_proof")) : m_reauthProofs.constEnd();
    if (proof == m_reauthProofs.constEnd() || *proof < now())
        return refusal(403, QStringLiteral("reauthentication_required"), QStringLiteral("Sign in again to delete."),
            nextRequestID());
    const QUrl origin = m_origin;
    // Saved before the assignment replaces the whole object, so request ids continue after the
    // deletion. Tokens, devices and the proof itself vanish with the old state.
    const quint64 requests = m_requests;
    *this = FakeAccountService(origin);
    m_requests = requests;
    return noContent();
}

// Lists devices that have lost the account too, since eviction keeps their records. authorize has
// already updated the caller's last_seen_at, so the list shows the time of this request.
Response FakeAccountService::devices(const Request &request)
{
    Response refused;
    const std::optional<QString> current = authorize(request, refused);
    if (!current)
        return refused;
    QJsonArray list;
    for (auto it = m_devices.constBegin(); it != m_devices.constEnd(); ++it) {
        list.append(QJsonObject{{QStringLiteral("device_id"), it.key()}, {QStringLiteral("name"), it->name},
            {QStringLiteral("kind"), it->kind}, {QStringLiteral("os_version"), it->osVersion},
            {QStringLiteral("is_current"), it.key() == *current},
            {QStringLiteral("last_seen_at"), timestamp(it->lastSeenAt)},
            {QStringLiteral("registered_at"), timestamp(it->registeredAt)}});
    }
    return json(200, QJsonObject{{QStringLiteral("devices"), list}});
}

// Finishes a sign-in that complete held back. The bearer value is the ticket, so authorize is not
// used: the new device has no access token yet.
Response FakeAccountService::takeover(const Request &request)
{
    const QString requestID = nextRequestID();
    const auto ticket = m_tickets.constFind(bearer(request));
    if (ticket == m_tickets.constEnd() || ticket->expiresAt < now())
        return refusal(401, QStringLiteral("unauthorized"), QStringLiteral("The takeover has expired."), requestID);
    const std::optional<QJsonObject> body = bodyObject(request);
    // Checked before the ticket is erased, so a request without device details can be sent again
    // with the same ticket.
    if (!body || !describesDevice(*body))
        return refusal(400, QStringLiteral("device_required"), QStringLiteral("Send the device."), requestID);
    // Copied out first, because ticket is invalid after erase.
    const QString provider = ticket->provider;
    m_tickets.erase(ticket);
    // The previous computer keeps its tokens; they are refused as evicted from now on.
    if (!m_linkedProviders.contains(provider))
        m_linkedProviders.append(provider);
    return signInDevice(*body);
}

// Both fields are optional; a body with neither changes nothing and returns the current user.
Response FakeAccountService::updateProfile(const Request &request)
{
    Response refused;
    if (!authorize(request, refused))
        return refused;
    const std::optional<QJsonObject> body = bodyObject(request);
    const QString requestID = nextRequestID();
    if (!body)
        return refusal(400, QStringLiteral("invalid_request"), QStringLiteral("The body is not a JSON object."), requestID);
    if (body->contains(QStringLiteral("handle"))) {
        const QString handle = text(*body, "handle");
        if (!isWellFormedHandle(handle))
            return refusal(400, QStringLiteral("invalid_handle"), QStringLiteral("Not a handle."), requestID);
        if (reservedHandles.contains(handle.toLower()))
            return refusal(409, QStringLiteral("handle_reserved"), QStringLiteral("That handle is reserved."), requestID);
        if (takenHandles.contains(handle.toLower()))
            return refusal(409, QStringLiteral("handle_taken"), QStringLiteral("That handle is taken."), requestID);
        // Stored with the letter case the user typed; only the comparisons fold it.
        m_handle = handle;
    }
    if (body->contains(QStringLiteral("display_name"))) {
        // The limit applies after trimming and counts UTF-16 units, so a character outside the
        // basic plane counts as two.
        const QString name = text(*body, "display_name").trimmed();
        if (name.isEmpty() || name.size() > 64)
            return refusal(400, QStringLiteral("invalid_display_name"), QStringLiteral("Not a display name."), requestID);
        m_displayName = name;
    }
    return json(200, userJson());
}

// Once authorized, the answer is always 200: a handle that cannot be used is a result with a
// reason, not an error. Format is tested first, then the reserved list, then the taken one.
Response FakeAccountService::handleAvailability(const Request &request)
{
    Response refused;
    if (!authorize(request, refused))
        return refused;
    const std::optional<QJsonObject> body = bodyObject(request);
    // A missing body leaves the handle empty, which fails the format rule and is reported as
    // invalid.
    const QString handle = body ? text(*body, "handle") : QString();
    QJsonObject answer{{QStringLiteral("handle"), handle}};
    if (!isWellFormedHandle(handle)) {
        answer.insert(QStringLiteral("available"), false);
        answer.insert(QStringLiteral("reason"), QStringLiteral("invalid"));
    } else if (reservedHandles.contains(handle.toLower())) {
        answer.insert(QStringLiteral("available"), false);
        answer.insert(QStringLiteral("reason"), QStringLiteral("reserved"));
    } else if (takenHandles.contains(handle.toLower()) && handle.toLower() != m_handle.toLower()) {
        answer.insert(QStringLiteral("available"), false);
        answer.insert(QStringLiteral("reason"), QStringLiteral("taken"));
    } else {
        answer.insert(QStringLiteral("available"), true);
    }
    return json(200, answer);
}

Response FakeAccountService::handleFilter(const Request &request)
{
    Response refused;
    if (!authorize(request, refused))
        return refused;
    // The header has to equal the quoted version exactly. A list of tags or a weak tag does not
    // match and gets the full document.
    if (request.header("If-None-Match") == QByteArray("\"") + filterVersion + '"') {
        Response notModified;
        notModified.status = 304;
        return notModified;
    }
    // Only taken handles go into the filter. Reserved ones are reported by handleAvailability and
    // refused by updateProfile.
    return json(200, filterDocument(takenHandles));
}

} // namespace scryline::test
