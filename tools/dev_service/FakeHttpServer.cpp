/*
 * Runs a small HTTP/1.1 server on the loopback interface and plays out scripted answers, including
 * late, missing and cut-off ones. A listen call sets the scheme and opens the port, after which
 * port() and baseURL() describe it. From then on Qt signals drive the work: accept() ties a
 * Connection to a socket, readFrom() gathers bytes until a whole request is there, and respond()
 * picks and writes the answer. The Connection's `answering` flag links the last two, so an event
 * loop must be running and answers leave in request order.
 */
#include "dev_service/FakeHttpServer.h"

#include <QSslConfiguration>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace scryline::test {

namespace {

// A status not listed still gets a phrase, so the status line stays well formed.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Header names are case-insensitive in HTTP: "content-length" matches "Content-Length".
bool sameName(QByteArrayView a, QByteArrayView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

// Shared by the lambdas connected to the socket and by a pending write, so it lasts as long as one
// of them does.
struct FakeHttpServer::Connection {
    QTcpSocket *socket = nullptr;
    QByteArray buffer;
    bool answering = false; // one request at a time per connection
};

// The first match wins. An absent header and an empty one both give an empty array; hasHeader()
// tells them apart.
QByteArray FakeHttpServer::Request::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers) {
        if (sameName(key, name))
            return value;
    }
    return {};
}

bool FakeHttpServer::Request::hasHeader(QByteArrayView name) const
{
    for (const auto &entry : headers) {
        if (sameName(entry.first, name))
            return true;
    }
    return false;
}

// "/v1/account?x=1" gives "/v1/account".
QByteArray FakeHttpServer::Request::path() const
{
    const qsizetype query = target.indexOf('?');
    return query < 0 ? target : target.left(query);
}

FakeHttpServer::Response FakeHttpServer::Response::json(int status, const QByteArray &body)
{
    Response response;
    response.status = status;
    response.headers = {{"Content-Type", "application/json"}};
    response.body = body;
    return response;
}

FakeHttpServer::FakeHttpServer() = default;

FakeHttpServer::~FakeHttpServer() = default;

bool FakeHttpServer::start(std::unique_ptr<QTcpServer> server, quint16 port)
{
    m_server = std::move(server);
    // With QSslServer this signal comes once the handshake is done, whereas newConnection can come
    // before a socket is ready to hand out.
    QObject::connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, m_server.get(), [this] { accept(); });
    // Port 0 lets the system choose a free port, which port() then reports.
    return m_server->listen(QHostAddress::LocalHost, port);
}

bool FakeHttpServer::listen(quint16 port)
{
    m_tls = false;
    return start(std::make_unique<QTcpServer>(), port);
}

bool FakeHttpServer::listenWithTls(const QSslConfiguration &tls, quint16 port)
{
    auto server = std::make_unique<QSslServer>();
    server->setSslConfiguration(tls);
    m_tls = true;
    return start(std::move(server), port);
}

quint16 FakeHttpServer::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

QUrl FakeHttpServer::baseURL() const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2").arg(m_tls ? QStringLiteral("https") : QStringLiteral("http")).arg(port()));
}

void FakeHttpServer::enqueue(Response response)
{
    m_queue.push_back(std::move(response));
}

void FakeHttpServer::setHandler(Handler handler)
{
    m_handler = std::move(handler);
}

void FakeHttpServer::accept()
{
    // One signal may stand for several waiting connections, so the queue is drained.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        auto connection = std::make_shared<Connection>();
        connection->socket = socket;
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, connection] { readFrom(connection); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void FakeHttpServer::readFrom(const std::shared_ptr<Connection> &connection)
{
    connection->buffer += connection->socket->readAll();
    // Acknowledge at once: a delayed ACK would stall a client that sends its request in
    // several writes by the kernel's delayed-ACK time, which is not the client's cost.
    const int quickAck = 1;
    // Linux does not keep this option set, so it is renewed at each read.
    setsockopt(int(connection->socket->socketDescriptor()), IPPROTO_TCP, TCP_QUICKACK, &quickAck, sizeof quickAck);
    while (!connection->answering) {
        const qsizetype headerEnd = connection->buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QList<QByteArray> lines = connection->buffer.left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        // Method, target and version are required; anything else drops the connection without an
        // answer.
        if (requestLine.size() != 3) {
            connection->socket->abort();
            return;
        }
        Request request;
        request.method = requestLine.at(0);
        request.target = requestLine.at(1);
        qsizetype contentLength = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({name, value});
            // A value that is no number counts as 0, as does a negative one, so the body is then
            // empty.
            if (sameName(name, "Content-Length"))
                contentLength = std::max<qsizetype>(0, value.toLongLong());
        }
        const qsizetype bodyStart = headerEnd + 4;
        // Nothing has been taken from the buffer yet, so the next read parses the same request
        // again from its start. With headerEnd 40 and a length of 10, the body starts at 44 and 54
        // bytes are needed.
        if (connection->buffer.size() < bodyStart + contentLength)
            return;
        request.body = connection->buffer.mid(bodyStart, contentLength);
        // Bytes past the body belong to the next request and stay.
        connection->buffer.remove(0, bodyStart + contentLength);
        // Recorded before answering, so requests that hang or are cut off are recorded too.
        m_requests.push_back(request);
        respond(connection, request);
    }
}

void FakeHttpServer::respond(const std::shared_ptr<Connection> &connection, const Request &request)
{
    Response response;
    // Queued responses come before the handler and are used once each, in order.
    if (!m_queue.empty()) {
        response = std::move(m_queue.front());
        m_queue.pop_front();
    } else if (m_handler) {
        response = m_handler(request);
    } else {
        response.status = 404;
    }
    // A hanging response leaves this set, so later requests on the connection are buffered but
    // never parsed.
    connection->answering = true;
    if (response.hang)
        return;
    if (response.closeUnanswered) {
        connection->socket->disconnectFromHost();
        return;
    }

    const bool closeAfter = sameName(request.header("Connection"), "close") || response.closeMidBody;
    // Captures the response by value, since a delayed write runs after respond() has returned.
    auto write = [this, connection, response, closeAfter] {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
        bool hasLength = false;
        for (const auto &[name, value] : response.headers) {
            hasLength = hasLength || sameName(name, "Content-Length");
            head += name + ": " + value + "\r\n";
        }
        // A length given by the response itself is kept, even if it differs from the body's size.
        if (!hasLength)
            head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        head += closeAfter ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
        head += "\r\n";
        QTcpSocket *socket = connection->socket;
        // The header announces the full size but half is sent: for a 9-byte body, 4 bytes follow a
        // length of 9, and the client sees the body break off.
        if (response.closeMidBody) {
            socket->write(head + response.body.left(response.body.size() / 2));
            socket->disconnectFromHost();
            return;
        }
        socket->write(head + response.body);
        if (closeAfter) {
            socket->disconnectFromHost();
            return;
        }
        // Cleared only after the write, which keeps answers in order. The timer resumes reading
        // after a delayed answer, when readFrom()'s loop has already ended.
        connection->answering = false;
        // A request that arrived while this one was being answered waits in the buffer.
        if (!connection->buffer.isEmpty())
            QTimer::singleShot(0, socket, [this, connection] { readFrom(connection); });
    };
    // The socket is the timer's context, so the write is dropped if the socket is destroyed first.
    if (response.delay.count() > 0)
        QTimer::singleShot(response.delay, connection->socket, write);
    else
        write();
}

} // namespace scryline::test
