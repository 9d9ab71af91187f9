#pragma once

#include <QByteArrayView>

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace scryline {

// The owner of one selection as the X server records it, followed through XFixes on
// an XCB connection of the watch's own, read on the main thread's event loop. The
// server sends one notice for each change of owner, whichever client made it: a new
// owner, the owner's window destroyed, the owner's connection closed.
//
// A notice that comes with the answer to an owner request is read with it into
// XCB's queue, where the socket no longer shows it: the watch reads the queue after
// every request, so that no notice waits there for the next change.
class X11SelectionOwnerWatch final {
public:
    // Watches the selection named `selection` (interned when the server has no such
    // atom yet). `noticed` runs when notices arrive while nobody is asking for the
    // owner. None off X11 (offscreen, Wayland), without XFixes, or when the server
    // refuses.
    static std::unique_ptr<X11SelectionOwnerWatch> open(QByteArrayView selection, std::function<void()> noticed = {});
    ~X11SelectionOwnerWatch();
    X11SelectionOwnerWatch(const X11SelectionOwnerWatch &) = delete;
    X11SelectionOwnerWatch &operator=(const X11SelectionOwnerWatch &) = delete;

    // Asks the server for the owner now. Once this returns, the notices of every
    // change the server made before it answered have been read (and counted); when
    // one of a later change came with them, it asks again, so the answer is never
    // older than a notice read. XCB_NONE without an owner, or once the server has
    // gone away.
    xcb_window_t owner();
    // The notices read so far: each change of owner counts once.
    int notices() const { return m_notices; }
    // False once the server has gone away; the watch then hears nothing more.
    bool isConnected() const;

private:
    X11SelectionOwnerWatch() = default;

    // Reads every notice that has arrived, on the socket or already in XCB's queue.
    void takeNotices();
    void socketReadable();

    xcb_connection_t *m_connection = nullptr;
    xcb_atom_t m_selection = XCB_ATOM_NONE;
    uint8_t m_selectionNotify = 0;
    int m_notices = 0;
    // The sequence number the last notice carried: that of the last request of ours
    // the server had handled when it made the change.
    uint32_t m_lastNoticeSequence = 0;
    std::function<void()> m_noticed;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace scryline
