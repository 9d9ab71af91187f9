/*
 * Checks how a HotKey is put into words: as a list of key names, as joined text, as a spoken
 * phrase, as key caps and in the stored form. The first four name the modifiers as Ctrl, Alt,
 * Shift, Super, while the stored form keeps Super, Alt, Ctrl, Shift, so the two orders must not be
 * merged. They also differ in what they do when the key itself is still missing.
 */
#include "ui/kit/ShortcutText.h"

#include <gtest/gtest.h>

namespace scryline {
namespace {

struct ShortcutCase {
    // The flags stand for Super, Alt, Ctrl and Shift in that order: {true, false, true, false,
    // "s"} reads Ctrl+Super+S.
    HotKey hotKey;
    QStringList names;
    QString text;
    QString spoken;
};

TEST(ShortcutText, NamesModifiersInLinuxTermsAndFixedOrder)
{
    const QList<ShortcutCase> cases = {
        {{true, true, false, false, QStringLiteral("E")}, {"Alt", "Super", "E"}, "Alt+Super+E", "Alt Super E"},
        {{true, true, true, true, QStringLiteral("k")}, {"Ctrl", "Alt", "Shift", "Super", "K"}, "Ctrl+Alt+Shift+Super+K",
         "Ctrl Alt Shift Super K"},
        {{true, false, true, false, QStringLiteral("s")}, {"Ctrl", "Super", "S"}, "Ctrl+Super+S", "Ctrl Super S"},
        {{false, false, false, true, QStringLiteral("1")}, {"Shift", "1"}, "Shift+1", "Shift 1"},
        {{false, false, true, false, QStringLiteral("q")}, {"Ctrl", "Q"}, "Ctrl+Q", "Ctrl Q"},
        // A key still missing is left out of the names rather than shown as an empty
        // name; spoken, the modifiers keep the space before the missing key.
        {{true, false, false, false, QString()}, {"Super"}, "Super", "Super "},
        {{true, true, true, true, QString()}, {"Ctrl", "Alt", "Shift", "Super"}, "Ctrl+Alt+Shift+Super",
         "Ctrl Alt Shift Super "},
        {{false, false, false, false, QString()}, {}, "", ""},
    };
    for (const ShortcutCase &c : cases) {
        SCOPED_TRACE(c.hotKey.displayValue().toStdString());
        EXPECT_EQ(shortcutKeyNames(c.hotKey), c.names);
        EXPECT_EQ(shortcutText(c.hotKey), c.text);
        EXPECT_EQ(spokenShortcut(c.hotKey), c.spoken);
    }
}

TEST(ShortcutText, TheKeyCapsAlwaysEndWithTheKeyEvenAMissingOne)
{
    // A lower-case key is shown in upper case. Without a key the caps still end in an empty one,
    // so {true, false, false, true, ""} gives three caps, where shortcutKeyNames would give two
    // names.
    EXPECT_EQ(shortcutCaps({true, true, false, false, QStringLiteral("e")}), QStringList({"Alt", "Super", "E"}));
    EXPECT_EQ(shortcutCaps({true, false, false, true, QString()}), QStringList({"Shift", "Super", ""}));
    EXPECT_EQ(shortcutCaps({false, false, false, false, QString()}), QStringList({""}));
}

TEST(ShortcutText, TheStoredFormKeepsItsOwnOrderInLinuxNames)
{
    const QList<std::pair<HotKey, QString>> cases = {
        {{true, true, false, false, QStringLiteral("e")}, "Super+Alt+E"},
        {{true, true, true, true, QStringLiteral("k")}, "Super+Alt+Ctrl+Shift+K"},
        {{false, false, true, true, QStringLiteral("1")}, "Ctrl+Shift+1"},
    };
    for (const auto &[hotKey, text] : cases)
        EXPECT_EQ(shortcutDisplayText(hotKey), text);
}

} // namespace
} // namespace scryline
