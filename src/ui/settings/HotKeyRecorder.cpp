#include "ui/settings/HotKeyRecorder.h"

#include "base/Log.h"
#include "ui/settings/KeyboardLayoutReading.h"
#include "model/EventSoundPlaying.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>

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

// A letter or digit of the capture key table, upper-cased.
QString shortcutKey(quint32 keysym)
{
    if (keysym >= 'a' && keysym <= 'z')
        return QString(QChar(char16_t(keysym - 'a' + 'A')));
    if ((keysym >= 'A' && keysym <= 'Z') || (keysym >= '0' && keysym <= '9'))
        return QString(QChar(char16_t(keysym)));
    return {};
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
