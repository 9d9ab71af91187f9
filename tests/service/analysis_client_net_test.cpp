#include "service/AnalysisClient.h"

#include "base/Log.h"
#include "dev_service/FakeHttpServer.h"
#include "model/ScrylineError.h"
#include "support/Async.h"
#include "support/CancellingPeer.h"
#include "support/QtMessageRecorder.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>

#include <functional>

namespace scryline {
namespace {

using namespace std::chrono_literals;
using test::cancelOnArrival;
using test::FakeHttpServer;
using test::runTask;
using Response = FakeHttpServer::Response;

const QByteArray healthBody = R"({"status":"ok","version":"2.4.1","leetcode_ready":false,"extra":1})";
const QByteArray analyzeBody =
    R"({"request_id":"req-1","result":"B","result_kind":"choice","question_title":null,"unknown":[1]})";

QByteArray envelope(const char *code, const char *message)
{
    return QByteArray(R"({"error":{"code":")") + code + R"(","message":")" + message + R"(","request_id":"req-9"}})";
}

QJsonObject parsed(const QByteArray &bytes)
{
    return QJsonDocument::fromJson(bytes).object();
}

AppSettings settingsFor(Preset preset)
{
    AppSettings settings;
    settings.preset = preset;
    settings.customPrompt = QStringLiteral("List the action items");
    return settings;
}

class AnalysisClientTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.listen()); }

    AnalysisClientConfiguration configuration(std::chrono::milliseconds timeout = 5s) const
    {
        AnalysisClientConfiguration result;
        result.baseURL = server.baseURL();
        result.standardRequestTimeout = timeout;
        result.leetCodeRequestTimeout = timeout;
        result.healthRequestTimeout = timeout;
        result.clientVersion = QStringLiteral("1.2.3");
        return result;
    }

    AnalyzeResponse analyze(AnalysisClient &client, AnalysisPayload payload = {}, Preset preset = Preset::summary,
        CancelToken token = {})
    {
        return runTask(client.analyze(std::move(payload), settingsFor(preset), QStringLiteral("token-abc"), token));
    }

    // A health check and an analysis each fail with serviceUnavailable.
    void expectBothCallsUnavailable(AnalysisClient &client)
    {
        for (auto call : {std::function<void()>([&] { runTask(client.health()); }),
                 std::function<void()>([&] { analyze(client); })}) {
            try {
                call();
                FAIL() << "expected serviceUnavailable";
            } catch (const ScrylineError &error) {
                EXPECT_EQ(error, ScrylineError::serviceUnavailable());
            }
        }
    }

    FakeHttpServer server;
    LogRecorder recorder;
};

TEST_F(AnalysisClientTest, HealthGetsHealthzWithoutHeadersOfItsOwn)
{
    server.enqueue(Response::json(200, healthBody));
    AnalysisClient client(configuration());
    const HealthResponse health = runTask(client.health());
    EXPECT_EQ(health.status, QStringLiteral("ok"));
    EXPECT_EQ(health.version, QStringLiteral("2.4.1"));
    EXPECT_EQ(health.leetCodeReady, std::optional<bool>(false));

    ASSERT_EQ(server.requests().size(), 1u);
    const auto &request = server.requests().front();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/healthz");
    EXPECT_FALSE(request.hasHeader("Authorization"));
    EXPECT_FALSE(request.hasHeader("Content-Type"));
    EXPECT_FALSE(request.hasHeader("Accept"));
    EXPECT_FALSE(request.hasHeader("Cookie"));
    EXPECT_TRUE(request.body.isEmpty());
    EXPECT_EQ(recorder.messages(QStringLiteral("network")),
        (QStringList{QStringLiteral("GET /healthz"), QStringLiteral("HTTP response received; status=200")}));
}

