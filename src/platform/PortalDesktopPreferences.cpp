/*
 * Feeds the desktop's motion, transparency and colour settings from the portal into a
 * DesktopPreferences. start() subscribes to changes and then sends one asynchronous read per
 * setting; replies and signals both go through unwrap() and take(), which stores a value in
 * m_values when it knows the key and can use the value. Each stored value leads to publish(),
 * which derives the results from everything known so far. The target is therefore updated step by
 * step from the event loop, not by the time start() returns.
 */
#include "platform/PortalDesktopPreferences.h"

#include "ui/kit/DesktopPreferences.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace scryline {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");

const QString gnomeInterface = QStringLiteral("org.gnome.desktop.interface");
const QString gnomeAccessibility = QStringLiteral("org.gnome.desktop.a11y.interface");
const QString kdeGlobals = QStringLiteral("org.kde.kdeglobals.KDE");
const QString appearance = QStringLiteral("org.freedesktop.appearance");

// Older portals wrap the value of Read in a second variant.
QVariant unwrap(QVariant value)
{
    // Peels any depth: a reply holding a variant in a variant around 1 arrives here with one layer
    // left, and one turn gives 1. A plain value passes through unchanged.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

// The target is kept by reference and must outlive this object, since a late reply or signal can
// still reach publish().
PortalDesktopPreferences::PortalDesktopPreferences(DesktopPreferences &target, const QDBusConnection &bus,
                                                   QObject *parent)
    : QObject(parent), m_target(target), m_bus(bus)
{
}

void PortalDesktopPreferences::start()
{
    if (!m_bus.isConnected())
        return;
    // The bus finds the slot's parameter types by name, so the variant type must be
    // known to the meta-type system before the first connection.
    qRegisterMetaType<QDBusVariant>();
    // Subscribing before the reads means a change made while they are under way still arrives as a
    // signal. The slot is looked up by this text at run time, so it must change together with the
    // signature of onSettingChanged().
    m_bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), QStringLiteral("ssv"),
                  this, SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    read(gnomeInterface, QStringLiteral("enable-animations"));
    read(kdeGlobals, QStringLiteral("AnimationDurationFactor"));
    read(appearance, QStringLiteral("contrast"));
    read(appearance, QStringLiteral("color-scheme"));
    read(gnomeAccessibility, QStringLiteral("high-contrast"));
}

void PortalDesktopPreferences::read(const QString &nameSpace, const QString &key)
{
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    call << nameSpace << key;
    // A portal that does not answer within a few seconds leaves the value unread.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, 5000), this);
    // The names are captured by value because the lambda runs after read() has returned. This
    // object is the watcher's parent and the connection's context, so destroying it also drops the
    // replies still awaited.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, nameSpace, key] {
        watcher->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *watcher;
        if (reply.isError())
            return; // no portal, or a setting this desktop does not have
        if (take(nameSpace, key, unwrap(reply.value().variant())))
            publish();
    });
}

void PortalDesktopPreferences::onSettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value)
{
    if (take(nameSpace, key, unwrap(value.variant())))
        publish();
}

// A false result leaves the earlier value in place and spares the caller a publish(). True means
// stored, even if the value is the same as before.
bool PortalDesktopPreferences::take(const QString &nameSpace, const QString &key, const QVariant &value)
{
    // A value of the wrong type is ignored rather than read as false.
    if (nameSpace == gnomeInterface && key == QLatin1String("enable-animations")) {
        if (value.userType() != QMetaType::Bool)
            return false;
        m_values.gnomeEnableAnimations = value.toBool();
        return true;
    }
    if (nameSpace == kdeGlobals && key == QLatin1String("AnimationDurationFactor")) {
        bool ok = false;
        // Converting instead of checking the type also accepts whole numbers and numeric text, so
        // 0 and "0" both give 0.0, while "abc" clears ok.
        const double factor = value.toDouble(&ok);
        if (!ok)
            return false;
        m_values.kdeAnimationDurationFactor = factor;
        return true;
    }
    if (nameSpace == appearance && key == QLatin1String("contrast")) {
        bool ok = false;
        const uint contrast = value.toUInt(&ok);
        if (!ok)
            return false;
        m_values.contrast = contrast;
        return true;
    }
    if (nameSpace == appearance && key == QLatin1String("color-scheme")) {
        bool ok = false;
        const uint scheme = value.toUInt(&ok);
        if (!ok)
            return false;
        m_values.colorScheme = scheme;
        return true;
    }
    if (nameSpace == gnomeAccessibility && key == QLatin1String("high-contrast")) {
        if (value.userType() != QMetaType::Bool)
            return false;
        m_values.gnomeHighContrast = value.toBool();
        return true;
    }
    return false;
}

bool PortalDesktopPreferences::reducesMotion(const Values &values)
{
    // Either desktop's setting is enough, and an unread one counts for nothing: animations enabled
    // with a factor of 0 reduces motion, with 0.5 it does not.
    return (values.gnomeEnableAnimations && !*values.gnomeEnableAnimations) ||
           (values.kdeAnimationDurationFactor && *values.kdeAnimationDurationFactor <= 0.0);
}

bool PortalDesktopPreferences::reducesTransparency(const Values &values)
{
    return (values.contrast && *values.contrast == 1) || (values.gnomeHighContrast && *values.gnomeHighContrast);
}

ScrylineAppearance PortalDesktopPreferences::desktopAppearance(const Values &values)
{
    // The whole && expression is the condition, so an absent scheme, 0, 2 or an unknown number all
    // give light.
    return values.colorScheme && *values.colorScheme == 1 ? ScrylineAppearance::dark : ScrylineAppearance::light;
}

void PortalDesktopPreferences::publish()
{
    // Both results are sent each time, computed from all stored values, whichever setting changed.
    m_target.setDesktopValues(reducesMotion(m_values), reducesTransparency(m_values));
    m_target.setDesktopAppearance(desktopAppearance(m_values));
}

} // namespace scryline
