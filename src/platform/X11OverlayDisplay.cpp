/*
 * Gives overlay windows their desktop hints, maps and stacks them, and checks for a compositor,
 * fetching the toolkit's connection anew in each call. Hints go out in two ways: as properties on
 * the window, which a window manager reads when it takes the window on, and as client messages to
 * the root, for a window it already manages. So setDesktopHints() belongs before map() and
 * requestDesktopStates() after it. The calls that change a window flush their requests without
 * waiting for the outcome; roundTrip() does the waiting.
 */
#include "platform/X11OverlayDisplay.h"

#include "platform/X11Support.h"

#include <QByteArray>

#include <vector>

namespace scryline {

namespace {

struct DefaultScreen {
    int number = 0;
    xcb_window_t root = XCB_WINDOW_NONE;
};

// When no screen matches, the root stays XCB_WINDOW_NONE, but the number is set all the same.
DefaultScreen defaultScreen(xcb_connection_t *connection)
{
    DefaultScreen screen;
    screen.number = x11DefaultScreenNumber();
    if (xcb_screen_t *found = x11Screen(connection, screen.number))
        screen.root = found->root;
    return screen;
}

// A client message to the root window, the way EWMH asks clients to change the
// state of a window the window manager already manages.
void sendToRoot(xcb_connection_t *connection, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
    const std::vector<quint32> &data)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    // The message has room for five 32-bit values: a sixth would be dropped, and those not given
    // stay 0 from the initialiser.
    for (size_t i = 0; i < data.size() && i < 5; ++i)
        event.data.data32[i] = data[i];
    // The window manager is the client that selects substructure redirection on the root, so this
    // mask is what brings the message to it.
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char *>(&event));
}

constexpr quint32 allDesktops = 0xFFFFFFFF;
constexpr quint32 netWmStateAdd = 1;
constexpr quint32 sourceApplication = 1;

} // namespace

bool X11OverlayDisplay::compositorRunning()
{
    xcb_connection_t *connection = x11ToolkitConnection();
    if (!connection)
        return false;
    const DefaultScreen screen = defaultScreen(connection);
    // A compositing manager owns a selection named after its screen, _NET_WM_CM_S0 for screen 0,
    // so having an owner means one is running.
    const xcb_atom_t selection = x11Atom(connection, QByteArray("_NET_WM_CM_S") + QByteArray::number(screen.number));
    if (selection == XCB_ATOM_NONE)
        return false;
    const auto reply = xcbReply(xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr));
    return reply && reply->owner != XCB_WINDOW_NONE;
}

void X11OverlayDisplay::setDesktopHints(WId window, bool hasShadow)
{
    xcb_connection_t *connection = x11ToolkitConnection();
    if (!connection)
        return;
    const auto native = xcb_window_t(window);
    const xcb_atom_t state = x11Atom(connection, "_NET_WM_STATE");
    std::vector<xcb_atom_t> states;
    for (const char *name :
        {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
        states.push_back(x11Atom(connection, name));
    // The toolkit merges its own states into this list when it maps the window.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, native, state, XCB_ATOM_ATOM, 32, quint32(states.size()),
        states.data());
    // Shadows are the compositing manager's to draw (there is none to draw without
    // one); compositors of the compton family read this per-window switch.
    const quint32 shadow = hasShadow ? 1 : 0;
    xcb_change_property(
        connection, XCB_PROP_MODE_REPLACE, native, x11Atom(connection, "_COMPTON_SHADOW"), XCB_ATOM_CARDINAL, 32, 1, &shadow);
    const quint32 desktop = allDesktops;
    xcb_change_property(
        connection, XCB_PROP_MODE_REPLACE, native, x11Atom(connection, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1, &desktop);
    xcb_flush(connection);
}

void X11OverlayDisplay::map(WId window)
{
    xcb_connection_t *connection = x11ToolkitConnection();
    if (!connection)
        return;
    xcb_map_window(connection, xcb_window_t(window));
    xcb_flush(connection);
}

void X11OverlayDisplay::requestDesktopStates(WId window)
{
    xcb_connection_t *connection = x11ToolkitConnection();
    if (!connection)
        return;
    const DefaultScreen screen = defaultScreen(connection);
    const auto native = xcb_window_t(window);
    const xcb_atom_t state = x11Atom(connection, "_NET_WM_STATE");
    // One message can name two states at most, hence two messages for the four; the source follows
    // as the fourth value.
    sendToRoot(connection, screen.root, native, state,
        {netWmStateAdd, x11Atom(connection, "_NET_WM_STATE_ABOVE"), x11Atom(connection, "_NET_WM_STATE_STICKY"),
            sourceApplication});
    sendToRoot(connection, screen.root, native, state,
        {netWmStateAdd, x11Atom(connection, "_NET_WM_STATE_SKIP_TASKBAR"), x11Atom(connection, "_NET_WM_STATE_SKIP_PAGER"),
            sourceApplication});
    sendToRoot(connection, screen.root, native, x11Atom(connection, "_NET_WM_DESKTOP"), {allDesktops, sourceApplication});
    xcb_flush(connection);
}

void X11OverlayDisplay::stackBelow(WId window, WId other)
{
    xcb_connection_t *connection = x11ToolkitConnection();
    if (!connection)
        return;
    // The child of the root that holds the other window.
    auto sibling = xcb_window_t(other);
    // Stacking relative to another window works only between siblings, and a window manager may
    // have put the other window inside a frame. With window 30 in frame 20 on the root, the first
    // pass moves from 30 to 20, and the second finds the root as parent and stops at 20.
    for (;;) {
        const auto tree = xcbReply(xcb_query_tree_reply(connection, xcb_query_tree(connection, sibling), nullptr));
        // The window is gone or the connection failed: the stacking stays as it was.
        if (!tree)
            return;
        if (tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE)
            break;
        sibling = tree->parent;
    }
    // The values must follow the order of the mask bits, sibling before stack mode.
    const quint32 values[] = {sibling, XCB_STACK_MODE_BELOW};
    xcb_configure_window(connection, xcb_window_t(window), XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
    xcb_flush(connection);
}

void X11OverlayDisplay::roundTrip()
{
    // The server handles a connection's requests in order, so this reply shows that those sent
    // earlier have been processed; the focus it reports is ignored.
    if (xcb_connection_t *connection = x11ToolkitConnection())
        xcbReply(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

} // namespace scryline
