/*
 * Shows a row of equally wide options in a rounded trough, with an indicator that moves behind the
 * chosen title. A click writes the choice to the model, then starts the indicator's move; a change
 * reported by the model moves it without animation. While the move runs, the titles blend between
 * the idle and accent colours, using a record of what was selected before the click. Positions are
 * computed from left to right, and are mirrored for right-to-left layouts when the options are
 * placed and when the indicator is painted.
 */
#include "ui/kit/SlidingSegmentedControl.h"

#include "ui/kit/DesktopPreferences.h"
#include "ui/kit/KitModifiers.h"
#include "ui/kit/KitStyle.h"

#include <QEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace scryline {

using Role = ScrylineTheme::Role;
using M = SlidingSegmentedMetrics;

SlidingSegmentedControl::SlidingSegmentedControl(KitOptionsModel model, double optionWidth,
                                                 const QString &identifierPrefix, const QString &accessibilityName,
                                                 QWidget *parent)
    : QWidget(parent), m_model(std::move(model)), m_optionWidth(optionWidth), m_indicator(new SlidingHighlight(this))
{
    ensureKitAccessibility();
    setAccessibleName(accessibilityName);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    scrylinePinnedToRowTop(this);
    const QFont titleFont = kitFont(12.5, QFont::Medium);
    for (int i = 0; i < m_model.count(); ++i) {
        auto *option = new KitOptionButton(
            &m_model, i, identifierPrefix, 7,
            [this, titleFont](QPainter &painter, const KitOptionButton *button) {
                painter.setFont(titleFont);
                painter.setPen(titleColor(button->index()));
                painter.drawText(QRectF(button->rect()), Qt::AlignCenter | Qt::TextSingleLine, button->text());
            },
            this);
        connect(option, &QAbstractButton::clicked, this, [this, i] { select(i); });
        m_options << option;
    }
    layoutOptions();
    m_indicator->jumpTo(indicatorPosition());
    // Title colours depend on the animation's current value, so the options must repaint at each
    // step, not just at the start and end.
    connect(m_indicator->animation(), &QVariantAnimation::valueChanged, this, [this] {
        for (KitOptionButton *option : m_options)
            option->update();
    });
    m_model.subscribe(this, [this] { refresh(); });
}

QSize SlidingSegmentedControl::sizeHint() const
{
    return {int(std::ceil(M::width(m_optionWidth, m_model.count()))), int(M::height())};
}

// Always a left-to-right position, even in a right-to-left layout; `paintEvent` does the
// mirroring.
QPointF SlidingSegmentedControl::indicatorPosition() const
{
    return {M::troughPadding + indicatorOffset(), M::troughPadding};
}

void SlidingSegmentedControl::layoutOptions()
{
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < m_options.size(); ++i) {
        const double x = M::troughPadding + i * M::pitch(m_optionWidth);
        // Mirrors the option inside the full width. With a width of 206, an x of 3 and an option
        // width of 60, left is 143, so the option ends at 203, 3 from the right edge.
        const double left = rightToLeft ? M::width(m_optionWidth, m_model.count()) - x - m_optionWidth : x;
        m_options[i]->setGeometry(QRectF(left, M::troughPadding, m_optionWidth, M::optionHeight).toRect());
    }
}

void SlidingSegmentedControl::select(int index)
{
    if (m_model.isSelected(index))
        return; // the same choice again: nothing is written and nothing moves
    const bool reduceMotion = DesktopPreferences::shared().reduceMotion();
    // The old selection has to be recorded before the write, as the model can no longer tell it
    // afterwards. `titleColor` uses it as the start of the blend.
    m_wasSelected.clear();
    for (int i = 0; i < m_model.count(); ++i)
        m_wasSelected << m_model.isSelected(i);
    // Keeps a notification sent during the write from reaching the jump in `refresh`, which would
    // replace the slide.
    m_writing = true;
    m_model.write(index);
    m_writing = false;
    // Comes after the write because the target is worked out from the model's new selection.
    m_indicator->moveTo(indicatorPosition(), ScrylineMotion::indicator(reduceMotion), reduceMotion);
    for (KitOptionButton *option : m_options)
        option->update();
    QAccessibleValueChangeEvent change(this, kitAccessibleValue());
    QAccessible::updateAccessibility(&change);
}

// Blends from the state before the click to the present one. At a progress of 0.25 the newly
// chosen title has an emphasis of 0.25 and the one just left 0.75, while a title whose state did
// not change keeps its colour. With no animation running, the present state alone decides.
QColor SlidingSegmentedControl::titleColor(int index) const
{
    const QColor idle = kitColor(this, Role::textSecondary);
    const QColor accent = kitColor(this, Role::accentFill);
    const double now = m_model.isSelected(index) ? 1.0 : 0.0;
    double emphasis = now;
    const QVariantAnimation *animation = m_indicator->animation();
    // The size check covers the time before the first click, when nothing has been recorded yet.
    if (animation->state() == QAbstractAnimation::Running && index < m_wasSelected.size()) {
        const double before = m_wasSelected.at(index) ? 1.0 : 0.0;
        emphasis = before + (now - before) * animation->currentValue().toDouble();
    }
    const auto mix = [emphasis](double a, double b) { return a + (b - a) * emphasis; };
    return QColor::fromRgbF(float(mix(idle.redF(), accent.redF())), float(mix(idle.greenF(), accent.greenF())),
                            float(mix(idle.blueF(), accent.blueF())), float(mix(idle.alphaF(), accent.alphaF())));
}

void SlidingSegmentedControl::refresh()
{
    if (m_writing)
        return;
    m_indicator->jumpTo(indicatorPosition());
    for (KitOptionButton *option : m_options)
        option->update();
}

void SlidingSegmentedControl::changeEvent(QEvent *event)
{
    // The options are placed by hand, so a change of direction must place them again. The
    // indicator needs no such step, since it is mirrored at each paint.
    if (event->type() == QEvent::LayoutDirectionChange)
        layoutOptions();
    QWidget::changeEvent(event);
}

void SlidingSegmentedControl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF trough = QRectF(0, 0, M::width(m_optionWidth, m_model.count()), M::height());
    const QPainterPath troughShape = continuousRoundedRect(trough.adjusted(0.5, 0.5, -0.5, -0.5), 9);
    painter.fillPath(troughShape, kitColor(this, Role::surfaceSegmentIdle));
    // Limits the clip and the layers' opacity to the indicator, so the border below is drawn whole
    // and at full strength.
    painter.save();
    painter.setClipPath(troughShape);
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    for (const SlidingHighlight::Layer &layer : m_indicator->layers()) {
        // The same mirroring as in `layoutOptions`; the two must agree or the indicator would sit
        // behind the wrong title.
        const double left = rightToLeft ? trough.width() - layer.position.x() - m_optionWidth : layer.position.x();
        const QPainterPath shape =
            continuousRoundedRect(QRectF(left, layer.position.y(), m_optionWidth, M::optionHeight).adjusted(0.5, 0.5, -0.5, -0.5), 7);
        painter.setOpacity(layer.opacity);
        painter.fillPath(shape, kitColor(this, Role::selectFill));
        strokeCentred(painter, shape, kitColor(this, Role::accentStatusBorder));
    }
    painter.restore();
    // Drawn last so that the indicator does not cover the trough's border.
    strokeCentred(painter, troughShape, kitColor(this, Role::surfaceControlBorder));
}

} // namespace scryline
