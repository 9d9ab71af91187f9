// The client against the development service: every preset gets an answer the
// client accepts, and the refusals come back as the errors the app acts on.

#include "service/AnalysisClient.h"

#include "dev_service/FakeHttpServer.h"
#include "dev_service/FakeScrylineService.h"
#include "model/ScrylineError.h"
#include "support/Async.h"

#include <gtest/gtest.h>

namespace scryline {
namespace {

using test::runTask;

class DevelopmentServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        service.serve(server);
        AnalysisClientConfiguration configuration;
        configuration.baseURL = server.baseURL();
        configuration.clientVersion = QStringLiteral("9.9.9");
        client = std::make_unique<AnalysisClient>(configuration);
    }

    AnalyzeResponse analyze(Preset preset, AnalysisPayload payload, const QString &token = QStringLiteral("dev-token"),
        const QString &prompt = QStringLiteral("What is due this week?"))
    {
        AppSettings settings;
        settings.preset = preset;
        settings.customPrompt = prompt;
        return runTask(client->analyze(std::move(payload), settings, token));
    }

    static ScrylineError errorOf(const std::function<void()> &call)
    {
        try {
            call();
        } catch (const ScrylineError &error) {
            return error;
        }
        ADD_FAILURE() << "expected a ScrylineError";
        return ScrylineError::invalidResponse();
    }

    test::FakeHttpServer server;
    test::FakeScrylineService service{QStringLiteral("dev-1")};
    std::unique_ptr<AnalysisClient> client;
};

TEST_F(DevelopmentServiceTest, ReportsItselfHealthyAndLeetCodeReady)
{
    const HealthResponse health = runTask(client->health());
    EXPECT_EQ(health.status, QStringLiteral("ok"));
    EXPECT_EQ(health.version, QStringLiteral("dev-1"));
    EXPECT_EQ(health.leetCodeReady, std::optional<bool>(true));
}

struct PresetCase {
    Preset preset;
    ResultKind kind;
    bool leetCodeFields;
};

class DevelopmentServicePresets : public DevelopmentServiceTest, public ::testing::WithParamInterface<PresetCase> {};

TEST_P(DevelopmentServicePresets, AnswersEveryPresetWithItsKind)
{
    const AnalysisPayload payload{.jpeg = QByteArray("jpeg"), .screenText = QStringLiteral("1. Two Sum\nGiven an array…"),
        .timings = AnalysisTimings{}};
    const AnalyzeResponse response = analyze(GetParam().preset, payload);
    EXPECT_FALSE(response.requestID.isEmpty());
    EXPECT_FALSE(response.result.isEmpty());
    EXPECT_EQ(response.resultKind, GetParam().kind);
    if (GetParam().leetCodeFields) {
        EXPECT_EQ(response.questionTitle, std::optional<QString>(QStringLiteral("1. Two Sum")));
        EXPECT_EQ(response.answerStatus, std::optional<LeetCodeAnswerStatus>(LeetCodeAnswerStatus::liveUnvalidated));
    } else {
        EXPECT_FALSE(response.questionTitle.has_value());
        EXPECT_FALSE(response.answerStatus.has_value());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, DevelopmentServicePresets, ::testing::Values(
    PresetCase{Preset::mcq, ResultKind::choice, false},
    PresetCase{Preset::summary, ResultKind::text, false},
    PresetCase{Preset::custom, ResultKind::text, false},
    PresetCase{Preset::leetCode, ResultKind::leetCode, true}));

TEST_F(DevelopmentServiceTest, RefusesWhatTheRealServiceWouldRefuse)
{
    const AnalysisPayload imageOnly{.jpeg = QByteArray("jpeg"), .screenText = std::nullopt, .timings = std::nullopt};
    EXPECT_EQ(errorOf([&] { analyze(Preset::summary, imageOnly, QString()); }), ScrylineError::authenticationRequired());
    EXPECT_EQ(errorOf([&] { analyze(Preset::leetCode, imageOnly); }),
        ScrylineError::server(QStringLiteral("LeetCode needs the problem text.")));
    EXPECT_EQ(errorOf([&] { analyze(Preset::custom, imageOnly, QStringLiteral("t"), QStringLiteral("  ")); }),
        ScrylineError::server(QStringLiteral("The custom preset needs a prompt.")));
    EXPECT_EQ(errorOf([&] { analyze(Preset::summary, AnalysisPayload{}); }),
        ScrylineError::server(QStringLiteral("Send a screenshot or screen text.")));
}

TEST_F(DevelopmentServiceTest, UnknownEndpointsAnswerWithTheEnvelope)
{
    test::FakeHttpServer::Request request;
    request.method = "GET";
    request.target = "/v2/unknown?x=1";
    const auto response = service.respond(request);
    EXPECT_EQ(response.status, 404);
    EXPECT_TRUE(response.body.contains("\"code\":\"not_found\""));
}

} // namespace
} // namespace scryline
