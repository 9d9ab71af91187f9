#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>

#include <xcb/xcb.h>

namespace scryline::test {

// An override-redirect window at `geometry` (root coordinates) of an X client of its
// own, whose background pixmap holds `content` (Format_RGB32, of the geometry's
// size): the server repaints it by itself whenever it is uncovered. Belonging to
// another client, it is left alone by our own window hiding. Closed with the object.
// On the X server `display` names, or DISPLAY's when empty.
class ForeignXWindow {
public:
    ForeignXWindow(QRect geometry, const QImage &content, const QByteArray &display = {});
    ~ForeignXWindow();
    ForeignXWindow(const ForeignXWindow &) = delete;
    ForeignXWindow &operator=(const ForeignXWindow &) = delete;

private:
    xcb_connection_t *m_connection = nullptr;
};

} // namespace scryline::test
