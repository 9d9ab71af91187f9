#include "platform/X11HotKeyHub.h"

#include <gtest/gtest.h>

// Without an X11 display (this program runs on the offscreen platform) the hub
// refuses everything with one status and keeps nothing.

using namespace scryline;

TEST(HotKeyHubWithoutDisplay, RefusesHandlersAndHotKeys)
{
    X11HotKeyHub &hub = X11HotKeyHub::instance();
    const auto handler = hub.installHandler([](HotKeyIdentity) { return true; });
    EXPECT_EQ(handler.status, HotKeyStatus::noDisplayConnection);
    EXPECT_EQ(handler.token, 0u);

    const auto hotKey = hub.registerHotKey(0x65, HotKeyModifier::super | HotKeyModifier::alt, {fourCharCode("SCRY"), 1});
    EXPECT_EQ(hotKey.status, HotKeyStatus::noDisplayConnection);
    EXPECT_EQ(hotKey.token, 0u);

    // Tokens it never handed out are ignored.
    hub.removeHandler(7);
    hub.unregisterHotKey(7);
}

TEST(FourCharCode, PacksTheFirstCharacterHighest)
{
    EXPECT_EQ(fourCharCode("SCRY"), 0x53435259u);
    EXPECT_EQ(fourCharCode("SCOV"), 0x53434f56u);
}
