/*
 * Checks how a keyboard shortcut is read from typed text, shown again and stored as JSON. parse()
 * is the strict way in: it tidies spacing, order and case, and throws a single kind of error for
 * anything it cannot use. Building a HotKey directly skips all that and keeps the key as given, so
 * the two routes can yield shortcuts that look alike but compare unequal.
 */
#include "model/HotKey.h"
#include "model/ScrylineError.h"

#include "support/ModelPrinters.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

using namespace scryline;

namespace {

// The flags go in the order command, option, control, shift, the same order in which
// displayValue() writes them: true, true, false, false with "E" shows as cmd+alt+E.
HotKey hotKey(bool command, bool option, bool control, bool shift, const QString &key)
{
    return HotKey{.command = command, .option = option, .control = control, .shift = shift, .key = key};
}

} // namespace

TEST(HotKey, ParsesAcceptedForms)
{
    // Modifiers may come in any order and more than once; the display puts them in one fixed
    // order. Empty parts are skipped, so "cmd++s" reads as cmd+S. White space around a part goes,
    // including the no-break space. The key is composed and upper-cased: e followed by U+0301
    // becomes the single character U+00C9.
    struct Row {
        QString text;
        HotKey expected;
        QString display;
    } rows[] = {
        {"cmd+alt+e", hotKey(true, true, false, false, "E"), "cmd+alt+E"},
        {" Control + Shift + 7 ", hotKey(false, false, true, true, "7"), "ctrl+shift+7"},
        {"command+option+ctrl+shift+a", hotKey(true, true, true, true, "A"), "cmd+alt+ctrl+shift+A"},
        {"shift+control+option+command+z", hotKey(true, true, true, true, "Z"), "cmd+alt+ctrl+shift+Z"},
        {"cmd+cmd+x", hotKey(true, false, false, false, "X"), "cmd+X"},
        {"cmd+command+x", hotKey(true, false, false, false, "X"), "cmd+X"},
        {"cmd + alt + s", hotKey(true, true, false, false, "S"), "cmd+alt+S"},
        {"cmd++s", hotKey(true, false, false, false, "S"), "cmd+S"},
        {"CMD+ +S", hotKey(true, false, false, false, "S"), "cmd+S"},
        {"\tcmd\n+\u00A0s\u2003", hotKey(true, false, false, false, "S"), "cmd+S"},
        {"alt+\u00E9", hotKey(false, true, false, false, "\u00C9"), "alt+\u00C9"},
        {"alt+e\u0301", hotKey(false, true, false, false, "\u00C9"), "alt+\u00C9"},
        {"ctrl+\u0436", hotKey(false, false, true, false, "\u0416"), "ctrl+\u0416"},
        {"ctrl+\u0663", hotKey(false, false, true, false, "\u0663"), "ctrl+\u0663"},
        // Composed: a singleton such as the Kelvin sign or a compatibility ideograph
        // becomes the character it stands for.
        {"ctrl+\u212A", hotKey(false, false, true, false, "K"), "ctrl+K"},
        {"ctrl+\uFA00", hotKey(false, false, true, false, "\u5207"), "ctrl+\u5207"},
    };
    for (const auto &row : rows) {
        const HotKey parsed = HotKey::parse(row.text);
        EXPECT_EQ(parsed, row.expected) << row.text.toStdString();
        EXPECT_EQ(parsed.displayValue(), row.display) << row.text.toStdString();
    }
}

TEST(HotKey, RefusesEveryOtherFormWithOneError)
{
    // A shortcut needs at least one modifier and exactly one key that is a letter or digit. "+s"
    // fails because dropping the empty part leaves no modifier, and "cmd+alt" because it leaves no
    // key.
    const QString refused[] = {
        "s", "+s", "cmd", "", "   ", "+++", "cmd+alt", "cmd+f1", "cmd+space", "fn+s", "hyper+s", "cmd+.",
        "cmd+\u00DF", // upper-cases to two letters
        "cmd+ab", "cmd+-", "super+s", "cmd+\U0001F600",
    };
    for (const QString &text : refused) {
        try {
            HotKey::parse(text);
            // Reached only if parse() returned. It records the failure without leaving the loop,
            // so the remaining texts are still tried.
            ADD_FAILURE() << "accepted " << text.toStdString();
        } catch (const SettingsValidationError &error) {
            EXPECT_EQ(error.kind(), SettingsValidationError::Kind::invalidHotKey) << text.toStdString();
            EXPECT_EQ(error.message(), "Enter a shortcut such as Super+Alt+Ctrl+S.");
        }
    }
}

TEST(HotKey, DisplayRoundTripsThroughParse)
{
    // The keys are upper-case on purpose: parse() upper-cases, so a shortcut built with "e" would
    // not come back equal.
    for (const HotKey &key : {hotKey(true, true, false, false, "E"), hotKey(false, false, false, true, "0"),
             hotKey(true, true, true, true, "Q")})
        EXPECT_EQ(HotKey::parse(key.displayValue()), key) << key.displayValue().toStdString();
}

TEST(HotKey, InitialiserKeepsTheKeyAsGiven)
{
    // The display upper-cases the key but equality compares the stored one, so this shortcut and
    // its upper-case twin show the same text and still differ.
    const HotKey lower = hotKey(true, true, false, false, "e");
    EXPECT_EQ(lower.displayValue(), "cmd+alt+E");
    EXPECT_NE(lower, hotKey(true, true, false, false, "E"));
    // Without modifiers the display is the bare key, a form that parse() refuses.
    EXPECT_EQ(hotKey(false, false, false, false, "q").displayValue(), "Q");
}

TEST(HotKey, JsonRequiresAllFiveKeys)
{
    const HotKey key = hotKey(true, false, true, false, "K");
    const QJsonObject json = key.toJson();
    EXPECT_EQ(json, QJsonDocument::fromJson(R"({"command":true,"option":false,"control":true,"shift":false,"key":"K"})")
                        .object());
    EXPECT_EQ(HotKey::fromJson(JsonReader(json)), key);

    for (const char *name : {"command", "option", "control", "shift", "key"}) {
        QJsonObject missing = json;
        missing.remove(QString::fromUtf8(name));
        EXPECT_THROW(HotKey::fromJson(JsonReader(missing)), JsonDecodeError) << name;
        QJsonObject wrongType = json;
        // The number 1 is wrong for the four booleans and for the key string alike, so one value
        // serves all five names.
        wrongType.insert(QString::fromUtf8(name), 1);
        EXPECT_THROW(HotKey::fromJson(JsonReader(wrongType)), JsonDecodeError) << name;
    }
}
