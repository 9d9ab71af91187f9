/*
 * Builds the fonts, outlines and strokes that painted kit controls share. The path functions only
 * return geometry, while the paint functions take a painter and resolve their colours through
 * `kitColor` for the widget at the moment of drawing. Both the accent capsule and the focus ring
 * end in `strokeCentred`, so outlines get the same pen handling.
 */
#include "ui/kit/KitStyle.h"

#include <QFontDatabase>
#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace scryline {

QFont kitFont(double size, QFont::Weight weight, bool monospaced, double tracking)
{
    QFont font = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont)
                            : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    if (monospaced)
        font.setStyleHint(QFont::Monospace);
    // A size of 12.5 becomes 9.375 points, which is 12.5 pixels again at 96 dpi.
    font.setPointSizeF(size * 72.0 / 96.0);
    font.setWeight(weight);
    if (tracking != 0.0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    font.setKerning(true);
    return font;
}

QPainterPath continuousRoundedRect(const QRectF &rect, double radius)
{
    QPainterPath path;
    if (rect.isEmpty())
        return path;
    // The radius never exceeds half the shorter side, and a negative one becomes 0, which yields a
    // plain rectangle below.
    const double r = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2);
    if (r <= 0) {
        path.addRect(rect);
        return path;
    }
    // The corner starts 1.28 r from the corner point (a circular arc starts at r)
    // where room allows, with its handles drawn in towards the corner.
    const double limit = std::min(rect.width(), rect.height()) / 2;
    // In a 100 by 40 rectangle, radius 10 gives a = 12.8 and handles 4.608 from the corner; radius
    // 20 would want 25.6 but stops at 20, so opposite curves meet without overlapping.
    const double a = std::min(r * 1.28, limit);
    const double handle = a * 0.36;
    const double l = rect.left(), t = rect.top(), rr = rect.right(), b = rect.bottom();
    path.moveTo(l + a, t);
    path.lineTo(rr - a, t);
    path.cubicTo(rr - handle, t, rr, t + handle, rr, t + a);
    path.lineTo(rr, b - a);
    path.cubicTo(rr, b - handle, rr - handle, b, rr - a, b);
    path.lineTo(l + a, b);
    path.cubicTo(l + handle, b, l, b - handle, l, b - a);
    path.lineTo(l, t + a);
    path.cubicTo(l, t + handle, l + handle, t, l + a, t);
    path.closeSubpath();
    return path;
}

QPainterPath capsule(const QRectF &rect)
{
    QPainterPath path;
    const double r = std::min(rect.width(), rect.height()) / 2;
    path.addRoundedRect(rect, r, r);
    return path;
}

void strokeCentred(QPainter &painter, const QPainterPath &shape, const QColor &color, double width)
{
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color, width));
    painter.drawPath(shape);
    painter.restore();
}

void paintAccentCapsule(QPainter &painter, const QWidget *widget)
{
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The half-pixel inset keeps the 1-wide outline inside the widget: its outer edge lands on the
    // widget's border instead of being clipped.
    const QPainterPath shape = capsule(QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    painter.fillPath(shape, kitColor(widget, ScrylineTheme::Role::accentStatusBackground));
    strokeCentred(painter, shape, kitColor(widget, ScrylineTheme::Role::accentStatusBorder));
}

void paintFocusRing(QPainter &painter, const QPainterPath &shape, const QWidget *widget)
{
    QColor ring = kitColor(widget, ScrylineTheme::Role::accentFill);
    ring.setAlphaF(0.55);
    strokeCentred(painter, shape, ring, 2.0);
}

} // namespace scryline
