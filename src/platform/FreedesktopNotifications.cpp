#include "platform/FreedesktopNotifications.h"

#include "base/Log.h"

#include <qcoro/qcorodbuspendingcall.h>

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QStringList>
#include <QVariantMap>

#include <utility>

namespace scryline {

namespace {

constexpr QLatin1StringView notificationsService("org.freedesktop.Notifications");
constexpr QLatin1StringView notificationsPath("/org/freedesktop/Notifications");

QDBusMessage notificationsCall(const QString &method)
{
    return QDBusMessage::createMethodCall(notificationsService, notificationsPath, notificationsService, method);
}

// The reply, or an error message when the call fails or outlasts `timeout`. The
// connection is taken by value: the task must not reach back into its caller.
QCoro::Task<QDBusMessage> callWithTimeout(QDBusConnection connection, QDBusMessage message,
    std::chrono::milliseconds timeout)
{
    const QDBusPendingCall pending = connection.asyncCall(message, int(timeout.count()));
    co_return co_await pending;
}

bool succeeded(const QDBusMessage &reply)
{
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace

FreedesktopNotifications::FreedesktopNotifications(QDBusConnection connection, std::chrono::milliseconds callTimeout)
    : m_connection(std::move(connection)), m_callTimeout(callTimeout)
{
}

QCoro::Task<bool> FreedesktopNotifications::requestAuthorization()
{
    // The desktop asks nobody for permission: a server that answers will show our
    // notifications (the user mutes them in the desktop's own settings).
    QCoro::Task<QDBusMessage> call = callWithTimeout(m_connection, notificationsCall(QStringLiteral("GetCapabilities")), m_callTimeout);
    const QDBusMessage reply = co_await call;
    if (succeeded(reply))
        co_return true;
    logError(ScrylineLog::lifecycle(), QStringLiteral("Notification authorization request failed"));
    co_return false;
}

QCoro::Task<void> FreedesktopNotifications::notifyCopied()
{
    QCoro::Task<void> posting = post(QStringLiteral("Scryline"), QStringLiteral("The analysis was copied to the clipboard."),
        QStringLiteral("Copy notification could not be delivered"));
    co_await posting;
}

QCoro::Task<void> FreedesktopNotifications::notifyNotesFailure(QString message)
{
    QCoro::Task<void> posting = post(QStringLiteral("Scryline couldn\u2019t save to the notes folder"), std::move(message),
        QStringLiteral("Notes failure notification could not be delivered"));
    co_await posting;
}

QCoro::Task<void> FreedesktopNotifications::post(QString summary, QString body, QString failureLine)
{
    // Copies, so that nothing of this object is touched after the first suspension.
    const QDBusConnection connection = m_connection;
    const std::chrono::milliseconds timeout = m_callTimeout;

    QCoro::Task<QDBusMessage> capabilitiesCall = callWithTimeout(connection, notificationsCall(QStringLiteral("GetCapabilities")), timeout);
    const QDBusMessage capabilities = co_await capabilitiesCall;
    if (!succeeded(capabilities)) {
        logError(ScrylineLog::lifecycle(), failureLine);
        co_return;
    }
    // A server that renders markup would read "<" and "&" in the body as tags and
    // entities; the body is plain text and must show as written.
    if (capabilities.arguments().value(0).toStringList().contains(QStringLiteral("body-markup")))
        body = body.toHtmlEscaped();

    QDBusMessage notify = notificationsCall(QStringLiteral("Notify"));
    notify << QStringLiteral("Scryline") // app_name
           << uint(0)                    // replaces_id: always a new notification
           << QString()                  // app_icon
           << summary << body
           << QStringList()              // actions
           << QVariantMap()              // hints
           << qint32(-1);                // expire_timeout: the server's default
    QCoro::Task<QDBusMessage> notifyCall = callWithTimeout(connection, notify, timeout);
    const QDBusMessage reply = co_await notifyCall;
    if (!succeeded(reply))
        logError(ScrylineLog::lifecycle(), failureLine);
}

} // namespace scryline
