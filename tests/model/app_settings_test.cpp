/*
 * Checks the settings record through its whole life: first-run defaults, JSON out and in, limiting
 * of values, validation and the text put on the clipboard. Decoding is strict about fields and
 * types but takes values as stored, so an opacity of 150 survives a round trip. Bringing numbers
 * into range is left to normalized(), and validated() does that too while also throwing on a blank
 * custom prompt or an unusable shortcut. Most tests start from default settings and change only
 * the fields under test.
 */
#include "model/AppSettings.h"
#include "model/ScrylineError.h"

#include "support/ModelPrinters.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include <cmath>
#include <functional>
#include <limits>

using namespace scryline;

namespace {

// The JSON keys of the settings object, listed by hand. A field added to toJson() but not here
// fails the round-trip test, and the strict decoding test removes and nulls each name in turn. The
// order does not matter.
const QStringList fieldNames = {"configured", "paused", "activationMode", "corner", "hotKey", "preset", "customPrompt",
    "launchAtLogin", "showInMenuBar", "useDarkAppearance", "showProcessingOverlay", "cornerSize", "dwellSeconds",
    "pollSeconds", "requestTimeoutSeconds", "deliveryMode", "overlayPosition", "resultSeconds", "keepUntilDismissed",
    "extendOnHover", "overlayBackground", "backgroundOpacity", "overlayTextColor", "overlayTextSize",
    "dismissWithEscape", "soundWhenReady", "includePromptWhenCopying", "notifyOnCopy", "streamText", "analysisMode",
    "saveLeetCodeNotes"};

// Returns the kind of error that validated() throws. If nothing is thrown it records a failure
// before returning a value-initialised kind, so the calling test fails even when that kind happens
// to equal the expected one.
SettingsValidationError::Kind validationFailure(const AppSettings &settings)
{
    try {
        settings.validated();
    } catch (const SettingsValidationError &error) {
        return error.kind();
    }
    ADD_FAILURE() << "validated() accepted the settings";
    return {};
}

} // namespace

TEST(AppSettings, DefaultsAreTheFirstRunValues)
{
    const AppSettings &d = AppSettings::defaults();
    // A default-constructed record and defaults() must agree, since other tests here use the two
    // interchangeably as a starting point.
    EXPECT_EQ(d, AppSettings{});
    EXPECT_FALSE(d.configured);
    EXPECT_EQ(d.activationMode, ActivationMode::corner);
    EXPECT_EQ(d.corner, ScreenCorner::bottomRight);
    EXPECT_EQ(d.hotKey.displayValue(), "cmd+alt+E");
    EXPECT_EQ(d.hotKey.key, "E");
    EXPECT_EQ(d.preset, Preset::summary);
    EXPECT_EQ(d.customPrompt, "Summarise the screen in two lines, then list any deadlines.");
    EXPECT_EQ(d.cornerSize, 6.0);
    EXPECT_EQ(d.dwellSeconds, 0.4);
    EXPECT_EQ(d.pollSeconds, 0.1);
    EXPECT_EQ(d.requestTimeoutSeconds, 20.0);
    EXPECT_EQ(d.deliveryMode, DeliveryMode::both);
    EXPECT_EQ(d.overlayPosition, OverlayPosition::bottomRight);
    EXPECT_EQ(d.resultSeconds, 6.0);
    EXPECT_EQ(d.backgroundOpacity, 90.0);
    EXPECT_EQ(d.overlayBackground, OverlayBackgroundStyle::graphite);
    EXPECT_EQ(d.overlayTextColor, OverlayTextColor::white);
    EXPECT_EQ(d.overlayTextSize, OverlayTextSize::medium);
    EXPECT_EQ(d.analysisMode, AnalysisMode::hyperPrivate);
    // The flags are joined into one condition, so a failure says that some default in the group
    // changed but not which one.
    EXPECT_TRUE(d.launchAtLogin && d.showInMenuBar && d.useDarkAppearance && d.showProcessingOverlay
        && d.extendOnHover && d.dismissWithEscape && d.saveLeetCodeNotes);
    EXPECT_FALSE(d.paused || d.keepUntilDismissed || d.soundWhenReady || d.includePromptWhenCopying
        || d.notifyOnCopy || d.streamText);
}

