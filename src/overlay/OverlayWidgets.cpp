/*
 * Draws the overlays' symbols and the widgets built on them: a symbol view, a close button and a
 * label that fits its text to its width. paintOverlaySymbol tries the icon theme first and
 * otherwise scales a drawing made in a 24 × 24 square. FittedLabel routes measuring and painting
 * through one cached fit, so the height a layout reserves matches the lines drawn later. A change
 * that affects the fit must go through invalidate, or the label keeps drawing the old lines.
 */
#include "overlay/OverlayWidgets.h"

#include "base/Text.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace scryline {

QColor withOpacity(QColor color, double opacity)
{
    // Multiplying keeps a colour's own transparency: alpha 0.5 at opacity 0.6 becomes 0.3. The
    // clamp keeps the product in the range setAlphaF accepts.
    color.setAlphaF(std::clamp(color.alphaF() * opacity, 0.0, 1.0));
    return color;
}

namespace {

// An empty name tells paintOverlaySymbol to skip the theme and use the fallback drawing.
QString themeName(OverlaySymbol symbol)
{
    switch (symbol) {
    case OverlaySymbol::warning:
        return QStringLiteral("dialog-warning-symbolic");
    case OverlaySymbol::copy:
        return QStringLiteral("edit-copy-symbolic");
    case OverlaySymbol::checkmark:
        return QStringLiteral("object-select-symbolic");
    case OverlaySymbol::personAlert:
        return QStringLiteral("avatar-default-symbolic");
    case OverlaySymbol::laptopSlash:
        return QStringLiteral("computer-fail-symbolic");
    case OverlaySymbol::noteBadge:
        return QStringLiteral("document-new-symbolic");
    case OverlaySymbol::closeCircle:
        // Themes draw a bare cross here; the filled circle is drawn by us.
        return {};
    }
    return {};
}

// Returns the bar as a filled outline, not a stroke, so that callers can unite it with other
// shapes or cut it out of them.
QPainterPath roundedBar(QPointF from, QPointF to, double width)
{
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    QPainterPath line(from);
    line.lineTo(to);
    return stroker.createStroke(line);
}

QPainterPath exclamation(QPointF top, double length, double width)
{
    QPainterPath path = roundedBar(top, top + QPointF(0, length * 0.62), width);
    // The dot's radius is 0.62 of the bar's width, which makes it 1.24 times as wide as the bar.
    // In the warning sign (top 8.5, length 10) the bar ends at 14.7 and the dot is centred at
    // 17.7.
    path.addEllipse(top + QPointF(0, length * 0.92), width * 0.62, width * 0.62);
    return path;
}

// Our own drawing of each symbol in a 24 × 24 design square.
void paintFallback(QPainter &painter, OverlaySymbol symbol, const QColor &color)
{
    // Filled shapes start from this state. The outlined symbols swap in the pen and clear the
    // brush, which would otherwise fill their open shapes.
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    QPen outline(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (symbol) {
    case OverlaySymbol::warning: {
        QPainterPath triangle;
        triangle.moveTo(12, 2.5);
        triangle.lineTo(22.5, 21);
        triangle.lineTo(1.5, 21);
        triangle.closeSubpath();
        QPainterPathStroker round;
        round.setWidth(2.5);
        round.setJoinStyle(Qt::RoundJoin);
        // Uniting the triangle with its own round-joined stroke rounds the corners and grows it by
        // 1.25 on each side, which still stays inside the 24-unit square.
        triangle = triangle.united(round.createStroke(triangle));
        painter.drawPath(triangle.subtracted(exclamation({12, 8.5}, 10, 2.4)));
        break;
    }
    case OverlaySymbol::closeCircle: {
        QPainterPath circle;
        circle.addEllipse(QPointF(12, 12), 11, 11);
        QPainterPath cross = roundedBar({8, 8}, {16, 16}, 2.4).united(roundedBar({16, 8}, {8, 16}, 2.4));
        // The cross is a real hole, so the overlay's background shows through it whatever its
        // colour.
        painter.drawPath(circle.subtracted(cross));
        break;
    }
    case OverlaySymbol::copy:
        painter.setBrush(Qt::NoBrush);
        painter.setPen(outline);
        painter.drawRoundedRect(QRectF(8, 7, 12, 14), 2.5, 2.5);
        painter.drawPolyline(QPolygonF({QPointF(5, 16), QPointF(4, 15.5), QPointF(4, 4.5), QPointF(5, 3.5),
                                        QPointF(14, 3.5), QPointF(15, 4.5)}));
        break;
    case OverlaySymbol::checkmark:
        painter.setBrush(Qt::NoBrush);
        outline.setWidthF(2.6);
        painter.setPen(outline);
        painter.drawPolyline(QPolygonF({QPointF(4, 12.5), QPointF(9.5, 18), QPointF(20, 6)}));
        break;
    case OverlaySymbol::personAlert: {
        QPainterPath person;
        person.addEllipse(QPointF(10, 7.5), 4.5, 4.5);
        QPainterPath body;
        body.moveTo(1.5, 21.5);
        body.cubicTo(1.5, 15, 6, 13.5, 10, 13.5);
        body.cubicTo(14, 13.5, 18.5, 15, 18.5, 21.5);
        body.closeSubpath();
        person = person.united(body);
        QPainterPath badge;
        badge.addEllipse(QPointF(18, 17), 6, 6);
        QPainterPath gap;
        gap.addEllipse(QPointF(18, 17), 7.5, 7.5);
        // The person loses a circle of radius 7.5 before the badge of radius 6 is added, which
        // leaves a clear ring 1.5 wide between them. Cutting after the union would remove the
        // badge too.
        painter.drawPath(person.subtracted(gap).united(badge.subtracted(exclamation({18, 13}, 7, 2)).simplified()));
        break;
    }
    case OverlaySymbol::laptopSlash: {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(outline);
        painter.drawRoundedRect(QRectF(4, 4.5, 16, 11), 1.5, 1.5);
        painter.drawLine(QPointF(1.5, 19.5), QPointF(22.5, 19.5));
        painter.drawLine(QPointF(3, 2), QPointF(21, 21));
        break;
    }
    case OverlaySymbol::noteBadge: {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(outline);
        painter.drawRoundedRect(QRectF(3, 2.5, 13, 18), 2, 2);
        painter.drawLine(QPointF(6.5, 8), QPointF(12.5, 8));
        painter.drawLine(QPointF(6.5, 12), QPointF(10.5, 12));
        // Back to a plain fill for the badge; the outline pen would thicken its edge and narrow
        // the plus.
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        QPainterPath badge;
        badge.addEllipse(QPointF(17.5, 17), 6, 6);
        const QPainterPath plus = roundedBar({17.5, 14}, {17.5, 20}, 1.8).united(roundedBar({14.5, 17}, {20.5, 17}, 1.8));
        painter.drawPath(badge.subtracted(plus));
        break;
    }
    }
}

} // namespace

void paintOverlaySymbol(QPainter &painter, const QRectF &rect, OverlaySymbol symbol, const QColor &color)
{
    const double side = std::min(rect.width(), rect.height());
    // Returns before save, so an empty rectangle leaves the painter untouched and its save stack
    // balanced.
    if (side <= 0)
        return;
    const QRectF square(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    const QString name = themeName(symbol);
    const QIcon icon = name.isEmpty() ? QIcon() : QIcon::fromTheme(name);
    if (!icon.isNull()) {
        // Symbolic theme icons are one-colour masks: recolour them.
        const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        // Rendered in device pixels to stay sharp on scaled displays: a 14-pixel symbol at ratio
        // 1.25 needs 17.5, rounded up to 18.
        const int pixels = std::max(1, int(std::ceil(side * ratio)));
        QImage image = icon.pixmap(QSize(pixels, pixels)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        {
            // The inner block ends this painter before the image is drawn below; an image should
            // not be read while a painter is still active on it.
            QPainter tint(&image);
            // SourceIn replaces the icon's colour but keeps its alpha as the shape. The default
            // mode would paint a solid square.
            tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tint.fillRect(image.rect(), color);
        }
        painter.drawImage(square, image);
    } else {
        // Moves the origin to the square's corner and scales 24 design units to its side; restore
        // undoes both for the caller.
        painter.translate(square.topLeft());
        painter.scale(side / 24.0, side / 24.0);
        paintFallback(painter, symbol, color);
    }
    painter.restore();
}

OverlaySymbolView::OverlaySymbolView(OverlaySymbol symbol, const QColor &color, double size, QWidget *parent)
    : QWidget(parent), m_symbol(symbol), m_color(color), m_size(size)
{
    ensureKitAccessibility();
    setFixedSize(sizeHint());
    // Clicks fall through to the widget beneath, so a symbol placed on a button or a
    // click-to-dismiss overlay does not block it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize OverlaySymbolView::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return {side, side};
}

void OverlaySymbolView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintOverlaySymbol(painter, QRectF(rect()), m_symbol, m_color);
}

// The text is set last and through the class's own setText, so the accessible name is filled in
// from the start.
FittedLabel::FittedLabel(const QString &text, QWidget *parent) : QLabel(parent)
{
    ensureKitAccessibility();
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setText(text);
}

// QLabel::setText is not virtual. A call through a QLabel pointer would skip the accessible name
// and the cached fit.
void FittedLabel::setText(const QString &text)
{
    QLabel::setText(text);
    if (!m_spokenSet)
        setAccessibleName(text);
    invalidate();
}

void FittedLabel::setSpokenText(const QString &text)
{
    // Nothing clears this flag, so later setText calls leave the spoken text as it is; a caller
    // whose text changes must update both.
    m_spokenSet = true;
    setAccessibleName(text);
}

void FittedLabel::setColor(const QColor &color)
{
    m_color = color;
    // A colour does not alter the layout, so a repaint is enough and the cached fit stays valid.
    update();
}

void FittedLabel::setMaximumLines(int lines)
{
    m_maximumLines = std::max(0, lines);
    invalidate();
}

void FittedLabel::setMinimumScale(double scale)
{
    // The lower bound keeps the font size above zero; at 1.0 the label does not shrink and goes
    // straight to the ellipsis.
    m_minimumScale = std::clamp(scale, 0.05, 1.0);
    invalidate();
}

void FittedLabel::setExtraLineSpacing(double pixels)
{
    m_extraLineSpacing = std::max(0.0, pixels);
    invalidate();
}

FittedLabel::Fit FittedLabel::fit(double width) const
{
    // Holds one width at a time. The exact comparison of doubles works because the callers pass
    // whole-pixel widths.
    if (!m_cachedFit || m_cachedFit->first != width)
        m_cachedFit = std::pair{width, computeFit(width)};
    return m_cachedFit->second;
}

// Drops the fit before asking for a new layout, since the layout's next heightForWidth call must
// not get the old height.
void FittedLabel::invalidate()
{
    m_cachedFit.reset();
    updateGeometry();
    update();
}

FittedLabel::Fit FittedLabel::computeFit(double width) const
{
    // An override or embedding in an outside text would reorder the rest of its line.
    QString shown = withoutDirectionalFormatting(text());
    // QTextLayout does not break lines at a newline character, but does at a line separator.
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    // Margins wider than the label would give a zero or negative width.
    width = std::max(1.0, width);

    // Lays the text out at one scale, fills `out` whether or not it fits, and returns whether it
    // does. The search below relies on `out` holding the latest attempt.
    const auto layoutAt = [&](double scale, Fit &out) {
        QFont scaled = font();
        scaled.setPointSizeF(font().pointSizeF() * scale);
        const QFontMetricsF metrics(scaled);
        QTextLayout layout(shown, scaled);
        QTextOption option;
        // A single-line label must not wrap, so that text that is too wide shows up as overflow.
        // Otherwise words longer than the width are broken anywhere.
        option.setWrapMode(m_maximumLines == 1 ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        out = Fit{scale, {}, metrics.lineSpacing(), 0};
        bool overflows = false;
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            // The half pixel absorbs rounding in the text metrics, which could otherwise shrink a
            // text that fits.
            if (line.naturalTextWidth() > width + 0.5)
                overflows = true;
            out.lines << shown.mid(line.textStart(), line.textLength());
        }
        layout.endLayout();
        if (out.lines.isEmpty())
            out.lines << QString();
        const bool fits = !overflows && (m_maximumLines == 0 || out.lines.size() <= m_maximumLines);
        return fits;
    };

    Fit result;
    if (m_maximumLines == 0 || layoutAt(1.0, result)) {
        // Without a line limit the condition above never ran a layout, so it happens here; its
        // verdict does not matter.
        if (m_maximumLines == 0)
            layoutAt(1.0, result);
    } else {
        // Shrink in small steps before cutting anything.
        bool fitted = false;
        // A minimum of 0.8 tries 0.98, 0.96 and so on down to 0.80. Repeated subtraction drifts
        // slightly, so the 1e-9 keeps that last step in and std::max stops it from falling below
        // the minimum.
        for (double scale = 0.98; scale >= m_minimumScale - 1e-9; scale -= 0.02) {
            if (layoutAt(std::max(scale, m_minimumScale), result)) {
                fitted = true;
                break;
            }
        }
        if (!fitted) {
            layoutAt(m_minimumScale, result);
            const int keep = m_maximumLines;
            QString rest;
            for (qsizetype i = keep - 1; i < result.lines.size(); ++i)
                rest += result.lines[i];
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            result.lines = result.lines.mid(0, keep - 1);
            QFont scaled = font();
            scaled.setPointSizeF(font().pointSizeF() * m_minimumScale);
            result.lines << QFontMetricsF(scaled).elidedText(rest, Qt::ElideRight, width);
        }
    }
    // A line ended by a hard break still carries its separator, which is not meant to be drawn.
    for (QString &line : result.lines) {
        if (line.endsWith(QChar::LineSeparator))
            line.chop(1);
    }
    const qsizetype count = result.lines.size();
    // Extra spacing goes between lines only: 3 lines of 20 with 4 extra take 3 × 20 + 2 × 4 = 68.
    result.height = count * result.lineHeight + std::max<qsizetype>(0, count - 1) * m_extraLineSpacing;
    return result;
}

double FittedLabel::fittedScale() const
{
    return fit(contentsRect().width()).scale;
}

int FittedLabel::drawnLineCount() const
{
    return int(fit(contentsRect().width()).lines.size());
}

double FittedLabel::naturalWidth() const
{
    double widest = 0;
    const QFontMetricsF metrics(font());
    for (const QString &line : text().split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    // Rounding up and adding a pixel keeps a label given exactly its natural width from wrapping
    // on a rounding difference.
    return std::ceil(widest) + 1;
}

int FittedLabel::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    // The fit works on the width inside the margins, and the vertical margins are added back to
    // its height.
    return int(std::ceil(fit(width - margins.left() - margins.right()).height)) + margins.top() + margins.bottom();
}

QSize FittedLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    // Text wider than 480 asks for that width and wraps, or shrinks if its lines are limited,
    // instead of stretching the overlay.
    const int width = int(std::min(naturalWidth(), 480.0)) + margins.left() + margins.right();
    return {width, heightForWidth(width)};
}

QSize FittedLabel::minimumSizeHint() const
{
    const QFontMetricsF metrics(font());
    // The zero width lets a layout squeeze the label as far as it needs. The height is one line,
    // scaled down only for a single-line label.
    return {0, int(std::ceil(metrics.lineSpacing() * (m_maximumLines == 1 ? m_minimumScale : 1.0)))};
}

void FittedLabel::changeEvent(QEvent *event)
{
    // The cached lines and heights were measured with the old font.
    if (event->type() == QEvent::FontChange)
        invalidate();
    QLabel::changeEvent(event);
}

void FittedLabel::paintEvent(QPaintEvent *)
{
    // As a QRectF, bottom() is top plus height; QRect's would be one pixel less and shift
    // bottom-aligned text.
    const QRectF area = contentsRect();
    const Fit fitted = fit(area.width());
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont scaled = font();
    scaled.setPointSizeF(font().pointSizeF() * fitted.scale);
    painter.setFont(scaled);
    painter.setPen(m_color);

    const Qt::Alignment align = alignment();
    double y = area.top();
    // Text taller than the area gets a negative offset here and is clipped equally at top and
    // bottom.
    if (align & Qt::AlignVCenter)
        y = area.top() + (area.height() - fitted.height) / 2;
    else if (align & Qt::AlignBottom)
        y = area.bottom() - fitted.height;
    const Qt::Alignment horizontal = align & Qt::AlignHorizontal_Mask;
    for (const QString &line : fitted.lines) {
        const QRectF lineRect(area.left(), y, area.width(), fitted.lineHeight);
        // The fit has already broken the lines, so each is drawn as a single one. Without a
        // horizontal alignment the text goes left.
        painter.drawText(lineRect, int(horizontal ? horizontal : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextSingleLine,
                         line);
        y += fitted.lineHeight + m_extraLineSpacing;
    }
}

OverlayCloseButton::OverlayCloseButton(const QString &accessibleName, const QColor &color, QWidget *parent)
    : QAbstractButton(parent), m_color(color)
{
    setAccessibleName(accessibleName);
    setFixedSize(24, 24);
    setCursor(Qt::PointingHandCursor);
    // Clicking the button leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
}

void OverlayCloseButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // While pressed, the symbol dims to 60 % of its own alpha as the click feedback.
    const QColor color = isDown() ? withOpacity(m_color, 0.6) : m_color;
    // The symbol is 14 px; the whole 24 × 24 square takes clicks.
    paintOverlaySymbol(painter, QRectF(5, 5, 14, 14), OverlaySymbol::closeCircle, color);
}

} // namespace scryline
