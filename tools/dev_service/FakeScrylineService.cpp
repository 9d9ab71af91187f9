/*
 * Routes a request by path, then by method, and builds a canned JSON reply from what the body
 * contains. respond() handles the health check and the routing refusals itself and passes an
 * analysis POST on to analyze(). There the checks run in a fixed order: bearer token, JSON object,
 * client version, input, then what the preset needs. The first failing check decides the reply, so
 * a request with several faults reports just the earliest. The request counter is the one thing
 * that changes between calls; the same request otherwise gets the same answer.
 */
#include "dev_service/FakeScrylineService.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

namespace scryline::test {

namespace {

using Response = FakeHttpServer::Response;

Response jsonResponse(int status, const QJsonObject &body)
{
    return Response::json(status, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

// The ID sits inside the "error" object here, while a successful analysis carries request_id at
// the top level, so a client has to look in a different place for each.
Response errorResponse(int status, const QString &code, const QString &message, const QString &requestID)
{
    return jsonResponse(status, QJsonObject{{QStringLiteral("error"),
                                    QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("message"), message},
                                        {QStringLiteral("request_id"), requestID}}}});
}

// Splits at runs of whitespace and drops empty parts, so leading, trailing and doubled spaces add
// nothing: " two  words\n" counts as 2 and an empty text as 0.
qsizetype wordCount(const QString &text)
{
    return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).size();
}

// The problem's title as a LeetCode page shows it: the first line that is not blank.
QString questionTitle(const QString &text)
{
    for (const QString &line : text.split(u'\n')) {
        const QString trimmed = line.trimmed();
        // Trimming also removes the carriage return that a CRLF text leaves at the end of each
        // line, so such a line counts as blank too.
        if (!trimmed.isEmpty())
            return trimmed.left(80);
    }
    return QStringLiteral("Untitled problem");
}

// Expects an image or some text. With neither it would speak of "0 words of screen text";
// analyze() refuses that case beforehand.
QString inputDescription(bool hasImage, const QString &text)
{
    if (hasImage && !text.isEmpty())
        return QStringLiteral("a screenshot and %1 words of screen text").arg(wordCount(text));
    if (hasImage)
        return QStringLiteral("a screenshot");
    return QStringLiteral("%1 words of screen text").arg(wordCount(text));
}

} // namespace

FakeScrylineService::FakeScrylineService(QString version) : m_version(std::move(version)) {}

void FakeScrylineService::serve(FakeHttpServer &server)
{
    // The handler works on this object, not on a copy, so numbering continues across served
    // requests and direct calls to respond().
    server.setHandler([this](const FakeHttpServer::Request &request) { return respond(request); });
}

Response FakeScrylineService::respond(const FakeHttpServer::Request &request)
{
    // The query is cut off first, so "/healthz?x=1" still matches; the comparison is otherwise
    // exact and "/healthz/" ends in the 404.
    const QByteArray path = request.path();
    if (path == "/healthz") {
        // Refusals made in respond() use the fixed ID dev-0. The counter starts at 1, so they stay
        // distinct from analysis IDs and use up no number.
        if (request.method != "GET")
            return errorResponse(405, QStringLiteral("method_not_allowed"), QStringLiteral("Use GET."), QStringLiteral("dev-0"));
        return jsonResponse(200, QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")},
                                     {QStringLiteral("version"), m_version}, {QStringLiteral("leetcode_ready"), true}});
    }
    if (path == "/v1/analyze") {
        if (request.method != "POST")
            return errorResponse(405, QStringLiteral("method_not_allowed"), QStringLiteral("Use POST."), QStringLiteral("dev-0"));
        return analyze(request);
    }
    return errorResponse(404, QStringLiteral("not_found"), QStringLiteral("No such endpoint."), QStringLiteral("dev-0"));
}

