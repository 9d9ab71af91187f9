/*
 * Turns 0xRRGGBB colours into luminances and pairs of luminances into contrast ratios. reading()
 * judges the text twice: on the opaque fill, then on the fill blended over black and over white. A
 * background without a fill leaves both ratios absent, and the Reading methods take that as
 * nothing to judge.
 */
#include "ui/settings/OverlayContrast.h"

#include "base/EnumRaw.h"

#include <algorithm>
#include <cmath>

namespace scryline::OverlayContrast {

namespace {

double linear(quint32 channel)
{
    const double x = double(channel) / 255.0;
    return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
}

} // namespace

double luminance(quint32 color)
{
    return 0.2126 * linear((color >> 16) & 0xFF) + 0.7152 * linear((color >> 8) & 0xFF) + 0.0722 * linear(color & 0xFF);
}

double ratio(double a, double b)
{
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

quint32 composite(quint32 color, double alpha, quint32 backdrop)
{
    quint32 result = 0;
    for (int shift : {16, 8, 0}) {
        const double f = double((color >> shift) & 0xFF);
        const double b = double((backdrop >> shift) & 0xFF);
        // std::round rounds halves away from zero.
        const double mixed = std::min(255.0, std::round(f * alpha + b * (1.0 - alpha)));
        result |= quint32(mixed) << shift;
    }
    return result;
}

bool Reading::isBelowMinimum() const
{
    if (!pairRatio || !worstCaseRatio)
        return false;
    return std::min(*pairRatio, *worstCaseRatio) < minimumRatio;
}

std::optional<double> Reading::lowest() const
{
    if (!pairRatio || !worstCaseRatio)
        return std::nullopt;
    return std::min(*pairRatio, *worstCaseRatio);
}

Reading reading(OverlayBackgroundStyle background, OverlayTextColor text, double opacityPercent)
{
    const std::optional<quint32> fill = fillHex(background);
    if (!fill)
        return {};
    const double t = luminance(colorHex(text));
    // The clamp keeps both blend weights in composite() between 0 and 1, so no channel is negative
    // when it is converted to unsigned.
    const double alpha = std::min(1.0, std::max(0.0, opacityPercent / 100.0));
    const double dark = luminance(composite(*fill, alpha, 0x000000));
    const double light = luminance(composite(*fill, alpha, 0xFFFFFF));
    const double lo = std::min(dark, light);
    const double hi = std::max(dark, light);
    // No blended channel falls as the backdrop brightens, so black and white bound the luminance.
    // Text inside that range counts as 1, the lowest possible ratio; text outside it is nearest to
    // one end. For example, text of luminance 0 on a white fill at 50 percent meets 0x808080
    // (about 0.216) at the dark end: 0.266 / 0.05 is about 5.3.
    const double worst = (t >= lo && t <= hi) ? 1.0 : std::min(ratio(t, lo), ratio(t, hi));
    return {ratio(t, luminance(*fill)), worst};
}

QList<OverlayTextColor> passingTextColors(OverlayBackgroundStyle background)
{
    const std::optional<quint32> fill = fillHex(background);
    QList<OverlayTextColor> passing;
    if (!fill)
        return passing;
    const double b = luminance(*fill);
    for (OverlayTextColor color : allCases<OverlayTextColor>()) {
        if (ratio(luminance(colorHex(color)), b) >= minimumRatio)
            passing << color;
    }
    return passing;
}

} // namespace scryline::OverlayContrast
