/*
 * Looks up the symbol a key gives in the first group without modifiers, using a symbol table built
 * and freed within the call.
 */
#include "platform/X11KeyboardLayout.h"

#include "platform/X11Support.h"

#include <QGuiApplication>

#include <xcb/xcb_keysyms.h>

namespace scryline {

std::optional<quint32> X11KeyboardLayout::unshiftedKeysym(quint32 keycode) const
{
    xcb_connection_t *connection = x11ToolkitConnection();
    // Keycodes are 8 bits wide; unchecked, the cast below would turn 294 into 38, another key.
    if (!connection || keycode > 255)
        return std::nullopt;
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(connection);
    if (!symbols)
        return std::nullopt;
    // Column 0: the first group's first level, the symbol printed on the key.
    const xcb_keysym_t keysym = xcb_key_symbols_get_keysym(symbols, xcb_keycode_t(keycode), 0);
    xcb_key_symbols_free(symbols);
    if (keysym == XCB_NO_SYMBOL)
        return std::nullopt;
    return quint32(keysym);
}

} // namespace scryline
