/*
 * Lists the active monitors of every X root as pairs of name and display ID, where a failed
 * request costs only its own root or monitor.
 */
#include "platform/X11DisplayIdentifier.h"

#include "platform/X11DisplayID.h"
#include "platform/X11Support.h"

#include <QGuiApplication>

#include <xcb/randr.h>

namespace scryline {

std::vector<MonitorIdentity> X11DisplayIdentifier::activeMonitors() const
{
    std::vector<MonitorIdentity> result;
    xcb_connection_t *connection = x11ToolkitConnection();
    if (!connection)
        return result;
    // The connection caches this answer and owns it, so it must not be freed, unlike the replies
    // below.
    const xcb_query_extension_reply_t *randr = xcb_get_extension_data(connection, &xcb_randr_id);
    if (!randr || !randr->present)
        return result;

    for (xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(connection)); roots.rem > 0;
         xcb_screen_next(&roots)) {
        // The last argument, 1, restricts the answer to active monitors.
        const XcbReply<xcb_randr_get_monitors_reply_t> monitors = xcbReply(
            xcb_randr_get_monitors_reply(connection, xcb_randr_get_monitors(connection, roots.data->root, 1), nullptr));
        if (!monitors)
            continue;
        // Ask for every name first and read the answers after: one round trip.
        std::vector<std::pair<xcb_get_atom_name_cookie_t, quint32>> pending;
        for (xcb_randr_monitor_info_iterator_t it = xcb_randr_get_monitors_monitors_iterator(monitors.get());
             it.rem > 0; xcb_randr_monitor_info_next(&it)) {
            // The ID is taken now, while the iterator points into the reply that holds the
            // monitor's outputs.
            pending.emplace_back(xcb_get_atom_name(connection, it.data->name), x11DisplayID(*it.data));
        }
        for (const auto &[cookie, id] : pending) {
            const XcbReply<xcb_get_atom_name_reply_t> name = xcbReply(xcb_get_atom_name_reply(connection, cookie, nullptr));
            // The name in the reply has no terminating null, so its length must be passed along.
            if (name)
                result.push_back({QString::fromUtf8(xcb_get_atom_name_name(name.get()),
                                      xcb_get_atom_name_name_length(name.get())),
                    id});
        }
    }
    return result;
}

} // namespace scryline
