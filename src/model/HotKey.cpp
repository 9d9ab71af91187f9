/*
 * Converts a shortcut between its flags and key, its "+"-joined text and its JSON object. parse()
 * splits the text and passes the last piece to normalizedKey(), which decides what counts as a
 * key; the JSON pair copies the fields without such checks.
 */
#include "model/HotKey.h"

#include "base/Text.h"
#include "model/ScrylineError.h"

#include <QStringList>

namespace scryline {

QString HotKey::displayValue() const
{
    QStringList parts;
    if (command)
        parts << QStringLiteral("cmd");
    if (option)
        parts << QStringLiteral("alt");
    if (control)
        parts << QStringLiteral("ctrl");
    if (shift)
        parts << QStringLiteral("shift");
    // Upper-cased here because a key read from JSON may be lower-case.
    parts << key.toUpper();
    return parts.join(QLatin1Char('+'));
}

HotKey HotKey::parse(const QString &text)
{
    QStringList pieces;
    // Empty pieces vanish, so " Cmd ++ e" gives "cmd" and "e".
    for (const QString &piece : text.split(QLatin1Char('+'), Qt::SkipEmptyParts)) {
        const QString word = piece.trimmed().toLower();
        if (!word.isEmpty())
            pieces << word;
    }
    // One piece alone lacks either the modifier or the key.
    if (pieces.size() < 2)
        throw SettingsValidationError::invalidHotKey();

    // Taking the key off the list leaves only modifiers for the loop below; "E+cmd" fails because
    // "cmd" is no single character.
    const std::optional<QString> key = normalizedKey(pieces.takeLast());
    if (!key)
        throw SettingsValidationError::invalidHotKey();

    HotKey hotKey{.key = *key};
    // A repeated modifier just sets its flag again; an unknown word rejects the whole text.
    for (const QString &word : pieces) {
        if (word == u"cmd" || word == u"command")
            hotKey.command = true;
        else if (word == u"alt" || word == u"option")
            hotKey.option = true;
        else if (word == u"ctrl" || word == u"control")
            hotKey.control = true;
        else if (word == u"shift")
            hotKey.shift = true;
        else
            throw SettingsValidationError::invalidHotKey();
    }
    return hotKey;
}

std::optional<QString> HotKey::normalizedKey(const QString &text)
{
    // Upper-casing comes before the count because it can lengthen the text: "ß" becomes "SS" and
    // is refused.
    const QString key = text.toUpper().normalized(QString::NormalizationForm_C);
    if (graphemeCount(key) != 1 || !isLetterOrNumber(key))
        return std::nullopt;
    return key;
}

QJsonObject HotKey::toJson() const
{
    return JsonWriter()
        .set(QStringLiteral("command"), command)
        .set(QStringLiteral("option"), option)
        .set(QStringLiteral("control"), control)
        .set(QStringLiteral("shift"), shift)
        .set(QStringLiteral("key"), key)
        .object();
}

// Keeps the key exactly as stored; a lower-case "e" stays so and differs from a parsed "E" in
// comparison.
HotKey HotKey::fromJson(const JsonReader &json)
{
    return HotKey{
        .command = json.boolean(QStringLiteral("command")),
        .option = json.boolean(QStringLiteral("option")),
        .control = json.boolean(QStringLiteral("control")),
        .shift = json.boolean(QStringLiteral("shift")),
        .key = json.string(QStringLiteral("key")),
    };
}

} // namespace scryline
