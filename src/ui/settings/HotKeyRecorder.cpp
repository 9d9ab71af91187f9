#include "ui/settings/HotKeyRecorder.h"

#include "base/Log.h"
#include "ui/settings/KeyboardLayoutReading.h"
#include "model/EventSoundPlaying.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>

#include <algorithm>
#include <iterator>

namespace scryline {

namespace {

// X modifier bits of a key event's state.
constexpr quint32 shiftMask = 0x0001;
constexpr quint32 controlMask = 0x0004;
constexpr quint32 mod1Mask = 0x0008; // Alt
constexpr quint32 mod4Mask = 0x0040; // Super
constexpr quint32 mod5Mask = 0x0080; // AltGr (ISO Level 3)

constexpr quint32 escapeKeysym = 0xff1b;

bool isModifierKeysym(quint32 keysym)
{
    // Shift_L … Hyper_R, the ISO level and group shifts, Mode_switch and Num_Lock.
    return (keysym >= 0xffe1 && keysym <= 0xffee) || (keysym >= 0xfe01 && keysym <= 0xfe13) || keysym == 0xff7e
        || keysym == 0xff7f;
}

struct KeysymCharacter {
    quint32 keysym;
    char32_t character;
};

// The older symbols of scripts other than Latin-1, sorted by symbol (generated from
// the X headers).
constexpr KeysymCharacter olderKeysyms[] = {
#include "ui/settings/KeysymCharacters.inc"
};

// The character a key symbol prints; empty for a key that prints none.
QString keysymText(quint32 keysym)
{
    char32_t character = 0;
    if ((keysym >= 0x20 && keysym <= 0x7e) || (keysym >= 0xa0 && keysym <= 0xff)) {
        character = keysym; // Latin-1
    } else if (keysym >= 0x1000100 && keysym <= 0x110ffff) {
        character = keysym - 0x1000000;
    } else {
        const auto found = std::lower_bound(std::begin(olderKeysyms), std::end(olderKeysyms), keysym,
                                            [](const KeysymCharacter &entry, quint32 value) { return entry.keysym < value; });
        if (found != std::end(olderKeysyms) && found->keysym == keysym)
            character = found->character;
    }
    if (character == 0)
        return {};
    return QString::fromUcs4(&character, 1);
}

// The key of a shortcut for a key that prints `keysym`, in the form the shortcut is
// stored and read back in (HotKey::normalizedKey): é gives É; ß, which upper-cases
// to SS, gives none. The shortcut is registered on the key that prints that form's
// lower case, so a character that upper-casing or composing turns into another
// key's gives none too: Turkish dotless ı upper-cases to the I of the i key, long ſ
// to S, the Kelvin sign composes to K, a compatibility ideograph to its unified twin.
// Whether the desktop can take the key as a shortcut is decided where it is
// registered.
QString shortcutKey(quint32 keysym)
{
    const QString character = keysymText(keysym);
    const std::optional<QString> key = HotKey::normalizedKey(character);
    if (!key || key->toLower() != character)
        return {};
    return *key;
}

} // namespace

HotKeyRecorder::HotKeyRecorder(Services services, QObject *parent) : QObject(parent), m_services(std::move(services)) {}

HotKeyRecorder::~HotKeyRecorder()
{
    if (m_recording) {
        qApp->removeEventFilter(this);
        m_recording = false;
        if (m_services.suspendCaptureShortcut)
            m_services.suspendCaptureShortcut(false);
    }
}

HotKeyPressVerdict HotKeyRecorder::classify(quint32 keysym, quint32 state)
{
    using Kind = HotKeyPressVerdict::Kind;
    if (keysym == escapeKeysym)
        return {Kind::cancel, {}};
    if (isModifierKeysym(keysym))
        return {Kind::ignore, {}};
    const QString key = shortcutKey(keysym);
    HotKey hotKey{(state & mod4Mask) != 0, (state & mod1Mask) != 0, (state & controlMask) != 0,
                  (state & shiftMask) != 0, key};
    const bool anyModifier = hotKey.command || hotKey.option || hotKey.control || hotKey.shift;
    if (key.isEmpty() || !anyModifier || (state & mod5Mask) != 0)
        return {Kind::refuse, {}};
    return {Kind::record, hotKey};
}

void HotKeyRecorder::begin(std::function<void(const HotKey &)> onCapture,
                           std::function<void(const QString &)> onInvalid)
{
    cancel();
    m_onCapture = std::move(onCapture);
    m_onInvalid = std::move(onInvalid);
    qApp->installEventFilter(this);
    if (m_services.suspendCaptureShortcut)
        m_services.suspendCaptureShortcut(true);
    setRecording(true);
}

void HotKeyRecorder::cancel()
{
    const bool wasRecording = m_recording;
    if (wasRecording) {
        qApp->removeEventFilter(this);
        if (m_services.suspendCaptureShortcut)
            m_services.suspendCaptureShortcut(false);
    }
    setRecording(false);
}

void HotKeyRecorder::setRecording(bool recording)
{
    m_recording = recording;
    emit isRecordingChanged();
}

bool HotKeyRecorder::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_recording)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::ShortcutOverride) {
        // Accepting the override keeps every shortcut from firing; the press that
        // follows comes back here.
        event->accept();
        return true;
    }
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);

    auto *press = static_cast<QKeyEvent *>(event);
    press->accept();
    if (press->isAutoRepeat())
        return true;
    std::optional<quint32> keysym;
    if (m_services.keyboard && press->nativeScanCode() != 0)
        keysym = m_services.keyboard->unshiftedKeysym(press->nativeScanCode());
    const HotKeyPressVerdict verdict = classify(keysym.value_or(0), press->nativeModifiers());

    QPointer<HotKeyRecorder> self(this);
    switch (verdict.kind) {
    case HotKeyPressVerdict::Kind::ignore:
        break;
    case HotKeyPressVerdict::Kind::cancel:
        cancel();
        break;
    case HotKeyPressVerdict::Kind::record: {
        // Recording ends first, so the capture shortcut is back in place before the
        // new one is checked against it.
        const auto onCapture = m_onCapture;
        cancel();
        if (onCapture)
            onCapture(verdict.hotKey);
        break;
    }
    case HotKeyPressVerdict::Kind::refuse:
        logDebug(ScrylineLog::settings(), QStringLiteral("Shortcut recorder refused a key press"));
        // A copy: the callback may end the row that owns this recorder.
        if (const auto onInvalid = m_onInvalid)
            onInvalid(QString::fromLatin1(invalidMessage));
        if (self && m_services.bell)
            m_services.bell->play();
        break;
    }
    return true;
}

} // namespace scryline
