#pragma once

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QSslConfiguration;
class QTcpServer;

namespace scryline::test {

// A scriptable HTTP/1.1 peer on 127.0.0.1 for the service clients' tests, the
// benchmarks and the local development service. Each request is answered by the
// next queued response or, when none is queued, by the handler. Every request is
// recorded as it arrived. Lives on the thread that runs its event loop.
class FakeHttpServer {
public:
    using Headers = QList<std::pair<QByteArray, QByteArray>>;

    struct Request {
        QByteArray method;
        QByteArray target; // the request target as sent: path and query
        Headers headers;   // in order, names as sent
        QByteArray body;

        // The first value of a header, by case-insensitive name; null when absent.
        QByteArray header(QByteArrayView name) const;
        bool hasHeader(QByteArrayView name) const;
        QByteArray path() const; // the target without its query
    };

    struct Response {
        int status = 200;
        Headers headers; // Content-Length is added unless given here
        QByteArray body;
        std::chrono::milliseconds delay{0}; // wall time before anything is written
        bool hang = false;                  // never answer; the connection stays open
        bool closeMidBody = false;          // announce the whole body, send half, close
        bool closeUnanswered = false;       // close the connection without writing a byte

        static Response json(int status, const QByteArray &body);
    };

    using Handler = std::function<Response(const Request &)>;

    FakeHttpServer();
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer &) = delete;
    FakeHttpServer &operator=(const FakeHttpServer &) = delete;

    // Listens on 127.0.0.1; port 0 picks a free one.
    bool listen(quint16 port = 0);
    // The same over TLS with the given certificate and key.
    bool listenWithTls(const QSslConfiguration &tls, quint16 port = 0);
    quint16 port() const;
    // "http://127.0.0.1:<port>", or https when listening with TLS.
    QUrl baseURL() const;

    void enqueue(Response response);
    // Answers requests that find the queue empty; without one they get a 404.
    void setHandler(Handler handler);

    const std::vector<Request> &requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }

private:
    struct Connection;
    bool start(std::unique_ptr<QTcpServer> server, quint16 port);
    void accept();
    void readFrom(const std::shared_ptr<Connection> &connection);
    void respond(const std::shared_ptr<Connection> &connection, const Request &request);

    std::unique_ptr<QTcpServer> m_server;
    bool m_tls = false;
    std::deque<Response> m_queue;
    Handler m_handler;
    std::vector<Request> m_requests;
};

} // namespace scryline::test
