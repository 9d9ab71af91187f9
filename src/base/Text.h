#pragma once

#include <QString>
#include <QStringView>
#include <QTextBoundaryFinder>

#include <cmath>
#include <vector>

namespace scryline {

// Walks the boundaries of the grapheme clusters of a text. The toolkit's finder
// alone puts a boundary between the two halves of a surrogate pair after some
// letters (U+0915 before an emoji); this walk never stops there, so a cut at one of
// its positions never leaves half a character behind.
class GraphemeBoundaries {
public:
    explicit GraphemeBoundaries(const QString &text);

    // The next boundary after the current position; -1 past the end. The walk starts
    // at 0.
    qsizetype toNext();
    // The boundary before the current position; -1 before the start.
    qsizetype toPrevious();
    void toEnd();

private:
    bool splitsSurrogatePair(qsizetype position) const;

    QString m_text;
    QTextBoundaryFinder m_finder;
};

// The grapheme clusters of `text`, in order (views into `text`).
std::vector<QStringView> graphemeClusters(const QString &text);

// User-perceived characters (extended grapheme clusters), not UTF-16 units.
qsizetype graphemeCount(const QString &text);
// The first `count` grapheme clusters of `text` (all of it when it is shorter).
QString graphemePrefix(const QString &text, qsizetype count);
// The last `count` grapheme clusters of `text` (all of it when it is shorter).
QString graphemeSuffix(const QString &text, qsizetype count);

// Whether the first character (code point) of `grapheme` is a letter or a digit of
// any script; false for empty text.
bool isLetterOrNumber(QStringView grapheme);

// The characters that open or close a directional embedding, override or isolate
// (U+202A–U+202E, U+2066–U+2069). One of them changes the order in which everything
// after it on its line is shown.
bool isDirectionalFormatting(char32_t scalar);
// The implicit direction marks (U+200E, U+200F, U+061C): invisible, yet they set the
// direction of the text around them.
bool isDirectionalMark(char32_t scalar);
// `text` without the directional formatting characters; a text without any is
// returned as it is, without a copy.
QString withoutDirectionalFormatting(const QString &text);

// Rounds to the nearest integer, halves away from zero (2.5 → 3, −2.5 → −3).
inline double roundHalfAwayFromZero(double value)
{
    return std::round(value);
}

// Fixed-point text of a number, independent of the user's locale ("0.500000").
QString formatFixed(double value, int decimals);

} // namespace scryline
