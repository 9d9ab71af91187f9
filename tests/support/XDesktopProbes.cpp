/*
 * Talks to the X server over xcb to play other desktop clients and to measure windows. The two
 * classes each open a connection in the constructor and close it in the destructor, so what they
 * own or grab on the server ends with them. Events are taken without blocking: the selection owner
 * drains its queue from a socket notifier and when its count is asked for, the key probe only when
 * asked whether a press came. Replies, errors and events from xcb are heap blocks that the code
 * here frees.
 */
#include "support/XDesktopProbes.h"

#include <QSocketNotifier>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace scryline::test {

namespace {

// Creates the atom if the server has none of that name (only_if_exists is 0), and waits for the
// reply; XCB_NONE when no reply comes.
xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return atom;
}

} // namespace

ClipboardManagerStandIn::ClipboardManagerStandIn(const QString &display)
{
    m_connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    // xcb_connect returns an object even on failure, so the destructor can disconnect it either
    // way.
    if (xcb_connection_has_error(m_connection))
        return;
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    // An unmapped input-only window, there just to own the selection and be the address of
    // requests.
    m_window = xcb_generate_id(m_connection);
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    m_manager = internAtom(m_connection, "CLIPBOARD_MANAGER");
    m_saveTargets = internAtom(m_connection, "SAVE_TARGETS");
    xcb_set_selection_owner(m_connection, m_window, m_manager, XCB_CURRENT_TIME);
    // Setting an owner brings no reply, so the server is asked who holds the selection now.
    xcb_get_selection_owner_reply_t *owner =
        xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, m_manager), nullptr);
    m_running = owner && owner->owner == m_window;
    std::free(owner);
    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { answerPending(); });
    // Events that xcb read while waiting for the replies above sit in its queue and no longer make
    // the socket readable, so the notifier would not fire for them.
    answerPending();
}

ClipboardManagerStandIn::~ClipboardManagerStandIn()
{
    // The notifier goes first, while the descriptor it watches is still open.
    m_notifier.reset();
    xcb_disconnect(m_connection);
}

int ClipboardManagerStandIn::saveRequests()
{
    answerPending();
    return m_saveRequests;
}

void ClipboardManagerStandIn::answerPending()
{
    if (!m_connection || xcb_connection_has_error(m_connection))
        return;
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
        // The top bit only marks events sent by another client, so it is masked off.
        if ((event->response_type & 0x7f) == XCB_SELECTION_REQUEST) {
            const auto *request = reinterpret_cast<const xcb_selection_request_event_t *>(event);
            if (request->selection == m_manager && request->target == m_saveTargets)
                ++m_saveRequests;
            // Refused: no property, so the application goes on quitting at once.
            xcb_selection_notify_event_t refusal{};
            refusal.response_type = XCB_SELECTION_NOTIFY;
            refusal.time = request->time;
            refusal.requestor = request->requestor;
            refusal.selection = request->selection;
            refusal.target = request->target;
            refusal.property = XCB_NONE;
            // With an empty event mask the server delivers to the client that created the
            // requestor window.
            xcb_send_event(m_connection, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT,
                reinterpret_cast<const char *>(&refusal));
            xcb_flush(m_connection);
        }
        std::free(event);
    }
}

KeyGrabProbe::KeyGrabProbe(const QString &display)
{
    m_connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    if (!xcb_connection_has_error(m_connection))
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
}

KeyGrabProbe::~KeyGrabProbe()
{
    xcb_disconnect(m_connection);
}

bool KeyGrabProbe::grab(xcb_keysym_t keysym, uint16_t modifiers)
{
    if (xcb_connection_has_error(m_connection))
        return false;
    const xcb_setup_t *setup = xcb_get_setup(m_connection);
    // Both ends count: keycodes 8 to 255 make 248.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t *mapping = xcb_get_keyboard_mapping_reply(
        m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, uint8_t(count)), nullptr);
    if (!mapping)
        return false;
    std::vector<xcb_keycode_t> keycodes;
    const xcb_keysym_t *symbols = xcb_get_keyboard_mapping_keysyms(mapping);
    for (int index = 0; index < count; ++index) {
        for (int column = 0; column < mapping->keysyms_per_keycode; ++column) {
            // The table is flat, one row per keycode: with 7 keysyms each, index 2 and column 1 is
            // entry 15. The break lists a keycode once even if several columns match.
            if (symbols[index * mapping->keysyms_per_keycode + column] == keysym) {
                keycodes.push_back(xcb_keycode_t(setup->min_keycode + index));
                break;
            }
        }
    }
    std::free(mapping);
    // A keysym that no key types counts as refused.
    bool granted = !keycodes.empty();
    for (const xcb_keycode_t keycode : keycodes) {
        // Waits for the server's verdict; null means granted. A refusal doesn't stop the loop, and
        // grabs already granted stay.
        xcb_generic_error_t *error = xcb_request_check(m_connection,
            xcb_grab_key_checked(m_connection, 1, m_root, modifiers, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        granted = granted && !error;
        std::free(error);
    }
    return granted;
}

bool KeyGrabProbe::receivedPress()
{
    if (xcb_connection_has_error(m_connection))
        return false;
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
        if ((event->response_type & 0x7f) == XCB_KEY_PRESS)
            m_pressed = true;
        std::free(event);
    }
    return m_pressed;
}

QRect rootGeometry(xcb_connection_t *connection, xcb_window_t root, xcb_window_t window)
{
    xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    xcb_translate_coordinates_reply_t *origin = xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, window, root, 0, 0), nullptr);
    QRect rect;
    // The geometry's own position is relative to the parent, so the origin comes from translating
    // the window's (0, 0) to the root.
    if (geometry && origin)
        rect = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    std::free(geometry);
    std::free(origin);
    return rect;
}

} // namespace scryline::test
