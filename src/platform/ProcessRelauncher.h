#pragma once

#include "model/AppRelaunching.h"

#include <QStringList>

namespace scryline {

// Relaunch by starting our own binary again as a detached process.
//
// The new instance starts while this one still owns the session-bus name and the
// global key grabs. `arguments` is the hand-over seam: the single-instance start-up
// passes the switch that makes the new instance wait for this one to let go instead
// of forwarding to it and exiting.
class ProcessRelauncher final : public AppRelaunching {
public:
    // Empty `program` means this process's own binary.
    explicit ProcessRelauncher(QString program = {}, QStringList arguments = {});

    QCoro::Task<void> relaunch() override;

private:
    QString m_program;
    QStringList m_arguments;
};

} // namespace scryline
