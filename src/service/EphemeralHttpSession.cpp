/*
 * Carries single HTTP exchanges over libcurl and returns each result through a coroutine. send()
 * checks the request, fills a Transfer with the data curl will point at, hands it to the Engine
 * and suspends in Waiting. Curl's callbacks then collect the answer in the Transfer. Completion,
 * idle timeout and cancellation all lead to Engine::finish(), which stores the outcome and queues
 * the resumption; the end of the event loop is handled in Waiting instead. Network failures come
 * back as an HttpOutcome and are not thrown.
 */
#include "service/EphemeralHttpSession.h"

#include "base/EventLoopEnd.h"

#include <curl/curl.h>

#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <map>
#include <mutex>

// libcurl carries the exchanges: Qt's own HTTP stack sends a request a second time
// when the connection closes before the answer, and offers no setting against it.
// curl is driven from the Qt event loop through its multi interface: socket
// notifiers and one timer stand in for curl's own waiting, so no thread is needed.

namespace scryline {

namespace {

bool sameName(QByteArrayView a, QByteArrayView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Covers CR and LF, which would end a header line, and also tab and NUL, so a value containing a
// tab is refused. Bytes from 0x80 up, as in UTF-8 text, pass.
bool isControl(char16_t c)
{
    return c < 0x20 || c == 0x7f;
}

// A header name is a token: printable ASCII without separators.
bool isHeaderName(QByteArrayView name)
{
    static constexpr QByteArrayView separators = "()<>@,;:\\\"/[]?={} \t";
    return !name.isEmpty() && std::all_of(name.begin(), name.end(), [](char c) {
        return uchar(c) > 0x20 && uchar(c) < 0x7f && !separators.contains(c);
    });
}

// An HTTP status such as 404 does not come through here, because curl reports that exchange as
// CURLE_OK. Codes without a case, CURLE_WRITE_ERROR among them, become UnknownNetworkError.
QNetworkReply::NetworkError failureOf(CURLcode code)
{
    switch (code) {
    case CURLE_COULDNT_CONNECT:
        return QNetworkReply::ConnectionRefusedError;
    case CURLE_COULDNT_RESOLVE_HOST:
        return QNetworkReply::HostNotFoundError;
    case CURLE_OPERATION_TIMEDOUT:
        return QNetworkReply::TimeoutError;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        return QNetworkReply::RemoteHostClosedError;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
        return QNetworkReply::SslHandshakeFailedError;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP2:
    case CURLE_HTTP3:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return QNetworkReply::ProtocolFailure;
    default:
        return QNetworkReply::UnknownNetworkError;
    }
}

struct CurlListDeleter {
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;

// Curl copies the line, so a temporary will do. On failure it returns null and leaves the old list
// intact, still owned by `list`.
bool append(CurlList &list, const QByteArray &line)
{
    curl_slist *grown = curl_slist_append(list.get(), line.constData());
    if (!grown)
        return false;
    // For a list that already has lines, curl returns the same head pointer. Without release(),
    // reset() would free the very list that was just extended.
    list.release();
    list.reset(grown);
    return true;
}

} // namespace

// Names are compared without regard to case, so "content-type" replaces an earlier "Content-Type"
// and the two are not both sent.
void HttpRequest::setRawHeader(const QByteArray &name, const QByteArray &value)
{
    headers.removeIf([&](const auto &header) { return sameName(header.first, name); });
    headers.append({name, value});
}

bool HttpRequest::hasRawHeader(QByteArrayView name) const
{
    return std::any_of(headers.begin(), headers.end(), [&](const auto &header) { return sameName(header.first, name); });
}

namespace {

// One exchange in flight, shared by the waiting caller and the engine.
struct Transfer {
    CURL *easy = nullptr;
    // Curl keeps pointers to this list and the next without copying them, so both must live as
    // long as `easy` is in use.
    CurlList headers;
    CurlList connectTo;
    QByteArray url;
    QByteArray method;
    QByteArray body; // curl reads the request body from here while it sends
    QByteArray received;
    // No value means no limit.
    std::optional<qint64> limit;
    // Set by onData(), because curl itself reports a refused chunk merely as a write error.
    bool tooLarge = false;
    // No real count is -1, so the first progress report registers as movement even at 0 bytes.
    curl_off_t lastDownloaded = -1;
    curl_off_t lastUploaded = -1;
    // Restarted whenever bytes move, so it bounds silence and not the whole duration: with 20000
    // ms, an exchange that keeps moving may run for a minute.
    std::unique_ptr<QTimer> idle;

    bool done = false;
    HttpOutcome outcome;
    std::coroutine_handle<> waiter;
    CancelToken::Registration loopEnd; // while the caller waits

    // The destructor body runs before the members are destroyed, so curl lets go of the lists and
    // the body while they still exist.
    ~Transfer()
    {
        if (easy)
            curl_easy_cleanup(easy);
    }
};

// Suspends send() until the outcome is there. It sits in the coroutine frame, and its strong
// reference keeps the Transfer alive after the engine has dropped its own.
struct Waiting {
    std::shared_ptr<Transfer> transfer;

    bool await_ready() const noexcept { return transfer->done; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        transfer->waiter = handle;
        // The event loop drives the exchange and resumes the caller. When the loop goes
        // first (a check still running at quit), the caller ends as cancelled rather
        // than wait for good holding the transfer, which holds it in turn.
        transfer->loopEnd = eventLoopEnd().onCancel([weak = std::weak_ptr<Transfer>(transfer)] {
            // The registration is stored in the Transfer itself, so a strong capture here would
            // form a cycle.
            const auto target = weak.lock();
            if (!target)
                return;
            if (!target->done) {
                target->done = true;
                target->outcome = HttpOutcome{.kind = HttpOutcome::Kind::transportFailed, .status = 0, .body = {},
                    .error = QNetworkReply::OperationCanceledError};
            }
            // Both this path and the queued call in finish() take the handle out with exchange, so
            // only one of them resumes the coroutine; a second resume would be undefined
            // behaviour.
            if (const std::coroutine_handle<> waiter = std::exchange(target->waiter, {}))
                waiter.resume();
        });
    }
    void await_resume() const noexcept { transfer->loopEnd.reset(); }
};

} // namespace

// Owns curl's multi handle and translates between curl and Qt: curl states through onSocket() and
// onTimer() what to wait for, and Qt's signals call act() when it happens. Being a QObject, it
// also serves as the context for connections and queued calls.
class EphemeralHttpSession::Engine final : public QObject {
public:
    Engine()
    {
        // curl_global_init() acts on the whole process, so it runs once however many sessions are
        // created.
        static std::once_flag initialised;
        std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        m_multi = curl_multi_init();
        curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &Engine::onSocket);
        curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &Engine::onTimer);
        curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
        m_timer.setSingleShot(true);
        // CURL_SOCKET_TIMEOUT tells curl that its timer ran out and no socket woke it.
        connect(&m_timer, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
    }

    ~Engine() override
    {
        // Removing handles can make curl call onTimer(), which must not start m_timer again during
        // destruction.
        m_closing = true;
        m_timer.stop();
        for (const auto &[easy, transfer] : m_transfers) {
            // An easy handle has to leave the multi handle before its Transfer can clean it up.
            curl_multi_remove_handle(m_multi, easy);
            transfer->idle.reset();
        }
        m_transfers.clear();
        curl_multi_cleanup(m_multi);
        // curl_multi_cleanup() may still report sockets as removed, and watch() then takes them
        // out of the map. This loop deals with the remaining ones and therefore comes last.
        for (auto &[socket, watch] : m_sockets) {
            delete watch.read;
            delete watch.write;
        }
    }

    std::optional<std::pair<QString, quint16>> connectTo;

    // Starts the exchange; false when curl refused to set it up.
    bool start(const std::shared_ptr<Transfer> &transfer, std::chrono::milliseconds timeout)
    {
        CURL *easy = transfer->easy;
        curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Engine::onData);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Engine::onProgress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, transfer.get());
        // Curl calls onProgress() only when this option is switched off.
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);

