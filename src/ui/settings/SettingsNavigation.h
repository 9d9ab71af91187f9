#pragma once

#include "analysis/AppPresentation.h"

#include <QObject>
#include <QString>

namespace scryline {

// The last destination a caller asked the configuration window for. The window
// coordinator keeps one for the life of the process and writes every request into
// it; an open settings window follows a change to a different destination.
class SettingsNavigation final : public QObject {
    Q_OBJECT
    Q_PROPERTY(scryline::SettingsDestination destination READ destination NOTIFY destinationChanged)

public:
    explicit SettingsNavigation(SettingsDestination destination = SettingsDestination::general,
                                QObject *parent = nullptr);

    SettingsDestination destination() const { return m_destination; }
    // Signals only when the value differs from the one held.
    void setDestination(SettingsDestination destination);

signals:
    void destinationChanged(scryline::SettingsDestination destination);

private:
    SettingsDestination m_destination;
};

// One tab of the settings window: the destination it shows, identified by its
// label ("General", "Capture", "Output", "Account").
struct SettingsTab {
    SettingsDestination destination = SettingsDestination::general;

    QString id() const;
    bool operator==(const SettingsTab &) const = default;
    static QList<SettingsTab> allCases();
};

} // namespace scryline
