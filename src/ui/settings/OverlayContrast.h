#pragma once

#include "model/Options.h"

#include <QList>
#include <QString>

#include <optional>

namespace scryline {

// Whether the overlay's text stays readable on its background: WCAG 2 relative
// luminance and contrast ratio on 24-bit sRGB values, against the minimum ratio for
// normal-size text. The background is judged both opaque and at the chosen
// opacity over any backdrop from black to white, since whatever lies behind the
// overlay shows through it.
namespace OverlayContrast {

inline constexpr double minimumRatio = 4.5;

struct Reading {
    // The text colour against the opaque fill.
    std::optional<double> pairRatio;
    // The lowest ratio the text can have against the fill at the chosen opacity
    // over a backdrop between black and white.
    std::optional<double> worstCaseRatio;

    // False without a fill; otherwise whether the lower ratio is under the minimum
    // (exactly the minimum passes).
    bool isBelowMinimum() const;
    // The lower of the two ratios; absent without a fill.
    std::optional<double> lowest() const;
    bool operator==(const Reading &) const = default;
};

Reading reading(OverlayBackgroundStyle background, OverlayTextColor text, double opacityPercent);

// The text colours that clear the minimum on the opaque fill, in their listed
// order; none for "No background". The opacity does not enter.
QList<OverlayTextColor> passingTextColors(OverlayBackgroundStyle background);

// The arithmetic, open to tests.
double luminance(quint32 color);
double ratio(double a, double b);
quint32 composite(quint32 color, double alpha, quint32 backdrop);

} // namespace OverlayContrast

} // namespace scryline