TEST(AppSettings, JsonRoundTripWritesEveryField)
{
    const QJsonObject json = AppSettings::defaults().toJson();
    QStringList keys = json.keys();
    QStringList expected = fieldNames;
    // Both lists are sorted so that only the set of names is compared, not the order in which the
    // fields were written.
    keys.sort();
    expected.sort();
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(json.value("activationMode"), "corner");
    EXPECT_EQ(json.value("overlayPosition"), "bottomRight");
    EXPECT_EQ(json.value("dwellSeconds"), 0.4);
    EXPECT_TRUE(json.value("hotKey").isObject());

    EXPECT_EQ(AppSettings::fromJson(json), AppSettings::defaults());
    const auto bytes = AppSettings::defaults().encoded();
    // encoded() may come back empty, so the test stops here rather than dereference an empty
    // optional on the next line.
    ASSERT_TRUE(bytes);
    EXPECT_EQ(AppSettings::decode(*bytes), AppSettings::defaults());

    AppSettings changed;
    // These values could be altered by a careless round trip: leetCode is stored under a
    // differently spelled raw value, and the lower-case key must not come back upper-cased.
    changed.preset = Preset::leetCode;
    changed.overlayBackground = OverlayBackgroundStyle::none;
    changed.hotKey.key = "q";
    changed.backgroundOpacity = 150; // taken as stored, not normalised
    EXPECT_EQ(AppSettings::decode(*changed.encoded()), changed);
    EXPECT_EQ(changed.toJson().value("preset"), "leetcode");
}

TEST(AppSettings, DecodingIsStrict)
{
    const QJsonObject valid = AppSettings::defaults().toJson();
    // Every field is required, with no fallback to its default, and an explicit null is refused
    // just like a missing key.
    for (const QString &name : fieldNames) {
        QJsonObject missing = valid;
        missing.remove(name);
        EXPECT_THROW(AppSettings::fromJson(missing), JsonDecodeError) << "missing " << name.toStdString();
        QJsonObject nulled = valid;
        nulled.insert(name, QJsonValue::Null);
        EXPECT_THROW(AppSettings::fromJson(nulled), JsonDecodeError) << "null " << name.toStdString();
    }

    // Each entry keeps a known key but gives it a wrong type or an unknown raw value. Nothing is
    // converted: 1 is not a boolean and "0.4" is not a number. Raw values are case-sensitive, so
    // "leetCode" fails although it is the enumerator's name; the stored form is "leetcode".
    const std::pair<const char *, QJsonValue> wrong[] = {
        {"configured", 1},
        {"dwellSeconds", "0.4"},
        {"cornerSize", true},
        {"customPrompt", 3},
        {"hotKey", "cmd+alt+E"},
        {"preset", "interview"},
        {"preset", "leetCode"},
        {"overlayBackground", "glass"},
        {"overlayTextColor", "White"},
        {"analysisMode", "hyperprivate"},
        {"overlayPosition", 4},
    };
    for (const auto &[name, value] : wrong) {
        QJsonObject changed = valid;
        changed.insert(QString::fromUtf8(name), value);
        EXPECT_THROW(AppSettings::fromJson(changed), JsonDecodeError) << name;
    }

    // Unknown keys are ignored, so stored settings that carry additional fields still load.
    QJsonObject extra = valid;
    extra.insert("sendScreenText", false);
    extra.insert("someFutureField", QJsonArray{1, 2});
    EXPECT_EQ(AppSettings::fromJson(extra), AppSettings::defaults());

    // Input that is not JSON, such as "" or "{", and valid JSON that is not an object, such as
    // "[]", end in the same error type, so a caller has one exception to handle.
    for (const char *bytes : {"", "[]", "42", "{", "null"})
        EXPECT_THROW(AppSettings::decode(QByteArray(bytes)), JsonDecodeError) << bytes;
}

