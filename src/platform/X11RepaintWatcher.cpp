#include "platform/X11RepaintWatcher.h"

#include "platform/X11Support.h"

#include <QGuiApplication>
#include <QRegion>
#include <QSocketNotifier>
#include <QTimer>

#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

namespace scryline {

namespace {

void roundTrip(xcb_connection_t *connection)
{
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

// Whether the server made `event` before it took up the request numbered `request`
// (an event carries the number of the last request it had taken up from this client).
bool madeBefore(const xcb_generic_event_t &event, uint32_t request)
{
    return int32_t(event.full_sequence - request) < 0;
}

// How long a compositing manager's drawing where our windows stood must have rested
// before the area counts as drawn: three frames at 60 Hz. A compositor that fades a
// window out draws a step of the fade every few milliseconds; the pause between two
// steps is far shorter.
constexpr std::chrono::milliseconds compositorRestTime{50};

} // namespace

struct X11RepaintWatcher::Server {
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = 0;
    QRect rootRect;
    uint8_t damageNotify = 0;
    // The selection a compositing manager of this screen owns.
    xcb_atom_t compositorSelection = XCB_ATOM_NONE;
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
    // Whether a compositing manager draws the screen now.
    bool compositing() const;
    // The window's ancestor that is a child of the root (its window manager's frame,
    // or the window itself; for a window another program holds, that program's
    // window); none when it is gone.
    xcb_window_t topLevelOf(xcb_window_t window) const;
    // The window manager's frame around `window`, whose top-level window is `topLevel`:
    // that top-level window, or the window itself where it has no frame: a window that
    // bypasses the window manager has none, even where another program holds it (an
    // icon embedded in a tray). None when the server does not know the window.
    xcb_window_t frameOf(xcb_window_t window, xcb_window_t topLevel) const;
    // The area on the root that `window`, whose frame is `frame`, takes up with its
    // frame when it is viewable: the frame's box, less what the window's own shape
    // leaves out of it.
    QRegion onScreenArea(xcb_window_t window, xcb_window_t frame) const;
    // What the windows stacked above `topLevel` (a child of the root) cover of the
    // screen: a window of ours that another program's window hides is not seen there,
    // and nothing there changes when it goes.
    QRegion coveredAbove(xcb_window_t topLevel) const;
    // The parts of `area` where what shows now is drawn by the server alone: a window's
    // border, or a window no client listens to for exposures (the window manager's
    // decorations, a bare desktop), whose background the server paints when it is
    // uncovered and nobody paints over.
    QRegion paintedByTheServer(const QRegion &area) const;

private:
    // Adds to `result` the parts of `visible` (root coordinates) where `window`, whose
    // inside begins at `origin`, or what it holds is drawn by the server alone.
    void collectServerPainted(xcb_window_t window, QPoint origin, QRegion visible, bool someoneRepaints,
        QRegion &result) const;
};

// The area to be drawn again goes through two moments: until the server has taken our
// windows away (the request numbered `m_gone` and everything before it), whatever it
// draws there may be its own fill of what they uncover with the background of the
// window below; from then on, only drawing counts. A window whose program repaints what
// is uncovered usually has a background that the server fills at once, before the
// program draws its content, later or much later: the fill counts for nothing. A
// window without a background gets no fill, and our window's pixels stay where it
// stood until its program draws. Only where nobody repaints (the window manager's
// decorations, a bare desktop) is the server's fill what stays.
//
// A window the window manager manages is taken away in two steps: the program unmaps
// its window, and the window manager, once it has heard of that, takes the frame
// around it away. Until the last of the frames has gone, whatever the server draws
// there is still of the first moment.
//
// Under a compositing manager nothing reaches the screen but the compositor's drawing,
// and it keeps the windows' contents, so nothing is filled or exposed. Its drawing
// counts from the moment the server says that the last of our windows' top-level
// windows has left the screen (unmapped, destroyed, or moved out of it): events reach
// this connection in the order the server makes them, so nothing the compositor draws
// in answer to that comes before. A compositor may go on drawing what it no longer
// shows for a while (a window fading out), so the area counts as drawn once all of it
// has been drawn since and the drawing there has rested for a few frames.
class X11RepaintWatcher::DamageWatch final : public ScreenRepaintWatching::Watch {
public:
    DamageWatch(std::shared_ptr<Server> server, xcb_damage_damage_t damage, QRegion area,
        std::vector<xcb_window_t> frames, std::function<void()> repainted,
        std::optional<std::vector<xcb_window_t>> compositedTopLevels)
        : m_server(std::move(server)), m_damage(damage), m_area(area), m_pending(std::move(area)),
          m_framesUp(std::move(frames)), m_repainted(std::move(repainted)),
          m_composited(compositedTopLevels.has_value()),
          m_shownTopLevels(std::move(compositedTopLevels).value_or(std::vector<xcb_window_t>{}))
    {
        m_rest.setSingleShot(true);
        m_rest.setInterval(compositorRestTime);
        // Reported from the event loop: the callback may end this watch with its timer.
        QObject::connect(&m_rest, &QTimer::timeout, &m_rest, [this, alive = std::weak_ptr<const bool>(m_alive)] {
            QMetaObject::invokeMethod(
                qGuiApp,
                [this, alive] {
                    if (!alive.expired())
                        reportOnceDrawn();
                },
                Qt::QueuedConnection);
        });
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

    // Whether the watch waits for `window` to leave the screen, told that it was
    // unmapped or destroyed (no `box`) or moved to `box` (root coordinates).
    bool waitsFor(xcb_window_t window, const std::optional<QRect> &box) const
    {
        if (box && box->intersects(m_server->rootRect))
            return false;
        return std::ranges::find(m_framesUp, window) != m_framesUp.end()
            || std::ranges::find(m_shownTopLevels, window) != m_shownTopLevels.end();
    }

    void windowsGone() override
    {
        xcb_connection_t *toolkit = x11ToolkitConnection();
        if (m_windowsGone || m_gone || !m_repainted || !toolkit || !m_server->connection)
            return;
        m_windowsGone = true;
        // Once the toolkit's requests are done, the server has taken the windows away
        // and filled what they uncovered.
        xcb_flush(toolkit);
        roundTrip(toolkit);
        if (m_framesUp.empty())
            settle();
    }

    // The windows and their frames are gone: a request of this connection's made now is
    // taken up after the server filled what they uncovered, and every event made
    // before it comes before its reply. The callback may end this watch.
    void settle()
    {
        xcb_connection_t *connection = m_server->connection;
        if (!connection)
            return;
        const xcb_get_input_focus_cookie_t marker = xcb_get_input_focus(connection);
        m_gone = marker.sequence;
        std::free(xcb_get_input_focus_reply(connection, marker, nullptr));
        const QRegion settled = m_composited ? QRegion() : m_server->paintedByTheServer(m_pending);
        // What came before the reply: reported below, once the server's own painting
        // is taken into account. Another watch's callback may end this one meanwhile.
        const std::weak_ptr<const bool> alive = m_alive;
        m_holdingReport = true;
        const std::shared_ptr<Server> server = m_server;
        server->dispatch();
        if (alive.expired())
            return;
        m_holdingReport = false;
        m_pending -= settled & m_filled;
        reportOnceDrawn();
    }

    QRegion notYetDrawn() const override
    {
        if (!m_repainted)
            return {};
        QRegion result = m_pending;
        // Where the server filled what our windows uncovered, nothing of them shows any
        // more, though the program there may not have drawn yet: only a window without
        // a background leaves their pixels on the screen.
        if (!m_composited)
            result -= m_filled;
        const auto now = std::chrono::steady_clock::now();
        for (const auto &[when, part] : m_recent) {
            if (now - when < compositorRestTime)
                result += part;
        }
        return result;
    }

    // Called with each rectangle the server drew and the event that said so. The
    // callback may end this watch: nothing of it is touched after the call.
    void drawn(const QRect &rect, const xcb_generic_event_t &event)
    {
        if (!m_repainted)
            return;
        if (m_composited) {
            drawnByTheCompositor(rect);
            return;
        }
        if (!m_gone || madeBefore(event, *m_gone)) {
            m_filled += rect;
            return;
        }
        m_pending -= rect;
        reportOnceDrawn();
    }

    // `window`, which the watch waits for, has left the screen. The callback may end
    // this watch: nothing of it is touched after the call.
    void leftTheScreen(xcb_window_t window)
    {
        std::erase(m_shownTopLevels, window);
        if (std::erase(m_framesUp, window) > 0 && m_windowsGone && m_framesUp.empty() && !m_gone && m_repainted)
            settle();
    }

    // Calls back once the whole area is drawn, at once for an area with nothing to
    // follow. The callback may end this watch.
    void reportOnceDrawn()
    {
        if (!m_repainted || m_holdingReport || !m_pending.isEmpty())
            return;
        if (m_composited && !m_area.isEmpty() && m_rest.isActive())
            return;
        const std::function<void()> repainted = std::move(m_repainted);
        m_repainted = nullptr;
        m_recent.clear();
        repainted();
    }

private:
    void drawnByTheCompositor(const QRect &rect)
    {
        if (!m_shownTopLevels.empty())
            return;
        const QRegion part = m_area & rect;
        if (part.isEmpty())
            return;
        const auto now = std::chrono::steady_clock::now();
        std::erase_if(m_recent, [now](const auto &each) { return now - each.first >= compositorRestTime; });
        m_recent.emplace_back(now, part);
        m_pending -= rect;
        if (m_pending.isEmpty())
            m_rest.start();
    }

    std::shared_ptr<Server> m_server;
    xcb_damage_damage_t m_damage;
    const QRegion m_area;
    QRegion m_pending;
    // Without a compositing manager: the window manager's frames around the windows
    // that it has not taken away yet.
    std::vector<xcb_window_t> m_framesUp;
    // What the server drew before it had taken the windows away.
    QRegion m_filled;
    bool m_windowsGone = false;
    std::optional<uint32_t> m_gone;
    bool m_holdingReport = false;
    std::function<void()> m_repainted;
    // Under a compositing manager: the top-level windows of ours still on the screen,
    // what the compositor drew in the area lately, and the time its drawing must rest.
    const bool m_composited;
    std::vector<xcb_window_t> m_shownTopLevels;
    std::vector<std::pair<std::chrono::steady_clock::time_point, QRegion>> m_recent;
    QTimer m_rest;
    // Expires with the watch.
    const std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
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
    const xcb_query_extension_reply_t *fixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
    if (screens.rem == 0 || !extension || !extension->present || !fixes || !fixes->present) {
        disconnect();
        return false;
    }
    // The client must say which versions it speaks before the server takes requests.
    const auto fixesVersion = xcbReply(xcb_xfixes_query_version_reply(connection,
        xcb_xfixes_query_version(connection, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION), nullptr));
    const auto version = xcbReply(xcb_damage_query_version_reply(
        connection, xcb_damage_query_version(connection, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION), nullptr));
    if (!version || !fixesVersion) {
        disconnect();
        return false;
    }
    root = screens.data->root;
    rootRect = QRect(0, 0, screens.data->width_in_pixels, screens.data->height_in_pixels);
    const QByteArray selection = "_NET_WM_CM_S" + QByteArray::number(screenNumber);
    const auto atom = xcbReply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(selection.size()), selection.constData()), nullptr));
    compositorSelection = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
    damageNotify = uint8_t(extension->first_event + XCB_DAMAGE_NOTIFY);
    notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection), QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), [this] { dispatch(); });
    return true;
}

