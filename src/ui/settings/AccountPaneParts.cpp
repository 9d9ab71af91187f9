/*
 * Draws the pane's small elements: symbols, a turning progress ring and provider logos, plus a
 * preconfigured text. The drawn widgets keep only their parameters and look up colours or the
 * image while painting, so a change needs just a stored value and update(). Shapes are computed as
 * fractions of the available square, which lets one drawing serve different sizes. The ring's
 * animation runs between its show and hide events and feeds the angle that the next paint reads.
 */
#include "ui/settings/AccountPaneParts.h"

#include "ui/kit/KitStyle.h"
#include "ui/kit/ScrylineAssets.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace scryline {

// MARK: PaneText

PaneText::PaneText(const QString &text, const QFont &font, ScrylineTheme::Role color, Qt::Alignment alignment,
                   bool wraps, int maximumWidth, QWidget *parent)
    : KitText(text, font, color, wraps ? Lines::wrap : Lines::one, parent)
{
    setAlignment(alignment);
    setMaximumTextWidth(maximumWidth);
}

// MARK: AccountGlyph

AccountGlyph::AccountGlyph(AccountSymbol symbol, ScrylineTheme::Role color, double pointSize, QWidget *parent)
    : QWidget(parent), m_symbol(symbol), m_color(color), m_pointSize(pointSize)
{
    ensureKitAccessibility();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Mouse events pass to the widget underneath, so a glyph placed on a clickable parent doesn't
    // block its hover or clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void AccountGlyph::setColorRole(ScrylineTheme::Role color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

QSize AccountGlyph::sizeHint() const
{
    // The box is a fifth larger than the point size, rounded up: 16 gives 19.2, so 20 pixels.
    const int side = int(std::ceil(m_pointSize * 1.2));
    return {side, side};
}

void AccountGlyph::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QColor color = kitColor(this, m_color);
    // The largest centred square keeps the symbol undistorted if the widget is not square.
    const double side = std::min(width(), height());
    const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
    // The stroke grows with the symbol but never gets thinner than 1.2: a side of 20 gives about
    // 1.82, while sides below 13.2 use the minimum.
    const double line = std::max(1.2, side / 11);
    QPen pen(color, line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // A stroke straddles its path, so the circle moves in by half the line width, plus half a
    // pixel for the antialiased edge. Otherwise the outline would be clipped at the widget's
    // border.
    const QRectF circle = box.adjusted(line / 2 + 0.5, line / 2 + 0.5, -line / 2 - 0.5, -line / 2 - 0.5);
    const QPointF c = circle.center();
    const double r = circle.width() / 2;

    switch (m_symbol) {
    case AccountSymbol::wifiExclamation: {
        painter.setPen(pen);
        // Three arcs over a dot, the exclamation mark at the right.
        const QPointF base(box.left() + side * 0.42, box.top() + side * 0.78);
        for (int i = 1; i <= 3; ++i) {
            const double radius = side * 0.14 * i;
            // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three
            // o'clock. Starting at 45 and spanning 90 centres the arc on the top; the radii are
            // 0.14, 0.28 and 0.42 of the side.
            painter.drawArc(QRectF(base.x() - radius, base.y() - radius, 2 * radius, 2 * radius), 45 * 16, 90 * 16);
        }
        painter.setBrush(color);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(base, line * 0.7, line * 0.7);
        // The dot was filled without a pen, so the pen must return for the bar of the exclamation
        // mark.
        painter.setPen(pen);
        const double x = box.left() + side * 0.88;
        painter.drawLine(QPointF(x, box.top() + side * 0.22), QPointF(x, box.top() + side * 0.60));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(x, box.top() + side * 0.78), line * 0.6, line * 0.6);
        break;
    }
    case AccountSymbol::exclamationCircle:
        painter.setPen(pen);
        painter.drawEllipse(circle);
        painter.drawLine(QPointF(c.x(), c.y() - r * 0.5), QPointF(c.x(), c.y() + r * 0.1));
        painter.setPen(Qt::NoPen);
        // The brush is set only now, after the outline; set earlier, it would have filled the
        // whole circle.
        painter.setBrush(color);
        painter.drawEllipse(QPointF(c.x(), c.y() + r * 0.45), line * 0.6, line * 0.6);
        break;
    case AccountSymbol::checkmarkCircleFill: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        // Without a pen the disc would end at the middle of where the outline runs. Growing it by
        // half a line gives it the same outer size as the outlined circles.
        painter.drawEllipse(circle.adjusted(-line / 2, -line / 2, line / 2, line / 2));
        QPainterPath check;
        check.moveTo(c.x() - r * 0.45, c.y() + r * 0.02);
        check.lineTo(c.x() - r * 0.1, c.y() + r * 0.38);
        check.lineTo(c.x() + r * 0.48, c.y() - r * 0.35);
        // The check is cut out of the disc.
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.strokePath(check, QPen(Qt::black, line * 1.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        break;
    }
    case AccountSymbol::xmarkCircle:
        painter.setPen(pen);
        painter.drawEllipse(circle);
        painter.drawLine(QPointF(c.x() - r * 0.35, c.y() - r * 0.35), QPointF(c.x() + r * 0.35, c.y() + r * 0.35));
        painter.drawLine(QPointF(c.x() + r * 0.35, c.y() - r * 0.35), QPointF(c.x() - r * 0.35, c.y() + r * 0.35));
        break;
    case AccountSymbol::minusCircle:
        painter.setPen(pen);
        painter.drawEllipse(circle);
        painter.drawLine(QPointF(c.x() - r * 0.45, c.y()), QPointF(c.x() + r * 0.45, c.y()));
        break;
    case AccountSymbol::arrowUturnBackward: {
        painter.setPen(pen);
        QPainterPath path;
        path.moveTo(box.left() + side * 0.78, box.top() + side * 0.82);
        path.lineTo(box.left() + side * 0.78, box.top() + side * 0.55);
        // The arc runs from the right-hand point of its square, at 0.78 across and 0.50 down, up
        // to the top at 0.54 and 0.26. arcTo first joins the current point at 0.55 down to that
        // start, so the stem and the bend form one stroke.
        path.arcTo(QRectF(box.left() + side * 0.30, box.top() + side * 0.26, side * 0.48, side * 0.48), 0, 90);
        path.lineTo(box.left() + side * 0.18, box.top() + side * 0.26);
        painter.drawPath(path);
        // Both strokes of the arrowhead start at the tip, where the path ended.
        painter.drawLine(QPointF(box.left() + side * 0.18, box.top() + side * 0.26),
                         QPointF(box.left() + side * 0.34, box.top() + side * 0.12));
        painter.drawLine(QPointF(box.left() + side * 0.18, box.top() + side * 0.26),
                         QPointF(box.left() + side * 0.34, box.top() + side * 0.40));
        break;
    }
    }
}

// MARK: PaneSpinner

PaneSpinner::PaneSpinner(int diameter, QWidget *parent) : QWidget(parent), m_diameter(diameter)
{
    ensureKitAccessibility();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Progress"));
    // The spinner is the animation's parent and deletes it.
    m_turn = new QVariantAnimation(this);
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(360.0);
    m_turn->setDuration(1000);
    // A loop count of -1 repeats until stop(). 0 and 360 degrees look the same, so the wrap after
    // each second is seamless.
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_angle = value.toDouble();
        update();
    });
}