TEST_F(AnalysisClientTest, BaseURLWithOrWithoutSlashGivesTheSamePaths)
{
    for (const QString &suffix : {QString(), QStringLiteral("/")}) {
        server.clearRequests();
        server.enqueue(Response::json(200, healthBody));
        server.enqueue(Response::json(200, analyzeBody));
        AnalysisClientConfiguration setup = configuration();
        setup.baseURL = QUrl(server.baseURL().toString() + suffix);
        AnalysisClient client(setup);
        runTask(client.health());
        analyze(client);
        ASSERT_EQ(server.requests().size(), 2u);
        EXPECT_EQ(server.requests()[0].target, "/healthz");
        EXPECT_EQ(server.requests()[1].target, "/v1/analyze");
    }
}

TEST_F(AnalysisClientTest, AnalyzePostsTheRequestWithBearerTokenAndVersion)
{
    server.enqueue(Response::json(200, analyzeBody));
    AnalysisClient client(configuration());
    const AnalysisPayload payload{
        .jpeg = QByteArray("\xff\xd8\xff\xe0jpeg", 8),
        .screenText = QStringLiteral("  Which option is right?\n"),
        .timings = AnalysisTimings{.captureMS = 40, .ocrMS = 120, .encodeMS = 15, .clientMS = 180, .imagePixelWidth = 1024,
            .imagePixelHeight = 0, .ocrFallback = false},
    };
    const AnalyzeResponse response = analyze(client, payload, Preset::summary);
    EXPECT_EQ(response.requestID, QStringLiteral("req-1"));
    EXPECT_EQ(response.result, QStringLiteral("B"));
    EXPECT_EQ(response.resultKind, ResultKind::choice);
    EXPECT_FALSE(response.questionTitle.has_value());

    ASSERT_EQ(server.requests().size(), 1u);
    const auto &request = server.requests().front();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/v1/analyze");
    EXPECT_EQ(request.header("Authorization"), "Bearer token-abc");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_FALSE(request.hasHeader("Accept"));
    EXPECT_FALSE(request.hasHeader("Cookie"));
    // The summary preset never carries the stored custom prompt.
    const QJsonObject expected{
        {QStringLiteral("image_data_url"), QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(payload.jpeg->toBase64())},
        {QStringLiteral("screen_text"), QStringLiteral("  Which option is right?\n")},
        {QStringLiteral("preset"), QStringLiteral("summary")},
        {QStringLiteral("client_version"), QStringLiteral("1.2.3")},
        {QStringLiteral("client_metrics"),
            QJsonObject{{QStringLiteral("capture_ms"), 40}, {QStringLiteral("ocr_ms"), 120}, {QStringLiteral("encode_ms"), 15},
                {QStringLiteral("client_ms"), 180}, {QStringLiteral("image_pixel_width"), 1024}}},
    };
    EXPECT_EQ(parsed(request.body), expected);
    EXPECT_EQ(recorder.messages(QStringLiteral("network")),
        (QStringList{QStringLiteral("POST /v1/analyze; preset=summary jpegBytesBucket=0 screenTextCharsBucket=0 timeoutSeconds=5.000000"),
            QStringLiteral("HTTP response received; status=200")}));
}

TEST_F(AnalysisClientTest, CustomPresetSendsThePromptAndBlankTextIsLeftOut)
{
    server.enqueue(Response::json(200, analyzeBody));
    AnalysisClientConfiguration setup = configuration();
    setup.clientVersion.clear();
    AnalysisClient client(setup);
    analyze(client, AnalysisPayload{.jpeg = std::nullopt, .screenText = QStringLiteral(" \n\t "), .timings = std::nullopt},
        Preset::custom);
    ASSERT_EQ(server.requests().size(), 1u);
    const QJsonObject expected{
        {QStringLiteral("preset"), QStringLiteral("custom")},
        {QStringLiteral("custom_prompt"), QStringLiteral("List the action items")},
        {QStringLiteral("client_version"), QStringLiteral("0.3.0")},
    };
    EXPECT_EQ(parsed(server.requests().front().body), expected);
}

