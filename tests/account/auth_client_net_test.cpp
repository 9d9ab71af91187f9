// The account client against a scripted peer: what each call sends, and what each
// answer, refusal or broken exchange becomes.

#include "account/AuthClient.h"

#include "base/Log.h"
#include "dev_service/FakeHttpServer.h"
#include "support/Async.h"
#include "support/CancellingPeer.h"
#include "support/FakeAuthService.h"
#include "support/QtMessageRecorder.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <string>

namespace scryline {
namespace {

using test::cancelOnArrival;
using test::FakeHttpServer;
using test::runTask;
using Response = FakeHttpServer::Response;
using Case = AuthenticationError::Case;

// Stands before the credentials because they are built from it at start-up, and constants in one
// file are initialised in the order they are written.
const QByteArray userBody =
    R"({"display_name":"Ada","verified_email":"ada@example.com","linked_providers":["google","github"],"handle":"ada"})";
// One expiry has whole seconds and the other a fraction, so both forms of timestamp are decoded.
// Tests that need an extra member cut off the opening brace and put a new beginning in front.
const QByteArray credentialsBody = R"({"access_token":"at-1","refresh_token":"rt-1","token_type":"Bearer",)"
                                   R"("access_expires_at":"2026-03-01T12:00:00Z","refresh_expires_at":"2026-04-01T12:00:00.250Z",)"
                                   R"("user":)" + userBody + "}";
// The status member marks this answer as a takeover; its ticket and device description are read
// only then.
const QByteArray takeoverBody = R"({"status":"device_takeover_required","takeover_ticket":"ticket-1",)"
                                R"("expires_at":"2026-03-01T12:05:00Z","current_device":{"name":"Desk","kind":"desktop"}})";
// Carries no status: a proof is recognised by the intent of the call, not by a marker in the
// answer.
const QByteArray proofBody = R"({"reauth_proof":"proof-1","expires_at":"2026-03-01T12:05:00Z"})";
// "{BASE}" stands for the peer's own origin.
const QByteArray transactionBody =
    R"({"transaction_id":"tx-1","authorization_url":"{BASE}/signin?tx=1","expires_at":"2026-03-01T12:10:00Z"})";
const QByteArray devicesBody = R"({"devices":[{"device_id":"d-1","name":"Desk","kind":"desktop","is_current":true,)"
                               R"("registered_at":"2026-01-01T00:00:00Z"}]})";
// A small valid document. The size tests lengthen it with white space, which changes nothing in
// what it decodes to.
const QByteArray filterBody = R"({"version":"v8","m":8,"k":1,"hash":"sha256","seed":"0a","bits":"AA"})";

// Uses the case as an index, so the names must stand in the order of the enumerators and each case
// needs its entry. Index 1, for example, gives "expiredSession". A case inserted in the middle
// without its name would shift the names after it.
const char *caseName(Case errorCase)
{
    static const char *const names[] = {"invalidCallback", "expiredSession", "invalidResponse", "unavailable",
        "cancelled", "lastIdentity", "deviceTakeoverRequired", "deviceEvicted", "deviceRequired", "insufficientScope",
        "handleTaken", "handleReserved", "identityAlreadyLinked", "providerAlreadyLinked", "reauthenticationFailed"};
    return names[errorCase];
}

// Drops the result and keeps the exceptions. Calls with different result types thereby fit into
// one table, and calls without a result go through it as well.
template <typename T>
QCoro::Task<void> discard(QCoro::Task<T> task)
{
    // Awaiting rethrows what the call threw, so outcomeOf sees the original error.
    co_await std::move(task);
}

// How a call ended: "ok", "cancellation" or the name of the AuthenticationError.
std::string outcomeOf(QCoro::Task<void> task)
{
    try {
        runTask(std::move(task));
        return "ok";
    } catch (const AuthenticationError &error) {
        // An AuthenticationError may itself have the case "cancelled". The word for
        // CancellationError is different, so a test can tell the two apart.
        return caseName(error.errorCase());
    } catch (const CancellationError &) {
        return "cancellation";
    }
}

// All three members are needed for the client to accept it as an error envelope. The code goes in
// unescaped and so has to be a plain name.
QByteArray envelope(const QByteArray &code)
{
    return R"({"error":{"code":")" + code + R"(","message":"Refused","request_id":"req-9"}})";
}

// An empty content type means no such header at all, as for a 304 answer.
Response answer(int status, const QByteArray &body, const QByteArray &contentType = "application/json")
{
    Response response;
    response.status = status;
    response.body = body;
    if (!contentType.isEmpty())
        response.headers = {{"Content-Type", contentType}};
    return response;
}

// Bytes that are not a JSON object give an empty object rather than an error, so it is meant for
// the well-formed constants above.
QJsonObject parsed(const QByteArray &bytes)
{
    return QJsonDocument::fromJson(bytes).object();
}

// Every field is filled and the kind is known; that is what lets the client send it. The values
// have to agree with deviceKeys.
DeviceRegistration completeDevice()
{
    return {QStringLiteral("0123456789abcdef0123"), QStringLiteral("Ada's laptop"), DeviceKind::laptop,
        QStringLiteral("Debian GNU/Linux 12")};
}

// The registration from completeDevice as the client has to write it into a request body.
const QJsonObject deviceKeys{{"device_id", "0123456789abcdef0123"}, {"device_name", "Ada's laptop"},
    {"device_kind", "laptop"}, {"device_os", "Debian GNU/Linux 12"}};

// Members of the second object win where both have the same key. The first is a copy, so the
// caller's object stays as it was.
QJsonObject merged(QJsonObject base, const QJsonObject &extra)
{
    for (auto it = extra.begin(); it != extra.end(); ++it)
        base.insert(it.key(), it.value());
    return base;
}

using Invoke = std::function<QCoro::Task<void>(AuthServing &, CancelToken)>;

// One way of calling the client and the request it must send.
struct RequestCase {
    // Becomes part of the test name, so it holds only letters and digits and must be unique among
    // the cases of a suite.
    const char *name;
    // Calls through the interface with a client chosen by the test, so the same case also runs
    // against clients with a refused or dead address.
    Invoke invoke;
    QByteArray method;
    // The path as it stands in the request line, without the origin.
    QByteArray target;
    std::optional<QByteArray> authorization; // the exact header value; none: no header
    std::optional<QJsonObject> body;         // compared as parsed JSON; none: an empty body
};

// One endpoint with what its answers map to.
struct Endpoint {
    RequestCase request;
    // 204 marks the calls that have no result; their success body is empty.
    int successStatus;
    QByteArray successBody; // "{BASE}" is replaced by the peer's origin
    // What a 409 means when its body names no mapped code. None stands for unavailable.
    std::optional<Case> conflict;
    // Error codes this endpoint understands, whatever the status they come with. The same code at
    // an endpoint that does not list it has no effect.
    std::vector<std::pair<QByteArray, Case>> codes;
};

// GoogleTest finds these two by the types' namespace and prints the name of a failing case;
// otherwise it would print the raw bytes of the struct.
void PrintTo(const Endpoint &endpoint, std::ostream *os) { *os << endpoint.request.name; }
void PrintTo(const RequestCase &request, std::ostream *os) { *os << request.name; }

// Shared by the two device endpoints. It has to be defined before the table, which copies it
// during initialisation.
const std::vector<std::pair<QByteArray, Case>> deviceCodes{
    {"insufficient_scope", Case::insufficientScope}, {"device_evicted", Case::deviceEvicted},
    {"device_required", Case::deviceRequired}};

// One row for each call except the handle filter, whose 204 and 304 answers have meanings of their
// own and which is tested separately. A row feeds the request test and all tests of
// AuthClientOutcomes, so a new call is covered by adding one here.
const Endpoint endpoints[] = {
    {{"providers", [](AuthServing &s, CancelToken t) { return discard(s.providers(t)); }, "GET", "/v1/auth/providers",
         std::nullopt, std::nullopt},
        200, R"({"providers":["google"]})", std::nullopt, {}},
    {{"createTransaction",
         [](AuthServing &s, CancelToken t) {
             // Without an access token the request has no Authorization header. The challenge
             // method is not an argument; the client adds it to the body itself.
             return discard(s.createTransaction(AuthProvider::github, AuthIntent::signIn, QStringLiteral("chal-1"),
                 std::nullopt, t));
         },
         "POST", "/v1/auth/transactions", std::nullopt,
         QJsonObject{{"provider", "github"}, {"intent", "sign_in"}, {"code_challenge", "chal-1"},
             {"code_challenge_method", "S256"}}},
        200, transactionBody, std::nullopt, {}},
    {{"complete",
         [](AuthServing &s, CancelToken t) {
             // The registration is not nested: its four members stand next to those of the
             // transaction.
             return discard(s.complete(QStringLiteral("tx-1"), QStringLiteral("hand-1"), QStringLiteral("ver-1"),
                 AuthIntent::signIn, completeDevice(), t));
         },
         "POST", "/v1/auth/complete", std::nullopt,
         merged({{"transaction_id", "tx-1"}, {"handoff_code", "hand-1"}, {"code_verifier", "ver-1"}}, deviceKeys)},
        200, credentialsBody, std::nullopt,
        {{"device_required", Case::deviceRequired}, {"identity_already_linked", Case::identityAlreadyLinked},
            {"provider_already_linked", Case::providerAlreadyLinked},
            {"reauthentication_failed", Case::reauthenticationFailed}}},
    {{"refresh",
         [](AuthServing &s, CancelToken t) {
             // A UUID is held as a value, so the capitals written here are lost. The body must
             // show it in lower case and without the braces that QUuid puts around it by default.
             return discard(s.refresh(QStringLiteral("rt-1"), QUuid(QStringLiteral("6F1C2A3B-4D5E-4F60-8A7B-9C0D1E2F3A4B")), t));
         },
         "POST", "/v1/auth/refresh", std::nullopt,
         QJsonObject{{"refresh_token", "rt-1"}, {"operation_id", "6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b"}}},
        200, credentialsBody, std::nullopt, {}},
    {{"revoke", [](AuthServing &s, CancelToken t) { return discard(s.revoke(QStringLiteral("rt-1"), t)); }, "POST",
         "/v1/auth/revoke", std::nullopt, QJsonObject{{"refresh_token", "rt-1"}}},
        204, {}, std::nullopt, {}},
    {{"logout", [](AuthServing &s, CancelToken t) { return discard(s.logout(QStringLiteral("at-1"), t)); }, "POST",
         "/v1/auth/logout", "Bearer at-1", std::nullopt},
        204, {}, std::nullopt, {}},
    {{"me", [](AuthServing &s, CancelToken t) { return discard(s.me(QStringLiteral("at-1"), t)); }, "GET", "/v1/auth/me",
         "Bearer at-1", std::nullopt},
        200, userBody, std::nullopt, {}},
    {{"unlink",
         [](AuthServing &s, CancelToken t) { return discard(s.unlink(AuthProvider::github, QStringLiteral("at-1"), t)); },
         "DELETE", "/v1/auth/identities/github", "Bearer at-1", std::nullopt},
        200, userBody, Case::lastIdentity, {}},
    {{"deleteAccount",
         [](AuthServing &s, CancelToken t) {
             // A DELETE with a body: the token goes into the header, the proof into the JSON.
             return discard(s.deleteAccount(QStringLiteral("at-1"), QStringLiteral("proof-1"), t));
         },
         "DELETE", "/v1/account", "Bearer at-1", QJsonObject{{"reauth_proof", "proof-1"}}},
        204, {}, std::nullopt, {}},
    {{"devices", [](AuthServing &s, CancelToken t) { return discard(s.devices(QStringLiteral("at-1"), t)); }, "GET",
         "/v1/auth/devices", "Bearer at-1", std::nullopt},
        200, devicesBody, std::nullopt, deviceCodes},
    {{"takeover",
         [](AuthServing &s, CancelToken t) { return discard(s.takeover(QStringLiteral("ticket-1"), completeDevice(), t)); },
         "POST", "/v1/auth/takeover", "Bearer ticket-1", deviceKeys},
        200, credentialsBody, std::nullopt, deviceCodes},
    {{"updateProfile",
         [](AuthServing &s, CancelToken t) {
             // The display name is not given, so its key must be missing from the body. A null
             // value there would fail the comparison.
             return discard(s.updateProfile(QStringLiteral("ada.l"), std::nullopt, QStringLiteral("at-1"), t));
         },
         "PATCH", "/v1/auth/profile", "Bearer at-1", QJsonObject{{"handle", "ada.l"}}},
        200, userBody, std::nullopt,
        {{"handle_taken", Case::handleTaken}, {"handle_reserved", Case::handleReserved}}},
    {{"handleAvailability",
         [](AuthServing &s, CancelToken t) {
             // The handle travels in the body, not in the address. An answer that the handle is
             // not available is still a successful call.
             return discard(s.handleAvailability(QStringLiteral("ada.l"), QStringLiteral("at-1"), t));
         },
         "POST", "/v1/auth/handles/availability", "Bearer at-1", QJsonObject{{"handle", "ada.l"}}},
        200, R"({"handle":"ada.l","available":false,"reason":"taken"})", std::nullopt, {}},
};

// Arguments that change what is sent but not how answers are mapped. These rows therefore run only
// through the request test.
const RequestCase requestVariants[] = {
    {"createTransactionToLink",
        [](AuthServing &s, CancelToken t) {
            // The same call as in the table, but with a token, which appears in the header and not
            // in the body.
            return discard(s.createTransaction(AuthProvider::google, AuthIntent::link, QStringLiteral("chal-2"),
                QStringLiteral("at-1"), t));
        },
        "POST", "/v1/auth/transactions", "Bearer at-1",
        QJsonObject{{"provider", "google"}, {"intent", "link"}, {"code_challenge", "chal-2"},
            {"code_challenge_method", "S256"}}},
    {"createTransactionWithEmptyToken",
        [](AuthServing &s, CancelToken t) {
            // An empty token is not the same as none: the header is still sent. Its value is just
            // the scheme, since white space at the end of a header value does not count.
            return discard(s.createTransaction(AuthProvider::facebook, AuthIntent::deleteReauth, QStringLiteral("c"),
                QString(), t));
        },
        "POST", "/v1/auth/transactions", "Bearer",
        QJsonObject{{"provider", "facebook"}, {"intent", "delete_reauth"}, {"code_challenge", "c"},
            {"code_challenge_method", "S256"}}},
    {"meWithEmptyToken", [](AuthServing &s, CancelToken t) { return discard(s.me(QString(), t)); }, "GET", "/v1/auth/me",
        "Bearer", std::nullopt},
    {"completeWithoutDevice",
        [](AuthServing &s, CancelToken t) {
            // With no registration the body holds the three transaction members and no empty
            // device keys.
            return discard(s.complete(QStringLiteral("tx-1"), QStringLiteral("hand-1"), QStringLiteral("ver-1"),
                AuthIntent::link, std::nullopt, t));
        },
        "POST", "/v1/auth/complete", std::nullopt,
        QJsonObject{{"transaction_id", "tx-1"}, {"handoff_code", "hand-1"}, {"code_verifier", "ver-1"}}},
    {"completeWithIncompleteDevice",
        [](AuthServing &s, CancelToken t) {
            DeviceRegistration device = completeDevice();
            // One unknown field makes the whole registration incomplete. The client then leaves
            // out all four device keys instead of sending three of them.
            device.kind = DeviceKind::unknown;
            return discard(s.complete(QStringLiteral("tx-1"), QStringLiteral("hand-1"), QStringLiteral("ver-1"),
                AuthIntent::signIn, device, t));
        },
        "POST", "/v1/auth/complete", std::nullopt,
        QJsonObject{{"transaction_id", "tx-1"}, {"handoff_code", "hand-1"}, {"code_verifier", "ver-1"}}},
    {"completeToLinkWithDevice",
        [](AuthServing &s, CancelToken t) {
            // Linking does not require a registration, but one that is given and complete is sent.
            return discard(s.complete(QStringLiteral("tx-1"), QStringLiteral("hand-1"), QStringLiteral("ver-1"),
                AuthIntent::link, completeDevice(), t));
        },
        "POST", "/v1/auth/complete", std::nullopt,
        merged({{"transaction_id", "tx-1"}, {"handoff_code", "hand-1"}, {"code_verifier", "ver-1"}}, deviceKeys)},
    {"completeToDeleteLeavesTheDeviceOut",
        [](AuthServing &s, CancelToken t) {
            // Here the intent decides: even a complete registration is left out when the sign-in
            // only proves who is asking for the deletion.
            return discard(s.complete(QStringLiteral("tx-1"), QStringLiteral("hand-1"), QStringLiteral("ver-1"),
                AuthIntent::deleteReauth, completeDevice(), t));
        },
        "POST", "/v1/auth/complete", std::nullopt,
        QJsonObject{{"transaction_id", "tx-1"}, {"handoff_code", "hand-1"}, {"code_verifier", "ver-1"}}},
    {"updateProfileDisplayNameOnly",
        [](AuthServing &s, CancelToken t) {
            // The counterpart of the table's row: now the handle is the key that must be missing.
            return discard(s.updateProfile(std::nullopt, QStringLiteral("Ada L."), QStringLiteral("at-1"), t));
        },
        "PATCH", "/v1/auth/profile", "Bearer at-1", QJsonObject{{"display_name", "Ada L."}}},
    {"updateProfileNothing",
        [](AuthServing &s, CancelToken t) {
            // With nothing to change, the request is sent all the same, and its body is an empty
            // JSON object, not an empty body.
            return discard(s.updateProfile(std::nullopt, std::nullopt, QStringLiteral("at-1"), t));
        },
        "PATCH", "/v1/auth/profile", "Bearer at-1", QJsonObject{}},
    {"unlinkGoogle",
        [](AuthServing &s, CancelToken t) { return discard(s.unlink(AuthProvider::google, QStringLiteral("at-1"), t)); },
        "DELETE", "/v1/auth/identities/google", "Bearer at-1", std::nullopt},
};

// Joins the endpoint rows and the variants into one list for the request suite. Names must
// therefore differ across both tables.
std::vector<RequestCase> allRequestCases()
{
    std::vector<RequestCase> cases;
    for (const Endpoint &endpoint : endpoints)
        cases.push_back(endpoint.request);
    cases.insert(cases.end(), std::begin(requestVariants), std::end(requestVariants));
    return cases;
}

// A client pointed at a local peer whose answers the test writes. The peer records each request,
// so a test can check both what was sent and what the answer became.
class AuthClientTest : public ::testing::Test {
protected:
    // The peer is started while the members are initialised, where no assertion can stop the test;
    // the check is made here instead.
    void SetUp() override { ASSERT_TRUE(listening); }

