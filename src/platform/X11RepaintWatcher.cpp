#include "platform/X11RepaintWatcher.h"

#include "platform/X11CompositedAreaWatch.h"
#include "platform/X11RepaintServer.h"
#include "platform/X11Support.h"
#include "platform/X11UncoveredAreaWatch.h"
#include "platform/X11WindowTree.h"

#include <utility>

namespace scryline {

X11RepaintWatcher::X11RepaintWatcher() : m_server(std::make_shared<X11RepaintServer>()) {}

X11RepaintWatcher::~X11RepaintWatcher() = default;

std::shared_ptr<X11RepaintWatcher> X11RepaintWatcher::shared()
{
    static const auto watcher = std::make_shared<X11RepaintWatcher>();
    return watcher;
}

bool X11RepaintWatcher::compositing()
{
    return m_server->connect() && m_server->compositing();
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
    x11RoundTrip(toolkit);

    xcb_connection_t *connection = m_server->connection;
    const X11WindowTree tree(connection, m_server->root, m_server->rootRect);
    std::vector<X11WatchedWindow> shown;
    for (const WId window : windows) {
        X11WatchedWindow each;
        each.window = xcb_window_t(window);
        each.topLevel = tree.topLevelOf(each.window);
        each.frame = tree.frameOf(each.window, each.topLevel);
        each.area = tree.onScreenArea(each.window, each.frame) - tree.coveredAbove(each.topLevel);
        if (!each.area.isEmpty())
            shown.push_back(each);
    }

    const xcb_damage_damage_t damage = xcb_generate_id(connection);
    // Every rectangle as drawn: a repaint over an area already reported still counts.
    xcb_damage_create(connection, damage, m_server->root, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    std::unique_ptr<X11AreaWatch> watch;
    if (m_server->compositing())
        watch = std::make_unique<X11CompositedAreaWatch>(m_server, damage, shown, std::move(repainted));
    else
        watch = std::make_unique<X11UncoveredAreaWatch>(m_server, damage, shown, std::move(repainted));
    // The server reports the whole of each drawable at a damage object's creation, and
    // anything drawn until now is drawn before the windows go: all of it is read and
    // dropped (the watch is not among the server's yet).
    x11RoundTrip(connection);
    m_server->dispatch();
    if (!m_server->connection)
        return nullptr;
    m_server->watches.push_back(watch.get());
    watch->reportOnceDrawn();
    return watch;
}

} // namespace scryline
