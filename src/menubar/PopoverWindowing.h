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
    // once a screen grab by any client no longer sees it where it stood, or a capture
    // that begins then waits until it does: another client's grab still shows a
    // window the toolkit has hidden until the server has unmapped it and what it
    // covered has been drawn again. `hide` (which hides it) runs by then, or, where the
    // window stays shown beyond every monitor meanwhile (which no grab sees, and which
    // a capture leaves alone), once what it covered is drawn again; not if the window
    // has been shown in its place again by then. A window hidden before the call is
    // only waited for until the server has unmapped it; one already on its way off the
    // screen (an earlier call took it away, or it leaves by itself) is left to that.
    // Main thread.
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
