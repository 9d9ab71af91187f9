#pragma once

#include <QtGlobal>

#include <xcb/randr.h>

namespace scryline {

// The display ID of an X server's RandR monitor: the ID of the monitor's first
// output. A monitor without outputs (one the user defined on part of a panel) has no
// output ID; it gets its name atom with `outputlessMonitorBit` set, which no output
// ID can equal (X resource IDs and atoms leave their top three bits clear).
inline constexpr quint32 outputlessMonitorBit = 0x80000000u;

quint32 x11DisplayID(const xcb_randr_monitor_info_t &monitor);

} // namespace scryline
