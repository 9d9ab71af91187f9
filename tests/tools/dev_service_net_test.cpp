// The development service as `scripts/run` starts it: a program of its own that
// answers on the loopback interface only and logs one line per request, never a body,
// a query or a token.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <optional>

namespace {

// A port nobody listens on now.
quint16 freePort()
{
    // Listening without naming a port lets the system pick a free one. The probe lets go of it on
    // return, so the service can bind the same number; 0 says that not even the probe could
    // listen, which start() reports as a failure.
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost) ? probe.serverPort() : 0;
}

// Both parts stay empty when no connection came about, so a caller comparing the status line fails
// there and needs no check of its own. The status line is held without its line break.
struct Answer {
    QByteArray statusLine;
    QByteArray body;
};

// Sends one request to the service on `port` over a connection of its own, and reads
// the answer to the end.
Answer exchange(quint16 port, const QByteArray &head, const QByteArray &body = {})
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(30000))
        return {};
    // The head is completed here, so each caller's `head` must end in a line break but not in the
    // blank line. Asking for the connection to be closed makes its end the end of the answer, so
    // the answer's own length need not be parsed.
    socket.write(head + "Host: 127.0.0.1\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\nConnection: close\r\n\r\n" + body);
    QByteArray answer;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(30000))
        answer += socket.readAll();
    // Bytes that came together with the close are still in the socket's buffer when the loop ends
    // on the state change.
    answer += socket.readAll();
    const qsizetype headEnd = answer.indexOf("\r\n\r\n");
    return {answer.left(answer.indexOf("\r\n")), headEnd < 0 ? QByteArray() : answer.mid(headEnd + 4)};
}

// Gives each test a service process of its own on a fresh port. `output` gathers what that process
// printed, and grows only inside waitForOutput(), so a test must wait for a line before it looks
// for it there.
class DevServiceProgramTest : public ::testing::Test {
protected:
    void SetUp() override { start({}); }

    void TearDown() override { stop(); }

    // May be called again in the same test once stop() has returned, and then takes another port.
    // A failed assertion in here leaves only this method: from SetUp() it keeps the test body from
    // running, but a body that calls it directly goes on.
    void start(const QStringList &arguments)
    {
        port = freePort();
        ASSERT_NE(port, 0);
        // Lines of an earlier run would otherwise satisfy the wait below or upset a count of
        // lines.
        output.clear();
        // Keeps standard error out of `output`, whose lines are counted.
        service.setProcessChannelMode(QProcess::SeparateChannels);
        service.start(QStringLiteral(SCRYLINE_DEV_SERVICE_BINARY),
            QStringList{QStringLiteral("--port"), QString::number(port)} + arguments);
        ASSERT_TRUE(service.waitForStarted());
        // Connections are made only after this line, which also becomes the first line of
        // `output`.
        ASSERT_TRUE(waitForOutput("listening on http://127.0.0.1:" + QByteArray::number(port))) << output.constData();
    }

    void stop()
    {
        service.terminate();
        // A QProcess can't be started again while it runs, and the restart test reads and
        // overwrites the state file after this.
        service.waitForFinished();
    }

    bool waitForOutput(const QByteArray &text)
    {
        // Searches all that was gathered so far, so text split over two reads is found and text
        // that is already there returns at once. The 30 seconds apply to each wait for more, not
        // to the whole search.
        while (!output.contains(text)) {
            if (service.state() == QProcess::NotRunning || !service.waitForReadyRead(30000))
                return false;
            output += service.readAllStandardOutput();
        }
        return true;
    }

    // Sends one request over a connection of its own and returns the status line.
    QByteArray request(const QByteArray &head, const QByteArray &body = {}) { return exchange(port, head, body).statusLine; }

