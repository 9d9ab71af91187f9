#include "platform/TrayHostWatcher.h"

#include "platform/X11SelectionOwnerWatch.h"
#include "platform/X11Support.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>

namespace scryline {

namespace {

const QString statusNotifierWatcherName = QStringLiteral("org.kde.StatusNotifierWatcher");

} // namespace

TrayHostWatcher::TrayHostWatcher(QObject *parent)
    : QObject(parent),
      m_statusNotifier(new QDBusServiceWatcher(statusNotifierWatcherName, QDBusConnection::sessionBus(),
          QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration, this)),
      m_xembed(X11SelectionOwnerWatch::open(
          QByteArray("_NET_SYSTEM_TRAY_S") + QByteArray::number(x11DefaultScreenNumber()), [this] { xembedNoticed(); }))
{
    connect(m_statusNotifier, &QDBusServiceWatcher::serviceRegistered, this, &TrayHostWatcher::changed);
    connect(m_statusNotifier, &QDBusServiceWatcher::serviceUnregistered, this, &TrayHostWatcher::changed);
    // Read once the notices are asked for: a host that starts in between is seen
    // either way.
    if (m_xembed)
        m_trayOwner = m_xembed->owner();
}

TrayHostWatcher::~TrayHostWatcher() = default;

bool TrayHostWatcher::followsXEmbedTray() const
{
    return m_xembed && m_xembed->isConnected();
}

bool TrayHostWatcher::hasXEmbedTray() const
{
    return m_trayOwner != XCB_NONE;
}

void TrayHostWatcher::xembedNoticed()
{
    // The server went away; the last answer stands.
    if (!m_xembed->isConnected())
        return;
    // Asked again rather than taken from the notices: a host that ends and another
    // that starts may come in one read.
    const xcb_window_t now = m_xembed->owner();
    if (now == m_trayOwner)
        return;
    m_trayOwner = now;
    emit changed();
}

bool TrayHostWatcher::hasStatusNotifierWatcher()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    return bus.interface()->isServiceRegistered(statusNotifierWatcherName).value();
}

} // namespace scryline
