#include "platform/SingleInstanceService.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QThread>
#include <QTimer>
#include <QVariantMap>

namespace scryline {

namespace {

constexpr char applicationInterface[] = "org.freedesktop.Application";
// A launch waits this long for the running instance before giving up.
constexpr int forwardTimeoutMs = 5000;

// The characters of all `uris` together, stopping once past `limit`.
qsizetype totalLength(const QStringList &uris, qsizetype limit)
{
    qsizetype total = 0;
    for (const QString &uri : uris) {
        total += uri.size();
        if (total > limit)
            break;
    }
    return total;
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
            if (uris.size() > maximumOpenURIs || totalLength(uris, maximumOpenSize) > maximumOpenSize) {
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

SingleInstanceService::SingleInstanceService(QDBusConnection bus, QObject *parent)
    : QObject(parent), m_bus(std::move(bus))
{
}

SingleInstanceService::~SingleInstanceService()
{
    if (!m_primary)
        return;
    stopServing();
    if (m_bus.interface())
        m_bus.interface()->unregisterService(QString::fromLatin1(busName));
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

void SingleInstanceService::take(bool activate, const QStringList &uris)
{
    bool first = false;
    {
        const std::lock_guard lock(m_mutex);
        if (activate) {
            m_activatePending = true;
        } else {
            m_pendingOpens.push_back(uris);
            while (qsizetype(m_pendingOpens.size()) > maximumPendingOpens)
                m_pendingOpens.pop_front();
        }
        first = !std::exchange(m_deliveryDue, true);
    }
    // One delivery at a time is on its way; requests taken meanwhile go with it.
    if (first)
        QMetaObject::invokeMethod(this, [this] { deliver(); }, Qt::QueuedConnection);
}

void SingleInstanceService::deliver()
{
    if (m_lastDelivery.isValid() && m_lastDelivery.elapsed() < requestInterval.count()) {
        QTimer::singleShot(requestInterval - std::chrono::milliseconds(m_lastDelivery.elapsed()), this,
            [this] { deliver(); });
        return;
    }
    bool activate = false;
    std::deque<QStringList> opens;
    {
        const std::lock_guard lock(m_mutex);
        activate = std::exchange(m_activatePending, false);
        opens.swap(m_pendingOpens);
        m_deliveryDue = false;
    }
    m_lastDelivery.start();
    if (activate)
        emit activateRequested();
    for (const QStringList &uris : opens)
        emit openRequested(uris);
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

