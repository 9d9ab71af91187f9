#pragma once

#include <QString>

#include <optional>

namespace scryline {

// Keeps this computer's identifier. The identifier is not a secret, only a stable
// name, so a store may be a plain private file where no secret store exists.
class DeviceIdentifierStore {
public:
    virtual ~DeviceIdentifierStore() = default;
    // The stored identifier or nothing; throws AuthenticationError(unavailable) when
    // the store fails or holds something that is not a non-empty UTF-8 text.
    virtual std::optional<QString> load() = 0;
    // Throws AuthenticationError(unavailable) when the store fails.
    virtual void save(const QString &identifier) = 0;
};

} // namespace scryline
