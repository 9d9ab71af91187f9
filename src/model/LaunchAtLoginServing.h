#pragma once

#include "model/SystemServiceError.h"

namespace scryline {

// Registering or unregistering the login launch failed.
class LaunchAtLoginError final : public SystemServiceError {
public:
    using SystemServiceError::SystemServiceError;
    const char *typeName() const noexcept override { return "LaunchAtLoginError"; }
};

// Starting Scryline when the user logs in.
class LaunchAtLoginServing {
public:
    virtual ~LaunchAtLoginServing() = default;

    virtual bool isEnabled() const = 0;
    // Throws LaunchAtLoginError when the registration cannot be changed.
    virtual void setEnabled(bool enabled) = 0;
};

} // namespace scryline