        auto idle = std::make_unique<QTimer>();
        idle->setSingleShot(true);
        idle->setInterval(timeout);
        // The Transfer owns the timer, so a strong reference in the timer's lambda would keep both
        // alive.
        const std::weak_ptr<Transfer> weak = transfer;
        connect(idle.get(), &QTimer::timeout, this, [this, weak] {
            if (const auto target = weak.lock())
                abort(target, QNetworkReply::TimeoutError);
        });
        transfer->idle = std::move(idle);

        if (curl_multi_add_handle(m_multi, easy) != CURLM_OK)
            return false;
        // Adding the handle only makes curl ask for a timeout; the work begins in act(), on a
        // later turn of the event loop. The entry is thus in the map before curl can report this
        // handle as done.
        m_transfers.emplace(easy, transfer);
        transfer->idle->start();
        return true;
    }

    // Ends a transfer that is still running, as a transport failure. Never called from
    // inside curl.
    void abort(const std::shared_ptr<Transfer> &transfer, QNetworkReply::NetworkError error)
    {
        // A queued cancellation can arrive after the exchange has ended; the first outcome then
        // stands.
        if (transfer->done || !m_transfers.contains(transfer->easy))
            return;
        finish(transfer, HttpOutcome{.kind = HttpOutcome::Kind::transportFailed, .status = 0, .body = {}, .error = error});
    }

