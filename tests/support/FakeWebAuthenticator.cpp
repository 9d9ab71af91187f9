#include "support/FakeWebAuthenticator.h"

#include "base/EventLoopEnd.h"

#include <utility>

namespace scryline::test {

// One waiting sign-in until a reply ends it.
struct FakeWebAuthenticator::Waiting {
    std::coroutine_handle<> handle;
    std::optional<Reply> reply;
};

namespace {

// Holds the waiting state by pointer: the awaiter may be copied on its way into the
// coroutine machinery, and every copy must store the handle in the one shared place.
template <typename State>
struct SharedWaiter {
    std::shared_ptr<State> state;

    bool await_ready() const noexcept { return state->reply.has_value(); }
    void await_suspend(std::coroutine_handle<> waiter) const noexcept { state->handle = waiter; }
    void await_resume() const noexcept {}
};

QString unwrap(const FakeWebAuthenticator::Reply &reply)
{
    if (const auto *error = std::get_if<AuthenticationError::Case>(&reply))
        throw AuthenticationError(*error);
    return std::get<QString>(reply);
}

} // namespace

QCoro::Task<QString> FakeWebAuthenticator::authenticate(QUrl authorizationURL, QString transactionID)
{
    opened.push_back(authorizationURL);
    transactions.push_back(transactionID);
    if (!replies.empty()) {
        Reply reply = std::move(replies.front());
        replies.pop_front();
        co_return unwrap(reply);
    }
    // A newer sign-in supersedes a waiting one, as the browser's does.
    if (m_waiting)
        end(AuthenticationError::cancelled);
    auto waiting = std::make_shared<Waiting>();
    m_waiting = waiting;
    // A sign-in still waiting when the event loop goes ends as cancelled: the task
    // waiting here holds this authenticator, which holds the task in turn.
    const CancelToken::Registration loopEnd = eventLoopEnd().onCancel([waiting] {
        if (!waiting->reply)
            waiting->reply = AuthenticationError::cancelled;
        if (const std::coroutine_handle<> handle = std::exchange(waiting->handle, {}))
            handle.resume();
    });
    SharedWaiter<Waiting> awaiter{waiting};
    co_await std::move(awaiter);
    co_return unwrap(*waiting->reply);
}

void FakeWebAuthenticator::cancel()
{
    ++cancels;
    if (onCancel)
        onCancel();
    end(AuthenticationError::cancelled);
}

bool FakeWebAuthenticator::deliver(QString callback)
{
    return end(std::move(callback));
}

bool FakeWebAuthenticator::fail(AuthenticationError::Case error)
{
    return end(error);
}

bool FakeWebAuthenticator::end(Reply reply)
{
    std::shared_ptr<Waiting> waiting = std::exchange(m_waiting, nullptr);
    if (!waiting)
        return false;
    waiting->reply = std::move(reply);
    if (const std::coroutine_handle<> handle = std::exchange(waiting->handle, {}))
        handle.resume();
    return true;
}

} // namespace scryline::test
