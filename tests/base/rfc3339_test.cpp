/*
 * Checks the conversion between RFC 3339 text and QDateTime in both directions, and its use on
 * JSON members. parseRfc3339 gives a UTC time with milliseconds for accepted text and an empty
 * optional for malformed text, which the JSON helpers report as a JsonDecodeError. formatRfc3339
 * writes UTC, and a round trip ties it to the parser.
 */
#include "base/Rfc3339.h"

#include <gtest/gtest.h>

using namespace scryline;

namespace {

QDateTime utc(int year, int month, int day, int hour, int minute, int second, int ms = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), Qt::UTC);
}

} // namespace

TEST(Rfc3339, AcceptedFormsGiveTheInstantInUtc)
{
    // Fraction digits after the third are cut, not rounded: .999999 gives 999 ms and stays within
    // the second, and .5 means 500 ms. The offset is subtracted to reach UTC, so 01:00 at +02:00
    // becomes 23:00 on the day before.
    const struct {
        const char *text;
        QDateTime expected;
    } cases[] = {
        {"2026-03-01T12:00:00Z", utc(2026, 3, 1, 12, 0, 0)},
        {"2026-03-01T12:00:00.250Z", utc(2026, 3, 1, 12, 0, 0, 250)},
        {"2026-03-01T12:00:00.5Z", utc(2026, 3, 1, 12, 0, 0, 500)},
        {"2026-03-01T12:00:00.123456789Z", utc(2026, 3, 1, 12, 0, 0, 123)},
        {"2026-03-01T12:00:00.999999Z", utc(2026, 3, 1, 12, 0, 0, 999)},
        {"2026-03-01T14:00:00+02:00", utc(2026, 3, 1, 12, 0, 0)},
        {"2026-03-01T07:30:00-04:30", utc(2026, 3, 1, 12, 0, 0)},
        {"2026-03-01T12:00:00-00:00", utc(2026, 3, 1, 12, 0, 0)},
        {"2026-03-01T01:00:00+02:00", utc(2026, 2, 28, 23, 0, 0)},
        {"2024-02-29T23:59:59.001+00:00", utc(2024, 2, 29, 23, 59, 59, 1)},
        {"2026-03-01t12:00:00z", utc(2026, 3, 1, 12, 0, 0)},
    };
    for (const auto &c : cases) {
        const auto parsed = parseRfc3339(QString::fromLatin1(c.text));
        // Stops the test here on failure, since the next lines dereference the optional.
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(*parsed, c.expected) << c.text;
        // QDateTime equality compares instants whatever their time spec, so the comparison above
        // would also accept a result that is not in UTC.
        EXPECT_EQ(parsed->timeSpec(), Qt::UTC) << c.text;
    }
}

TEST(Rfc3339, MalformedFormsFail)
{
    // Shape alone is not enough: 2026-02-30 has the right digits but names no real day, and
    // 23:59:60 is refused although a leap second can occur.
    for (const char *text : {
             "",
             "2026-03-01",                 // bare date
             "2026-03-01T12:00:00",        // no zone
             "2026-03-01 12:00:00Z",       // space separator
             "2026-03-01 12:00:00",        //
             "2026-03-01T12:00Z",          // no seconds
             "2026-03-01T12:00:00.Z",      // empty fraction
             "2026-03-01T12:00:00,5Z",     // comma fraction
             "2026-03-01T12:00:00+0200",   // offset without colon
             "2026-03-01T12:00:00+02",     // offset without minutes
             "2026-03-01T12:00:00+24:00",  // offset out of range
             "2026-03-01T12:00:00+02:60",  //
             "2026-3-01T12:00:00Z",        // short month
             "26-03-01T12:00:00Z",         // short year
             "2026-13-01T12:00:00Z",       // month 13
             "2026-02-30T12:00:00Z",       // 30 February
             "2025-02-29T12:00:00Z",       // not a leap year
             "2026-03-01T24:00:00Z",       // hour 24
             "2026-03-01T12:60:00Z",       //
             "2026-06-30T23:59:60Z",       // leap second
             " 2026-03-01T12:00:00Z",      // surrounding white space
             "2026-03-01T12:00:00Z ",      //
             "2026-03-01T12:00:00ZZ",      // trailing text
             "2026-03-01T12:00:00+02:00Z", //
             "+2026-03-01T12:00:00Z",      //
         })
        EXPECT_FALSE(parseRfc3339(QString::fromLatin1(text)).has_value()) << text;

    // Digits of other scripts are not digits here.
    EXPECT_FALSE(parseRfc3339(QStringLiteral("\u0662\u0660\u0662\u0666-03-01T12:00:00Z")).has_value());
}

TEST(Rfc3339, FormatsUtcWithFractionOnlyWhenPresent)
{
    EXPECT_EQ(formatRfc3339(utc(2026, 3, 1, 12, 0, 0)), QStringLiteral("2026-03-01T12:00:00Z"));
    EXPECT_EQ(formatRfc3339(utc(2026, 3, 1, 12, 0, 0, 250)), QStringLiteral("2026-03-01T12:00:00.250Z"));
    EXPECT_EQ(formatRfc3339(utc(2026, 3, 1, 12, 0, 0, 250), Rfc3339Fraction::never), QStringLiteral("2026-03-01T12:00:00Z"));

    // The offset is 2 * 3600 = 7200 seconds. 14:00 there is 12:00 in UTC, and the formatter
    // converts instead of writing the offset.
    const QDateTime offset = QDateTime(QDate(2026, 3, 1), QTime(14, 0), Qt::OffsetFromUTC, 2 * 3600);
    EXPECT_EQ(formatRfc3339(offset), QStringLiteral("2026-03-01T12:00:00Z"));

    // Seven milliseconds need leading zeros in the fraction: written as .7 they would come back as
    // 700.
    const QDateTime instant = utc(2026, 12, 31, 23, 59, 59, 7);
    EXPECT_EQ(parseRfc3339(formatRfc3339(instant)), instant);
}

TEST(Rfc3339, JsonMembersAreStringsThatParse)
{
    const JsonReader reader(parseJsonObject(R"({"at":"2026-03-01T12:00:00Z","bad":"2026-03-01","num":5,"nil":null})"));
    EXPECT_EQ(jsonTimestamp(reader, QStringLiteral("at")), utc(2026, 3, 1, 12, 0, 0));
    EXPECT_EQ(optionalJsonTimestamp(reader, QStringLiteral("nil")), std::nullopt);
    EXPECT_EQ(optionalJsonTimestamp(reader, QStringLiteral("missing")), std::nullopt);
    for (const char *key : {"bad", "num", "nil", "missing"})
        EXPECT_THROW(jsonTimestamp(reader, QString::fromLatin1(key)), JsonDecodeError) << key;
    // For an optional member, null and absence both mean no value, but a string that is present
    // and malformed still throws, so bad data is not mistaken for a missing time.
    EXPECT_THROW(optionalJsonTimestamp(reader, QStringLiteral("bad")), JsonDecodeError);
}
