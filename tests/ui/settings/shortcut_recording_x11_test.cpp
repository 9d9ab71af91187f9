#include "ui/settings/CapturePane.h"

#include "capture/ScreenLookup.h"
#include "capture/TriggerController.h"
#include "model/SettingsStore.h"
#include "platform/CanberraEventSound.h"
#include "platform/UserDefaults.h"
#include "platform/X11DisplayIdentifier.h"
#include "platform/X11HotKeyHub.h"
#include "platform/X11KeyboardLayout.h"
#include "support/Async.h"
#include "ui/kit/KitButtons.h"
#include "ui/settings/SettingsTestSupport.h"

#include <QApplication>
#include <QProcess>
#include <QShortcut>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

// The pane's shortcut recorder on the test script's Xvfb with real key presses,
// the real hot-key hub and a trigger controller that applies each write the way
// the model does (read the shortcut back from its text, reconfigure, and on refusal
// restore the old shortcut; store what was taken).

using namespace scryline;

namespace {

void xdotool(const QStringList &arguments)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), arguments), 0) << arguments.join(u' ').toStdString();
}

void key(const QString &combination)
{
    xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), combination});
}

// The server's keyboard layout set with setxkbmap (arguments: layout, variant) for a
// scope; the layout before it comes back afterwards.
class ServerLayout {
public:
    explicit ServerLayout(const QStringList &layout)
    {
        if (layout.isEmpty())
            return;
        QProcess query;
        query.start(QStringLiteral("setxkbmap"), {QStringLiteral("-query")});
        if (!query.waitForFinished() || query.exitCode() != 0) {
            ADD_FAILURE() << "setxkbmap -query failed";
            return;
        }
        QString previousLayout, previousVariant, previousOptions;
        for (const QString &line : QString::fromUtf8(query.readAllStandardOutput()).split(u'\n')) {
            const QString value = line.section(u':', 1).trimmed();
            if (line.startsWith(u"layout:"))
                previousLayout = value;
            else if (line.startsWith(u"variant:"))
                previousVariant = value;
            else if (line.startsWith(u"options:"))
                previousOptions = value;
        }
        m_restore = {QStringLiteral("-layout"), previousLayout, QStringLiteral("-variant"), previousVariant,
                     QStringLiteral("-option"), QString()};
        if (!previousOptions.isEmpty())
            m_restore << QStringLiteral("-option") << previousOptions;
        EXPECT_EQ(QProcess::execute(QStringLiteral("setxkbmap"), layout), 0) << layout.join(u' ').toStdString();
    }
    ~ServerLayout()
    {
        if (!m_restore.isEmpty()) {
            EXPECT_EQ(QProcess::execute(QStringLiteral("setxkbmap"), m_restore), 0);
        }
    }
    ServerLayout(const ServerLayout &) = delete;
    ServerLayout &operator=(const ServerLayout &) = delete;

private:
    QStringList m_restore;
};

// One symbol laid on a key the layout leaves empty, for a scope, on a connection of
// its own; the key is emptied again afterwards.
class SpareKey {
public:
    explicit SpareKey(xcb_keysym_t keysym)
    {
        if (keysym == 0)
            return;
        m_connection = xcb_connect(nullptr, nullptr);
        const xcb_setup_t *setup = xcb_get_setup(m_connection);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> mapping(
            xcb_get_keyboard_mapping_reply(m_connection,
                                           xcb_get_keyboard_mapping(m_connection, setup->min_keycode, count), nullptr),
            &std::free);
        if (!mapping) {
            ADD_FAILURE() << "no keyboard mapping";
            return;
        }
        m_width = mapping->keysyms_per_keycode;
        const xcb_keysym_t *symbols = xcb_get_keyboard_mapping_keysyms(mapping.get());
        for (int i = count - 1; i >= 0 && m_keycode == 0; --i) {
            if (std::all_of(symbols + i * m_width, symbols + (i + 1) * m_width, [](xcb_keysym_t s) { return s == 0; }))
                m_keycode = xcb_keycode_t(setup->min_keycode + i);
        }
        if (m_keycode == 0) {
            ADD_FAILURE() << "no empty key to lay a symbol on";
            return;
        }
        std::vector<xcb_keysym_t> keysyms(size_t(m_width), 0);
        keysyms[0] = keysym;
        layOn(keysyms);
    }
    ~SpareKey()
    {
        if (m_keycode != 0)
            layOn(std::vector<xcb_keysym_t>(size_t(m_width), 0));
        if (m_connection)
            xcb_disconnect(m_connection);
    }
    SpareKey(const SpareKey &) = delete;
    SpareKey &operator=(const SpareKey &) = delete;

private:
    void layOn(const std::vector<xcb_keysym_t> &keysyms)
    {
        xcb_change_keyboard_mapping(m_connection, 1, m_keycode, xcb_keycode_t(m_width), keysyms.data());
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    xcb_connection_t *m_connection = nullptr;
    xcb_keycode_t m_keycode = 0;
    int m_width = 0;
};

class ShortcutRecordingX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run through the test script's Xvfb";
        // A press of the capture shortcut fires only with a display under the pointer.
        ScreenLookup::setDisplayIdentifying(std::make_shared<X11DisplayIdentifier>());
        xdotool({QStringLiteral("mousemove"), QStringLiteral("400"), QStringLiteral("300")});
        stored = AppSettings::defaults();
        stored.configured = true;
        stored.activationMode = ActivationMode::hotkey;
        controller.onTrigger = [this](quint32) { ++fired; };
        controller.configure(stored);
        store().save(stored);

