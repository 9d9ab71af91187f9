/*
 * Matches the toolkit's screens to the window system's monitors by name, and points to screens by
 * geometry. Both ID lookups ask the one installed source for its monitors on each call, so nothing
 * here goes stale; the point lookups work without a source.
 */
#include "capture/ScreenLookup.h"

#include <QCursor>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>

#include <vector>

namespace scryline::ScreenLookup {

namespace {

// Returned by reference so that the setter can replace the pointer in place.
std::shared_ptr<const DisplayIdentifying> &installed()
{
    static std::shared_ptr<const DisplayIdentifying> identifying;
    return identifying;
}

std::vector<MonitorIdentity> activeMonitors()
{
    const std::shared_ptr<const DisplayIdentifying> identifying = installed();
    return identifying ? identifying->activeMonitors() : std::vector<MonitorIdentity>();
}

// The first monitor of that name wins; `screen` must not be null.
std::optional<quint32> idOf(const QScreen *screen, const std::vector<MonitorIdentity> &monitors)
{
    for (const MonitorIdentity &monitor : monitors) {
        if (monitor.name == screen->name())
            return monitor.displayID;
    }
    return std::nullopt;
}

} // namespace

void setDisplayIdentifying(std::shared_ptr<const DisplayIdentifying> identifying)
{
    installed() = std::move(identifying);
}

std::optional<quint32> displayID(const QScreen *screen)
{
    if (!screen)
        return std::nullopt;
    return idOf(screen, activeMonitors());
}

QScreen *containingMouse()
{
    return containing(QCursor::pos());
}

QScreen *withDisplayID(quint32 displayID)
{
    // Asked once, so that all screens are compared with the same list.
    const std::vector<MonitorIdentity> monitors = activeMonitors();
    for (QScreen *screen : QGuiApplication::screens()) {
        // An empty optional equals no number, so a screen without an ID doesn't match even 0.
        if (idOf(screen, monitors) == displayID)
            return screen;
    }
    return nullptr;
}

QScreen *containing(const QPoint &point)
{
    for (QScreen *screen : QGuiApplication::screens()) {
        if (contains(screen->geometry(), point))
            return screen;
    }
    return nullptr;
}

// With x 0 and width 1920, x 1919 is inside and 1920 is not; an empty geometry holds no point.
bool contains(const QRect &geometry, const QPoint &point)
{
    // Half-open on both axes. (In a y-up space this is "top edge in, bottom edge
    // out"; flipped to y down, the top edge is the lower y.)
    return point.x() >= geometry.x() && point.x() < geometry.x() + geometry.width() && point.y() >= geometry.y()
        && point.y() < geometry.y() + geometry.height();
}

} // namespace scryline::ScreenLookup
