#pragma once

#include "base/Cancellation.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringView>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace scryline {

// What one exchange with Scryline's service came to.
struct HttpOutcome {
    enum class Kind {
        answered,        // an HTTP status and the whole body arrived
        notHTTP,         // an answer without an HTTP status
        transportFailed, // no connection, a timeout, TLS, an aborted or cut-off transfer
    };
    Kind kind = Kind::answered;
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
};

// The HTTP session shared by Scryline's service clients. Ephemeral: nothing cached,
// no cookies sent or kept, no credentials reused, no redirect followed (a 3xx comes
// back as an answer, so a token never travels on to another place), TLS errors
// never ignored. Lives on the main thread.
class EphemeralHttpSession {
public:
    // `manager` absent: a fresh one of our own. A given manager is set to follow no
    // redirect and to cache nothing.
    explicit EphemeralHttpSession(std::unique_ptr<QNetworkAccessManager> manager = nullptr);
    ~EphemeralHttpSession();
    EphemeralHttpSession(const EphemeralHttpSession &) = delete;
    EphemeralHttpSession &operator=(const EphemeralHttpSession &) = delete;

    // Whether outside text may go into a header value: no control character that
    // could end the header line or the request head.
    static bool isSafeHeaderValue(QStringView text);

    // A request for `url` with the ephemeral rules above that fails when no data
    // moves for `timeout`.
    static QNetworkRequest request(const QUrl &url, std::chrono::milliseconds timeout);

    // Sends `method` (GET goes without a body) and waits for the whole answer.
    // Cancelling `token` aborts the transfer, which then ends as transportFailed: only
    // the caller's token can tell a cancellation from a timeout. A body that grows past
    // `maximumBodyBytes` is aborted the same way.
    QCoro::Task<HttpOutcome> send(QNetworkRequest request, QByteArray method, QByteArray body, CancelToken token,
        std::optional<qint64> maximumBodyBytes = std::nullopt);

private:
    std::unique_ptr<QNetworkAccessManager> m_manager;
};

} // namespace scryline
