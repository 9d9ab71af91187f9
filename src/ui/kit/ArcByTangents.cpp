#include "ui/kit/ArcByTangents.h"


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

    // The arc between the tangent points, the short way round (its sweep is π minus
    // the corner angle), as cubic Béziers of at most a quarter turn each. Built here
    // rather than with QPainterPath::arcTo, whose end point strays from the tangent
    // point by a few ten-thousandths.
    const double startAngle = std::atan2(start.y() - centre.y(), start.x() - centre.x());
    double sweep = std::atan2(end.y() - centre.y(), end.x() - centre.x()) - startAngle;
    while (sweep > std::numbers::pi)
        sweep -= 2 * std::numbers::pi;
    while (sweep < -std::numbers::pi)
        sweep += 2 * std::numbers::pi;
    const int segments = std::max(1, int(std::ceil(std::abs(sweep) / (std::numbers::pi / 2) - 1e-9)));
    const double step = sweep / segments;
    const double handle = 4.0 / 3.0 * std::tan(step / 4) * radius;
    if (start != current)
        path.lineTo(start);
    for (int i = 0; i < segments; ++i) {
        const double a0 = startAngle + step * i;
        const double a1 = a0 + step;
        const QPointF p0 = centre + QPointF(std::cos(a0), std::sin(a0)) * radius;
        const QPointF p3 = i + 1 == segments ? end : centre + QPointF(std::cos(a1), std::sin(a1)) * radius;
        const QPointF c1 = p0 + QPointF(-std::sin(a0), std::cos(a0)) * handle;
        const QPointF c2 = p3 - QPointF(-std::sin(a1), std::cos(a1)) * handle;
        path.cubicTo(c1, c2, p3);
    }
}

} // namespace scryline
