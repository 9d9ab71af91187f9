#include "ui/kit/ArcByTangents.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace scryline;

namespace {

void expectNear(QPointF actual, QPointF expected, const char *what)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-4) << what;
    EXPECT_NEAR(actual.y(), expected.y(), 1e-4) << what;
}

// The largest distance of the path's curve points from `centre`, and the smallest.
std::pair<double, double> radiusRange(const QPainterPath &path, QPointF centre, double fromPercent)
{
    double smallest = 1e9;
    double largest = 0;
    for (int i = 0; i <= 200; ++i) {
        const double t = fromPercent + (1 - fromPercent) * i / 200.0;
        const QPointF p = path.pointAtPercent(t);
        const double d = std::hypot(p.x() - centre.x(), p.y() - centre.y());
        smallest = std::min(smallest, d);
        largest = std::max(largest, d);
    }
    return {smallest, largest};
}

TEST(ArcByTangents, TouchesBothLinesAtTheHandComputedPoints)
{
    const double s3 = std::sqrt(3.0);
    struct Case {
        const char *name;
        QPointF current;
        QPointF tangent1;
        QPointF tangent2;
        double radius;
        QPointF start;  // where the line from `current` meets the arc
        QPointF end;    // where the arc meets the second line
        QPointF centre;
    };
    const Case cases[] = {
        // A rounded square's corner: the tangent points lie one radius from the corner.
        {"right angle", {12, 35}, {5, 35}, {5, 28}, 7, {12, 35}, {5, 28}, {12, 28}},
        {"right angle, line first", {20, 0}, {0, 0}, {0, 20}, 4, {4, 0}, {0, 4}, {4, 4}},
        // 60°: tangent distance r / tan 30°, centre r / sin 30° along the bisector.
        {"acute, turning one way", {10, 0}, {0, 0}, {5, 5 * s3}, 2, {2 * s3, 0}, {s3, 3}, {2 * s3, 2}},
        {"acute, turning the other way", {10, 0}, {0, 0}, {5, -5 * s3}, 2, {2 * s3, 0}, {s3, -3}, {2 * s3, -2}},
        // 120°: tangent distance r / tan 60°, centre r / sin 60°.
        {"obtuse", {10, 0}, {0, 0}, {-5, 5 * s3}, 3, {s3, 0}, {-s3 / 2, 1.5}, {s3, 3}},
    };
    for (const Case &c : cases) {
        QPainterPath path;
        path.moveTo(c.current);
        appendArcByTangents(path, c.tangent1, c.tangent2, c.radius);
        // The arc begins where the straight part ends: the point before its first curve.
        int firstCurve = 1;
        while (firstCurve < path.elementCount() && !path.elementAt(firstCurve).isCurveTo())
            ++firstCurve;
        ASSERT_LT(firstCurve, path.elementCount()) << c.name;
        expectNear(path.elementAt(firstCurve - 1), c.start, c.name);
        EXPECT_EQ(path.currentPosition(), c.end) << c.name;
        // Past the straight part, every point of the path is one radius from the centre.
        const double straight = std::hypot(c.start.x() - c.current.x(), c.start.y() - c.current.y());
        const double fromPercent = straight > 0 ? path.percentAtLength(straight) + 1e-6 : 0;
        const auto [smallest, largest] = radiusRange(path, c.centre, fromPercent);
        EXPECT_NEAR(smallest, c.radius, 1e-2) << c.name;
        EXPECT_NEAR(largest, c.radius, 1e-2) << c.name;
    }
}

TEST(ArcByTangents, WithoutRoomForAnArcOnlyTheLineToTheFirstPointIsAdded)
{
    struct Case {
        const char *name;
        QPointF current;
        QPointF tangent1;
        QPointF tangent2;
        double radius;
    };
    const Case cases[] = {
        {"straight on", {0, 0}, {5, 0}, {10, 0}, 2},
        {"straight back", {0, 0}, {5, 0}, {1, 0}, 2},
        {"current point on the corner", {5, 0}, {5, 0}, {5, 5}, 2},
        {"second point on the corner", {0, 0}, {5, 0}, {5, 0}, 2},
        {"zero radius", {0, 0}, {5, 0}, {5, 5}, 0},
        {"negative radius", {0, 0}, {5, 0}, {5, 5}, -1},
    };
    for (const Case &c : cases) {
        QPainterPath path;
        path.moveTo(c.current);
        appendArcByTangents(path, c.tangent1, c.tangent2, c.radius);
        EXPECT_EQ(path.currentPosition(), c.tangent1) << c.name;
        for (int i = 0; i < path.elementCount(); ++i)
            EXPECT_FALSE(path.elementAt(i).isCurveTo()) << c.name;
    }
}

} // namespace
