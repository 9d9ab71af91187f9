#pragma once

#include "account/AuthenticationError.h"
#include "account/WebAuthenticating.h"

#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace scryline::test {

// The web sign-in as a test drives it. authenticate() records the page it was asked
// to open and answers with the next queued reply at once; with none queued it waits
// until the test calls deliver() or fail(), or until cancel(). The waiting caller
// resumes inside the call that ends the wait (the browser sign-in does so for
// cancel(), and on a later turn for a delivered callback).
class FakeWebAuthenticator final : public WebAuthenticating {
public:
    using Reply = std::variant<QString, AuthenticationError::Case>; // a callback text or an error

    std::vector<QUrl> opened;          // the authorization pages, in order
    std::vector<QString> transactions; // the transaction ID that came with each page
    std::deque<Reply> replies;
    int cancels = 0;
    std::function<void()> onCancel; // runs at the start of every cancel()

    QCoro::Task<QString> authenticate(QUrl authorizationURL, QString transactionID) override;
    void cancel() override;

    bool isWaiting() const { return m_waiting != nullptr; }
    // Ends the waiting sign-in with `callback` (or the error); false when none waits.
    bool deliver(QString callback);
    bool fail(AuthenticationError::Case error);

private:
    struct Waiting;
    bool end(Reply reply);

    std::shared_ptr<Waiting> m_waiting;
};

} // namespace scryline::test
