#pragma once

#include "ui/kit/ScrylineMotion.h"

#include <QObject>

#include <optional>

class QVariantAnimation;

namespace scryline {

// The opacity of the settings window's whole content, 1 when opaque. The General
// pane fades it out and back in around a change of appearance; the window draws
// its content at this opacity.
class ThemeFade final : public QObject {
    Q_OBJECT
    Q_PROPERTY(double opacity READ opacity NOTIFY opacityChanged)

public:
    explicit ThemeFade(QObject *parent = nullptr);

    double opacity() const { return m_opacity; }
    // The value the running fade ends at (the opacity itself when none runs).
    double target() const { return m_target; }
    // Moves to `opacity`, at once without an animation.
    void fadeTo(double opacity, std::optional<ScrylineAnimation> animation);

signals:
    void opacityChanged(double opacity);

private:
    void setOpacity(double opacity);

    double m_opacity = 1.0;
    double m_target = 1.0;
    QVariantAnimation *m_animation;
};

} // namespace scryline
