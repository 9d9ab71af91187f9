#include "platform/SingleInstanceService.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QThread>
#include <QVariantMap>

namespace scryline {

namespace {

constexpr char applicationInterface[] = "org.freedesktop.Application";
// A launch waits this long for the running instance before giving up.
constexpr int forwardTimeoutMs = 5000;

} // namespace

// org.freedesktop.Application on the service's object path.
class ApplicationAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    ApplicationAdaptor(SingleInstanceService *service, QDBusConnection bus)
        : QDBusAbstractAdaptor(service), m_service(service), m_bus(std::move(bus))
    {
    }

public slots:
    void Activate(const QVariantMap &platformData)
    {
        Q_UNUSED(platformData);
        emit m_service->activateRequested();
    }

    void Open(const QStringList &uris, const QVariantMap &platformData)
    {
        Q_UNUSED(platformData);
        emit m_service->openRequested(uris.mid(0, SingleInstanceService::maximumOpenedURIs));
    }

    void ActivateAction(const QString &actionName, const QVariantList &parameter, const QVariantMap &platformData,
        const QDBusMessage &message)
    {
        Q_UNUSED(actionName);
        Q_UNUSED(parameter);
        Q_UNUSED(platformData);
        // Scryline declares no actions.
        message.setDelayedReply(true);
        m_bus.send(message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("Scryline has no actions")));
    }

private:
    SingleInstanceService *m_service;
    QDBusConnection m_bus;
};

SingleInstanceService::SingleInstanceService(QDBusConnection bus, QObject *parent)
    : QObject(parent), m_bus(std::move(bus))
{
    new ApplicationAdaptor(this, m_bus);
}

SingleInstanceService::~SingleInstanceService()
{
    if (!m_primary)
        return;
    m_bus.unregisterObject(QString::fromLatin1(objectPath));
    if (m_bus.interface())
        m_bus.interface()->unregisterService(QString::fromLatin1(busName));
}

SingleInstanceService::Launch SingleInstanceService::startOrForward(const QStringList &uris)
{
    if (m_primary)
        return Launch::primary;
    if (!m_bus.isConnected() || !m_bus.interface())
        return Launch::unavailable;

    // The object is in place before the name is owned, so no call finds the name
    // without the interface behind it.
    const QString path = QString::fromLatin1(objectPath);
    if (!m_bus.registerObject(path, this, QDBusConnection::ExportAdaptors))
        return Launch::unavailable;
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = m_bus.interface()->registerService(
        QString::fromLatin1(busName), QDBusConnectionInterface::DontQueueService,
        QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        m_primary = true;
        return Launch::primary;
    }
    m_bus.unregisterObject(path);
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

#include "SingleInstanceService.moc"