TEST_F(AnalysisClientTest, EmptyTokenStillSendsTheBearerHeader)
{
    server.enqueue(Response::json(200, analyzeBody));
    AnalysisClient client(configuration());
    runTask(client.analyze(AnalysisPayload{}, settingsFor(Preset::mcq), QString()));
    ASSERT_EQ(server.requests().size(), 1u);
    // The peer trims the trailing space of "Bearer ", as any HTTP parser does.
    EXPECT_EQ(server.requests().front().header("Authorization"), "Bearer");
}

TEST_F(AnalysisClientTest, TokensThatCouldBreakTheHeaderAreNeverSent)
{
    AnalysisClient client(configuration());
    for (const QString &token : {QStringLiteral("at\r\nX-Injected: 1"), QStringLiteral("at\n"), QString::fromUtf8("a\0t", 3)}) {
        try {
            runTask(client.analyze(AnalysisPayload{}, settingsFor(Preset::mcq), token));
            FAIL() << "expected serviceUnavailable";
        } catch (const ScrylineError &error) {
            EXPECT_EQ(error, ScrylineError::serviceUnavailable());
        }
    }
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(recorder.allMessages().isEmpty());
}

TEST_F(AnalysisClientTest, KeepsNoCookiesBetweenRequests)
{
    Response withCookie = Response::json(200, healthBody);
    withCookie.headers.append({QByteArray("Set-Cookie"), QByteArray("session=abc123; Path=/")});
    server.enqueue(withCookie);
    server.enqueue(Response::json(200, analyzeBody));
    AnalysisClient client(configuration());
    runTask(client.health());
    analyze(client);
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_FALSE(server.requests()[1].hasHeader("Cookie"));
}

TEST_F(AnalysisClientTest, LogLineShowsBucketsAndThePresetsTimeout)
{
    server.enqueue(Response::json(200, analyzeBody));
    server.enqueue(Response::json(200, analyzeBody));
    AnalysisClientConfiguration setup = configuration();
    setup.standardRequestTimeout = 3s;
    setup.leetCodeRequestTimeout = 7s;
    AnalysisClient client(setup);
    // 1200 user-perceived characters, each two UTF-16 units.
    QString text;
    for (int i = 0; i < 1200; ++i)
        text += QStringLiteral("e\u0301");
    const AnalysisPayload payload{.jpeg = QByteArray(20000, 'x'), .screenText = text, .timings = std::nullopt};
    analyze(client, payload, Preset::leetCode);
    analyze(client, payload, Preset::mcq);
    const QStringList lines = recorder.messages(QStringLiteral("network"));
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("POST /v1/analyze; preset=leetcode jpegBytesBucket=16384 screenTextCharsBucket=1000 timeoutSeconds=7.000000"));
    EXPECT_EQ(lines[2], QStringLiteral("POST /v1/analyze; preset=mcq jpegBytesBucket=16384 screenTextCharsBucket=1000 timeoutSeconds=3.000000"));
}

TEST(AnalysisClientConfigurationTest, TimeoutsFollowThePresetAndTheConfiguration)
{
    AnalysisClient standard;
    EXPECT_EQ(standard.effectiveTimeout(Preset::leetCode), 120.0);
    EXPECT_EQ(standard.effectiveTimeout(Preset::summary), 20.0);
    EXPECT_EQ(standard.effectiveTimeout(Preset::mcq), 20.0);
    EXPECT_EQ(standard.effectiveHealthTimeout(), 5.0);
    // The default build has no configured address: the loopback development service.
    EXPECT_EQ(standard.baseURL(), std::optional<QUrl>(QUrl(QStringLiteral("http://127.0.0.1:8787"))));

    AnalysisClientConfiguration uniform;
    uniform.standardRequestTimeout = uniform.leetCodeRequestTimeout = uniform.healthRequestTimeout = 1500ms;
    AnalysisClient injected(uniform);
    EXPECT_EQ(injected.effectiveTimeout(Preset::leetCode), 1.5);
    EXPECT_EQ(injected.effectiveTimeout(Preset::summary), 1.5);
    EXPECT_EQ(injected.effectiveHealthTimeout(), 1.5);
}

