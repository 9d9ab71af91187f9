#pragma once

#include <cmath>
#include <concepts>
#include <limits>

namespace scryline {

// `value` cut toward zero to a signed integer type, held at the type's bounds beyond
// them; NaN gives 0. A plain conversion of a double outside the type's range is
// undefined behaviour, and a settings value or a sum of them can be any double.
template <std::signed_integral Int>
Int saturatingCast(double value)
{
    if (std::isnan(value))
        return 0;
    // The lowest value is a power of two and exact as a double; its negation is one
    // past the highest.
    constexpr double lowest = double(std::numeric_limits<Int>::min());
    if (value <= lowest)
        return std::numeric_limits<Int>::min();
    if (value >= -lowest)
        return std::numeric_limits<Int>::max();
    return Int(value);
}

} // namespace scryline