    QByteArray withBase(QByteArray body) const
    {
        // The peer's port is known only at run time, so the origin is filled in late. A body
        // without the marker comes back unchanged.
        return body.replace("{BASE}", server.baseURL().toString().toUtf8());
    }

    FakeHttpServer server;
    // Must stay between the server and the client: members are initialised in the order of their
    // declaration, and the client needs the address of a server that already listens.
    const bool listening = server.listen();
    AuthClient client{server.baseURL()};
    // Collects what the program logs during the test.
    LogRecorder recorder;
};

class AuthClientRequests : public AuthClientTest, public ::testing::WithParamInterface<RequestCase> {};

// Runs once for every request case and compares the one request the peer received with the row,
// header by header and member by member.
TEST_P(AuthClientRequests, SendTheMethodPathHeadersAndBody)
{
    const RequestCase &expected = GetParam();
    // Answered with a refusal: what is sent does not depend on the answer.
    server.enqueue(answer(500, {}));
    // Each case gives the same outcome here, as a bare 500 has no meaning special to an endpoint.
    EXPECT_EQ(outcomeOf(expected.invoke(client, {})), "unavailable");

    // Fatal, because the first element is read next and there would be none in an empty list.
    ASSERT_EQ(server.requests().size(), 1u);
    const FakeHttpServer::Request &request = server.requests().front();
    EXPECT_EQ(request.method, expected.method);
    EXPECT_EQ(request.target, expected.target);
    // Expected even on a GET without a body. The handle filter is the exception and must not send
    // it.
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("Accept"), "application/json");
    // Presence is checked apart from the value, so a header with an empty value does not pass for
    // a missing one.
    EXPECT_EQ(request.hasHeader("Authorization"), expected.authorization.has_value());
    if (expected.authorization) {
        EXPECT_EQ(request.header("Authorization"), *expected.authorization);
    }
    EXPECT_FALSE(request.hasHeader("Cookie"));
    if (expected.body) {
        // Compared as parsed documents, so the order of keys and white space do not matter, while
        // a missing or additional key does.
        EXPECT_EQ(QJsonDocument::fromJson(request.body), QJsonDocument(*expected.body)) << request.body.toStdString();
    } else {
        // A row without a body demands zero bytes; an empty object would fail here.
        EXPECT_TRUE(request.body.isEmpty()) << request.body.toStdString();
    }
}

// The outer object is GoogleTest's description of the parameter and the inner one the row. Using
// its name gives readable test names instead of numbers.
INSTANTIATE_TEST_SUITE_P(Table, AuthClientRequests, ::testing::ValuesIn(allRequestCases()),
    [](const auto &param) { return std::string(param.param.name); });

// Every answer the transport can meet, for one endpoint.
class AuthClientOutcomes : public AuthClientTest, public ::testing::WithParamInterface<Endpoint> {
protected:
    // Sends one call and reports how it ended. Earlier requests are forgotten first, so a test can
    // afterwards count only those caused by this call.
    std::string outcomeAfter(Response response)
    {
        server.clearRequests();
        server.enqueue(std::move(response));
        return outcomeOf(GetParam().request.invoke(client, {}));
    }
};

// Checks the order in which an answer is judged: a mapped code in a complete envelope first, then
// the status, with unavailable for everything left over.
TEST_P(AuthClientOutcomes, MapStatusesAndEnvelopes)
{
    const Endpoint &endpoint = GetParam();
    // Only unlinking has a conflict error, so a plain 409 is lastIdentity there and unavailable at
    // the other endpoints.
    const std::string conflict = endpoint.conflict ? caseName(*endpoint.conflict) : "unavailable";
    // An endpoint without a code map is given a code that means something elsewhere, to show that
    // maps are not shared. One with a map is given a code that no map holds.
    const QByteArray unmapped = endpoint.codes.empty() ? QByteArray("device_evicted") : QByteArray("not_a_known_code");

    // Qt's own warnings and any stray debug output too, not only the program's log.
    test::QtMessageRecorder qtMessages;
    // The recorder above is already active, so the success path is also checked for stray output.
    EXPECT_EQ(outcomeAfter(answer(endpoint.successStatus, withBase(endpoint.successBody))), "ok");
    EXPECT_EQ(outcomeAfter(answer(200, "<html>ok</html>", "text/html")), "unavailable") << "undecodable 2xx";
    // Calls without a result take any JSON, so an unexpected member does not disturb them. A call
    // that expects a record fails because the members it needs are missing.
    EXPECT_EQ(outcomeAfter(answer(200, R"({"unexpected":true})")), endpoint.successBody.isEmpty() ? "ok" : "unavailable")
        << "a JSON body of another shape";
    // An empty body is enough: 401 alone means that the session has ended.
    EXPECT_EQ(outcomeAfter(answer(401, {})), "expiredSession");
    EXPECT_EQ(outcomeAfter(answer(401, envelope(unmapped))), "expiredSession") << "401 with an unmapped code";
    EXPECT_EQ(outcomeAfter(answer(409, {})), conflict);
    EXPECT_EQ(outcomeAfter(answer(409, envelope(unmapped))), conflict) << "409 with an unmapped code";
    // Unlike 401 and 409, a 403 says nothing by itself; only a mapped code gives it a meaning.
    EXPECT_EQ(outcomeAfter(answer(403, envelope(unmapped))), "unavailable");
    EXPECT_EQ(outcomeAfter(answer(500, "<html><body>Internal error</body></html>", "text/html")), "unavailable");
    EXPECT_EQ(outcomeAfter(answer(503, envelope("overloaded"))), "unavailable");
    // Failures reach the caller only as the thrown error.
    EXPECT_TRUE(recorder.allMessages().isEmpty()) << recorder.allMessages().join(u'\n').toStdString();
    EXPECT_TRUE(qtMessages.messages().isEmpty()) << qtMessages.messages().join(u'\n').toStdString();
    // Runs only for the endpoints that have a code map.
    for (const auto &[code, error] : endpoint.codes) {
        // Names the code in the message of a failure, which otherwise would show only the status.
        SCOPED_TRACE(code.toStdString());
        // A mapped code wins over the status rules.
        for (int status : {400, 401, 403, 409})
            EXPECT_EQ(outcomeAfter(answer(status, envelope(code))), caseName(error)) << status;
        // An envelope missing one member is not an envelope: the status alone decides.
        EXPECT_EQ(outcomeAfter(answer(401, R"({"error":{"code":")" + code + R"(","message":"Refused"}})")),
            "expiredSession");
        EXPECT_EQ(outcomeAfter(answer(403, R"({"error":{"code":")" + code + R"(","request_id":"r"}})")),
            "unavailable");
        // The request identifier is missing here. For a profile update with "handle_taken", the
        // complete envelope gives handleTaken at 409, and this one gives unavailable.
        EXPECT_EQ(outcomeAfter(answer(409, R"({"error":{"code":")" + code + R"(","message":"Refused"}})")), conflict);
    }
}

// An answer that breaks off and a peer that cannot be reached both have to end in the same error
// as a refusal by the server, not in a partial result.
TEST_P(AuthClientOutcomes, BrokenExchangesAreUnavailable)
{
    const Endpoint &endpoint = GetParam();
    // A 204 has no body that could break off, so 200 is used for those calls. The added spaces
    // give even an empty success body some length to be cut.
    Response cutOff = answer(endpoint.successStatus == 204 ? 200 : endpoint.successStatus,
        withBase(endpoint.successBody + "    "));
    // Part of the body is missing, so the answer must not be taken for a success although its
    // status is one.
    cutOff.closeMidBody = true;
    EXPECT_EQ(outcomeAfter(cutOff), "unavailable") << "the server closed the connection mid-body";

    // Finds a port on which nothing listens: a server takes a free one, its address is noted, and
    // the end of the block closes it again.
    QUrl closedPort;
    {
        FakeHttpServer closed;
        ASSERT_TRUE(closed.listen());
        closedPort = closed.baseURL();
    }
    // Needs a client of its own, as the fixture's client is bound to the running peer.
    AuthClient refused(closedPort);
    EXPECT_EQ(outcomeOf(GetParam().request.invoke(refused, {})), "unavailable") << "connection refused";
}

TEST_P(AuthClientOutcomes, ConnectionDroppedBeforeTheAnswerIsNeverResent)
{
    // A re-sent request would spend a takeover ticket twice or delete an account and
    // then report the second attempt's refusal.
    const Endpoint &endpoint = GetParam();
    // A connection that served an answer before is no excuse to send again either.
    EXPECT_EQ(outcomeAfter(answer(endpoint.successStatus, withBase(endpoint.successBody))), "ok");
    Response dropped;
    // The peer reads the request and hangs up without an answer, so the client cannot know whether
    // the call took effect.
    dropped.closeUnanswered = true;
    // Stands ready for a second request. An HTTP library may quietly repeat a request when a
    // reused connection closes, and this answer would make such a repetition visible.
    server.setHandler([](const FakeHttpServer::Request &) { return answer(200, credentialsBody); });
    EXPECT_EQ(outcomeAfter(dropped), "unavailable");
    // The requests were cleared before the dropped call, so one means that it was sent exactly
    // once.
    EXPECT_EQ(server.requests().size(), 1u);
}

// A followed redirect would hand the token and the body to an address the client was not
// configured with. A redirect is therefore treated like any other unusable answer.
TEST_P(AuthClientOutcomes, RedirectIsNeverFollowed)
{
    FakeHttpServer elsewhere;
    ASSERT_TRUE(elsewhere.listen());
    // The other peer would answer readily, so a request that did reach it would not go unnoticed
    // as a failed connection.
    elsewhere.setHandler([](const FakeHttpServer::Request &) { return answer(200, credentialsBody); });
    // The two behave differently when followed: 301 commonly turns a POST into a GET, while 307
    // keeps the method and the body.
    for (int status : {301, 307}) {
        Response redirect = answer(status, {});
        // Points at the same path on the other peer, so that following it would look like a
        // perfectly normal call.
        redirect.headers.append({"Location", elsewhere.baseURL().toString().toUtf8() + GetParam().request.target});
        EXPECT_EQ(outcomeAfter(redirect), "unavailable") << status;
        EXPECT_EQ(server.requests().size(), 1u);
    }
    // Nor on the same origin: the request would be sent a second time.
    Response sameOrigin = answer(307, {});
    // A relative address, which resolves to the peer itself.
    sameOrigin.headers.append({QByteArray("Location"), QByteArray("/elsewhere")});
    // Would answer the followed request with a success; the count below would then be two.
    server.setHandler([](const FakeHttpServer::Request &) { return answer(200, credentialsBody); });
    EXPECT_EQ(outcomeAfter(sameOrigin), "unavailable");
    EXPECT_EQ(server.requests().size(), 1u);
    // Neither the tokens nor the body went on to the other origin.
    EXPECT_TRUE(elsewhere.requests().empty());
}

// Tests the limit from both sides: an answer of exactly the maximum size is read, and one byte
// more makes it unusable.
TEST_P(AuthClientOutcomes, AnswersLongerThanTheCapAreUnavailable)
{
    // A success that decodes up to its last byte, so only the cap can refuse it.
    const Endpoint &endpoint = GetParam();
    // A call without a result gets an empty object to start from, as white space alone is not
    // accepted as an answer.
    const QByteArray body = endpoint.successBody.isEmpty() ? QByteArray("{}") : withBase(endpoint.successBody);
    // Fills up to the wanted size with spaces, which JSON allows at the end. A body of 2 bytes
    // gets the size minus 2 of them. The status is 200 for all calls, because a 204 could not
    // carry the padding.
    const auto padded = [&](qint64 size) { return answer(200, body + QByteArray(size - body.size(), ' ')); };
    EXPECT_EQ(outcomeAfter(padded(AuthClient::maximumAnswerBytes)), "ok");
    EXPECT_EQ(outcomeAfter(padded(AuthClient::maximumAnswerBytes + 1)), "unavailable");
}

// The token is cancelled when the request reaches the peer, so the client is interrupted while it
// waits for the answer. That must surface as a cancellation, not as a failed connection.
TEST_P(AuthClientOutcomes, CallerCancellingMidFlightIsCancellation)
{
    CancelToken token;
    cancelOnArrival(server, token);
    EXPECT_EQ(outcomeOf(GetParam().request.invoke(client, token)), "cancellation");
    // The request did go out: the cancellation ended the wait and did not prevent the sending.
    EXPECT_EQ(server.requests().size(), 1u);
}

// Covers the two checks made before anything is sent, and which one comes first when both apply.
TEST_P(AuthClientOutcomes, NothingIsSentWithoutABaseURLOrOnceCancelled)
{
    // A base URL with a path is refused by the endpoint policy, so this client has no address at
    // all.
    AuthClient unusable(QUrl(server.baseURL().toString() + QStringLiteral("/api")));
    EXPECT_EQ(outcomeOf(GetParam().request.invoke(unusable, {})), "unavailable");
    CancelToken cancelled;
    // Cancelled before the call starts, unlike in the test above.
    cancelled.cancel();
    EXPECT_EQ(outcomeOf(GetParam().request.invoke(client, cancelled)), "cancellation");
    // A missing base URL is reported before a cancellation.
    EXPECT_EQ(outcomeOf(GetParam().request.invoke(unusable, cancelled)), "unavailable");
    // Three calls were made and the peer heard of none.
    EXPECT_TRUE(server.requests().empty());
}

INSTANTIATE_TEST_SUITE_P(Table, AuthClientOutcomes, ::testing::ValuesIn(endpoints),
    [](const auto &param) { return std::string(param.param.request.name); });

// The service address must be a bare origin, and plain HTTP is accepted only for the local
// machine. A refused address leaves the client without one.
TEST_F(AuthClientTest, BaseURLFollowsTheEndpointPolicyWithoutFallback)
{
    // Nothing configured at build time: the loopback development service.
    EXPECT_EQ(AuthClient().baseURL(), std::optional<QUrl>(QUrl(QStringLiteral("http://127.0.0.1:8787"))));
    const QString origin = server.baseURL().toString();
    // With and without the final slash the same origin is meant.
    for (const QString &accepted : {origin, origin + QStringLiteral("/")}) {
        // The braces matter: with parentheses this line would declare a function that takes a QUrl
        // named accepted.
        AuthClient withSlash{QUrl(accepted)};
        EXPECT_TRUE(withSlash.baseURL().has_value()) << accepted.toStdString();
        server.enqueue(answer(200, R"({"providers":[]})"));
        EXPECT_EQ(outcomeOf(discard(withSlash.providers())), "ok");
        // The path must not begin with two slashes when the base URL already ends in one. The last
        // request is read, as they pile up over the loop.
        EXPECT_EQ(server.requests().back().target, "/v1/auth/providers");
    }
    // One reason for refusal each: a path, a query, a fragment, user information, plain HTTP to
    // another host, and a scheme that is not HTTP.
    const QString refused[] = {
        origin + QStringLiteral("/api"),
        origin + QStringLiteral("/?q=1"),
        origin + QStringLiteral("/#top"),
        QStringLiteral("http://user@127.0.0.1:%1").arg(server.port()),
        QStringLiteral("http://example.com"),
        QStringLiteral("ftp://127.0.0.1"),
    };
    // The address must be missing altogether. Falling back to the default service would send the
    // calls somewhere the configuration did not name.
    for (const QString &candidate : refused)
        EXPECT_FALSE(AuthClient{QUrl(candidate)}.baseURL().has_value()) << candidate.toStdString();
}

// Revocation and deletion report success without a record, so an empty body or any complete JSON
// value will do, but text that is not JSON will not.
TEST_F(AuthClientTest, CallsWithoutUsefulAnswerTakeAnyJsonOrNothing)
{
    // Single values such as 5 or null count as JSON. A lone space does not: it is neither empty
    // nor a value.
    const std::pair<QByteArray, std::string> bodies[] = {
        {"", "ok"}, {"{}", "ok"}, {"[]", "ok"}, {"5", "ok"}, {R"("done")", "ok"}, {"null", "ok"}, {"true", "ok"},
        {"not json", "unavailable"}, {"{", "unavailable"}, {" ", "unavailable"}};
    for (const auto &[body, expected] : bodies) {
        for (int status : {200, 204}) {
            // A 204 answer has no body, so only the empty row makes sense with it.
            if (status == 204 && !body.isEmpty())
                continue;
            // Each answer serves a single call, so it is queued again for the second one.
            server.enqueue(answer(status, body));
            EXPECT_EQ(outcomeOf(discard(client.revoke(QStringLiteral("rt")))), expected) << body.toStdString();
            server.enqueue(answer(status, body));
            EXPECT_EQ(outcomeOf(discard(client.deleteAccount(QStringLiteral("at"), QStringLiteral("p")))), expected)
                << body.toStdString();
        }
    }
    // A call that expects a record does not take an empty answer.
    server.enqueue(answer(204, {}));
    // Success without content is a failure here, because there is no user to return.
    EXPECT_EQ(outcomeOf(discard(client.me(QStringLiteral("at")))), "unavailable");
}

// The list is passed on as the service sent it, in its order and with repetitions. One unknown
// name makes the whole answer unusable instead of being skipped.
TEST_F(AuthClientTest, ProvidersKeepTheServicesOrderAndRefuseUnknownNames)
{
    // Names are compared exactly, so "GitHub" is as unknown as "other".
    const std::pair<QByteArray, std::optional<std::vector<AuthProvider>>> answers[] = {
        {R"({"providers":[]})", std::vector<AuthProvider>{}},
        {R"({"providers":["google","github"]})", std::vector<AuthProvider>{AuthProvider::google, AuthProvider::github}},
        {R"({"providers":["github","facebook","github"]})",
            std::vector<AuthProvider>{AuthProvider::github, AuthProvider::facebook, AuthProvider::github}},
        {R"({"providers":["google","other"]})", std::nullopt},
        {R"({"providers":["GitHub"]})", std::nullopt},
        {R"({"providers":"google"})", std::nullopt},
        {R"({"other":[]})", std::nullopt},
    };
    for (const auto &[body, expected] : answers) {
        SCOPED_TRACE(body.toStdString());
        server.enqueue(answer(200, body));
        try {
            const std::vector<AuthProvider> providers = runTask(client.providers());
            // Reached only when the call succeeded; fatal, since the next line reads the expected
            // list.
            ASSERT_TRUE(expected.has_value());
            EXPECT_EQ(providers, *expected);
        } catch (const AuthenticationError &error) {
            // An error is right only for rows that expect no list, so a wrongly refused answer
            // fails here.
            EXPECT_FALSE(expected.has_value());
            EXPECT_EQ(error.errorCase(), Case::unavailable);
        }
    }
}

// The intent and the status member together select the kind of record. For a deletion only a proof
// is accepted; otherwise the takeover status selects a takeover, and everything else has to be
// credentials.
TEST_F(AuthClientTest, CompletionAnswerShapeDecidesTheOutcome)
{
    // Cutting the first character removes the opening brace, so a status can be placed in front:
    // {"a":1} becomes {"status":"ok","a":1}.
    const QByteArray okCredentials = R"({"status":"ok",)" + credentialsBody.mid(1);
    // A status that is not text is ignored, and the credentials are read as usual.
    const QByteArray numericStatusCredentials = R"({"status":7,)" + credentialsBody.mid(1);
    // Once the status says takeover, a missing ticket is an error; the client does not try to read
    // something else from the answer.
    const QByteArray takeoverWithoutTicket = R"({"status":"device_takeover_required","expires_at":"2026-03-01T12:05:00Z",)"
                                             R"("current_device":{"name":"Desk","kind":"desktop"}})";
    const QByteArray takeoverStatusWithProof = R"({"status":"device_takeover_required",)" + proofBody.mid(1);
    // The expected records are decoded from the same bytes. This test is about which record is
    // chosen; the values in it are looked at elsewhere.
    const AuthCredentials credentials = AuthCredentials::fromJson(parsed(credentialsBody));
    const DeviceTakeoverRequired takeover = DeviceTakeoverRequired::fromJson(parsed(takeoverBody));
    const DeleteReauthentication proof = DeleteReauthentication::fromJson(parsed(proofBody));

    // One answer with the intent under which it arrives.
    struct Row {
        const char *name;
        AuthIntent intent;
        QByteArray body;
        std::optional<AuthCompletion> expected; // none: unavailable
    };
    // The same proof appears with two intents, and the same credentials too, to show that the
    // answer alone does not decide. The timestamp row replaces the "T" by a space and drops the
    // zone, which makes the record undecodable.
    const Row rows[] = {
        {"credentials", AuthIntent::signIn, credentialsBody, AuthCompletion(credentials)},
        {"statusOk", AuthIntent::signIn, okCredentials, AuthCompletion(credentials)},
        {"numericStatus", AuthIntent::link, numericStatusCredentials, AuthCompletion(credentials)},
        {"takeover", AuthIntent::signIn, takeoverBody, AuthCompletion(takeover)},
        {"takeoverWithoutTicket", AuthIntent::signIn, takeoverWithoutTicket, std::nullopt},
        {"proofOutsideDeletion", AuthIntent::signIn, proofBody, std::nullopt},
        {"proof", AuthIntent::deleteReauth, proofBody, AuthCompletion(proof)},
        {"proofWhateverItsStatus", AuthIntent::deleteReauth, takeoverStatusWithProof, AuthCompletion(proof)},
        {"credentialsForDeletion", AuthIntent::deleteReauth, credentialsBody, std::nullopt},
        {"badTimestamp", AuthIntent::signIn,
            QByteArray(credentialsBody).replace("2026-03-01T12:00:00Z", "2026-03-01 12:00:00"), std::nullopt},
        {"notAnObject", AuthIntent::signIn, "[]", std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        server.enqueue(answer(200, row.body));
        try {
            // The arguments have no influence here except the intent; the peer answers each row
            // with its prepared body.
            const AuthCompletion completion = runTask(client.complete(QStringLiteral("tx"), QStringLiteral("h"),
                QStringLiteral("v"), row.intent, std::nullopt));
            // Reached only on success, and fatal because the expected completion is read next.
            ASSERT_TRUE(row.expected.has_value());
            EXPECT_TRUE(completion == *row.expected);
        } catch (const AuthenticationError &error) {
            // A refusal must belong to a row without an expected completion.
            EXPECT_FALSE(row.expected.has_value());
            EXPECT_EQ(error.errorCase(), Case::unavailable);
        }
    }
}

// Looks at complete records, so that a member lost on the way from the answer to the caller is
// noticed.
TEST_F(AuthClientTest, DecodedRecordsAreReturnedWhole)
{
    server.enqueue(answer(200, credentialsBody));
    const AuthCredentials refreshed = runTask(client.refresh(QStringLiteral("rt"), QUuid::createUuid()));
    EXPECT_EQ(refreshed, AuthCredentials::fromJson(parsed(credentialsBody)));
    // Checked against a written date and not through the decoder, so that a fraction of a second
    // dropped by the decoder would show.
    EXPECT_EQ(refreshed.refreshExpiresAt, QDateTime::fromString(QStringLiteral("2026-04-01T12:00:00.250Z"), Qt::ISODateWithMs));

    server.enqueue(answer(200, devicesBody));
    EXPECT_EQ(runTask(client.devices(QStringLiteral("at"))), LinkedDeviceList::fromJson(parsed(devicesBody)));
    server.enqueue(answer(200, R"({"handle":"ada","available":false,"reason":"reserved"})"));
    // The reason is kept along with the answer that the handle is not available.
    EXPECT_TRUE(runTask(client.handleAvailability(QStringLiteral("ada"), QStringLiteral("at"))).isReserved());
    server.enqueue(answer(200, withBase(transactionBody)));
    const AuthTransaction transaction =
        runTask(client.createTransaction(AuthProvider::google, AuthIntent::signIn, QStringLiteral("c"), std::nullopt));
    EXPECT_EQ(transaction.transactionID, QStringLiteral("tx-1"));
    // The marker in the prepared body was replaced by the peer's origin, which also satisfies the
    // rule that the page shares the origin of the service.
    EXPECT_EQ(transaction.authorizationURL, QUrl(server.baseURL().toString() + QStringLiteral("/signin?tx=1")));
}

// A line break in a token would end the Authorization header and let the rest pass as another
// header. Such a call fails before a connection is used.
TEST_F(AuthClientTest, TokensThatCouldBreakTheHeaderAreNeverSent)
{
    // A full line break with a header behind it, a lone line feed, and a zero character. The
    // length is given for the last one, as the text would otherwise end at the zero.
    for (const QString &token : {QStringLiteral("at\r\nX-Injected: 1"), QStringLiteral("at\n"), QString::fromUtf8("a\0t", 3)}) {
        EXPECT_EQ(outcomeOf(discard(client.me(token))), "unavailable");
        // The filter request is put together with other headers than the rest, so it is checked as
        // well.
        EXPECT_EQ(outcomeOf(discard(client.handleFilter(std::nullopt, token))), "unavailable");
    }
    EXPECT_TRUE(server.requests().empty());
}

// The session travels in the Authorization header alone. A cookie set by one answer must not turn
// up in the next request.
TEST_F(AuthClientTest, KeepsNoCookiesBetweenCalls)
{
    Response withCookie = answer(200, userBody);
    // The path covers the whole site, so a client with a cookie store would send it back on the
    // second call.
    withCookie.headers.append({QByteArray("Set-Cookie"), QByteArray("session=abc123; Path=/")});
    server.enqueue(withCookie);
    server.enqueue(answer(200, userBody));
    runTask(client.me(QStringLiteral("at")));
    runTask(client.me(QStringLiteral("at")));
    // Fatal, because the second element is read next.
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_FALSE(server.requests()[1].hasHeader("Cookie"));
}

// The page opened in the browser comes from an answer, so the client accepts it only at the origin
// it was configured with. Otherwise an answer could lead the user to a foreign sign-in page.
TEST_F(AuthClientTest, SignInPageMustShareTheServiceOrigin)
{
    const QString peer = server.baseURL().toString();
    const QString peerPort = QString::number(server.port());
    // A configured address, the page address an answer names, and how the call has to end.
    struct Row {
        QString base;
        QString page;
        std::string expected;
    };
    // Scheme, host and port must agree. The host ignores letter case, but the port is compared as
    // written: ":80" does not match a base URL without a port, although HTTP would use 80 for
    // both. A fragment or user information is refused even at the right origin.
    const Row rows[] = {
        {QStringLiteral("http://127.0.0.1"), QStringLiteral("http://127.0.0.1/oauth/start?tx=1&p=github"), "ok"},
        {QStringLiteral("http://127.0.0.1/"), QStringLiteral("http://127.0.0.1"), "ok"},
        {QStringLiteral("http://localhost"), QStringLiteral("http://LocalHost/signin"), "ok"},
        {peer, peer + QStringLiteral("/signin"), "ok"},
        {QStringLiteral("http://127.0.0.1"), QStringLiteral("https://127.0.0.1/signin"), "invalidResponse"},
        {QStringLiteral("http://127.0.0.1"), QStringLiteral("http://localhost/signin"), "invalidResponse"},
        {QStringLiteral("http://127.0.0.1"), QStringLiteral("https://accounts.example.com/signin"), "invalidResponse"},
        {QStringLiteral("http://127.0.0.1"), QStringLiteral("http://127.0.0.1:8080/signin"), "invalidResponse"},
        {QStringLiteral("http://127.0.0.1"), QStringLiteral("http://127.0.0.1:80/signin"), "invalidResponse"},
        {peer, QStringLiteral("http://127.0.0.1/signin"), "invalidResponse"},
        {peer, QStringLiteral("http://127.0.0.1:%1/signin#frag").arg(peerPort), "invalidResponse"},
        {peer, QStringLiteral("http://user@127.0.0.1:%1/signin").arg(peerPort), "invalidResponse"},
        {peer, QStringLiteral("javascript:alert(1)"), "invalidResponse"},
        // A page address that does not parse fails the transaction record itself.
        {peer, QStringLiteral("http://[::1"), "unavailable"},
        {peer, QString(), "unavailable"},
    };
    // A new client for each row, since the base URL is set when a client is built.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.base.toStdString() + " " + row.page.toStdString());
        // Whatever host and port the base URL names, the request goes to the fake
        // peer, so the test needs no name resolution.
        auto toPeer = std::make_unique<EphemeralHttpSession>();
        toPeer->connectEveryRequestTo(QStringLiteral("127.0.0.1"), server.port());
        // The client takes over the redirected session, so a row needs a new one each time.
        AuthClient routed(QUrl(row.base), std::move(toPeer));
        // Makes sure that the base URL was accepted; a refused one would end the call too, but for
        // another reason than the page address.
        ASSERT_TRUE(routed.baseURL().has_value());
        // Built as an object instead of from the constant, so that any page address is correctly
        // escaped.
        const QJsonObject transaction{{"transaction_id", "tx-1"}, {"authorization_url", row.page},
            {"expires_at", "2026-03-01T12:10:00Z"}};
        server.enqueue(answer(200, QJsonDocument(transaction).toJson(QJsonDocument::Compact)));
        EXPECT_EQ(outcomeOf(discard(routed.createTransaction(AuthProvider::google, AuthIntent::signIn,
                      QStringLiteral("c"), std::nullopt))),
            row.expected);
    }
}

// A filter document of exactly `size` bytes (padded with white space).
QByteArray filterDocumentOfSize(qint64 size)
{
    // The wanted size must not be below that of the small document, as this only adds to it.
    QByteArray document = filterBody;
    document.append(QByteArray(size - document.size(), ' '));
    return document;
}

// The client sends the version it holds, and the service answers with a new document, with 304 for
// no change, or with 204 for no filter. The last two are outcomes of a successful call, not
// errors.
TEST_F(AuthClientTest, HandleFilterIsAConditionalGet)
{
    // What each row that yields a document must return, however much white space surrounds it.
    const HandleFilterOutcome document = HandleFilterOutcome::payload(HandleFilterPayload::fromJson(parsed(filterBody)));
    // The empty third argument leaves out the content type, as there is no content.
    Response notModified = answer(304, {}, {});
    // One held version and one answer, with the header that must be sent and the result that must
    // follow.
    struct Row {
        const char *name;
        std::optional<QString> knownVersion;
        Response response;
        std::optional<QByteArray> ifNoneMatch; // none: no such header
        std::string expected;                  // an outcome case, or the error
    };
    // A version is sent in double quotes, as HTTP writes entity tags: v8 becomes "v8". An empty
    // version is still a held one and gives a pair of quotes, while no version gives no header. A
    // success other than 200, here 203, is read like 200.
    const Row rows[] = {
        {"firstFetch", std::nullopt, answer(200, filterBody), std::nullopt, "payload"},
        {"currentVersion", QStringLiteral("v8"), notModified, QByteArray(R"("v8")"), "unchanged"},
        {"newVersion", QStringLiteral("v7"), answer(200, filterBody), QByteArray(R"("v7")"), "payload"},
        {"versionWithSpaceAndSymbols", QStringLiteral("2026-03 #1/a=b"), notModified,
            QByteArray(R"("2026-03 #1/a=b")"), "unchanged"},
        {"emptyVersion", QString(), notModified, QByteArray(R"("")"), "unchanged"},
        {"noFilter", QStringLiteral("v8"), answer(204, {}), QByteArray(R"("v8")"), "unavailableOutcome"},
        {"otherSuccess", std::nullopt, answer(203, filterBody), std::nullopt, "payload"},
        {"undecodable", std::nullopt, answer(200, "<html></html>", "text/html"), std::nullopt, "unavailable"},
        {"missingMember", std::nullopt, answer(200, R"({"version":"v8","m":8,"k":1,"seed":"0a","bits":"AA"})"),
            std::nullopt, "unavailable"},
        {"expired", std::nullopt, answer(401, envelope("device_evicted")), std::nullopt, "expiredSession"},
        {"serverError", std::nullopt, answer(500, {}), std::nullopt, "unavailable"},
        // No code map and no conflict error here.
        {"evictedCode", std::nullopt, answer(403, envelope("device_evicted")), std::nullopt, "unavailable"},
        {"conflict", std::nullopt, answer(409, envelope("handle_taken")), std::nullopt, "unavailable"},
        {"largestAccepted", std::nullopt, answer(200, filterDocumentOfSize(AuthClient::maximumFilterBytes)),
            std::nullopt, "payload"},
        {"oversize", std::nullopt, answer(200, filterDocumentOfSize(AuthClient::maximumFilterBytes + 1)),
            std::nullopt, "unavailable"},
        // A held version that could break the header is not sent: the document is
        // fetched as if none were held.
        {"versionWithQuote", QStringLiteral(R"(v"8)"), answer(200, filterBody), std::nullopt, "payload"},
        {"versionWithLineBreak", QStringLiteral("v8\r\nX-Injected: 1"), answer(200, filterBody), std::nullopt,
            "payload"},
        {"versionWithLineFeed", QStringLiteral("v8\n"), answer(200, filterBody), std::nullopt, "payload"},
        {"versionNotAscii", QStringLiteral("v\u00e98"), answer(200, filterBody), std::nullopt, "payload"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Each row checks the first request in the list, so those of the row before have to go.
        server.clearRequests();
        server.enqueue(row.response);
        std::string result;
        try {
            const HandleFilterOutcome outcome = runTask(client.handleFilter(row.knownVersion, QStringLiteral("at-1")));
            switch (outcome.kind()) {
            case HandleFilterOutcome::Case::payload:
                result = "payload";
                // The document is compared as well, since the name of the outcome alone would not
                // show a damaged one.
                EXPECT_EQ(outcome, document);
                break;
            case HandleFilterOutcome::Case::unchanged: result = "unchanged"; break;
            // Named differently from the error "unavailable": a service without a filter is a
            // regular answer, while the error means that the call failed.
            case HandleFilterOutcome::Case::unavailable: result = "unavailableOutcome"; break;
            }
        } catch (const AuthenticationError &error) {
            result = caseName(error.errorCase());
        }
        EXPECT_EQ(result, row.expected);

        // Fatal, because the request is read next. It also shows that an unusable held version
        // costs no second request.
        ASSERT_EQ(server.requests().size(), 1u);
        const FakeHttpServer::Request &request = server.requests().front();
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.target, "/v1/auth/handles/filter");
        EXPECT_EQ(request.header("Accept"), "application/json");
        EXPECT_EQ(request.header("Authorization"), "Bearer at-1");
        // There is no body to describe; this is where the filter differs from the other calls.
        EXPECT_FALSE(request.hasHeader("Content-Type"));
        // A held version with a line break must not have added a header of its own.
        EXPECT_FALSE(request.hasHeader("X-Injected"));
        EXPECT_TRUE(request.body.isEmpty());
        // Presence first, so that a row without the header also fails when an empty one is sent.
        EXPECT_EQ(request.hasHeader("If-None-Match"), row.ifNoneMatch.has_value());
        if (row.ifNoneMatch) {
            EXPECT_EQ(request.header("If-None-Match"), *row.ifNoneMatch);
        }
    }
}

// Ties two limits together: the largest filter that the snapshot accepts must fit into the largest
// answer that the client reads.
TEST_F(AuthClientTest, LargestFilterArrivesWithinTheCap)
{
    const qint64 m = HandleFilterSnapshot::maximumM;
    // Eight filter bits go into a byte, and the encoding turns 3 bytes into 4 characters. The text
    // is therefore a third longer than the bits, which the size limit has to allow for.
    const QByteArray bits = QByteArray(m / 8, '\xa5').toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    const QByteArray document = R"({"version":"2026-03-01T12:00:00Z/largest","m":)" + QByteArray::number(m)
        + R"(,"k":)" + QByteArray::number(HandleFilterSnapshot::maximumK) + R"(,"hash":"sha256","seed":"0a","bits":")"
        + bits + R"("})";
    // Fails here, before any network is involved, if the filter limit is raised without the limit
    // for the answer.
    ASSERT_LE(document.size(), AuthClient::maximumFilterBytes);
    server.enqueue(answer(200, document));
    const HandleFilterOutcome outcome = runTask(client.handleFilter(std::nullopt, QStringLiteral("at")));
    ASSERT_EQ(outcome.kind(), HandleFilterOutcome::Case::payload);
    // Receiving the document is not enough; it must also pass the checks that turn it into a
    // usable snapshot.
    const std::optional<HandleFilterSnapshot> snapshot = HandleFilterSnapshot::fromPayload(*outcome.document());
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_EQ(snapshot->m(), m);
}

// The filter is not in the endpoint table, so the failures tested there for the other calls are
// repeated here.
TEST_F(AuthClientTest, HandleFilterFailsLikeTheOtherCalls)
{
    {
        Response dropped;
        // As with the other calls, a request that got no answer is not repeated.
        dropped.closeUnanswered = true;
        server.enqueue(dropped);
        EXPECT_EQ(outcomeOf(discard(client.handleFilter(std::nullopt, QStringLiteral("at")))), "unavailable");
        EXPECT_EQ(server.requests().size(), 1u) << "the filter request was sent again";
        // Starts the count anew for the total at the end of the test.
        server.clearRequests();
    }

    // Holds a version, so these failures are met by a conditional request.
    auto filter = [](AuthServing &service, CancelToken token) {
        return discard(service.handleFilter(QStringLiteral("v1"), QStringLiteral("at"), token));
    };
    Response cutOff = answer(200, filterBody);
    cutOff.closeMidBody = true;
    server.enqueue(cutOff);
    EXPECT_EQ(outcomeOf(filter(client, {})), "unavailable");

    // Plain HTTP to a host other than the local one is refused, so this call sends nothing and
    // does not add to the count below.
    AuthClient unusable(QUrl(QStringLiteral("http://example.com")));
    EXPECT_EQ(outcomeOf(filter(unusable, {})), "unavailable");

    Response redirect = answer(307, {});
    redirect.headers.append({QByteArray("Location"), QByteArray("http://127.0.0.1:1/v1/auth/handles/filter")});
    server.enqueue(redirect);
    EXPECT_EQ(outcomeOf(filter(client, {})), "unavailable");

    CancelToken token;
    // The first call is interrupted after its request has arrived. The second starts with the
    // token already cancelled and sends nothing.
    cancelOnArrival(server, token);
    EXPECT_EQ(outcomeOf(filter(client, token)), "cancellation");
    EXPECT_EQ(outcomeOf(filter(client, token)), "cancellation");
    // One request each for the cut answer, the redirect and the first cancelled call.
    EXPECT_EQ(server.requests().size(), 3u);
}

// Implements the nine sign-in and session operations only.
class SessionOnlyService final : public AuthServing {
public:
    // The results here are empty values, since the test only needs the calls to end without an
    // error. Devices, takeover, profile and the two handle calls are left to the base classes.
    QCoro::Task<std::vector<AuthProvider>> providers(CancelToken) override { co_return {}; }
    QCoro::Task<AuthTransaction> createTransaction(AuthProvider, AuthIntent, QString, std::optional<QString>,
        CancelToken) override
    {
        co_return AuthTransaction{};
    }
    QCoro::Task<AuthCompletion> complete(QString, QString, QString, AuthIntent, std::optional<DeviceRegistration>,
        CancelToken) override
    {
        // A default completion holds the first alternative of the variant.
        co_return AuthCompletion{};
    }
    QCoro::Task<AuthCredentials> refresh(QString, QUuid, CancelToken) override { co_return AuthCredentials{}; }
    QCoro::Task<void> revoke(QString, CancelToken) override { co_return; }
    QCoro::Task<void> logout(QString, CancelToken) override { co_return; }
    QCoro::Task<UserSummary> me(QString, CancelToken) override { co_return UserSummary{}; }
    QCoro::Task<UserSummary> unlink(AuthProvider, QString, CancelToken) override { co_return UserSummary{}; }
    QCoro::Task<void> deleteAccount(QString, QString, CancelToken) override { co_return; }
};

// A service that does not manage accounts need not implement those calls: the defaults of the
// interface refuse them as unavailable.
TEST(AuthServingTest, AccountManagementDefaultsToUnavailable)
{
    SessionOnlyService service;
    // Called through the interface because the default value of the cancel token is declared
    // there; the overrides above have none.
    AuthServing &serving = service;
    // The same object seen as the narrower interface that covers only the handle calls.
    HandleAvailabilityServing &handles = service;
    EXPECT_EQ(outcomeOf(discard(serving.devices(QStringLiteral("at")))), "unavailable");
    EXPECT_EQ(outcomeOf(discard(serving.takeover(QStringLiteral("ticket"), completeDevice()))), "unavailable");
    EXPECT_EQ(outcomeOf(discard(serving.updateProfile(QStringLiteral("ada"), std::nullopt, QStringLiteral("at")))),
        "unavailable");
    EXPECT_EQ(outcomeOf(discard(handles.handleAvailability(QStringLiteral("ada"), QStringLiteral("at"), {}))),
        "unavailable");
    EXPECT_EQ(outcomeOf(discard(handles.handleFilter(std::nullopt, QStringLiteral("at"), {}))), "unavailable");
    // The counterpart: an implemented call succeeds on the same object.
    EXPECT_EQ(outcomeOf(discard(serving.me(QStringLiteral("at")))), "ok");
}

TEST(FakeAuthServiceTest, AnswersFromItsScriptThenWithDefaults)
{
    test::FakeAuthService service;
    AuthServing &serving = service;
    // A reply can be an error as well as a value; this one is thrown to the caller.
    service.refreshReplies.push_back(Case::expiredSession);
    service.profileReplies.push_back(UserSummary{QStringLiteral("Scripted"), std::nullopt, {}, QStringLiteral("s")});
    const QUuid operation = QUuid::createUuid();

    EXPECT_EQ(outcomeOf(discard(serving.refresh(QStringLiteral("rt-1"), operation))), "expiredSession");
    // The only prepared reply is used up, so the default applies: credentials for the service's
    // own user.
    EXPECT_EQ(runTask(serving.refresh(QStringLiteral("rt-2"), operation)).user, service.user);
    EXPECT_EQ(runTask(serving.updateProfile(QStringLiteral("x"), std::nullopt, QStringLiteral("at"))).displayName,
        QStringLiteral("Scripted"));
    // By default the update is carried out on the answer, so the requested handle comes back.
    EXPECT_EQ(runTask(serving.updateProfile(QStringLiteral("new.handle"), std::nullopt, QStringLiteral("at"))).handle,
        QStringLiteral("new.handle"));
    // The default completion follows the intent, so a deletion receives a proof.
    const AuthCompletion proof = runTask(serving.complete(QStringLiteral("tx"), QStringLiteral("h"), QStringLiteral("v"),
        AuthIntent::deleteReauth, std::nullopt));
    EXPECT_TRUE(std::holds_alternative<DeleteReauthentication>(proof));

    const std::vector<test::FakeAuthService::Call> refreshes = service.callsOf(test::FakeAuthService::Operation::refresh);
    ASSERT_EQ(refreshes.size(), 2u);
    EXPECT_EQ(refreshes[0].refreshToken, QStringLiteral("rt-1"));
    // The arguments are recorded along with the order of the calls; the refused refresh is counted
    // too.
    EXPECT_EQ(refreshes[1].operationID, operation);
    // Two refreshes, two profile updates and one completion.
    EXPECT_EQ(service.calls.size(), 5u);

    CancelToken cancelled;
    cancelled.cancel();
    // A cancelled token comes before the default answer, as with the real client.
    EXPECT_EQ(outcomeOf(discard(serving.me(QStringLiteral("at"), cancelled))), "cancellation");
}

} // namespace
} // namespace scryline
