#include "overlay/LongLines.h"

#include <QChar>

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
    qsizetype end = limit;
    const auto joined = [&text](qsizetype at) {
        const QChar next = text.at(at);
        return next.isLowSurrogate() || next.isMark() || next == QChar(0x200D);
    };
    while (end > 1 && joined(end))
        --end;
    // A run of marks longer than the limit: cut inside it rather than nowhere.
    return end > 1 || !joined(end) ? end : limit;
}

} // namespace scryline
