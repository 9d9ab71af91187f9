#include "platform/X11HotKeyHub.h"

#include "base/Log.h"
#include "support/Async.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMenu>
#include <QProcess>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

// The process-wide hub on the test script's Xvfb, driven with real key presses from
// xdotool and checked against a second X client.

using namespace scryline;

namespace {

constexpr quint32 keysymE = 0x65;
constexpr quint32 keysymZ = 0x7a;
constexpr quint16 superAlt = HotKeyModifier::super | HotKeyModifier::alt;
constexpr HotKeyIdentity capture{fourCharCode("SCRY"), 1};
constexpr HotKeyIdentity overlay{fourCharCode("SCOV"), 1};
constexpr HotKeyIdentity sentinel{fourCharCode("TEST"), 9};
constexpr quint32 keysymF5 = 0xffc2;
constexpr quint32 keysymQ = 0x71;

void xdotool(const QStringList &arguments)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), arguments), 0) << arguments.join(u' ').toStdString();
}

// The first key of the current layout that carries `keysym`.
int keycodeOf(quint32 keysym)
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(connection);
    xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, keysym);
    const int keycode = codes ? codes[0] : 0;
    std::free(codes);
    xcb_key_symbols_free(symbols);
    xcb_disconnect(connection);
    return keycode;
}

// Another X client on its own connection, as another program on the desktop.
class OtherClient {
public:
    OtherClient() : m_connection(xcb_connect(nullptr, nullptr)), m_keycodeE(quint8(keycodeOf(keysymE)))
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    // Lets go before leaving, so no grab outlives the test while the server has yet
    // to notice the closed connection.
    ~OtherClient()
    {
        ungrabAll();
        xcb_disconnect(m_connection);
    }

    quint8 keycodeE() const { return m_keycodeE; }

    // The X error code of the grab, 0 when it succeeded.
    int grab(quint16 modifiers)
    {
        auto cookie = xcb_grab_key_checked(m_connection, 1, m_root, modifiers, m_keycodeE, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(xcb_request_check(m_connection, cookie), &std::free);
        return error ? error->error_code : 0;
    }

    // Whether a client holds the whole keyboard (an open popup does).
    bool keyboardIsHeld()
    {
        const auto reply = std::unique_ptr<xcb_grab_keyboard_reply_t, decltype(&std::free)>(
            xcb_grab_keyboard_reply(m_connection,
                xcb_grab_keyboard(m_connection, 0, m_root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                nullptr),
            &std::free);
        if (reply && reply->status == XCB_GRAB_STATUS_SUCCESS) {
            xcb_ungrab_keyboard(m_connection, XCB_CURRENT_TIME);
            roundTrip();
            return false;
        }
        return reply && reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
    }

    void ungrabAll()
    {
        xcb_ungrab_key(m_connection, XCB_GRAB_ANY, m_root, XCB_MOD_MASK_ANY);
        roundTrip();
    }

    bool waitForPressOfE() { return waitForKeyEventOfE(XCB_KEY_PRESS); }
    bool waitForReleaseOfE() { return waitForKeyEventOfE(XCB_KEY_RELEASE); }

    // Gives `window` the keyboard focus as a window manager does, with where the focus
    // goes should the window go (`revertTo`).
    void focus(xcb_window_t window, quint8 revertTo)
    {
        xcb_set_input_focus(m_connection, revertTo, window, XCB_CURRENT_TIME);
        roundTrip();
    }

    // The window with the keyboard focus (XCB_NONE for none, 1 for the pointer's root).
    xcb_window_t focused()
    {
        const std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> reply(
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr), &std::free);
        return reply ? reply->focus : XCB_NONE;
    }

    // Maps a window of this client and gives it the keyboard focus, as the window the
    // user works in; its key events come to this client. Returns the window.
    xcb_window_t takeFocus()
    {
        const xcb_window_t window = xcb_generate_id(m_connection);
        const quint32 values[] = {1, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE};
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_root, 600, 600, 100, 100, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        xcb_map_window(m_connection, window);
        xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        roundTrip();
        return window;
    }

private:
    void roundTrip() { std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)); }

    bool waitForKeyEventOfE(quint8 type)
    {
        return test::spinUntil([&] {
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
                const bool found = (event->response_type & 0x7f) == type
                    && reinterpret_cast<xcb_key_press_event_t *>(event)->detail == m_keycodeE;
                std::free(event);
                if (found)
                    return true;
            }
            return false;
        });
    }

    xcb_connection_t *m_connection;
    quint8 m_keycodeE;
    xcb_window_t m_root = 0;
};

class HotKeyHubTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run through the test script's Xvfb";
        m_handler = hub().installHandler([this](HotKeyIdentity identity) {
            if (identity == sentinel) {
                ++m_sentinelPresses;
                return true;
            }
            return false;
        }).token;
        m_sentinel = hub().registerHotKey(keysymZ, superAlt, sentinel).token;
        ASSERT_NE(m_sentinel, 0u);
    }

    void TearDown() override
    {
        for (quint64 token : m_handlers)
            hub().removeHandler(token);
        for (quint64 token : m_hotKeys)
            hub().unregisterHotKey(token);
        hub().unregisterHotKey(m_sentinel);
        hub().removeHandler(m_handler);
    }

    static X11HotKeyHub &hub() { return X11HotKeyHub::instance(); }

    quint64 install(GlobalHotKeyServing::Handler handler)
    {
        const auto result = hub().installHandler(std::move(handler));
        EXPECT_EQ(result.status, HotKeyStatus::ok);
        m_handlers.push_back(result.token);
        return result.token;
    }

    quint64 registerKey(quint32 keysym, quint16 modifiers, HotKeyIdentity identity)
    {
        const auto result = hub().registerHotKey(keysym, modifiers, identity);
        EXPECT_EQ(result.status, HotKeyStatus::ok);
        m_hotKeys.push_back(result.token);
        return result.token;
    }

    // Takes super+alt+e as the capture's shortcut, and counts its presses from here
    // on (the count may be set back).
    int &countShortcutPresses()
    {
        install([this](HotKeyIdentity identity) {
            m_shortcutPresses += identity == capture;
            return identity == capture;
        });
        registerKey(keysymE, superAlt, capture);
        return m_shortcutPresses;
    }

    // Presses the sentinel shortcut and waits for it: every event sent before it has
    // then been handled, so counts taken afterwards are final.
    void settle()
    {
        const int before = m_sentinelPresses;
        xdotool({QStringLiteral("key"), QStringLiteral("super+alt+z")});
        ASSERT_TRUE(test::spinUntil([&] { return m_sentinelPresses > before; }));
    }

    int m_sentinelPresses = 0;
    int m_shortcutPresses = 0;

private:
    quint64 m_handler = 0;
    quint64 m_sentinel = 0;
    std::vector<quint64> m_handlers;
    std::vector<quint64> m_hotKeys;
};

