#pragma once

#include <QPainterPath>
#include <QPointF>

namespace scryline {

// Appends to `path` the arc of `radius` that touches both the line from the path's
// current point to `tangentPoint1` and the line from `tangentPoint1` to
// `tangentPoint2`, preceded by the straight line from the current point to where
// the arc begins. The path ends where the arc touches the second line (not at
// `tangentPoint2`). Qt's path has no such element; rounded outlines of any angle are
// built from it.
//
// When no arc fits (the three points on one line, a point repeated, a radius that
// is not positive), only the line to `tangentPoint1` is appended. An empty path
// starts at the origin.
void appendArcByTangents(QPainterPath &path, QPointF tangentPoint1, QPointF tangentPoint2, double radius);

} // namespace scryline
