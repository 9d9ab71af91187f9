/*
 * Cuts and counts text by grapheme cluster, filters direction controls and formats numbers. Each
 * cluster function makes its own GraphemeBoundaries and steps it until it has enough clusters or
 * gets -1, so no state is shared between calls. Positions are UTF-16 offsets, which is why they go
 * straight into left(), mid() and sliced().
 */
#include "base/Text.h"

#include <QList>

#include <algorithm>

namespace scryline {

GraphemeBoundaries::GraphemeBoundaries(const QString &text)
    : m_text(text), m_finder(QTextBoundaryFinder::Grapheme, text)
{
}

// The range check comes first because at() needs a valid index on both sides. For "a" followed by
// an emoji (three units), position 2 splits the pair, while 1 and 3 do not.
bool GraphemeBoundaries::splitsSurrogatePair(qsizetype position) const
{
    return position > 0 && position < m_text.size() && m_text.at(position - 1).isHighSurrogate()
        && m_text.at(position).isLowSurrogate();
}

qsizetype GraphemeBoundaries::toNext()
{
    qsizetype next = m_finder.toNextBoundary();
    // -1 is tested before the position is used as an index. The end of the text never counts as a
    // split, so the walk still reaches it.
    while (next != -1 && splitsSurrogatePair(next))
        next = m_finder.toNextBoundary();
    return next;
}

qsizetype GraphemeBoundaries::toPrevious()
{
    qsizetype previous = m_finder.toPreviousBoundary();
    while (previous != -1 && splitsSurrogatePair(previous))
        previous = m_finder.toPreviousBoundary();
    return previous;
}

void GraphemeBoundaries::toEnd()
{
    m_finder.toEnd();
}

std::vector<QStringView> graphemeClusters(const QString &text)
{
    std::vector<QStringView> clusters;
    GraphemeBoundaries boundaries(text);
    qsizetype start = 0;
    for (qsizetype end = boundaries.toNext(); end != -1; end = boundaries.toNext()) {
        // The views point into the caller's text, not into the copy inside `boundaries`, which is
        // gone on return. They stay valid only while that text lives unchanged.
        if (end > start)
            clusters.push_back(QStringView(text).sliced(start, end - start));
        start = end;
    }
    return clusters;
}

qsizetype graphemeCount(const QString &text)
{
    if (text.isEmpty())
        return 0;
    GraphemeBoundaries finder(text);
    qsizetype count = 0;
    while (finder.toNext() != -1)
        ++count;
    return count;
}

QString graphemePrefix(const QString &text, qsizetype count)
{
    if (count <= 0)
        return {};
    GraphemeBoundaries finder(text);
    qsizetype seen = 0;
    qsizetype position = 0;
    // For "abc" and a count of 2 the walk stops at 1, then 2, and left(2) gives "ab".
    while (seen < count) {
        const qsizetype next = finder.toNext();
        if (next == -1)
            return text;
        position = next;
        ++seen;
    }
    return text.left(position);
}

QString graphemeSuffix(const QString &text, qsizetype count)
{
    if (count <= 0)
        return {};
    GraphemeBoundaries finder(text);
    // The walk starts at 0, where there is no previous boundary; without this step the whole text
    // would be returned.
    finder.toEnd();
    qsizetype seen = 0;
    qsizetype position = text.size();
    while (seen < count) {
        const qsizetype previous = finder.toPrevious();
        if (previous == -1)
            return text;
        position = previous;
        ++seen;
    }
    return text.mid(position);
}

QString formatFixed(double value, int decimals)
{
    // QString::number always uses the C locale.
    return QString::number(value, 'f', decimals);
}

bool isLetterOrNumber(QStringView grapheme)
{
    // Decoding to UCS-4 joins a surrogate pair, so a letter beyond the Basic Multilingual Plane is
    // judged whole. Empty text yields 0, which is neither letter nor number.
    const char32_t first = grapheme.toUcs4().value(0);
    return QChar::isLetterOrNumber(first);
}

bool isDirectionalFormatting(char32_t scalar)
{
    return (scalar >= 0x202A && scalar <= 0x202E) || (scalar >= 0x2066 && scalar <= 0x2069);
}

bool isDirectionalMark(char32_t scalar)
{
    return scalar == 0x200E || scalar == 0x200F || scalar == 0x061C;
}

QString withoutDirectionalFormatting(const QString &text)
{
    // All of them are in the Basic Multilingual Plane: no surrogate is one of them.
    const auto formatting = [](QChar c) { return isDirectionalFormatting(c.unicode()); };
    if (std::none_of(text.begin(), text.end(), formatting))
        return text;
    // Shares its data with `text` until removeIf() detaches it, so the caller's string is
    // unchanged.
    QString kept = text;
    kept.removeIf(formatting);
    return kept;
}

} // namespace scryline
