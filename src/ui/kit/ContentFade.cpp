#include "ui/kit/ContentFade.h"

#include "ui/kit/DesktopPreferences.h"
#include "ui/kit/ScrylineMotion.h"

#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>

namespace scryline {

void fadeInContent(QWidget *widget, double duration)
{
    const ScrylineAnimation fade = ScrylineMotion::contentFade(duration, DesktopPreferences::shared().reduceMotion());
    auto *effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(0.0);
    // Replaces (and deletes) the effect of a fade still running, with its animation.
    widget->setGraphicsEffect(effect);
    auto *animation = new QPropertyAnimation(effect, "opacity", effect);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(fade.durationMilliseconds());
    animation->setEasingCurve(fade.easingCurve());
    QPointer<QWidget> target(widget);
    QObject::connect(animation, &QAbstractAnimation::finished, widget, [target] {
        if (target)
            target->setGraphicsEffect(nullptr); // plain painting once shown
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace scryline
