/*
 * Paints a small glyph and explains it in a bubble while the pointer is over it. Enter and leave
 * events meet in one hover setter, which creates or reuses the bubble, places and shows it, then
 * runs the one animation from the bubble's present opacity towards 1 or 0. The animation's steps
 * write that opacity into the bubble and repaint it, and the end of a fade-out hides it. The
 * bubble is a child of the window rather than of the hint, so either side may go first: the hint
 * holds it by a guarded pointer and deletes it itself.
 */
#include "ui/kit/InfoHint.h"

#include "ui/kit/DesktopPreferences.h"
#include "ui/kit/KitModifiers.h"
#include "ui/kit/KitStyle.h"
#include "ui/kit/KitSymbols.h"
#include "ui/kit/ScrylineMotion.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace scryline {

using Role = ScrylineTheme::Role;

namespace {

constexpr double paddingHorizontal = 12;
constexpr double paddingVertical = 9;
// Room around the bubble for its shadow (blur 4, 2 down).
constexpr int shadowMargin = 6;

} // namespace

// The bubble lives on the hint's window so that it is drawn over the neighbouring
// views; it takes no pointer events.
class InfoHint::Bubble : public QWidget {
public:
    Bubble(const QString &text, const InfoHint *owner, QWidget *window) : QWidget(window), m_text(text), m_owner(owner)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setFont(kitFont(12));
        const QFontMetricsF metrics(font());
        const QRectF textBounds = metrics.boundingRect(QRectF(0, 0, bubbleWidth, 1e6),
                                                       Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, m_text);
        // Taking at least one line's height keeps the bubble's shape when the text is empty.
        m_bubbleSize = QSizeF(bubbleWidth + 2 * paddingHorizontal,
                              std::ceil(std::max(textBounds.height(), metrics.height())) + 2 * paddingVertical);
        resize(int(m_bubbleSize.width()) + 2 * shadowMargin, int(m_bubbleSize.height()) + 2 * shadowMargin);
    }

    // The bubble's own rectangle inside this widget.
    QRectF bubbleRect() const { return QRectF(QPointF(shadowMargin, shadowMargin), m_bubbleSize); }
    double opacity = 0.0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (opacity <= 0.0)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setOpacity(opacity);
        const QRectF box = bubbleRect();
        const QPainterPath shape = continuousRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 8);
        // Shadow: blur 4, 2 down, approximated by widening translucent layers.
        // Coloured as the hint's own surroundings, which may show another
        // appearance than the window the bubble lives on.
        const QColor shadowColor = kitColor(m_owner, Role::surfaceCardShadow);
        // The two adjustments add up: step 4 widens the box by 2, step 3 by 1, step 2 leaves it
        // and step 1 shrinks it by 1. The quarter-strength layers overlap, so the shadow is
        // densest inside. Its lowest edge is 2 + 2 = 4 below the box, within shadowMargin.
        for (int step = 4; step >= 1; --step) {
            QColor layer = shadowColor;
            layer.setAlphaF(shadowColor.alphaF() / 4.0);
            painter.fillPath(continuousRoundedRect(box.translated(0, 2).adjusted(-step, -step, step, step) .adjusted(2, 2, -2, -2), 8 + step),
                             layer);
        }
        painter.fillPath(shape, kitColor(m_owner, Role::surfaceCard));
        strokeCentred(painter, shape, kitColor(m_owner, Role::surfaceCardBorder));
        painter.setPen(kitColor(m_owner, Role::textSecondary));
        painter.setFont(font());
        painter.drawText(box.adjusted(paddingHorizontal, paddingVertical, -paddingHorizontal, -paddingVertical),
                         Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, m_text);
    }

private:
    QString m_text;
    // A plain pointer is enough, as the hint's destructor deletes the bubble before the hint is
    // gone.
    const InfoHint *m_owner;
    QSizeF m_bubbleSize;
};

