// The development service as `scripts/run` starts it: a program of its own that
// answers on the loopback interface only and logs one line per request, never a body,
// a query or a token.

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QNetworkInterface>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <optional>

namespace {

// A port nobody listens on now.
quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost) ? probe.serverPort() : 0;
}

class DevServiceProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        port = freePort();
        ASSERT_NE(port, 0);
        service.setProcessChannelMode(QProcess::SeparateChannels);
        service.start(QStringLiteral(SCRYLINE_DEV_SERVICE_BINARY), {QStringLiteral("--port"), QString::number(port)});
        ASSERT_TRUE(service.waitForStarted());
        ASSERT_TRUE(waitForOutput("listening on http://127.0.0.1:" + QByteArray::number(port))) << output.constData();
    }

    void TearDown() override
    {
        service.terminate();
        service.waitForFinished();
    }

    bool waitForOutput(const QByteArray &text)
    {
        while (!output.contains(text)) {
            if (service.state() == QProcess::NotRunning || !service.waitForReadyRead(30000))
                return false;
            output += service.readAllStandardOutput();
        }
        return true;
    }

    // Sends one request over a connection of its own and returns the status line.
    QByteArray request(const QByteArray &head, const QByteArray &body = {})
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (!socket.waitForConnected(30000))
            return {};
        socket.write(head + "Host: 127.0.0.1\r\nContent-Length: " + QByteArray::number(body.size())
            + "\r\nConnection: close\r\n\r\n" + body);
        QByteArray answer;
        while (!answer.contains("\r\n") && socket.waitForReadyRead(30000))
            answer += socket.readAll();
        return answer.left(answer.indexOf("\r\n"));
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

    ASSERT_TRUE(waitForOutput("GET /v1/auth/providers ")) << output.constData();
    const QList<QByteArray> lines = output.trimmed().split('\n');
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
    EXPECT_FALSE(socket.waitForConnected(30000)) << outside->toString().toStdString();
}

TEST(DevServiceProgram, RefusesAPortItCannotUse)
{
    for (const char *port : {"0", "65536", "http"}) {
        QProcess service;
        service.start(QStringLiteral(SCRYLINE_DEV_SERVICE_BINARY), {QStringLiteral("--port"), QString::fromLatin1(port)});
        ASSERT_TRUE(service.waitForFinished(30000)) << port;
        EXPECT_EQ(service.exitCode(), 2) << port;
    }
}

} // namespace
