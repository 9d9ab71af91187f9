#pragma once

#include "account/AuthenticationRecords.h"

#include <optional>

namespace scryline {

// Keeps the account's session record across restarts. Every call is synchronous and
// may block while the store works; none of them logs anything. Failures of the store
// itself throw AuthenticationError(unavailable); a stored record that does not decode
// throws the decoder's JsonDecodeError unchanged.
class CredentialStoring {
public:
    virtual ~CredentialStoring() = default;

    // The stored record, or nothing when none is stored.
    virtual std::optional<StoredSession> load() = 0;
    // Replaces whatever was stored with `session`.
    virtual void save(const StoredSession &session) = 0;
    // Removes the record; succeeds when there is none.
    virtual void clear() = 0;
};

} // namespace scryline
