/*
 * Matches Qt's platform name by prefix, so "wayland-egl" counts too, before asking DisplaySession.
 */
#include "ui/settings/SessionKind.h"

#include "base/DisplaySession.h"

#include <QGuiApplication>

namespace scryline {

bool isWaylandSession()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland")) || DisplaySession::current().isWayland();
}

} // namespace scryline
