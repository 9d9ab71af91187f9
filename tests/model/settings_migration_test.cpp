/*
 * Two routes from older stored settings to the current record are tested.
 * `migrateAddingCurrentDefaults` takes the bytes of a later format, renames old spellings, adds
 * the fields that have a rule and then decodes strictly, returning nothing if the result is still
 * unusable. `LegacyAppSettings::decode` followed by `migrated()` handles the version 1 record,
 * which throws on bad input and folds its countdown into the dwell time. Most cases start from one
 * valid object and change a single detail, so a failure points to one rule.
 */
#include "model/SettingsMigration.h"

#include "support/ModelPrinters.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include <functional>

using namespace scryline;

namespace {

// What a version-9 install stored: the current fields minus the five that came
// later, with the old spellings of the preset and the notes switch.
QJsonObject version9Object()
{
    QJsonObject object = AppSettings::defaults().toJson();
    // These keys have to go because the object is built from today's defaults. Left in place, they
    // would hide a rule that fails to supply them.
    for (const char *key : {"showInMenuBar", "useDarkAppearance", "showProcessingOverlay", "analysisMode",
             "saveLeetCodeNotes"})
        object.remove(QString::fromUtf8(key));
    object.insert("preset", "interview");
    object.insert("saveInterviewNotes", false);
    // A stored false here is what leads the upgrade to `hyperAccurate`, and the rule table changes
    // this key to reach the other outcome.
    object.insert("sendScreenText", false);
    return object;
}

QByteArray bytes(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QJsonObject version1Object()
{
    // Dwell and countdown are separate here and add up to 0.5 on conversion. The overlay position
    // is an extra key that decoding ignores, which the conversion test relies on.
    return QJsonDocument::fromJson(R"({
        "configured": true, "paused": true, "activationMode": "hotkey", "corner": "topLeft",
        "hotKey": {"command": true, "option": false, "control": true, "shift": false, "key": "k"},
        "preset": "custom", "customPrompt": "  Old prompt ", "launchAtLogin": false, "cornerSize": 12.5,
        "dwellSeconds": 0.2, "countdownSeconds": 0.3, "pollSeconds": 0.0, "requestTimeoutSeconds": 90,
        "resultSeconds": 6, "overlayPosition": "bottomLeft"
    })")
        .object();
}

} // namespace

TEST(SettingsMigration, Version9ObjectGainsTheNewFields)
{
    const auto migrated = migrateAddingCurrentDefaults(bytes(version9Object()));
    ASSERT_TRUE(migrated);
    // Starting from the defaults means that the added display flags are expected to have their
    // default values. The three lines below are the fields whose old values carry a meaning over.
    AppSettings expected = AppSettings::defaults();
    expected.preset = Preset::leetCode;
    expected.saveLeetCodeNotes = false;
    expected.analysisMode = AnalysisMode::hyperAccurate;
    EXPECT_EQ(*migrated, expected);
}