private:
    struct Watch {
        QSocketNotifier *read = nullptr;
        QSocketNotifier *write = nullptr;
    };

    static int onSocket(CURL *, curl_socket_t socket, int what, void *engine, void *)
    {
        static_cast<Engine *>(engine)->watch(socket, what);
        return 0;
    }

    static int onTimer(CURLM *, long timeoutMs, void *engine)
    {
        auto *self = static_cast<Engine *>(engine);
        if (self->m_closing)
            return 0;
        // A negative value is curl's request to drop the timer. Zero means at once, but still goes
        // through the event loop, so act() is not entered from inside curl.
        if (timeoutMs < 0)
            self->m_timer.stop();
        else
            self->m_timer.start(std::chrono::milliseconds(timeoutMs));
        return 0;
    }

    static size_t onData(char *data, size_t size, size_t count, void *target)
    {
        auto *transfer = static_cast<Transfer *>(target);
        const size_t length = size * count;
        // With a limit of 100 and 90 bytes received, a chunk of 10 is taken, while a chunk of 11
        // is refused whole.
        if (transfer->limit && qint64(transfer->received.size()) + qint64(length) > *transfer->limit) {
            transfer->tooLarge = true;
            return 0; // curl ends the transfer with a write error
        }
        transfer->received.append(data, qsizetype(length));
        return length;
    }

    static int onProgress(void *target, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded)
    {
        auto *transfer = static_cast<Transfer *>(target);
        // Curl also calls this while nothing moves, so an unconditional restart would keep a
        // stalled exchange from ever timing out.
        if (downloaded != transfer->lastDownloaded || uploaded != transfer->lastUploaded) {
            transfer->lastDownloaded = downloaded;
            transfer->lastUploaded = uploaded;
            if (transfer->idle)
                transfer->idle->start();
        }
        return 0;
    }

    void watch(curl_socket_t socket, int what)
    {
        if (what == CURL_POLL_REMOVE) {
            const auto found = m_sockets.find(socket);
            if (found == m_sockets.end())
                return;
            // Possibly inside the notifier's own signal: let it go later.
            for (QSocketNotifier *notifier : {found->second.read, found->second.write}) {
                // Disabled at once, because the descriptor number may soon belong to another
                // connection. Erasing the entry below gives a reused number fresh notifiers.
                notifier->setEnabled(false);
                notifier->deleteLater();
            }
            m_sockets.erase(found);
            return;
        }
        Watch &entry = m_sockets[socket];
        if (!entry.read) {
            entry.read = new QSocketNotifier(socket, QSocketNotifier::Read, this);
            entry.write = new QSocketNotifier(socket, QSocketNotifier::Write, this);
            connect(entry.read, &QSocketNotifier::activated, this, [this, socket] { act(socket, CURL_CSELECT_IN); });
            connect(entry.write, &QSocketNotifier::activated, this, [this, socket] { act(socket, CURL_CSELECT_OUT); });
        }
        // CURL_POLL_OUT turns read off and write on; CURL_POLL_INOUT turns on both. A write
        // notifier left on without need would keep firing, as an idle socket is usually writable.
        entry.read->setEnabled(what == CURL_POLL_IN || what == CURL_POLL_INOUT);
        entry.write->setEnabled(what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
    }

    void act(curl_socket_t socket, int events)
    {
        int running = 0;
        // Curl's callbacks run inside this call. Finished transfers are collected only after it
        // returns, when handles may be removed.
        curl_multi_socket_action(m_multi, socket, events, &running);
        int left = 0;
        while (CURLMsg *message = curl_multi_info_read(m_multi, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            const auto found = m_transfers.find(message->easy_handle);
            if (found == m_transfers.end())
                continue;
            // A copy, because finish() erases the map entry behind `found`. The result is read
            // from the message before finish() removes the handle, since the message does not
            // outlive that.
            const std::shared_ptr<Transfer> transfer = found->second;
            finish(transfer, outcomeOf(*transfer, message->data.result));
        }
    }

    static HttpOutcome outcomeOf(Transfer &transfer, CURLcode result)
    {
        HttpOutcome outcome;
        // Tested before the result code, which for a chunk refused by onData() is just a write
        // error. An oversized answer thus carries the same error as a cancellation, and callers
        // need their own token to tell them apart.
        if (transfer.tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
            outcome.kind = HttpOutcome::Kind::transportFailed;
            outcome.error = QNetworkReply::OperationCanceledError;
            return outcome;
        }
        if (result != CURLE_OK) {
            outcome.kind = HttpOutcome::Kind::transportFailed;
            outcome.error = failureOf(result);
            return outcome;
        }
        long status = 0;
        curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
        // Curl succeeded but saw no response code, so there is no HTTP status to judge.
        if (status <= 0) {
            outcome.kind = HttpOutcome::Kind::notHTTP;
            return outcome;
        }
        outcome.status = int(status);
        outcome.body = std::move(transfer.received);
        return outcome;
    }

    // Takes the transfer out of curl and resumes its caller on a later turn of the
    // event loop, never inside curl or inside the caller's cancel().
    void finish(const std::shared_ptr<Transfer> &transfer, HttpOutcome outcome)
    {
        curl_multi_remove_handle(m_multi, transfer->easy);
        m_transfers.erase(transfer->easy);
        transfer->idle.reset();
        // The outcome must be in place before the queued call resumes send(), which moves it out.
        transfer->outcome = std::move(outcome);
        transfer->done = true;
        // The captured pointer keeps the Transfer alive until this runs. The handle is null if the
        // end of the event loop has already resumed the caller.
        QMetaObject::invokeMethod(
            this,
            [transfer] {
                if (const std::coroutine_handle<> waiter = std::exchange(transfer->waiter, {}))
                    waiter.resume();
            },
            Qt::QueuedConnection);
    }

    CURLM *m_multi = nullptr;
    QTimer m_timer;
    bool m_closing = false;
    std::map<curl_socket_t, Watch> m_sockets;
    // Holds the strong references that keep curl's raw Transfer pointers valid while an exchange
    // runs.
    std::map<CURL *, std::shared_ptr<Transfer>> m_transfers;
};

EphemeralHttpSession::EphemeralHttpSession() : m_engine(std::make_unique<Engine>()) {}

EphemeralHttpSession::~EphemeralHttpSession() = default;

bool EphemeralHttpSession::isSafeHeaderValue(QStringView text)
{
    return std::none_of(text.begin(), text.end(), [](QChar c) { return isControl(c.unicode()); });
}

bool EphemeralHttpSession::isSafeHeaderValue(QByteArrayView bytes)
{
    return std::none_of(bytes.begin(), bytes.end(), [](char c) { return isControl(uchar(c)); });
}

HttpRequest EphemeralHttpSession::request(const QUrl &url, std::chrono::milliseconds timeout)
{
    return HttpRequest{.url = url, .timeout = timeout, .headers = {}};
}

// Takes effect for exchanges sent afterwards, as send() reads the route during its setup.
void EphemeralHttpSession::connectEveryRequestTo(const QString &host, quint16 port)
{
    m_engine->connectTo = std::pair(host, port);
}

QCoro::Task<HttpOutcome> EphemeralHttpSession::send(HttpRequest request, QByteArray method, QByteArray body,
    CancelToken token, std::optional<qint64> maximumBodyBytes)
{
    // The common answer when an exchange cannot be set up; nothing has gone out by then.
    const HttpOutcome refused{.kind = HttpOutcome::Kind::transportFailed, .status = 0, .body = {},
        .error = QNetworkReply::ProtocolUnknownError};
    if (token.isCancelled() || eventLoopEnd().isCancelled())
        co_return HttpOutcome{.kind = HttpOutcome::Kind::transportFailed, .status = 0, .body = {},
            .error = QNetworkReply::OperationCanceledError};
    const QString scheme = request.url.scheme();
    if (!request.url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        co_return refused;

    auto transfer = std::make_shared<Transfer>();
    transfer->easy = curl_easy_init();
    if (!transfer->easy)
        co_return refused;
    CURL *easy = transfer->easy;
    transfer->url = request.url.toEncoded();
    transfer->method = method;
    transfer->body = std::move(body);
    transfer->limit = maximumBodyBytes;

    // Headers: curl's own defaults are switched off unless the caller gives them.
    for (const auto &[name, value] : request.headers) {
        if (!isHeaderName(name) || !isSafeHeaderValue(QByteArrayView(value)))
            co_return refused;
        // "Name;" is how curl sends a header whose value is empty.
        const QByteArray line = value.trimmed().isEmpty() ? name + ';' : name + ": " + value;
        if (!append(transfer->headers, line))
            co_return refused;
    }
    // Every method but the exact text GET is sent with a body, which may be empty.
    const bool hasBody = method != "GET";
    // A line such as "Accept:" with nothing after the colon makes curl leave that header out.
    // Otherwise curl could wait for a reply to its Expect header or label the body as form data.
    for (const QByteArray &name : {QByteArrayLiteral("Accept"), QByteArrayLiteral("Expect"),
             QByteArrayLiteral("Content-Type")}) {
        if (name == "Content-Type" && !hasBody)
            continue;
        if (!request.hasRawHeader(name) && !append(transfer->headers, name + ':'))
            co_return refused;
    }

    curl_easy_setopt(easy, CURLOPT_URL, transfer->url.constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    // A connection of its own for every exchange: curl resends a request whose reused
    // connection closes before the answer, and a fresh one is never resent.
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_NETRC, long(CURL_NETRC_IGNORED));
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 demands that the certificate names the host in the URL, even when connectTo
    // sends the connection elsewhere.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // Keeps curl from using signals for its timeouts, which would affect the whole process.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(request.timeout.count()));
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headers.get());
    // Lets curl give up as soon as the announced length is too large; onData() counts the bytes of
    // answers that announce none.
    if (maximumBodyBytes)
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(*maximumBodyBytes));
    if (m_engine->connectTo) {
        // Empty host and port fields match every request: localhost and 8080 give
        // "::localhost:8080". Only the connection is redirected, while the Host header still
        // follows the URL.
        const QByteArray route =
            "::" + m_engine->connectTo->first.toUtf8() + ':' + QByteArray::number(m_engine->connectTo->second);
        if (!append(transfer->connectTo, route))
            co_return refused;
        curl_easy_setopt(easy, CURLOPT_CONNECT_TO, transfer->connectTo.get());
    }
    if (!hasBody) {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else {
        // Without an explicit size curl would measure the body as a C string and stop at its first
        // zero byte.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(transfer->body.size()));
        // Curl reads from this buffer without copying it, so transfer->body must stay unchanged
        // until the exchange is over.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer->body.constData());
        // POSTFIELDS makes the request a POST; this changes only the method word, so a PUT sends
        // its body in the same way.
        if (method != "POST")
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, transfer->method.constData());
    }

    if (!m_engine->start(transfer, request.timeout))
        co_return refused;
    // Queued, so that an abort never resumes the waiting task inside the caller's
    // cancel(), which may run on another thread.
    const std::weak_ptr<Transfer> weak = transfer;
    Engine *engine = m_engine.get();
    // Kept in the coroutine frame across the wait. The weak pointer makes a late cancellation
    // harmless once the Transfer is gone.
    const auto registration = token.onCancel([engine, weak] {
        QMetaObject::invokeMethod(
            engine,
            [engine, weak] {
                if (const auto target = weak.lock())
                    engine->abort(target, QNetworkReply::OperationCanceledError);
            },
            Qt::QueuedConnection);
    });
    Waiting waiting{transfer};
    co_await waiting;
    co_return std::move(transfer->outcome);
}

} // namespace scryline
