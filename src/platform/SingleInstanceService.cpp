#include "platform/SingleInstanceService.h"

#include "account/SignInCallback.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QThread>
#include <QTimer>
#include <QVariantMap>

#include <algorithm>
#include <atomic>

namespace scryline {

namespace {

constexpr char applicationInterface[] = "org.freedesktop.Application";
// A launch waits this long for the running instance before giving up.
constexpr int forwardTimeoutMs = 5000;

// The UTF-8 bytes of all `uris` together, as the bus carried them, stopping once past
// `limit`.
qsizetype totalBytes(const QStringList &uris, qsizetype limit)
{
    qsizetype total = 0;
    for (const QString &uri : uris) {
        for (const QChar c : uri) {
            const char16_t unit = c.unicode();
            if (unit < 0x80)
                total += 1;
            else if (unit < 0x800)
                total += 2;
            else if (QChar::isHighSurrogate(unit))
                total += 4; // the pair's four bytes; its low half adds nothing
            else if (!QChar::isLowSurrogate(unit))
                total += 3;
            if (total > limit)
                return total;
        }
    }
    return total;
}

// Whether one of `uris` is of the sign-in callback's scheme: the browser's hand-back
// of a sign-in, or anyone's imitation of one.
bool carriesCallback(const QStringList &uris)
{
    return std::any_of(uris.begin(), uris.end(), [](const QString &uri) { return SignInCallback::hasScheme(uri); });
}

// Whether one of `uris` is a callback that names `transactionID`, read as the
// hand-off reads it.
bool namesTransaction(const QStringList &uris, const QString &transactionID)
{
    return !transactionID.isEmpty() && std::any_of(uris.begin(), uris.end(), [&](const QString &uri) {
        return SignInCallback::namesTransaction(uri, transactionID);
    });
}

} // namespace

// org.freedesktop.Application on the service's object path, answered on a thread of
// its own: the calls of any program on the bus are weighed and answered there, and
// only what is taken goes on to the main thread. The toolkit has unpacked a message
// on its bus thread before any object of ours sees it; what the main thread would
// pay for a large one, or for many, stays on this thread.
class SingleInstanceService::Gate final : public QDBusVirtualObject {
public:
    explicit Gate(SingleInstanceService *service) : m_service(service) {}

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.type() != QDBusMessage::MethodCallMessage)
            return false;
        // Introspection and anything else is the toolkit's to answer.
        const QString interface = message.interface();
        if (!interface.isEmpty() && interface != QLatin1String(applicationInterface))
            return false;
        const QString member = message.member();
        const QString signature = message.signature();
        if (member == QLatin1String("Activate") && signature == QLatin1String("a{sv}")) {
            connection.send(message.createReply());
            m_service->take(true, {});
            return true;
        }
        if (member == QLatin1String("Open") && signature == QLatin1String("asa{sv}")) {
            const QStringList uris = message.arguments().constFirst().toStringList();
            if (uris.size() > maximumOpenURIs || totalBytes(uris, maximumOpenSize) > maximumOpenSize) {
                connection.send(message.createErrorReply(
                    QDBusError::LimitsExceeded, QStringLiteral("Scryline takes a few short URIs at a time")));
                return true;
            }
            connection.send(message.createReply());
            m_service->take(false, uris.mid(0, maximumOpenedURIs));
            return true;
        }
        if (member == QLatin1String("ActivateAction") && signature == QLatin1String("sava{sv}")) {
            // Scryline declares no actions.
            connection.send(message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("Scryline has no actions")));
            return true;
        }
        return false;
    }

    QString introspect(const QString &path) const override
    {
        Q_UNUSED(path);
        return QStringLiteral(
            "<interface name=\"org.freedesktop.Application\">"
            "<method name=\"Activate\"><arg type=\"a{sv}\" name=\"platform_data\" direction=\"in\"/></method>"
            "<method name=\"Open\"><arg type=\"as\" name=\"uris\" direction=\"in\"/>"
            "<arg type=\"a{sv}\" name=\"platform_data\" direction=\"in\"/></method>"
            "<method name=\"ActivateAction\"><arg type=\"s\" name=\"action_name\" direction=\"in\"/>"
            "<arg type=\"av\" name=\"parameter\" direction=\"in\"/>"
            "<arg type=\"a{sv}\" name=\"platform_data\" direction=\"in\"/></method>"
            "</interface>");
    }

