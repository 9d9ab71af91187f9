#include "support/XRedirection.h"

// Xlib's macros (None, Bool, Status) clash with other headers: this file includes
// nothing else.
#include <X11/Xlib.h>
#include <X11/extensions/Xcomposite.h>

namespace scryline::test {

bool windowsRedirected(const QByteArray &display)
{
    Display *connection = XOpenDisplay(display.constData());
    if (!connection)
        return false;
    int event = 0, error = 0, major = 0, minor = 2;
    bool redirected = false;
    // Naming a window's pixmap needs version 0.2.
    if (XCompositeQueryExtension(connection, &event, &error) && XCompositeQueryVersion(connection, &major, &minor)
        && (major > 0 || minor >= 2)) {
        // Far off the screen, shadow and all.
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        const Window probe = XCreateWindow(connection, DefaultRootWindow(connection), -200, -200, 1, 1, 0,
            CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
        XMapWindow(connection, probe);
        // The server names the pixmap of a redirected window only, and refuses it for
        // any other.
        static bool refused = false;
        refused = false;
        const auto previous = XSetErrorHandler([](Display *, XErrorEvent *) {
            refused = true;
            return 0;
        });
        const Pixmap pixmap = XCompositeNameWindowPixmap(connection, probe);
        XSync(connection, False);
        XSetErrorHandler(previous);
        redirected = !refused;
        if (redirected)
            XFreePixmap(connection, pixmap);
        XDestroyWindow(connection, probe);
    }
    XCloseDisplay(connection);
    return redirected;
}

} // namespace scryline::test
