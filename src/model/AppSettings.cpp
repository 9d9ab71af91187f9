/*
 * Moves the settings value between its in-memory form, its JSON bytes and the forms that other
 * code acts on. decode() parses bytes and hands the object to fromJson(), which takes numbers as
 * stored, even out of range; encoded() goes the other way through toJson(). Range limits are
 * applied by normalized(), which validated() calls last, once the prompt and the hot key have
 * passed. The methods share no changing state: each works on a const value and returns a result,
 * so a caller must keep the returned copy.
 */
#include "model/AppSettings.h"

#include "base/Clock.h"
#include "model/ScrylineError.h"

#include <QJsonDocument>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace scryline {

namespace {

// Trimming strips white space at both ends, so " \n " counts as blank just like an empty or null
// string.
bool isBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

} // namespace

// The function-local static is built on the first call, which C++ makes thread-safe, and lives
// until the program ends, so callers may keep the reference.
const AppSettings &AppSettings::defaults()
{
    static const AppSettings value{};
    return value;
}

// Works on a copy and cannot fail: each of the three limited numbers is raised to its lower bound,
// then cut to its upper one. A stored dwell of 5.0 becomes 2.0 and one of -1.0 becomes 0.0.
AppSettings AppSettings::normalized() const
{
    AppSettings copy = *this;
    // A NaN ends at the lower bound: std::max keeps its first argument when the two do
    // not compare.
    copy.dwellSeconds = std::min(2.0, std::max(0.0, dwellSeconds));
    // The argument order matters here too: with the bound first, a NaN becomes 1.0; with the
    // arguments of std::max swapped, it would pass through.
    copy.resultSeconds = std::min(20.0, std::max(1.0, resultSeconds));
    copy.backgroundOpacity = std::min(100.0, std::max(0.0, backgroundOpacity));
    // Overrides a stored true, which fromJson() accepts, so the flag is off in whatever
    // validated() returns.
    copy.streamText = false;
    return copy;
}

// Wider than normalized() on purpose of its range: a stored 5.0 stays 5.0 here, while normalized()
// would cut it to 2.0.
double AppSettings::usableDwellSeconds() const
{
    // Has to come before the clamp, because std::clamp compares with < and would hand a NaN back
    // unchanged.
    if (std::isnan(dwellSeconds))
        return defaults().dwellSeconds;
    // The longest wait is converted to seconds as a double, the unit of dwellSeconds, so that both
    // can be compared directly.
    constexpr double longest = std::chrono::duration<double>(Duration::max()).count();
    return std::clamp(dwellSeconds, 0.0, longest);
}

// Leaves this object untouched. A caller that stores the settings should store the returned copy,
// since the limits are applied only there.
AppSettings AppSettings::validated() const
{
    if (preset == Preset::custom && isBlank(customPrompt))
        throw SettingsValidationError::missingCustomPrompt();
    // Uses the text form as the test: parse() throws for a hot key without a modifier or with an
    // unusable key. With cmd and alt set and an empty key, the text is "cmd+alt+", so "alt" is
    // taken as the key and refused. The parsed value is dropped, and the copy keeps the stored
    // spelling. In corner mode a bad hot key passes, as nothing reads it here.
    if (activationMode == ActivationMode::hotkey)
        HotKey::parse(hotKey.displayValue());
    return normalized();
}

// The same condition that validated() throws on, negated; the two must change together.
bool AppSettings::hasValidCustomPrompt() const
{
    return preset != Preset::custom || !isBlank(customPrompt);
}

// Without the prompt option the result goes out verbatim. With it, the summary preset and the
// result "Done" give "Prompt: Screen Summary", an empty line, then "Result: Done".
QString AppSettings::clipboardValue(const QString &result) const
{
    if (!includePromptWhenCopying)
        return result;
    // The custom preset gives the user's own prompt text, because its label would only say "Custom
    // Prompt".
    const QString prompt = preset == Preset::custom ? customPrompt : label(preset);
    return QStringLiteral("Prompt: ") + prompt + QStringLiteral("\n\nResult: ") + result;
}

