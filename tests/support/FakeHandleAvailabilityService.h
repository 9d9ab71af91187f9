#pragma once

#include "account/AuthenticationError.h"
#include "account/HandleAvailabilityServing.h"
#include "base/Clock.h"

#include <functional>
#include <optional>
#include <vector>

namespace scryline::test {

// The account service as handle checking sees it. Records every call with the
// clock's time; answers after `latency` on that clock (cancellable), or at once.
class FakeHandleAvailabilityService final : public HandleAvailabilityServing {
public:
    explicit FakeHandleAvailabilityService(Clock &clock) : m_clock(clock) {}

    struct AvailabilityCall {
        QString handle;
        QString accessToken;
        Clock::Instant at;
    };
    struct FilterCall {
        std::optional<QString> knownVersion;
        QString accessToken;
    };

    std::vector<AvailabilityCall> availabilityCalls;
    std::vector<FilterCall> filterCalls;

    Duration latency{};
    // The answer for a handle; by default every handle is available.
    std::function<HandleAvailabilityResult(const QString &)> answer = [](const QString &handle) {
        return HandleAvailabilityResult{handle, true, std::nullopt};
    };
    // Answers of successive filter fetches, first to last; the last one repeats.
    std::vector<HandleFilterOutcome> filterOutcomes{HandleFilterOutcome::unavailable()};
    // When set, every call fails with this error after recording itself.
    std::optional<AuthenticationError::Case> failure;

    QCoro::Task<HandleAvailabilityResult> handleAvailability(QString handle, QString accessToken,
                                                             CancelToken token) override;
    QCoro::Task<HandleFilterOutcome> handleFilter(std::optional<QString> knownVersion, QString accessToken,
                                                  CancelToken token) override;

private:
    QCoro::Task<void> respond(CancelToken token);

    Clock &m_clock;
};

} // namespace scryline::test
