#pragma once

#include "base/DisplaySession.h"
#include "capture/PermissionServing.h"
#include "platform/X11ScreenGrabber.h"

#include <memory>

namespace scryline {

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
