#include "platform/X11Support.h"

namespace scryline {

xcb_screen_t *x11Screen(xcb_connection_t *connection, int screenNumber)
{
    if (!connection || screenNumber < 0)
        return nullptr;
    xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && roots.rem > 0; ++i)
        xcb_screen_next(&roots);
    return roots.rem > 0 ? roots.data : nullptr;
}

int x11DefaultScreenNumber()
{
    int displayNumber = 0;
    int screenNumber = 0;
    char *host = nullptr;
    if (xcb_parse_display(nullptr, &host, &displayNumber, &screenNumber) == 0)
        screenNumber = 0;
    std::free(host);
    return screenNumber;
}

} // namespace scryline
