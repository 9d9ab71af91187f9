#pragma once

#include <QtGlobal>

namespace scryline {

// Sizes of screen content are logged only rounded down to coarse buckets, so that a
// log line never tells how much was on the screen.
namespace LogBand {
inline constexpr qint64 imageBytesWidth = 8192;
inline constexpr qint64 screenTextCharsWidth = 500;

// `value` rounded down to a multiple of `width`; 0 when either is below 1.
constexpr qint64 floor(qint64 value, qint64 width)
{
    return value < 1 || width < 1 ? 0 : value / width * width;
}
constexpr qint64 imageBytes(qint64 count) { return floor(count, imageBytesWidth); }
constexpr qint64 screenTextChars(qint64 count) { return floor(count, screenTextCharsWidth); }
} // namespace LogBand

} // namespace scryline