        Binding<AppSettings> settings(
            [this] { return stored; },
            [this](const AppSettings &edited) {
                try {
                    HotKey::parse(edited.hotKey.displayValue());
                    controller.configure(edited);
                    stored = edited;
                    store().save(edited);
                    caption.reset();
                } catch (const std::exception &error) {
                    try {
                        controller.configure(stored);
                    } catch (...) {
                    }
                    caption = QString::fromUtf8(error.what());
                }
            });
        Binding<std::optional<QString>> errorMessage([this] { return caption; },
                                                     [this](const std::optional<QString> &text) { caption = text; });
        CapturePane::Inputs inputs{settings, errorMessage, false, true,
                                   {std::make_shared<X11KeyboardLayout>(), CanberraEventSound::bell(),
                                    [this](bool on) { controller.setHotKeySuspended(on); }}};
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        pane = new CapturePane(std::move(inputs));
        layout->addWidget(pane);
        // A window shortcut that must not fire while recording.
        auto *close = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), window.get());
        QObject::connect(close, &QShortcut::activated, window.get(), &QWidget::close);
        window->resize(640, 700);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(test::spinUntil([this] { return window->isActiveWindow(); }));
    }

    void TearDown() override
    {
        window.reset();
        controller.invalidate();
    }

    void record()
    {
        pane->shortcutRow()->recordButton()->click();
        ASSERT_TRUE(pane->shortcutRow()->recorder()->isRecording());
    }

    bool waitUntilIdle()
    {
        return test::spinUntil([this] { return !pane->shortcutRow()->recorder()->isRecording(); });
    }

    // The settings file, read afresh by each store.
    SettingsStore store() const
    {
        return SettingsStore(std::make_shared<UserDefaults>(storeFolder.filePath(QStringLiteral("settings.conf"))));
    }

    QTemporaryDir storeFolder;
    AppSettings stored;
    std::optional<QString> caption;
    int fired = 0;
    TriggerController controller{X11HotKeyHub::instance()};
    std::unique_ptr<QWidget> window;
    CapturePane *pane = nullptr;
};

TEST_F(ShortcutRecordingX11Test, RecordsPressesAndTheCaptureShortcutComesBack)
{
    record();
    key(QStringLiteral("ctrl+shift+1"));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(stored.hotKey, (HotKey{false, false, true, true, QStringLiteral("1")}));
    EXPECT_EQ(pane->shortcutRow()->keyCaps()->caps(), (QStringList{"Ctrl", "Shift", "1"}));
    EXPECT_EQ(caption, std::nullopt);

    // Our own capture shortcut, pressed while recording, is recorded and captures nothing.
    record();
    key(QStringLiteral("ctrl+shift+1"));
    ASSERT_TRUE(waitUntilIdle());
    QApplication::processEvents();
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(stored.hotKey, (HotKey{false, false, true, true, QStringLiteral("1")}));

    // After recording it captures again.
    key(QStringLiteral("ctrl+shift+1"));
    EXPECT_TRUE(test::spinUntil([this] { return fired == 1; }));
}

TEST_F(ShortcutRecordingX11Test, WindowShortcutsAndEscapeDoNotCloseTheWindowWhileRecording)
{
    record();
    key(QStringLiteral("Escape"));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(stored.hotKey, AppSettings::defaults().hotKey);

    record();
    key(QStringLiteral("ctrl+w"));
    ASSERT_TRUE(waitUntilIdle());
    QApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(stored.hotKey, (HotKey{false, false, true, false, QStringLiteral("W")}));
}

