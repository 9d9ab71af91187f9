#pragma once

#include "overlay/OverlayDisplayServing.h"
#include "overlay/OverlayPanel.h"

#include <QStringList>

#include <memory>
#include <utility>

namespace scryline::test {

// Records what the overlay panels ask of the display server, with the native window
// ids as given.
class FakeOverlayDisplay final : public OverlayDisplayServing {
public:
    bool compositor = false;
    struct Hints {
        WId window = 0;
        bool hasShadow = false;
        bool operator==(const Hints &) const = default;
    };
    std::vector<Hints> hints;
    std::vector<WId> maps;
    std::vector<WId> stateRequests;
    std::vector<std::pair<WId, WId>> stackings; // (window, below the one holding this)
    int roundTrips = 0;

    bool compositorRunning() override { return compositor; }
    void setDesktopHints(WId window, bool hasShadow) override { hints.push_back({window, hasShadow}); }
    void map(WId window) override { maps.push_back(window); }
    void requestDesktopStates(WId window) override { stateRequests.push_back(window); }
    void stackBelow(WId window, WId other) override { stackings.emplace_back(window, other); }
    void roundTrip() override { ++roundTrips; }
};

// Installs a fake display server for the panels while it lives; the panels made
// afterwards go without one again.
class ScopedOverlayDisplay {
public:
    ScopedOverlayDisplay() { OverlayPanel::setDisplayServing(display); }
    ~ScopedOverlayDisplay() { OverlayPanel::setDisplayServing(nullptr); }
    ScopedOverlayDisplay(const ScopedOverlayDisplay &) = delete;
    ScopedOverlayDisplay &operator=(const ScopedOverlayDisplay &) = delete;

    const std::shared_ptr<FakeOverlayDisplay> display = std::make_shared<FakeOverlayDisplay>();
};

} // namespace scryline::test