    // Signs in as the browser and the application would: a transaction, the sign-in
    // page's continue link, the completion with the verifier. The refresh token, or
    // empty when a step failed.
    QString signIn()
    {
        const QByteArray verifier(64, 'v');
        // The SHA-256 hash has 32 bytes, which give 43 characters of base64url without padding.
        // That alphabet needs no escaping, so the challenge can be spliced into the JSON below as
        // it is.
        const QByteArray challenge =
            QCryptographicHash::hash(verifier, QCryptographicHash::Sha256).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        const Answer transaction = exchange(port, "POST /v1/auth/transactions HTTP/1.1\r\nContent-Type: application/json\r\n",
            R"({"provider":"github","intent":"sign_in","code_challenge_method":"S256","code_challenge":")" + challenge + "\"}");
        const QString id = QJsonDocument::fromJson(transaction.body).object().value(QStringLiteral("transaction_id")).toString();
        const Answer page = exchange(port, "GET /v1/auth/authorize?transaction_id=" + id.toUtf8() + " HTTP/1.1\r\n");
        // The code stands inside a link of the page, so it ends at the next parameter or at the
        // closing quote.
        const QRegularExpressionMatch handoff =
            QRegularExpression(QStringLiteral("handoff_code=([^&\"]+)")).match(QString::fromUtf8(page.body));
        if (id.isEmpty() || !handoff.hasMatch())
            return {};
        // The verifier goes out only now; the service had just its hash until here.
        const QJsonObject completion{{QStringLiteral("transaction_id"), id},
            {QStringLiteral("handoff_code"), handoff.captured(1)}, {QStringLiteral("code_verifier"), QString::fromLatin1(verifier)},
            {QStringLiteral("device_id"), QStringLiteral("device-1")}, {QStringLiteral("device_name"), QStringLiteral("Desk")},
            {QStringLiteral("device_kind"), QStringLiteral("desktop")}, {QStringLiteral("device_os"), QStringLiteral("Debian 12")}};
        const Answer completed = exchange(port, "POST /v1/auth/complete HTTP/1.1\r\nContent-Type: application/json\r\n",
            QJsonDocument(completion).toJson(QJsonDocument::Compact));
        return QJsonDocument::fromJson(completed.body).object().value(QStringLiteral("refresh_token")).toString();
    }

    Answer refresh(const QString &refreshToken, const QString &operation)
    {
        return exchange(port, "POST /v1/auth/refresh HTTP/1.1\r\nContent-Type: application/json\r\n",
            QJsonDocument(QJsonObject{{QStringLiteral("refresh_token"), refreshToken}, {QStringLiteral("operation_id"), operation}})
                .toJson(QJsonDocument::Compact));
    }

    quint16 port = 0;
    QProcess service;
    QByteArray output;
};

TEST_F(DevServiceProgramTest, LogsOneLinePerRequestWithoutBodiesQueriesOrTokens)
{
    EXPECT_EQ(request("GET /healthz HTTP/1.1\r\n"), QByteArray("HTTP/1.1 200 OK"));
    const QByteArray answered = request("POST /v1/analyze HTTP/1.1\r\nAuthorization: Bearer secret-token-4711\r\n"
                                        "Content-Type: application/json\r\n",
        R"({"text":"secret screen words","client_version":"1.0"})");
    EXPECT_TRUE(answered.startsWith("HTTP/1.1 ")) << answered.constData();
    request("GET /v1/auth/providers?code=secret-code-0815 HTTP/1.1\r\n");

    // The answers alone don't show that the log lines have arrived, so this waits for the last
    // one. The space after the path matches only if no query follows it.
    ASSERT_TRUE(waitForOutput("GET /v1/auth/providers ")) << output.constData();
    const QList<QByteArray> lines = output.trimmed().split('\n');
    // The listening line and one line for each of the three requests.
    ASSERT_EQ(lines.size(), 4) << output.constData();
    EXPECT_EQ(lines[1], QByteArray("GET /healthz 200"));
    EXPECT_TRUE(lines[2].startsWith("POST /v1/analyze ")) << lines[2].constData();
    EXPECT_TRUE(lines[3].startsWith("GET /v1/auth/providers ")) << lines[3].constData();
    for (const char *secret : {"secret-token-4711", "secret screen words", "secret-code-0815"})
        EXPECT_FALSE(output.contains(secret)) << secret;
}

