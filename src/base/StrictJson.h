#pragma once

#include "base/EnumRaw.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>
#include <stdexcept>
#include <vector>

namespace scryline {

// A JSON document that does not have the expected shape. `path` names the
// offending key ("user.providers[2]") for diagnostics; it never holds values.
class JsonDecodeError : public std::runtime_error {
public:
    JsonDecodeError(const QString &path, const QString &reason);
    QString path() const { return m_path; }
    QString reason() const { return m_reason; }

private:
    QString m_path;
    QString m_reason;
};

// Parses bytes that must hold one JSON document; throws JsonDecodeError otherwise.
QJsonValue parseJson(const QByteArray &bytes);
// Parses bytes that must hold one JSON object.
QJsonObject parseJsonObject(const QByteArray &bytes);

// Strict reading of one JSON object: required keys must be present, not null and
// of the right type; enum values must match a raw value exactly; optional keys may
// be absent or null; unknown keys are ignored.
class JsonReader {
public:
    explicit JsonReader(QJsonObject object, QString path = {});
    // The value must be an object.
    static JsonReader fromValue(const QJsonValue &value, const QString &path = {});

    const QJsonObject &object() const { return m_object; }
    QString path() const { return m_path; }
    QString pathOf(const QString &key) const;

    // Present and not null.
    bool has(const QString &key) const;

    QString string(const QString &key) const;
    std::optional<QString> optionalString(const QString &key) const;
    bool boolean(const QString &key) const;
    std::optional<bool> optionalBoolean(const QString &key) const;
    double number(const QString &key) const;
    std::optional<double> optionalNumber(const QString &key) const;
    // A number with no fractional part that fits in 64 bits.
    qint64 integer(const QString &key) const;
    std::optional<qint64> optionalInteger(const QString &key) const;
    JsonReader object(const QString &key) const;
    std::optional<JsonReader> optionalObject(const QString &key) const;
    QJsonArray array(const QString &key) const;
    std::optional<QJsonArray> optionalArray(const QString &key) const;

    template <typename E>
    E enumValue(const QString &key) const
    {
        const QString raw = string(key);
        if (auto value = enumFromRaw<E>(raw))
            return *value;
        fail(key, QStringLiteral("unknown enum value"));
    }

    template <typename E>
    std::optional<E> optionalEnum(const QString &key) const
    {
        if (!has(key))
            return std::nullopt;
        return enumValue<E>(key);
    }

    // Decodes every element of a required array with `decode(value, path)`.
    template <typename T, typename Decode>
    std::vector<T> list(const QString &key, Decode decode) const
    {
        const QJsonArray values = array(key);
        std::vector<T> result;
        result.reserve(size_t(values.size()));
        for (qsizetype i = 0; i < values.size(); ++i)
            result.push_back(decode(values.at(i), pathOf(key) + QLatin1Char('[') + QString::number(i) + QLatin1Char(']')));
        return result;
    }

    [[noreturn]] void fail(const QString &key, const QString &reason) const;

private:
    QJsonValue required(const QString &key) const;

    QJsonObject m_object;
    QString m_path;
};

// Helpers for decoding array elements and bare values with the same rules.
QString jsonString(const QJsonValue &value, const QString &path);
JsonReader jsonObject(const QJsonValue &value, const QString &path);

// Builds a JSON object; optional values that are absent are omitted, never null.
class JsonWriter {
public:
    JsonWriter &set(const QString &key, const QJsonValue &value);
    JsonWriter &set(const QString &key, const QString &value) { return set(key, QJsonValue(value)); }
    JsonWriter &set(const QString &key, const char *value) { return set(key, QJsonValue(QString::fromUtf8(value))); }
    JsonWriter &set(const QString &key, bool value) { return set(key, QJsonValue(value)); }
    JsonWriter &set(const QString &key, double value) { return set(key, QJsonValue(value)); }
    JsonWriter &set(const QString &key, int value) { return set(key, QJsonValue(value)); }
    JsonWriter &set(const QString &key, qint64 value) { return set(key, QJsonValue(value)); }

    template <typename E>
        requires std::is_enum_v<E>
    JsonWriter &set(const QString &key, E value)
    {
        return set(key, QJsonValue(rawValue(value)));
    }

    template <typename T>
    JsonWriter &setOptional(const QString &key, const std::optional<T> &value)
    {
        if (value)
            set(key, *value);
        return *this;
    }

    QJsonObject object() const { return m_object; }
    QByteArray toJson() const;

private:
    QJsonObject m_object;
};

} // namespace scryline