// Every combination of the two locks must reach the handler exactly once per press.
TEST_F(HotKeyHubTest, EachPressFiresOnceWhateverTheLockState)
{
    int presses = 0;
    install([&](HotKeyIdentity identity) {
        if (identity != capture)
            return false;
        ++presses;
        return true;
    });
    registerKey(keysymE, superAlt, capture);

    struct Case {
        const char *name;
        QStringList locks;
    };
    const Case cases[] = {
        {"no lock", {}},
        {"Num Lock", {QStringLiteral("Num_Lock")}},
        {"Caps Lock", {QStringLiteral("Caps_Lock")}},
        {"both locks", {QStringLiteral("Num_Lock"), QStringLiteral("Caps_Lock")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString &lock : c.locks)
            xdotool({QStringLiteral("key"), lock});
        presses = 0;
        xdotool({QStringLiteral("key"), QStringLiteral("super+alt+e"), QStringLiteral("super+alt+e")});
        settle();
        EXPECT_EQ(presses, 2);
        for (const QString &lock : c.locks)
            xdotool({QStringLiteral("key"), lock});
    }
}

TEST_F(HotKeyHubTest, HeldKeyFiresOnce)
{
    int &presses = countShortcutPresses();

    // Held well past the server's auto-repeat delay, the key sends a stream of
    // repeated presses.
    xdotool({QStringLiteral("keydown"), QStringLiteral("super+alt+e"), QStringLiteral("sleep"), QStringLiteral("1.5"),
        QStringLiteral("keyup"), QStringLiteral("super+alt+e")});
    settle();
    EXPECT_EQ(presses, 1);

    // Released, it fires again.
    xdotool({QStringLiteral("key"), QStringLiteral("super+alt+e")});
    settle();
    EXPECT_EQ(presses, 2);
}

// An open popup of ours holds the keyboard, so the server hands it every key instead
// of the root's grabs: a command combination that reaches it is still the hot key,
// fired once, while the keys the popup works with stay its own.
TEST_F(HotKeyHubTest, PopupOfOursHoldingTheKeyboardKeepsTheHotKeys)
{
    // Besides the capture's shortcut and the overlay's Escape, a function key with Shift,
    // which nothing types or moves with, and a letter with Shift, which types.
    constexpr HotKeyIdentity functionKey{fourCharCode("TEST"), 5};
    constexpr HotKeyIdentity typedKey{fourCharCode("TEST"), 6};
    int captures = 0, overlays = 0, functionKeys = 0, typedKeys = 0;
    install([&](HotKeyIdentity identity) {
        captures += identity == capture;
        overlays += identity == overlay;
        functionKeys += identity == functionKey;
        typedKeys += identity == typedKey;
        return identity == capture || identity == overlay || identity == functionKey || identity == typedKey;
    });
    registerKey(keysymE, superAlt, capture);
    registerKey(0xff1b /* Escape */, 0, overlay);
    registerKey(keysymF5, HotKeyModifier::shift, functionKey);
    registerKey(keysymQ, HotKeyModifier::shift, typedKey);

    struct Case {
        const char *name;
        QStringList keys;
        int captures;
        int overlays;
        // Whether the keys close the menu through the menu itself. (The modifiers of the
        // shortcut reach the menu as well, and a menu may close on Alt.)
        bool closesMenu;
        int functionKeys = 0;
        int typedKeys = 0;
    };
    const Case cases[] = {
        {"the shortcut", {QStringLiteral("key"), QStringLiteral("super+alt+e")}, 1, 0, false},
        {"the shortcut held", {QStringLiteral("keydown"), QStringLiteral("super+alt+e"), QStringLiteral("sleep"),
            QStringLiteral("1.5"), QStringLiteral("keyup"), QStringLiteral("super+alt+e")}, 1, 0, false},
        // The menu closes on Escape, and the overlay behind it keeps its own Escape.
        {"Escape", {QStringLiteral("key"), QStringLiteral("Escape")}, 0, 0, true},
        // Sent at once, the shortcut reaches the server while the menu still holds the
        // keyboard.
        {"Escape then the shortcut at once", {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("0"),
            QStringLiteral("Escape"), QStringLiteral("super+alt+e")}, 1, 0, true},
        {"Shift and a function key", {QStringLiteral("key"), QStringLiteral("shift+F5")}, 0, 0, false, 1, 0},
        // The menu's own: a letter with Shift is typed.
        {"Shift and a letter", {QStringLiteral("key"), QStringLiteral("shift+q")}, 0, 0, false, 0, 0},
    };
    OtherClient other;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QMenu menu;
        menu.addAction(QStringLiteral("Edit"));
        menu.addAction(QStringLiteral("Exit"));
        menu.popup(QPoint(200, 200));
        ASSERT_TRUE(test::spinUntil([&] { return menu.isVisible() && other.keyboardIsHeld(); }));
        captures = overlays = functionKeys = typedKeys = 0;

        xdotool(c.keys);
        if (c.closesMenu) {
            EXPECT_TRUE(test::spinUntil([&] { return !menu.isVisible(); }));
        }
        settle();
        EXPECT_EQ(captures, c.captures);
        EXPECT_EQ(overlays, c.overlays);
        EXPECT_EQ(functionKeys, c.functionKeys);
        EXPECT_EQ(typedKeys, c.typedKeys);
        menu.hide();
        ASSERT_TRUE(test::spinUntil([&] { return !other.keyboardIsHeld(); }));
    }
}

