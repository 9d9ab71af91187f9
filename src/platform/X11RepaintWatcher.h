#pragma once

#include "capture/ScreenRepaintWatching.h"

#include <memory>

namespace scryline {

class X11RepaintServer;

// Follows the server's drawing on the root window through the X DAMAGE extension, on
// an XCB connection of its own (opened on first use, kept, opened again after a
// failure), read on the main thread's event loop. What counts as drawn depends on the
// desktop:
// - without a compositing manager (X11UncoveredAreaWatch), once the programs of the
//   windows below have painted the area after the server's fill, each part twice or
//   once and then nothing new for a moment (a first drawing may be a clear or a copy
//   of the fill), or the fill itself where no program repaints (the window manager's
//   decorations, a bare desktop, a window whose contents the server keeps and puts
//   back); the window manager's frames go after our windows;
// - under one (one owns the screen's _NET_WM_CM_S selection; X11CompositedAreaWatch),
//   once the compositor has drawn all of it since our windows left the screen, and
//   where a window of ours was unmapped, once its drawing of all of that window's
//   place has also rested for a few frames (a window fading out is drawn on, all of
//   it each time, for a while).
class X11RepaintWatcher final : public ScreenRepaintWatching {
public:
    X11RepaintWatcher();
    ~X11RepaintWatcher() override;
    X11RepaintWatcher(const X11RepaintWatcher &) = delete;
    X11RepaintWatcher &operator=(const X11RepaintWatcher &) = delete;

    // The process's watcher: one connection for every capture.
    static std::shared_ptr<X11RepaintWatcher> shared();

    std::unique_ptr<Watch> watch(const std::vector<WId> &windows, std::function<void()> repainted) override;
    // False without a server.
    bool compositing() override;

private:
    std::shared_ptr<X11RepaintServer> m_server;
};

} // namespace scryline
