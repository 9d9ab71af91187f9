/*
 * Logs the start and end of timed intervals on the timing category for measure() in the header. It
 * begins an interval, keeps the returned number, and passes it back on completion or when the body
 * throws, so that overlapping intervals of one name can be told apart.
 */
#include "base/Signpost.h"

#include "base/Log.h"

#include <algorithm>
#include <atomic>

namespace scryline {

namespace ScrylineSignpost::detail {

namespace {
// Relaxed increments are enough, because the numbers only have to differ and order no other
// memory.
std::atomic<quint64> nextIntervalID{1};
} // namespace

quint64 beginInterval(const char *name)
{
    const quint64 id = nextIntervalID.fetch_add(1, std::memory_order_relaxed);
    logDebug(ScrylineLog::timing(), QStringLiteral("Interval began; name=%1 id=%2").arg(QLatin1StringView(name)).arg(id));
    return id;
}

qint64 endInterval(const char *name, quint64 id, Duration elapsed)
{
    const qint64 milliseconds = std::max<qint64>(0, std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
    logDebug(ScrylineLog::timing(),
        QStringLiteral("Interval ended; name=%1 id=%2 milliseconds=%3").arg(QLatin1StringView(name)).arg(id).arg(milliseconds));
    return milliseconds;
}

void abandonInterval(const char *name, quint64 id)
{
    logDebug(ScrylineLog::timing(),
        QStringLiteral("Interval ended without a result; name=%1 id=%2").arg(QLatin1StringView(name)).arg(id));
}

} // namespace ScrylineSignpost::detail

} // namespace scryline