// The popup takes the shortcut's press and closes while the key is still down: the
// server then gives the release to the window with the focus, another program's, and
// it never reaches us. The key held on is still one press; pressed again after it came
// up, it is a new press.
TEST_F(HotKeyHubTest, PopupClosedWhileTheShortcutIsDownLeavesTheNextPressFiring)
{
    int &captures = countShortcutPresses();

    struct Case {
        const char *name;
        QStringList keysAfterTheClose; // ending with the shortcut's release
        bool releaseGoesElsewhere;     // whether the other program gets the release of E
    };
    const Case cases[] = {
        {"released at once", {QStringLiteral("keyup"), QStringLiteral("super+alt+e")}, true},
        // Held past the auto-repeat delay, the repeats come from the server after the
        // popup let go of the keyboard.
        {"held on",
            {QStringLiteral("sleep"), QStringLiteral("1.5"), QStringLiteral("keyup"), QStringLiteral("super+alt+e")}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OtherClient other;
        QMenu menu;
        menu.addAction(QStringLiteral("Edit"));
        menu.popup(QPoint(200, 200));
        ASSERT_TRUE(test::spinUntil([&] { return menu.isVisible() && other.keyboardIsHeld(); }));
        other.takeFocus();
        captures = 0;

        xdotool({QStringLiteral("keydown"), QStringLiteral("super+alt+e")});
        ASSERT_TRUE(test::spinUntil([&] { return captures == 1; }));
        menu.hide();
        ASSERT_TRUE(test::spinUntil([&] { return !other.keyboardIsHeld(); }));
        xdotool(c.keysAfterTheClose);
        if (c.releaseGoesElsewhere) {
            ASSERT_TRUE(other.waitForReleaseOfE());
        }
        settle();
        EXPECT_EQ(captures, 1);

        xdotool({QStringLiteral("key"), QStringLiteral("super+alt+e")});
        settle();
        EXPECT_EQ(captures, 2);
    }
}

// A window of ours that holds the keyboard focus goes. A window manager may have given
// it the focus without saying where the focus goes then (icewm does): the server would
// leave the focus with no window until the manager focuses another, dropping every key
// pressed meanwhile, the shortcut's too. The shortcut pressed once the window has gone
// fires all the same, here where no window manager moves the focus on; and the focus
// on another program's window stays there.
TEST_F(HotKeyHubTest, AWindowOfOursGoingWithTheFocusLeavesTheShortcutFiring)
{
    int &captures = countShortcutPresses();

    struct Case {
        const char *name;
        bool closed;      // closed, else hidden
        bool focusIsOurs; // else another program's window has the focus
    };
    const Case cases[] = {
        {"closed with the focus", true, true},
        {"hidden with the focus", false, true},
        {"hidden while another program has the focus", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OtherClient other;
        // Whatever happens, the focus follows the pointer again for the tests after.
        const std::unique_ptr<OtherClient, std::function<void(OtherClient *)>> restore(
            &other, [](OtherClient *client) { client->focus(XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT); });
        QWidget window;
        window.setGeometry(100, 100, 200, 100);
        window.show();
        ASSERT_TRUE(test::spinUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
        const xcb_window_t focus = c.focusIsOurs ? xcb_window_t(window.winId()) : other.takeFocus();
        if (c.focusIsOurs) {
            other.focus(focus, XCB_INPUT_FOCUS_NONE);
            // Known to the application, as before any key the user presses there.
            ASSERT_TRUE(test::spinUntil([&] { return QGuiApplication::focusWindow() == window.windowHandle(); }));
        }
        ASSERT_EQ(other.focused(), focus);
        captures = 0;

        if (c.closed)
            window.close();
        else
            window.hide();
        ASSERT_TRUE(test::spinUntil([&] { return !window.isVisible(); }));
        xdotool({QStringLiteral("key"), QStringLiteral("super+alt+e")});
        settle();
        EXPECT_EQ(captures, 1);
        if (!c.focusIsOurs) {
            EXPECT_EQ(other.focused(), focus);
        }
    }
}

TEST_F(HotKeyHubTest, EachOwnerGetsOnlyItsOwnPress)
{
    std::vector<HotKeyIdentity> seenByCapture, handledByCapture, handledByOverlay;
    install([&](HotKeyIdentity identity) {
        seenByCapture.push_back(identity);
        if (identity != capture)
            return false;
        handledByCapture.push_back(identity);
        return true;
    });
    install([&](HotKeyIdentity identity) {
        if (identity != overlay)
            return false;
        handledByOverlay.push_back(identity);
        return true;
    });
    registerKey(keysymE, superAlt, capture);
    registerKey(0xff1b /* Escape */, 0, overlay);

    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    settle();
    xdotool({QStringLiteral("key"), QStringLiteral("super+alt+e")});
    settle();

    // The overlay's handler, installed last, answers first and keeps its own press.
    EXPECT_EQ(handledByOverlay, std::vector<HotKeyIdentity>{overlay});
    EXPECT_EQ(handledByCapture, std::vector<HotKeyIdentity>{capture});
    EXPECT_EQ(seenByCapture, (std::vector<HotKeyIdentity>{sentinel, capture, sentinel}));
}

TEST_F(HotKeyHubTest, KeyGrabbedByAnotherClientIsUnavailableAndNothingStaysGrabbed)
{
    OtherClient other;
    ASSERT_NE(other.keycodeE(), 0);
    // The other client holds only the Num Lock variant, so the refusal comes after
    // the hub already holds the plain one.
    ASSERT_EQ(other.grab(superAlt | XCB_MOD_MASK_2), 0);

    const auto result = hub().registerHotKey(keysymE, superAlt, capture);
    EXPECT_EQ(result.status, XCB_ACCESS);
    EXPECT_EQ(result.token, 0u);

    other.ungrabAll();
    OtherClient third;
    for (int locks : {0, int(XCB_MOD_MASK_LOCK), int(XCB_MOD_MASK_2), XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2})
        EXPECT_EQ(third.grab(quint16(superAlt | locks)), 0) << "lock variant " << locks << " left grabbed";
}

TEST_F(HotKeyHubTest, UnregisteredKeyReachesOtherClientsAgain)
{
    const quint64 token = registerKey(keysymE, superAlt, capture);
    OtherClient other;
    EXPECT_EQ(other.grab(superAlt), XCB_ACCESS);

    hub().unregisterHotKey(token);
    ASSERT_EQ(other.grab(superAlt), 0);
    xdotool({QStringLiteral("key"), QStringLiteral("super+alt+e")});
    EXPECT_TRUE(other.waitForPressOfE());
}

TEST_F(HotKeyHubTest, RefusedRegistrations)
{
    registerKey(keysymE, superAlt, capture);
    struct Case {
        const char *name;
        quint32 keysym;
        qint32 status;
    };
    const Case cases[] = {
        {"the same combination twice", keysymE, HotKeyStatus::alreadyRegistered},
        {"a symbol on no key", 0x1002a3f /* a Unicode keysym absent from the layout */, HotKeyStatus::keyNotOnKeyboard},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = hub().registerHotKey(c.keysym, superAlt, overlay);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.token, 0u);
    }
}

// After the layout moves the symbol to another key, that key is the shortcut.
TEST_F(HotKeyHubTest, KeyboardMappingChangeMovesTheGrab)
{
    int &presses = countShortcutPresses();

    const int keyE = keycodeOf(keysymE);
    const int keyX = keycodeOf(0x78);
    ASSERT_NE(keyE, 0);
    ASSERT_NE(keyX, 0);
    const auto map = [](int eKey, int xKey) {
        EXPECT_EQ(QProcess::execute(QStringLiteral("xmodmap"),
                      {QStringLiteral("-e"), QStringLiteral("keycode %1 = e E").arg(eKey), QStringLiteral("-e"),
                          QStringLiteral("keycode %1 = x X").arg(xKey)}),
            0);
    };
    map(keyX, keyE);
    const std::unique_ptr<void, std::function<void(void *)>> restore(this, [&](void *) {
        map(keyE, keyX);
        settle();
    });
    settle();

    xdotool({QStringLiteral("key"), QStringLiteral("super+alt+e")});
    settle();
    EXPECT_EQ(presses, 1);
    ASSERT_EQ(keycodeOf(keysymE), keyX);
}

TEST_F(HotKeyHubTest, ThrowingHandlerDropsThePress)
{
    int reachedOlderHandler = 0;
    install([&](HotKeyIdentity identity) {
        reachedOlderHandler += identity == capture;
        return identity == capture;
    });
    install([](HotKeyIdentity identity) -> bool {
        if (identity == capture)
            throw std::runtime_error("handler failure");
        return false;
    });
    registerKey(keysymE, superAlt, capture);
    LogRecorder recorder;

    xdotool({QStringLiteral("key"), QStringLiteral("super+alt+e")});
    settle();
    EXPECT_EQ(reachedOlderHandler, 0);
    EXPECT_EQ(recorder.messages(QStringLiteral("trigger")),
        QStringList{QStringLiteral("Hot-key handler failed; the press was dropped")});
}

TEST_F(HotKeyHubTest, RemovedHandlerIsNoLongerCalled)
{
    int presses = 0;
    const quint64 handler = install([&](HotKeyIdentity) {
        ++presses;
        return true;
    });
    registerKey(keysymE, superAlt, capture);
    hub().removeHandler(handler);
    xdotool({QStringLiteral("key"), QStringLiteral("super+alt+e")});
    settle();
    EXPECT_EQ(presses, 0);
}

} // namespace
