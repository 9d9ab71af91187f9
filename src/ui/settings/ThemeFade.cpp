/*
 * Moves a stored opacity to a requested value, at once or through an animation whose ticks pass
 * through the same setter, which signals only real changes.
 */
#include "ui/settings/ThemeFade.h"

#include <QVariantAnimation>

namespace scryline {

ThemeFade::ThemeFade(QObject *parent) : QObject(parent), m_animation(new QVariantAnimation(this))
{
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setOpacity(value.toDouble()); });
}

void ThemeFade::fadeTo(double opacity, std::optional<ScrylineAnimation> animation)
{
    m_animation->stop();
    m_target = opacity;
    if (!animation || animation->durationMilliseconds() <= 0) {
        setOpacity(opacity);
        return;
    }
    // Starting from the current opacity avoids a jump: a fade to 0 interrupted at 0.4 returns to 1
    // from 0.4.
    m_animation->setStartValue(m_opacity);
    m_animation->setEndValue(opacity);
    m_animation->setDuration(animation->durationMilliseconds());
    m_animation->setEasingCurve(animation->easingCurve());
    m_animation->start();
}

void ThemeFade::setOpacity(double opacity)
{
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    emit opacityChanged(opacity);
}

} // namespace scryline
