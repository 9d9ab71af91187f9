/*
 * Tells a computer's own battery from those of attached devices.
 */
#include "platform/SystemFacts.h"

namespace scryline {

namespace DeviceMetadata {

bool hasInternalBattery(const std::vector<PowerSupply> &supplies)
{
    for (const PowerSupply &supply : supplies) {
        // An empty scope counts as internal: only an explicit "Device" rules a battery out.
        if (supply.type == QLatin1String("Battery") && supply.scope != QLatin1String("Device"))
            return true;
    }
    return false;
}

} // namespace DeviceMetadata

} // namespace scryline
