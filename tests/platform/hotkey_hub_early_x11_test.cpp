#include "platform/X11HotKeyHub.h"

#include "support/Async.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QProcess>

// The hub taken before the application object exists, as a static of another part
// of the program may take it: it must work once the application is up.

using namespace scryline;

namespace {

// Runs while the program starts, before main() makes the application.
X11HotKeyHub &hubTakenEarly = X11HotKeyHub::instance();

constexpr quint32 keysymQ = 0x71;
constexpr HotKeyIdentity early{fourCharCode("ERLY"), 1};

} // namespace

TEST(EarlyHotKeyHub, ConnectsOnFirstUseOnceTheApplicationIsUp)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run through the test script's Xvfb";
    int presses = 0;
    const auto handler = hubTakenEarly.installHandler([&](HotKeyIdentity identity) {
        if (identity != early)
            return false;
        ++presses;
        return true;
    });
    ASSERT_EQ(handler.status, HotKeyStatus::ok);
    const auto hotKey = hubTakenEarly.registerHotKey(keysymQ, HotKeyModifier::super | HotKeyModifier::alt, early);
    ASSERT_EQ(hotKey.status, HotKeyStatus::ok);

    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("super+alt+q")}), 0);
    EXPECT_TRUE(test::spinUntil([&] { return presses == 1; }));

    hubTakenEarly.unregisterHotKey(hotKey.token);
    hubTakenEarly.removeHandler(handler.token);
}
