/*
 * Both operations record the call, pass through respond() for the delay and the scripted failure,
 * and only then build their answer, so settings changed during the delay still count.
 */
#include "support/FakeHandleAvailabilityService.h"

#include <algorithm>

namespace scryline::test {

QCoro::Task<void> FakeHandleAvailabilityService::respond(CancelToken token)
{
    token.throwIfCancelled();
    if (latency > Duration::zero())
        co_await m_clock.sleep(latency, token);
    if (failure)
        throw AuthenticationError(*failure);
}

QCoro::Task<HandleAvailabilityResult> FakeHandleAvailabilityService::handleAvailability(QString handle,
                                                                                       QString accessToken,
                                                                                       CancelToken token)
{
    availabilityCalls.push_back({handle, accessToken, m_clock.now()});
    co_await respond(token);
    co_return answer(handle);
}

QCoro::Task<HandleFilterOutcome> FakeHandleAvailabilityService::handleFilter(std::optional<QString> knownVersion,
                                                                            QString accessToken, CancelToken token)
{
    filterCalls.push_back({knownVersion, accessToken});
    co_await respond(token);
    // With two outcomes, calls 1, 2 and 3 get indexes 0, 1 and 1. The list must not be empty: the
    // index would wrap round and at() would throw.
    const size_t index = std::min(filterCalls.size(), filterOutcomes.size()) - 1;
    co_return filterOutcomes.at(index);
}

} // namespace scryline::test
