/*
 * Shows a solid-coloured Qt window and polls one root pixel until it has that colour, each poll on
 * a fresh XCB connection, so the answer comes from the server and not from Qt's own state.
 */
#include "support/Async.h"
#include "support/SolidWindow.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

// Proves the X11 test host: a window we open on the test script's Xvfb can be read
// back from the root window over a separate XCB connection.

namespace {

using scryline::test::SolidWindow;

// `ok` tells a failed read from a pixel that really is black, as both leave the colours at 0.
struct RootPixel {
    bool ok = false;
    quint8 r = 0, g = 0, b = 0;
};

RootPixel readRootPixel(int x, int y)
{
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    RootPixel result;
    if (xcb_connection_has_error(connection)) {
        // A failed xcb_connect still returns an object that has to be released.
        xcb_disconnect(connection);
        return result;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&it);
    xcb_generic_error_t *error = nullptr;
    // A point outside the root gives an error and no reply, which leaves `ok` false.
    auto cookie = xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, it.data->root, qint16(x), qint16(y), 1, 1, ~0u);
    std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(xcb_get_image_reply(connection, cookie, &error), &std::free);
    if (reply && !error && xcb_get_image_data_length(reply.get()) >= 4) {
        const uint8_t *data = xcb_get_image_data(reply.get());
        result = {true, data[2], data[1], data[0]}; // 24-bit depth, little-endian BGRX
    }
    std::free(error);
    xcb_disconnect(connection);
    return result;
}

} // namespace

TEST(X11Host, WindowPixelsAreReadableFromTheRoot)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run through the test script's Xvfb";
    SolidWindow window(QColor(10, 200, 30));
    window.setFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window.setGeometry(100, 120, 80, 60);
    window.show();

    // Kept outside the lambda so the failure message can show the last colour read.
    RootPixel pixel;
    const bool found = scryline::test::spinUntil([&] {
        // The window's centre: 100 + 80 / 2 = 140, 120 + 60 / 2 = 150.
        pixel = readRootPixel(140, 150);
        return pixel.ok && pixel.r == 10 && pixel.g == 200 && pixel.b == 30;
    });
    EXPECT_TRUE(found) << "pixel " << int(pixel.r) << "," << int(pixel.g) << "," << int(pixel.b);
}
