#pragma once

#include "model/SystemServiceError.h"

#include <qcoro/qcorotask.h>

namespace scryline {

// A replacement instance of the application could not be started.
class RelaunchError final : public SystemServiceError {
public:
    using SystemServiceError::SystemServiceError;
    const char *typeName() const noexcept override { return "RelaunchError"; }
};

// Starting a fresh instance of the application while this one still runs.
class AppRelaunching {
public:
    virtual ~AppRelaunching() = default;

    // Returns once the new instance has started; this instance keeps running (the
    // caller quits it). Throws RelaunchError. Main thread only.
    virtual QCoro::Task<void> relaunch() = 0;
};

} // namespace scryline