TEST_F(DevServiceProgramTest, AnswersOnTheLoopbackInterfaceOnly)
{
    std::optional<QHostAddress> outside;
    for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
        if (!address.isLoopback() && address.protocol() == QAbstractSocket::IPv4Protocol)
            outside = address;
    }
    if (!outside)
        GTEST_SKIP() << "this machine has no address besides the loopback one";
    QTcpSocket socket;
    socket.connectToHost(*outside, port);
    // Succeeds when the connection is refused or nothing answers within the 30 seconds.
    EXPECT_FALSE(socket.waitForConnected(30000)) << outside->toString().toStdString();
}

// Started again with the same state file (as scripts/run does after a Quit), the
// service still knows the account and the computer's session; without one, or with one
// it cannot read, it starts with a new account and the old session is refused.
struct RestartCase {
    // Becomes the end of the test's name, where googletest takes only letters, digits and
    // underscores.
    const char *name;
    bool keepState;
    const char *overwriteStateWith; // null: as the first run left it
    const char *refreshAnswer;
};

class DevServiceRestartTest : public DevServiceProgramTest, public ::testing::WithParamInterface<RestartCase> {
protected:
    // Replaces the start without arguments, as the test body starts the service itself, twice. The
    // inherited TearDown() still ends the second run.
    void SetUp() override {}
};

TEST_P(DevServiceRestartTest, KeepsTheAccountAcrossARestartOnlyWithItsStateFile)
{
    const RestartCase &restart = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString stateFile = folder.filePath(QStringLiteral("account.json"));
    const QStringList arguments = restart.keepState ? QStringList{QStringLiteral("--state"), stateFile} : QStringList{};

    start(arguments);
    const QString refreshToken = signIn();
    ASSERT_FALSE(refreshToken.isEmpty()) << output.constData();
    stop();
    if (restart.keepState) {
        QFile kept(stateFile);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_FALSE(kept.readAll().contains(refreshToken.toUtf8())) << "the state holds the refresh token itself";
        // Neither the group nor others may read the file.
        EXPECT_EQ(kept.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    }
    // Done between the two runs, so the second finds the changed file; leaving the block closes it
    // and writes it out.
    if (restart.overwriteStateWith) {
        QFile overwritten(stateFile);
        ASSERT_TRUE(overwritten.open(QIODevice::WriteOnly | QIODevice::Truncate));
        overwritten.write(restart.overwriteStateWith);
    }

    start(arguments);
    EXPECT_EQ(refresh(refreshToken, QStringLiteral("op-1")).statusLine, QByteArray(restart.refreshAnswer)) << output.constData();
    if (restart.overwriteStateWith) {
        // refresh() gathers no output, so the message must have come by the time start() saw the
        // listening line.
        EXPECT_TRUE(output.contains("could not be read; starting with a new one")) << output.constData();
        // The new account is kept from then on.
        EXPECT_FALSE(signIn().isEmpty());
    }
}

// Only the untouched file lets the old token through. The last two differ in kind: one is no JSON
// at all, the other is well-formed but carries version 99.
INSTANTIATE_TEST_SUITE_P(Restarts, DevServiceRestartTest,
    ::testing::Values(RestartCase{"state_file_kept", true, nullptr, "HTTP/1.1 200 OK"},
        RestartCase{"no_state_file", false, nullptr, "HTTP/1.1 401 Unauthorized"},
        RestartCase{"unreadable_state_file", true, "{not json", "HTTP/1.1 401 Unauthorized"},
        RestartCase{"state_of_another_version", true, R"({"version":99})", "HTTP/1.1 401 Unauthorized"}),
    [](const ::testing::TestParamInfo<RestartCase> &restart) { return std::string(restart.param.name); });

TEST(DevServiceProgram, RefusesAPortItCannotUse)
{
    // 0 and 65536 lie just outside the range 1 to 65535, and the last is no number. No fixture is
    // used, since the service has to end by itself here.
    for (const char *port : {"0", "65536", "http"}) {
        QProcess service;
        service.start(QStringLiteral(SCRYLINE_DEV_SERVICE_BINARY), {QStringLiteral("--port"), QString::fromLatin1(port)});
        ASSERT_TRUE(service.waitForFinished(30000)) << port;
        EXPECT_EQ(service.exitCode(), 2) << port;
    }
}

} // namespace