TEST(AppSettings, EncodingRefusesNumbersJsonCannotHold)
{
    AppSettings settings;
    // JSON has no notation for NaN or infinity, so encoded() returns nothing rather than write a
    // changed number.
    settings.pollSeconds = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(settings.encoded());
    // Puts the valid value back, so that the next check can fail only because of the infinite
    // corner size.
    settings.pollSeconds = 0.1;
    settings.cornerSize = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(settings.encoded());
}

TEST(AppSettings, NormalisedBoundsFourFieldsOnly)
{
    // One case: set changes a field on fresh default settings, and check looks at the normalised
    // copy. Functions are used because the fields differ in type and name.
    struct Row {
        const char *name;
        std::function<void(AppSettings &)> set;
        std::function<bool(const AppSettings &)> check;
    };
    // The ranges include both ends: dwell 0 to 2, result 1 to 20, opacity 0 to 100. Streaming is
    // always switched off. The last three rows show that poll interval, corner size and timeout
    // are left alone, even at -1 for the timeout.
    const Row rows[] = {
        {"dwell -1 → 0", [](AppSettings &s) { s.dwellSeconds = -1; }, [](const AppSettings &s) { return s.dwellSeconds == 0.0; }},
        {"dwell 5 → 2", [](AppSettings &s) { s.dwellSeconds = 5; }, [](const AppSettings &s) { return s.dwellSeconds == 2.0; }},
        {"dwell 2 stays", [](AppSettings &s) { s.dwellSeconds = 2; }, [](const AppSettings &s) { return s.dwellSeconds == 2.0; }},
        {"dwell 0 stays", [](AppSettings &s) { s.dwellSeconds = 0; }, [](const AppSettings &s) { return s.dwellSeconds == 0.0; }},
        {"result 0.5 → 1", [](AppSettings &s) { s.resultSeconds = 0.5; }, [](const AppSettings &s) { return s.resultSeconds == 1.0; }},
        {"result 30 → 20", [](AppSettings &s) { s.resultSeconds = 30; }, [](const AppSettings &s) { return s.resultSeconds == 20.0; }},
        {"result 20 stays", [](AppSettings &s) { s.resultSeconds = 20; }, [](const AppSettings &s) { return s.resultSeconds == 20.0; }},
        {"opacity 150 → 100", [](AppSettings &s) { s.backgroundOpacity = 150; }, [](const AppSettings &s) { return s.backgroundOpacity == 100.0; }},
        {"opacity -5 → 0", [](AppSettings &s) { s.backgroundOpacity = -5; }, [](const AppSettings &s) { return s.backgroundOpacity == 0.0; }},
        {"streaming off", [](AppSettings &s) { s.streamText = true; }, [](const AppSettings &s) { return !s.streamText; }},
        {"poll 0 stays", [](AppSettings &s) { s.pollSeconds = 0; }, [](const AppSettings &s) { return s.pollSeconds == 0.0; }},
        {"corner size 500 stays", [](AppSettings &s) { s.cornerSize = 500; }, [](const AppSettings &s) { return s.cornerSize == 500.0; }},
        {"timeout -1 stays", [](AppSettings &s) { s.requestTimeoutSeconds = -1; }, [](const AppSettings &s) { return s.requestTimeoutSeconds == -1.0; }},
    };
    for (const auto &row : rows) {
        AppSettings settings;
        row.set(settings);
        const AppSettings normalised = settings.normalized();
        EXPECT_TRUE(row.check(normalised)) << row.name;
        // Normalising twice must change nothing more, so callers need not know whether a record
        // has been through it already.
        EXPECT_EQ(normalised.normalized(), normalised) << row.name << " (idempotent)";
    }

    // Everything else passes through untouched.
    AppSettings settings;
    // A blank custom prompt and a shortcut without modifiers are both things validated() can
    // refuse, yet normalized() passes them on unchanged. It limits values and does not judge them.
    settings.preset = Preset::custom;
    settings.customPrompt = "  ";
    settings.overlayPosition = OverlayPosition::middleCenter;
    settings.hotKey = HotKey{.key = "x"};
    EXPECT_EQ(settings.normalized(), settings);
}

