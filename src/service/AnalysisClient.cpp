/*
 * Sends health checks and analysis requests to the service and turns each result into a decoded
 * record or an exception. Both calls take the same path: makeRequest() builds on the validated
 * base URL, the session sends, a transport failure becomes serviceUnavailable, and decodeAnswer()
 * has validate() check the status before it decodes the body. Base URL and configuration are set
 * in the constructor and only read afterwards.
 */
#include "service/AnalysisClient.h"

#include "base/Log.h"
#include "base/LogBand.h"
#include "base/StrictJson.h"
#include "base/Text.h"
#include "model/ScrylineError.h"
#include "service/ScrylineEndpointPolicy.h"


namespace scryline {

namespace {

QString defaultClientVersion()
{
    return QStringLiteral("0.3.0");
}

} // namespace

// m_baseURL is declared before m_configuration and so is initialised first. That order matters:
// configuration.baseURL has to be read before the configuration is moved from.
AnalysisClient::AnalysisClient(AnalysisClientConfiguration configuration)
    : m_baseURL(configuration.baseURL ? ScrylineEndpointPolicy::validate(configuration.baseURL)
                                      : ScrylineEndpointPolicy::configuredBaseURL())
    , m_configuration(std::move(configuration))
{
}

AnalysisClient::~AnalysisClient() = default;

// analyze() picks its timeout by the same rule in its own code, so a change to the rule belongs in
// both places. With the defaults, leetCode gives 120.0 and other presets give 20.0.
double AnalysisClient::effectiveTimeout(Preset preset) const
{
    const auto timeout = preset == Preset::leetCode ? m_configuration.leetCodeRequestTimeout : m_configuration.standardRequestTimeout;
    return std::chrono::duration<double>(timeout).count();
}

double AnalysisClient::effectiveHealthTimeout() const
{
    return std::chrono::duration<double>(m_configuration.healthRequestTimeout).count();
}

// m_baseURL must hold a value; both callers check that first. setPath() replaces the whole path,
// so a base URL ending in /api would still lead to /healthz.
HttpRequest AnalysisClient::makeRequest(const QString &path, std::chrono::milliseconds timeout) const
{
    QUrl url = *m_baseURL;
    url.setPath(path);
    return EphemeralHttpSession::request(url, timeout);
}

void AnalysisClient::validate(int status, const QByteArray &body)
{
    logDebug(ScrylineLog::network(), QStringLiteral("HTTP response received; status=%1").arg(status));
    if (status >= 200 && status <= 299)
        return;
    logError(ScrylineLog::network(), QStringLiteral("API request failed; status=%1").arg(status));
    // The body need not be an error envelope, and then the status alone decides. A 500 with an
    // envelope ends as server() with its message, a 502 without one as serviceUnavailable.
    const std::optional<APIErrorEnvelope> envelope = APIErrorEnvelope::tryDecode(body);
    // Handled before the general envelope case, so that a 401 ends as one of the two sign-in
    // errors even when its body carries a message.
    if (status == 401) {
        if (envelope && envelope->error.code == QLatin1String("device_evicted"))
            throw ScrylineError::deviceEvicted();
        throw ScrylineError::authenticationRequired();
    }
    if (envelope)
        throw ScrylineError::server(envelope->error.message);
    throw ScrylineError::serviceUnavailable();
}

// Callers must deal with transportFailed first: its status of 0 would otherwise go through
// validate() as a failing HTTP answer. The errors validate() throws pass straight through, because
// the call stands outside the try block.
template <typename Answer>
Answer AnalysisClient::decodeAnswer(const HttpOutcome &outcome, const QString &undecodable)
{
    if (outcome.kind == HttpOutcome::Kind::notHTTP) {
        logError(ScrylineLog::network(), QStringLiteral("Received a non-HTTP response"));
        throw ScrylineError::invalidResponse();
    }
    validate(outcome.status, outcome.body);
    try {
        return Answer::decode(outcome.body);
    } catch (const JsonDecodeError &) {
        logError(ScrylineLog::network(), undecodable);
    }
    throw ScrylineError::invalidResponse();
}

QCoro::Task<HealthResponse> AnalysisClient::health(CancelToken token)
{
    logDebug(ScrylineLog::network(), QStringLiteral("GET /healthz"));
    if (!m_baseURL)
        throw ScrylineError::serviceUnavailable();

    // Named variables keep the arguments from being temporaries inside the co_await expression,
    // which matters for the GCC 12 behaviour noted in AnalysisServing::analyze.
    HttpRequest request = makeRequest(QStringLiteral("/healthz"), m_configuration.healthRequestTimeout);
    QByteArray method = QByteArrayLiteral("GET");
    QByteArray noBody;
    const HttpOutcome outcome = co_await m_http.send(std::move(request), std::move(method), std::move(noBody), token,
        AnalysisClientConfiguration::maximumAnswerBytes);
    // A cancelled check is reported like any other failed one: the service cannot be
    // used right now.
    if (outcome.kind == HttpOutcome::Kind::transportFailed) {
        logError(ScrylineLog::network(), QStringLiteral("Service health transport failed; code=%1").arg(int(outcome.error)));
        throw ScrylineError::serviceUnavailable();
    }
    co_return decodeAnswer<HealthResponse>(outcome, QStringLiteral("Could not decode health response"));
}

QCoro::Task<AnalyzeResponse> AnalysisClient::analyze(AnalysisPayload payload, AppSettings settings, QString accessToken,
    CancelToken token)
{
    // A token that could end the header line is never sent; like a missing base URL,
    // the request cannot be made at all.
    if (!m_baseURL || !EphemeralHttpSession::isSafeHeaderValue(accessToken))
        throw ScrylineError::serviceUnavailable();
    // A run cancelled beforehand stops here, before its body is encoded. A missing base URL or a
    // refused access token takes precedence over the cancellation.
    token.throwIfCancelled();

    const QString clientVersion = m_configuration.clientVersion.isEmpty() ? defaultClientVersion() : m_configuration.clientVersion;
    const AnalyzeRequest body = AnalyzeRequest::forRun(payload, settings, clientVersion);
    const auto timeout = settings.preset == Preset::leetCode ? m_configuration.leetCodeRequestTimeout : m_configuration.standardRequestTimeout;
    // Sizes go into the log as buckets, and an absent image or text counts as 0. Neither the
    // access token nor the screen text is written.
    logDebug(ScrylineLog::network(),
        QStringLiteral("POST /v1/analyze; preset=%1 jpegBytesBucket=%2 screenTextCharsBucket=%3 timeoutSeconds=%4")
            .arg(rawValue(settings.preset))
            .arg(LogBand::imageBytes(payload.jpeg ? payload.jpeg->size() : 0))
            .arg(LogBand::screenTextChars(body.screenText ? graphemeCount(*body.screenText) : 0))
            .arg(logFloat(std::chrono::duration<double>(timeout).count())));

    HttpRequest request = makeRequest(QStringLiteral("/v1/analyze"), timeout);
    request.setRawHeader(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json"));
    request.setRawHeader(QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + accessToken.toUtf8());

    QByteArray method = QByteArrayLiteral("POST");
    QByteArray encoded = body.toJsonBytes();
    const HttpOutcome outcome = co_await m_http.send(std::move(request), std::move(method), std::move(encoded), token,
        AnalysisClientConfiguration::maximumAnswerBytes);
    // Only the caller's token decides "cancelled": a transfer timeout also ends as an
    // aborted reply, and must stay a transport failure.
    if (token.isCancelled()) {
        // The cancellation wins even over a complete answer that came in meanwhile; that answer is
        // dropped undecoded, and this line is logged only if the transfer itself was aborted.
        if (outcome.error == QNetworkReply::OperationCanceledError)
            logInfo(ScrylineLog::network(), QStringLiteral("Analysis request was cancelled"));
        throw CancellationError{};
    }
    if (outcome.kind == HttpOutcome::Kind::transportFailed) {
        logError(ScrylineLog::network(), QStringLiteral("Analysis transport failed"));
        throw ScrylineError::serviceUnavailable();
    }
    co_return decodeAnswer<AnalyzeResponse>(outcome, QStringLiteral("Could not decode analysis response"));
}

} // namespace scryline
