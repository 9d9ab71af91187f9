#pragma once

#include "capture/GlobalHotKeyServing.h"

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QtGlobal>

#include <functional>
#include <optional>
#include <vector>

class QTimer;

struct xcb_connection_t;
struct _XCBKeySymbols;

namespace scryline {

// The process's hot keys on Qt's own X connection: passive key grabs on the root
// window, read back through a native event filter, together with the presses of a
// registered command combination that a popup of ours takes while it holds the
// keyboard.
class X11HotKeyHub final : public GlobalHotKeyServing, private QAbstractNativeEventFilter {
public:
    // The one hub of the process. It takes the application's X connection when made,
    // or on first use when made before the application. Its grabs are released when
    // the application object goes; afterwards every call reports
    // noDisplayConnection.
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
        // Pressed at a window of ours that holds the keyboard. Should the window let go
        // of the keyboard before the key comes up, the server hands the release to the
        // window with the focus then, never to us; so until a release arrives, the
        // server is asked whether the key is still down.
        bool releaseMayBeUnseen = false;
        // The request at which the server last found the key up after a release we did
        // not see. A press it sent before that request still belongs to the hold that
        // ended; one sent after it is a new press.
        std::optional<quint32> seenUpAtRequest;
    };

    X11HotKeyHub();

    // Takes the application's X connection unless the hub has it or was released;
    // whether it has it now.
    bool connectToDisplay();
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;
    // Where a press was delivered: to the root's grab, or to a window of ours that holds
    // the keyboard.
    enum class PressAt { root, ourWindow };
    // `sequence` is the event's full sequence number: the last request the server had
    // handled when it sent the press.
    bool handlePress(quint8 keycode, quint16 state, PressAt at, quint32 sequence);
    void handleRelease(quint8 keycode);
    // Asks the server which keys are down, and ends every hold whose key is up.
    void checkUnseenReleases();
    void regrabAll();
    std::vector<quint8> keycodesFor(quint32 keysym) const;
    qint32 grab(const std::vector<quint8> &keycodes, quint16 modifiers);
    void ungrab(const std::vector<quint8> &keycodes, quint16 modifiers);
    void release();

    xcb_connection_t *m_connection = nullptr;
    bool m_released = false;
    quint32 m_root = 0;
    _XCBKeySymbols *m_symbols = nullptr;
    quint8 m_xkbFirstEvent = 0;
    quint64 m_nextToken = 1;
    std::vector<std::pair<quint64, Handler>> m_handlers;
    std::vector<Registration> m_registrations;
    // Runs checkUnseenReleases while a hold may end out of our sight.
    QPointer<QTimer> m_releaseCheck;
};

} // namespace scryline
