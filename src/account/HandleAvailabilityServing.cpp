/*
 * Turns the filter document's JSON into a HandleFilterPayload through JsonReader, reading members
 * in the struct's declaration order because the aggregate is filled by position and swapped
 * strings would still compile.
 */
#include "account/HandleAvailabilityServing.h"

#include "base/StrictJson.h"

namespace scryline {

HandleFilterPayload HandleFilterPayload::fromJson(const QJsonValue &value, const QString &path)
{
    const JsonReader reader = JsonReader::fromValue(value, path);
    return HandleFilterPayload{
        reader.string(QStringLiteral("version")),
        reader.integer(QStringLiteral("m")),
        reader.integer(QStringLiteral("k")),
        reader.string(QStringLiteral("hash")),
        reader.string(QStringLiteral("seed")),
        reader.string(QStringLiteral("bits")),
    };
}

} // namespace scryline
