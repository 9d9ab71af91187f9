#pragma once

#include <QtGlobal>

#include <functional>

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

} // namespace scryline
