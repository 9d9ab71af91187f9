#pragma once

#include <QEasingCurve>

namespace scryline {

// One animation description: how long it runs and along which curve. Building one
// starts nothing.
struct ScrylineAnimation {
    enum class Curve { travel, easeInOut };

    double duration = 0; // seconds
    Curve curve = Curve::easeInOut;

    int durationMilliseconds() const;
    QEasingCurve easingCurve() const;
    bool operator==(const ScrylineAnimation &) const = default;
};

// The shared timings of the settings window, the setup wizard, the panes, the kit
// and the popover. Every function takes the caller's Reduce Motion flag: under it a
// movement becomes a short symmetric cross-fade instead of a travel.
class ScrylineMotion {
public:
    ScrylineMotion() = delete;

    static constexpr double indicatorDuration = 0.34;
    static constexpr double selectionDuration = 0.30;
    static constexpr double disclosureDuration = 0.28;
    static constexpr double reducedCrossFadeDuration = 0.14;
    static constexpr double reducedContentFadeDuration = 0.16;
    static constexpr double appearanceFadeOut = 0.16;
    static constexpr double appearanceFadeIn = 0.26;
    // The fade-out in whole milliseconds, so that the swap lands as the content
    // becomes invisible.
    static int appearanceSwapDelayMilliseconds();

    // A quick start and a long, soft settle with no overshoot: the cubic Bézier
    // through (0.32, 0.72) and (0, 1).
    static QEasingCurve travelCurve();
    // The standard symmetric ease-in-out, (0.42, 0) and (0.58, 1).
    static QEasingCurve easeInOutCurve();

    static ScrylineAnimation travel(double duration, bool reduceMotion);
    static ScrylineAnimation contentFade(double duration, bool reduceMotion);
    static ScrylineAnimation indicator(bool reduceMotion);
    static ScrylineAnimation selection(bool reduceMotion);
    static ScrylineAnimation disclosure(bool reduceMotion);
    static ScrylineAnimation appearanceOut();
    static ScrylineAnimation appearanceIn();
};

} // namespace scryline
