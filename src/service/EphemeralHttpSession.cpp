#include "service/EphemeralHttpSession.h"

#include <qcoro/qcoronetworkreply.h>

#include <QNetworkAccessManager>
#include <QPointer>

#include <algorithm>

namespace scryline {

namespace {

// Whether the exchange broke off: no connection, a timeout, TLS, an aborted request or
// a malformed answer. Qt also reports a 4xx or 5xx status as an error (in several of
// its ranges); with a status those are answers, not failures.
bool isTransportFailure(QNetworkReply::NetworkError error, bool hasStatus)
{
    if (error == QNetworkReply::NoError)
        return false;
    if (!hasStatus)
        return true;
    return error < QNetworkReply::ProxyConnectionRefusedError || error == QNetworkReply::ProtocolFailure;
}

struct DeleteLater {
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

// Queued, so that an abort never resumes the waiting task inside the caller's
// cancel() or inside the reply's own signal.
void abortLater(const QPointer<QNetworkReply> &reply)
{
    if (reply)
        QMetaObject::invokeMethod(reply.get(), &QNetworkReply::abort, Qt::QueuedConnection);
}

QNetworkReply *start(QNetworkAccessManager &manager, const QNetworkRequest &request, const QByteArray &method,
    const QByteArray &body)
{
    if (method == "GET")
        return manager.get(request);
    if (method == "POST")
        return manager.post(request, body);
    return manager.sendCustomRequest(request, method, body);
}

} // namespace

EphemeralHttpSession::EphemeralHttpSession(std::unique_ptr<QNetworkAccessManager> manager)
    : m_manager(manager ? std::move(manager) : std::make_unique<QNetworkAccessManager>())
{
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_manager->setCache(nullptr);
}

EphemeralHttpSession::~EphemeralHttpSession() = default;

bool EphemeralHttpSession::isSafeHeaderValue(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() != 0x7f; });
}

QNetworkRequest EphemeralHttpSession::request(const QUrl &url, std::chrono::milliseconds timeout)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(int(timeout.count()));
    return request;
}

QCoro::Task<HttpOutcome> EphemeralHttpSession::send(QNetworkRequest request, QByteArray method, QByteArray body,
    CancelToken token, std::optional<qint64> maximumBodyBytes)
{
    std::unique_ptr<QNetworkReply, DeleteLater> reply(start(*m_manager, request, method, body));
    const QPointer<QNetworkReply> target(reply.get());
    const auto registration = token.onCancel([target] { abortLater(target); });
    // The flag stays set when the whole body arrives before the queued abort runs.
    const auto tooLarge = std::make_shared<bool>(false);
    if (maximumBodyBytes) {
        QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
            [target, tooLarge, limit = *maximumBodyBytes](qint64 received, qint64 total) {
                if (*tooLarge || (received <= limit && total <= limit))
                    return;
                *tooLarge = true;
                abortLater(target);
            });
    }
    co_await reply.get();

    HttpOutcome outcome{.kind = HttpOutcome::Kind::answered, .status = 0, .body = {}, .error = reply->error()};
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (*tooLarge) {
        outcome.kind = HttpOutcome::Kind::transportFailed;
        outcome.error = QNetworkReply::OperationCanceledError;
    } else if (isTransportFailure(outcome.error, status.isValid())) {
        outcome.kind = HttpOutcome::Kind::transportFailed;
    } else if (!status.isValid()) {
        outcome.kind = HttpOutcome::Kind::notHTTP;
    } else {
        outcome.status = status.toInt();
        outcome.body = reply->readAll();
    }
    co_return outcome;
}

} // namespace scryline
