/*
 * Builds the body of an analysis request and decodes the service's answers into plain records. On
 * the way out, forRun() picks the fields for one run, toJson() gives them their wire names and
 * toJsonBytes() serialises them. On the way in, each decode() parses the bytes to an object and
 * hands it to its fromJson(), so bad JSON and a bad shape both surface as JsonDecodeError. Only
 * tryDecode() turns that error into an empty result.
 */
#include "model/ServiceRecords.h"

#include "base/StrictJson.h"

#include <QJsonDocument>

namespace scryline {

AnalyzeRequest AnalyzeRequest::forRun(const AnalysisPayload &payload, const AppSettings &settings,
    const QString &clientVersion)
{
    AnalyzeRequest request;
    if (payload.jpeg)
        request.imageDataURL = QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(payload.jpeg->toBase64());
    // Trimming serves the test alone: a text of blanks is dropped, while " a " goes out with its
    // spaces.
    if (payload.screenText && !payload.screenText->trimmed().isEmpty())
        request.screenText = payload.screenText;
    request.preset = settings.preset;
    // A prompt still held in the settings while another preset is chosen stays out of the request.
    if (settings.preset == Preset::custom)
        request.customPrompt = settings.customPrompt;
    request.clientVersion = clientVersion;
    if (payload.timings)
        request.clientMetrics = payload.timings->clientMetrics();
    return request;
}

QJsonObject AnalyzeRequest::toJson() const
{
    JsonWriter writer;
    writer.setOptional(QStringLiteral("image_data_url"), imageDataURL)
        .setOptional(QStringLiteral("screen_text"), screenText)
        .set(QStringLiteral("preset"), preset)
        .setOptional(QStringLiteral("custom_prompt"), customPrompt)
        .set(QStringLiteral("client_version"), clientVersion);
    // The metrics are a nested object that needs its own toJson(), hence the test by hand instead
    // of setOptional().
    if (clientMetrics)
        writer.set(QStringLiteral("client_metrics"), QJsonValue(clientMetrics->toJson()));
    return writer.object();
}

QByteArray AnalyzeRequest::toJsonBytes() const
{
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

AnalyzeResponse AnalyzeResponse::fromJson(const QJsonObject &object)
{
    const JsonReader json(object);
    // The initialisers run in the order written, so the first bad field decides which error is
    // thrown.
    return AnalyzeResponse{
        .requestID = json.string(QStringLiteral("request_id")),
        .result = json.string(QStringLiteral("result")),
        .resultKind = json.enumValue<ResultKind>(QStringLiteral("result_kind")),
        .questionTitle = json.optionalString(QStringLiteral("question_title")),
        .answerStatus = json.optionalEnum<LeetCodeAnswerStatus>(QStringLiteral("answer_status")),
    };
}

AnalyzeResponse AnalyzeResponse::decode(const QByteArray &bytes)
{
    return fromJson(parseJsonObject(bytes));
}

HealthResponse HealthResponse::fromJson(const QJsonObject &object)
{
    const JsonReader json(object);
    // A missing leetcode_ready stays empty instead of becoming false, which keeps "unknown" apart
    // from "not ready".
    return HealthResponse{
        .status = json.string(QStringLiteral("status")),
        .version = json.string(QStringLiteral("version")),
        .leetCodeReady = json.optionalBoolean(QStringLiteral("leetcode_ready")),
    };
}

HealthResponse HealthResponse::decode(const QByteArray &bytes)
{
    return fromJson(parseJsonObject(bytes));
}

APIErrorEnvelope APIErrorEnvelope::fromJson(const QJsonObject &object)
{
    // Stepping into "error" first makes a flat body such as {"message": "x"} fail here, before a
    // field is read.
    const JsonReader detail = JsonReader(object).object(QStringLiteral("error"));
    return APIErrorEnvelope{.error = {
                                .code = detail.string(QStringLiteral("code")),
                                .message = detail.string(QStringLiteral("message")),
                                .requestID = detail.string(QStringLiteral("request_id")),
                            }};
}

APIErrorEnvelope APIErrorEnvelope::decode(const QByteArray &bytes)
{
    return fromJson(parseJsonObject(bytes));
}

std::optional<APIErrorEnvelope> APIErrorEnvelope::tryDecode(const QByteArray &bytes)
{
    // Suits a failing answer whose body may be anything, such as an HTML page. Only decoding
    // errors are swallowed; other exceptions pass through.
    try {
        return decode(bytes);
    } catch (const JsonDecodeError &) {
        return std::nullopt;
    }
}

} // namespace scryline
