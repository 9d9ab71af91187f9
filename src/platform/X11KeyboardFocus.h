#pragma once

class QWindow;

namespace scryline {

// Where the keyboard focus is on `window`, a top-level window of ours about to be
// unmapped, hands it to the root window under the pointer first. A window manager may
// give a window the focus without saying where it goes should the window go (icewm
// does): the server then leaves the focus with no window at all until the manager
// focuses another, and drops every key pressed meanwhile, whatever grabs it, our
// shortcut's press too. With the focus on the pointer's root, the root's grabs take
// their keys until the manager moves it on. The focus elsewhere is left where it is.
// Main thread.
void x11HandOnTheFocus(QWindow &window);

// From now on, every window of ours that has held the focus hands it on
// (x11HandOnTheFocus) whenever it is hidden. Called once the application's X connection
// is up; later calls do nothing. Main thread.
void x11HandOnTheFocusOnEveryHide();

} // namespace scryline
