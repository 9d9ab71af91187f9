/*
 * Serves desktop notifications on a session bus connection of its own and keeps what it was sent.
 * start() must succeed before clients can reach it; GetCapabilities() and Notify() then first ask
 * answers() whether to reply normally, refuse or stay silent.
 */
#include "support/FakeNotificationServer.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QUuid>

namespace scryline::test {

namespace {
const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
} // namespace

// Qt hands back an existing connection for a known name, so the UUID gives each server a separate
// one.
FakeNotificationServer::FakeNotificationServer(QStringList capabilities)
    : m_connectionName(QStringLiteral("fake-notifications-") + QUuid::createUuid().toString(QUuid::WithoutBraces)),
      m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName)),
      m_capabilities(std::move(capabilities))
{
}

FakeNotificationServer::~FakeNotificationServer()
{
    if (m_registered) {
        m_connection.unregisterService(serviceName);
        m_connection.unregisterObject(objectPath);
    }
    QDBusConnection::disconnectFromBus(m_connectionName);
}

bool FakeNotificationServer::start()
{
    if (!m_connection.isConnected())
        return false;
    // The object goes first, so a client that sees the name appear finds it there.
    if (!m_connection.registerObject(objectPath, this, QDBusConnection::ExportAllSlots))
        return false;
    // Set before the name is claimed, so the destructor removes the object even when that fails.
    m_registered = true;
    return m_connection.registerService(serviceName);
}

// On false the caller's return value is never sent: the error or the delayed reply takes its
// place.
bool FakeNotificationServer::answers(Behaviour behaviour)
{
    switch (behaviour) {
    case Behaviour::Answer:
        return true;
    case Behaviour::Refuse:
        sendErrorReply(QDBusError::Failed, QStringLiteral("refused by the test"));
        return false;
    case Behaviour::Hang:
        setDelayedReply(true); // and never reply
        return false;
    }
    return false;
}

QStringList FakeNotificationServer::GetCapabilities()
{
    if (!answers(m_capabilitiesBehaviour))
        return {};
    return m_capabilities;
}

uint FakeNotificationServer::Notify(const QString &appName, uint replacesId, const QString &appIcon,
    const QString &summary, const QString &body, const QStringList &actions, const QVariantMap &hints,
    int expireTimeout)
{
    if (!answers(m_notifyBehaviour))
        return 0;
    // A replacement keeps its id: replacesId 7 returns 7 and leaves m_nextId alone. It is still
    // appended as a new entry.
    const uint id = replacesId != 0 ? replacesId : m_nextId++;
    m_notifications.push_back({appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout, id});
    return id;
}

} // namespace scryline::test
