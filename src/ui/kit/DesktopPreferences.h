#pragma once

#include "ui/kit/ScrylineTheme.h"

#include <QObject>

namespace scryline {

// The desktop's accessibility preferences that the views follow: Reduce Motion
// (slides become short cross-fades) and Reduce Transparency; and the desktop's own
// colour scheme, which what sits in the desktop's panels (the tray icon) follows
// instead of Scryline's appearance. One shared instance,
// the views' environment: every animated view reads it itself, callers never pass
// the flags in.
//
// The desktop's own settings reach it through setDesktopValues (the composition
// root connects the desktop settings reader). Both are false, and the colour
// scheme light, where nothing says otherwise. The environment variables SCRYLINE_REDUCE_MOTION and
// SCRYLINE_REDUCE_TRANSPARENCY ("1"/"true" or "0"/"false") pin a value and win over
// the desktop, so tests and screenshots do not depend on the machine.
class DesktopPreferences : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(bool reduceTransparency READ reduceTransparency NOTIFY reduceTransparencyChanged)

public:
    static constexpr char reduceMotionVariable[] = "SCRYLINE_REDUCE_MOTION";
    static constexpr char reduceTransparencyVariable[] = "SCRYLINE_REDUCE_TRANSPARENCY";

    static DesktopPreferences &shared();

    bool reduceMotion() const;
    bool reduceTransparency() const;
    // The desktop's colour scheme: dark when it prefers dark, light otherwise (also
    // when it states no preference, which desktops show as light).
    ScrylineAppearance desktopAppearance() const { return m_desktopAppearance; }

    // What the desktop says.
    void setDesktopValues(bool reduceMotion, bool reduceTransparency);
    void setDesktopReduceMotion(bool value);
    void setDesktopReduceTransparency(bool value);
    void setDesktopAppearance(ScrylineAppearance appearance);

    // Reads the environment overrides again (they are first read on construction).
    void reloadOverrides();

signals:
    void reduceMotionChanged(bool reduceMotion);
    void reduceTransparencyChanged(bool reduceTransparency);
    void desktopAppearanceChanged(scryline::ScrylineAppearance appearance);

private:
    DesktopPreferences();

    void publish(bool oldMotion, bool oldTransparency);

    bool m_desktopReduceMotion = false;
    bool m_desktopReduceTransparency = false;
    ScrylineAppearance m_desktopAppearance = ScrylineAppearance::light;
    int m_overrideReduceMotion = -1; // -1: none, else 0 or 1
    int m_overrideReduceTransparency = -1;
};

} // namespace scryline
