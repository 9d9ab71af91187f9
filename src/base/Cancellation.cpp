/*
 * Copies of a token share one state, which holds a cancelled flag and a numbered map of callbacks.
 * Cancelling sets the flag once, takes the whole map out and runs the callbacks. A Registration
 * refers to the state weakly and removes its entry by number when it is reset or destroyed. A
 * child token is a separate state, cancelled through a callback registered with its parent.
 */
#include "base/Cancellation.h"

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

namespace scryline {

struct CancelState {
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    quint64 nextId = 1;
    std::map<quint64, std::function<void()>> callbacks;
};

CancelToken::CancelToken() : m_state(std::make_shared<CancelState>()) {}

void CancelToken::cancel() const
{
    std::map<quint64, std::function<void()>> toRun;
    {
        std::lock_guard lock(m_state->mutex);
        // The flag and the map change under one lock, so a concurrent onCancel() either adds its
        // callback before the swap or sees the flag and runs it itself.
        if (m_state->cancelled.exchange(true))
            return;
        toRun.swap(m_state->callbacks);
    }
    // Runs unlocked: a callback, or a registration freed with it, may lock this same state to
    // erase its entry.
    for (auto &[id, callback] : toRun)
        callback();
}

bool CancelToken::isCancelled() const
{
    return m_state->cancelled.load();
}

void CancelToken::throwIfCancelled() const
{
    if (isCancelled())
        throw CancellationError{};
}

CancelToken::Registration CancelToken::onCancel(std::function<void()> callback) const
{
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->cancelled.load()) {
            const quint64 id = m_state->nextId++;
            m_state->callbacks.emplace(id, std::move(callback));
            return Registration(m_state, id);
        }
    }
    callback();
    return {};
}

CancelToken CancelToken::child() const
{
    CancelToken result;
    // The parent keeps the child's state alive only through this callback; the
    // registration lives as long as the child state does.
    auto registration = std::make_shared<Registration>();
    std::weak_ptr<CancelState> weakChild = result.m_state;
    *registration = onCancel([weakChild] {
        if (auto state = weakChild.lock()) {
            CancelToken token;
            token.m_state = state;
            token.cancel();
        }
    });
    // Tie the registration's lifetime to the child by storing it as a callback that
    // is never invoked for its own sake (it only holds the registration).
    std::lock_guard lock(result.m_state->mutex);
    // Number 0 cannot clash with onCancel(), which counts from 1.
    result.m_state->callbacks.emplace(0, [registration] {});
    return result;
}

CancelToken::Registration::Registration(std::shared_ptr<CancelState> state, quint64 id)
    : m_state(state), m_id(id)
{
}

CancelToken::Registration::Registration(Registration &&other) noexcept
    : m_state(std::move(other.m_state)), m_id(std::exchange(other.m_id, 0))
{
}

CancelToken::Registration &CancelToken::Registration::operator=(Registration &&other) noexcept
{
    if (this != &other) {
        reset();
        m_state = std::move(other.m_state);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

CancelToken::Registration::~Registration()
{
    reset();
}

void CancelToken::Registration::reset()
{
    if (auto state = m_state.lock(); state && m_id != 0) {
        std::lock_guard lock(state->mutex);
        state->callbacks.erase(m_id);
    }
    m_state.reset();
    m_id = 0;
}

} // namespace scryline
