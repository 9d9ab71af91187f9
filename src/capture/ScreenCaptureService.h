#pragma once

#include "capture/CaptureWindowHiding.h"
#include "capture/ChromeCrop.h"
#include "capture/PermissionServing.h"
#include "capture/ScreenCapturing.h"
#include "capture/ScreenGrabbing.h"
#include "model/AnalysisRecords.h"

#include <qcoro/qcorotask.h>

#include <QRect>
#include <QRectF>

#include <memory>
#include <optional>

namespace scryline {

// The production capture: the X server's monitor of the display, read through a
// ScreenGrabbing; the chrome crop computed from the toolkit's screen list.
class ScreenCaptureService final : public ScreenCapturing {
public:
    static constexpr double maximumChromeCropFraction = ChromeCrop::maximumChromeCropFraction;

    ScreenCaptureService(std::shared_ptr<PermissionServing> permission, std::shared_ptr<ScreenGrabbing> grabber,
        std::shared_ptr<CaptureWindowHiding> windows);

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
