/*
 * Takes a sign-in callback apart as raw text and decides whether it yields the hand-off code of a
 * given transaction. RawUrlComponents::split cuts the URL without normalising it, and splitQuery
 * decodes names and values only after cutting, so an escaped "&" or "=" stays inside its part.
 * namesTransaction asks just whose callback a text is, while handoffCode applies the strict checks
 * and returns the code or throws. Both test the length limit before parsing.
 */
#include "account/SignInCallback.h"

#include "account/AuthenticationError.h"

#include <QByteArray>
#include <QList>

#include <algorithm>

namespace scryline {

namespace {

bool isSchemeStart(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isSchemeChar(QChar c)
{
    return isSchemeStart(c) || (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
}

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Printable ASCII only, and every "%" starts an escape of two hexadecimal digits.
bool isWellFormedText(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.unicode() < 0x21 || c.unicode() > 0x7e)
            return false;
        if (c == u'%') {
            // For "%4" at the end, i + 2 equals the size and the text is refused before reading
            // past it; "%41" just fits.
            if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2]))
                return false;
        }
    }
    return true;
}

char16_t asciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

QString percentDecoded(QStringView text)
{
    // The callers in this namespace pass text that split has accepted, so toLatin1 loses nothing.
    // A "+" stays a plus sign, and escaped bytes are read as UTF-8.
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text.toLatin1()));
}

} // namespace

std::optional<RawUrlComponents> RawUrlComponents::split(QStringView text)
{
    if (!isWellFormedText(text))
        return std::nullopt;
    RawUrlComponents parts;
    QStringView rest = text;

    // The fragment is cut off first because it may itself contain "?": "a#b?c" has the fragment
    // "b?c" and no query.
    const qsizetype hash = rest.indexOf(u'#');
    if (hash >= 0) {
        parts.fragment = rest.mid(hash + 1).toString();
        rest = rest.left(hash);
    }
    const qsizetype question = rest.indexOf(u'?');
    if (question >= 0) {
        parts.query = rest.mid(question + 1).toString();
        rest = rest.left(question);
    }

    // A scheme is letters first, then letters, digits, "+", "-" or ".", up to the
    // first ":" that comes before any "/".
    const qsizetype colon = rest.indexOf(u':');
    const qsizetype slash = rest.indexOf(u'/');
    if (colon > 0 && (slash < 0 || colon < slash) && isSchemeStart(rest[0])) {
        bool valid = true;
        for (qsizetype i = 1; i < colon; ++i)
            valid = valid && isSchemeChar(rest[i]);
        // When a character does not fit, the text stays whole and no scheme is set, so "a_b:c"
        // ends up as a path.
        if (valid) {
            parts.scheme = rest.left(colon).toString();
            rest = rest.mid(colon + 1);
        }
    }

    if (rest.startsWith(u"//")) {
        rest = rest.mid(2);
        // Only "/" can end the authority here, as the query and fragment are already gone. The
        // slash stays with the path, so "//callback/" gives the path "/".
        const qsizetype end = rest.indexOf(u'/');
        QStringView authority = end >= 0 ? rest.left(end) : rest;
        rest = end >= 0 ? rest.mid(end) : QStringView();

        const qsizetype at = authority.indexOf(u'@');
        if (at >= 0) {
            if (authority.indexOf(u'@', at + 1) >= 0)
                return std::nullopt;
            const QStringView userInfo = authority.left(at);
            // The first colon separates the two, so "a:b:c" gives user "a" and password "b:c".
            const qsizetype separator = userInfo.indexOf(u':');
            if (separator >= 0) {
                parts.user = userInfo.left(separator).toString();
                parts.password = userInfo.mid(separator + 1).toString();
            } else {
                parts.user = userInfo.toString();
            }
            authority = authority.mid(at + 1);
        }
        // An IP literal keeps its colons; the port follows its closing bracket.
        qsizetype portColon = -1;
        // For "[::1]:80" the bracket closes at index 4 and the port colon is at 5, giving host
        // "[::1]" and port "80". Anything but a colon after the bracket is refused.
        if (authority.startsWith(u'[')) {
            const qsizetype close = authority.indexOf(u']');
            if (close < 0)
                return std::nullopt;
            if (close + 1 < authority.size()) {
                if (authority[close + 1] != u':')
                    return std::nullopt;
                portColon = close + 1;
            }
        } else {
            portColon = authority.lastIndexOf(u':');
        }
        if (portColon >= 0) {
            // A bare trailing colon gives a port that is present but empty, which handoffCode
            // still refuses.
            parts.port = authority.mid(portColon + 1).toString();
            authority = authority.left(portColon);
        }
        parts.host = authority.toString();
    }
    parts.path = rest.toString();
    return parts;
}

