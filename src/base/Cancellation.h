#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

namespace scryline {

// Thrown when an operation stops because its CancelToken was cancelled.
// Deliberately not derived from std::exception: a generic error handler can never
// mistake a cancellation for a failure, and nothing but this type matches it.
class CancellationError final {
public:
    const char *what() const noexcept { return "operation cancelled"; }
};

// One token per run or operation. Copies share state: cancelling any copy cancels
// them all. Thread-safe; callbacks run on the thread that calls cancel(), so a
// callback that touches a QObject must post to that object's thread.
class CancelToken {
public:
    CancelToken();

    void cancel() const;
    bool isCancelled() const;
    void throwIfCancelled() const;

    // Keeps a callback registered while it lives; the callback runs at most once.
    class Registration {
    public:
        Registration() = default;
        Registration(Registration &&other) noexcept;
        Registration &operator=(Registration &&other) noexcept;
        Registration(const Registration &) = delete;
        Registration &operator=(const Registration &) = delete;
        ~Registration();
        void reset();

    private:
        friend class CancelToken;
        Registration(std::shared_ptr<struct CancelState> state, quint64 id);
        std::weak_ptr<struct CancelState> m_state;
        quint64 m_id = 0;
    };

    // Runs `callback` when the token is cancelled, or at once (on this thread) when
    // it already is.
    [[nodiscard]] Registration onCancel(std::function<void()> callback) const;

    // A token cancelled together with this one, that can also be cancelled alone.
    CancelToken child() const;

    bool operator==(const CancelToken &other) const { return m_state == other.m_state; }

private:
    std::shared_ptr<struct CancelState> m_state;
};

} // namespace scryline