TEST(SettingsMigration, RuleTable)
{
    using Edit = std::function<void(QJsonObject &)>;
    using Check = std::function<bool(const AppSettings &)>;
    struct Row {
        const char *name;
        Edit edit;
        Check check; // empty: the upgrade must yield nothing
    };
    // The key and value are captured by copy, because the returned function runs later, in the
    // loop over the rows.
    const auto set = [](const char *key, const QJsonValue &value) {
        return Edit([key, value](QJsonObject &o) { o.insert(QString::fromUtf8(key), value); });
    };
    const auto drop = [](const char *key) { return Edit([key](QJsonObject &o) { o.remove(QString::fromUtf8(key)); }); };
    // The edits run in order, so for the same key the second would win.
    const auto both = [](Edit a, Edit b) { return Edit([a, b](QJsonObject &o) { a(o); b(o); }); };

    // Rules look at exact spellings and at whether a key is present. `Interview` and `Glass` are
    // therefore not renamed and then fail to decode, and a null under a key that a rule could have
    // filled is kept and fails too. The colour maps belong to their own fields: amber becomes
    // `light` as a background but stays amber as text. Only a real Boolean false in
    // `sendScreenText` selects `hyperAccurate`; true, absent, null, 0 and the string `"false"` all
    // give `hyperPrivate`, unless `analysisMode` is already there.
    const Row rows[] = {
        // preset
        {"preset mcq stays", set("preset", "mcq"), [](const AppSettings &s) { return s.preset == Preset::mcq; }},
        {"preset Interview is not mapped", set("preset", "Interview"), {}},
        // notes switch
        {"old notes true moves over", set("saveInterviewNotes", true),
            [](const AppSettings &s) { return s.saveLeetCodeNotes; }},
        {"current notes switch wins", both(set("saveInterviewNotes", true), set("saveLeetCodeNotes", false)),
            [](const AppSettings &s) { return !s.saveLeetCodeNotes; }},
        {"no notes switch at all", drop("saveInterviewNotes"), [](const AppSettings &s) { return s.saveLeetCodeNotes; }},
        {"old notes null moves over and fails", set("saveInterviewNotes", QJsonValue::Null), {}},
        // backgrounds
        {"glass", set("overlayBackground", "glass"),
            [](const AppSettings &s) { return s.overlayBackground == OverlayBackgroundStyle::graphite; }},
        {"tint", set("overlayBackground", "tint"),
            [](const AppSettings &s) { return s.overlayBackground == OverlayBackgroundStyle::blue; }},
        {"purple", set("overlayBackground", "purple"),
            [](const AppSettings &s) { return s.overlayBackground == OverlayBackgroundStyle::blue; }},
        {"amber background", set("overlayBackground", "amber"),
            [](const AppSettings &s) { return s.overlayBackground == OverlayBackgroundStyle::light; }},
        {"slate stays", set("overlayBackground", "slate"),
            [](const AppSettings &s) { return s.overlayBackground == OverlayBackgroundStyle::slate; }},
        {"Glass is not mapped", set("overlayBackground", "Glass"), {}},
        {"background absent stays absent", drop("overlayBackground"), {}},
        // text colours
        {"teal", set("overlayTextColor", "teal"),
            [](const AppSettings &s) { return s.overlayTextColor == OverlayTextColor::mint; }},
        {"green", set("overlayTextColor", "green"),
            [](const AppSettings &s) { return s.overlayTextColor == OverlayTextColor::mint; }},
        {"blue text", set("overlayTextColor", "blue"),
            [](const AppSettings &s) { return s.overlayTextColor == OverlayTextColor::white; }},
        {"dim", set("overlayTextColor", "dim"),
            [](const AppSettings &s) { return s.overlayTextColor == OverlayTextColor::white; }},
        {"pink", set("overlayTextColor", "pink"),
            [](const AppSettings &s) { return s.overlayTextColor == OverlayTextColor::amber; }},
        {"amber text stays", set("overlayTextColor", "amber"),
            [](const AppSettings &s) { return s.overlayTextColor == OverlayTextColor::amber; }},
        {"colour as a number is kept and fails", set("overlayTextColor", 3), {}},
        // display flags
        {"present display flags are kept",
            both(set("showInMenuBar", false), both(set("useDarkAppearance", false), set("showProcessingOverlay", false))),
            [](const AppSettings &s) { return !s.showInMenuBar && !s.useDarkAppearance && !s.showProcessingOverlay; }},
        {"null display flag is not replaced", set("showInMenuBar", QJsonValue::Null), {}},
        // analysis mode
        {"sendScreenText true", set("sendScreenText", true),
            [](const AppSettings &s) { return s.analysisMode == AnalysisMode::hyperPrivate; }},
        {"sendScreenText absent", drop("sendScreenText"),
            [](const AppSettings &s) { return s.analysisMode == AnalysisMode::hyperPrivate; }},
        {"sendScreenText \"false\"", set("sendScreenText", "false"),
            [](const AppSettings &s) { return s.analysisMode == AnalysisMode::hyperPrivate; }},
        {"sendScreenText null", set("sendScreenText", QJsonValue::Null),
            [](const AppSettings &s) { return s.analysisMode == AnalysisMode::hyperPrivate; }},
        {"sendScreenText 0 is not a Boolean", set("sendScreenText", 0),
            [](const AppSettings &s) { return s.analysisMode == AnalysisMode::hyperPrivate; }},
        {"analysisMode present wins", set("analysisMode", "hyperPrivate"),
            [](const AppSettings &s) { return s.analysisMode == AnalysisMode::hyperPrivate; }},
        {"analysisMode null fails", set("analysisMode", QJsonValue::Null), {}},
        // fields no rule adds
        {"deliveryMode missing", drop("deliveryMode"), {}},
        {"overlayTextSize missing", drop("overlayTextSize"), {}},
        {"streamText missing", drop("streamText"), {}},
        {"old delivery spelling", set("deliveryMode", "overlay"), {}},
        {"values are not normalised", both(set("dwellSeconds", 5), set("backgroundOpacity", 150)),
            [](const AppSettings &s) { return s.dwellSeconds == 5.0 && s.backgroundOpacity == 150.0; }},
    };
    for (const auto &row : rows) {
        // A fresh object for each row keeps one edit from leaking into the next.
        QJsonObject object = version9Object();
        row.edit(object);
        const auto migrated = migrateAddingCurrentDefaults(bytes(object));
        // An empty function marks a row whose upgrade must be refused, and calling it would throw,
        // so the loop moves on here.
        if (!row.check) {
            EXPECT_FALSE(migrated) << row.name;
            continue;
        }
        // The next line dereferences the result. A failure here ends the whole test, so the rows
        // after it do not run.
        ASSERT_TRUE(migrated) << row.name;
        EXPECT_TRUE(row.check(*migrated)) << row.name;
    }
}

