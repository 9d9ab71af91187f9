#pragma once

#include "model/AppSettings.h"
#include "model/Options.h"

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>

#include <optional>

namespace scryline::OverlayPlacement {

// Panels keep 40 pixels from the left, right and bottom edges of the display's
// available geometry and 142 from its top; the middle row and column are centred.
inline constexpr int sideInset = 40;
inline constexpr int bottomInset = 40;
inline constexpr int topInset = 142;

// Panel sizes (logical pixels).
inline constexpr QSize workingSize{400, 112};
inline constexpr QSize choiceSize{360, 210};
inline constexpr QSize answersSize{500, 280};
inline constexpr QSize textSize{500, 250};
inline constexpr QSize errorSize{560, 240};
inline constexpr QSize authenticationRequiredSize{430, 190};
inline constexpr QSize deviceEvictedSize{430, 205};
inline constexpr int notesStatusHeight = 132;

// Where a panel of `size` goes on `visibleFrame` at `position`, in the toolkit's
// global space (y downwards), exactly, with fractions.
//
// Columns: left at frame.left + 40, centre at the frame's centre less half the
// width, right at frame.right − width − 40. Rows: top at frame.top + 142, middle at
// the frame's centre less half the height, bottom at frame.bottom − height − 40.
// Then each coordinate is clamped into the frame, the far bound first and the near
// bound last, so that a panel larger than the frame keeps its right edge on the
// frame's right edge and its top edge on the frame's top edge: the part that is
// cut off is the part a user least needs (an answer reads from its top).
QPointF origin(const QSizeF &size, OverlayPosition position, const QRectF &visibleFrame);

// The panel's frame in whole pixels. Only a centred row or column can fall on a
// half pixel (an odd difference of sizes); it is rounded down, which moves the panel
// half a pixel up or to the left and never out of a frame whose edges are whole.
QRect frame(const QSize &size, OverlayPosition position, const QRect &visibleFrame);

// The LeetCode panel: as large as the display allows, up to 1100 × 800, keeping 80
// pixels of width and 100 of height free; never smaller than 1 × 1.
QSize leetCodeSize(const QRect &visibleFrame);
// The result panel of each kind; LeetCode from the display's available geometry.
QSize resultSize(ResultKind kind, const QRect &visibleFrame);
// The stand-alone Notes status panel: up to 620 wide, 80 narrower than the display
// (at least 1), 132 high.
QSize notesStatusSize(const QRect &visibleFrame);

} // namespace scryline::OverlayPlacement