void PaneSpinner::showEvent(QShowEvent *event)
{
    m_turn->start();
    QWidget::showEvent(event);
}

void PaneSpinner::hideEvent(QHideEvent *event)
{
    // Stopping here spares a hidden spinner the constant timer ticks and updates; the next show
    // starts the turn from 0 again.
    m_turn->stop();
    QWidget::hideEvent(event);
}

void PaneSpinner::setScale(double scale)
{
    // Only the drawing changes: sizeHint() still reports the full diameter, so the layout around
    // the spinner does not move. paintEvent divides by this value, so it must not be zero.
    m_scale = scale;
    update();
}

void PaneSpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.translate(QRectF(rect()).center());
    painter.scale(m_scale, m_scale);
    // The painter is already scaled, so the widget's extent is converted to unscaled units before
    // the comparison. In a 16 pixel widget, scale 0.5 gives min(16, 32) = 16, drawn as 8; scale 2
    // gives min(16, 8) = 8, drawn as 16, which still fits.
    const double side = std::min<double>(m_diameter, std::min(width(), height()) / m_scale);
    const double line = std::max(1.5, side / 8);
    const QRectF ring = QRectF(-side / 2, -side / 2, side, side)
                            .adjusted(line / 2 + 0.5, line / 2 + 0.5, -line / 2 - 0.5, -line / 2 - 0.5);
    QColor track = kitColor(this, ScrylineTheme::Role::textTertiary);
    track.setAlphaF(0.25);
    painter.setPen(QPen(track, line));
    painter.drawEllipse(ring);
    painter.setPen(QPen(kitColor(this, ScrylineTheme::Role::textSecondary), line, Qt::SolidLine, Qt::RoundCap));
    // Positive Qt angles run counter-clockwise, so the negated start makes the arc turn clockwise.
    // The arc spans 100 degrees over the faint full ring.
    painter.drawArc(ring, int(-m_angle * 16), 100 * 16);
}

// MARK: PaneImage

PaneImage::PaneImage(const QString &assetName, int size, QWidget *parent)
    : QWidget(parent), m_asset(assetName), m_size(size)
{
    ensureKitAccessibility();
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PaneImage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The image is requested for the logical size and the screen's pixel ratio at paint time, so
    // moving to a denser screen fetches a suitable one.
    const QPixmap image = ScrylineAssets::pixmap(m_asset, size(), devicePixelRatioF());
    // The source rectangle is in the image's own pixels and the target in widget units. Giving
    // both maps the whole image onto the square even when their sizes differ.
    painter.drawPixmap(QRectF(rect()), image, QRectF(image.rect()));
}

} // namespace scryline
