#include "ui/kit/DwellText.h"

#include <charconv>
#include <cmath>

namespace scryline {

QString dwellText(double seconds)
{
    if (!std::isfinite(seconds))
        return QStringLiteral("0.0s");
    // to_chars ignores the locale (the C library's printf would take a comma from
    // LC_NUMERIC) and rounds the stored binary value exactly as printf does.
    // Room for the longest: 309 digits before the point, a sign, the point, a decimal.
    char digits[320];
    const std::to_chars_result end = std::to_chars(std::begin(digits), std::end(digits), seconds,
                                                   std::chars_format::fixed, 1);
    return QString::fromLatin1(digits, int(end.ptr - digits)) + QLatin1Char('s');
}

} // namespace scryline
