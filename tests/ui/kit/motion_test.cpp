/*
 * Pins the durations and curves of the interface's animations, with and without reduced motion,
 * and then the shape of the two easing curves. The timing tests compare exact values, so a
 * deliberate change of timing has to be made here as well. The curve tests sample progress from 0
 * to 1 and check properties of the shape, which leaves room to tune a curve.
 */
#include "ui/kit/ScrylineMotion.h"

#include <gmock/gmock.h>

using namespace scryline;
using Curve = ScrylineAnimation::Curve;

namespace {

// With reduced motion, the animations on the travel curve switch to easeInOut and become shorter.
// Content fades already use easeInOut, so just their duration changes: 0.22 becomes 0.16, while
// 0.16 stays as it is.
TEST(ScrylineMotion, AnimationsWithAndWithoutReduceMotion)
{
    struct Case {
        const char *name;
        ScrylineAnimation animation;
        ScrylineAnimation expected;
    };
    const Case cases[] = {
        {"travel 0.32", ScrylineMotion::travel(0.32, false), {0.32, Curve::travel}},
        {"travel 0.32 reduced", ScrylineMotion::travel(0.32, true), {0.14, Curve::easeInOut}},
        {"contentFade 0.22", ScrylineMotion::contentFade(0.22, false), {0.22, Curve::easeInOut}},
        {"contentFade 0.22 reduced", ScrylineMotion::contentFade(0.22, true), {0.16, Curve::easeInOut}},
        {"contentFade 0.16", ScrylineMotion::contentFade(0.16, false), {0.16, Curve::easeInOut}},
        {"contentFade 0.16 reduced", ScrylineMotion::contentFade(0.16, true), {0.16, Curve::easeInOut}},
        {"indicator", ScrylineMotion::indicator(false), {0.34, Curve::travel}},
        {"indicator reduced", ScrylineMotion::indicator(true), {0.14, Curve::easeInOut}},
        {"selection", ScrylineMotion::selection(false), {0.30, Curve::travel}},
        {"selection reduced", ScrylineMotion::selection(true), {0.14, Curve::easeInOut}},
        {"disclosure", ScrylineMotion::disclosure(false), {0.28, Curve::travel}},
        {"disclosure reduced", ScrylineMotion::disclosure(true), {0.16, Curve::easeInOut}},
        {"appearanceOut", ScrylineMotion::appearanceOut(), {0.16, Curve::easeInOut}},
        {"appearanceIn", ScrylineMotion::appearanceIn(), {0.26, Curve::travel}},
    };
    for (const Case &c : cases) {
        EXPECT_DOUBLE_EQ(c.animation.duration, c.expected.duration) << c.name;
        EXPECT_EQ(c.animation.curve, c.expected.curve) << c.name;
    }
    // Durations are held in seconds and converted for timers: 0.34 becomes 340.
    EXPECT_EQ(ScrylineMotion::indicator(false).durationMilliseconds(), 340);
    EXPECT_EQ(ScrylineMotion::selection(true).durationMilliseconds(), 140);
}

TEST(ScrylineMotion, AppearanceSwapHappensAsTheFadeOutEnds)
{
    EXPECT_EQ(ScrylineMotion::appearanceSwapDelayMilliseconds(), 160);
    // Ties the delay to the fade-out itself, so changing one without the other fails even if the
    // number above is updated.
    EXPECT_EQ(ScrylineMotion::appearanceSwapDelayMilliseconds(), ScrylineMotion::appearanceOut().durationMilliseconds());
}

TEST(ScrylineMotion, TravelCurveStartsQuicklyAndSettlesWithoutOvershoot)
{
    const QEasingCurve travel = ScrylineMotion::travelCurve();
    EXPECT_NEAR(travel.valueForProgress(0.0), 0.0, 1e-6);
    EXPECT_NEAR(travel.valueForProgress(1.0), 1.0, 1e-6);
    // A quick start: well past half-way at a quarter of the time.
    EXPECT_GT(travel.valueForProgress(0.25), 0.6);
    double previous = 0.0;
    for (int step = 1; step <= 100; ++step) {
        const double value = travel.valueForProgress(step / 100.0);
        // Each sample is compared with the one before it, so a dip between steps is caught even if
        // the end value is right. The 1e-9 margin absorbs floating-point rounding.
        EXPECT_GE(value, previous - 1e-9) << "goes back at " << step;
        EXPECT_LE(value, 1.0 + 1e-9) << "overshoots at " << step;
        previous = value;
    }
}

TEST(ScrylineMotion, EaseInOutIsSymmetric)
{
    const QEasingCurve curve = ScrylineMotion::easeInOutCurve();
    EXPECT_NEAR(curve.valueForProgress(0.5), 0.5, 1e-3);
    for (double t : {0.1, 0.2, 0.3, 0.4})
        EXPECT_NEAR(curve.valueForProgress(t) + curve.valueForProgress(1.0 - t), 1.0, 1e-3) << t;
    // A straight line would pass the symmetry checks too, but it gives exactly 0.1 here, so the
    // strict comparison rules it out.
    EXPECT_LT(curve.valueForProgress(0.1), 0.1) << "starts slowly";
}

} // namespace
