#pragma once

#include <QAbstractNativeEventFilter>
#include <QtGlobal>

#include <functional>
#include <vector>

struct xcb_connection_t;
struct _XCBKeySymbols;

namespace scryline {

// Four ASCII characters packed into 32 bits, the first one in the most significant
// byte: the signature that tells one owner's hot keys from another's.
constexpr quint32 fourCharCode(const char (&code)[5])
{
    return (quint32(quint8(code[0])) << 24) | (quint32(quint8(code[1])) << 16) | (quint32(quint8(code[2])) << 8)
        | quint32(quint8(code[3]));
}

// Who a registered hot key belongs to: the owner's signature and its own number.
struct HotKeyIdentity {
    quint32 signature = 0;
    quint32 id = 0;
    bool operator==(const HotKeyIdentity &) const = default;
};

// X modifier bits a global hot key is registered with.
namespace HotKeyModifier {
inline constexpr quint16 shift = 0x0001;   // Shift
inline constexpr quint16 control = 0x0004; // Control
inline constexpr quint16 alt = 0x0008;     // Mod1
inline constexpr quint16 super = 0x0040;   // Mod4
} // namespace HotKeyModifier

// Outcome of installing a handler or registering a hot key: 0 on success, the X
// protocol error code when the server refused a grab (10, BadAccess, when another
// client holds the key), or one of the negative codes below.
namespace HotKeyStatus {
inline constexpr qint32 ok = 0;
inline constexpr qint32 noDisplayConnection = -1; // not running on an X11 display
inline constexpr qint32 keyNotOnKeyboard = -2;    // no key of the current layout carries the symbol
inline constexpr qint32 alreadyRegistered = -3;   // this process already registered that key combination
} // namespace HotKeyStatus

// System-wide keyboard shortcuts shared by every part of the program. Handlers are
// offered each press of a registered hot key, the most recently installed first,
// until one returns true; a handler returns false for every press that is not its
// own so the next one gets it. Main thread only.
class GlobalHotKeyServing {
public:
    using Handler = std::function<bool(HotKeyIdentity)>;

    // A token of 0 means nothing was installed or registered.
    struct Result {
        qint32 status = HotKeyStatus::ok;
        quint64 token = 0;
    };

    virtual ~GlobalHotKeyServing() = default;

    virtual Result installHandler(Handler handler) = 0;
    // Unknown tokens are ignored.
    virtual void removeHandler(quint64 token) = 0;

    // Registers the key carrying `keysym` with exactly `modifiers` (HotKeyModifier
    // bits), whatever the state of Caps Lock and Num Lock. On failure nothing stays
    // registered.
    virtual Result registerHotKey(quint32 keysym, quint16 modifiers, HotKeyIdentity identity) = 0;
    // Unknown tokens are ignored.
    virtual void unregisterHotKey(quint64 token) = 0;
};

// The process's hot keys on Qt's own X connection: passive key grabs on the root
// window, read back through a native event filter.
class X11HotKeyHub final : public GlobalHotKeyServing, private QAbstractNativeEventFilter {
public:
    // The one hub of the process. Its grabs are released when the application object
    // goes; afterwards every call reports noDisplayConnection.
    static X11HotKeyHub &instance();

    ~X11HotKeyHub() override;
    X11HotKeyHub(const X11HotKeyHub &) = delete;
    X11HotKeyHub &operator=(const X11HotKeyHub &) = delete;

    Result installHandler(Handler handler) override;
    void removeHandler(quint64 token) override;
    Result registerHotKey(quint32 keysym, quint16 modifiers, HotKeyIdentity identity) override;
    void unregisterHotKey(quint64 token) override;

private:
    struct Registration {
        quint64 token = 0;
        quint32 keysym = 0;
        quint16 modifiers = 0;
        HotKeyIdentity identity;
        std::vector<quint8> keycodes; // the grabbed keys; empty while none carries the symbol
        bool down = false;            // pressed and not yet released: later presses are auto-repeat
    };

    X11HotKeyHub();

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;
    bool handlePress(quint8 keycode, quint16 state);
    void handleRelease(quint8 keycode);
    void regrabAll();
    std::vector<quint8> keycodesFor(quint32 keysym) const;
    qint32 grab(const std::vector<quint8> &keycodes, quint16 modifiers);
    void ungrab(const std::vector<quint8> &keycodes, quint16 modifiers);
    void release();

    xcb_connection_t *m_connection = nullptr;
    quint32 m_root = 0;
    _XCBKeySymbols *m_symbols = nullptr;
    quint8 m_xkbFirstEvent = 0;
    quint64 m_nextToken = 1;
    std::vector<std::pair<quint64, Handler>> m_handlers;
    std::vector<Registration> m_registrations;
};

} // namespace scryline
