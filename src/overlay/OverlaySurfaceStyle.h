#pragma once

#include "model/AppSettings.h"
#include "model/Options.h"
#include "ui/kit/ScrylineTheme.h"

#include <QColor>
#include <QtGlobal>

#include <optional>

namespace scryline {

// How an overlay's background is filled and how much of the desktop shows through.
// The opacity belongs to the fill only; the overlay's text is always drawn opaque.
struct OverlaySurfaceStyle {
    // 0xRRGGBB; absent: the surface draws nothing.
    std::optional<quint32> fillHex;
    double opacity = 1.0;

    bool operator==(const OverlaySurfaceStyle &) const = default;

    // Every error overlay is this dark red, whatever the chosen background.
    static constexpr quint32 errorFillHex = 0x520F0A;

    // The opaque fill colour (opacity not applied), absent when there is no fill.
    std::optional<QColor> color() const;

    // Reduce Transparency always gives an opaque surface, even for the style
    // without a background (which then takes the graphite fill). The opacity
    // percentage is only clamped to 0…100.
    static OverlaySurfaceStyle resolve(OverlayBackgroundStyle style, bool isError, double backgroundOpacity,
                                       bool reduceTransparency);
    static OverlaySurfaceStyle resolve(const AppSettings &settings, bool isError, bool reduceTransparency);
};

// The text colour of the working and result overlays (error overlays draw white).
QColor overlayForeground(const AppSettings &settings);

// The look that themed elements drawn on an overlay's surface take (the LeetCode
// status chip). The surface's colour is the user's choice and not the application's
// appearance, so a chip resolved for the appearance would be a pale pill on the
// graphite card in the light look. A fill that covers at least half of what lies
// below decides by its own lightness; a thinner one, or none, shows mostly the
// desktop, and then the overlay's text colour tells which backdrop the user reads
// it on (light text: a dark backdrop).
ScrylineAppearance surfaceAppearance(const OverlaySurfaceStyle &surface, const QColor &foreground);

// Size of the answer text of a choice or text result, larger than the body size.
double answerPointSize(OverlayTextSize size);

} // namespace scryline
