#pragma once

#include "base/Clock.h"
#include "capture/ChromeCrop.h"
#include "model/AnalysisRecords.h"
#include "model/SystemServices.h"
#include "platform/X11ScreenGrabber.h"
#include "platform/X11ScreenPermission.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QWindow>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace scryline {

// Takes one still frame of one display.
class ScreenCapturing {
public:
    virtual ~ScreenCapturing() = default;

    // The display with `displayID` at its full pixel resolution, without the pointer
    // and without Scryline's own windows; without the desktop's panels and docks
    // when `cropToVisibleFrame` is true (and such a crop is acceptable). Main
    // thread. Throws ScrylineError: screenRecordingDenied, displayUnavailable,
    // captureFailed.
    virtual QCoro::Task<CapturedScreen> capture(DisplayID displayID, bool cropToVisibleFrame) = 0;
};

// X11 cannot leave one client's windows out of a grab, so Scryline's own windows
// leave the screen for its length.
class CaptureWindowHiding {
public:
    virtual ~CaptureWindowHiding() = default;

    // Takes the windows off the screen and returns once a grab no longer sees them.
    // Calls may nest (captures may overlap); each is balanced by one showAgain().
    // Main thread.
    virtual QCoro::Task<void> hideForCapture() = 0;
    // Brings back what the outermost hideForCapture() took away. Main thread.
    virtual void showAgain() = 0;
};

// Hides every visible top-level window of this process, except those that bypass
// the window manager (the tray icon embedded in the desktop's panel), waits until
// the server has unmapped them and the desktop had a moment to repaint what they
// covered, and shows them again afterwards. A window closed or deleted meanwhile
// stays away.
class VisibleWindowHider final : public CaptureWindowHiding {
public:
    static constexpr std::chrono::milliseconds defaultSettleTime{50};

    explicit VisibleWindowHider(Duration settleTime = defaultSettleTime, Clock &clock = Clock::system());

    // The process's hider: overlapping captures share its nesting.
    static std::shared_ptr<VisibleWindowHider> shared();

    QCoro::Task<void> hideForCapture() override;
    void showAgain() override;

private:
    Duration m_settleTime;
    Clock &m_clock;
    int m_depth = 0;
    std::vector<QPointer<QWindow>> m_hidden;
};

// The production capture: the X server's monitor of the display, read through a
// ScreenGrabbing; the chrome crop computed from the toolkit's screen list.
class ScreenCaptureService final : public ScreenCapturing {
public:
    static constexpr double maximumChromeCropFraction = ChromeCrop::maximumChromeCropFraction;

    explicit ScreenCaptureService(std::shared_ptr<PermissionServing> permission = std::make_shared<X11ScreenPermission>(),
        std::shared_ptr<ScreenGrabbing> grabber = X11ScreenGrabber::shared(),
        std::shared_ptr<CaptureWindowHiding> windows = VisibleWindowHider::shared());

    QCoro::Task<CapturedScreen> capture(DisplayID displayID, bool cropToVisibleFrame) override;

    static std::optional<QRectF> chromeCropRect(DisplayID displayID, const QRectF &contentRect)
    {
        return ChromeCrop::chromeCropRect(displayID, contentRect);
    }
    static std::optional<QRectF> chromeCropRect(const QRectF &frame, const QRectF &visibleFrame, const QRectF &contentRect)
    {
        return ChromeCrop::chromeCropRect(frame, visibleFrame, contentRect);
    }

    // The device pixels to read for `captureRect` (points, display-local) of a
    // monitor at `monitor` (device pixels of the root) with `scale` pixels per
    // point: the size rounded half away from zero and at least 1 × 1, kept inside
    // the monitor.
    static QRect pixelRect(const QRect &monitor, const QRectF &captureRect, double scale);

private:
    std::shared_ptr<PermissionServing> m_permission;
    std::shared_ptr<ScreenGrabbing> m_grabber;
    std::shared_ptr<CaptureWindowHiding> m_windows;
};

} // namespace scryline
