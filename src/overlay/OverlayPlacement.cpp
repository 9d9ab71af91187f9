/*
 * Computes sizes and positions of overlay panels as pure arithmetic on the display's available
 * rectangle. The size functions return a constant or cap one by the display; origin() then picks a
 * column and a row for that size, applies the insets and clamps, and frame() brings the result to
 * whole pixels.
 */
#include "overlay/OverlayPlacement.h"

#include <algorithm>
#include <cmath>

namespace scryline::OverlayPlacement {

namespace {

// Near bound applied last so that it wins when the panel is larger than the frame.
double clampNearWins(double value, double nearBound, double farBound)
{
    // A panel 800 high on a frame from 0 to 700 has the far bound -100; min gives -100, then max
    // brings it back to 0, the top edge.
    return std::max(std::min(value, farBound), nearBound);
}

// Far bound applied last: it wins when the panel is larger than the frame.
double clampFarWins(double value, double nearBound, double farBound)
{
    return std::min(std::max(value, nearBound), farBound);
}

} // namespace

QPointF origin(const QSizeF &size, OverlayPosition position, const QRectF &frame)
{
    const double w = size.width();
    const double h = size.height();
    const double left = frame.left();
    const double top = frame.top();
    // One past the last pixel column, so right - w is exact; QRect::right() would be one less.
    const double right = frame.left() + frame.width();
    const double bottom = frame.top() + frame.height();

    double x = 0;
    switch (horizontalIndex(position)) {
    case 0:
        x = left + sideInset;
        break;
    case 1:
        x = left + frame.width() / 2 - w / 2;
        break;
    default:
        x = right - w - sideInset;
        break;
    }
    double y = 0;
    switch (verticalIndex(position)) {
    case 0:
        y = top + topInset;
        break;
    case 1:
        y = top + frame.height() / 2 - h / 2;
        break;
    default:
        y = bottom - h - bottomInset;
        break;
    }
    // Horizontally the right edge stays visible; vertically the top edge does.
    return {clampFarWins(x, left, right - w), clampNearWins(y, top, bottom - h)};
}

QRect frame(const QSize &size, OverlayPosition position, const QRect &visibleFrame)
{
    const QPointF exact = origin(QSizeF(size), position, QRectF(visibleFrame));
    // A panel 400 wide centred on 1921 pixels gets 960.5 - 200 = 760.5, hence 760. A bare int cast
    // would round negative coordinates, as on a display left of the origin, towards zero instead
    // of down.
    return {QPoint(int(std::floor(exact.x())), int(std::floor(exact.y()))), size};
}

QSize leetCodeSize(const QRect &visibleFrame)
{
    return {std::max(1, std::min(1100, visibleFrame.width() - 80)), std::max(1, std::min(800, visibleFrame.height() - 100))};
}

QSize resultSize(ResultKind kind, const QRect &visibleFrame)
{
    switch (kind) {
    case ResultKind::choice:
        return choiceSize;
    case ResultKind::answers:
        return answersSize;
    case ResultKind::text:
        return textSize;
    case ResultKind::leetCode:
        return leetCodeSize(visibleFrame);
    }
    // Reached only by a value outside the four cases above.
    return textSize;
}

QSize notesStatusSize(const QRect &visibleFrame)
{
    return {std::min(620, std::max(1, visibleFrame.width() - 80)), notesStatusHeight};
}

} // namespace scryline::OverlayPlacement
