#include "ui/kit/ArcByTangents.h"

#include <QRectF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace scryline {

void appendArcByTangents(QPainterPath &path, QPointF tangentPoint1, QPointF tangentPoint2, double radius)
{
    const QPointF current = path.currentPosition();
    const QPointF toCurrent = current - tangentPoint1;
    const QPointF toNext = tangentPoint2 - tangentPoint1;
    const double lengthToCurrent = std::hypot(toCurrent.x(), toCurrent.y());
    const double lengthToNext = std::hypot(toNext.x(), toNext.y());
    if (!(radius > 0) || lengthToCurrent <= 0 || lengthToNext <= 0) {
        path.lineTo(tangentPoint1);
        return;
    }
    const QPointF unitToCurrent = toCurrent / lengthToCurrent;
    const QPointF unitToNext = toNext / lengthToNext;
    // The angle at the corner between the two lines: 0 when the path turns straight
    // back, π when it runs straight on. Neither leaves room for an arc.
    const double cosine = std::clamp(QPointF::dotProduct(unitToCurrent, unitToNext), -1.0, 1.0);
    const double angle = std::acos(cosine);
    constexpr double tolerance = 1e-9;
    if (angle < tolerance || angle > std::numbers::pi - tolerance) {
        path.lineTo(tangentPoint1);
        return;
    }
    const double tangentDistance = radius / std::tan(angle / 2);
    const QPointF start = tangentPoint1 + unitToCurrent * tangentDistance;
    const QPointF end = tangentPoint1 + unitToNext * tangentDistance;
    QPointF bisector = unitToCurrent + unitToNext;
    bisector /= std::hypot(bisector.x(), bisector.y());
    const QPointF centre = tangentPoint1 + bisector * (radius / std::sin(angle / 2));

    // Qt measures arc angles counter-clockwise as seen on screen, where y grows down.
    const auto screenAngle = [&](QPointF p) {
        return std::atan2(-(p.y() - centre.y()), p.x() - centre.x()) * 180.0 / std::numbers::pi;
    };
    const double startAngle = screenAngle(start);
    // The arc between the tangent points is always the short way round: its sweep is
    // π minus the corner angle, below 180°.
    double sweep = screenAngle(end) - startAngle;
    while (sweep > 180.0)
        sweep -= 360.0;
    while (sweep < -180.0)
        sweep += 360.0;
    path.lineTo(start);
    path.arcTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), startAngle, sweep);
}

} // namespace scryline