// One scripted answer and what both exchanges make of it.
struct FailureCase {
    const char *name;
    std::function<Response(const FakeHttpServer &other)> response;
    std::optional<ScrylineError> expected;
    int loggedStatus; // 0: no HTTP answer reaches the client
};

void PrintTo(const FailureCase &c, std::ostream *os) { *os << c.name; }

Response raw(int status, const QByteArray &body, const char *contentType = "application/json")
{
    Response response;
    response.status = status;
    response.body = body;
    response.headers = {{"Content-Type", contentType}};
    return response;
}

const FailureCase failureCases[] = {
    {"Ok200NotJSON", [](auto &) { return raw(200, "<html>ok</html>", "text/html"); }, ScrylineError::invalidResponse(), 200},
    {"Ok200MissingRequiredKeys", [](auto &) { return raw(200, R"({"result":"x"})"); }, ScrylineError::invalidResponse(), 200},
    {"NoContent204", [](auto &) { return raw(204, {}); }, ScrylineError::invalidResponse(), 204},
    {"Unauthorized401Empty", [](auto &) { return raw(401, {}); }, ScrylineError::authenticationRequired(), 401},
    {"Unauthorized401OtherCode", [](auto &) { return raw(401, envelope("token_expired", "Expired")); },
        ScrylineError::authenticationRequired(), 401},
    {"Unauthorized401Evicted", [](auto &) { return raw(401, envelope("device_evicted", "Signed in elsewhere")); },
        ScrylineError::deviceEvicted(), 401},
    {"Forbidden403Evicted", [](auto &) { return raw(403, envelope("device_evicted", "Signed in elsewhere")); },
        ScrylineError::server(QStringLiteral("Signed in elsewhere")), 403},
    // Qt files statuses under several error ranges; each is still an HTTP answer.
    {"BadRequest400Envelope", [](auto &) { return raw(400, envelope("invalid_request", "Bad preset")); },
        ScrylineError::server(QStringLiteral("Bad preset")), 400},
    {"NotFound404Empty", [](auto &) { return raw(404, {}); }, ScrylineError::serviceUnavailable(), 404},
    {"Conflict409Envelope", [](auto &) { return raw(409, envelope("conflict", "Busy")); }, ScrylineError::server(QStringLiteral("Busy")), 409},
    {"Error500HTML", [](auto &) { return raw(500, "<html><body>Internal error</body></html>", "text/html"); },
        ScrylineError::serviceUnavailable(), 500},
    {"Error500EnvelopeEmptyMessage", [](auto &) { return raw(500, envelope("internal", "")); }, ScrylineError::server(QString()), 500},
    {"Error503Envelope", [](auto &) { return raw(503, envelope("overloaded", "Try again in a minute")); },
        ScrylineError::server(QStringLiteral("Try again in a minute")), 503},
    {"Error500EnvelopeMissingRequestID",
        [](auto &) { return raw(500, R"({"error":{"code":"device_evicted","message":"Gone"}})"); },
        ScrylineError::serviceUnavailable(), 500},
    {"Unauthorized401EnvelopeMissingRequestID",
        [](auto &) { return raw(401, R"({"error":{"code":"device_evicted","message":"Gone"}})"); },
        ScrylineError::authenticationRequired(), 401},
    {"RedirectToAnotherHost",
        [](const FakeHttpServer &other) {
            Response response = raw(302, {});
            response.headers.append({"Location", other.baseURL().toString().toUtf8() + "/v1/analyze"});
            return response;
        },
        ScrylineError::serviceUnavailable(), 302},
    // A redirect on the same origin is not followed either: the POST would be sent again.
    {"RedirectOnTheSameOrigin",
        [](auto &) {
            Response response = raw(307, {});
            response.headers.append({QByteArray("Location"), QByteArray("/v1/analyze")});
            return response;
        },
        ScrylineError::serviceUnavailable(), 307},
    {"ClosedMidBody",
        [](auto &) {
            Response response = raw(200, analyzeBody);
            response.closeMidBody = true;
            return response;
        },
        ScrylineError::serviceUnavailable(), 0},
    {"HangsPastTheTimeout",
        [](auto &) {
            Response response;
            response.hang = true;
            return response;
        },
        ScrylineError::serviceUnavailable(), 0},
};

