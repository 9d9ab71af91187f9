/*
 * Puts a window filled with a given image on an X display, over an XCB connection of its own, so
 * the server sees it as a separate client's. The constructor copies the image into a pixmap, makes
 * that the window's background and maps the window; the server then paints it without any expose
 * handling here. Opaque content uses the root's visual, premultiplied content a 32-bit one. The
 * window lasts only as long as the connection, which the destructor closes.
 */
#include "support/ForeignXWindow.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace scryline::test {

namespace {

// A TrueColor visual of `depth` on `screen`, or none.
xcb_visualid_t visualOfDepth(const xcb_screen_t *screen, uint8_t depth)
{
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem; xcb_depth_next(&depths)) {
        if (depths.data->depth != depth)
            continue;
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem; xcb_visualtype_next(&visuals)) {
            if (visuals.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR)
                return visuals.data->visual_id;
        }
    }
    return XCB_NONE;
}

xcb_atom_t atomNamed(xcb_connection_t *connection, const char *name)
{
    // The 0 has the server create the atom when it does not exist yet. The reply is the caller's
    // to free, and a null one gives XCB_ATOM_NONE.
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

} // namespace

ForeignXWindow::ForeignXWindow(QRect geometry, const QImage &content, const QByteArray &display, const QString &title,
    QMargins shadowMargin)
{
    const bool translucent = content.format() == QImage::Format_ARGB32_Premultiplied;
    // A titled window is left to the window manager, which may resize it, so its image may be
    // larger than the geometry; a background smaller than the window would repeat as tiles.
    Q_ASSERT((content.format() == QImage::Format_RGB32 || translucent)
             && (title.isEmpty() ? content.size() == geometry.size()
                                 : content.width() >= geometry.width() && content.height() >= geometry.height()));
    m_connection = xcb_connect(display.isEmpty() ? nullptr : display.constData(), nullptr);
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    const uint8_t depth = translucent ? 32 : screen->root_depth;
    const xcb_visualid_t visual = translucent ? visualOfDepth(screen, 32) : screen->root_visual;
    // Without a 32-bit TrueColor visual no window is made and m_shown is not set here.
    if (visual == XCB_NONE)
        return;
    const auto width = uint16_t(content.width());
    const auto height = uint16_t(content.height());

    const xcb_pixmap_t pixmap = xcb_generate_id(m_connection);
    xcb_create_pixmap(m_connection, depth, pixmap, screen->root, width, height);
    const xcb_gcontext_t gc = xcb_generate_id(m_connection);
    xcb_create_gc(m_connection, gc, pixmap, 0, nullptr);
    for (int y = 0; y < height; ++y) { // one row per request keeps each well under the size limit
        xcb_put_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, width, 1, 0, int16_t(y), 0, depth,
            uint32_t(width) * 4, content.constScanLine(y));
    }

    // A window of another depth than its parent's needs a colormap and a border pixel
    // of its own visual; the colormap stays while the window does (freed, it would be
    // taken from the window).
    xcb_colormap_t colormap = XCB_NONE;
    uint32_t mask = XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT;
    // The server reads these in ascending order of the mask bits, whatever order the mask was
    // built in: background pixmap, border pixel, override-redirect, colormap. An untitled
    // translucent window thus sends pixmap, 0, 1, colormap.
    std::vector<uint32_t> values{pixmap};
    if (translucent) {
        colormap = xcb_generate_id(m_connection);
        xcb_create_colormap(m_connection, XCB_COLORMAP_ALLOC_NONE, colormap, screen->root, visual);
        mask |= XCB_CW_BORDER_PIXEL | XCB_CW_COLORMAP;
        values.push_back(0); // the border pixel
    }
    values.push_back(title.isEmpty() ? 1u : 0u);
    if (translucent)
        values.push_back(colormap);
    const xcb_window_t window = xcb_generate_id(m_connection);
    xcb_create_window(m_connection, depth, window, screen->root, int16_t(geometry.x()), int16_t(geometry.y()),
        uint16_t(geometry.width()), uint16_t(geometry.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, visual, mask,
        values.data());
    if (!title.isEmpty()) {
        const QByteArray name = title.toUtf8();
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
            uint32_t(name.size()), name.constData());
    }
    if (!shadowMargin.isNull()) {
        // The property's order is left, right, top, bottom, unlike QMargins: QMargins(10, 20, 30,
        // 40) is sent as 10, 30, 20, 40.
        const uint32_t extents[] = {uint32_t(shadowMargin.left()), uint32_t(shadowMargin.right()),
                                    uint32_t(shadowMargin.top()), uint32_t(shadowMargin.bottom())};
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atomNamed(m_connection, "_GTK_FRAME_EXTENTS"),
            XCB_ATOM_CARDINAL, 32, 4, extents);
    }
    // Mapped after the properties are set, so a window manager finds them when it takes the window
    // on.
    xcb_map_window(m_connection, window);
    // Frees only the ID; the server keeps the pixels while the window's background uses them.
    xcb_free_pixmap(m_connection, pixmap);
    xcb_free_gc(m_connection, gc);
    // A round trip, so that the window is on the server before the caller looks.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    m_shown = true;
}

ForeignXWindow::~ForeignXWindow()
{
    xcb_disconnect(m_connection);
}

} // namespace scryline::test
