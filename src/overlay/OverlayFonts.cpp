/*
 * Builds the overlay fonts by turning a pixel size into points with the primary screen's logical
 * DPI and applying it to one of the desktop's own faces.
 */
#include "overlay/OverlayFonts.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

namespace scryline::OverlayFonts {

double pointsForPixels(double pixels)
{
    double dpi = 96.0;
    if (const QScreen *screen = QGuiApplication::primaryScreen(); screen && screen->logicalDotsPerInchY() > 0)
        dpi = screen->logicalDotsPerInchY();
    // 16 pixels give 12 points at 96 dpi and 8 at 144, so scaling the points by the same dpi
    // arrives at 16 pixels again.
    return pixels * 72.0 / dpi;
}

namespace {
QFont sized(QFont font, double pixels, QFont::Weight weight)
{
    font.setPointSizeF(pointsForPixels(pixels));
    font.setWeight(weight);
    font.setItalic(false);
    return font;
}
} // namespace

QFont system(double pixels, QFont::Weight weight)
{
    return sized(QFontDatabase::systemFont(QFontDatabase::GeneralFont), pixels, weight);
}

QFont mono(double pixels, QFont::Weight weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    return sized(font, pixels, weight);
}

} // namespace scryline::OverlayFonts
