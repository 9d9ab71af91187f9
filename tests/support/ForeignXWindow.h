#pragma once

#include <QByteArray>
#include <QImage>
#include <QMargins>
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
//
// `content` in Format_ARGB32_Premultiplied makes a window of a 32-bit visual, as
// toolkits make their translucent popups: under a compositing manager, what lies
// below shows through where it is see-through. `shadowMargin` then names its
// see-through margin around what it draws, as GTK does (_GTK_FRAME_EXTENTS).
class ForeignXWindow {
public:
    ForeignXWindow(QRect geometry, const QImage &content, const QByteArray &display = {}, const QString &title = {},
        QMargins shadowMargin = {});
    ~ForeignXWindow();
    ForeignXWindow(const ForeignXWindow &) = delete;
    ForeignXWindow &operator=(const ForeignXWindow &) = delete;

    // False when the server has no visual for `content` (no 32-bit one).
    bool isShown() const { return m_shown; }

private:
    xcb_connection_t *m_connection = nullptr;
    bool m_shown = false;
};

} // namespace scryline::test
