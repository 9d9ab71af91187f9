#include "support/ForeignXWindow.h"

#include <cstdlib>

namespace scryline::test {

ForeignXWindow::ForeignXWindow(QRect geometry, const QImage &content, const QByteArray &display, const QString &title)
{
    Q_ASSERT(content.format() == QImage::Format_RGB32
             && (title.isEmpty() ? content.size() == geometry.size()
                                 : content.width() >= geometry.width() && content.height() >= geometry.height()));
    m_connection = xcb_connect(display.isEmpty() ? nullptr : display.constData(), nullptr);
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    const auto width = uint16_t(content.width());
    const auto height = uint16_t(content.height());

    const xcb_pixmap_t pixmap = xcb_generate_id(m_connection);
    xcb_create_pixmap(m_connection, screen->root_depth, pixmap, screen->root, width, height);
    const xcb_gcontext_t gc = xcb_generate_id(m_connection);
    xcb_create_gc(m_connection, gc, pixmap, 0, nullptr);
    for (int y = 0; y < height; ++y) { // one row per request keeps each well under the size limit
        xcb_put_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, width, 1, 0, int16_t(y), 0,
            screen->root_depth, uint32_t(width) * 4, content.constScanLine(y));
    }

    const xcb_window_t window = xcb_generate_id(m_connection);
    const uint32_t values[] = {pixmap, title.isEmpty() ? 1u : 0u};
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, screen->root, int16_t(geometry.x()),
        int16_t(geometry.y()), uint16_t(geometry.width()), uint16_t(geometry.height()), 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
    if (!title.isEmpty()) {
        const QByteArray name = title.toUtf8();
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
            uint32_t(name.size()), name.constData());
    }
    xcb_map_window(m_connection, window);
    xcb_free_pixmap(m_connection, pixmap);
    xcb_free_gc(m_connection, gc);
    // A round trip, so that the window is on the server before the caller looks.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

ForeignXWindow::~ForeignXWindow()
{
    xcb_disconnect(m_connection);
}

} // namespace scryline::test
