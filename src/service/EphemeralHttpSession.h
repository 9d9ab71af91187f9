#pragma once

#include "base/Cancellation.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

namespace scryline {

// One request to Scryline's service, as the clients build it.
struct HttpRequest {
    QUrl url;
    // The exchange fails when no data moves for this long, from the first connection
    // attempt to the last byte of the answer.
    std::chrono::milliseconds timeout{30000};
    // Sent in this order with the names as given.
    QList<std::pair<QByteArray, QByteArray>> headers;

    // Replaces every header of that name (compared without regard to case).
    void setRawHeader(const QByteArray &name, const QByteArray &value);
    bool hasRawHeader(QByteArrayView name) const;
};

// What one exchange with Scryline's service came to.
struct HttpOutcome {
    enum class Kind {
        answered,        // an HTTP status and the whole body arrived
        notHTTP,         // an answer without an HTTP status
        transportFailed, // no connection, a timeout, TLS, an aborted, cut-off or oversized transfer
    };
    Kind kind = Kind::answered;
    int status = 0;
    QByteArray body;
    // The kind of transport failure, in Qt's numbering (1 refused, 3 host not found,
    // 4 timeout, 5 aborted, 6 TLS, …); NoError for an answer.
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
};

// The HTTP session shared by Scryline's service clients. Every request is sent at
// most once: each goes out on a connection of its own, and a connection that breaks
// before the answer ends the exchange as a transport failure instead of sending the
// request again (a second analysis, a ticket spent twice). Ephemeral: nothing cached,
// no cookies sent or kept, no stored credentials or proxy settings used, no redirect
// followed (a 3xx comes back as an answer, so a token never travels on to another
// place), TLS errors never ignored. Nothing is logged. Lives on the thread that made
// it (the main thread); an exchange still running when the session goes is abandoned.
class EphemeralHttpSession {
public:
    EphemeralHttpSession();
    ~EphemeralHttpSession();
    EphemeralHttpSession(const EphemeralHttpSession &) = delete;
    EphemeralHttpSession &operator=(const EphemeralHttpSession &) = delete;

    // Whether outside text may go into a header value: no control character that could
    // end the header line or the request head, or cut the value short.
    static bool isSafeHeaderValue(QStringView text);
    static bool isSafeHeaderValue(QByteArrayView bytes);

    // A request for `url` with no headers yet.
    static HttpRequest request(const QUrl &url, std::chrono::milliseconds timeout);

    // Connects every request to `host`:`port` whatever host and port its URL names;
    // the URL, the Host header and the certificate check stay the URL's. Lets a test
    // reach a local peer under another name without name resolution.
    void connectEveryRequestTo(const QString &host, quint16 port);

    // Sends `method` (GET goes without a body) and waits for the whole answer.
    // Cancelling `token` aborts the transfer, which then ends as transportFailed: only
    // the caller's token can tell a cancellation from a timeout. A body that grows past
    // `maximumBodyBytes` (or announces that it will) ends the same way. A header that
    // is not safe fails the exchange before anything is sent.
    QCoro::Task<HttpOutcome> send(HttpRequest request, QByteArray method, QByteArray body, CancelToken token,
        std::optional<qint64> maximumBodyBytes = std::nullopt);

private:
    class Engine;
    std::unique_ptr<Engine> m_engine;
};

} // namespace scryline
