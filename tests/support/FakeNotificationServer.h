#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <vector>

namespace scryline::test {

// A scriptable org.freedesktop.Notifications server on the session bus (the test's
// private bus), on a connection of its own so that calls to it really cross the bus.
class FakeNotificationServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    enum class Behaviour {
        Answer, // reply as a server does
        Refuse, // reply with an error
        Hang,   // never reply
    };

    struct Notification {
        QString appName;
        uint replacesId = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
        uint id = 0; // what the server answered
    };

    explicit FakeNotificationServer(QStringList capabilities = {QStringLiteral("body")});
    ~FakeNotificationServer() override;

    // Takes the well-known name. False when the bus refused it.
    bool start();

    void setCapabilities(QStringList capabilities) { m_capabilities = std::move(capabilities); }
    void setCapabilitiesBehaviour(Behaviour behaviour) { m_capabilitiesBehaviour = behaviour; }
    void setNotifyBehaviour(Behaviour behaviour) { m_notifyBehaviour = behaviour; }

    // Notifications shown so far, in order.
    const std::vector<Notification> &notifications() const { return m_notifications; }

public Q_SLOTS:
    QStringList GetCapabilities();
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
        const QString &body, const QStringList &actions, const QVariantMap &hints, int expireTimeout);

private:
    // True when the call should go on to a normal reply.
    bool answers(Behaviour behaviour);

    QString m_connectionName;
    QDBusConnection m_connection;
    QStringList m_capabilities;
    Behaviour m_capabilitiesBehaviour = Behaviour::Answer;
    Behaviour m_notifyBehaviour = Behaviour::Answer;
    std::vector<Notification> m_notifications;
    uint m_nextId = 1;
    bool m_registered = false;
};

} // namespace scryline::test
