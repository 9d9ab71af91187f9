#pragma once

#include "capture/DisplayIdentifying.h"

namespace scryline {

// The active RandR monitors of every root of the toolkit's X connection, each with
// its display ID (x11DisplayID). The toolkit names each screen after its monitor,
// which is how the two are matched. Without an X connection or RandR there are none.
class X11DisplayIdentifier final : public DisplayIdentifying {
public:
    std::vector<MonitorIdentity> activeMonitors() const override;
};

} // namespace scryline
