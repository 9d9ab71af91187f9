/*
 * Checks that saturatingCast drops the fraction toward zero, holds at the target type's bounds and
 * turns NaN into 0. Each double is cast to both int and qint64, so one row can overflow the first
 * and still fit the second.
 */
#include "base/SaturatingCast.h"

#include <gtest/gtest.h>

#include <QtGlobal>

#include <limits>

using namespace scryline;

TEST(SaturatingCast, CutsTowardZeroAndHoldsAtTheBounds)
{
    constexpr double infinity = std::numeric_limits<double>::infinity();
    constexpr int intMax = std::numeric_limits<int>::max();
    constexpr int intMin = std::numeric_limits<int>::min();
    constexpr qint64 longMax = std::numeric_limits<qint64>::max();
    constexpr qint64 longMin = std::numeric_limits<qint64>::min();
    struct Case {
        double value;
        int asInt;
        qint64 asLong;
    };
    // The largest qint64 is 2^63 - 1, which a double cannot hold: it rounds up to 2^63. A bounds
    // check made in double must therefore treat that value as already too large. The next double
    // below is 2^63 - 1024.
    const Case cases[] = {
        {0.0, 0, 0},
        {-0.0, 0, 0},
        {6.9, 6, 6},
        {-6.9, -6, -6},
        {2147483647.0, intMax, 2147483647},
        {2147483647.9, intMax, 2147483647},
        {2147483648.0, intMax, 2147483648},
        {-2147483648.0, intMin, -2147483648LL},
        {-2147483649.0, intMin, -2147483649LL},
        // 2^63, the first double past the 64-bit range, and the largest below it.
        {9223372036854775808.0, intMax, longMax},
        {9223372036854774784.0, intMax, 9223372036854774784LL},
        {-9223372036854775808.0, intMin, longMin},
        {1e300, intMax, longMax},
        {-1e300, intMin, longMin},
        {infinity, intMax, longMax},
        {-infinity, intMin, longMin},
        {std::numeric_limits<double>::quiet_NaN(), 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(saturatingCast<int>(c.value), c.asInt) << c.value;
        EXPECT_EQ(saturatingCast<qint64>(c.value), c.asLong) << c.value;
    }
}