TEST(SettingsMigration, BytesThatAreNoObject)
{
    // The upgrade needs exactly one JSON object. An array that contains a usable object is
    // refused, and so is an object with more text after it.
    for (const char *data : {"", "[]", "[{\"preset\":\"mcq\"}]", "42", "\"text\"", "null", "{", "{} {}"})
        EXPECT_FALSE(migrateAddingCurrentDefaults(QByteArray(data))) << data;
}

TEST(SettingsMigration, Version1Conversion)
{
    // Decoding and conversion are separate steps: the first rejects an incomplete record, the
    // second maps the values and cannot report a failure through its result.
    const AppSettings migrated = LegacyAppSettings::decode(bytes(version1Object())).migrated();
    AppSettings expected = AppSettings::defaults();
    expected.configured = true;
    expected.paused = true;
    expected.activationMode = ActivationMode::hotkey;
    expected.corner = ScreenCorner::topLeft;
    expected.hotKey = HotKey{.command = true, .option = false, .control = true, .shift = false, .key = "k"};
    expected.preset = Preset::custom;
    expected.customPrompt = "  Old prompt ";
    expected.launchAtLogin = false;
    expected.cornerSize = 12.5;
    // This is the stored dwell of 0.2 plus the countdown of 0.3, since the current record has no
    // separate countdown.
    expected.dwellSeconds = 0.5;
    // A poll interval of zero passes through unchanged; the conversion adjusts the dwell and
    // result times, not this one.
    expected.pollSeconds = 0.0;
    expected.requestTimeoutSeconds = 90;
    expected.resultSeconds = 6;
    expected.overlayPosition = OverlayPosition::topRight; // not the stored key, which the record does not know
    EXPECT_EQ(migrated, expected);
}

TEST(SettingsMigration, Version1Arithmetic)
{
    // The sum of dwell and countdown is held between 0 and 2, and the result time between 1 and
    // 20. For example 1.5 + 1.0 = 2.5 becomes 2.0, and -1.0 + 0.5 = -0.5 becomes 0.0. The limit
    // applies to the sum, so a negative dwell first uses up part of the countdown.
    struct Row {
        double dwell;
        double countdown;
        double result;
        double expectedDwell;
        double expectedResult;
    } rows[] = {
        {0.2, 0.3, 6, 0.5, 6.0},
        {1.5, 1.0, 0, 2.0, 1.0},
        {-1.0, 0.5, 45, 0.0, 20.0},
        {2.0, 0.0, 20, 2.0, 20.0},
        {0.0, 0.0, 1, 0.0, 1.0},
    };
    for (const auto &row : rows) {
        QJsonObject object = version1Object();
        object.insert("dwellSeconds", row.dwell);
        object.insert("countdownSeconds", row.countdown);
        object.insert("resultSeconds", row.result);
        const AppSettings migrated = LegacyAppSettings::decode(bytes(object)).migrated();
        // The dwell is a floating-point sum, so this allows for rounding; the result time is just
        // limited and can be compared exactly.
        EXPECT_DOUBLE_EQ(migrated.dwellSeconds, row.expectedDwell) << row.dwell << " + " << row.countdown;
        EXPECT_EQ(migrated.resultSeconds, row.expectedResult) << row.result;
    }
}

TEST(SettingsMigration, Version1DecodingIsStrict)
{
    const QJsonObject valid = version1Object();
    // `overlayPosition` is not in this list because the version 1 record does not need it. The
    // listed keys have no fallback, and losing any one of them rejects the record.
    for (const char *key : {"configured", "paused", "activationMode", "corner", "hotKey", "preset", "customPrompt",
             "launchAtLogin", "cornerSize", "dwellSeconds", "countdownSeconds", "pollSeconds",
             "requestTimeoutSeconds", "resultSeconds"}) {
        QJsonObject missing = valid;
        missing.remove(QString::fromUtf8(key));
        EXPECT_THROW(LegacyAppSettings::decode(bytes(missing)), JsonDecodeError) << key;
    }
    QJsonObject interview = valid;
    // The old preset name is renamed on the other route but not here, so a version 1 record that
    // holds it is refused.
    interview.insert("preset", "interview");
    EXPECT_THROW(LegacyAppSettings::decode(bytes(interview)), JsonDecodeError);
    EXPECT_THROW(LegacyAppSettings::decode("[]"), JsonDecodeError);
}
