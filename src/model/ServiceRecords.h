#pragma once

#include "model/AnalysisRecords.h"
#include "model/AppSettings.h"
#include "model/Options.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace scryline {

// The body of POST v1/analyze. Absent optionals are left out of the JSON.
struct AnalyzeRequest {
    std::optional<QString> imageDataURL;
    std::optional<QString> screenText;
    Preset preset = Preset::summary;
    std::optional<QString> customPrompt;
    QString clientVersion;
    std::optional<ClientMetrics> clientMetrics;

    // The request for one run: the JPEG as a base64 data URL, the text as given
    // unless it is blank, the custom prompt only with the custom preset, and the
    // capped metrics when the payload has timings.
    static AnalyzeRequest forRun(const AnalysisPayload &payload, const AppSettings &settings,
        const QString &clientVersion);

    QJsonObject toJson() const;
    QByteArray toJsonBytes() const;
};

// A successful answer to POST v1/analyze.
struct AnalyzeResponse {
    QString requestID;
    QString result;
    ResultKind resultKind = ResultKind::text;
    std::optional<QString> questionTitle;
    std::optional<LeetCodeAnswerStatus> answerStatus;

    // Strict; throws JsonDecodeError.
    static AnalyzeResponse fromJson(const QJsonObject &object);
    static AnalyzeResponse decode(const QByteArray &bytes);
};

// The answer to GET healthz.
struct HealthResponse {
    QString status;
    QString version;
    // Absent: unknown, which does not block LeetCode runs.
    std::optional<bool> leetCodeReady;

    static HealthResponse fromJson(const QJsonObject &object);
    static HealthResponse decode(const QByteArray &bytes);
};

// The body that accompanies a failing status: {"error": {"code", "message",
// "request_id"}}, all required. A body of any other shape is no envelope.
struct APIErrorEnvelope {
    struct Detail {
        QString code;
        QString message;
        QString requestID;
    };
    Detail error;

    static APIErrorEnvelope fromJson(const QJsonObject &object);
    static APIErrorEnvelope decode(const QByteArray &bytes);
    // The envelope, or nothing when the body is not one.
    static std::optional<APIErrorEnvelope> tryDecode(const QByteArray &bytes);
};

} // namespace scryline
