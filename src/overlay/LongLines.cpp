#include "overlay/LongLines.h"

#include "base/Text.h"

#include <algorithm>

namespace scryline {

qsizetype longLinePieceEnd(QStringView text, qsizetype limit)
{
    limit = std::max<qsizetype>(1, limit);
    if (text.size() <= limit)
        return text.size();
    // Whether a position is a boundary depends on the characters before it, back to
    // the start of `text` (itself a boundary), and on the one character after it (a
    // surrogate pair at most): in the first limit + 2 units the boundaries up to the
    // limit are those of the whole text. Only a first character longer than the
    // limit needs a longer look.
    qsizetype window = std::min(text.size(), limit + 2);
    while (true) {
        const bool whole = window == text.size();
        GraphemeBoundaries boundaries(text.first(window).toString());
        qsizetype last = 0;
        qsizetype afterSpace = 0;
        for (qsizetype end = boundaries.toNext(); end != -1 && (whole || end <= window - 2);
             end = boundaries.toNext()) {
            if (end > limit) {
                // Past the limit only for a first character longer than it.
                if (last == 0)
                    return end;
                break;
            }
            last = end;
            if (end > limit / 2 && text.at(end - 1).isSpace())
                afterSpace = end;
        }
        if (afterSpace > 0)
            return afterSpace;
        if (last > 0)
            return last;
        window = std::min(text.size(), window * 2);
    }
}

} // namespace scryline
