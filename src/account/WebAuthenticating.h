#pragma once

#include <qcoro/qcorotask.h>

#include <QUrl>

namespace scryline {

// Runs the account service's web sign-in page and hands back the callback URL that
// ended it. Failures throw AuthenticationError: `cancelled` when the user or the
// program gave up, `invalidCallback` when the sign-in ended without a usable
// callback, `unavailable` when the sign-in could not start. The callback's contents
// are the caller's to check.
class WebAuthenticating {
public:
    virtual ~WebAuthenticating() = default;

    virtual QCoro::Task<QUrl> authenticate(QUrl authorizationURL) = 0;
    // Ends a sign-in that is under way; with none, does nothing.
    virtual void cancel() {}
};

} // namespace scryline
