#pragma once

#include <QRect>
#include <QString>

#include <xcb/xcb.h>

#include <memory>

class QSocketNotifier;

namespace scryline::test {

// Holds the display's CLIPBOARD_MANAGER selection like a desktop's clipboard manager,
// but keeps nothing: it counts the applications that ask it, as they quit, to keep
// the clipboard they still own (SAVE_TARGETS), and refuses each. An application that
// gave its clipboard up before quitting never asks. Answers from the event loop.
class ClipboardManagerStandIn {
public:
    explicit ClipboardManagerStandIn(const QString &display);
    ~ClipboardManagerStandIn();
    ClipboardManagerStandIn(const ClipboardManagerStandIn &) = delete;
    ClipboardManagerStandIn &operator=(const ClipboardManagerStandIn &) = delete;

    // True when it holds the selection.
    bool isRunning() const { return m_running; }
    // The requests to keep a clipboard received so far.
    int saveRequests();

private:
    void answerPending();

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_window = XCB_NONE;
    xcb_atom_t m_manager = XCB_NONE;
    xcb_atom_t m_saveTargets = XCB_NONE;
    bool m_running = false;
    int m_saveRequests = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

// Another X client wanting one key combination on the root window: whether the server
// grants it the grab (nobody else holds it), and whether a press then reaches it.
class KeyGrabProbe {
public:
    explicit KeyGrabProbe(const QString &display);
    ~KeyGrabProbe();
    KeyGrabProbe(const KeyGrabProbe &) = delete;
    KeyGrabProbe &operator=(const KeyGrabProbe &) = delete;

    // Grabs every key that types `keysym`, with exactly `modifiers` (an X modifier
    // mask); true when the server granted the grab.
    bool grab(xcb_keysym_t keysym, uint16_t modifiers);
    // True once a press of a grabbed key has reached this client.
    bool receivedPress();

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = XCB_NONE;
    bool m_pressed = false;
};

// Where `window`'s own area lies on the root (`root`), as the server has it now; empty
// when the server does not answer (the window is gone).
QRect rootGeometry(xcb_connection_t *connection, xcb_window_t root, xcb_window_t window);

} // namespace scryline::test