// Keys pressed with Ctrl on the layouts that hold them. A key whose letter,
// upper-cased or composed, another key prints (Turkish ı gives the I of the i key)
// is refused by the recorder, which goes on recording. Any other letter is
// recorded as the shortcut it reads back as, and is then either taken and fires on
// the key pressed, or refused where it is registered, in the registration's words,
// with the previous shortcut kept.
TEST_F(ShortcutRecordingX11Test, RecordedKeysFireOnTheKeyPressedOrAreRefused)
{
    enum class Outcome { fires, refusedByRecorder, refusedWhereRegistered };
    struct Case {
        const char *name;
        QStringList layout;   // setxkbmap arguments; empty: the layout as it is
        xcb_keysym_t spare;   // a symbol laid on an empty key for the case, or 0
        QString press;        // the key, by its X name
        Outcome outcome;
        QString key;          // the recorded key
        QString elsewhere;    // a key pressed first that must not fire, or empty
    };
    const Case cases[] = {
        {"s", {}, 0, "s", Outcome::fires, "S", {}},
        {"Turkish i", {"tr"}, 0, "i", Outcome::fires, "I", "idotless"},
        {"Turkish dotless ı", {"tr"}, 0, "idotless", Outcome::refusedByRecorder, {}, {}},
        {"Turkish ş", {"tr"}, 0, "scedilla", Outcome::refusedWhereRegistered, "\u015E", {}},
        {"é", {}, 0xe9, "eacute", Outcome::refusedWhereRegistered, "\u00C9", {}},
        {"Hebrew shin with shin dot U+FB2A", {"il", "biblicalSIL"}, 0, "UFB2A", Outcome::refusedByRecorder, {}, {}},
        {"long ſ", {}, 0x100017f, "U017F", Outcome::refusedByRecorder, {}, {}},
        {"Kelvin sign", {}, 0x100212a, "U212A", Outcome::refusedByRecorder, {}, {}},
        {"compatibility ideograph U+F900", {}, 0x100f900, "UF900", Outcome::refusedByRecorder, {}, {}},
        {"compatibility ideograph U+FA00", {}, 0x100fa00, "UFA00", Outcome::refusedByRecorder, {}, {}},
        {"Gurmukhi U+0A5A", {}, 0x1000a5a, "U0A5A", Outcome::refusedByRecorder, {}, {}},
    };
    const QString recorderRefusal = QString::fromLatin1(HotKeyRecorder::invalidMessage);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ServerLayout layout(c.layout);
        const SpareKey spare(c.spare);
        const HotKey before = stored.hotKey;
        caption.reset();
        fired = 0;

        record();
        key(QStringLiteral("ctrl+") + c.press);
        if (c.outcome == Outcome::refusedByRecorder) {
            ASSERT_TRUE(test::spinUntil([this, &recorderRefusal] { return caption == recorderRefusal; }))
                << "recorded " << stored.hotKey.displayValue().toStdString();
            EXPECT_TRUE(pane->shortcutRow()->recorder()->isRecording());
            key(QStringLiteral("Escape"));
        }
        ASSERT_TRUE(waitUntilIdle());
        QApplication::processEvents();

        const HotKey recorded{false, false, true, false, c.key};
        const HotKey expected = c.outcome == Outcome::fires ? recorded : before;
        EXPECT_EQ(stored.hotKey, expected);
        EXPECT_EQ(store().load().hotKey, expected);
        EXPECT_EQ(HotKey::parse(store().load().hotKey.displayValue()), expected);
        EXPECT_EQ(controller.armed(), TriggerController::Armed::hotKey);
        KeyCapStrip shown;
        shown.setHotKey(expected);
        EXPECT_EQ(pane->shortcutRow()->keyCaps()->caps(), shown.caps());
        const std::optional<QString> expectedCaption = c.outcome == Outcome::fires ? std::nullopt
            : c.outcome == Outcome::refusedByRecorder
            ? std::optional(recorderRefusal)
            : std::optional(QStringLiteral("Enter a shortcut such as Super+Alt+Ctrl+S."));
        EXPECT_EQ(caption, expectedCaption);
        if (c.outcome == Outcome::fires) {
            // Presses reach the hub in order: a grab on the other key would fire first.
            if (!c.elsewhere.isEmpty())
                key(QStringLiteral("ctrl+") + c.elsewhere);
            key(QStringLiteral("ctrl+") + c.press);
            EXPECT_TRUE(test::spinUntil([this] { return fired >= 1; }));
            QApplication::processEvents();
            EXPECT_EQ(fired, 1);
        }
    }
}

TEST_F(ShortcutRecordingX11Test, ShortcutHeldByAnotherClientLeavesTheRefusalInView)
{
    // Another program holds Ctrl+Alt+G with Num Lock on: the press without Num Lock
    // still reaches the window, and the hub's grab of every variant is refused.
    xcb_connection_t *other = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(other);
    xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, 'g');
    ASSERT_NE(codes, nullptr);
    std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
        xcb_request_check(other, xcb_grab_key_checked(other, 1, root,
                                                      XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_2,
                                                      codes[0], XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)),
        &std::free);
    std::free(codes);
    xcb_key_symbols_free(symbols);
    ASSERT_EQ(error, nullptr);

    record();
    key(QStringLiteral("ctrl+alt+g"));
    ASSERT_TRUE(waitUntilIdle());
    QApplication::processEvents();
    EXPECT_EQ(caption, QStringLiteral("That keyboard shortcut is already used by the desktop or another app."));
    EXPECT_EQ(stored.hotKey, AppSettings::defaults().hotKey);
    EXPECT_EQ(pane->shortcutRow()->keyCaps()->caps(), (QStringList{"Alt", "Super", "E"}));
    EXPECT_EQ(controller.armed(), TriggerController::Armed::hotKey);

    xcb_ungrab_key(other, XCB_GRAB_ANY, root, XCB_MOD_MASK_ANY);
    std::free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));
    xcb_disconnect(other);
}

} // namespace
