#pragma once

#include <QString>
#include <QStringView>

#include <cmath>

namespace scryline {

// User-perceived characters (extended grapheme clusters), not UTF-16 units.
qsizetype graphemeCount(const QString &text);
// The first `count` grapheme clusters of `text` (all of it when it is shorter).
QString graphemePrefix(const QString &text, qsizetype count);
// The last `count` grapheme clusters of `text` (all of it when it is shorter).
QString graphemeSuffix(const QString &text, qsizetype count);

// Whether the first character (code point) of `grapheme` is a letter or a digit of
// any script; false for empty text.
bool isLetterOrNumber(QStringView grapheme);

// Rounds to the nearest integer, halves away from zero (2.5 → 3, −2.5 → −3).
inline double roundHalfAwayFromZero(double value)
{
    return std::round(value);
}

// Fixed-point text of a number, independent of the user's locale ("0.500000").
QString formatFixed(double value, int decimals);

} // namespace scryline
