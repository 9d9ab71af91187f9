#include "overlay/LongLines.h"

#include "base/Text.h"

#include <algorithm>

namespace scryline {

qsizetype longLinePieceEnd(QStringView text, qsizetype limit)
{
    limit = std::max<qsizetype>(1, limit);
    if (text.size() <= limit)
        return text.size();
    for (qsizetype end = limit; end > limit / 2; --end) {
        if (text.at(end - 1).isSpace())
            return end;
    }
    // No space near the limit: the last boundary between user-perceived characters
    // before it, found in a short stretch of text around it.
    constexpr qsizetype reach = 64;
    const qsizetype from = std::max<qsizetype>(0, limit - reach);
    GraphemeBoundaries boundaries(text.sliced(from, std::min(text.size(), limit + reach) - from).toString());
    qsizetype end = from;
    for (qsizetype next = boundaries.toNext(); next != -1 && from + next <= limit; next = boundaries.toNext())
        end = from + next;
    return end > 0 ? end : limit;
}

} // namespace scryline
