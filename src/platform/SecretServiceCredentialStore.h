#pragma once

#include "account/CredentialStoring.h"
#include "platform/SecretServiceItem.h"

namespace scryline {

// The session record in the Secret Service, as JSON text (expiry in whole seconds
// UTC). No plain-text fallback exists: without a usable Secret Service every call
// fails with AuthenticationError(unavailable).
class KeychainCredentialStore final : public CredentialStoring {
public:
    static constexpr char service[] = "com.vellmar.Scryline.authentication";
    static constexpr char account[] = "session";

    KeychainCredentialStore();

    std::optional<StoredSession> load() override;
    void save(const StoredSession &session) override;
    void clear() override;

private:
    SecretServiceItem m_item;
};

} // namespace scryline
