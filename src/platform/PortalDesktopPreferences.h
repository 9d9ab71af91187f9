#pragma once

#include "ui/kit/ScrylineTheme.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>

#include <optional>

namespace scryline {

class DesktopPreferences;

// Keeps the views' Reduce Motion and Reduce Transparency in step with the desktop,
// through the XDG desktop portal's Settings interface on the session bus:
//   - GNOME's `enable-animations` off, or KDE's animation speed factor 0, reduce motion;
//   - the portal's high-contrast setting (or GNOME's accessibility high contrast)
//     reduces transparency;
//   - the portal's colour scheme is the desktop's appearance (a preference for dark
//     is dark; a preference for light, or none, is light).
// Without a portal, or for a setting it does not know, nothing changes: both stay
// false unless the environment override says otherwise, and the desktop light.
class PortalDesktopPreferences : public QObject {
    Q_OBJECT

public:
    // What the portal reported so far; an absent value was not (yet) read.
    struct Values {
        std::optional<bool> gnomeEnableAnimations;
        std::optional<double> kdeAnimationDurationFactor;
        std::optional<uint> contrast; // 0 no preference, 1 high
        std::optional<bool> gnomeHighContrast;
        std::optional<uint> colorScheme; // 0 no preference, 1 prefers dark, 2 prefers light
    };

    explicit PortalDesktopPreferences(DesktopPreferences &target,
                                      const QDBusConnection &bus = QDBusConnection::sessionBus(),
                                      QObject *parent = nullptr);

    // Subscribes to the portal's changes and reads every value once.
    void start();
    const Values &values() const { return m_values; }

    static bool reducesMotion(const Values &values);
    static bool reducesTransparency(const Values &values);
    static ScrylineAppearance desktopAppearance(const Values &values);

public slots:
    // The portal's SettingChanged signal.
    void onSettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);

private:
    void read(const QString &nameSpace, const QString &key);
    // True when the pair is one of ours and its value was taken.
    bool take(const QString &nameSpace, const QString &key, const QVariant &value);
    void publish();

    DesktopPreferences &m_target;
    QDBusConnection m_bus;
    Values m_values;
};

} // namespace scryline
