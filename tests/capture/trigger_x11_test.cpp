/*
 * Sends real key presses and pointer moves through xdotool and checks which display the controller
 * reports to onTrigger, and how often. The fixture collects the reported displays in one vector
 * and compares them with the primary display, which it looks up once the display identifying is
 * installed. Events arrive asynchronously, so the tests spin until a result shows and then compare
 * the whole vector, which exposes surplus triggers too.
 */
#include "capture/TriggerController.h"

#include "base/Log.h"
#include "capture/ScreenLookup.h"
#include "platform/X11DisplayIdentifier.h"
#include "platform/X11HotKeyHub.h"
#include "support/Async.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <memory>

// The controller with its production parts on the test script's Xvfb: the real
// hot-key hub, the real pointer and screens, the system clock.

using namespace scryline;

namespace {

void xdotool(const QStringList &arguments)
{
    // Blocks until xdotool exits, so consecutive calls act in order. A failed assertion returns
    // from this helper only; the calling test runs on, marked as failed.
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), arguments), 0) << arguments.join(u' ').toStdString();
}

// Counts the controller's pointer reads, so a test knows that samples went by.
class CountingPointerLocator final : public PointerLocating {
public:
    std::optional<PointerLocation> locate() const override
    {
        ++reads;
        return m_system.locate();
    }
    mutable int reads = 0;

private:
    SystemPointerLocator m_system;
};

AppSettings armedSettings(ActivationMode mode)
{
    AppSettings settings = AppSettings::defaults();
    settings.configured = true;
    settings.activationMode = mode;
    return settings;
}

class TriggerX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run through the test script's Xvfb";
        ScreenLookup::setDisplayIdentifying(std::make_shared<X11DisplayIdentifier>());
        primaryDisplay = ScreenLookup::displayID(QGuiApplication::primaryScreen());
        ASSERT_TRUE(primaryDisplay.has_value()) << "the Xvfb screen has a RandR output";
        controller.onTrigger = [this](quint32 display) { fired.push_back(display); };
        // Starts each test with the pointer away from the corner that the dwell test later enters.
        xdotool({QStringLiteral("mousemove"), QStringLiteral("400"), QStringLiteral("300")});
    }

    // The callback writes to `fired`, which is destroyed before the controller, being declared
    // after it; invalidating here comes while both still exist.
    void TearDown() override { controller.invalidate(); }

    std::shared_ptr<CountingPointerLocator> pointer = std::make_shared<CountingPointerLocator>();
    TriggerController controller{X11HotKeyHub::instance(), pointer};
    std::vector<quint32> fired;
    std::optional<quint32> primaryDisplay;
};

TEST_F(TriggerX11Test, ShortcutFiresOncePerPressWithTheDisplayUnderThePointer)
{
    controller.configure(armedSettings(ActivationMode::hotkey));
    ASSERT_EQ(controller.armed(), TriggerController::Armed::hotKey);

    xdotool({QStringLiteral("key"), QStringLiteral("super+alt+e")});
    ASSERT_TRUE(test::spinUntil([&] { return fired.size() == 1; }));

    // With Num Lock on, and held past the auto-repeat delay: still one per press.
    xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")});
    xdotool({QStringLiteral("keydown"), QStringLiteral("super+alt+e"), QStringLiteral("sleep"), QStringLiteral("1.5"),
        QStringLiteral("keyup"), QStringLiteral("super+alt+e"), QStringLiteral("key"), QStringLiteral("Num_Lock")});
    xdotool({QStringLiteral("key"), QStringLiteral("super+alt+e")});
    // Repeats of the held key would have arrived before the last press.
    ASSERT_TRUE(test::spinUntil([&] { return fired.size() >= 3; }));
    // One entry each for the first, the held and the last press. A repeat that fired would add a
    // fourth, so the wait above accepts more than three and leaves the exact count to this
    // comparison.
    EXPECT_EQ(fired, std::vector<quint32>(3, *primaryDisplay));
}

TEST_F(TriggerX11Test, ShortcutHeldByAnotherClientIsUnavailable)
{
    xcb_connection_t *other = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(other);
    xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, 0x65);
    ASSERT_NE(codes, nullptr);
    // The checked request waits for the server's verdict, so a null error means the grab is in
    // place before the controller tries the same keys.
    std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
        xcb_request_check(other, xcb_grab_key_checked(other, 1, root, XCB_MOD_MASK_4 | XCB_MOD_MASK_1, codes[0],
                                     XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)),
        &std::free);
    std::free(codes);
    xcb_key_symbols_free(symbols);
    ASSERT_EQ(error, nullptr);

    LogRecorder recorder;
    EXPECT_THROW(controller.configure(armedSettings(ActivationMode::hotkey)), TriggerError);
    EXPECT_EQ(controller.armed(), TriggerController::Armed::nothing);
    EXPECT_TRUE(recorder.messages(QStringLiteral("trigger"))
                    .contains(QStringLiteral("Global shortcut registration failed; status=10")));
    // Once the other program lets go (and the server has seen it do so), the same
    // shortcut registers.
    xcb_ungrab_key(other, XCB_GRAB_ANY, root, XCB_MOD_MASK_ANY);
    // The server handles one connection's requests in order, so this reply proves that the ungrab
    // before it is done.
    std::free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));
    xcb_disconnect(other);
    controller.configure(armedSettings(ActivationMode::hotkey));
    EXPECT_EQ(controller.armed(), TriggerController::Armed::hotKey);
}

TEST_F(TriggerX11Test, RestingInTheHotCornerFiresOnce)
{
    // The corner stays at its default, which has to be the bottom right for the move below to
    // trigger.
    AppSettings settings = armedSettings(ActivationMode::corner);
    settings.pollSeconds = 0.02;
    settings.dwellSeconds = 0.1;
    controller.configure(settings);
    const QRect frame = QGuiApplication::primaryScreen()->geometry();

    // QRect's right() and bottom() are the last pixels inside: 1279 for a width of 1280 from 0.
    xdotool({QStringLiteral("mousemove"), QString::number(frame.right()), QString::number(frame.bottom())});
    ASSERT_TRUE(test::spinUntil([&] { return !fired.empty(); }));
    const int readsAtTrigger = pointer->reads;
    // Ten more reads at 0.02 s apart span about 0.2 s, twice the dwell, so a pointer still resting
    // there had time to fire again.
    ASSERT_TRUE(test::spinUntil([&] { return pointer->reads >= readsAtTrigger + 10; }));
    EXPECT_EQ(fired, std::vector<quint32>{*primaryDisplay});
}

} // namespace
