#pragma once

#include <QString>
#include <QtGlobal>

#include <vector>

namespace scryline {

// One active monitor of the window system: the name the toolkit gives its screen
// and the monitor's display ID.
struct MonitorIdentity {
    QString name;
    quint32 displayID = 0;
};

// Tells which display ID each of the toolkit's screens carries. Main thread only.
class DisplayIdentifying {
public:
    virtual ~DisplayIdentifying() = default;

    // Every active monitor, asked anew on each call (monitors come and go).
    virtual std::vector<MonitorIdentity> activeMonitors() const = 0;
};

} // namespace scryline