enum class Exchange { health, analyze };

class AnalysisClientFailures : public AnalysisClientTest,
                               public ::testing::WithParamInterface<std::tuple<FailureCase, Exchange>> {};

TEST_P(AnalysisClientFailures, MapToTheScrylineError)
{
    const auto &[failure, exchange] = GetParam();
    FakeHttpServer other;
    ASSERT_TRUE(other.listen());
    server.enqueue(failure.response(other));
    // Short enough that a hanging peer fails the test quickly.
    AnalysisClient client(configuration(400ms));
    try {
        if (exchange == Exchange::health)
            runTask(client.health());
        else
            analyze(client);
        FAIL() << "expected a ScrylineError";
    } catch (const ScrylineError &error) {
        EXPECT_EQ(error, *failure.expected) << error.what();
    } catch (const CancellationError &) {
        FAIL() << "a failure must never look like a cancellation";
    }
    // A redirect is never followed: the other host sees nothing, the token goes nowhere.
    EXPECT_TRUE(other.requests().empty());
    ASSERT_EQ(server.requests().size(), 1u);

    const QStringList lines = recorder.messages(QStringLiteral("network"));
    // The level of the first network line that starts with `prefix`; none when absent.
    const auto levelOf = [&](const QString &prefix) -> std::optional<LogLevel> {
        for (const LogRecorder::Line &line : recorder.lines()) {
            if (line.category == QLatin1String("network") && line.message.startsWith(prefix))
                return line.level;
        }
        return std::nullopt;
    };
    if (failure.loggedStatus != 0) {
        const QString status = QString::number(failure.loggedStatus);
        EXPECT_EQ(levelOf(QStringLiteral("HTTP response received; status=") + status), LogLevel::Debug)
            << lines.join(u'\n').toStdString();
        const std::optional<LogLevel> refusal = levelOf(QStringLiteral("API request failed; status=") + status);
        EXPECT_EQ(refusal, failure.loggedStatus >= 300 ? std::optional(LogLevel::Error) : std::nullopt);
        if (failure.loggedStatus < 300) {
            const QString undecodable = exchange == Exchange::health ? QStringLiteral("Could not decode health response")
                                                                     : QStringLiteral("Could not decode analysis response");
            EXPECT_EQ(lines.last(), undecodable);
            EXPECT_EQ(levelOf(undecodable), LogLevel::Error);
        }
    } else if (exchange == Exchange::analyze) {
        EXPECT_EQ(lines.last(), QStringLiteral("Analysis transport failed"));
        EXPECT_EQ(levelOf(lines.last()), LogLevel::Error);
    } else {
        EXPECT_TRUE(lines.last().startsWith(QStringLiteral("Service health transport failed; code="))) << lines.last().toStdString();
        EXPECT_EQ(levelOf(lines.last()), LogLevel::Error);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, AnalysisClientFailures,
    ::testing::Combine(::testing::ValuesIn(failureCases), ::testing::Values(Exchange::health, Exchange::analyze)),
    [](const auto &param) {
        return std::string(std::get<0>(param.param).name) + (std::get<1>(param.param) == Exchange::health ? "_health" : "_analyze");
    });

TEST_F(AnalysisClientTest, ConnectionDroppedBeforeTheAnswerIsNeverResent)
{
    // A second request would run the analysis twice on the service.
    server.setHandler([](const FakeHttpServer::Request &request) {
        return Response::json(200, request.path() == "/healthz" ? healthBody : analyzeBody);
    });
    AnalysisClient client(configuration());
    // A connection that served an answer before is no excuse to send again either.
    runTask(client.health());
    server.clearRequests();
    Response dropped;
    dropped.closeUnanswered = true;
    server.enqueue(dropped);
    server.enqueue(dropped);
    ASSERT_NO_FATAL_FAILURE(expectBothCallsUnavailable(client));
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests()[0].target, "/healthz");
    EXPECT_EQ(server.requests()[1].target, "/v1/analyze");
}

