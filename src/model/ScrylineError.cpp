/*
 * Turns error kinds into the text the user reads. Both error classes map their own Kind to a
 * shared MessageID, and userMessage() looks that up in one table. The exception is the server
 * kind, whose text comes from outside and passes through sanitize() instead. The constructors
 * build the message once more as a std::string in m_what, so it already exists when the error is
 * thrown.
 */
#include "model/ScrylineError.h"

#include "base/Text.h"

#include <QRegularExpression>

#include <string_view>
#include <utility>

namespace scryline {

namespace {

// Joins the kinds of both error classes, so that one table can serve them. The server kind has no
// entry because its text is not fixed. A new fixed message needs an enumerator here, a row in the
// table and a case in a messageID() overload.
enum class MessageID {
    invalidHotKey,
    missingCustomPrompt,
    serviceUnavailable,
    invalidResponse,
    authenticationRequired,
    screenRecordingDenied,
    displayUnavailable,
    captureFailed,
    leetCodeTextUnavailable,
    leetCodeMemoryUnavailable,
    deviceEvicted,
};

// Every fixed text that these errors show the user, in one place.
constexpr std::pair<MessageID, std::string_view> userMessages[] = {
    {MessageID::invalidHotKey, "Enter a shortcut such as Super+Alt+Ctrl+S."},
    {MessageID::missingCustomPrompt, "Enter a custom prompt."},
    {MessageID::serviceUnavailable, "The local Scryline service is unavailable. Start the service and try again."},
    {MessageID::invalidResponse, "The Scryline service returned an invalid response."},
    {MessageID::authenticationRequired, "Log in to Scryline to continue."},
    {MessageID::screenRecordingDenied,
        "Scryline can capture the screen only in an X11 session. Log out, choose an X11 session at the login screen "
        "and try again."},
    {MessageID::displayUnavailable, "The display under the pointer is unavailable."},
    {MessageID::captureFailed, "Scryline could not capture the selected display."},
    {MessageID::leetCodeTextUnavailable,
        "Scryline could not read any text on that screen. LeetCode needs the question itself as well as the "
        "screenshot \u2014 bring the full problem statement into view and try again."},
    {MessageID::leetCodeMemoryUnavailable,
        "LeetCode is not available right now. The local service is running but reported that its practice memory "
        "is not loaded \u2014 restart the service, then try again."},
    {MessageID::deviceEvicted, "You signed in on another computer. Scryline is signed in there now."},
};

// A linear search that returns the first match. Nothing checks at compile time that each id has a
// row, and an id without one would run into Q_UNREACHABLE.
QString userMessage(MessageID id)
{
    for (const auto &[candidate, text] : userMessages) {
        // The table holds non-ASCII dashes, hence the decoding as UTF-8; the length is passed
        // because a string_view does not promise a terminating zero.
        if (candidate == id)
            return QString::fromUtf8(text.data(), qsizetype(text.size()));
    }
    Q_UNREACHABLE();
    return {};
}

MessageID messageID(SettingsValidationError::Kind kind)
{
    switch (kind) {
    case SettingsValidationError::Kind::invalidHotKey:
        return MessageID::invalidHotKey;
    case SettingsValidationError::Kind::missingCustomPrompt:
        return MessageID::missingCustomPrompt;
    }
    Q_UNREACHABLE();
    return MessageID::invalidHotKey;
}

MessageID messageID(ScrylineError::Kind kind)
{
    switch (kind) {
    case ScrylineError::Kind::serviceUnavailable:
        return MessageID::serviceUnavailable;
    case ScrylineError::Kind::invalidResponse:
        return MessageID::invalidResponse;
    case ScrylineError::Kind::authenticationRequired:
        return MessageID::authenticationRequired;
    case ScrylineError::Kind::screenRecordingDenied:
        return MessageID::screenRecordingDenied;
    case ScrylineError::Kind::displayUnavailable:
        return MessageID::displayUnavailable;
    case ScrylineError::Kind::captureFailed:
        return MessageID::captureFailed;
    case ScrylineError::Kind::leetCodeTextUnavailable:
        return MessageID::leetCodeTextUnavailable;
    case ScrylineError::Kind::leetCodeMemoryUnavailable:
        return MessageID::leetCodeMemoryUnavailable;
    case ScrylineError::Kind::deviceEvicted:
        return MessageID::deviceEvicted;
    // Listed so that the switch stays complete. ScrylineError::message() handles this kind before
    // it calls here, and any other caller must do the same.
    case ScrylineError::Kind::server:
        break;
    }
    Q_UNREACHABLE();
    return MessageID::invalidResponse;
}

} // namespace

// message() reads m_kind while m_what is being initialised. Members are initialised in the order
// the class declares them, so m_kind must be declared before m_what.
SettingsValidationError::SettingsValidationError(Kind kind) : m_kind(kind), m_what(message().toStdString()) {}

QString SettingsValidationError::message() const
{
    return userMessage(messageID(m_kind));
}

// For the kinds with a fixed message; the text stays empty and message() does not read it.
ScrylineError::ScrylineError(Kind kind) : ScrylineError(kind, QString()) {}

// message() reads both m_kind and m_serverText here, so both must be declared before m_what. The
// parameter has been moved from by then and should not be used. m_serverText keeps the raw text,
// while m_what receives the sanitised one.
ScrylineError::ScrylineError(Kind kind, QString serverText)
    : m_kind(kind)
    , m_serverText(std::move(serverText))
    , m_what(message().toStdString())
{
}

ScrylineError ScrylineError::server(const QString &text)
{
    return ScrylineError(Kind::server, text);
}

// The server kind must branch off first, as messageID() has no result for it. Its text is
// sanitised anew on each call.
QString ScrylineError::message() const
{
    if (m_kind == Kind::server)
        return sanitize(m_serverText);
    return userMessage(messageID(m_kind));
}

// Replaces credential-like runs, then shortens the text. The patterns are static, so they are
// built on the first call and reused by later ones.
QString ScrylineError::sanitize(const QString &text)
{
    // Secret keys of the common model-service APIs all begin with this prefix.
    static const QRegularExpression secretKey(QStringLiteral("sk-[A-Za-z0-9_-]+"));
    // "bearer" in any letter case; the gap after it is Unicode white space, which
    // \s covers here except that it also takes U+180E (a format character since
    // Unicode 6.3). The credential run is ASCII only, so the letter ranges are
    // spelled out rather than widened by case-insensitive matching.
    static const QRegularExpression bearer(
        QStringLiteral("([Bb][Ee][Aa][Rr][Ee][Rr](?:(?!\\x{180E})\\s)+)[A-Za-z0-9._~-]+"),
        QRegularExpression::UseUnicodePropertiesOption);
    QString result = text;
    result.replace(secretKey, QStringLiteral("[REDACTED]"));
    // \1 puts back the captured word and the white space after it, so "Bearer abc.def" becomes
    // "Bearer [REDACTED]" with its letter case kept.
    result.replace(bearer, QStringLiteral("\\1[REDACTED]"));
    // The cut comes last, so the limit of 300 applies to the redacted text: a long key uses up
    // only the 10 characters of its marker.
    return graphemePrefix(result, 300);
}

} // namespace scryline
