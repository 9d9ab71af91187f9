#include "service/AnalysisClient.h"

#include "base/Log.h"
#include "base/StrictJson.h"
#include "base/Text.h"
#include "model/ScrylineError.h"
#include "service/AnalysisTelemetry.h"
#include "service/ScrylineEndpointPolicy.h"

#include <qcoro/qcoronetworkreply.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace scryline {

namespace {

QString defaultClientVersion()
{
    return QStringLiteral("0.3.0");
}

// Whether the exchange broke off: no connection, a timeout, TLS, an aborted request or
// a malformed answer. Qt also reports a 4xx or 5xx status as an error (in several of
// its ranges); with a status those are answers, not failures.
bool isTransportFailure(QNetworkReply::NetworkError error, bool hasStatus)
{
    if (error == QNetworkReply::NoError)
        return false;
    if (!hasStatus)
        return true;
    return error < QNetworkReply::ProxyConnectionRefusedError || error == QNetworkReply::ProtocolFailure;
}

struct DeleteLater {
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

} // namespace

struct AnalysisClient::Outcome {
    enum class Kind { answered, notHTTP, transportFailed } kind;
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
};

QCoro::Task<AnalyzeResponse> AnalysisServing::analyze(QByteArray jpegData, AppSettings settings, QString accessToken,
    CancelToken token)
{
    // Named first: GCC 12 destroys aggregate temporaries in a co_await expression twice.
    AnalysisPayload payload{.jpeg = std::move(jpegData), .screenText = std::nullopt, .timings = std::nullopt};
    co_return co_await analyze(std::move(payload), std::move(settings), std::move(accessToken), std::move(token));
}

AnalysisClient::AnalysisClient(AnalysisClientConfiguration configuration)
    : m_baseURL(configuration.baseURL ? ScrylineEndpointPolicy::validate(configuration.baseURL)
                                      : ScrylineEndpointPolicy::configuredBaseURL())
    , m_configuration(std::move(configuration))
    , m_manager(std::make_unique<QNetworkAccessManager>())
{
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_manager->setCache(nullptr);
}

AnalysisClient::~AnalysisClient() = default;

double AnalysisClient::effectiveTimeout(Preset preset) const
{
    const auto timeout = preset == Preset::leetCode ? m_configuration.leetCodeRequestTimeout : m_configuration.standardRequestTimeout;
    return std::chrono::duration<double>(timeout).count();
}

double AnalysisClient::effectiveHealthTimeout() const
{
    return std::chrono::duration<double>(m_configuration.healthRequestTimeout).count();
}

QNetworkRequest AnalysisClient::makeRequest(const QString &path, std::chrono::milliseconds timeout) const
{
    QUrl url = *m_baseURL;
    url.setPath(path);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(int(timeout.count()));
    return request;
}

QCoro::Task<AnalysisClient::Outcome> AnalysisClient::send(QNetworkRequest request, QByteArray body, CancelToken token)
{
    std::unique_ptr<QNetworkReply, DeleteLater> reply(
        body.isNull() ? m_manager->get(request) : m_manager->post(request, body));
    // Queued, so that the caller's cancel() never resumes this task inside itself.
    const QPointer<QNetworkReply> target(reply.get());
    const auto registration = token.onCancel([target] {
        QMetaObject::invokeMethod(target, &QNetworkReply::abort, Qt::QueuedConnection);
    });
    co_await reply.get();

    Outcome outcome{.kind = Outcome::Kind::answered, .status = 0, .body = {}, .error = reply->error()};
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (isTransportFailure(outcome.error, status.isValid())) {
        outcome.kind = Outcome::Kind::transportFailed;
    } else if (!status.isValid()) {
        outcome.kind = Outcome::Kind::notHTTP;
    } else {
        outcome.status = status.toInt();
        outcome.body = reply->readAll();
    }
    co_return outcome;
}

void AnalysisClient::validate(int status, const QByteArray &body)
{
    logDebug(ScrylineLog::network(), QStringLiteral("HTTP response received; status=%1").arg(status));
    if (status >= 200 && status <= 299)
        return;
    logError(ScrylineLog::network(), QStringLiteral("API request failed; status=%1").arg(status));
    const std::optional<APIErrorEnvelope> envelope = APIErrorEnvelope::tryDecode(body);
    if (status == 401) {
        if (envelope && envelope->error.code == QLatin1String("device_evicted"))
            throw ScrylineError::deviceEvicted();
        throw ScrylineError::authenticationRequired();
    }
    if (envelope)
        throw ScrylineError::server(envelope->error.message);
    throw ScrylineError::serviceUnavailable();
}

QCoro::Task<HealthResponse> AnalysisClient::health(CancelToken token)
{
    logDebug(ScrylineLog::network(), QStringLiteral("GET /healthz"));
    if (!m_baseURL)
        throw ScrylineError::serviceUnavailable();

    QNetworkRequest request = makeRequest(QStringLiteral("/healthz"), m_configuration.healthRequestTimeout);
    const Outcome outcome = co_await send(std::move(request), QByteArray(), token);
    // A cancelled check is reported like any other failed one: the service cannot be
    // used right now.
    if (outcome.kind == Outcome::Kind::transportFailed) {
        logError(ScrylineLog::network(), QStringLiteral("Service health transport failed; code=%1").arg(int(outcome.error)));
        throw ScrylineError::serviceUnavailable();
    }
    if (outcome.kind == Outcome::Kind::notHTTP) {
        logError(ScrylineLog::network(), QStringLiteral("Received a non-HTTP response"));
        throw ScrylineError::invalidResponse();
    }
    validate(outcome.status, outcome.body);
    try {
        co_return HealthResponse::decode(outcome.body);
    } catch (const JsonDecodeError &) {
        logError(ScrylineLog::network(), QStringLiteral("Could not decode health response"));
    }
    throw ScrylineError::invalidResponse();
}

QCoro::Task<AnalyzeResponse> AnalysisClient::analyze(AnalysisPayload payload, AppSettings settings, QString accessToken,
    CancelToken token)
{
    if (!m_baseURL)
        throw ScrylineError::serviceUnavailable();
    token.throwIfCancelled();

    const QString clientVersion = m_configuration.clientVersion.isEmpty() ? defaultClientVersion() : m_configuration.clientVersion;
    const AnalyzeRequest body = AnalyzeRequest::forRun(payload, settings, clientVersion);
    const auto timeout = settings.preset == Preset::leetCode ? m_configuration.leetCodeRequestTimeout : m_configuration.standardRequestTimeout;
    logDebug(ScrylineLog::network(),
        QStringLiteral("POST /v1/analyze; preset=%1 jpegBytesBucket=%2 screenTextCharsBucket=%3 timeoutSeconds=%4")
            .arg(rawValue(settings.preset))
            .arg(LogBand::imageBytes(payload.jpeg ? payload.jpeg->size() : 0))
            .arg(LogBand::screenTextChars(body.screenText ? graphemeCount(*body.screenText) : 0))
            .arg(logFloat(std::chrono::duration<double>(timeout).count())));

    QNetworkRequest request = makeRequest(QStringLiteral("/v1/analyze"), timeout);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader(QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + accessToken.toUtf8());

    QByteArray encoded = body.toJsonBytes();
    const Outcome outcome = co_await send(std::move(request), std::move(encoded), token);
    // Only the caller's token decides "cancelled": a transfer timeout also ends as an
    // aborted reply, and must stay a transport failure.
    if (token.isCancelled()) {
        if (outcome.error == QNetworkReply::OperationCanceledError)
            logInfo(ScrylineLog::network(), QStringLiteral("Analysis request was cancelled"));
        throw CancellationError{};
    }
    if (outcome.kind == Outcome::Kind::transportFailed) {
        logError(ScrylineLog::network(), QStringLiteral("Analysis transport failed"));
        throw ScrylineError::serviceUnavailable();
    }
    if (outcome.kind == Outcome::Kind::notHTTP) {
        logError(ScrylineLog::network(), QStringLiteral("Received a non-HTTP response"));
        throw ScrylineError::invalidResponse();
    }
    validate(outcome.status, outcome.body);
    try {
        co_return AnalyzeResponse::decode(outcome.body);
    } catch (const JsonDecodeError &) {
        logError(ScrylineLog::network(), QStringLiteral("Could not decode analysis response"));
    }
    throw ScrylineError::invalidResponse();
}

} // namespace scryline
