#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace scryline {

// A per-user key-value domain that keeps byte values between launches: where the
// settings store keeps its JSON.
class DefaultsStoring {
public:
    virtual ~DefaultsStoring() = default;

    // The bytes stored under `key`; absent when the key is missing or holds a value
    // of another type.
    virtual std::optional<QByteArray> data(const QString &key) const = 0;
    // Each write returns whether it reached the storage.
    virtual bool setData(const QString &key, const QByteArray &bytes) = 0;
    virtual bool remove(const QString &key) = 0;
};

} // namespace scryline
