/*
 * Answers system-fact queries and keeps a device identifier, both from public fields a test fills.
 * Each query returns its field as it stands at the call and counts itself, so a test can tell a
 * fresh read from a reused answer. The store's load() returns what save() last kept or what the
 * test put there, and either call can be told to throw instead.
 */
#pragma once

#include "account/AuthenticationError.h"
#include "platform/DeviceIdentifierStore.h"
#include "platform/SystemFacts.h"

#include <optional>
#include <vector>

namespace scryline::test {

// System facts set by the test, counting how often the power supplies are read.
class FakeSystemFacts final : public SystemFacts {
public:
    std::optional<QString> pretty;
    QString host = QStringLiteral("host");
    std::optional<QString> chassisWord;
    std::vector<PowerSupply> supplies;
    std::optional<QByteArray> release;
    mutable int powerSupplyReads = 0;
    mutable int factReads = 0;

    std::optional<QString> prettyHostname() const override
    {
        ++factReads;
        return pretty;
    }
    QString hostName() const override
    {
        ++factReads;
        return host;
    }
    std::optional<QString> chassis() const override
    {
        ++factReads;
        return chassisWord;
    }
    std::vector<PowerSupply> powerSupplies() const override
    {
        ++factReads;
        // Counted in both totals: after one hostName() and one powerSupplies(), factReads is 2 and
        // powerSupplyReads 1.
        ++powerSupplyReads;
        return supplies;
    }
    std::optional<QByteArray> osRelease() const override
    {
        ++factReads;
        return release;
    }
};

// An identifier store in memory that can be made to fail.
class FakeDeviceIdentifierStore final : public DeviceIdentifierStore {
public:
    std::optional<QString> stored;
    bool failLoad = false;
    bool failSave = false;
    int saves = 0;

    std::optional<QString> load() override
    {
        if (failLoad)
            throw AuthenticationError(AuthenticationError::unavailable);
        return stored;
    }

    void save(const QString &identifier) override
    {
        // Throws before anything changes, so a failed save is not counted and the earlier
        // identifier stays.
        if (failSave)
            throw AuthenticationError(AuthenticationError::unavailable);
        ++saves;
        stored = identifier;
    }
};

} // namespace scryline::test
