#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QUrl>

namespace scryline {

// Runs the account service's web sign-in page and hands back the text of the
// callback URL that ended it, exactly as it arrived: the caller checks it as written,
// before any URL parser could tidy it. Failures throw AuthenticationError: `cancelled` when the user or the
// program gave up, `invalidCallback` when the sign-in ended without a usable
// callback, `unavailable` when the sign-in could not start. The callback's contents
// are the caller's to check.
class WebAuthenticating {
public:
    virtual ~WebAuthenticating() = default;

    // `transactionID` is the ID of the sign-in transaction the page belongs to: a
    // callback that names another transaction is not this sign-in's and must not end
    // it (anyone can hand the program a URL of its scheme).
    virtual QCoro::Task<QString> authenticate(QUrl authorizationURL, QString transactionID) = 0;
    // Ends a sign-in that is under way; with none, does nothing.
    virtual void cancel() {}
};

} // namespace scryline
