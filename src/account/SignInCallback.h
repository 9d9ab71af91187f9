#pragma once

#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace scryline {

// The components of a URL text exactly as written: nothing is lower-cased, resolved,
// repaired or dropped, and a component that is given but empty is present (empty),
// unlike one that is not given at all. The sign-in callback check needs to see the
// text this way; QUrl normalises the host and hides some empty components.
struct RawUrlComponents {
    std::optional<QString> scheme;
    std::optional<QString> user;
    std::optional<QString> password;
    std::optional<QString> host;
    std::optional<QString> port;
    QString path;
    std::optional<QString> query;
    std::optional<QString> fragment;

    // None when the text is not a URL in the generic syntax: characters outside
    // printable ASCII, a malformed percent escape, or an authority with two "@".
    static std::optional<RawUrlComponents> split(QStringView text);
};

// One "&"-separated part of a query: the name before the first "=", the value after
// it (absent without "="), both percent-decoded.
struct RawQueryItem {
    QString name;
    std::optional<QString> value;
};
std::vector<RawQueryItem> splitQuery(QStringView query);

namespace SignInCallback {

inline constexpr char scheme[] = "com.vellmar.scryline.oauth";
// Longer texts are refused unread: a real callback carries an ID and a code.
inline constexpr qsizetype maximumLength = 8192;

// Whether `text` starts with the callback's scheme and the ":" after it. Schemes
// compare as URL schemes do, without regard to case, and only in ASCII letters: no
// other character (U+017F, a long s, say) stands for one of them.
bool hasScheme(QStringView text);

// Whether `text` is a callback for the sign-in of `transactionID`: of the callback's
// scheme, at most maximumLength long, with a query whose `transaction_id` item (any
// one of them, read as handoffCode reads it) names that transaction. Whether it is a
// good callback otherwise is for handoffCode to decide.
bool namesTransaction(const QString &text, const QString &transactionID);

// The hand-off code of a callback that ends the sign-in of `transactionID`. The
// callback must be exactly `com.vellmar.scryline.oauth://callback` with an empty
// or "/" path, no user, password, port or fragment, and exactly the two query items
// "transaction_id" (this transaction's) and "handoff_code". Throws
// AuthenticationError: `invalidCallback` for anything else, `cancelled` for the
// service's cancel codes in an "error" item, `unavailable` for its other codes.
QString handoffCode(const QString &callbackText, const QString &transactionID);

} // namespace SignInCallback

} // namespace scryline
