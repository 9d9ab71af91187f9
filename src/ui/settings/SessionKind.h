#pragma once

namespace scryline {

// Whether Scryline runs in a Wayland session (the toolkit on Wayland, or a Wayland
// compositor behind the X11 display), where the screen cannot be read and words about
// granting access mean something; under X11 every client may read the screen.
bool isWaylandSession();

} // namespace scryline
