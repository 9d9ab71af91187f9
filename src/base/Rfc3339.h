#pragma once

#include "base/StrictJson.h"

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>

namespace scryline {

// Strict RFC 3339 internet date-time: "2026-03-01T12:00:00Z", with an optional
// fraction of a second ("12:00:00.250Z") and a zone that is "Z" or a numeric offset
// with a colon ("+02:00"). A bare date, a missing zone, a space instead of the "T",
// surrounding white space or an out-of-range field (month 13, 30 February, hour 24,
// a leap second) make the text invalid. The result is in UTC; digits of the fraction
// beyond the millisecond are dropped, as QDateTime keeps milliseconds.
std::optional<QDateTime> parseRfc3339(QStringView text);

enum class Rfc3339Fraction {
    // Milliseconds written only when the instant has some: round-trips exactly.
    whenPresent,
    // Whole seconds (the fraction is dropped).
    never,
};

// The UTC text of an instant ("2026-03-01T12:00:00Z", "2026-03-01T12:00:00.250Z").
QString formatRfc3339(const QDateTime &instant, Rfc3339Fraction fraction = Rfc3339Fraction::whenPresent);

// JSON members holding a point in time as RFC 3339 text. A value that is not a
// string, or a string that does not parse, fails with JsonDecodeError.
QDateTime jsonTimestamp(const JsonReader &reader, const QString &key);
std::optional<QDateTime> optionalJsonTimestamp(const JsonReader &reader, const QString &key);

} // namespace scryline
