/*
 * Describes the shared animations and converts them to the units and types Qt uses. Each
 * description pairs a duration in seconds with a curve tag; durationMilliseconds() and
 * easingCurve() translate the two only when asked. The Reduce Motion choice is made while a
 * description is built, so a changed setting needs a new one.
 */
#include "ui/kit/ScrylineMotion.h"

#include <QPointF>

#include <cmath>

namespace scryline {

int ScrylineAnimation::durationMilliseconds() const
{
    return int(std::round(duration * 1000.0));
}

QEasingCurve ScrylineAnimation::easingCurve() const
{
    return curve == Curve::travel ? ScrylineMotion::travelCurve() : ScrylineMotion::easeInOutCurve();
}

int ScrylineMotion::appearanceSwapDelayMilliseconds()
{
    return int(std::round(appearanceFadeOut * 1000.0));
}

QEasingCurve ScrylineMotion::travelCurve()
{
    // The segment starts at (0, 0) implicitly and must end at (1, 1) to make a complete easing
    // curve.
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.32, 0.72), QPointF(0.0, 1.0), QPointF(1.0, 1.0));
    return curve;
}

QEasingCurve ScrylineMotion::easeInOutCurve()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

ScrylineAnimation ScrylineMotion::travel(double duration, bool reduceMotion)
{
    // The caller's duration is dropped here: indicator() runs 0.34 s normally and 0.14 s reduced.
    if (reduceMotion)
        return {reducedCrossFadeDuration, ScrylineAnimation::Curve::easeInOut};
    return {duration, ScrylineAnimation::Curve::travel};
}

ScrylineAnimation ScrylineMotion::contentFade(double duration, bool reduceMotion)
{
    return {reduceMotion ? reducedContentFadeDuration : duration, ScrylineAnimation::Curve::easeInOut};
}

ScrylineAnimation ScrylineMotion::indicator(bool reduceMotion)
{
    return travel(indicatorDuration, reduceMotion);
}

ScrylineAnimation ScrylineMotion::selection(bool reduceMotion)
{
    return travel(selectionDuration, reduceMotion);
}

ScrylineAnimation ScrylineMotion::disclosure(bool reduceMotion)
{
    // Not passed on to travel(), whose reduced duration is 0.14 s; a disclosure takes 0.16 s.
    if (reduceMotion)
        return {reducedContentFadeDuration, ScrylineAnimation::Curve::easeInOut};
    return {disclosureDuration, ScrylineAnimation::Curve::travel};
}

ScrylineAnimation ScrylineMotion::appearanceOut()
{
    return {appearanceFadeOut, ScrylineAnimation::Curve::easeInOut};
}

ScrylineAnimation ScrylineMotion::appearanceIn()
{
    return {appearanceFadeIn, ScrylineAnimation::Curve::travel};
}

} // namespace scryline
