#include "ui/kit/ScrylineMark.h"

#include "ui/kit/ScrylineAssets.h"

#include <QPainter>
#include <QSvgRenderer>
#include <QTransform>

#include <cmath>
#include <numbers>

namespace scryline {

namespace {

// Appends a line from the current point towards `corner` and the arc of `radius`
// that touches both that line and the line from `corner` to `next`: the classic
// arc by two tangent points.
void arcByTangents(QPainterPath &path, QPointF corner, QPointF next, double radius)
{
    const QPointF current = path.currentPosition();
    const auto unit = [](QPointF v) {
        const double length = std::hypot(v.x(), v.y());
        return length > 0 ? v / length : QPointF();
    };
    const QPointF toCurrent = unit(current - corner);
    const QPointF toNext = unit(next - corner);
    const double cosine = std::clamp(QPointF::dotProduct(toCurrent, toNext), -1.0, 1.0);
    const double angle = std::acos(cosine);
    if (angle <= 0.0 || angle >= std::numbers::pi) {
        path.lineTo(corner); // collinear: no arc to draw
        return;
    }
    const double tangentDistance = radius / std::tan(angle / 2);
    const QPointF start = corner + toCurrent * tangentDistance;
    const QPointF end = corner + toNext * tangentDistance;
    const QPointF centre = corner + unit(toCurrent + toNext) * (radius / std::sin(angle / 2));

    // Qt's angles grow counter-clockwise as seen on screen (y down).
    const auto screenAngle = [&](QPointF p) {
        return std::atan2(-(p.y() - centre.y()), p.x() - centre.x()) * 180.0 / std::numbers::pi;
    };
    const double startAngle = screenAngle(start);
    double sweep = screenAngle(end) - startAngle;
    while (sweep > 180.0)
        sweep -= 360.0;
    while (sweep < -180.0)
        sweep += 360.0;
    path.lineTo(start);
    path.arcTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), startAngle, sweep);
}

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
        arcByTangents(path, {5, 35}, {5, 28}, 7);
        path.lineTo(5, 12);
        arcByTangents(path, {5, 5}, {12, 5}, 7);
        path.lineTo(28, 5);
        arcByTangents(path, {35, 5}, {35, 12}, 7);
        path.lineTo(35, 28);
    } else {
        path.moveTo(25.5, 33.5);
        path.lineTo(10, 33.5);
        arcByTangents(path, {6.5, 33.5}, {6.5, 30}, 3.5);
        path.lineTo(6.5, 10);
        arcByTangents(path, {6.5, 6.5}, {10, 6.5}, 3.5);
        path.lineTo(30, 6.5);
        arcByTangents(path, {33.5, 6.5}, {33.5, 10}, 3.5);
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
