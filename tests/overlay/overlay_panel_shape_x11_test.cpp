#include "overlay/OverlayPanel.h"
#include "platform/X11OverlayDisplay.h"
#include "support/EventLoopWaits.h"
#include "support/PrivateXServer.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QWidget>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

// The rounded corners of an overlay panel, as the X server has the window: without a
// compositing manager a bounding shape that cuts them away, in device pixels at every
// scale and brought up to date when the panel is presented at another size; with one
// an ARGB window whose shape follows the rounding (a compositor's shadow follows the
// shape and is drawn nowhere inside it): it keeps what the content's antialiased edge
// covers mostly and leaves out what it covers little, which would show the desktop
// unshaded beside the shadow. Either way the screen shows
// the desktop in the corners, never black. Each variant runs on an X server of its
// own, whose root is a solid colour the corners must show.

using namespace scryline;

namespace {

constexpr char childRole[] = "SCRYLINE_OVERLAY_SHAPE_CHILD";
constexpr QRgb contentColour = 0x2a4f7a;
constexpr QRgb rootColour = 0xc03080;
constexpr int radius = 11;

struct Variant {
    const char *name;
    bool compositor;
    int scale;
};

void PrintTo(const Variant &variant, std::ostream *out)
{
    *out << variant.name;
}

// Content that paints its own rounded surface, as the overlays' views do.
class RoundedContent final : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), radius, radius);
        painter.fillPath(path, QColor(contentColour));
    }
};

// What RoundedContent paints at `deviceSize`, as the panel's backing store holds it.
QImage inkOf(QSize deviceSize, int scale)
{
    QImage image(deviceSize, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(deviceSize) / scale), radius, radius);
    painter.fillPath(path, QColor(contentColour));
    return image;
}

class XChecks {
public:
    XChecks() : m_connection(xcb_connect(nullptr, nullptr))
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~XChecks() { xcb_disconnect(m_connection); }
    XChecks(const XChecks &) = delete;
    XChecks &operator=(const XChecks &) = delete;

    void paintRoot(QRgb colour)
    {
        const uint32_t pixel = colour;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_BACK_PIXEL, &pixel);
        xcb_clear_area(m_connection, 0, m_root, 0, 0, 0, 0);
        xcb_flush(m_connection);
    }

    // The window's place on the root, device pixels; empty while unmapped.
    QRect mappedGeometry(xcb_window_t window)
    {
        auto *attributes
            = xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        auto *geometry = xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr);
        const QRect rect = viewable && geometry ? QRect(geometry->x, geometry->y, geometry->width, geometry->height) : QRect();
        std::free(geometry);
        return rect;
    }

    int depth(xcb_window_t window)
    {
        auto *geometry = xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr);
        const int value = geometry ? geometry->depth : 0;
        std::free(geometry);
        return value;
    }

    // The window's bounding shape in its own device pixels; nothing when it has none
    // of its own (the whole window).
    std::optional<QRegion> boundingShape(xcb_window_t window)
    {
        auto *extents
            = xcb_shape_query_extents_reply(m_connection, xcb_shape_query_extents(m_connection, window), nullptr);
        const bool shaped = extents && extents->bounding_shaped;
        std::free(extents);
        if (!shaped)
            return std::nullopt;
        auto *reply = xcb_shape_get_rectangles_reply(
            m_connection, xcb_shape_get_rectangles(m_connection, window, XCB_SHAPE_SK_BOUNDING), nullptr);
        QRegion region;
        if (reply) {
            const xcb_rectangle_t *rects = xcb_shape_get_rectangles_rectangles(reply);
            for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply); ++i)
                region += QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
        }
        std::free(reply);
        return region;
    }

    // What the screen shows at `point` (the root as the server holds it).
    QRgb pixel(QPoint point)
    {
        auto *image = xcb_get_image_reply(m_connection,
            xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, int16_t(point.x()), int16_t(point.y()), 1, 1, ~0u),
            nullptr);
        QRgb value = 0;
        if (image && xcb_get_image_data_length(image) >= 4)
            value = *reinterpret_cast<const quint32 *>(xcb_get_image_data(image)) & 0xffffff;
        std::free(image);
        return value;
    }

    bool waitForPixel(QPoint point, QRgb expected)
    {
        return test::waitUntil([&] { return pixel(point) == expected; });
    }

private:
    xcb_connection_t *m_connection;
    xcb_window_t m_root = XCB_WINDOW_NONE;
};

// Points a little inside each corner of `frame` (device pixels, relative), outside
// the rounding: a fifth of the radius in from both edges.
std::vector<QPoint> cornerPoints(QSize size, int deviceRadius)
{
    const int in = std::max(1, int(std::floor(deviceRadius * 0.2)));
    return {QPoint(in, in), QPoint(size.width() - 1 - in, in), QPoint(in, size.height() - 1 - in),
        QPoint(size.width() - 1 - in, size.height() - 1 - in)};
}

