#pragma once

#include <QtGlobal>

#include <optional>

class QPoint;
class QRect;
class QScreen;

namespace scryline {

// Screens, display IDs and the pointer.
//
// A display ID names one RandR monitor of the X server, by the rule of
// x11DisplayID (X11DisplayID.h), which the capture's grabber shares. Without RandR
// monitors, and on platforms other than X11, screens have no ID.
//
// Main thread only: the lookups talk to the X server over the toolkit's connection.
namespace ScreenLookup {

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
