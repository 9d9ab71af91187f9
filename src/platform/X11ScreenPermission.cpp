#include "platform/X11ScreenPermission.h"

#include "base/Log.h"
#include "platform/X11Support.h"

#include <cstdlib>
#include <memory>

namespace scryline {

namespace {

// Reads one pixel of the root window on a connection of its own, so that it never
// disturbs (or waits behind) the toolkit's connection.
bool canReadRootPixel(const QByteArray &display)
{
    int screenNumber = 0;
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
        xcb_connect(display.constData(), &screenNumber), &xcb_disconnect);
    if (xcb_connection_has_error(connection.get()))
        return false;
    const xcb_screen_t *screen = x11Screen(connection.get(), screenNumber);
    if (!screen)
        return false;
    xcb_generic_error_t *error = nullptr;
    const xcb_get_image_cookie_t cookie = xcb_get_image(connection.get(), XCB_IMAGE_FORMAT_Z_PIXMAP,
        screen->root, 0, 0, 1, 1, ~0u);
    const XcbReply<xcb_get_image_reply_t> reply = xcbReply(xcb_get_image_reply(connection.get(), cookie, &error));
    std::free(error);
    return reply != nullptr && error == nullptr;
}

} // namespace

DisplaySession DisplaySession::current()
{
    return {qgetenv("WAYLAND_DISPLAY"), qgetenv("XDG_SESSION_TYPE"), qgetenv("DISPLAY")};
}

bool DisplaySession::isWayland() const
{
    // WAYLAND_DISPLAY names a live compositor. The session type alone may be a stale
    // inheritance (an X server started from a Wayland terminal), so it counts only
    // when there is no X11 display to talk to.
    if (!waylandDisplay.isEmpty())
        return true;
    return sessionType == "wayland" && x11Display.isEmpty();
}

bool X11ScreenPermission::hasScreenRecording() const
{
    const DisplaySession session = DisplaySession::current();
    if (session.isWayland() || session.x11Display.isEmpty())
        return false;
    return canReadRootPixel(session.x11Display);
}

bool X11ScreenPermission::requestScreenRecording()
{
    logDefault(ScrylineLog::lifecycle(), QStringLiteral("Requesting Screen Recording permission"));
    // Nothing can be asked for: X11 grants every client, and a Wayland session
    // cannot grant an X11 reader at all. The request reports the current state.
    const bool granted = hasScreenRecording();
    logDefault(ScrylineLog::lifecycle(),
        QStringLiteral("Screen Recording permission request completed; granted=%1").arg(logBool(granted)));
    return granted;
}

void X11ScreenPermission::openScreenRecordingSettings()
{
    // No desktop has a settings page for this: under X11 access is never withheld,
    // and under Wayland the remedy is to log in to an X11 session. Nothing is opened.
    logDefault(ScrylineLog::lifecycle(),
        QStringLiteral("Screen Recording settings pane requested; opened=%1").arg(logBool(false)));
}

} // namespace scryline
