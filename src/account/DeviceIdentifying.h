#pragma once

#include "account/DeviceIdentity.h"

namespace scryline {

// How the account code asks for this computer's registration.
class DeviceIdentifying {
public:
    virtual ~DeviceIdentifying() = default;
    // Throws AuthenticationError(unavailable) when the identifier cannot be read or stored.
    virtual DeviceRegistration registration() = 0;
};

} // namespace scryline