TEST_F(AnalysisClientTest, AnswersLongerThanTheCapFailAsTheyArrive)
{
    // Valid JSON up to the last byte, so only the cap can refuse the longer one.
    const auto padded = [](const QByteArray &body, qint64 size) { return body + QByteArray(size - body.size(), ' '); };
    const qint64 cap = AnalysisClientConfiguration::maximumAnswerBytes;
    AnalysisClient client(configuration(30s));

    server.enqueue(Response::json(200, padded(healthBody, cap)));
    EXPECT_EQ(runTask(client.health()).status, QStringLiteral("ok"));
    server.enqueue(Response::json(200, padded(analyzeBody, cap)));
    EXPECT_EQ(analyze(client).requestID, QStringLiteral("req-1"));

    server.enqueue(Response::json(200, padded(healthBody, cap + 1)));
    server.enqueue(Response::json(200, padded(analyzeBody, cap + 1)));
    ASSERT_NO_FATAL_FAILURE(expectBothCallsUnavailable(client));
    EXPECT_EQ(recorder.messages(QStringLiteral("network")).last(), QStringLiteral("Analysis transport failed"));
}

TEST_F(AnalysisClientTest, TimeoutIsATransportFailureNotACancellation)
{
    Response hang;
    hang.hang = true;
    server.enqueue(hang);
    AnalysisClient client(configuration(300ms));
    EXPECT_THROW(analyze(client), ScrylineError);
    EXPECT_FALSE(recorder.messages(QStringLiteral("network")).contains(QStringLiteral("Analysis request was cancelled")));
}

TEST_F(AnalysisClientTest, SlowAnswerWithinTheTimeoutSucceeds)
{
    Response slow = Response::json(200, analyzeBody);
    slow.delay = 300ms;
    server.enqueue(slow);
    AnalysisClient client(configuration(3s));
    EXPECT_EQ(analyze(client).requestID, QStringLiteral("req-1"));
}

// A self-signed certificate for 127.0.0.1 that nothing trusts; for this test only.
const char untrustedCertificate[] = R"(-----BEGIN CERTIFICATE-----
MIIBkDCCATagAwIBAgIUPyq8x5u9GgZRdD1EG3ZO+BdJkwUwCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIxMjE0MzIyNloYDzIxMjYxMTE4
MTQzMjI2WjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAASXhYWFBGGGdYPUvS+4g2E1+dz9XudmVOOc+wb2bx3q3+9luAoZs7r8
iZGP3FcusL1Ep+mfOx2AXlAH+A/LmimSo2QwYjAdBgNVHQ4EFgQUPnZnVz3/050b
FkoBdoJdydSMkLwwHwYDVR0jBBgwFoAUPnZnVz3/050bFkoBdoJdydSMkLwwDwYD
VR0TAQH/BAUwAwEB/zAPBgNVHREECDAGhwR/AAABMAoGCCqGSM49BAMCA0gAMEUC
IQDNfHh+juIQvU0m1ri5o9w2l8X1dixTU0wUjOPsHIR4rwIgCzdHfrFT5DoU/bVi
aPBHgNHFKcxa6KZhjPNoQpFzpZw=
-----END CERTIFICATE-----
)";
const char untrustedKey[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgrutRJT5HC9bnIikl
XVVeQ9ZH5GORaseKP7AogO5G+RShRANCAASXhYWFBGGGdYPUvS+4g2E1+dz9Xudm
VOOc+wb2bx3q3+9luAoZs7r8iZGP3FcusL1Ep+mfOx2AXlAH+A/LmimS
-----END PRIVATE KEY-----
)";

