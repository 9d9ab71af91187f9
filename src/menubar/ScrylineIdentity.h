#pragma once

#include "analysis/AppPresentation.h"
#include "ui/kit/ScrylineTheme.h"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

namespace scryline {

// The display state's text form ("resting", "capturing", "paused") and back; any
// other text, in any other letter case, is no state.
QString rawValue(ScrylineDisplayState state);
std::optional<ScrylineDisplayState> displayStateFromRawValue(const QString &text);
// "Resting", "Capturing", "Paused": the tray item's tooltip names the state with it.
QString accessibilityValue(ScrylineDisplayState state);

// Draws the tray icon: the small ring of the mark with a pupil (or, paused, a bar)
// in the colour of the state. Nothing is cached: every call paints anew.
class ScrylineStatusIconRenderer {
public:
    ScrylineStatusIconRenderer() = delete;

    static constexpr QSize pointSize{16, 16};
    // Pupil radii in the mark's 40-unit design square.
    static constexpr double restingPupilRadius = 5.8;
    static constexpr double capturingPupilRadius = 9.0;

    // The icon at 16 and 32 pixels, drawn in the state's own colours (the tray must
    // not tint it). An absent radius is the state's own; a paused icon has none.
    static QIcon image(ScrylineDisplayState state, std::optional<double> pupilRadius, ScrylineAppearance appearance);
    // One bitmap: 16 × `scale` pixels square, device pixel ratio `scale`. Left fully
    // transparent when it cannot be painted on.
    static QImage bitmapRepresentation(
        ScrylineDisplayState state, std::optional<double> pupilRadius, ScrylineAppearance appearance, int scale);
    // The tint of a state in an appearance; paused is the palette's secondary text.
    static QColor statusColor(ScrylineDisplayState state, ScrylineAppearance appearance);
};

} // namespace scryline
