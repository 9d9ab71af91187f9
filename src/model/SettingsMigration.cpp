/*
 * Turns settings stored by older versions into the current record, by two separate roads. For the
 * newer formats the JSON object itself is edited, with keys renamed, values respelled and gaps
 * filled, and only then decoded, so the strict decoder sees current names. The oldest format is
 * decoded into a record of its own, which migrated() lays over the defaults. Neither road touches
 * storage; the caller writes the result.
 */
#include "model/SettingsMigration.h"

#include "base/StrictJson.h"

#include <QJsonObject>

#include <algorithm>

namespace scryline {

namespace {

// A missing key or a value of another type gives false, so respell() leaves both as they are.
bool holdsText(const QJsonObject &object, const QString &key, QStringView text)
{
    const QJsonValue value = object.value(key);
    return value.isString() && value.toString() == text;
}

// Replaces the string under `key` when it is one of the old spellings.
void respell(QJsonObject &object, const QString &key, std::initializer_list<std::pair<const char16_t *, const char16_t *>> renames)
{
    // The first match ends the search, so a value is renamed at most once and its new spelling is
    // not looked up again.
    for (const auto &[from, to] : renames) {
        if (holdsText(object, key, from)) {
            object.insert(key, QString::fromUtf16(to));
            return;
        }
    }
}

void addIfAbsent(QJsonObject &object, const QString &key, const QJsonValue &value)
{
    // A key that holds null counts as present: it is kept, and the decoder at the end judges it.
    if (!object.contains(key))
        object.insert(key, value);
}

} // namespace

std::optional<AppSettings> migrateAddingCurrentDefaults(const QByteArray &data)
{
    QJsonObject object;
    try {
        const QJsonValue top = parseJson(data);
        // Valid JSON of another shape, such as an array, is turned down here without an exception.
        if (!top.isObject())
            return std::nullopt;
        object = top.toObject();
    } catch (const JsonDecodeError &) {
        return std::nullopt;
    }

    // The LeetCode preset was once called "interview".
    respell(object, QStringLiteral("preset"), {{u"interview", u"leetcode"}});

    const QString oldNotesKey = QStringLiteral("saveInterviewNotes");
    const QString notesKey = QStringLiteral("saveLeetCodeNotes");
    if (object.contains(oldNotesKey)) {
        // take() removes the old key in any case. When both keys are stored, the new one keeps its
        // value and the old value is dropped.
        const QJsonValue oldNotes = object.take(oldNotesKey);
        addIfAbsent(object, notesKey, oldNotes);
    }

    // Several old names may share one new one: "tint" and "purple" both end as "blue". A value not
    // listed passes through unchanged.
    respell(object, QStringLiteral("overlayBackground"),
        {{u"glass", u"graphite"}, {u"tint", u"blue"}, {u"purple", u"blue"}, {u"amber", u"light"}});
    respell(object, QStringLiteral("overlayTextColor"),
        {{u"teal", u"mint"}, {u"green", u"mint"}, {u"blue", u"white"}, {u"dim", u"white"}, {u"pink", u"amber"}});

    // These fill gaps only; a stored false stays false.
    addIfAbsent(object, QStringLiteral("showInMenuBar"), true);
    addIfAbsent(object, QStringLiteral("useDarkAppearance"), true);
    addIfAbsent(object, QStringLiteral("showProcessingOverlay"), true);

    // Before the analysis modes, sending the screen text was a switch; only an
    // explicit false meant image analysis.
    const QJsonValue sendScreenText = object.value(QStringLiteral("sendScreenText"));
    // A missing key, null or a non-boolean gives false here and so leads to hyperPrivate. The mode
    // chosen is used only if analysisMode is not stored already.
    const bool imageOnly = sendScreenText.isBool() && !sendScreenText.toBool();
    addIfAbsent(object, QStringLiteral("analysisMode"),
        rawValue(imageOnly ? AnalysisMode::hyperAccurate : AnalysisMode::hyperPrivate));

    // Must come after the old notes key has been carried over. Set earlier, this true would take
    // the place of a stored saveInterviewNotes of false.
    addIfAbsent(object, notesKey, true);

    // A field that is still missing or malformed after the upgrade rejects the whole value; no
    // partly filled settings are returned.
    try {
        return AppSettings::fromJson(object);
    } catch (const JsonDecodeError &) {
        return std::nullopt;
    }
}

LegacyAppSettings LegacyAppSettings::decode(const QByteArray &bytes)
{
    const JsonReader json(parseJsonObject(bytes));
    return LegacyAppSettings{
        .configured = json.boolean(QStringLiteral("configured")),
        .paused = json.boolean(QStringLiteral("paused")),
        .activationMode = json.enumValue<ActivationMode>(QStringLiteral("activationMode")),
        .corner = json.enumValue<ScreenCorner>(QStringLiteral("corner")),
        .hotKey = HotKey::fromJson(json.object(QStringLiteral("hotKey"))),
        .preset = json.enumValue<Preset>(QStringLiteral("preset")),
        .customPrompt = json.string(QStringLiteral("customPrompt")),
        .launchAtLogin = json.boolean(QStringLiteral("launchAtLogin")),
        .cornerSize = json.number(QStringLiteral("cornerSize")),
        .dwellSeconds = json.number(QStringLiteral("dwellSeconds")),
        .countdownSeconds = json.number(QStringLiteral("countdownSeconds")),
        .pollSeconds = json.number(QStringLiteral("pollSeconds")),
        .requestTimeoutSeconds = json.number(QStringLiteral("requestTimeoutSeconds")),
        .resultSeconds = json.number(QStringLiteral("resultSeconds")),
    };
}

AppSettings LegacyAppSettings::migrated() const
{
    // Starting from the defaults gives a value to each current field that the old record does not
    // have.
    AppSettings settings = AppSettings::defaults();
    settings.configured = configured;
    settings.paused = paused;
    settings.activationMode = activationMode;
    settings.corner = corner;
    settings.hotKey = hotKey;
    settings.preset = preset;
    settings.customPrompt = customPrompt;
    settings.launchAtLogin = launchAtLogin;
    settings.cornerSize = cornerSize;
    // The two waits become one, held between 0 and 2 seconds: 0.5 + 1 gives 1.5, while 1.5 + 3
    // gives 4.5 and is cut to 2.
    settings.dwellSeconds = std::min(2.0, std::max(0.0, dwellSeconds + countdownSeconds));
    settings.pollSeconds = pollSeconds;
    settings.requestTimeoutSeconds = requestTimeoutSeconds;
    // Held between 1 and 20 seconds, so 45 becomes 20 and 0 becomes 1. The poll, timeout and
    // corner size values are copied without a bound.
    settings.resultSeconds = std::min(20.0, std::max(1.0, resultSeconds));
    settings.overlayPosition = OverlayPosition::topRight;
    return settings;
}

} // namespace scryline
