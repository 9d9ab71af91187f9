/*
 * Tests shortcut recording on two levels. The first two tests call the static classify() with a
 * keysym and a modifier state and compare the verdict, needing neither a window nor a running
 * recorder. The fixture tests start a recorder with begin() and then deliver key presses to a
 * focused line edit, so they also show what is intercepted and what still gets through. Fakes
 * stand in for the keyboard layout and the bell, and callbacks append to the fixture's lists,
 * which the tests read after each press. The fixture creates and activates a widget, so a
 * QApplication must exist before these tests run.
 */
#include "ui/settings/HotKeyRecorder.h"

#include "capture/CaptureHotKey.h"
#include "model/ScrylineError.h"
#include "support/ModelPrinters.h"
#include "ui/settings/SettingsTestSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShortcut>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace scryline {
namespace {

using Kind = HotKeyPressVerdict::Kind;

// X modifier state bits.
constexpr quint32 shift = 0x01, lock = 0x02, control = 0x04, alt = 0x08, numLock = 0x10, super = 0x40,
                  altGr = 0x80;

TEST(HotKeyRecorderClassify, ModifierSetsAndKeys)
{
    struct Case {
        const char *name;
        quint32 keysym;
        quint32 state;
        HotKeyPressVerdict expected;
    };
    // Shared by the refused rows. The loop compares the hot key as well as the kind, so a refusal
    // must carry an empty hot key, and so must a cancel or an ignore.
    const HotKeyPressVerdict refuse{Kind::refuse, {}};
    // The four flags of an expected hot key are Super, Alt, Control and Shift, in that order,
    // followed by the key text. For example, super | alt with 'e' gives {true, true, false, false,
    // "E"}. Lock bits are dropped: control | lock | numLock is 0x16 but records as Control alone.
    // The AltGr bit refuses the press even when Control is held too.
    const Case cases[] = {
        {"Super+Alt+e", 'e', super | alt, {Kind::record, {true, true, false, false, "E"}}},
        {"all four with k", 'k', super | alt | control | shift, {Kind::record, {true, true, true, true, "K"}}},
        {"Shift+letter alone", 'q', shift, {Kind::record, {false, false, false, true, "Q"}}},
        {"Ctrl+digit", '7', control, {Kind::record, {false, false, true, false, "7"}}},
        // The layout's unshifted symbol: Shift+1 is the key 1, not "!".
        {"Shift+1", '1', shift, {Kind::record, {false, false, false, true, "1"}}},
        {"Caps Lock and Num Lock do not count", 'e', control | lock | numLock,
         {Kind::record, {false, false, true, false, "E"}}},
        {"letter without modifier", 'e', 0, refuse},
        {"letter with Caps Lock only", 'e', lock, refuse},
        {"letter with Num Lock only", 'e', numLock, refuse},
        {"AltGr+letter", 'e', altGr, refuse},
        {"Ctrl+AltGr+letter", 'e', control | altGr, refuse},
        {"Ctrl+comma", ',', control, refuse},
        {"Ctrl+minus", '-', control, refuse},
        {"Super+space", ' ', super, refuse},
        {"Ctrl+F5", 0xffc2, control, refuse},
        {"Ctrl+Tab", 0xff09, control, refuse},
        {"Ctrl+Return", 0xff0d, control, refuse},
        {"keypad 1 with Num Lock on", 0xffb1, control | numLock, refuse},
        {"keypad End", 0xff9c, control, refuse},
        // Any letter or number the layout prints, upper-cased; whether the desktop
        // can take it is decided where the shortcut is registered.
        {"Ctrl+é (Latin-1)", 0xe9, control, {Kind::record, {false, false, true, false, "\u00C9"}}},
        {"Ctrl+ě (an older Central European symbol)", 0x1ec, control, {Kind::record, {false, false, true, false, "\u011A"}}},
        {"Ctrl+Cyrillic а", 0x6c1, control, {Kind::record, {false, false, true, false, "\u0410"}}},
        {"Alt+Greek α", 0x7e1, alt, {Kind::record, {false, true, false, false, "\u0391"}}},
        {"Ctrl+Hebrew alef (no case)", 0xce0, control, {Kind::record, {false, false, true, false, "\u05D0"}}},
        {"Ctrl+Armenian ա (a Unicode symbol)", 0x1000561, control, {Kind::record, {false, false, true, false, "\u0531"}}},
        {"Ctrl+Arabic-Indic 3", 0x1000663, control, {Kind::record, {false, false, true, false, "\u0663"}}},
        {"Ctrl+Deseret \U00010428 (outside the BMP)", 0x1010428, control,
         {Kind::record, {false, false, true, false, "\U00010400"}}},
        {"Ctrl+ß upper-cases to two letters", 0xdf, control, refuse},
        // Upper-cased or composed, these would name a character another key prints,
        // and the shortcut would be registered there.
        {"Ctrl+Turkish dotless ı (I is the i key's)", 0x2b9, control, refuse},
        {"Ctrl+Turkish i", 'i', control, {Kind::record, {false, false, true, false, "I"}}},
        {"Ctrl+long ſ (S is the s key's)", 0x100017f, control, refuse},
        {"Ctrl+Greek final ς (Σ is σ's)", 0x7f3, control, refuse},
        {"Ctrl+Greek σ", 0x7f2, control, {Kind::record, {false, false, true, false, "\u03A3"}}},
        {"Ctrl+Kelvin sign (composes to K)", 0x100212a, control, refuse},
        {"Ctrl+Ångström sign (composes to Å)", 0x100212b, control, refuse},
        {"Ctrl+compatibility ideograph U+F900", 0x100f900, control, refuse},
        {"Ctrl+compatibility ideograph U+FA00", 0x100fa00, control, refuse},
        {"Ctrl+Gurmukhi U+0A5A (decomposes)", 0x1000a5a, control, refuse},
        {"Ctrl+Hebrew U+FB2A (decomposes)", 0x100fb2a, control, refuse},
        {"Ctrl+section sign", 0xa7, control, refuse},
        {"Ctrl+Cyrillic numero sign", 0x6b0, control, refuse},
        {"Ctrl+combining acute (a Unicode symbol)", 0x1000301, control, refuse},
        {"é without modifier", 0xe9, 0, refuse},
        {"key without symbol", 0, control, refuse},
        {"Escape", 0xff1b, 0, {Kind::cancel, {}}},
        {"Ctrl+Escape", 0xff1b, control, {Kind::cancel, {}}},
        {"Shift alone", 0xffe1, 0, {Kind::ignore, {}}},
        {"Control_R with Shift held", 0xffe4, shift, {Kind::ignore, {}}},
        {"Super_L", 0xffeb, 0, {Kind::ignore, {}}},
        {"AltGr key itself", 0xfe03, 0, {Kind::ignore, {}}},
        {"Num Lock key", 0xff7f, 0, {Kind::ignore, {}}},
        {"Caps Lock key", 0xffe5, 0, {Kind::ignore, {}}},
    };
    for (const Case &c : cases) {
        // Names the row in a failure message, since all rows share the same two expectations.
        SCOPED_TRACE(c.name);
        const HotKeyPressVerdict verdict = HotKeyRecorder::classify(c.keysym, c.state);
        EXPECT_EQ(int(verdict.kind), int(c.expected.kind));
        EXPECT_EQ(verdict.hotKey, c.expected.hotKey);
    }
}

// Every symbol a layout can put on a key, pressed with Ctrl: a shortcut the recorder
// takes reads back from its stored text form as itself, and the capture shortcut
// registers it on the symbol pressed or refuses it, never on another key.
TEST(HotKeyRecorderClassify, EveryRecordedKeyReadsBackAndStaysOnItsKey)
{
    std::vector<quint32> keysyms;
    // Stops at 0xfeff, below the function, keypad and modifier keysyms from 0xff00 up. The table
    // above covers samples of those.
    for (quint32 keysym = 0x20; keysym <= 0xfeff; ++keysym) // Latin-1 and the older symbols
        keysyms.push_back(keysym);
    // Unicode keysyms are the code point plus 0x1000000, so U+0561 becomes 0x1000561. Starting at
    // 0x100 avoids repeating Latin-1, which the first loop has added, and surrogates are skipped
    // because they are not characters on their own.
    for (char32_t character = 0x100; character <= 0x10ffff; ++character) {
        if (!QChar::isSurrogate(character))
            keysyms.push_back(0x1000000 + character);
    }
    int recorded = 0;
    std::vector<quint32> notReadBack, movedToAnotherKey;
    for (const quint32 keysym : keysyms) {
        const HotKeyPressVerdict verdict = HotKeyRecorder::classify(keysym, control);
        if (verdict.kind != Kind::record)
            continue;
        ++recorded;
        // Stays empty when parse() throws a validation error. An empty optional never equals a hot
        // key, so a rejected text counts as not read back instead of ending the sweep.
        std::optional<HotKey> readBack;
        try {
            readBack = HotKey::parse(verdict.hotKey.displayValue());
        } catch (const SettingsValidationError &) {
        }
        if (readBack != verdict.hotKey)
            notReadBack.push_back(keysym);
        // An empty result means the capture shortcut refuses the key, which is allowed. keysym()
        // is given only the key text, so if two keysyms are recorded under the same text, at most
        // one can match what it returns and the other is listed as moved.
        const std::optional<quint32> registered = CaptureHotKey::keysym(verdict.hotKey.key);
        if (registered && *registered != keysym)
            movedToAnotherKey.push_back(keysym);
    }
    // Shows at most 20 keysyms in hexadecimal, because one wrong rule could fail thousands of
    // them. The full count is printed next to the list.
    const auto listed = [](const std::vector<quint32> &found) {
        QStringList first;
        for (size_t i = 0; i < found.size() && i < 20; ++i)
            first << QStringLiteral("0x%1").arg(found[i], 0, 16);
        return first.join(u' ').toStdString();
    };
    EXPECT_TRUE(notReadBack.empty()) << notReadBack.size() << " keys, first: " << listed(notReadBack);
    EXPECT_TRUE(movedToAnotherKey.empty()) << movedToAnotherKey.size() << " keys, first: " << listed(movedToAnotherKey);
    // The letters and numbers of every script are still taken.
    EXPECT_GT(recorded, 100000);
}

// Keycodes of the fake layout.
constexpr quint32 keyE = 26, key1 = 10, keyW = 25, keyEscape = 9, keyComma = 59, keyShiftL = 50;

// GoogleTest builds a new fixture for each test, so the lists start empty and the bell count
// starts afresh. The callbacks capture the fixture, so a recorder must be gone before the fixture
// is; the tests keep theirs as locals or delete them.
class HotKeyRecorderTest : public ::testing::Test {
protected:
    HotKeyRecorderTest()
    {
        // Maps each keycode to its unshifted keysym, so keycode 10 is '1' whether or not Shift is
        // held.
        layout->keys = {{keyE, 'e'}, {key1, '1'}, {keyW, 'w'}, {keyEscape, 0xff1b}, {keyComma, ','},
                        {keyShiftL, 0xffe1}};
        window.setFocus();
        window.show();
        // Window shortcuts fire only in the active window, and this makes it active without
        // waiting for the window system.
        QApplication::setActiveWindow(&window);
    }

