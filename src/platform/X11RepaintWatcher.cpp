#include "platform/X11RepaintWatcher.h"

#include "platform/X11Support.h"

#include <QGuiApplication>
#include <QRegion>
#include <QSocketNotifier>

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

namespace scryline {

namespace {

template <typename T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
XcbReply<T> owned(T *reply)
{
    return XcbReply<T>(reply, &std::free);
}

void roundTrip(xcb_connection_t *connection)
{
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

} // namespace

struct X11RepaintWatcher::Server {
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = 0;
    QRect rootRect;
    uint8_t damageNotify = 0;
    std::unique_ptr<QSocketNotifier> notifier;
    std::vector<DamageWatch *> watches;

    ~Server() { disconnect(); }

    bool connect();
    void disconnect()
    {
        notifier.reset();
        if (connection)
            xcb_disconnect(connection);
        connection = nullptr;
    }
    // Hands every event that has arrived to the watch it concerns.
    void dispatch();
    // The area on the root that `window` takes up with its frame, when it is viewable.
    QRect onScreenArea(xcb_window_t window) const;
};

class X11RepaintWatcher::DamageWatch final : public ScreenRepaintWatching::Watch {
public:
    DamageWatch(std::shared_ptr<Server> server, xcb_damage_damage_t damage, QRegion area, std::function<void()> repainted)
        : m_server(std::move(server)), m_damage(damage), m_pending(std::move(area)), m_repainted(std::move(repainted))
    {
    }

    ~DamageWatch() override
    {
        std::erase(m_server->watches, this);
        if (m_server->connection && !xcb_connection_has_error(m_server->connection)) {
            xcb_damage_destroy(m_server->connection, m_damage);
            xcb_flush(m_server->connection);
        }
    }

    xcb_damage_damage_t damage() const { return m_damage; }

    // Called with each rectangle the server drew. The callback may end this watch:
    // nothing of it is touched after the call.
    void drawn(const QRect &rect)
    {
        if (!m_repainted)
            return;
        m_pending -= rect;
        if (!m_pending.isEmpty())
            return;
        const std::function<void()> repainted = std::move(m_repainted);
        m_repainted = nullptr;
        repainted();
    }

private:
    std::shared_ptr<Server> m_server;
    xcb_damage_damage_t m_damage;
    QRegion m_pending;
    std::function<void()> m_repainted;
};

bool X11RepaintWatcher::Server::connect()
{
    if (connection && !xcb_connection_has_error(connection))
        return true;
    disconnect();
    int screenNumber = 0;
    connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        disconnect();
        return false;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(connection, &xcb_damage_id);
    if (screens.rem == 0 || !extension || !extension->present) {
        disconnect();
        return false;
    }
    // The client must say which version it speaks before the server takes requests.
    const auto version = owned(xcb_damage_query_version_reply(
        connection, xcb_damage_query_version(connection, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION), nullptr));
    if (!version) {
        disconnect();
        return false;
    }
    root = screens.data->root;
    rootRect = QRect(0, 0, screens.data->width_in_pixels, screens.data->height_in_pixels);
    damageNotify = uint8_t(extension->first_event + XCB_DAMAGE_NOTIFY);
    notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection), QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), [this] { dispatch(); });
    return true;
}

void X11RepaintWatcher::Server::dispatch()
{
    while (connection) {
        const auto event = owned(xcb_poll_for_event(connection));
        if (!event)
            break;
        if ((event->response_type & 0x7f) != damageNotify)
            continue;
        const auto *notify = reinterpret_cast<const xcb_damage_notify_event_t *>(event.get());
        // Looked up afresh for each event: a callback may have ended any watch.
        const auto found = std::find_if(watches.begin(), watches.end(),
            [&](const DamageWatch *watch) { return watch->damage() == notify->damage; });
        if (found != watches.end())
            (*found)->drawn(QRect(notify->area.x, notify->area.y, notify->area.width, notify->area.height));
    }
    // A server that went away leaves the socket readable for ever; the next watch
    // connects again, and the watches still open simply never complete.
    if (connection && xcb_connection_has_error(connection))
        disconnect();
}

QRect X11RepaintWatcher::Server::onScreenArea(xcb_window_t window) const
{
    // The window manager's frame is the ancestor that is a child of the root.
    for (;;) {
        const auto tree = owned(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
        if (!tree)
            return {};
        if (tree->parent == root || tree->parent == XCB_NONE)
            break;
        window = tree->parent;
    }
    const auto attributes = owned(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr));
    const auto geometry = owned(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    if (!attributes || !geometry || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
        return {};
    const int border = geometry->border_width;
    return QRect(geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border)
        .intersected(rootRect);
}

X11RepaintWatcher::X11RepaintWatcher() : m_server(std::make_shared<Server>()) {}

X11RepaintWatcher::~X11RepaintWatcher() = default;

std::shared_ptr<X11RepaintWatcher> X11RepaintWatcher::shared()
{
    static const auto watcher = std::make_shared<X11RepaintWatcher>();
    return watcher;
}

std::unique_ptr<ScreenRepaintWatching::Watch> X11RepaintWatcher::watch(
    const std::vector<WId> &windows, std::function<void()> repainted)
{
    xcb_connection_t *toolkit = x11ToolkitConnection();
    if (!toolkit || !m_server->connect())
        return nullptr;
    // What the toolkit has queued for our windows is drawn now, before the following
    // starts: a late paint of a window about to go must not count as the area's repaint.
    xcb_flush(toolkit);
    roundTrip(toolkit);

    xcb_connection_t *connection = m_server->connection;
    QRegion area;
    for (const WId window : windows)
        area += m_server->onScreenArea(xcb_window_t(window));

    const xcb_damage_damage_t damage = xcb_generate_id(connection);
    // Every rectangle as drawn: a repaint over an area already reported still counts.
    xcb_damage_create(connection, damage, m_server->root, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    // The server reports the whole root at creation, and anything drawn until now is
    // drawn before the windows go: all of it is read and dropped (no watch has this
    // damage yet).
    roundTrip(connection);
    m_server->dispatch();
    if (!m_server->connection)
        return nullptr;

    auto watch = std::make_unique<DamageWatch>(m_server, damage, area, std::move(repainted));
    m_server->watches.push_back(watch.get());
    if (area.isEmpty())
        watch->drawn(QRect());
    return watch;
}

} // namespace scryline
