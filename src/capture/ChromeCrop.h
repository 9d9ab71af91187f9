#pragma once

#include "model/AnalysisRecords.h"

#include <QRectF>

#include <optional>

namespace scryline {

// Keeps the desktop's panels and docks out of a capture: the part of a screen that
// they leave free, expressed in the capture's display-local space. A crop that is
// not possible, or that would remove too much, is refused (nullopt) and the capture
// goes on uncropped. Never fails; refusals are logged on "capture".
namespace ChromeCrop {
// The largest share of the captured area that a crop may remove.
inline constexpr double maximumChromeCropFraction = 0.15;

// `frame` and `visibleFrame` are the screen's whole and available geometry in Qt's
// global space (logical pixels, y down); `contentRect` is the captured area in the
// display's own space (origin at its top-left corner). Pure; any thread.
std::optional<QRectF> chromeCropRect(const QRectF &frame, const QRectF &visibleFrame, const QRectF &contentRect);

// The same for the screen that carries `displayID` (its geometry and available
// geometry). Main thread: it reads the screen list.
std::optional<QRectF> chromeCropRect(DisplayID displayID, const QRectF &contentRect);
} // namespace ChromeCrop

} // namespace scryline
