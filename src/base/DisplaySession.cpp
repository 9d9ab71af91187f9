#include "base/DisplaySession.h"

#include <QtGlobal>

namespace scryline {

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

} // namespace scryline