std::vector<RawQueryItem> splitQuery(QStringView query)
{
    std::vector<RawQueryItem> items;
    // Empty parts are kept, so a trailing "&" adds an item with an empty name and counts towards
    // handoffCode's limit of two.
    for (const QStringView part : query.split(u'&')) {
        const qsizetype equals = part.indexOf(u'=');
        if (equals < 0)
            items.push_back({percentDecoded(part), std::nullopt});
        else
            items.push_back({percentDecoded(part.left(equals)), percentDecoded(part.mid(equals + 1))});
    }
    return items;
}

namespace SignInCallback {

bool hasScheme(QStringView text)
{
    // sizeof includes the terminating NUL, hence the subtraction.
    constexpr qsizetype length = sizeof(scheme) - 1;
    if (text.size() <= length || text[length] != u':')
        return false;
    for (qsizetype i = 0; i < length; ++i) {
        if (asciiLower(text[i].unicode()) != char16_t(scheme[i]))
            return false;
    }
    return true;
}

bool namesTransaction(const QString &text, const QString &transactionID)
{
    if (text.size() > maximumLength || !hasScheme(text))
        return false;
    const std::optional<RawUrlComponents> url = RawUrlComponents::split(text);
    if (!url || !url->query)
        return false;
    const std::vector<RawQueryItem> items = splitQuery(*url->query);
    // One matching item is enough, even among duplicates; handoffCode later refuses such a
    // callback. An item without "=" has no value and cannot match.
    return std::any_of(items.begin(), items.end(), [&](const RawQueryItem &item) {
        return item.name == QLatin1String("transaction_id") && item.value == transactionID;
    });
}

QString handoffCode(const QString &callbackText, const QString &transactionID)
{
    const auto refuse = [] { return AuthenticationError(AuthenticationError::invalidCallback); };
    if (callbackText.size() > maximumLength)
        throw refuse();
    const std::optional<RawUrlComponents> url = RawUrlComponents::split(callbackText);
    if (!url)
        throw refuse();

    // Unlike hasScheme, this comparison is case-sensitive, and split keeps the letters as written.
    // An upper-case scheme can therefore pass namesTransaction and be refused here.
    if (url->scheme != QLatin1String(scheme))
        throw refuse();
    if (url->host != QLatin1String("callback"))
        throw refuse();
    if (!url->path.isEmpty() && url->path != QLatin1String("/"))
        throw refuse();
    // These test presence, not content, so even a lone "#" at the end is refused.
    if (url->user || url->password || url->port || url->fragment)
        throw refuse();
    if (!url->query)
        throw refuse();

    const std::vector<RawQueryItem> items = splitQuery(*url->query);
    if (items.size() != 2)
        throw refuse();
    const auto isTransaction = [](const RawQueryItem &item) { return item.name == QLatin1String("transaction_id"); };
    // Two items could both be transaction_id, which would leave no place for a code or an error;
    // exactly one makes the choice of the other item unambiguous.
    const qsizetype transactionItems = std::count_if(items.begin(), items.end(), isTransaction);
    if (transactionItems != 1)
        throw refuse();
    const RawQueryItem &transaction = isTransaction(items[0]) ? items[0] : items[1];
    const RawQueryItem &other = isTransaction(items[0]) ? items[1] : items[0];
    // The transaction is matched before the other item is looked at, so an error or code belonging
    // to another sign-in ends as invalidCallback rather than as this one's result.
    if (transaction.value != transactionID)
        throw refuse();

    if (other.name == QLatin1String("error")) {
        if (!other.value || other.value->isEmpty())
            throw refuse();
        if (*other.value == QLatin1String("access_denied") || *other.value == QLatin1String("cancelled")
            || *other.value == QLatin1String("authorization_cancelled"))
            throw AuthenticationError(AuthenticationError::cancelled);
        throw AuthenticationError(AuthenticationError::unavailable);
    }
    if (other.name == QLatin1String("handoff_code")) {
        // A missing value and an empty one are refused alike, so a returned code has at least one
        // character.
        if (!other.value || other.value->isEmpty())
            throw refuse();
        return *other.value;
    }
    throw refuse();
}

} // namespace SignInCallback

} // namespace scryline
