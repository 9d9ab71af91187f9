#include "ui/kit/ShortcutText.h"

#include <gtest/gtest.h>

namespace scryline {
namespace {

struct ShortcutCase {
    HotKey hotKey;
    QStringList names;
    QString text;
    QString spoken;
};

TEST(ShortcutText, NamesModifiersInLinuxTermsAndFixedOrder)
{
    const QList<ShortcutCase> cases = {
        {{true, true, false, false, QStringLiteral("E")}, {"Super", "Alt", "E"}, "Super+Alt+E", "Super Alt E"},
        {{true, true, true, true, QStringLiteral("k")}, {"Super", "Alt", "Ctrl", "Shift", "K"}, "Super+Alt+Ctrl+Shift+K",
         "Super Alt Ctrl Shift K"},
        {{false, false, false, true, QStringLiteral("1")}, {"Shift", "1"}, "Shift+1", "Shift 1"},
        {{false, false, true, false, QStringLiteral("q")}, {"Ctrl", "Q"}, "Ctrl+Q", "Ctrl Q"},
        // A key still missing is left out rather than shown as an empty name.
        {{true, false, false, false, QString()}, {"Super"}, "Super", "Super"},
        {{false, false, false, false, QString()}, {}, "", ""},
    };
    for (const ShortcutCase &c : cases) {
        SCOPED_TRACE(c.hotKey.displayValue().toStdString());
        EXPECT_EQ(shortcutKeyNames(c.hotKey), c.names);
        EXPECT_EQ(shortcutText(c.hotKey), c.text);
        EXPECT_EQ(spokenShortcut(c.hotKey), c.spoken);
    }
}

} // namespace
} // namespace scryline
