#include "ui/settings/CapturePane.h"

#include "capture/ScreenLookup.h"
#include "capture/TriggerController.h"
#include "platform/CanberraEventSound.h"
#include "platform/X11DisplayIdentifier.h"
#include "platform/X11HotKeyHub.h"
#include "platform/X11KeyboardLayout.h"
#include "support/Async.h"
#include "ui/kit/KitButtons.h"
#include "ui/settings/SettingsTestSupport.h"

#include <QApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QShortcut>
#include <QVBoxLayout>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

// The pane's shortcut recorder on the test script's Xvfb with real key presses,
// the real hot-key hub and a trigger controller that applies each write the way
// the model does (reconfigure, and on refusal restore the old shortcut).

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

        Binding<AppSettings> settings(
            [this] { return stored; },
            [this](const AppSettings &edited) {
                try {
                    controller.configure(edited);
                    stored = edited;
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

// The recorder takes any letter the layout prints; a key the capture shortcut cannot
// be registered with is refused there, in the registration's words, and the previous
// shortcut stays.
TEST_F(ShortcutRecordingX11Test, ALetterWithoutAShortcutKeyIsRefusedWhereItIsRegistered)
{
    // An empty key of the layout prints é (and É with Shift) for this test.
    xcb_connection_t *other = xcb_connect(nullptr, nullptr);
    const xcb_setup_t *setup = xcb_get_setup(other);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> mapping(
        xcb_get_keyboard_mapping_reply(other, xcb_get_keyboard_mapping(other, setup->min_keycode, count), nullptr),
        &std::free);
    ASSERT_NE(mapping, nullptr);
    const int width = mapping->keysyms_per_keycode;
    const xcb_keysym_t *symbols = xcb_get_keyboard_mapping_keysyms(mapping.get());
    xcb_keycode_t spare = 0;
    for (int i = count - 1; i >= 0 && spare == 0; --i) {
        if (std::all_of(symbols + i * width, symbols + (i + 1) * width, [](xcb_keysym_t s) { return s == 0; }))
            spare = xcb_keycode_t(setup->min_keycode + i);
    }
    ASSERT_NE(spare, 0) << "no empty key to lay é on";
    std::vector<xcb_keysym_t> eacute(size_t(width), 0);
    eacute[0] = 0xe9;
    eacute[1] = 0xc9;
    const auto layOn = [&](const std::vector<xcb_keysym_t> &keysyms) {
        xcb_change_keyboard_mapping(other, 1, spare, xcb_keycode_t(width), keysyms.data());
        std::free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));
    };
    layOn(eacute);
    const auto restore = qScopeGuard([&] {
        layOn(std::vector<xcb_keysym_t>(size_t(width), 0));
        xcb_disconnect(other);
    });

    record();
    key(QStringLiteral("ctrl+eacute"));
    ASSERT_TRUE(waitUntilIdle()) << "refused while recording: " << caption.value_or(QString()).toStdString();
    QApplication::processEvents();
    EXPECT_EQ(caption, QStringLiteral("Enter a shortcut such as Super+Alt+Ctrl+S."));
    EXPECT_EQ(stored.hotKey, AppSettings::defaults().hotKey);
    EXPECT_EQ(pane->shortcutRow()->keyCaps()->caps(), (QStringList{"Alt", "Super", "E"}));
    EXPECT_EQ(controller.armed(), TriggerController::Armed::hotKey);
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
