/*
 * Decodes JSON strictly and builds JSON objects. Bytes become a Qt value, a JsonReader wraps an
 * object, and its typed getters go through required() and then check the type, while the optional
 * ones ask has() first. Failures are thrown as JsonDecodeError; nested readers extend the key
 * path, so an error deep in a document still tells where it arose.
 */
#include "base/StrictJson.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace scryline {

// With a path, what() reads "user.id: missing"; at the document's root the path is empty and the
// reason stands alone.
JsonDecodeError::JsonDecodeError(const QString &path, const QString &reason)
    : std::runtime_error((path.isEmpty() ? reason : path + QStringLiteral(": ") + reason).toStdString())
    , m_path(path)
    , m_reason(reason)
{
}

QJsonValue parseJson(const QByteArray &bytes)
{
    // QJsonDocument only takes objects and arrays at the top; wrap the bytes so that
    // a top-level scalar parses too.
    QJsonParseError error{};
    const QByteArray wrapped = QByteArrayLiteral("[") + bytes + QByteArrayLiteral("\n]");
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &error);
    // The size check refuses what the wrapping would otherwise let through: empty input parses as
    // an array of 0 elements and "1,2" as one of 2.
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        throw JsonDecodeError({}, QStringLiteral("not a single JSON value"));
    return document.array().at(0);
}

QJsonObject parseJsonObject(const QByteArray &bytes)
{
    const QJsonValue value = parseJson(bytes);
    if (!value.isObject())
        throw JsonDecodeError({}, QStringLiteral("expected an object"));
    return value.toObject();
}

JsonReader::JsonReader(QJsonObject object, QString path) : m_object(std::move(object)), m_path(std::move(path)) {}

JsonReader JsonReader::fromValue(const QJsonValue &value, const QString &path)
{
    if (!value.isObject())
        throw JsonDecodeError(path, QStringLiteral("expected an object"));
    return JsonReader(value.toObject(), path);
}

QString JsonReader::pathOf(const QString &key) const
{
    // The key "id" in a reader at "user" gives "user.id"; at the root it is just "id".
    return m_path.isEmpty() ? key : m_path + QLatin1Char('.') + key;
}

void JsonReader::fail(const QString &key, const QString &reason) const
{
    throw JsonDecodeError(pathOf(key), reason);
}

// Looks at presence and not at type: a member of the wrong type counts as present, so the optional
// getters throw for it instead of treating it as absent.
bool JsonReader::has(const QString &key) const
{
    const auto it = m_object.constFind(key);
    return it != m_object.constEnd() && !it->isNull() && !it->isUndefined();
}

// Absent and null members fail with different reasons. fail() does not return, so the iterator is
// dereferenced only when it points at a member.
QJsonValue JsonReader::required(const QString &key) const
{
    const auto it = m_object.constFind(key);
    if (it == m_object.constEnd())
        fail(key, QStringLiteral("missing"));
    if (it->isNull() || it->isUndefined())
        fail(key, QStringLiteral("null"));
    return *it;
}

QString JsonReader::string(const QString &key) const
{
    const QJsonValue value = required(key);
    if (!value.isString())
        fail(key, QStringLiteral("expected a string"));
    return value.toString();
}

std::optional<QString> JsonReader::optionalString(const QString &key) const
{
    return has(key) ? std::optional(string(key)) : std::nullopt;
}

bool JsonReader::boolean(const QString &key) const
{
    const QJsonValue value = required(key);
    if (!value.isBool())
        fail(key, QStringLiteral("expected a Boolean"));
    return value.toBool();
}

std::optional<bool> JsonReader::optionalBoolean(const QString &key) const
{
    return has(key) ? std::optional(boolean(key)) : std::nullopt;
}

double JsonReader::number(const QString &key) const
{
    const QJsonValue value = required(key);
    if (!value.isDouble())
        fail(key, QStringLiteral("expected a number"));
    return value.toDouble();
}

std::optional<double> JsonReader::optionalNumber(const QString &key) const
{
    return has(key) ? std::optional(number(key)) : std::nullopt;
}

qint64 JsonReader::integer(const QString &key) const
{
    // 3.0 and 3e2 pass as integers, 3.5 does not. The range must be checked before the cast below,
    // since converting a double outside the target type's range is undefined behaviour.
    const double value = number(key);
    // 2^63 is exactly representable; anything at or above it does not fit.
    if (!std::isfinite(value) || std::trunc(value) != value || value < -9223372036854775808.0
        || value >= 9223372036854775808.0)
        fail(key, QStringLiteral("expected an integer"));
    // Qt keeps integers written in the text exactly; prefer that over the double.
    const QJsonValue raw = m_object.value(key);
    // A double holds integers exactly only up to 2^53: 9007199254740993 would come back from
    // `value` as 9007199254740992, while toInteger() keeps the last digit. The argument is the
    // fallback.
    const qint64 exact = raw.toInteger(qint64(value));
    return exact;
}

std::optional<qint64> JsonReader::optionalInteger(const QString &key) const
{
    return has(key) ? std::optional(integer(key)) : std::nullopt;
}

JsonReader JsonReader::object(const QString &key) const
{
    const QJsonValue value = required(key);
    if (!value.isObject())
        fail(key, QStringLiteral("expected an object"));
    // The child reader takes the full path along, so its own failures name the key from the root
    // on.
    return JsonReader(value.toObject(), pathOf(key));
}

std::optional<JsonReader> JsonReader::optionalObject(const QString &key) const
{
    return has(key) ? std::optional(object(key)) : std::nullopt;
}

// Checks only that the member is an array; its elements are still unchecked. list() decodes them
// one by one and gives each a path such as "providers[2]".
QJsonArray JsonReader::array(const QString &key) const
{
    const QJsonValue value = required(key);
    if (!value.isArray())
        fail(key, QStringLiteral("expected an array"));
    return value.toArray();
}

std::optional<QJsonArray> JsonReader::optionalArray(const QString &key) const
{
    return has(key) ? std::optional(array(key)) : std::nullopt;
}

// For values already taken out of their object, such as array elements; the caller supplies the
// path because no reader knows it here.
QString jsonString(const QJsonValue &value, const QString &path)
{
    if (!value.isString())
        throw JsonDecodeError(path, QStringLiteral("expected a string"));
    return value.toString();
}

JsonReader jsonObject(const QJsonValue &value, const QString &path)
{
    return JsonReader::fromValue(value, path);
}

// The typed overloads and setOptional() in the header end up here. Setting a key again replaces
// its earlier value.
JsonWriter &JsonWriter::set(const QString &key, const QJsonValue &value)
{
    m_object.insert(key, value);
    return *this;
}

// An object with nothing set gives "{}". Members come out in QJsonObject's sorted key order, not
// in the order of the set() calls.
QByteArray JsonWriter::toJson() const
{
    return QJsonDocument(m_object).toJson(QJsonDocument::Compact);
}

} // namespace scryline