Response FakeScrylineService::analyze(const FakeHttpServer::Request &request)
{
    // Taken before any check, so a refused analysis also uses up a number: if the first is refused
    // as dev-1, the next one is dev-2.
    const QString requestID = QStringLiteral("dev-%1").arg(m_nextRequest++);
    const QByteArray authorization = request.header("Authorization");
    // The scheme with its space is 7 characters, hence mid(7). A missing header, another scheme or
    // "Bearer " followed by blanks gives 401; any other text passes as a token.
    if (!authorization.startsWith("Bearer ") || authorization.mid(7).trimmed().isEmpty())
        return errorResponse(401, QStringLiteral("unauthorized"), QStringLiteral("Sign in to use the analysis service."), requestID);

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &parseError);
    // The second test is needed because an array such as [1] parses without an error.
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return errorResponse(400, QStringLiteral("invalid_request"), QStringLiteral("The request body is not a JSON object."), requestID);
    const QJsonObject body = document.object();
    const QString preset = body.value(QStringLiteral("preset")).toString();
    // Just the prefix is looked at and the image is never decoded. A PNG data URL counts as no
    // image.
    const bool hasImage = body.value(QStringLiteral("image_data_url")).toString().startsWith(QStringLiteral("data:image/jpeg;base64,"));
    const QString text = body.value(QStringLiteral("screen_text")).toString().trimmed();
    // A missing value or a number is refused, while an empty string passes.
    if (!body.value(QStringLiteral("client_version")).isString())
        return errorResponse(400, QStringLiteral("invalid_request"), QStringLiteral("client_version is required."), requestID);
    if (!hasImage && text.isEmpty())
        return errorResponse(400, QStringLiteral("invalid_request"), QStringLiteral("Send a screenshot or screen text."), requestID);

    QJsonObject answer{{QStringLiteral("request_id"), requestID}};
    const QString input = inputDescription(hasImage, text);
    if (preset == QLatin1String("mcq")) {
        answer.insert(QStringLiteral("result_kind"), QStringLiteral("choice"));
        answer.insert(QStringLiteral("result"), QStringLiteral("B"));
    } else if (preset == QLatin1String("summary")) {
        answer.insert(QStringLiteral("result_kind"), QStringLiteral("text"));
        answer.insert(QStringLiteral("result"),
            QStringLiteral("Development summary of %1.\nThe local development service does not read the screen; "
                           "connect the real service for actual answers.")
                .arg(input));
    } else if (preset == QLatin1String("custom")) {
        const QString prompt = body.value(QStringLiteral("custom_prompt")).toString().trimmed();
        if (prompt.isEmpty())
            return errorResponse(400, QStringLiteral("invalid_request"), QStringLiteral("The custom preset needs a prompt."), requestID);
        answer.insert(QStringLiteral("result_kind"), QStringLiteral("text"));
        answer.insert(QStringLiteral("result"),
            QStringLiteral("Development answer to a %1-word prompt about %2.").arg(wordCount(prompt)).arg(input));
    } else if (preset == QLatin1String("leetcode")) {
        // Stricter than the input check above: a screenshot alone gets past that one, but the
        // title below is taken from the text.
        if (text.isEmpty())
            return errorResponse(400, QStringLiteral("invalid_request"), QStringLiteral("LeetCode needs the problem text."), requestID);
        answer.insert(QStringLiteral("result_kind"), QStringLiteral("leetcode"));
        answer.insert(QStringLiteral("question_title"), questionTitle(text));
        answer.insert(QStringLiteral("answer_status"), QStringLiteral("live_unvalidated"));
        answer.insert(QStringLiteral("result"),
            QStringLiteral("## Approach\nKeep a hash map from each value to its index; for every element, look up its "
                           "complement before inserting it.\n\n**Complexity:** O(n) time, O(n) space.\n\n"
                           "```python\nclass Solution:\n    def solve(self, nums, target):\n        seen = {}\n"
                           "        for i, value in enumerate(nums):\n            if target - value in seen:\n"
                           "                return [seen[target - value], i]\n            seen[value] = i\n"
                           "        return []\n```"));
    } else {
        // A missing preset or one that is not a string was read as an empty string and ends here
        // as well.
        return errorResponse(400, QStringLiteral("invalid_request"), QStringLiteral("Unknown preset."), requestID);
    }
    return jsonResponse(200, answer);
}

} // namespace scryline::test
