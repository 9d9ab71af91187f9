#pragma once

#include "ui/kit/KitAccessibility.h"

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace scryline {

// The two ring outlines of the mark: `standard` for the drawn marks of the windows
// and overlays, `small` for the 16-pixel tray icon (a wider opening, a tighter
// corner).
enum class ScrylineMarkCut { standard, small };

// The mark's geometry in its 40 × 40 design square (origin top-left, y down, centre
// (20, 20)).
class ScrylineIdentityGeometry {
public:
    ScrylineIdentityGeometry() = delete;

    static constexpr double designSize = 40.0;

    // A rounded square whose bottom-right corner is left open; the path is not
    // closed. Built of straight lines and arcs by two tangent points.
    static QPainterPath ringPath(ScrylineMarkCut cut);
    // ringPath scaled to the largest square that fits in rect, centred in it.
    static QPainterPath ringPath(ScrylineMarkCut cut, const QRectF &rect);
};

// Draws the mark in one colour into the largest square that fits in rect, centred:
// the standard ring stroked 5.5 design units wide with round caps and joins, and a
// pupil of radius 5 at its centre. Used where the mark follows the colours of the
// surface it sits on (the overlays' header).
void paintMonochromeMark(QPainter &painter, const QRectF &rect, const QColor &color);

// Draws the full-colour mark image ("ScrylineMark") scaled to fit rect, its
// proportions kept.
void paintScrylineMark(QPainter &painter, const QRectF &rect);

// The monochrome mark as a widget: the largest centred square of its area. It is
// decoration and hidden from assistive technologies.
class ScrylineMonochromeMark : public QWidget, public KitAccessible {
    Q_OBJECT

public:
    explicit ScrylineMonochromeMark(const QColor &color, QWidget *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    QSize sizeHint() const override { return {40, 40}; }
    QAccessible::Role kitAccessibleRole() const override { return QAccessible::Graphic; }
    bool kitAccessibleHidden() const override { return true; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
};

// The full-colour mark image as a widget, filling the space it is offered with the
// image's proportions kept. Hidden from assistive technologies.
class ScrylineMark : public QWidget, public KitAccessible {
    Q_OBJECT

public:
    explicit ScrylineMark(QWidget *parent = nullptr);

    QSize sizeHint() const override { return {40, 40}; }
    QAccessible::Role kitAccessibleRole() const override { return QAccessible::Graphic; }
    bool kitAccessibleHidden() const override { return true; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace scryline