void X11RepaintWatcher::Server::dispatch()
{
    while (connection) {
        const auto event = xcbReply(xcb_poll_for_event(connection));
        if (!event)
            break;
        const uint8_t type = event->response_type & 0x7f;
        if (type == damageNotify) {
            const auto *notify = reinterpret_cast<const xcb_damage_notify_event_t *>(event.get());
            // Looked up afresh for each event: a callback may have ended any watch.
            const auto found = std::find_if(watches.begin(), watches.end(),
                [&](const DamageWatch *watch) { return watch->damage() == notify->damage; });
            if (found != watches.end())
                (*found)->drawn(QRect(notify->area.x, notify->area.y, notify->area.width, notify->area.height), *event);
            continue;
        }
        xcb_window_t window = XCB_NONE;
        std::optional<QRect> box;
        if (type == XCB_UNMAP_NOTIFY) {
            window = reinterpret_cast<const xcb_unmap_notify_event_t *>(event.get())->window;
        } else if (type == XCB_DESTROY_NOTIFY) {
            window = reinterpret_cast<const xcb_destroy_notify_event_t *>(event.get())->window;
        } else if (type == XCB_CONFIGURE_NOTIFY) {
            const auto *configure = reinterpret_cast<const xcb_configure_notify_event_t *>(event.get());
            window = configure->window;
            const int border = configure->border_width;
            box = QRect(configure->x, configure->y, configure->width + 2 * border, configure->height + 2 * border);
        }
        if (window == XCB_NONE)
            continue;
        // Looked up afresh each time: a callback may have ended any watch.
        for (;;) {
            const auto waiting = std::find_if(watches.begin(), watches.end(),
                [&](const DamageWatch *watch) { return watch->waitsFor(window, box); });
            if (waiting == watches.end())
                break;
            (*waiting)->leftTheScreen(window);
        }
    }
    // A server that went away leaves the socket readable for ever; the next watch
    // connects again, and the watches still open simply never complete.
    if (connection && xcb_connection_has_error(connection))
        disconnect();
}

