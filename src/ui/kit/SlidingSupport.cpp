/*
 * Moves the highlight of a sliding selector and draws the option buttons it travels between. Each
 * tick of a 0-to-1 animation stores the eased fraction and repaints the view; layers() then works
 * out from that fraction and the two end places what to draw at that moment. The buttons keep no
 * selection of their own: they ask the model they share, which also tells them whether the focused
 * button belongs to the same selector.
 */
#include "ui/kit/SlidingSupport.h"

#include "ui/kit/KitStyle.h"

#include <QFocusEvent>
#include <QApplication>
#include <QCoreApplication>
#include <QPainter>
#include <QVariantAnimation>

namespace scryline {

SlidingHighlight::SlidingHighlight(QWidget *view) : QObject(view), m_view(view), m_animation(new QVariantAnimation(this))
{
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toDouble();
        m_view->update();
    });
}

void SlidingHighlight::jumpTo(QPointF position)
{
    m_animation->stop();
    m_from = m_to = position;
    m_progress = 1.0;
    m_crossFade = false;
    m_view->update();
}

void SlidingHighlight::moveTo(QPointF position, const ScrylineAnimation &animation, bool crossFade)
{
    // A move that starts mid-slide starts from where the highlight is drawn now.
    QPointF start = m_to;
    // Must run before stop() and before the fields are overwritten, while they still describe the
    // old move. A slide from x 0 to 60 caught at 0.5 starts the next one at 30; a fade has no
    // place in between, so the next move starts from its target.
    if (!m_crossFade && m_animation->state() == QAbstractAnimation::Running)
        start = m_from + (m_to - m_from) * m_progress;
    m_animation->stop();
    m_from = start;
    m_to = position;
    m_crossFade = crossFade;
    m_last = animation;
    m_progress = 0.0;
    m_animation->setDuration(animation.durationMilliseconds());
    m_animation->setEasingCurve(animation.easingCurve());
    // A highlight that stays where it is still runs the animation: what else
    // depends on the choice (title colours, the name under a row) changes within it.
    if (animation.durationMilliseconds() <= 0) {
        // The animation stays stopped here, and SlidingSwatchRow::select checks for that to end
        // its name's fade at once.
        m_progress = 1.0;
        m_view->update();
        return;
    }
    m_animation->start();
    m_view->update();
}

QList<SlidingHighlight::Layer> SlidingHighlight::layers() const
{
    // One place gives one layer even in a fade: two half-opaque layers on the same spot would
    // blend to 0.75, a visible dip.
    if (m_progress >= 1.0 || m_from == m_to)
        return {{m_to, 1.0}};
    if (m_crossFade)
        return {{m_from, 1.0 - m_progress}, {m_to, m_progress}};
    return {{m_from + (m_to - m_from) * m_progress, 1.0}};
}

KitOptionButton::KitOptionButton(const KitOptionsModel *model, int index, const QString &identifierPrefix,
                                 double cornerRadius, Painter painter, QWidget *parent)
    : QAbstractButton(parent), m_model(model), m_index(index), m_cornerRadius(cornerRadius), m_painter(std::move(painter))
{
    ensureKitAccessibility();
    // Ids and labels are read once, but the selection is asked through the pointer later, so the
    // model must outlive the button and keep its address.
    setObjectName(identifierPrefix + QLatin1Char('_') + model->ids.at(index));
    setText(model->labels.at(index));
    setShortcut(QKeySequence()); // an ampersand in a label is text, not a mnemonic
    setAccessibleName(model->labels.at(index));
    setFocusPolicy(Qt::TabFocus);
}

QString KitOptionButton::kitAccessibleValue() const
{
    return isSelectedOption() ? QCoreApplication::translate("ScrylineKit", "Selected")
                              : QCoreApplication::translate("ScrylineKit", "Not selected");
}

void KitOptionButton::kitAccessibleState(QAccessible::State &state) const
{
    state.selectable = true;
    state.selected = isSelectedOption();
}

QPainterPath KitOptionButton::shape() const
{
    return continuousRoundedRect(QRectF(rect()), m_cornerRadius);
}

bool KitOptionButton::hitButton(const QPoint &pos) const
{
    // The pixel's centre is tested, so a click on a corner outside the rounding does not press.
    return shape().contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void KitOptionButton::mousePressEvent(QMouseEvent *event)
{
    QAbstractButton::mousePressEvent(event);
    // The base handler has already applied hitButton, so isDown() below is false for a press
    // outside the shape.
    const auto *focused = qobject_cast<const KitOptionButton *>(QApplication::focusWidget());
    // Only a ring the user is following moves: a focus the window handed the first
    // option as it opened shows none and stays where it is.
    if (isDown() && focused && focused != this && focused->m_model == m_model && focused->m_focusReason.userGiven())
        setFocus(Qt::MouseFocusReason);
}

void KitOptionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (isDown())
        painter.setOpacity(0.7);
    if (m_painter)
        m_painter(painter, this);
    if (hasFocus() && m_focusReason.userGiven()) {
        // Undoes the dimming of a pressed option, so that its ring stays at full strength.
        painter.setOpacity(1.0);
        paintFocusRing(painter, continuousRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), m_cornerRadius), this);
    }
}

void KitOptionButton::focusInEvent(QFocusEvent *event)
{
    m_focusReason.focusIn(event->reason());
    QAbstractButton::focusInEvent(event);
}

void KitOptionButton::focusOutEvent(QFocusEvent *event)
{
    m_focusReason.focusOut(event->reason());
    QAbstractButton::focusOutEvent(event);
}

} // namespace scryline