TEST_F(AnalysisClientTest, UntrustedCertificateFailsBeforeAnyRequestIsSent)
{
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS backend";
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(QByteArray(untrustedCertificate)));
    tls.setPrivateKey(QSslKey(QByteArray(untrustedKey), QSsl::Ec));
    FakeHttpServer secure;
    ASSERT_TRUE(secure.listenWithTls(tls));
    secure.setHandler([](const FakeHttpServer::Request &request) {
        return Response::json(200, request.path() == "/healthz" ? healthBody : analyzeBody);
    });

    // The peer serves a client that overlooks its certificate, so the refusal below is
    // the analysis client's own.
    {
        QNetworkAccessManager lenient;
        QNetworkReply *reply = lenient.get(QNetworkRequest(QUrl(secure.baseURL().toString() + QStringLiteral("/healthz"))));
        reply->ignoreSslErrors();
        ASSERT_TRUE(test::spinUntil([reply] { return reply->isFinished(); }));
        ASSERT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        delete reply;
        secure.clearRequests();
    }

    AnalysisClientConfiguration setup = configuration();
    setup.baseURL = secure.baseURL();
    AnalysisClient client(setup);
    ASSERT_NO_FATAL_FAILURE(expectBothCallsUnavailable(client));
    // Neither request nor token ever reached the peer.
    EXPECT_TRUE(secure.requests().empty());
    EXPECT_TRUE(recorder.messages(QStringLiteral("network"))
                    .contains(QStringLiteral("Service health transport failed; code=%1").arg(int(QNetworkReply::SslHandshakeFailedError))));
}

TEST_F(AnalysisClientTest, ConnectionRefusedIsServiceUnavailable)
{
    AnalysisClientConfiguration setup = configuration();
    {
        FakeHttpServer closed;
        ASSERT_TRUE(closed.listen());
        setup.baseURL = closed.baseURL();
    }
    AnalysisClient client(setup);
    ASSERT_NO_FATAL_FAILURE(expectBothCallsUnavailable(client));
    const QStringList lines = recorder.messages(QStringLiteral("network"));
    EXPECT_TRUE(lines.contains(QStringLiteral("Service health transport failed; code=1"))) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines.last(), QStringLiteral("Analysis transport failed"));
}

