#pragma once

#include <QRect>
#include <QRegion>

#include <xcb/xcb.h>

#include <vector>

namespace scryline {

// What the server's window tree says of the screen, on any desktop: where a window
// shows, which window manager's frame holds it, what stands above it, and where the
// server paints by itself. Asked on `connection`, for the screen whose root is `root`.
class X11WindowTree {
public:
    X11WindowTree(xcb_connection_t *connection, xcb_window_t root, QRect rootRect)
        : m_connection(connection), m_root(root), m_rootRect(rootRect)
    {
    }

    // The window's ancestor that is a child of the root (its window manager's frame,
    // or the window itself; for a window another program holds, that program's
    // window); none when it is gone.
    xcb_window_t topLevelOf(xcb_window_t window) const;
    // The window manager's frame around `window`, whose top-level window is `topLevel`:
    // that top-level window, or the window itself where it has no frame: a window that
    // bypasses the window manager has none, even where another program holds it (an
    // icon embedded in a tray). None when the server does not know the window.
    xcb_window_t frameOf(xcb_window_t window, xcb_window_t topLevel) const;
    // The area on the root that `window`, whose frame is `frame`, takes up with its
    // frame when it is viewable: the frame's box, less what the window's own shape
    // leaves out of it.
    QRegion onScreenArea(xcb_window_t window, xcb_window_t frame) const;
    // What the windows stacked above `topLevel` (a child of the root) cover of the
    // screen: a window of ours that another program's window hides is not seen there,
    // and nothing there changes when it goes.
    QRegion coveredAbove(xcb_window_t topLevel) const;
    // A child of the root that shows: viewable and drawn (not input-only).
    struct Shown {
        xcb_window_t window = XCB_NONE;
        // Its box on the root, its border included, and the border's width.
        QRect box;
        int border = 0;
    };
    // The children of the root that show, from the top of the stack down.
    std::vector<Shown> shownTopLevels() const;
    // The parts of `area` where what shows now is drawn by the server alone: a window's
    // border, a window no client listens to for exposures (the window manager's
    // decorations, a bare desktop), whose background the server paints when it is
    // uncovered and nobody paints over, or a window whose contents the server keeps
    // (backing store, as image viewers ask for), which it puts back itself where it is
    // uncovered, with all that the window holds, and whose program hears of nothing.
    QRegion paintedByTheServer(const QRegion &area) const;

private:
    // Those of `windows` (children of the root) that show, in the order given.
    std::vector<Shown> shownAmong(const std::vector<xcb_window_t> &windows) const;
    // Adds to `result` the parts of `visible` (root coordinates) where `window`, whose
    // inside begins at `origin`, or what it holds is drawn by the server alone; `kept`
    // where the server keeps the contents of the windows that ask it to.
    void collectServerPainted(xcb_window_t window, QPoint origin, QRegion visible, bool someoneRepaints, bool kept,
        QRegion &result) const;

    xcb_connection_t *m_connection;
    xcb_window_t m_root;
    QRect m_rootRect;
};

} // namespace scryline
