#pragma once

#include "account/AuthenticationError.h"
#include "account/CredentialStoring.h"

#include <functional>
#include <optional>
#include <vector>

namespace scryline::test {

// The session record in memory. Each operation can be made to fail with
// AuthenticationError(unavailable), as a locked or missing keyring does; a failing
// operation changes nothing. `onCall` sees every call ("load", "save", "clear")
// before it acts, so a test can record the order of events around it.
class FakeCredentialStore final : public CredentialStoring {
public:
    std::optional<StoredSession> record;
    bool failLoad = false;
    bool failSave = false;
    bool failClear = false;

    int loads = 0;
    int clears = 0;
    std::vector<StoredSession> saved; // every record written, in order
    std::function<void(const char *operation)> onCall;

    std::optional<StoredSession> load() override
    {
        notify("load");
        ++loads;
        if (failLoad)
            throw AuthenticationError(AuthenticationError::unavailable);
        return record;
    }

    void save(const StoredSession &session) override
    {
        notify("save");
        if (failSave)
            throw AuthenticationError(AuthenticationError::unavailable);
        saved.push_back(session);
        record = session;
    }

    void clear() override
    {
        notify("clear");
        ++clears;
        if (failClear)
            throw AuthenticationError(AuthenticationError::unavailable);
        record.reset();
    }

private:
    void notify(const char *operation)
    {
        if (onCall)
            onCall(operation);
    }
};

} // namespace scryline::test
