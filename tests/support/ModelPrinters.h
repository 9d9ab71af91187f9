#pragma once

#include "model/AppSettings.h"

#include <ostream>

// Readable failure messages for the settings record: its JSON instead of bytes.
namespace scryline {

inline void PrintTo(const HotKey &hotKey, std::ostream *os)
{
    *os << "HotKey(" << hotKey.displayValue().toStdString() << ", key=" << hotKey.key.toStdString() << ")";
}

inline void PrintTo(const AppSettings &settings, std::ostream *os)
{
    const auto json = settings.encoded();
    *os << (json ? json->toStdString() : std::string("AppSettings(not encodable)"));
}

} // namespace scryline
