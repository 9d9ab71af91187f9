#pragma once

#include "base/Clock.h"
#include "service/NotesService.h"

#include <optional>
#include <vector>

namespace scryline::test {

// The notes folder in memory: records every note it was asked to file, waits
// `latency` on the clock (no wait when zero) and then files it or throws `failure`.
class FakeNotesService final : public NotesServing {
public:
    explicit FakeNotesService(Clock &clock) : m_clock(clock) {}

    Duration latency{};
    std::optional<NotesServiceError> failure;
    std::vector<LeetCodeNote> requested;
    std::vector<LeetCodeNote> filed;
    int preparations = 0;

    QCoro::Task<void> createLeetCodeNote(LeetCodeNote note) override
    {
        requested.push_back(note);
        const std::optional<NotesServiceError> outcome = failure;
        if (latency > Duration::zero()) {
            QCoro::Task<void> waiting = m_clock.sleep(latency);
            co_await std::move(waiting);
        }
        if (outcome)
            throw *outcome;
        filed.push_back(std::move(note));
    }

    QCoro::Task<void> prepareForLeetCodeSaving() override
    {
        ++preparations;
        co_return;
    }

private:
    Clock &m_clock;
};

} // namespace scryline::test
