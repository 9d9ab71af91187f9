#include "platform/X11ScreenPermission.h"

#include "base/Log.h"

namespace scryline {

X11ScreenPermission::X11ScreenPermission(std::shared_ptr<X11ScreenGrabber> grabber) : m_grabber(std::move(grabber)) {}

bool X11ScreenPermission::hasScreenRecording() const
{
    const DisplaySession session = DisplaySession::current();
    if (session.isWayland() || session.x11Display.isEmpty())
        return false;
    return m_grabber->rootIsReadable();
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
