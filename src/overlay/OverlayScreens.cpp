/*
 * Finds a QScreen by display ID or as the primary screen and returns its available geometry; a
 * null screen becomes an empty optional.
 */
#include "overlay/OverlayScreens.h"

#include "capture/ScreenLookup.h"

#include <QGuiApplication>
#include <QScreen>

namespace scryline {

// An empty function selects ScreenLookup, so a caller passes its own to replace the lookup.
ToolkitOverlayScreens::ToolkitOverlayScreens(std::function<QScreen *(quint32)> withDisplayID)
    : m_withDisplayID(withDisplayID ? std::move(withDisplayID) : &ScreenLookup::withDisplayID)
{
}

std::optional<QRect> ToolkitOverlayScreens::availableGeometry(quint32 displayID) const
{
    if (const QScreen *screen = m_withDisplayID ? m_withDisplayID(displayID) : nullptr)
        return screen->availableGeometry();
    return std::nullopt;
}

std::optional<QRect> ToolkitOverlayScreens::primaryAvailableGeometry() const
{
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        return screen->availableGeometry();
    return std::nullopt;
}

} // namespace scryline