TEST_F(AnalysisClientTest, UnusableBaseURLFailsEveryRequestWithoutSending)
{
    AnalysisClientConfiguration setup = configuration();
    // Parses, but plain http to a public host breaks the policy; no loopback fallback.
    setup.baseURL = QUrl(QStringLiteral("http://api.example.com"));
    AnalysisClient client(setup);
    EXPECT_FALSE(client.baseURL().has_value());
    try {
        runTask(client.health());
        FAIL();
    } catch (const ScrylineError &error) {
        EXPECT_EQ(error, ScrylineError::serviceUnavailable());
    }
    EXPECT_EQ(recorder.messages(QStringLiteral("network")), QStringList{QStringLiteral("GET /healthz")});
    recorder.clear();
    try {
        analyze(client);
        FAIL();
    } catch (const ScrylineError &error) {
        EXPECT_EQ(error, ScrylineError::serviceUnavailable());
    }
    EXPECT_TRUE(recorder.allMessages().isEmpty());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(AnalysisClientTest, CallerCancellingAnAnalysisEndsInCancellation)
{
    CancelToken token;
    cancelOnArrival(server, token);
    AnalysisClient client(configuration(30s));
    EXPECT_THROW(analyze(client, {}, Preset::summary, token), CancellationError);
    EXPECT_EQ(recorder.messages(QStringLiteral("network")).last(), QStringLiteral("Analysis request was cancelled"));
    EXPECT_EQ(recorder.lines().back().level, LogLevel::Info);
}

TEST_F(AnalysisClientTest, CallerCancellingAHealthCheckIsServiceUnavailable)
{
    CancelToken token;
    cancelOnArrival(server, token);
    AnalysisClient client(configuration(30s));
    try {
        runTask(client.health(token));
        FAIL() << "expected serviceUnavailable";
    } catch (const ScrylineError &error) {
        EXPECT_EQ(error, ScrylineError::serviceUnavailable());
    }
    EXPECT_EQ(recorder.messages(QStringLiteral("network")).last(),
        QStringLiteral("Service health transport failed; code=%1").arg(int(QNetworkReply::OperationCanceledError)));
}

TEST_F(AnalysisClientTest, AlreadyCancelledAnalysisSendsNothing)
{
    CancelToken token;
    token.cancel();
    AnalysisClient client(configuration());
    EXPECT_THROW(analyze(client, {}, Preset::summary, token), CancellationError);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(recorder.allMessages().isEmpty());
}

TEST_F(AnalysisClientTest, NoLogLineCarriesTokenPromptTextOrAnswer)
{
    const QString token = QStringLiteral("tok-SECRET-4f1e2d");
    const QString prompt = QStringLiteral("PROMPT-MARKER explain this");
    const QString screenText = QStringLiteral("SCREEN-MARKER some recognised text");
    server.enqueue(Response::json(200, R"({"request_id":"r","result":"ANSWER-MARKER","result_kind":"text"})"));
    server.enqueue(raw(500, envelope("internal", "SERVER-MARKER failed")));
    // Qt's own warnings and any stray debug output too, not only the program's log.
    test::QtMessageRecorder qtMessages;
    AnalysisClient client(configuration());
    AppSettings settings = settingsFor(Preset::custom);
    settings.customPrompt = prompt;
    const AnalysisPayload payload{.jpeg = QByteArray("JPEG-MARKER"), .screenText = screenText, .timings = std::nullopt};
    EXPECT_EQ(runTask(client.analyze(payload, settings, token)).result, QStringLiteral("ANSWER-MARKER"));
    EXPECT_THROW(runTask(client.analyze(payload, settings, token)), ScrylineError);

    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests().front().header("Authorization"), "Bearer " + token.toUtf8());
    const QStringList lines = recorder.allMessages() + qtMessages.messages();
    ASSERT_FALSE(lines.isEmpty());
    for (const QString &line : lines) {
        for (const QString &secret : {token, QStringLiteral("MARKER"), QStringLiteral("Bearer")})
            EXPECT_FALSE(line.contains(secret, Qt::CaseInsensitive)) << line.toStdString();
    }
}

TEST_F(AnalysisClientTest, JpegOnlyConvenienceSendsTheImageAlone)
{
    server.enqueue(Response::json(200, analyzeBody));
    AnalysisClient client(configuration());
    AnalysisServing &serving = client;
    runTask(serving.analyze(QByteArray("abc"), settingsFor(Preset::mcq), QStringLiteral("t")));
    ASSERT_EQ(server.requests().size(), 1u);
    const QJsonObject expected{
        {QStringLiteral("image_data_url"), QStringLiteral("data:image/jpeg;base64,YWJj")},
        {QStringLiteral("preset"), QStringLiteral("mcq")},
        {QStringLiteral("client_version"), QStringLiteral("1.2.3")},
    };
    EXPECT_EQ(parsed(server.requests().front().body), expected);
}

} // namespace
} // namespace scryline
