/*
 * Checks that LogBand rounds counts down to the start of their bucket and that negative counts
 * give zero. A table pairs each band function with an input and its expected result, and a
 * separate test covers the width passed to LogBand::floor.
 */
#include "base/LogBand.h"

#include <gtest/gtest.h>

#include <ostream>

namespace scryline {
namespace {

struct BandCase {
    qint64 (*band)(qint64);
    const char *name;
    qint64 input;
    qint64 expected;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to print a failing case.
void PrintTo(const BandCase &c, std::ostream *os) { *os << c.name << '(' << c.input << ')'; }

class LogBandTest : public ::testing::TestWithParam<BandCase> {};

TEST_P(LogBandTest, RoundsDownToTheBucket)
{
    EXPECT_EQ(GetParam().band(GetParam().input), GetParam().expected);
}

qint64 imageBytes(qint64 count) { return LogBand::imageBytes(count); }
qint64 screenTextChars(qint64 count) { return LogBand::screenTextChars(count); }

// 8191 and 8192 sit on either side of a bucket edge. 20000 drops to 16384, which is 2 * 8192, and
// 1234 to 1000, which is 2 * 500.
INSTANTIATE_TEST_SUITE_P(Table, LogBandTest, ::testing::Values(
    BandCase{imageBytes, "imageBytes", 0, 0},
    BandCase{imageBytes, "imageBytes", 8191, 0},
    BandCase{imageBytes, "imageBytes", 8192, 8192},
    BandCase{imageBytes, "imageBytes", 20000, 16384},
    BandCase{imageBytes, "imageBytes", -8192, 0},
    BandCase{screenTextChars, "screenTextChars", 499, 0},
    BandCase{screenTextChars, "screenTextChars", 500, 500},
    BandCase{screenTextChars, "screenTextChars", 1234, 1000},
    BandCase{screenTextChars, "screenTextChars", -1, 0}));

TEST(LogBandFloor, WidthBelowOneGivesZero)
{
    EXPECT_EQ(LogBand::floor(10, 0), 0);
    EXPECT_EQ(LogBand::floor(10, -3), 0);
    EXPECT_EQ(LogBand::floor(10, 1), 10);
}

} // namespace
} // namespace scryline
