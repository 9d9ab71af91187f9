#pragma once

#include <QByteArray>

namespace scryline {

// The session facts that decide whether the screen can be read over X11.
struct DisplaySession {
    QByteArray waylandDisplay; // WAYLAND_DISPLAY
    QByteArray sessionType;    // XDG_SESSION_TYPE
    QByteArray x11Display;     // DISPLAY

    static DisplaySession current();

    // A Wayland compositor runs the session: X11 clients (XWayland included) see
    // only other X11 clients' pixels, so the screen cannot be read.
    bool isWayland() const;
};

} // namespace scryline
