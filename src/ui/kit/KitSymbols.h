#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

namespace scryline {

// The small symbols the kit draws, named as the design names them. Each is drawn
// with the painter, so it follows the colour it is given in every appearance.
enum class KitSymbol {
    info,            // "info": the letter i
    chevronRight,    // "chevron.right"
    chevronDown,     // "chevron.down"
    pauseFill,       // "pause.fill"
    circleSlash,     // "circle.slash"
    laptopComputer,  // "laptopcomputer"
    desktopComputer, // "desktopcomputer"
    phone,           // "iphone"
    tablet,          // "ipad"
};

std::optional<KitSymbol> kitSymbolNamed(const QString &name);

// Draws the symbol centred in `box` at a design point size (the height of a
// capital of that size) and weight; heavier weights draw thicker lines.
void paintKitSymbol(QPainter &painter, KitSymbol symbol, const QRectF &box, const QColor &color, double pointSize,
                    QFont::Weight weight = QFont::Normal);

} // namespace scryline
