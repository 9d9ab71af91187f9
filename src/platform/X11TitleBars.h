#pragma once

#include "capture/ScreenGrabbing.h"

#include <QRect>

#include <xcb/xcb.h>

#include <vector>

namespace scryline {

// The title bars that an EWMH window manager draws over `area` of the root window
// (device pixels), read on `connection` as they stand now: for each viewable managed
// window whose frame has a top extent, its title (the name the window manager shows,
// else the window's own, as the bar draws it: without control and format
// characters) and the parts of the bar inside `area` that nothing higher in the
// stacking order covers; with the whole bar, and the parts of the window's frame
// inside `area` that no higher listed window covers (its region: what of it shows,
// popups aside). Any viewable window that draws covers what lies below it,
// whether the window manager lists it or not (menus, tooltips, popups); one it does
// not list that names a see-through margin around what it draws (_GTK_FRAME_EXTENTS:
// the shadow a toolkit draws under a compositor) covers only the box inside it, and
// the margin is nobody's. One it does not list is given among the bars as a popup
// wherever its box shows (over a bar, a page or the bare desktop), with the parts of
// that box inside `area` that show.
// Frames inside one child of the root lie as the window manager's stacking list
// says. Bottom window first. A window whose names are there but none can be decoded
// gives its bar with `titleReadable` false. None without a window manager that lists
// its windows; a window that goes while it is read is left out. Every reply is
// received before it returns, as the connection may live on. Throws nothing; a
// connection that failed gives none.
std::vector<ScreenGrabbing::TitleBar> x11TitleBars(xcb_connection_t *connection, xcb_window_t root, const QRect &area);

} // namespace scryline
