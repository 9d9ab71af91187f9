#include "platform/TrayHostWatcher.h"

#include "platform/X11Support.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

namespace scryline {

namespace {

const QString statusNotifierWatcherName = QStringLiteral("org.kde.StatusNotifierWatcher");

} // namespace

// The owner of _NET_SYSTEM_TRAY_S<screen>, followed through XFixes selection events:
// a tray host takes the selection when it starts and loses it when it ends (its
// window destroyed or its connection closed).
struct TrayHostWatcher::XEmbedSelection {
    TrayHostWatcher *owner = nullptr;
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = XCB_NONE;
    xcb_atom_t selection = XCB_ATOM_NONE;
    uint8_t firstEvent = 0;
    xcb_window_t trayOwner = XCB_NONE;
    std::unique_ptr<QSocketNotifier> notifier;

    explicit XEmbedSelection(TrayHostWatcher *owner) : owner(owner) { connect(); }
    ~XEmbedSelection() { disconnect(); }

    void disconnect()
    {
        notifier.reset();
        if (connection)
            xcb_disconnect(connection);
        connection = nullptr;
    }

    void connect()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return;
        int screenNumber = 0;
        connection = xcb_connect(nullptr, &screenNumber);
        xcb_screen_t *screen = xcb_connection_has_error(connection) ? nullptr : x11Screen(connection, screenNumber);
        const xcb_query_extension_reply_t *xfixes = screen ? xcb_get_extension_data(connection, &xcb_xfixes_id) : nullptr;
        if (!xfixes || !xfixes->present) {
            disconnect();
            return;
        }
        // XFixes answers nothing else until the client has said which version it speaks.
        const auto version = xcbReply(
            xcb_xfixes_query_version_reply(connection, xcb_xfixes_query_version(connection, 5, 0), nullptr));
        selection = x11Atom(connection, QByteArray("_NET_SYSTEM_TRAY_S") + QByteArray::number(screenNumber));
        if (!version || selection == XCB_ATOM_NONE) {
            disconnect();
            return;
        }
        root = screen->root;
        firstEvent = xfixes->first_event;
        xcb_xfixes_select_selection_input(connection, root, selection,
            XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        // Read after asking for the events: a host that starts in between is seen
        // either way.
        trayOwner = readOwner();
        notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection), QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), [this] { dispatch(); });
        // Events read while waiting for the replies above would not wake the notifier.
        dispatch();
    }

    xcb_window_t readOwner() const
    {
        const auto reply = xcbReply(
            xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr));
        return reply ? reply->owner : XCB_NONE;
    }

    void dispatch()
    {
        bool notified = false;
        while (connection) {
            const auto event = xcbReply(xcb_poll_for_event(connection));
            if (!event)
                break;
            if ((event->response_type & 0x7f) == uint8_t(firstEvent + XCB_XFIXES_SELECTION_NOTIFY))
                notified = true;
        }
        if (connection && xcb_connection_has_error(connection)) {
            // The server went away; the last answer stands.
            disconnect();
            return;
        }
        if (!notified)
            return;
        // Asked again rather than taken from the events: a host that ends and
        // another that starts may come in one read.
        const xcb_window_t now = readOwner();
        if (now == trayOwner)
            return;
        trayOwner = now;
        emit owner->changed();
    }
};

TrayHostWatcher::TrayHostWatcher(QObject *parent)
    : QObject(parent),
      m_statusNotifier(new QDBusServiceWatcher(statusNotifierWatcherName, QDBusConnection::sessionBus(),
          QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration, this)),
      m_xembed(std::make_unique<XEmbedSelection>(this))
{
    connect(m_statusNotifier, &QDBusServiceWatcher::serviceRegistered, this, &TrayHostWatcher::changed);
    connect(m_statusNotifier, &QDBusServiceWatcher::serviceUnregistered, this, &TrayHostWatcher::changed);
}

TrayHostWatcher::~TrayHostWatcher() = default;

bool TrayHostWatcher::followsXEmbedTray() const
{
    return m_xembed->connection != nullptr;
}

bool TrayHostWatcher::hasXEmbedTray() const
{
    return m_xembed->trayOwner != XCB_NONE;
}

bool TrayHostWatcher::hasStatusNotifierWatcher()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    return bus.interface()->isServiceRegistered(statusNotifierWatcherName).value();
}

} // namespace scryline
