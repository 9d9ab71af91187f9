#pragma once

#include "model/AppSettings.h"

namespace scryline {

// Keeps the user's settings between launches. None of the operations fails towards
// the caller: problems are logged and the settings fall back as documented.
class SettingsStoring {
public:
    virtual ~SettingsStoring() = default;

    // The stored settings, upgraded from an older stored version when that is all
    // there is, otherwise the defaults.
    virtual AppSettings load() = 0;
    // Stores the value as it is; a following load() returns it.
    virtual void save(const AppSettings &settings) = 0;
    // Removes everything this store has ever stored.
    virtual void reset() = 0;
};

} // namespace scryline