InfoHint::InfoHint(const QString &text, const QString &identifier, QWidget *parent)
    : QWidget(parent), m_text(text), m_animation(new QVariantAnimation(this))
{
    ensureKitAccessibility();
    setObjectName(identifier);
    setAccessibleName(QCoreApplication::translate("ScrylineKit", "More information"));
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // addToRow reads this mark and aligns the hint with the top of its row.
    scrylinePinnedToRowTop(this);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        if (!m_bubble)
            return;
        m_bubble->opacity = value.toDouble();
        m_bubble->update();
    });
    // A finished fade-in ends here too, hence the test of m_hovering. Stopping the animation early
    // does not emit finished, so turning back halfway cannot hide the bubble.
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        if (!m_hovering && m_bubble)
            m_bubble->hide();
    });
}

InfoHint::~InfoHint()
{
    // Not a child of the hint, so it would otherwise stay on the window. If the window destroyed
    // it first, the pointer is null and nothing happens.
    delete m_bubble.data();
}

QWidget *InfoHint::bubble() const
{
    return m_bubble && m_bubble->isVisible() ? m_bubble.data() : nullptr;
}

void InfoHint::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QColor accent = kitColor(this, Role::accentFill);
    const QRectF glyph((width() - glyphDiameter) / 2.0, (height() - glyphDiameter) / 2.0, glyphDiameter, glyphDiameter);
    paintKitSymbol(painter, KitSymbol::info, glyph, accent, 10, QFont::DemiBold);
    QColor ring = accent;
    ring.setAlphaF(ringOpacity);
    painter.setPen(QPen(ring, 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(glyph.adjusted(0.5, 0.5, -0.5, -0.5));
}

void InfoHint::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    setHovering(true);
}

void InfoHint::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    setHovering(false);
}

void InfoHint::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A hidden hint drops its hover state at once, without a fade; since stop() emits no finished
    // signal, the bubble has to be hidden here.
    m_hovering = false;
    m_animation->stop();
    if (m_bubble)
        m_bubble->hide();
}

void InfoHint::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    if (hovering) {
        // A hint moved to another window needs a new bubble, because placeBubble works in the
        // coordinates of the present window.
        if (!m_bubble || m_bubble->parentWidget() != window()) {
            delete m_bubble.data();
            m_bubble = new Bubble(m_text, this, window());
        }
        placeBubble();
        m_bubble->show();
        m_bubble->raise();
    }
    // The same 0.16 s ease-in-out with or without Reduce Motion.
    const ScrylineAnimation fade = ScrylineMotion::contentFade(0.16, DesktopPreferences::shared().reduceMotion());
    m_animation->stop();
    // Starting from the present opacity avoids a jump when the pointer turns back: leaving at 0.4
    // fades from 0.4 to 0.
    m_animation->setStartValue(m_bubble ? m_bubble->opacity : 0.0);
    m_animation->setEndValue(hovering ? 1.0 : 0.0);
    m_animation->setDuration(fade.durationMilliseconds());
    m_animation->setEasingCurve(fade.easingCurve());
    m_animation->start();
}

void InfoHint::placeBubble()
{
    // Top-trailing corner on the square's top-trailing corner, 32 down: the bubble's
    // top lies 4 below the square and it extends towards the leading side.
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    const QPoint squareTopTrailing = mapTo(window(), rightToLeft ? QPoint(0, 0) : QPoint(width(), 0));
    const QRectF box = m_bubble->bubbleRect();
    // The bubble keeps this place near the window's edge too, where the window cuts it.
    const double left = rightToLeft ? squareTopTrailing.x() : squareTopTrailing.x() - box.width();
    // The shadow margin is taken off again, since the widget is larger than its bubble. Left to
    // right, a hint 28 wide at (400, 50) has its corner at x 428: the bubble starts at 428 - 304 =
    // 124 and the widget at 118, its top at 50 + 32 - 6 = 76.
    m_bubble->move(int(std::round(left - box.left())), int(std::round(squareTopTrailing.y() + 32 - box.top())));
}

} // namespace scryline
