#include "ui/kit/DwellText.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

namespace scryline {
namespace {

TEST(DwellText, OneDecimalRoundedAsPrintfWithAFullStopInEveryLocale)
{
    // The toolkit takes the C library's numeric locale from the environment.
    const char *previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous ? previous : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    const QLocale savedLocale;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

    struct Case {
        double seconds;
        const char *text;
    };
    const Case cases[] = {
        {0.4, "0.4s"},
        {0.8, "0.8s"},
        {0, "0.0s"},
        {2, "2.0s"},
        {1.26, "1.3s"},
        {1.96, "2.0s"},
        {12.5, "12.5s"},
        // Stored just under a half: down, as printf rounds the stored value.
        {0.15, "0.1s"},
        {1.25, "1.2s"},
        {std::numeric_limits<double>::quiet_NaN(), "0.0s"},
        {std::numeric_limits<double>::infinity(), "0.0s"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(dwellText(c.seconds), QString::fromLatin1(c.text)) << c.seconds;

    QLocale::setDefault(savedLocale);
    std::setlocale(LC_NUMERIC, saved.c_str());
}

// The settings' readers bound the dwell before showing it; a time from anywhere else
// still reads in full, however long.
TEST(DwellText, FarOutOfRangeReadsInFull)
{
    for (const double seconds : {1e300, -1e300, std::numeric_limits<double>::max()})
        EXPECT_EQ(dwellText(seconds), QString::asprintf("%.1fs", seconds)) << seconds;
}

} // namespace
} // namespace scryline
