#pragma once

#include "model/NotificationServing.h"

#include <QDBusConnection>

#include <chrono>

namespace scryline {

// Notifications through org.freedesktop.Notifications on the session bus.
//
// Every call is bounded by `callTimeout`: an analysis run awaits notifyCopied(),
// and a hung notification server must not hold it up. Each notification is posted
// as new (replaces_id 0), so repeated ones never replace each other.
class FreedesktopNotifications final : public NotificationServing {
public:
    static constexpr std::chrono::milliseconds defaultCallTimeout{2000};

    explicit FreedesktopNotifications(QDBusConnection connection = QDBusConnection::sessionBus(),
        std::chrono::milliseconds callTimeout = defaultCallTimeout);

    // True when a notification server answers.
    QCoro::Task<bool> requestAuthorization() override;
    QCoro::Task<void> notifyCopied() override;
    QCoro::Task<void> notifyNotesFailure(QString message) override;

private:
    // Posts one notification; a failure is logged with `failureLine`, never thrown.
    QCoro::Task<void> post(QString summary, QString body, QString failureLine);

    QDBusConnection m_connection;
    std::chrono::milliseconds m_callTimeout;
};

} // namespace scryline