bool X11RepaintWatcher::Server::compositing() const
{
    if (compositorSelection == XCB_ATOM_NONE)
        return false;
    const auto owner = xcbReply(xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, compositorSelection), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

xcb_window_t X11RepaintWatcher::Server::topLevelOf(xcb_window_t window) const
{
    for (;;) {
        const auto tree = xcbReply(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
        if (!tree)
            return XCB_NONE;
        if (tree->parent == root || tree->parent == XCB_NONE)
            return window;
        window = tree->parent;
    }
}

xcb_window_t X11RepaintWatcher::Server::frameOf(xcb_window_t window, xcb_window_t topLevel) const
{
    const auto attributes = xcbReply(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr));
    if (!attributes)
        return XCB_NONE;
    if (attributes->override_redirect)
        return window;
    return topLevel;
}

QRegion X11RepaintWatcher::Server::onScreenArea(xcb_window_t client, xcb_window_t window) const
{
    if (window == XCB_NONE)
        return {};
    const auto attributes = xcbReply(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr));
    const auto geometry = xcbReply(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    if (!attributes || !geometry || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
        return {};
    // On the root: a window without a frame may lie inside another program's window.
    const auto framePlace = xcbReply(xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, window, root, 0, 0), nullptr));
    if (!framePlace)
        return {};
    const int border = geometry->border_width;
    QRegion area = QRect(framePlace->dst_x - border, framePlace->dst_y - border, geometry->width + 2 * border,
        geometry->height + 2 * border)
                       .intersected(rootRect);

    // A shaped window (a panel with rounded corners) leaves what lies outside its
    // shape on the screen: nothing is uncovered there.
    const auto clientGeometry =
        xcbReply(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, client), nullptr));
    const auto place = xcbReply(xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, client, root, 0, 0), nullptr));
    const xcb_xfixes_region_t shape = xcb_generate_id(connection);
    xcb_xfixes_create_region_from_window(connection, shape, client, XCB_SHAPE_SK_BOUNDING);
    const auto rectangles =
        xcbReply(xcb_xfixes_fetch_region_reply(connection, xcb_xfixes_fetch_region(connection, shape), nullptr));
    xcb_xfixes_destroy_region(connection, shape);
    if (!clientGeometry || !place || !rectangles)
        return area;
    const QPoint origin(place->dst_x, place->dst_y);
    const int clientBorder = clientGeometry->border_width;
    QRegion clientArea(QRect(origin.x() - clientBorder, origin.y() - clientBorder,
        clientGeometry->width + 2 * clientBorder, clientGeometry->height + 2 * clientBorder));
    QRegion shaped;
    const xcb_rectangle_t *each = xcb_xfixes_fetch_region_rectangles(rectangles.get());
    for (int i = 0; i < xcb_xfixes_fetch_region_rectangles_length(rectangles.get()); ++i)
        shaped += QRect(origin.x() + each[i].x, origin.y() + each[i].y, each[i].width, each[i].height);
    return area - (clientArea - shaped);
}

