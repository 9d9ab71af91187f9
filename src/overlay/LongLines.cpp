#include "overlay/LongLines.h"

#include "base/Text.h"

#include <QChar>
#include <QSet>
#include <QString>

#include <algorithm>
#include <vector>

namespace scryline {

namespace {

// The scripts whose syllables the toolkit's boundary finder works out itself. It
// applies those rules to every character of a run of text that it reckons to such
// a script, and the run takes in the spaces, marks, joiners, tags and emoji next to
// a letter of it: the finder then puts a boundary after every unit of them, inside
// characters that may be thousands of units long.
bool hasSyllableRules(char32_t scalar)
{
    switch (QChar::script(scalar)) {
    case QChar::Script_Devanagari:
    case QChar::Script_Bengali:
    case QChar::Script_Gurmukhi:
    case QChar::Script_Gujarati:
    case QChar::Script_Oriya:
    case QChar::Script_Tamil:
    case QChar::Script_Telugu:
    case QChar::Script_Kannada:
    case QChar::Script_Malayalam:
    case QChar::Script_Sinhala:
    case QChar::Script_Thai:
    case QChar::Script_Tibetan:
    case QChar::Script_Myanmar:
    case QChar::Script_Khmer:
        return true;
    default:
        return false;
    }
}

// `text` with every character of those scripts stood in for by one of the same
// length and the same part in a character, none of them of such a script: a
// combining mark for a mark, a Latin letter for anything else. The finder gives the
// copy the plain boundaries of the Unicode rules everywhere.
QString withoutSyllableRules(const QString &text)
{
    QString plain;
    for (qsizetype at = 0; at < text.size();) {
        char32_t scalar = text.at(at).unicode();
        qsizetype units = 1;
        if (QChar::isHighSurrogate(scalar) && at + 1 < text.size() && text.at(at + 1).isLowSurrogate()) {
            scalar = QChar::surrogateToUcs4(text.at(at), text.at(at + 1));
            units = 2;
        }
        if (hasSyllableRules(scalar)) {
            if (plain.isNull())
                plain = text;
            const auto category = QChar::category(scalar);
            const bool mark = category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
                || category == QChar::Mark_Enclosing;
            for (qsizetype i = 0; i < units; ++i)
                plain[at + i] = mark ? QChar(0x0301) : QLatin1Char('a');
        }
        at += units;
    }
    return plain;
}

// The ends of the user-perceived characters of `text`, in order: where the finder
// puts a boundary both in the text and in its copy without syllable rules. Inside
// a syllable the toolkit's own clusters hold; everywhere else the plain rules do,
// so a space with its tags or a joined emoji is never cut apart.
std::vector<qsizetype> characterEnds(const QString &text)
{
    std::vector<qsizetype> ends;
    GraphemeBoundaries boundaries(text);
    for (qsizetype end = boundaries.toNext(); end != -1; end = boundaries.toNext())
        ends.push_back(end);
    const QString plain = withoutSyllableRules(text);
    if (plain.isNull())
        return ends;
    QSet<qsizetype> plainEnds;
    GraphemeBoundaries plainBoundaries(plain);
    for (qsizetype end = plainBoundaries.toNext(); end != -1; end = plainBoundaries.toNext())
        plainEnds.insert(end);
    std::erase_if(ends, [&](qsizetype end) { return !plainEnds.contains(end); });
    return ends;
}

} // namespace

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
        qsizetype last = 0;
        qsizetype afterSpace = 0;
        for (const qsizetype end : characterEnds(text.first(window).toString())) {
            if (!whole && end > window - 2)
                break;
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
