/*
 * The tests check the JSON that goes to the service and the JSON that comes back. For requests, a
 * payload and the settings go through `AnalyzeRequest::forRun`, and the resulting object is
 * compared by its keys and then by its values. For replies, `decode` throws `JsonDecodeError` on a
 * missing required field or a wrong type, while the error envelope's `tryDecode` returns an empty
 * optional instead. Unknown extra fields are tolerated in both kinds of reply.
 */
#include "model/ServiceRecords.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

using namespace scryline;

namespace {

// The expected key lists are written in alphabetical order, so the keys are sorted here before the
// comparison.
QStringList sortedKeys(const QJsonObject &object)
{
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

AnalysisTimings someTimings()
{
    AnalysisTimings timings;
    timings.captureMS = 12;
    // This lies above the 60000 that the request may carry, so the values test can see the limit
    // applied. The encode and client times are left unset and are expected to appear as 0.
    timings.ocrMS = 70000;
    timings.imagePixelWidth = 1024;
    timings.imagePixelHeight = 640;
    return timings;
}

} // namespace

TEST(ServiceRecords, RequestForRunKeySets)
{
    const QByteArray jpeg("\xFF\xD8\xFF\xE0 jpeg bytes");
    struct Row {
        const char *name;
        AnalysisPayload payload;
        Preset preset;
        // The complete key set is compared, so a field that should be left out fails the row just
        // as a missing one does. Text of nothing but white space counts as absent, the prompt goes
        // out with the custom preset, and absent image or timings leave no key behind.
        QStringList keys;
    } rows[] = {
        {"jpeg, blank text, summary, timings", {jpeg, QString(" \n\t "), someTimings()}, Preset::summary,
            {"client_metrics", "client_version", "image_data_url", "preset"}},
        {"text only, custom", {std::nullopt, QString("Question 1"), std::nullopt}, Preset::custom,
            {"client_version", "custom_prompt", "preset", "screen_text"}},
        {"both, leetcode", {jpeg, QString("class Solution"), someTimings()}, Preset::leetCode,
            {"client_metrics", "client_version", "image_data_url", "preset", "screen_text"}},
        {"empty text, mcq", {std::nullopt, QString(), std::nullopt}, Preset::mcq, {"client_version", "preset"}},
    };
    for (const auto &row : rows) {
        AppSettings settings;
        settings.preset = row.preset;
        const QJsonObject json = AnalyzeRequest::forRun(row.payload, settings, "0.1.0").toJson();
        EXPECT_EQ(sortedKeys(json), row.keys) << row.name;
        EXPECT_EQ(json.value("preset"), rawValue(row.preset)) << row.name;
        EXPECT_EQ(json.value("client_version"), "0.1.0") << row.name;
    }
}

TEST(ServiceRecords, RequestValues)
{
    // The spaces around the prompt and the screen text must survive. Blankness decides whether the
    // text is sent, but it is not trimmed when it is.
    AppSettings settings;
    settings.preset = Preset::custom;
    settings.customPrompt = "  Explain  ";
    const AnalysisPayload payload{QByteArray("\xFF\xD8\xFF"), QString("  padded text  "), someTimings()};
    const AnalyzeRequest request = AnalyzeRequest::forRun(payload, settings, "2.0");
    const QJsonObject json = QJsonDocument::fromJson(request.toJsonBytes()).object();
    // The bytes FF D8 FF split into the six-bit groups 63, 61, 35 and 63, which Base64 writes as
    // `/9j/`.
    EXPECT_EQ(json.value("image_data_url"), "data:image/jpeg;base64,/9j/");
    EXPECT_EQ(json.value("screen_text"), "  padded text  ");
    EXPECT_EQ(json.value("custom_prompt"), "  Explain  ");
    EXPECT_EQ(json.value("client_metrics").toObject(),
        QJsonDocument::fromJson(
            R"({"capture_ms":12,"ocr_ms":60000,"encode_ms":0,"client_ms":0,"image_pixel_width":1024,"image_pixel_height":640})")
            .object());

    // Base64 keeps its padding and has no line breaks.
    const AnalysisPayload longJpeg{QByteArray(200, '\x01'), std::nullopt, std::nullopt};
    // 200 bytes are 66 groups of three and two bytes over, so the encoding ends in one `=`. It is
    // also 268 characters long, enough to show up an encoder that wraps its lines.
    const QString url = AnalyzeRequest::forRun(longJpeg, settings, "2.0").imageDataURL.value();
    EXPECT_TRUE(url.endsWith("=")) << url.toStdString();
    EXPECT_FALSE(url.contains('\n'));

    // The memberwise form writes exactly what it holds.
    const AnalyzeRequest bare{.preset = Preset::leetCode, .clientVersion = "0.3.0"};
    EXPECT_EQ(bare.toJson(), QJsonDocument::fromJson(R"({"preset":"leetcode","client_version":"0.3.0"})").object());
}

TEST(ServiceRecords, AnalyzeResponseDecoding)
{
    const AnalyzeResponse full = AnalyzeResponse::decode(
        R"({"request_id":"r1","result":"B","result_kind":"leetcode","question_title":"Two Sum","answer_status":"memory_validated","extra":1})");
    EXPECT_EQ(full.requestID, "r1");
    EXPECT_EQ(full.result, "B");
    EXPECT_EQ(full.resultKind, ResultKind::leetCode);
    EXPECT_EQ(full.questionTitle, "Two Sum");
    EXPECT_EQ(full.answerStatus, LeetCodeAnswerStatus::memoryValidated);

    // Optional fields may be missing or null, but a value that is present must have the right type
    // and a known spelling. That is why `pending` fails as an answer status, and `LeetCode` fails
    // as a result kind because of its capitals.
    struct Row {
        const char *json;
        bool decodes;
    } rows[] = {
        {R"({"request_id":"r","result":"x","result_kind":"answers"})", true},
        {R"({"request_id":"r","result":"x","result_kind":"text","answer_status":null,"question_title":null})", true},
        {R"({"request_id":"r","result":"x","result_kind":"text","answer_status":"live_unvalidated"})", true},
        {R"({"request_id":"r","result":"x","result_kind":"text","answer_status":"pending"})", false},
        {R"({"result":"x","result_kind":"text"})", false},
        {R"({"request_id":"r","result_kind":"text"})", false},
        {R"({"request_id":"r","result":"x"})", false},
        {R"({"request_id":"r","result":"x","result_kind":"summary"})", false},
        {R"({"request_id":"r","result":"x","result_kind":"LeetCode"})", false},
        {R"({"request_id":7,"result":"x","result_kind":"text"})", false},
        {R"({"request_id":"r","result":"x","result_kind":"text","question_title":3})", false},
        {R"(["request_id"])", false},
        {"not json", false},
    };
    for (const auto &row : rows) {
        if (row.decodes)
            EXPECT_NO_THROW(AnalyzeResponse::decode(row.json)) << row.json;
        else
            EXPECT_THROW(AnalyzeResponse::decode(row.json), JsonDecodeError) << row.json;
    }
    // The row with explicit nulls must also read back as having no status, not merely decode
    // without throwing.
    EXPECT_EQ(AnalyzeResponse::decode(rows[1].json).answerStatus, std::nullopt);
}

TEST(ServiceRecords, HealthResponseDecoding)
{
    const HealthResponse plain = HealthResponse::decode(R"({"status":"ok","version":"1"})");
    EXPECT_EQ(plain.status, "ok");
    EXPECT_EQ(plain.version, "1");
    EXPECT_EQ(plain.leetCodeReady, std::nullopt);
    // Readiness has three states: false means the service reported it as not ready, while an
    // absent or null field means it said nothing.
    EXPECT_EQ(HealthResponse::decode(R"({"status":"ok","version":"1","leetcode_ready":false})").leetCodeReady, false);
    EXPECT_EQ(HealthResponse::decode(R"({"status":"ok","version":"1","leetcode_ready":null})").leetCodeReady,
        std::nullopt);
    for (const char *json : {R"({"status":"ok"})", R"({"status":"ok","version":1})",
             R"({"status":"ok","version":"1","leetcode_ready":"yes"})"})
        EXPECT_THROW(HealthResponse::decode(json), JsonDecodeError) << json;
}

TEST(ServiceRecords, ErrorEnvelopeDecoding)
{
    const auto envelope = APIErrorEnvelope::tryDecode(
        R"({"error":{"code":"device_evicted","message":"Signed in elsewhere","request_id":"q9"},"other":1})");
    // The checks below dereference the optional, so the test has to stop here if decoding failed.
    ASSERT_TRUE(envelope);
    EXPECT_EQ(envelope->error.code, "device_evicted");
    EXPECT_EQ(envelope->error.message, "Signed in elsewhere");
    EXPECT_EQ(envelope->error.requestID, "q9");

    // An envelope needs a nested `error` object with its code, message and request identifier,
    // each of them a string. Anything else, including an empty body or an HTML page, gives no
    // envelope and must not throw, since no exception is expected here.
    for (const char *json : {
             R"({"error":{"code":"device_evicted","message":"…"}})",
             R"({"error":{"code":"x","request_id":"r"}})",
             R"({"error":{"message":"m","request_id":"r"}})",
             R"({"error":"boom"})",
             R"({"code":"x","message":"m","request_id":"r"})",
             R"({"error":{"code":1,"message":"m","request_id":"r"}})",
             R"({"error":null})",
             "",
             "<html>",
         })
        EXPECT_FALSE(APIErrorEnvelope::tryDecode(json).has_value()) << json;
}