QRegion X11RepaintWatcher::Server::coveredAbove(xcb_window_t topLevel) const
{
    QRegion covered;
    const auto tree = xcbReply(xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
    if (!tree || topLevel == XCB_NONE)
        return covered;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    // The children come from the bottom of the stack up.
    int first = count;
    for (int i = 0; i < count; ++i) {
        if (children[i] == topLevel) {
            first = i + 1;
            break;
        }
    }
    std::vector<xcb_get_window_attributes_cookie_t> attributeCookies;
    std::vector<xcb_get_geometry_cookie_t> geometryCookies;
    for (int i = first; i < count; ++i) {
        attributeCookies.push_back(xcb_get_window_attributes(connection, children[i]));
        geometryCookies.push_back(xcb_get_geometry(connection, children[i]));
    }
    for (size_t i = 0; i < attributeCookies.size(); ++i) {
        const auto attributes = xcbReply(xcb_get_window_attributes_reply(connection, attributeCookies[i], nullptr));
        const auto geometry = xcbReply(xcb_get_geometry_reply(connection, geometryCookies[i], nullptr));
        if (!attributes || !geometry || attributes->map_state != XCB_MAP_STATE_VIEWABLE
            || attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
            continue;
        const int border = geometry->border_width;
        covered += QRect(geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border);
    }
    return covered;
}

QRegion X11RepaintWatcher::Server::paintedByTheServer(const QRegion &area) const
{
    QRegion result;
    const auto attributes =
        xcbReply(xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, root), nullptr));
    if (area.isEmpty() || !attributes)
        return result;
    collectServerPainted(root, QPoint(0, 0), area, attributes->all_event_masks & XCB_EVENT_MASK_EXPOSURE, result);
    return result;
}

