#pragma once

#include "capture/ScreenRepaintWatching.h"

#include <QRect>
#include <QRegion>
#include <QSocketNotifier>
#include <QTimer>

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace scryline {

class X11AreaWatch;

// The repaint watcher's own connection to the X server (DAMAGE and XFIXES set up),
// read on the main thread's event loop: it hands what the server drew, and the windows
// that left the screen, to the watches they concern, in the order the server made
// the events.
class X11RepaintServer {
public:
    X11RepaintServer() = default;
    ~X11RepaintServer() { disconnect(); }
    X11RepaintServer(const X11RepaintServer &) = delete;
    X11RepaintServer &operator=(const X11RepaintServer &) = delete;

    // Opens the connection (again after a failure), or keeps the one that works;
    // false where the server cannot report what it draws.
    bool connect();
    void disconnect();
    // Hands every event that has arrived to the watch it concerns. A watch's callback
    // may end any watch.
    void dispatch();
    // Whether a compositing manager draws the screen now.
    bool compositing() const;
    // Has the server tell this connection when `window`'s shape changes: a window whose
    // bounding shape became empty has left the screen as one moved out of it.
    void followShape(xcb_window_t window);
    // Sends a mark on `toolkit`, after every request sent there so far (those that
    // take our windows away): it comes back on this connection among the drawing, at
    // the place where the server had done them, and reaches the watch that awaits its
    // number (X11AreaWatch::awaitedMark). Returns that number.
    uint64_t sendMark(xcb_connection_t *toolkit);

    xcb_connection_t *connection = nullptr;
    xcb_window_t root = 0;
    QRect rootRect;
    std::vector<X11AreaWatch *> watches;

private:
    uint8_t m_damageNotify = 0;
    // None where the server has no SHAPE extension.
    std::optional<uint8_t> m_shapeNotify;
    // The selection a compositing manager of this screen owns.
    xcb_atom_t m_compositorSelection = XCB_ATOM_NONE;
    // A window of this connection's that nobody sees, whose property the toolkit
    // changes for a mark.
    xcb_window_t m_markWindow = XCB_NONE;
    xcb_atom_t m_markProperty = XCB_ATOM_NONE;
    uint64_t m_marksSent = 0;
    uint64_t m_marksSeen = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

// What the watches of every desktop share: the damage objects, the callback, called
// once, and the lifetime that the callback may end.
class X11AreaWatch : public ScreenRepaintWatching::Watch {
public:
    ~X11AreaWatch() override;
    X11AreaWatch(const X11AreaWatch &) = delete;
    X11AreaWatch &operator=(const X11AreaWatch &) = delete;

    bool owns(xcb_damage_damage_t damage) const;
    // Whether the watch waits for `window` to leave the screen.
    virtual bool waitsFor(xcb_window_t window) const = 0;
    // `window`, which the watch waits for, has left the screen: `moved` out of every
    // monitor, or else unmapped or destroyed. The callback may end this watch.
    virtual void leftTheScreen(xcb_window_t window, bool moved) = 0;
    // The server drew `rect` (root coordinates) on `damage`'s drawable, one of this
    // watch's, as `event` says. The callback may end this watch.
    virtual void drawn(xcb_damage_damage_t damage, const QRect &rect, const xcb_generic_event_t &event) = 0;
    // The mark this watch sent has come back (see X11RepaintServer::sendMark).
    virtual void marked() {}
    std::optional<uint64_t> awaitedMark() const { return m_mark; }

    // Calls back once the whole area is drawn, at once for an area with nothing to
    // follow. The callback may end this watch.
    void reportOnceDrawn();

protected:
    X11AreaWatch(std::shared_ptr<X11RepaintServer> server, xcb_damage_damage_t damage, std::function<void()> repainted);

    // Whether every pixel of the area counts as drawn now.
    virtual bool isDrawn() const = 0;
    // Whether the callback is still to come.
    bool awaitsRepaint() const { return bool(m_repainted); }
    // A damage object of this watch's more, ended with it.
    void addDamage(xcb_damage_damage_t damage) { m_damages.push_back(damage); }
    // Has `timer` (single shot, precise), once it fires, read what the server told so
    // far and then run `restEnded` and report the area if drawn, from the event loop
    // and only while this watch lives: the report may end this watch with its timer.
    void wakeOnTimer(QTimer &timer, std::function<void()> restEnded);

    const std::shared_ptr<X11RepaintServer> m_server;
    const xcb_damage_damage_t m_rootDamage;
    std::optional<uint64_t> m_mark;
    // Set while the events up to a point are handed over: the report waits for them all.
    bool m_holdingReport = false;
    // Expires with the watch.
    const std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);

private:
    std::vector<xcb_damage_damage_t> m_damages;
    std::function<void()> m_repainted;
};

// One window of ours as the screen shows it when the watch begins.
struct X11WatchedWindow {
    xcb_window_t window = XCB_NONE;
    // Its ancestor that is a child of the root: its window manager's frame, itself, or
    // for a window another program holds (an icon in a tray), that program's window.
    xcb_window_t topLevel = XCB_NONE;
    // The window manager's frame round it, or the window itself where it has none.
    xcb_window_t frame = XCB_NONE;
    // What shows of it on the root, its frame included.
    QRegion area;
};

// Sends the toolkit's requests and waits until the server has done them.
void x11RoundTrip(xcb_connection_t *connection);

} // namespace scryline
