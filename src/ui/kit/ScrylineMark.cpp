/*
 * Builds the mark's open ring as a path in design units and paints the mark in two ways: in one
 * colour from that path, or in full colour from the bundled SVG. The monochrome way maps the ring
 * onto the target rectangle first and strokes it afterwards, while the SVG is only scaled and
 * centred. The two widgets pass their whole area to these functions on each paint event.
 */
#include "ui/kit/ScrylineMark.h"

#include "ui/kit/ArcByTangents.h"
#include "ui/kit/ScrylineAssets.h"

#include <QPainter>
#include <QSvgRenderer>
#include <QTransform>

#include <cmath>
#include <numbers>

namespace scryline {

namespace {

// A point is scaled first and moved second, since QTransform applies the last added step first.
// For an 80 × 60 rect at the origin the side is 60, the scale 1.5 and the shift (10, 0), so the
// design centre (20, 20) lands on (40, 30).
QTransform designTransform(const QRectF &rect)
{
    const double side = std::min(rect.width(), rect.height());
    const double scale = side / ScrylineIdentityGeometry::designSize;
    QTransform transform;
    transform.translate(rect.center().x() - side / 2, rect.center().y() - side / 2);
    transform.scale(scale, scale);
    return transform;
}

} // namespace

QPainterPath ScrylineIdentityGeometry::ringPath(ScrylineMarkCut cut)
{
    QPainterPath path;
    if (cut == ScrylineMarkCut::standard) {
        path.moveTo(28, 35);
        path.lineTo(12, 35);
        // The arc starts where the line ended, one radius before the corner, and ends one radius
        // past it: from (12, 35) round (5, 35) to (5, 28).
        appendArcByTangents(path, {5, 35}, {5, 28}, 7);
        path.lineTo(5, 12);
        appendArcByTangents(path, {5, 5}, {12, 5}, 7);
        path.lineTo(28, 5);
        appendArcByTangents(path, {35, 5}, {35, 12}, 7);
        // Stops 7 units above the corner (35, 35); the path began 7 units to its left, which
        // leaves the gap.
        path.lineTo(35, 28);
    } else {
        path.moveTo(25.5, 33.5);
        path.lineTo(10, 33.5);
        appendArcByTangents(path, {6.5, 33.5}, {6.5, 30}, 3.5);
        path.lineTo(6.5, 10);
        appendArcByTangents(path, {6.5, 6.5}, {10, 6.5}, 3.5);
        path.lineTo(30, 6.5);
        appendArcByTangents(path, {33.5, 6.5}, {33.5, 10}, 3.5);
        path.lineTo(33.5, 25.5);
    }
    return path;
}

QPainterPath ScrylineIdentityGeometry::ringPath(ScrylineMarkCut cut, const QRectF &rect)
{
    return designTransform(rect).map(ringPath(cut));
}

void paintMonochromeMark(QPainter &painter, const QRectF &rect, const QColor &color)
{
    const double side = std::min(rect.width(), rect.height());
    if (side <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The path is already mapped to rect, so the pen width is scaled here by the same factor: 5.5
    // at a side of 40, 11 at 80.
    QPen pen(color, side * 5.5 / ScrylineIdentityGeometry::designSize, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(ScrylineIdentityGeometry::ringPath(ScrylineMarkCut::standard, rect));
    const double pupil = side * 10.0 / ScrylineIdentityGeometry::designSize;
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(rect.center().x() - pupil / 2, rect.center().y() - pupil / 2, pupil, pupil));
    painter.restore();
}

void paintScrylineMark(QPainter &painter, const QRectF &rect)
{
    QSvgRenderer *renderer = ScrylineAssets::renderer(ScrylineAssets::scrylineMark);
    if (!renderer || !renderer->isValid() || rect.isEmpty())
        return;
    QSizeF size = renderer->defaultSize();
    size.scale(rect.size(), Qt::KeepAspectRatio);
    const QRectF target(rect.center().x() - size.width() / 2, rect.center().y() - size.height() / 2, size.width(),
                        size.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    renderer->render(&painter, target);
    painter.restore();
}

ScrylineMonochromeMark::ScrylineMonochromeMark(const QColor &color, QWidget *parent) : QWidget(parent), m_color(color)
{
    ensureKitAccessibility();
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ScrylineMonochromeMark::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
}

void ScrylineMonochromeMark::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintMonochromeMark(painter, QRectF(rect()), m_color);
}

ScrylineMark::ScrylineMark(QWidget *parent) : QWidget(parent)
{
    ensureKitAccessibility();
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ScrylineMark::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintScrylineMark(painter, QRectF(rect()));
}

} // namespace scryline
