#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace scryline {

// Raw string values of an enum, as stored and sent on the wire. Specialise with
// SCRYLINE_ENUM_RAW_VALUES next to the enum; order of the entries is the order of
// allCases().
template <typename E>
struct EnumRawValues;

#define SCRYLINE_ENUM_RAW_VALUES(EnumType, ...)                                              \
    template <>                                                                            \
    struct scryline::EnumRawValues<EnumType> {                                             \
        static constexpr std::pair<EnumType, std::string_view> entries[] = {__VA_ARGS__};  \
    };

template <typename E>
QString rawValue(E value)
{
    for (const auto &[candidate, raw] : EnumRawValues<E>::entries) {
        if (candidate == value)
            return QString::fromUtf8(raw.data(), qsizetype(raw.size()));
    }
    return {};
}

// Exact match only: case and spelling must be one of the raw values.
template <typename E>
std::optional<E> enumFromRaw(QStringView raw)
{
    const QByteArray utf8 = raw.toUtf8();
    const std::string_view wanted(utf8.constData(), size_t(utf8.size()));
    for (const auto &[candidate, candidateRaw] : EnumRawValues<E>::entries) {
        if (candidateRaw == wanted)
            return candidate;
    }
    return std::nullopt;
}

template <typename E>
constexpr auto allCases()
{
    constexpr auto count = std::size(EnumRawValues<E>::entries);
    std::array<E, count> cases{};
    for (size_t i = 0; i < count; ++i)
        cases[i] = EnumRawValues<E>::entries[i].first;
    return cases;
}

} // namespace scryline