    HotKeyRecorder::Services services()
    {
        // The fixture keeps its own references to the fakes, so tests can inspect the bell after
        // the recorder is destroyed.
        return {layout, bell, [this](bool suspended) { suspensions.push_back(suspended); }};
    }

    // A press as the X11 platform delivers it: Qt's key, the X keycode, the X state.
    bool press(quint32 keycode, quint32 state, Qt::Key key = Qt::Key_E, Qt::KeyboardModifiers modifiers = {},
               bool autoRepeat = false)
    {
        // The keycode travels as the native scan code and the X state as the native modifiers,
        // while the native virtual key is left at 0. sendEvent() delivers synchronously, so the
        // callbacks have run by the time it returns.
        QKeyEvent event(QEvent::KeyPress, key, modifiers, keycode, 0, state, QString(), autoRepeat);
        return QApplication::sendEvent(&window, &event);
    }

    void begin(HotKeyRecorder &recorder)
    {
        recorder.begin([this](const HotKey &hotKey) { captured.push_back(hotKey); },
                       [this](const QString &message) { invalid.push_back(message); });
    }

    std::shared_ptr<test::FakeKeyboardLayout> layout = std::make_shared<test::FakeKeyboardLayout>();
    std::shared_ptr<test::FakeEventSound> bell = std::make_shared<test::FakeEventSound>();
    // One entry for each change: true when recording suspends the shortcut, false when it is given
    // back. The exact sequence reveals a missing or doubled call.
    std::vector<bool> suspensions;
    std::vector<HotKey> captured;
    QStringList invalid;
    QLineEdit window;
};

TEST_F(HotKeyRecorderTest, RecordsTheFirstUsablePressAndStops)
{
    HotKeyRecorder recorder(services());
    begin(recorder);
    EXPECT_TRUE(recorder.isRecording());
    EXPECT_EQ(suspensions, std::vector<bool>{true});

    // A modifier on its own does nothing yet; a refused press beeps and goes on.
    press(keyShiftL, 0, Qt::Key_Shift);
    EXPECT_TRUE(invalid.isEmpty());
    press(keyComma, control, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(invalid, QStringList{QString::fromLatin1(HotKeyRecorder::invalidMessage)});
    // One sound for two presses: the comma was refused, while Shift alone was ignored silently.
    EXPECT_EQ(bell->plays, 1);
    EXPECT_TRUE(recorder.isRecording());
    EXPECT_TRUE(window.text().isEmpty()) << "the press reached the focused field";

    // Qt reports this press as an exclamation mark, but keycode 10 maps to '1' in the layout, so
    // the recorded key is "1" with Shift.
    press(key1, shift, Qt::Key_Exclam, Qt::ShiftModifier);
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(captured.front(), (HotKey{false, false, false, true, "1"}));
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_EQ(suspensions, (std::vector<bool>{true, false}));

    // Recording is over: presses reach the window again.
    press(keyE, 0, Qt::Key_E);
    EXPECT_EQ(captured.size(), 1u);
}

TEST_F(HotKeyRecorderTest, AutoRepeatIsSwallowedWithoutEffect)
{
    HotKeyRecorder recorder(services());
    begin(recorder);
    // The same press without the repeat flag would be refused with a message and a beep, because a
    // letter needs a modifier. The silence therefore comes from the flag alone.
    press(keyE, 0, Qt::Key_E, {}, true);
    EXPECT_TRUE(invalid.isEmpty());
    EXPECT_EQ(bell->plays, 0);
    EXPECT_TRUE(recorder.isRecording());
}

TEST_F(HotKeyRecorderTest, EscapeCancelsWithoutCallbacks)
{
    HotKeyRecorder recorder(services());
    begin(recorder);
    press(keyEscape, 0, Qt::Key_Escape);
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_TRUE(captured.empty());
    EXPECT_TRUE(invalid.isEmpty());
    // Cancelling reports nothing to the caller, but it must still give the shortcut back.
    EXPECT_EQ(suspensions, (std::vector<bool>{true, false}));
}

TEST_F(HotKeyRecorderTest, NoWindowShortcutFiresWhileRecording)
{
    int closes = 0;
    QShortcut closeShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), &window);
    QObject::connect(&closeShortcut, &QShortcut::activated, [&closes] { ++closes; });
    // keyClick() goes through Qt's shortcut handling, which an event sent straight to the widget
    // with press() does not.
    QTest::keyClick(&window, Qt::Key_W, Qt::ControlModifier);
    // If the shortcut never worked, the unchanged count at the end would prove nothing, so the
    // test stops here.
    ASSERT_EQ(closes, 1) << "the shortcut should work outside recording";

