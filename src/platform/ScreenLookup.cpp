#include "platform/ScreenLookup.h"

#include "platform/X11DisplayID.h"

#include <QCursor>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace scryline::ScreenLookup {

namespace {

template <typename T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

struct Monitor {
    QString name;
    quint32 displayID;
};

// The active RandR monitors of every root of the toolkit's X connection. The
// toolkit names each screen after its monitor, which is how the two are matched.
std::vector<Monitor> activeMonitors()
{
    std::vector<Monitor> result;
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return result;
    const xcb_query_extension_reply_t *randr = xcb_get_extension_data(connection, &xcb_randr_id);
    if (!randr || !randr->present)
        return result;

    for (xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(connection)); roots.rem > 0;
         xcb_screen_next(&roots)) {
        XcbReply<xcb_randr_get_monitors_reply_t> monitors(
            xcb_randr_get_monitors_reply(connection, xcb_randr_get_monitors(connection, roots.data->root, 1), nullptr),
            &std::free);
        if (!monitors)
            continue;
        // Ask for every name first and read the answers after: one round trip.
        std::vector<std::pair<xcb_get_atom_name_cookie_t, quint32>> pending;
        for (xcb_randr_monitor_info_iterator_t it = xcb_randr_get_monitors_monitors_iterator(monitors.get());
             it.rem > 0; xcb_randr_monitor_info_next(&it)) {
            pending.emplace_back(xcb_get_atom_name(connection, it.data->name), x11DisplayID(*it.data));
        }
        for (const auto &[cookie, id] : pending) {
            XcbReply<xcb_get_atom_name_reply_t> name(xcb_get_atom_name_reply(connection, cookie, nullptr), &std::free);
            if (name)
                result.push_back({QString::fromUtf8(xcb_get_atom_name_name(name.get()),
                                      xcb_get_atom_name_name_length(name.get())),
                    id});
        }
    }
    return result;
}

std::optional<quint32> idOf(const QScreen *screen, const std::vector<Monitor> &monitors)
{
    for (const Monitor &monitor : monitors) {
        if (monitor.name == screen->name())
            return monitor.displayID;
    }
    return std::nullopt;
}

} // namespace

std::optional<quint32> displayID(const QScreen *screen)
{
    if (!screen)
        return std::nullopt;
    return idOf(screen, activeMonitors());
}

QScreen *containingMouse()
{
    return containing(QCursor::pos());
}

QScreen *withDisplayID(quint32 displayID)
{
    const std::vector<Monitor> monitors = activeMonitors();
    for (QScreen *screen : QGuiApplication::screens()) {
        if (idOf(screen, monitors) == displayID)
            return screen;
    }
    return nullptr;
}

QScreen *containing(const QPoint &point)
{
    for (QScreen *screen : QGuiApplication::screens()) {
        if (contains(screen->geometry(), point))
            return screen;
    }
    return nullptr;
}

bool contains(const QRect &geometry, const QPoint &point)
{
    // Half-open on both axes. (In a y-up space this is "top edge in, bottom edge
    // out"; flipped to y down, the top edge is the lower y.)
    return point.x() >= geometry.x() && point.x() < geometry.x() + geometry.width() && point.y() >= geometry.y()
        && point.y() < geometry.y() + geometry.height();
}

} // namespace scryline::ScreenLookup
