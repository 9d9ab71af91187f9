/*
 * Shortens a requested window height to the room a screen leaves: 720 asked, 700 usable and a
 * 32-pixel frame give 668.
 */
#include "ui/settings/ConfigurationWindowLayout.h"

namespace scryline {

QSize ConfigurationWindowLayout::fitting(QSize requested, std::optional<int> availableHeight, int frameHeight)
{
    if (!availableHeight)
        return requested;
    const int room = *availableHeight - frameHeight;
    if (room > 0 && room < requested.height())
        return {requested.width(), room};
    return requested;
}

} // namespace scryline
