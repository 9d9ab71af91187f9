#include "account/HandleFormat.h"

namespace scryline::HandleFormat {

const QSet<QString> &reserved()
{
    static const QSet<QString> words = [] {
        QSet<QString> set;
        for (const char *word : {
                 "admin", "administrator", "root", "support", "help", "security", "abuse", "api", "www", "mail",
                 "smtp", "scryline", "scry-line", "account", "accounts", "settings", "login", "logout", "signin",
                 "signup", "oauth", "auth", "me", "my", "system", "staff", "official", "null", "undefined", "none",
                 "anonymous", "user", "users", "device", "devices", "handle", "handles", "profile", "billing",
                 "payments", "privacy", "terms", "legal", "status", "health", "healthz", "livez", "docs", "blog",
                 "about", "contact"
             })
            set.insert(QString::fromLatin1(word));
        return set;
    }();
    return words;
}

QString fold(const QString &handle)
{
    // QString::toLower() applies Unicode's mappings, one-to-many ones included, and
    // never consults the locale, unlike QLocale::toLower(). The one context-dependent
    // rule (a final capital sigma becoming "ς") is not applied; it cannot matter for
    // a well-formed handle, which is ASCII.
    return handle.toLower();
}

QString normalise(const QString &input)
{
    // QChar::isSpace() covers the Unicode separators plus tab, line feed, vertical
    // tab, form feed, carriage return and next line: white space and newlines.
    QString result = input.trimmed();
    qsizetype at = 0;
    while (at < result.size() && result[at] == u'@')
        ++at;
    return result.mid(at);
}

bool isWellFormed(const QString &handle)
{
    // Every allowed character is one ASCII scalar in one UTF-16 unit, and any other
    // unit (a surrogate half included) fails the test below, so counting units here
    // gives the same answer as counting scalars.
    if (handle.size() < minimumLength || handle.size() > maximumLength)
        return false;
    for (const QChar c : handle) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')
            || u == u'.' || u == u'_' || u == u'-';
        if (!allowed)
            return false;
    }
    return true;
}

bool isReserved(const QString &handle)
{
    return reserved().contains(fold(handle));
}

} // namespace scryline::HandleFormat
