#pragma once

#include <QObject>

#include <qcoro/qcorotask.h>

#include <functional>

class QWindow;

namespace scryline {

// What the popover needs of the window system beyond the toolkit's popup.
class PopoverWindowing : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Takes `window` off the screen at once (before the first suspension) and returns
    // once a screen grab by any client no longer sees it, having run `hide` (which
    // hides it) by then: another client's grab still shows a window the toolkit has
    // hidden until the server has unmapped it and what it covered has been drawn
    // again. It returns at a bound all the same; what of its place is not drawn again
    // by then is the next capture's to paint over. Until `hide` runs the window may stay shown beyond every monitor, which
    // no grab sees and which a capture meanwhile leaves alone. A window hidden before
    // the call is only waited for until the server has unmapped it. Main thread.
    virtual QCoro::Task<void> withdraw(QWindow *window, std::function<void()> hide) = 0;

    // The popover is about to open: the window the desktop has active now is the one
    // the user came from, and until the next opening its becoming active again (a
    // window manager may report no active window for a moment around the click that
    // opens the popover, and then the same window again) is no other application's
    // activation. A popover shown again after a capture has not opened anew. Main
    // thread.
    virtual void popoverWillOpen() = 0;

signals:
    // The desktop made a window of another application the active one, other than
    // the one that was active when the popover opened.
    void otherApplicationActivated();
};

} // namespace scryline
