#pragma once

#include "base/BuildConfig.h"
#include "base/Cancellation.h"
#include "model/AnalysisRecords.h"
#include "model/AppSettings.h"
#include "model/Options.h"
#include "model/ServiceRecords.h"
#include "service/AnalysisServing.h"
#include "service/EphemeralHttpSession.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

namespace scryline {

// How an AnalysisClient is set up; fixed for the client's life.
struct AnalysisClientConfiguration {
    static constexpr std::chrono::milliseconds standardTimeout{20000};
    static constexpr std::chrono::milliseconds leetCodeTimeout{120000};
    static constexpr std::chrono::milliseconds healthTimeout{5000};
    // A longer answer is cut off as it arrives and fails like a broken connection; a
    // real one is a few kilobytes of text.
    static constexpr qint64 maximumAnswerBytes = qint64(8) * 1024 * 1024;

    // The service address before the endpoint policy; absent: the build-time address.
    std::optional<QUrl> baseURL;
    // How long each kind of exchange may wait for further data before it fails.
    std::chrono::milliseconds standardRequestTimeout = standardTimeout; // every preset but LeetCode
    std::chrono::milliseconds leetCodeRequestTimeout = leetCodeTimeout;
    std::chrono::milliseconds healthRequestTimeout = healthTimeout;
    // Sent with every analysis request; "0.3.0" when empty.
    QString clientVersion = QStringLiteral(SCRYLINE_VERSION);
};

// The production AnalysisServing over HTTP. Ephemeral: no cookies, no cache, no
// redirects followed (a 3xx is a failing answer, so the token never travels on), TLS
// errors never ignored. Lives on the main thread.
class AnalysisClient final : public AnalysisServing {
public:
    explicit AnalysisClient(AnalysisClientConfiguration configuration = {});
    ~AnalysisClient() override;
    AnalysisClient(const AnalysisClient &) = delete;
    AnalysisClient &operator=(const AnalysisClient &) = delete;

    QCoro::Task<HealthResponse> health(CancelToken token = {}) override;
    QCoro::Task<AnalyzeResponse> analyze(AnalysisPayload payload, AppSettings settings, QString accessToken,
        CancelToken token = {}) override;
    using AnalysisServing::analyze;

    // The validated base URL; absent when the configured one broke the endpoint policy,
    // and then every request fails as serviceUnavailable.
    const std::optional<QUrl> &baseURL() const { return m_baseURL; }
    // The request timeouts in seconds.
    double effectiveTimeout(Preset preset) const;
    double effectiveHealthTimeout() const;

private:
    HttpRequest makeRequest(const QString &path, std::chrono::milliseconds timeout) const;
    // Throws the ScrylineError of a failing HTTP answer.
    static void validate(int status, const QByteArray &body);
    // The decoded body of an HTTP answer that passes validate(); a body that does not
    // decode is logged as `undecodable` and fails as invalidResponse.
    template <typename Answer>
    static Answer decodeAnswer(const HttpOutcome &outcome, const QString &undecodable);

    std::optional<QUrl> m_baseURL;
    AnalysisClientConfiguration m_configuration;
    EphemeralHttpSession m_http;
};

} // namespace scryline
