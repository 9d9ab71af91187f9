#pragma once

#include "model/HotKey.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace scryline {

class KeyboardLayoutReading;
class EventSoundPlaying;

// What a key press means to the recorder.
struct HotKeyPressVerdict {
    enum class Kind {
        record,  // a usable shortcut: `hotKey` holds it
        refuse,  // not usable: the message and the bell, recording goes on
        cancel,  // Escape: recording ends, nothing is written
        ignore,  // a modifier key on its own: nothing happens yet
    };
    Kind kind = Kind::ignore;
    HotKey hotKey;

    bool operator==(const HotKeyPressVerdict &) const = default;
};

// Records the global capture shortcut from the keyboard. While recording, an
// application-wide event filter takes every key press (and the shortcut check that
// comes before it, so no menu or window shortcut fires) and turns the first usable
// one into a HotKey. The modifiers come from the X state of the press; the key is
// the symbol the layout prints on it, so Shift+1 records the key 1, and any letter or
// number is taken (Ctrl+é records Ctrl+É) whose shortcut, stored and read back, still
// names that key: whether the desktop can take the shortcut is decided where it is
// registered. Main thread only.
class HotKeyRecorder : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)

public:
    static constexpr char invalidMessage[] = "Use at least one modifier and one letter or number.";

    struct Services {
        std::shared_ptr<const KeyboardLayoutReading> keyboard;
        std::shared_ptr<EventSoundPlaying> bell;
        // Told true when recording starts and false when it ends, to release
        // Scryline's own capture shortcut meanwhile. May be empty.
        std::function<void(bool recording)> suspendCaptureShortcut;
    };

    explicit HotKeyRecorder(Services services, QObject *parent = nullptr);
    // Ends a recording still running: the filter goes and the shortcut comes back.
    ~HotKeyRecorder() override;

    bool isRecording() const { return m_recording; }

    // Starts (or restarts) a recording.
    void begin(std::function<void(const HotKey &)> onCapture, std::function<void(const QString &)> onInvalid);
    // Stops recording; notifies observers also when nothing was running.
    void cancel();

    // The meaning of a press of the key whose unshifted symbol is `keysym` (0 when
    // the layout has none) with the X modifier state `state`. Shift, Control, Alt
    // (Mod1) and Super (Mod4) count; Caps Lock, Num Lock (Mod2) and keypad keys do
    // not; AltGr (Mod5) makes a press unusable, since the shortcut could not
    // express it.
    static HotKeyPressVerdict classify(quint32 keysym, quint32 state);

signals:
    void isRecordingChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setRecording(bool recording);

    Services m_services;
    bool m_recording = false;
    std::function<void(const HotKey &)> m_onCapture;
    std::function<void(const QString &)> m_onInvalid;
};

} // namespace scryline
