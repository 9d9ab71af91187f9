#pragma once

#include <QByteArrayView>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace scryline {

// An XCB reply, or an error, owned: freed when the holder goes.
template <typename T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
XcbReply<T> xcbReply(T *reply)
{
    return XcbReply<T>(reply, &std::free);
}

// The screen numbered `screenNumber` on the connection (the number xcb_connect
// reported), or none when the server has no such screen.
xcb_screen_t *x11Screen(xcb_connection_t *connection, int screenNumber);

// The number of the screen that $DISPLAY names, 0 when it names none: for
// connections made by others (the toolkit's), whose screen number was not reported.
int x11DefaultScreenNumber();

// The toolkit's own connection to the X server; none off X11 (offscreen, Wayland).
xcb_connection_t *x11ToolkitConnection();

// The atom named `name`, interned when the server has none yet; XCB_ATOM_NONE when
// the server does not answer.
xcb_atom_t x11Atom(xcb_connection_t *connection, QByteArrayView name);

} // namespace scryline
