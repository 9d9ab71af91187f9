/*
 * Turns the background settings into a concrete fill and opacity, and derives from them whether
 * themed elements on the surface look dark or light. The settings overload of resolve unpacks
 * AppSettings into the other one, whose checks run in order: error, missing fill, reduced
 * transparency, percentage. surfaceAppearance then weighs the resolved style against the text
 * colour.
 */
#include "overlay/OverlaySurfaceStyle.h"

#include <algorithm>
#include <cmath>

namespace scryline {

std::optional<QColor> OverlaySurfaceStyle::color() const
{
    if (!fillHex)
        return std::nullopt;
    return OverlayPalette::color(*fillHex);
}

OverlaySurfaceStyle OverlaySurfaceStyle::resolve(OverlayBackgroundStyle style, bool isError, double backgroundOpacity,
                                                 bool reduceTransparency)
{
    if (isError)
        return {errorFillHex, reduceTransparency ? 1.0 : 0.96};
    const std::optional<quint32> fill = scryline::fillHex(style);
    if (!fill) {
        if (reduceTransparency)
            return {scryline::fillHex(OverlayBackgroundStyle::graphite), 1.0};
        // With no fill the opacity has no effect; surfaceAppearance tests the fill first.
        return {std::nullopt, 1.0};
    }
    if (reduceTransparency)
        return {fill, 1.0};
    // A NaN percentage would otherwise survive the clamp; treat it as no fill.
    const double fraction = std::isnan(backgroundOpacity) ? 0.0 : backgroundOpacity / 100.0;
    // 85 gives 0.85, 130 gives 1.0 and -5 gives 0.0.
    return {fill, std::clamp(fraction, 0.0, 1.0)};
}

OverlaySurfaceStyle OverlaySurfaceStyle::resolve(const AppSettings &settings, bool isError, bool reduceTransparency)
{
    return resolve(settings.overlayBackground, isError, settings.backgroundOpacity, reduceTransparency);
}

QColor overlayForeground(const AppSettings &settings)
{
    return color(settings.overlayTextColor);
}

ScrylineAppearance surfaceAppearance(const OverlaySurfaceStyle &surface, const QColor &foreground)
{
    // Dark when white stands out more against the colour than black does.
    const auto darkTone = [](const QColor &colour) {
        return contrastRatio(Qt::white, colour) > contrastRatio(Qt::black, colour);
    };
    const std::optional<QColor> fill = surface.color();
    // White text is not a dark tone, so over a thin fill the negation picks dark. A fill at
    // exactly 0.5 still decides for itself.
    const bool dark = fill && surface.opacity >= 0.5 ? darkTone(*fill) : !darkTone(foreground);
    return dark ? ScrylineAppearance::dark : ScrylineAppearance::light;
}

double answerPointSize(OverlayTextSize size)
{
    switch (size) {
    case OverlayTextSize::small:
        return 15.0;
    case OverlayTextSize::medium:
        return 18.0;
    case OverlayTextSize::large:
        return 22.0;
    }
    Q_UNREACHABLE();
    return 18.0;
}

} // namespace scryline
