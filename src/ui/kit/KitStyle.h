#pragma once

#include "ui/kit/ScrylineTheme.h"

#include <QFont>
#include <QPainterPath>
#include <QRectF>

class QPainter;
class QWidget;

namespace scryline {

// The kit's type: the system font at a design size in points (one point = one
// logical pixel at the reference 96 dpi, so 12.5 stays 12.5 and a desktop with a
// larger font DPI scales every kit text alike), with a weight, optionally the
// monospaced design and letter tracking in points.
QFont kitFont(double size, QFont::Weight weight = QFont::Normal, bool monospaced = false, double tracking = 0.0);

// The sizes of the desktop's named text styles, in points: each style is drawn at
// its one size wherever a view uses it (the caption by the status pills, the
// disclosure rows' values, the window's, the wizard's and the account pane's
// captions).
namespace KitTextStyle {
inline constexpr double caption = 10;
inline constexpr double callout = 12;
inline constexpr double title2 = 17;
} // namespace KitTextStyle

// A rounded rectangle with continuous corners: each corner blends into its edges
// over a longer run than a circular arc, so the curvature has no jump where the
// straight edge ends.
QPainterPath continuousRoundedRect(const QRectF &rect, double radius);
// A capsule: the rounded rectangle whose radius is half its height.
QPainterPath capsule(const QRectF &rect);

// A colour role resolved for the appearance the widget's window shows.
inline QColor kitColor(const QWidget *widget, ScrylineTheme::Role role)
{
    return ScrylineTheme::color(role).resolved(widget);
}

// Strokes the outline of a shape with a line of `width` centred on its edge.
void strokeCentred(QPainter &painter, const QPainterPath &shape, const QColor &color, double width = 1.0);

// The accent status capsule filling `widget` (the "THIS COMPUTER" and "Linked"
// badges): accentStatusBackground inside an accentStatusBorder outline.
void paintAccentCapsule(QPainter &painter, const QWidget *widget);

// The keyboard focus ring drawn around a focused kit control.
void paintFocusRing(QPainter &painter, const QPainterPath &shape, const QWidget *widget);

} // namespace scryline
