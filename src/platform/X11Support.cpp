/*
 * Answers small XCB questions for the X11 code; each function reports failure by value (null, 0 or
 * XCB_ATOM_NONE), and none closes the connection it uses or returns.
 */
#include "platform/X11Support.h"

#include <QGuiApplication>

namespace scryline {

xcb_screen_t *x11Screen(xcb_connection_t *connection, int screenNumber)
{
    if (!connection || screenNumber < 0)
        return nullptr;
    xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // With a single root, asking for screen 1 steps once, which leaves rem at 0 and so gives null.
    for (int i = 0; i < screenNumber && roots.rem > 0; ++i)
        xcb_screen_next(&roots);
    return roots.rem > 0 ? roots.data : nullptr;
}

int x11DefaultScreenNumber()
{
    int displayNumber = 0;
    int screenNumber = 0;
    char *host = nullptr;
    // A return of 0 means the display name could not be parsed.
    if (xcb_parse_display(nullptr, &host, &displayNumber, &screenNumber) == 0)
        screenNumber = 0;
    std::free(host);
    return screenNumber;
}

xcb_connection_t *x11ToolkitConnection()
{
    // Also safe in a program without a GUI application.
    auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    auto *x11 = application ? application->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t x11Atom(xcb_connection_t *connection, QByteArrayView name)
{
    // Blocks for one round trip; the 0 (only_if_exists) lets the server create a missing atom.
    const auto reply = xcbReply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, quint16(name.size()), name.data()), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace scryline