// The keys must match those read by fromJson() letter for letter, since a key missing there is an
// error. The hot key is nested as an object of its own.
QJsonObject AppSettings::toJson() const
{
    return JsonWriter()
        .set(QStringLiteral("configured"), configured)
        .set(QStringLiteral("paused"), paused)
        .set(QStringLiteral("activationMode"), activationMode)
        .set(QStringLiteral("corner"), corner)
        .set(QStringLiteral("hotKey"), QJsonValue(hotKey.toJson()))
        .set(QStringLiteral("preset"), preset)
        .set(QStringLiteral("customPrompt"), customPrompt)
        .set(QStringLiteral("launchAtLogin"), launchAtLogin)
        .set(QStringLiteral("showInMenuBar"), showInMenuBar)
        .set(QStringLiteral("useDarkAppearance"), useDarkAppearance)
        .set(QStringLiteral("showProcessingOverlay"), showProcessingOverlay)
        .set(QStringLiteral("cornerSize"), cornerSize)
        .set(QStringLiteral("dwellSeconds"), dwellSeconds)
        .set(QStringLiteral("pollSeconds"), pollSeconds)
        .set(QStringLiteral("requestTimeoutSeconds"), requestTimeoutSeconds)
        .set(QStringLiteral("deliveryMode"), deliveryMode)
        .set(QStringLiteral("overlayPosition"), overlayPosition)
        .set(QStringLiteral("resultSeconds"), resultSeconds)
        .set(QStringLiteral("keepUntilDismissed"), keepUntilDismissed)
        .set(QStringLiteral("extendOnHover"), extendOnHover)
        .set(QStringLiteral("overlayBackground"), overlayBackground)
        .set(QStringLiteral("backgroundOpacity"), backgroundOpacity)
        .set(QStringLiteral("overlayTextColor"), overlayTextColor)
        .set(QStringLiteral("overlayTextSize"), overlayTextSize)
        .set(QStringLiteral("dismissWithEscape"), dismissWithEscape)
        .set(QStringLiteral("soundWhenReady"), soundWhenReady)
        .set(QStringLiteral("includePromptWhenCopying"), includePromptWhenCopying)
        .set(QStringLiteral("notifyOnCopy"), notifyOnCopy)
        .set(QStringLiteral("streamText"), streamText)
        .set(QStringLiteral("analysisMode"), analysisMode)
        .set(QStringLiteral("saveLeetCodeNotes"), saveLeetCodeNotes)
        .object();
}

// The list names every double field of the struct. Qt would write a non-finite number as null,
// which the strict reader would then refuse, so a new double field belongs in this list too.
std::optional<QByteArray> AppSettings::encoded() const
{
    for (const double number : {cornerSize, dwellSeconds, pollSeconds, requestTimeoutSeconds, resultSeconds,
             backgroundOpacity}) {
        if (!std::isfinite(number))
            return std::nullopt;
    }
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

// Designated initialisers must follow the declaration order of the struct. A field left out here
// still compiles and silently takes its default member value, so a new setting needs a line both
// here and in toJson().
AppSettings AppSettings::fromJson(const QJsonObject &object)
{
    const JsonReader json(object);
    return AppSettings{
        .configured = json.boolean(QStringLiteral("configured")),
        .paused = json.boolean(QStringLiteral("paused")),
        .activationMode = json.enumValue<ActivationMode>(QStringLiteral("activationMode")),
        .corner = json.enumValue<ScreenCorner>(QStringLiteral("corner")),
        .hotKey = HotKey::fromJson(json.object(QStringLiteral("hotKey"))),
        .preset = json.enumValue<Preset>(QStringLiteral("preset")),
        .customPrompt = json.string(QStringLiteral("customPrompt")),
        .launchAtLogin = json.boolean(QStringLiteral("launchAtLogin")),
        .showInMenuBar = json.boolean(QStringLiteral("showInMenuBar")),
        .useDarkAppearance = json.boolean(QStringLiteral("useDarkAppearance")),
        .showProcessingOverlay = json.boolean(QStringLiteral("showProcessingOverlay")),
        .cornerSize = json.number(QStringLiteral("cornerSize")),
        .dwellSeconds = json.number(QStringLiteral("dwellSeconds")),
        .pollSeconds = json.number(QStringLiteral("pollSeconds")),
        .requestTimeoutSeconds = json.number(QStringLiteral("requestTimeoutSeconds")),
        .deliveryMode = json.enumValue<DeliveryMode>(QStringLiteral("deliveryMode")),
        .overlayPosition = json.enumValue<OverlayPosition>(QStringLiteral("overlayPosition")),
        .resultSeconds = json.number(QStringLiteral("resultSeconds")),
        .keepUntilDismissed = json.boolean(QStringLiteral("keepUntilDismissed")),
        .extendOnHover = json.boolean(QStringLiteral("extendOnHover")),
        .overlayBackground = json.enumValue<OverlayBackgroundStyle>(QStringLiteral("overlayBackground")),
        .backgroundOpacity = json.number(QStringLiteral("backgroundOpacity")),
        .overlayTextColor = json.enumValue<OverlayTextColor>(QStringLiteral("overlayTextColor")),
        .overlayTextSize = json.enumValue<OverlayTextSize>(QStringLiteral("overlayTextSize")),
        .dismissWithEscape = json.boolean(QStringLiteral("dismissWithEscape")),
        .soundWhenReady = json.boolean(QStringLiteral("soundWhenReady")),
        .includePromptWhenCopying = json.boolean(QStringLiteral("includePromptWhenCopying")),
        .notifyOnCopy = json.boolean(QStringLiteral("notifyOnCopy")),
        .streamText = json.boolean(QStringLiteral("streamText")),
        .analysisMode = json.enumValue<AnalysisMode>(QStringLiteral("analysisMode")),
        .saveLeetCodeNotes = json.boolean(QStringLiteral("saveLeetCodeNotes")),
    };
}

// Only parses and reads: the result is neither validated nor normalised.
AppSettings AppSettings::decode(const QByteArray &bytes)
{
    return fromJson(parseJsonObject(bytes));
}

} // namespace scryline
