#pragma once

#include <QFont>

namespace scryline {

// Fonts of the overlays, sized in logical pixels (the unit of every overlay metric):
// the desktop's general face, or its fixed-pitch face for the monospaced texts.
namespace OverlayFonts {
// Typographic points for a size in logical pixels on this display.
double pointsForPixels(double pixels);
QFont system(double pixels, QFont::Weight weight = QFont::Normal);
QFont mono(double pixels, QFont::Weight weight = QFont::Normal);
} // namespace OverlayFonts

} // namespace scryline