private:
    SingleInstanceService *m_service;
};

namespace {

// A name for one more connection of our own: the toolkit keeps connections by name.
QString newConnectionName()
{
    static std::atomic<quint64> made{0};
    return QStringLiteral("scryline-single-instance-%1").arg(++made);
}

} // namespace

SingleInstanceService::SingleInstanceService(Clock &clock, QObject *parent)
    : SingleInstanceService(QDBusConnection(QString()), clock, parent)
{
    // Not the process's shared connection (see the header): a named connection of our
    // own, which the toolkit dispatches from the start.
    m_ownConnection = newConnectionName();
    m_bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_ownConnection);
}

SingleInstanceService::SingleInstanceService(QDBusConnection bus, Clock &clock, QObject *parent)
    : QObject(parent), m_bus(std::move(bus)), m_clock(clock)
{
}

SingleInstanceService::~SingleInstanceService()
{
    if (m_primary) {
        stopServing();
        if (m_bus.interface())
            m_bus.interface()->unregisterService(QString::fromLatin1(busName));
    }
    if (!m_ownConnection.isEmpty())
        QDBusConnection::disconnectFromBus(m_ownConnection);
}

void SingleInstanceService::stopServing()
{
    m_bus.unregisterObject(QString::fromLatin1(objectPath));
    // No call reaches the gate any more; one that is being answered ends first.
    if (m_gateThread) {
        m_gateThread->quit();
        m_gateThread->wait();
    }
    delete std::exchange(m_gate, nullptr);
    delete std::exchange(m_gateThread, nullptr);
}

void SingleInstanceService::setAwaitedTransaction(const QString &transactionID)
{
    const std::lock_guard lock(m_mutex);
    m_awaitedTransaction = transactionID;
}

void SingleInstanceService::take(bool activate, const QStringList &uris)
{
    bool first = false;
    {
        // The kind is told outside the lock: it reads the URIs.
        OpenKind kind = OpenKind::other;
        if (!activate) {
            QString awaited;
            {
                const std::lock_guard lock(m_mutex);
                awaited = m_awaitedTransaction;
            }
            if (namesTransaction(uris, awaited))
                kind = OpenKind::awaited;
            else if (carriesCallback(uris))
                kind = OpenKind::callback;
        }
        const auto isKind = [](OpenKind wanted) {
            return [wanted](const PendingOpen &open) { return open.kind == wanted; };
        };

        const std::lock_guard lock(m_mutex);
        if (activate) {
            m_activatePending = true;
        } else if (kind == OpenKind::awaited) {
            // Any program can open our scheme, and one that knows the transaction can
            // send callbacks of it: the first ones are kept, the first of all ends
            // the sign-in.
            if (std::count_if(m_pendingOpens.begin(), m_pendingOpens.end(), isKind(OpenKind::awaited))
                < maximumAwaitedOpens)
                m_pendingOpens.push_back({uris, kind});
        } else {
            // Of other callbacks the newest stands for the older ones: they are no
            // waiting sign-in's.
            if (kind == OpenKind::callback)
                std::erase_if(m_pendingOpens, isKind(OpenKind::callback));
            m_pendingOpens.push_back({uris, kind});
            // Other Opens give way oldest first; callbacks are not counted among them.
            qsizetype others = std::count_if(m_pendingOpens.begin(), m_pendingOpens.end(), isKind(OpenKind::other));
            for (auto open = m_pendingOpens.begin(); others > maximumPendingOpens;) {
                if (open->kind != OpenKind::other) {
                    ++open;
                } else {
                    open = m_pendingOpens.erase(open);
                    --others;
                }
            }
        }
        first = !std::exchange(m_deliveryDue, true);
    }
    // One delivery at a time is on its way; requests taken meanwhile go with it.
    if (first)
        QMetaObject::invokeMethod(this, [this] { deliver(); }, Qt::QueuedConnection);
}