    HotKeyRecorder recorder(services());
    begin(recorder);
    QTest::keyClick(&window, Qt::Key_W, Qt::ControlModifier);
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
}

TEST_F(HotKeyRecorderTest, RestartCancelAndDestructionRemoveTheFilter)
{
    {
        HotKeyRecorder recorder(services());
        begin(recorder);
        begin(recorder); // a second click restarts
        // The second begin() closes the first session before opening its own, so suspensions stay
        // paired and do not nest.
        EXPECT_EQ(suspensions, (std::vector<bool>{true, false, true}));
        recorder.cancel();
        // Cancelling when nothing is being recorded must not release the shortcut a second time.
        recorder.cancel();
        EXPECT_EQ(suspensions, (std::vector<bool>{true, false, true, false}));
        // Leaves a session open so that the end of the block destroys the recorder in
        // mid-recording.
        begin(recorder);
    }
    // Destroyed while recording: the shortcut comes back, presses flow again.
    EXPECT_EQ(suspensions.back(), false);
    QTest::keyClick(&window, Qt::Key_A);
    EXPECT_EQ(window.text(), QStringLiteral("a"));
}

TEST_F(HotKeyRecorderTest, RecorderDeletedFromItsOwnCallbackIsSafe)
{
    auto *recorder = new HotKeyRecorder(services());
    // The refusal callback deletes the recorder while it is still handling the press, so after
    // that call the recorder must not touch its own members.
    recorder->begin([&](const HotKey &hotKey) { captured.push_back(hotKey); },
                    [&](const QString &) { delete recorder; });
    // A letter without a modifier is refused, which is what triggers the deleting callback.
    press(keyE, 0, Qt::Key_E);
    // A refusal normally beeps. A count of zero requires the callback to run before the sound, and
    // the sound to be dropped once the recorder is gone.
    EXPECT_EQ(bell->plays, 0);
    EXPECT_EQ(suspensions.back(), false);
    QTest::keyClick(&window, Qt::Key_B);
    EXPECT_EQ(window.text(), QStringLiteral("b"));
}

} // namespace
} // namespace scryline
