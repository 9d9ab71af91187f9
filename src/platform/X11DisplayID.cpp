/*
 * Derives a monitor's display ID; its outputs trail the struct in memory, so pass no copy.
 */
#include "platform/X11DisplayID.h"

namespace scryline {

quint32 x11DisplayID(const xcb_randr_monitor_info_t &monitor)
{
    return monitor.nOutput > 0 ? xcb_randr_monitor_info_outputs(&monitor)[0] : (outputlessMonitorBit | monitor.name);
}

} // namespace scryline