void SingleInstanceService::deliver()
{
    // One reading of the clock decides both whether it is too early and how long to
    // wait: a second reading after a stall could make the wait negative, and a timer
    // with a negative interval never fires, which would stop every later delivery.
    const Clock::Instant now = m_clock.now();
    if (m_lastDelivery) {
        const Duration early = requestInterval - (now - *m_lastDelivery);
        if (early > Duration::zero()) {
            QTimer::singleShot(std::chrono::ceil<std::chrono::milliseconds>(early), this, [this] { deliver(); });
            return;
        }
    }
    bool activate = false;
    std::deque<PendingOpen> opens;
    {
        const std::lock_guard lock(m_mutex);
        activate = std::exchange(m_activatePending, false);
        opens.swap(m_pendingOpens);
        m_deliveryDue = false;
    }
    m_lastDelivery = now;
    if (activate)
        emit activateRequested();
    for (const PendingOpen &open : opens)
        emit openRequested(open.uris);
}

SingleInstanceService::Launch SingleInstanceService::startOrForward(const QStringList &uris)
{
    if (m_primary)
        return Launch::primary;
    if (!m_bus.isConnected() || !m_bus.interface())
        return Launch::unavailable;

    // The object is in place before the name is owned, so no call finds the name
    // without the interface behind it.
    m_gateThread = new QThread;
    m_gateThread->setObjectName(QStringLiteral("Application requests"));
    m_gate = new Gate(this);
    m_gate->moveToThread(m_gateThread);
    m_gateThread->start();
    // The gate's thread runs its event loop before anyone can call: the bus hands each
    // call to that loop.
    QMetaObject::invokeMethod(m_gate, [] {}, Qt::BlockingQueuedConnection);
    if (!m_bus.registerVirtualObject(QString::fromLatin1(objectPath), m_gate, QDBusConnection::SingleNode)) {
        stopServing();
        return Launch::unavailable;
    }
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = m_bus.interface()->registerService(
        QString::fromLatin1(busName), QDBusConnectionInterface::DontQueueService,
        QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        m_primary = true;
        return Launch::primary;
    }
    stopServing();
    if (!reply.isValid())
        return Launch::unavailable;
    return forward(uris) ? Launch::forwarded : Launch::unavailable;
}

SingleInstanceService::Launch SingleInstanceService::startReplacing(const QStringList &uris,
    std::chrono::milliseconds timeout)
{
    if (m_primary)
        return Launch::primary;
    if (m_bus.isConnected() && m_bus.interface()) {
        // The old instance releases its key grabs before it lets the name go, so a
        // free name also means the shortcut can be taken.
        const QString name = QString::fromLatin1(busName);
        QElapsedTimer waited;
        waited.start();
        while (m_bus.interface()->isServiceRegistered(name).value() && waited.elapsed() < timeout.count())
            QThread::msleep(25);
    }
    return startOrForward(uris);
}

bool SingleInstanceService::forward(const QStringList &uris)
{
    QDBusMessage call;
    if (uris.isEmpty()) {
        call = QDBusMessage::createMethodCall(QString::fromLatin1(busName), QString::fromLatin1(objectPath),
            QString::fromLatin1(applicationInterface), QStringLiteral("Activate"));
        call << QVariantMap();
    } else {
        call = QDBusMessage::createMethodCall(QString::fromLatin1(busName), QString::fromLatin1(objectPath),
            QString::fromLatin1(applicationInterface), QStringLiteral("Open"));
        call << uris << QVariantMap();
    }
    const QDBusMessage answer = m_bus.call(call, QDBus::Block, forwardTimeoutMs);
    return answer.type() == QDBusMessage::ReplyMessage;
}

} // namespace scryline

