#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>

#include <xcb/xcb.h>

namespace scryline::test {

// An override-redirect window at `geometry` (root coordinates) of an X client of its
// own, whose background pixmap holds `content` (Format_RGB32, of the geometry's
// size): the server repaints it by itself whenever it is uncovered. Belonging to
// another client, it is left alone by our own window hiding. Closed with the object.
// On the X server `display` names, or DISPLAY's when empty. With a `title`, a window
// the window manager frames and names so instead; `content` may then be larger than
// the window, whose growing (a maximise) shows more of it, never stretched.
class ForeignXWindow {
public:
    ForeignXWindow(QRect geometry, const QImage &content, const QByteArray &display = {}, const QString &title = {});
    ~ForeignXWindow();
    ForeignXWindow(const ForeignXWindow &) = delete;
    ForeignXWindow &operator=(const ForeignXWindow &) = delete;

private:
    xcb_connection_t *m_connection = nullptr;
};

} // namespace scryline::test
