#include "platform/X11PointerLocator.h"

#include "capture/ScreenLookup.h"
#include "platform/X11Support.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>

#include <xcb/xcb.h>

#include <cmath>

namespace scryline {

namespace {

// The screen may have gone between the read and the question (a monitor unplugged
// while the caller's event loop ran): only a screen still there is asked.
std::optional<quint32> displayIDIfPresent(const QScreen *screen)
{
    if (!QGuiApplication::screens().contains(screen))
        return std::nullopt;
    return ScreenLookup::displayID(screen);
}

// A screen's area in device pixels: the toolkit keeps a screen's top-left corner in
// device pixels and divides only its size by the scale.
QRect deviceArea(const QRect &logicalGeometry, double devicePixelRatio)
{
    return QRect(logicalGeometry.topLeft(),
        QSize(int(std::lround(logicalGeometry.width() * devicePixelRatio)),
            int(std::lround(logicalGeometry.height() * devicePixelRatio))));
}

// Where the device pixel `device` lies in the toolkit's coordinates on a screen with
// `logicalGeometry`. Not rounded to whole toolkit pixels: rounded, the last device row
// and column of a scaled screen fell one past its edge, onto no screen, and the
// corners there could not be reached.
QPointF logicalPosition(QPoint device, const QRect &logicalGeometry, double devicePixelRatio)
{
    const QPointF origin(logicalGeometry.topLeft());
    return origin + (QPointF(device) - origin) / devicePixelRatio;
}

} // namespace

X11PointerLocator::X11PointerLocator()
{
    if (!x11ToolkitConnection())
        return; // not on X11: the toolkit's own answer is all there is
    int screenNumber = 0;
    m_connection = xcb_connect(nullptr, &screenNumber);
    const xcb_screen_t *screen = xcb_connection_has_error(m_connection) ? nullptr : x11Screen(m_connection, screenNumber);
    if (!screen) {
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        return;
    }
    m_root = screen->root;
}

X11PointerLocator::~X11PointerLocator()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

std::optional<PointerLocation> X11PointerLocator::locate() const
{
    if (!m_connection || xcb_connection_has_error(m_connection))
        return m_toolkit.locate();
    const XcbReply<xcb_query_pointer_reply_t> reply =
        xcbReply(xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr));
    // No answer, or the pointer on another X screen: over none of ours.
    if (!reply || !reply->same_screen)
        return std::nullopt;
    const QPoint device(reply->root_x, reply->root_y);
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (const QScreen *screen : screens) {
        const QRect geometry = screen->geometry();
        const double ratio = screen->devicePixelRatio();
        if (!ScreenLookup::contains(deviceArea(geometry, ratio), device))
            continue;
        // The screen is held as a plain pointer, which keeps the callback small enough
        // to need no allocation; it is checked before it is used.
        return PointerLocation{logicalPosition(device, geometry, ratio), QRectF(geometry),
            [screen] { return displayIDIfPresent(screen); }};
    }
    return std::nullopt;
}

} // namespace scryline
