/*
 * Holds the requested destination and announces real changes, and gives each tab its label. A new
 * destination needs an entry in both id() and allCases().
 */
#include "ui/settings/SettingsNavigation.h"

namespace scryline {

SettingsNavigation::SettingsNavigation(SettingsDestination destination, QObject *parent)
    : QObject(parent), m_destination(destination)
{
}

void SettingsNavigation::setDestination(SettingsDestination destination)
{
    if (destination == m_destination)
        return;
    // Stored before the signal, so a slot that reads destination() sees the new value, and one
    // that sets it again returns early.
    m_destination = destination;
    emit destinationChanged(destination);
}

QString SettingsTab::id() const
{
    switch (destination) {
    case SettingsDestination::general:
        return QStringLiteral("General");
    case SettingsDestination::capture:
        return QStringLiteral("Capture");
    case SettingsDestination::output:
        return QStringLiteral("Output");
    case SettingsDestination::account:
        return QStringLiteral("Account");
    }
    return {};
}

QList<SettingsTab> SettingsTab::allCases()
{
    return {{SettingsDestination::general}, {SettingsDestination::capture}, {SettingsDestination::output},
            {SettingsDestination::account}};
}

} // namespace scryline