TEST(AppSettings, ValidatedChecksPromptThenHotKey)
{
    // Both the prompt and the shortcut are wrong here, and only one error can be thrown. The
    // prompt is checked first, so its error is the one reported.
    AppSettings blankPromptAndBadKey;
    blankPromptAndBadKey.preset = Preset::custom;
    blankPromptAndBadKey.customPrompt = " \n\t ";
    blankPromptAndBadKey.activationMode = ActivationMode::hotkey;
    blankPromptAndBadKey.hotKey = HotKey{.key = "E"};
    EXPECT_EQ(validationFailure(blankPromptAndBadKey), SettingsValidationError::Kind::missingCustomPrompt);

    AppSettings noModifier;
    noModifier.hotKey = HotKey{.key = "E"};
    EXPECT_NO_THROW(noModifier.validated()); // the corner is armed, so the key is not checked
    noModifier.activationMode = ActivationMode::hotkey;
    EXPECT_EQ(validationFailure(noModifier), SettingsValidationError::Kind::invalidHotKey);

    // validated() returns a normalised copy: a dwell of 9 comes back as 2. The lower-case key is
    // accepted and stays lower-case.
    AppSettings lowerCaseKey;
    lowerCaseKey.activationMode = ActivationMode::hotkey;
    lowerCaseKey.hotKey.key = "e";
    lowerCaseKey.dwellSeconds = 9;
    const AppSettings validated = lowerCaseKey.validated();
    EXPECT_EQ(validated.hotKey.key, "e");
    EXPECT_EQ(validated.dwellSeconds, 2.0);

    // The preset is still the default summary, which does not use the custom prompt, so an empty
    // one is no error.
    AppSettings blankPromptOtherPreset;
    blankPromptOtherPreset.customPrompt = "";
    EXPECT_NO_THROW(blankPromptOtherPreset.validated());
}

TEST(AppSettings, CustomPromptValidity)
{
    // The prompt matters only for the custom preset and must hold something besides white space.
    // The em space U+2003 counts as white space too, while " x " is valid despite its padding.
    struct Row {
        Preset preset;
        QString prompt;
        bool valid;
    } rows[] = {
        {Preset::summary, "", true},
        {Preset::mcq, " ", true},
        {Preset::custom, "", false},
        {Preset::custom, " \n\u2003", false},
        {Preset::custom, " x ", true},
    };
    for (const auto &row : rows) {
        AppSettings settings;
        settings.preset = row.preset;
        settings.customPrompt = row.prompt;
        EXPECT_EQ(settings.hasValidCustomPrompt(), row.valid) << rawValue(row.preset).toStdString();
    }
}

TEST(AppSettings, ClipboardValue)
{
    // With the prompt included, the heading is the preset's label, or for the custom preset the
    // prompt itself. That prompt is not trimmed: "  Why?  " keeps its two leading spaces, which
    // with the one after the colon makes three.
    struct Row {
        bool includePrompt;
        Preset preset;
        QString prompt;
        QString expected;
    } rows[] = {
        {false, Preset::custom, "Ask", "B"},
        {true, Preset::mcq, "ignored", "Prompt: Multiple Choice\n\nResult: B"},
        {true, Preset::leetCode, "ignored", "Prompt: LeetCode\n\nResult: B"},
        {true, Preset::custom, "  Why?  ", "Prompt:   Why?  \n\nResult: B"},
    };
    for (const auto &row : rows) {
        AppSettings settings;
        settings.includePromptWhenCopying = row.includePrompt;
        settings.preset = row.preset;
        settings.customPrompt = row.prompt;
        EXPECT_EQ(settings.clipboardValue("B"), row.expected);
    }
}
