#pragma once

#include <QRect>
#include <QtGlobal>

#include <functional>
#include <optional>

class QScreen;

namespace scryline {

// The displays as the overlays place themselves on them: each display's available
// geometry (its area less the desktop's panels and docks), in the toolkit's global
// space (logical pixels, origin top-left, y downwards). Main thread only.
class OverlayScreens {
public:
    virtual ~OverlayScreens() = default;

    // The available geometry of the attached display with `displayID`; none when no
    // attached display has that ID.
    virtual std::optional<QRect> availableGeometry(quint32 displayID) const = 0;
    // The available geometry of the primary screen; none when there is no screen.
    virtual std::optional<QRect> primaryAvailableGeometry() const = 0;
};

// The toolkit's screens, found by display ID through `withDisplayID` (by default the
// screen lookup's, which knows the display IDs the composition root installed).
class ToolkitOverlayScreens final : public OverlayScreens {
public:
    explicit ToolkitOverlayScreens(std::function<QScreen *(quint32 displayID)> withDisplayID = {});

    std::optional<QRect> availableGeometry(quint32 displayID) const override;
    std::optional<QRect> primaryAvailableGeometry() const override;

private:
    std::function<QScreen *(quint32)> m_withDisplayID;
};

} // namespace scryline