void checkPanel(XChecks &x, OverlayPanel &panel, const Variant &variant, QSize logicalSize)
{
    SCOPED_TRACE(testing::Message() << logicalSize.width() << "x" << logicalSize.height());
    const auto window = xcb_window_t(panel.winId());
    const QSize deviceSize = logicalSize * variant.scale;
    QRect frame;
    ASSERT_TRUE(test::waitUntil([&] {
        frame = x.mappedGeometry(window);
        return frame.size() == deviceSize;
    })) << "mapped at " << frame.width() << "x" << frame.height();

    const std::optional<QRegion> shape = x.boundingShape(window);
    ASSERT_TRUE(shape.has_value()) << "no shape cuts the corners away";
    EXPECT_EQ(shape->boundingRect(), QRect(QPoint(0, 0), deviceSize));
    for (const QPoint inside : {QPoint(deviceSize.width() / 2, 0), QPoint(0, deviceSize.height() / 2),
             QPoint(deviceSize.width() - 1, deviceSize.height() / 2), QPoint(deviceSize.width() / 2, deviceSize.height() - 1),
             QPoint(deviceSize.width() / 2, deviceSize.height() / 2)})
        EXPECT_TRUE(shape->contains(inside)) << inside.x() << "," << inside.y();
    for (const QPoint corner : cornerPoints(deviceSize, radius * variant.scale))
        EXPECT_FALSE(shape->contains(corner)) << "corner " << corner.x() << "," << corner.y() << " is not cut";
    if (variant.compositor) {
        EXPECT_EQ(x.depth(window), 32) << "a translucent panel needs an ARGB window";
        // Each pixel of the panel (a square of device pixels at twice the scale) the
        // content's edge covers mostly is kept for the compositor to blend; one it
        // covers little is left to the shadow.
        const QImage ink = inkOf(deviceSize, variant.scale);
        const int scale = variant.scale;
        int cut = 0;
        int kept = 0;
        for (int row = 0; row < ink.height(); row += scale) {
            for (int column = 0; column < ink.width(); column += scale) {
                int alpha = 0;
                for (int down = row; down < row + scale; ++down) {
                    for (int across = column; across < column + scale; ++across)
                        alpha += qAlpha(ink.pixel(across, down));
                }
                const double covered = alpha / (255.0 * scale * scale);
                const bool inShape = shape->contains(QPoint(column, row));
                cut += covered >= 0.6 && !inShape;
                kept += covered <= 0.4 && inShape;
            }
        }
        EXPECT_EQ(cut, 0) << "pixels the content's edge covers mostly cut away";
        EXPECT_EQ(kept, 0) << "pixels the content's edge covers little kept";
    }

    // The screen: the content inside, the desktop in the corners.
    EXPECT_TRUE(x.waitForPixel(frame.center(), contentColour)) << std::hex << x.pixel(frame.center());
    const QRgb desktop = x.pixel(frame.topLeft() - QPoint(20, 20));
    for (const QPoint corner : cornerPoints(deviceSize, radius * variant.scale)) {
        const QPoint onScreen = frame.topLeft() + corner;
        EXPECT_TRUE(x.waitForPixel(onScreen, desktop))
            << "corner " << corner.x() << "," << corner.y() << " shows " << std::hex << x.pixel(onScreen)
            << " over a desktop of " << desktop;
    }
}

class OverlayPanelShape : public testing::TestWithParam<Variant> {};

TEST_P(OverlayPanelShape, CornersShowTheDesktopAtEverySizeAndScale)
{
    const Variant variant = GetParam();
    if (!qEnvironmentVariableIsSet(childRole)) {
        test::PrivateXServer server;
        ASSERT_TRUE(server.start(QSize(1000, 700)));
        if (variant.compositor) {
            ASSERT_TRUE(server.startCompositor());
        }
        const test::ScopedEnv scale("QT_SCALE_FACTOR", QByteArray::number(variant.scale));
        const test::PrivateXServer::Run child = server.runCurrentTestAgain(childRole);
        ASSERT_TRUE(child.finished) << child.transcript();
        EXPECT_EQ(child.exitCode, 0) << child.transcript();
        return;
    }
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    XChecks x;
    x.paintRoot(rootColour);
    OverlayPanel::setDisplayServing(std::make_shared<X11OverlayDisplay>());
    ASSERT_EQ(OverlayPanel::compositorRunning(), variant.compositor);

    OverlayPanel::Options options;
    options.interactive = false;
    options.cornerRadius = radius;
    options.opaqueFill = QColor(contentColour);
    OverlayPanel panel(new RoundedContent, options);
    ASSERT_EQ(panel.isTranslucent(), variant.compositor);

    // Presented once, then again at another size, as a result replaces the working
    // overlay's text.
    panel.present(QRect(QPoint(100, 80), QSize(320, 140)));
    checkPanel(x, panel, variant, QSize(320, 140));
    panel.present(QRect(QPoint(100, 80), QSize(240, 200)));
    checkPanel(x, panel, variant, QSize(240, 200));
    OverlayPanel::setDisplayServing(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Variants, OverlayPanelShape,
    testing::Values(Variant{"shaped", false, 1}, Variant{"shapedAtTwice", false, 2}, Variant{"composited", true, 1},
        Variant{"compositedAtTwice", true, 2}),
    [](const testing::TestParamInfo<Variant> &variant) { return std::string(variant.param.name); });

} // namespace
