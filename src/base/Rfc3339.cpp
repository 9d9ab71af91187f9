/*
 * Converts between RFC 3339 text and UTC QDateTime values, and reads such text out of JSON. The
 * parser moves a Cursor over the text once, left to right, and gives up at the first mismatch; the
 * calendar and clock ranges are checked only after the whole text has fitted the pattern. The JSON
 * helpers pass a string member through that parser and turn a failed parse into a JsonDecodeError
 * carrying the member's path.
 */
#include "base/Rfc3339.h"

namespace scryline {

namespace {

// Reads the fixed-width fields of the text from left to right.
class Cursor {
public:
    // Holds a view and not a copy, so the characters must outlive the cursor.
    explicit Cursor(QStringView text) : m_text(text) {}

    bool atEnd() const { return m_pos == m_text.size(); }

    // On failure neither the position nor `out` changes, which lets the fraction loop stop cleanly
    // at the first non-digit.
    bool digit(int &out)
    {
        if (atEnd())
            return false;
        const char16_t c = m_text[m_pos].unicode();
        // ASCII only: QChar::isDigit() would accept other scripts' digits.
        if (c < u'0' || c > u'9')
            return false;
        out = c - u'0';
        ++m_pos;
        return true;
    }

    // Takes exactly `width` digits: "07" gives 0, then 0 * 10 + 7 = 7. Digits read before a
    // failure stay consumed, so a caller must not try another reading afterwards.
    bool number(int width, int &out)
    {
        int value = 0;
        for (int i = 0; i < width; ++i) {
            int d = 0;
            if (!digit(d))
                return false;
            value = value * 10 + d;
        }
        out = value;
        return true;
    }

    // Moves on only after a match, so alternatives can be tried in turn at the same place, as with
    // "+" and then "-".
    bool literal(char16_t c)
    {
        if (atEnd() || m_text[m_pos] != c)
            return false;
        ++m_pos;
        return true;
    }

    // The "T" and "Z" of the format may also be written in lower case.
    bool letter(char16_t upper) { return literal(upper) || literal(char16_t(upper - u'A' + u'a')); }

private:
    QStringView m_text;
    qsizetype m_pos = 0;
};

} // namespace

std::optional<QDateTime> parseRfc3339(QStringView text)
{
    Cursor cursor(text);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!cursor.number(4, year) || !cursor.literal(u'-') || !cursor.number(2, month) || !cursor.literal(u'-')
        || !cursor.number(2, day) || !cursor.letter(u'T') || !cursor.number(2, hour) || !cursor.literal(u':')
        || !cursor.number(2, minute) || !cursor.literal(u':') || !cursor.number(2, second))
        return std::nullopt;

    int milliseconds = 0;
    if (cursor.literal(u'.')) {
        int digits = 0;
        // Digits after the third are consumed but not added: ".1239" gives 123.
        for (int d = 0; cursor.digit(d); ++digits) {
            if (digits < 3)
                milliseconds = milliseconds * 10 + d;
        }
        // A point needs at least one digit after it, so "12:00:00.Z" is refused.
        if (digits == 0)
            return std::nullopt;
        // Scales short fractions to milliseconds: ".25" has read 25 after two digits and becomes
        // 250.
        for (; digits < 3; ++digits)
            milliseconds *= 10;
    }

    int offsetSeconds = 0;
    if (!cursor.letter(u'Z')) {
        int sign = 0;
        if (cursor.literal(u'+'))
            sign = 1;
        else if (cursor.literal(u'-'))
            sign = -1;
        else
            return std::nullopt;
        int offsetHours = 0, offsetMinutes = 0;
        if (!cursor.number(2, offsetHours) || !cursor.literal(u':') || !cursor.number(2, offsetMinutes)
            || offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        // "+02:30" gives 9000 seconds and "-02:30" gives -9000; "Z" leaves 0.
        offsetSeconds = sign * (offsetHours * 3600 + offsetMinutes * 60);
    }
    if (!cursor.atEnd())
        return std::nullopt;

    // The fields were read from digits alone and cannot be negative, so upper bounds are enough
    // for the time; QDate checks month and day, leap years included.
    const QDate date(year, month, day);
    if (!date.isValid() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    // The written wall-clock time, moved by its offset to UTC.
    const QDateTime written(date, QTime(hour, minute, second, milliseconds), Qt::UTC);
    // Local time is ahead of UTC by a positive offset, hence the minus: 00:30 at +01:00 becomes
    // 23:30 UTC on the day before.
    return written.addSecs(-offsetSeconds);
}

QString formatRfc3339(const QDateTime &instant, Rfc3339Fraction fraction)
{
    const QDateTime utc = instant.toUTC();
    const int milliseconds = utc.time().msec();
    // ISODateWithMs would write ".000" for a whole second, so that case takes the format without a
    // fraction.
    if (fraction == Rfc3339Fraction::never || milliseconds == 0)
        return utc.addMSecs(-milliseconds).toString(Qt::ISODate);
    return utc.toString(Qt::ISODateWithMs);
}

QDateTime jsonTimestamp(const JsonReader &reader, const QString &key)
{
    const QString text = reader.string(key);
    if (auto instant = parseRfc3339(text))
        return *instant;
    // fail() always throws, so no return is needed after it.
    reader.fail(key, QStringLiteral("Invalid ISO-8601 timestamp"));
}

std::optional<QDateTime> optionalJsonTimestamp(const JsonReader &reader, const QString &key)
{
    // Only an absent or null member gives an empty result; one that is present but malformed still
    // throws.
    return reader.has(key) ? std::optional(jsonTimestamp(reader, key)) : std::nullopt;
}

} // namespace scryline