void X11RepaintWatcher::Server::collectServerPainted(xcb_window_t window, QPoint origin, QRegion visible,
    bool someoneRepaints, QRegion &result) const
{
    const auto tree = xcbReply(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
    if (tree) {
        const xcb_window_t *children = xcb_query_tree_children(tree.get());
        const int count = xcb_query_tree_children_length(tree.get());
        std::vector<xcb_get_window_attributes_cookie_t> attributeCookies;
        std::vector<xcb_get_geometry_cookie_t> geometryCookies;
        for (int i = 0; i < count; ++i) {
            attributeCookies.push_back(xcb_get_window_attributes(connection, children[i]));
            geometryCookies.push_back(xcb_get_geometry(connection, children[i]));
        }
        struct Child {
            xcb_window_t window;
            XcbReply<xcb_get_window_attributes_reply_t> attributes;
            XcbReply<xcb_get_geometry_reply_t> geometry;
        };
        std::vector<Child> stack;
        for (int i = 0; i < count; ++i) {
            stack.push_back({children[i],
                xcbReply(xcb_get_window_attributes_reply(connection, attributeCookies[size_t(i)], nullptr)),
                xcbReply(xcb_get_geometry_reply(connection, geometryCookies[size_t(i)], nullptr))});
        }
        // From the top of the stack down, each child takes what still shows of its box.
        for (auto child = stack.rbegin(); child != stack.rend() && !visible.isEmpty(); ++child) {
            if (!child->attributes || !child->geometry || child->attributes->map_state != XCB_MAP_STATE_VIEWABLE
                || child->attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
                continue;
            const xcb_get_geometry_reply_t &geometry = *child->geometry;
            const int border = geometry.border_width;
            const QRect outer(origin.x() + geometry.x, origin.y() + geometry.y, geometry.width + 2 * border,
                geometry.height + 2 * border);
            const QRegion part = visible & outer;
            if (part.isEmpty())
                continue;
            visible -= outer;
            const QRect inside = outer.adjusted(border, border, -border, -border);
            result += part - inside;
            collectServerPainted(child->window, inside.topLeft(), part & inside,
                child->attributes->all_event_masks & XCB_EVENT_MASK_EXPOSURE, result);
        }
    }
    if (!someoneRepaints)
        result += visible;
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
    const bool composited = m_server->compositing();
    // The windows whose leaving the screen the watch waits for: under a compositing
    // manager every frame of ours on the desktop; without one, the window manager's
    // frames, which it takes away after our windows. A window another program holds
    // (an icon in a tray) is drawn anew where it stands and never leaves.
    std::vector<xcb_window_t> followed;
    for (const WId window : windows) {
        const xcb_window_t topLevel = m_server->topLevelOf(xcb_window_t(window));
        const xcb_window_t frame = m_server->frameOf(xcb_window_t(window), topLevel);
        const QRegion taken = m_server->onScreenArea(xcb_window_t(window), frame)
            - m_server->coveredAbove(topLevel);
        if (taken.isEmpty())
            continue;
        area += taken;
        const bool leaves = composited ? topLevel == frame
                                       : frame != xcb_window_t(window);
        if (leaves && std::ranges::find(followed, frame) == followed.end()) {
            followed.push_back(frame);
            // Told on this connection when it leaves the screen, in order with the drawing.
            const uint32_t structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            xcb_change_window_attributes(connection, frame, XCB_CW_EVENT_MASK, &structure);
        }
    }
    std::vector<xcb_window_t> frames;
    std::optional<std::vector<xcb_window_t>> compositedTopLevels;
    if (composited)
        compositedTopLevels = std::move(followed);
    else
        frames = std::move(followed);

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

    auto watch = std::make_unique<DamageWatch>(
        m_server, damage, area, std::move(frames), std::move(repainted), std::move(compositedTopLevels));
    m_server->watches.push_back(watch.get());
    watch->reportOnceDrawn();
    return watch;
}

} // namespace scryline
