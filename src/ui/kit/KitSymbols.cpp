/*
 * Maps design names to symbols and draws them as strokes and simple filled shapes. A caller
 * holding a name goes through `kitSymbolNamed` first and passes the result to `paintKitSymbol`,
 * which takes its line width from `strokeFor`. Measures are fractions of the point size, laid out
 * around the centre of the box, so a symbol scales as a whole. The painter's state is saved before
 * drawing and restored after it.
 */
#include "ui/kit/KitSymbols.h"

#include <QPainter>
#include <QPainterPath>

namespace scryline {

// Compares the name with each table entry in turn, case-sensitively and in full; an empty or
// unknown name gives no symbol, so the caller must handle `nullopt`.
std::optional<KitSymbol> kitSymbolNamed(const QString &name)
{
    static const std::pair<const char *, KitSymbol> names[] = {
        {"info", KitSymbol::info},
        {"chevron.right", KitSymbol::chevronRight},
        {"chevron.down", KitSymbol::chevronDown},
        {"pause.fill", KitSymbol::pauseFill},
        {"circle.slash", KitSymbol::circleSlash},
        {"laptopcomputer", KitSymbol::laptopComputer},
        {"desktopcomputer", KitSymbol::desktopComputer},
        {"iphone", KitSymbol::phone},
        {"ipad", KitSymbol::tablet},
    };
    for (const auto &[candidate, symbol] : names) {
        if (name == QLatin1String(candidate))
            return symbol;
    }
    return std::nullopt;
}

namespace {

// Weights are tested from heaviest to lightest, so the first match wins. The result never drops
// below 1: size 10 at regular weight gives 0.95 and is raised to 1, while size 12 gives 1.14.
double strokeFor(double size, QFont::Weight weight)
{
    // About a tenth of the size at regular weight, up to an eighth at bold.
    const double factor = weight >= QFont::Bold ? 0.15 : weight >= QFont::DemiBold ? 0.13 : weight >= QFont::Medium ? 0.11 : 0.095;
    return std::max(1.0, size * factor);
}

} // namespace

void paintKitSymbol(QPainter &painter, KitSymbol symbol, const QRectF &box, const QColor &color, double pointSize,
                    QFont::Weight weight)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Only the centre of the box matters: the symbol is neither scaled nor clipped to it, so a
    // large point size can draw past its edges.
    const QPointF c = box.center();
    const double s = pointSize; // the symbol's nominal height
    const double w = strokeFor(s, weight);
    QPen pen(color, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);

    switch (symbol) {
    case KitSymbol::info: {
        // At size 10, h is 9.5: the stem runs from 1.14 above the centre to 4.275 below it, with a
        // half serif on the left at its top and a full one at its foot.
        const double h = s * 0.95;
        painter.drawLine(QPointF(c.x(), c.y() - h * 0.12), QPointF(c.x(), c.y() + h * 0.45));
        painter.drawLine(QPointF(c.x() - h * 0.16, c.y() - h * 0.12), QPointF(c.x(), c.y() - h * 0.12));
        painter.drawLine(QPointF(c.x() - h * 0.2, c.y() + h * 0.45), QPointF(c.x() + h * 0.2, c.y() + h * 0.45));
        // The dot is filled without a pen, so its diameter is exactly 1.5 stroke widths and grows
        // with the weight.
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QPointF(c.x(), c.y() - h * 0.42), w * 0.75, w * 0.75);
        break;
    }
    case KitSymbol::chevronRight: {
        // Here h is half the height: at size 10 the arms span 5 above and below the centre, and
        // the tip lies 2.25 to its right.
        const double h = s * 0.5;
        QPainterPath path;
        path.moveTo(c.x() - h * 0.3, c.y() - h);
        path.lineTo(c.x() + h * 0.45, c.y());
        path.lineTo(c.x() - h * 0.3, c.y() + h);
        painter.drawPath(path);
        break;
    }
    case KitSymbol::chevronDown: {
        const double h = s * 0.5;
        QPainterPath path;
        path.moveTo(c.x() - h, c.y() - h * 0.3);
        path.lineTo(c.x(), c.y() + h * 0.45);
        path.lineTo(c.x() + h, c.y() - h * 0.3);
        painter.drawPath(path);
        break;
    }
    case KitSymbol::pauseFill: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        // The bars are filled, so weight has no effect here. At size 10 each is 3 wide with a gap
        // of 2 between them, 8 across in total.
        const double h = s;
        const double barWidth = h * 0.3;
        const double gap = h * 0.2;
        painter.drawRoundedRect(QRectF(c.x() - gap / 2 - barWidth, c.y() - h / 2, barWidth, h), barWidth * 0.25,
                                barWidth * 0.25);
        painter.drawRoundedRect(QRectF(c.x() + gap / 2, c.y() - h / 2, barWidth, h), barWidth * 0.25, barWidth * 0.25);
        break;
    }
    case KitSymbol::circleSlash: {
        const double r = s * 0.5;
        painter.drawEllipse(c, r, r);
        // 0.7071 is the cosine of 45 degrees, so the slash ends on the circle itself: for r = 5 it
        // reaches 3.54 along each axis.
        const double d = r * 0.7071;
        painter.drawLine(QPointF(c.x() - d, c.y() - d), QPointF(c.x() + d, c.y() + d));
        break;
    }
    case KitSymbol::laptopComputer: {
        const double width = s * 1.3;
        const double height = s * 0.8;
        // At size 10 the screen is 10.4 wide and ends 2 below the centre; the base line, 13 wide,
        // lies 3.36 below, leaving a gap between them.
        const QRectF screen(c.x() - width * 0.4, c.y() - height * 0.55, width * 0.8, height * 0.8);
        painter.drawRoundedRect(screen, w, w);
        painter.drawLine(QPointF(c.x() - width / 2, c.y() + height * 0.42), QPointF(c.x() + width / 2, c.y() + height * 0.42));
        break;
    }
    case KitSymbol::desktopComputer: {
        const double width = s * 1.2;
        const double height = s * 0.8;
        const QRectF screen(c.x() - width / 2, c.y() - height * 0.6, width, height * 0.8);
        painter.drawRoundedRect(screen, w, w);
        // The stand starts at the screen's bottom edge, so it stays attached if the screen's
        // proportions change.
        painter.drawLine(QPointF(c.x(), screen.bottom()), QPointF(c.x(), c.y() + height * 0.5));
        painter.drawLine(QPointF(c.x() - width * 0.22, c.y() + height * 0.5), QPointF(c.x() + width * 0.22, c.y() + height * 0.5));
        break;
    }
    case KitSymbol::phone: {
        const QRectF body(c.x() - s * 0.3, c.y() - s * 0.55, s * 0.6, s * 1.1);
        painter.drawRoundedRect(body, s * 0.12, s * 0.12);
        painter.drawLine(QPointF(c.x() - s * 0.08, body.top() + s * 0.13), QPointF(c.x() + s * 0.08, body.top() + s * 0.13));
        break;
    }
    case KitSymbol::tablet: {
        const QRectF body(c.x() - s * 0.45, c.y() - s * 0.58, s * 0.9, s * 1.16);
        painter.drawRoundedRect(body, s * 0.1, s * 0.1);
        // The outline must be drawn before the pen is dropped; the button dot is then filled, one
        // stroke width across.
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QPointF(c.x(), body.bottom() - s * 0.12), w * 0.5, w * 0.5);
        break;
    }
    }
    painter.restore();
}

} // namespace scryline
