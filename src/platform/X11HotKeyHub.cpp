#include "platform/X11HotKeyHub.h"

#include "base/Log.h"
#include "platform/X11KeyboardFocus.h"
#include "platform/X11Support.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
// xkb.h names a struct member `explicit`, a C++ keyword. (Clang warns about any
// macro named like a keyword; this one is meant.)
#ifdef __clang__
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wkeyword-macro"
#endif
#define explicit xkbExplicit
#include <xcb/xkb.h>
#undef explicit
#ifdef __clang__
#pragma clang diagnostic pop
#endif

#include <algorithm>
#include <cstdlib>
#include <exception>

namespace scryline {

namespace {

// A grab matches the modifier state exactly, so each key is grabbed once for every
// combination of the two locks that change the state without meaning anything here.
constexpr quint16 lockVariants[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

// The modifiers that tell one combination from another: everything but Caps Lock,
// Num Lock (Mod2), the pointer buttons and the keyboard group.
constexpr quint16 significantModifiers = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_3
    | XCB_MOD_MASK_4 | XCB_MOD_MASK_5;

// The modifiers that make a combination a command rather than a key a window types or
// navigates with: Control, Alt (Mod1) and Super (Mod4), and the rarely bound Mod3 and
// Mod5.
constexpr quint16 commandModifiers = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_3 | XCB_MOD_MASK_4
    | XCB_MOD_MASK_5;

// Whether a combination is a command rather than a key a window types or navigates
// with: one with a command modifier, or a function key, which types and moves nothing
// whatever the modifiers held with it (Shift+F5 is as much a command as Ctrl+F5).
bool isCommand(quint32 keysym, quint16 modifiers)
{
    return (modifiers & commandModifiers) != 0 || (keysym >= XK_F1 && keysym <= XK_F35);
}

// How often the server is asked about a key whose release may go to another client,
// while such a key is down: far more often than a hand lets go of a key and presses it
// again.
constexpr int releaseCheckIntervalMs = 20;

xcb_window_t rootOfDefaultScreen(xcb_connection_t *connection)
{
    const xcb_screen_t *screen = x11Screen(connection, x11DefaultScreenNumber());
    return screen ? screen->root : xcb_window_t(XCB_WINDOW_NONE);
}

// Returns once the server has handled every request sent before: released keys are
// then free for other clients the moment the caller goes on.
void roundTrip(xcb_connection_t *connection)
{
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

} // namespace

X11HotKeyHub &X11HotKeyHub::instance()
{
    static X11HotKeyHub hub;
    return hub;
}

X11HotKeyHub::X11HotKeyHub()
{
    connectToDisplay();
}

bool X11HotKeyHub::connectToDisplay()
{
    // A hub made before the application has its X connection takes it on first use;
    // one released with the application stays without.
    if (m_connection)
        return true;
    if (m_released)
        return false;
    m_connection = x11ToolkitConnection();
    if (!m_connection)
        return false;
    m_root = rootOfDefaultScreen(m_connection);
    m_symbols = xcb_key_symbols_alloc(m_connection);

    const xcb_query_extension_reply_t *xkb = xcb_get_extension_data(m_connection, &xcb_xkb_id);
    if (xkb && xkb->present) {
        m_xkbFirstEvent = xkb->first_event;
        // With detectable auto-repeat a held key sends repeated presses without
        // releases in between, which is what lets a held shortcut fire only once.
        const auto cookie = xcb_xkb_per_client_flags(m_connection, XCB_XKB_ID_USE_CORE_KBD,
            XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0);
        xcb_generic_error_t *error = nullptr;
        std::free(xcb_xkb_per_client_flags_reply(m_connection, cookie, &error));
        std::free(error);
    }
    QCoreApplication::instance()->installNativeEventFilter(this);
    // A press made while one of our windows goes with the focus would otherwise reach
    // no grab under some window managers.
    x11HandOnTheFocusOnEveryHide();
    // Post routines run while the application's X connection is still open.
    qAddPostRoutine([] { X11HotKeyHub::instance().release(); });
    return true;
}

X11HotKeyHub::~X11HotKeyHub()
{
    release();
}

void X11HotKeyHub::release()
{
    if (!m_connection)
        return;
    m_released = true;
    for (const Registration &registration : m_registrations)
        ungrab(registration.keycodes, registration.modifiers);
    roundTrip(m_connection);
    m_registrations.clear();
    m_handlers.clear();
    delete m_releaseCheck;
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
    xcb_key_symbols_free(m_symbols);
    m_symbols = nullptr;
    m_connection = nullptr;
}

GlobalHotKeyServing::Result X11HotKeyHub::installHandler(Handler handler)
{
    if (!connectToDisplay())
        return {HotKeyStatus::noDisplayConnection, 0};
    const quint64 token = m_nextToken++;
    m_handlers.emplace_back(token, std::move(handler));
    return {HotKeyStatus::ok, token};
}

void X11HotKeyHub::removeHandler(quint64 token)
{
    std::erase_if(m_handlers, [token](const auto &entry) { return entry.first == token; });
}

GlobalHotKeyServing::Result X11HotKeyHub::registerHotKey(quint32 keysym, quint16 modifiers, HotKeyIdentity identity)
{
    if (!connectToDisplay())
        return {HotKeyStatus::noDisplayConnection, 0};
    std::vector<quint8> keycodes = keycodesFor(keysym);
    if (keycodes.empty())
        return {HotKeyStatus::keyNotOnKeyboard, 0};
    // The server lets a client grab its own combination twice and drops both grabs
    // on the first ungrab; refuse the second registration instead.
    for (const Registration &existing : m_registrations) {
        const bool sharesKey = std::ranges::any_of(keycodes, [&](quint8 keycode) {
            return std::ranges::find(existing.keycodes, keycode) != existing.keycodes.end();
        });
        if (sharesKey && existing.modifiers == modifiers)
            return {HotKeyStatus::alreadyRegistered, 0};
    }
    if (const qint32 status = grab(keycodes, modifiers); status != HotKeyStatus::ok)
        return {status, 0};
    const quint64 token = m_nextToken++;
    m_registrations.push_back({token, keysym, modifiers, identity, std::move(keycodes), false});
    return {HotKeyStatus::ok, token};
}

void X11HotKeyHub::unregisterHotKey(quint64 token)
{
    const auto it = std::ranges::find(m_registrations, token, &Registration::token);
    if (it == m_registrations.end())
        return;
    if (m_connection) {
        ungrab(it->keycodes, it->modifiers);
        roundTrip(m_connection);
    }
    m_registrations.erase(it);
}

std::vector<quint8> X11HotKeyHub::keycodesFor(quint32 keysym) const
{
    std::vector<quint8> keycodes;
    if (!m_symbols)
        return keycodes;
    xcb_keycode_t *found = xcb_key_symbols_get_keycode(m_symbols, keysym);
    for (xcb_keycode_t *code = found; code && *code != XCB_NO_SYMBOL; ++code) {
        if (std::ranges::find(keycodes, *code) == keycodes.end())
            keycodes.push_back(*code);
    }
    std::free(found);
    return keycodes;
}

qint32 X11HotKeyHub::grab(const std::vector<quint8> &keycodes, quint16 modifiers)
{
    std::vector<xcb_void_cookie_t> cookies;
    for (quint8 keycode : keycodes) {
        for (quint16 locks : lockVariants) {
            cookies.push_back(xcb_grab_key_checked(m_connection, 0, m_root, quint16(modifiers | locks), keycode,
                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
    }
    qint32 status = HotKeyStatus::ok;
    for (const xcb_void_cookie_t &cookie : cookies) {
        if (xcb_generic_error_t *error = xcb_request_check(m_connection, cookie)) {
            if (status == HotKeyStatus::ok)
                status = error->error_code;
            std::free(error);
        }
    }
    // Ungrabbing only ever releases this client's own grabs, so undoing every
    // variant leaves whatever another client holds untouched.
    if (status != HotKeyStatus::ok) {
        ungrab(keycodes, modifiers);
        roundTrip(m_connection);
    }
    return status;
}

void X11HotKeyHub::ungrab(const std::vector<quint8> &keycodes, quint16 modifiers)
{
    for (quint8 keycode : keycodes) {
        for (quint16 locks : lockVariants)
            xcb_ungrab_key(m_connection, keycode, m_root, quint16(modifiers | locks));
    }
}

void X11HotKeyHub::regrabAll()
{
    for (Registration &registration : m_registrations)
        ungrab(registration.keycodes, registration.modifiers);
    xcb_key_symbols_free(m_symbols);
    m_symbols = xcb_key_symbols_alloc(m_connection);
    for (Registration &registration : m_registrations) {
        registration.down = false;
        registration.releaseMayBeUnseen = false;
        registration.seenUpAtRequest.reset();
        registration.keycodes = keycodesFor(registration.keysym);
        const qint32 status = registration.keycodes.empty() ? HotKeyStatus::keyNotOnKeyboard
                                                            : grab(registration.keycodes, registration.modifiers);
        if (status != HotKeyStatus::ok) {
            registration.keycodes.clear();
            logError(ScrylineLog::trigger(),
                QStringLiteral("Hot key could not be grabbed again after a keyboard mapping change; status=%1").arg(status));
        }
    }
    xcb_flush(m_connection);
}

bool X11HotKeyHub::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (!m_connection || eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    const quint8 type = event->response_type & 0x7f;
    switch (type) {
    case XCB_KEY_PRESS: {
        // Every key event on this connection is for the root's grabs or for a window of
        // ours. While a popup of ours holds the keyboard (a menu, the popover), the
        // server gives it every key instead of the root's grab: a registered
        // combination that reaches it is still ours. One press reaches one window,
        // so it is dispatched once either way.
        const auto *key = reinterpret_cast<const xcb_key_press_event_t *>(event);
        return handlePress(key->detail, key->state, key->event == m_root ? PressAt::root : PressAt::ourWindow,
            event->full_sequence);
    }
    case XCB_KEY_RELEASE: {
        // Wherever the press went, its release ends the hold.
        const auto *key = reinterpret_cast<const xcb_key_release_event_t *>(event);
        handleRelease(key->detail);
        return false;
    }
    case XCB_MAPPING_NOTIFY:
        if (reinterpret_cast<const xcb_mapping_notify_event_t *>(event)->request == XCB_MAPPING_KEYBOARD)
            regrabAll();
        return false;
    default:
        if (m_xkbFirstEvent != 0 && type == m_xkbFirstEvent) {
            const quint8 xkbType = reinterpret_cast<const quint8 *>(event)[1];
            if (xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY || xkbType == XCB_XKB_MAP_NOTIFY)
                regrabAll();
        }
        return false;
    }
}

bool X11HotKeyHub::handlePress(quint8 keycode, quint16 state, PressAt at, quint32 sequence)
{
    // A press may come before the next check does: settle what the server knows first.
    if (m_releaseCheck && m_releaseCheck->isActive())
        checkUnseenReleases();
    const quint16 modifiers = state & significantModifiers;
    const auto it = std::ranges::find_if(m_registrations, [&](const Registration &registration) {
        return registration.modifiers == modifiers
            && std::ranges::find(registration.keycodes, keycode) != registration.keycodes.end();
    });
    if (it == m_registrations.end())
        return false;
    // A key that is no command (Escape, a letter, either with Shift) is one our window
    // acts on itself: the open menu closes on Escape rather than the overlay behind it.
    if (at == PressAt::ourWindow && !isCommand(it->keysym, modifiers))
        return false;
    if (it->seenUpAtRequest) {
        // Signed distance: sequence numbers wrap.
        if (qint32(sequence - *it->seenUpAtRequest) < 0)
            return true; // auto-repeat sent before the key was found up, handled late
        it->seenUpAtRequest.reset();
    }
    if (it->down)
        return true; // auto-repeat of a held shortcut
    it->down = true;
    it->releaseMayBeUnseen = at == PressAt::ourWindow;
    if (it->releaseMayBeUnseen) {
        if (!m_releaseCheck) {
            m_releaseCheck = new QTimer(QCoreApplication::instance());
            m_releaseCheck->setInterval(releaseCheckIntervalMs);
            m_releaseCheck->callOnTimeout([this] { checkUnseenReleases(); });
        }
        m_releaseCheck->start();
    }
    const HotKeyIdentity identity = it->identity;

    // Handlers may install or remove handlers and hot keys while they run: walk a
    // snapshot of the tokens and skip any that are gone by their turn.
    std::vector<quint64> tokens;
    for (auto entry = m_handlers.rbegin(); entry != m_handlers.rend(); ++entry)
        tokens.push_back(entry->first);
    for (quint64 token : tokens) {
        const auto handler = std::ranges::find(m_handlers, token, [](const auto &entry) { return entry.first; });
        if (handler == m_handlers.end())
            continue;
        const Handler call = handler->second;
        try {
            if (call(identity))
                return true;
        } catch (...) {
            logError(ScrylineLog::trigger(), QStringLiteral("Hot-key handler failed; the press was dropped"));
            return true;
        }
    }
    return false;
}

void X11HotKeyHub::handleRelease(quint8 keycode)
{
    for (Registration &registration : m_registrations) {
        if (std::ranges::find(registration.keycodes, keycode) != registration.keycodes.end()) {
            registration.down = false;
            registration.releaseMayBeUnseen = false;
        }
    }
}

void X11HotKeyHub::checkUnseenReleases()
{
    const xcb_query_keymap_cookie_t cookie = xcb_query_keymap(m_connection);
    xcb_query_keymap_reply_t *keymap = xcb_query_keymap_reply(m_connection, cookie, nullptr);
    bool stillDown = false;
    for (Registration &registration : m_registrations) {
        if (!registration.releaseMayBeUnseen)
            continue;
        // Without an answer (the connection is failing) the key counts as up: better a
        // repeat taken for a press than a later press lost.
        const bool down = keymap && std::ranges::any_of(registration.keycodes, [&](quint8 keycode) {
            return (keymap->keys[keycode / 8] & (1u << (keycode % 8))) != 0;
        });
        if (down) {
            stillDown = true;
            continue;
        }
        registration.down = false;
        registration.releaseMayBeUnseen = false;
        registration.seenUpAtRequest = cookie.sequence;
    }
    std::free(keymap);
    if (!stillDown)
        m_releaseCheck->stop();
}

} // namespace scryline
