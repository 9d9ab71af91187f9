#pragma once

#include "capture/DisplayIdentifying.h"

#include <QtGlobal>

#include <memory>
#include <optional>

class QPoint;
class QRect;
class QScreen;

namespace scryline {

// Screens, display IDs and the pointer.
//
// A display ID names one monitor of the window system, as the installed
// DisplayIdentifying reports it (on X11, a RandR monitor, by the rule the capture's
// grabber shares). Until one is installed, and where the window system has no
// monitors to tell, screens have no ID.
//
// Main thread only: the lookups may talk to the window system.
namespace ScreenLookup {

// Installs the source of display IDs; the composition root does it once at start.
// None removes it.
void setDisplayIdentifying(std::shared_ptr<const DisplayIdentifying> identifying);

// The screen's display ID, or none.
std::optional<quint32> displayID(const QScreen *screen);

// The screen under the pointer, or none (no fallback to the primary screen).
QScreen *containingMouse();

// The first attached screen whose display ID is `displayID`, or none.
QScreen *withDisplayID(quint32 displayID);

// The first screen, in the toolkit's order (primary first), whose geometry holds
// `point` (global, logical pixels, y down).
QScreen *containing(const QPoint &point);

// Whether a screen with `geometry` holds `point`: the left and top edges belong to
// it, the right and bottom edges to the neighbour, so that a point on a shared edge
// has exactly one screen.
bool contains(const QRect &geometry, const QPoint &point);

} // namespace ScreenLookup

} // namespace scryline
