#pragma once

#include "account/AuthenticationError.h"
#include "account/DeviceIdentifying.h"

#include <optional>

namespace scryline::test {

// This computer's registration as a test chooses it; none makes registration() fail
// with AuthenticationError(unavailable).
class FakeDeviceIdentity final : public DeviceIdentifying {
public:
    std::optional<DeviceRegistration> value = DeviceRegistration{QStringLiteral("0123456789abcdef0123"),
        QStringLiteral("Test Laptop"), DeviceKind::laptop, QStringLiteral("Debian GNU/Linux 12")};
    int calls = 0;

    DeviceRegistration registration() override
    {
        ++calls;
        if (!value)
            throw AuthenticationError(AuthenticationError::unavailable);
        return *value;
    }
};

} // namespace scryline::test
