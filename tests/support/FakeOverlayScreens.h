#pragma once

#include "overlay/OverlayScreens.h"

#include <map>

namespace scryline::test {

// Displays set by the test: display ID → available geometry, and a primary one.
class FakeOverlayScreens final : public OverlayScreens {
public:
    std::map<quint32, QRect> displays;
    std::optional<QRect> primary;

    std::optional<QRect> availableGeometry(quint32 displayID) const override
    {
        const auto it = displays.find(displayID);
        return it == displays.end() ? std::nullopt : std::optional<QRect>(it->second);
    }
    std::optional<QRect> primaryAvailableGeometry() const override { return primary; }
};

} // namespace scryline::test
