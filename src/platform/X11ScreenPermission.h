#pragma once

#include "capture/PermissionServing.h"
#include "platform/X11ScreenGrabber.h"

#include <QByteArray>

#include <memory>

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

// X11 has no per-application capture permission: any client may read the root
// window. Access is therefore "granted" exactly when a 1×1 read of the root
// succeeds, on the grabber's connection (kept once it succeeded), and never in a
// Wayland session.
class X11ScreenPermission final : public PermissionServing {
public:
    explicit X11ScreenPermission(std::shared_ptr<X11ScreenGrabber> grabber = X11ScreenGrabber::shared());

    bool hasScreenRecording() const override;
    bool requestScreenRecording() override;
    void openScreenRecordingSettings() override;

private:
    std::shared_ptr<X11ScreenGrabber> m_grabber;
};

} // namespace scryline
