#pragma once

#include "model/AnalysisRecords.h"

#include <qcoro/qcorotask.h>

#include <QImage>
#include <QRect>
#include <QString>

#include <optional>
#include <vector>

namespace scryline {

// The window system's side of a capture: where a display lies on the root window
// and the pixels there. Every operation runs off the calling thread and resumes the
// caller on its own thread; every failure of the window system is
// ScrylineError::captureFailed.
class ScreenGrabbing {
public:
    virtual ~ScreenGrabbing() = default;

    // The rectangle of the root window, in device pixels, of the active monitor that
    // carries `displayID`; none when no active monitor does.
    virtual QCoro::Task<std::optional<QRect>> monitorRect(DisplayID displayID) = 0;

    // The pixels of `rect` of the root window (device pixels) as an opaque RGB32
    // image, without the pointer. Held in memory only.
    virtual QCoro::Task<QImage> grab(QRect rect) = 0;

    // The title bars that the window manager draws over `rect` of the root window
    // (device pixels), as they stand now: each window's title, with the parts of its
    // bar inside `rect` that no window above covers, in device pixels of the root;
    // bottom window first. None when the window manager does not say where its bars
    // are, or the window system did not answer; never throws.
    // `titleReadable` is false when the window has a name that could not be decoded.
    // Among the bars, in stacking order, stand the windows that the window manager
    // does not list (menus, tooltips, notifications), wherever they show: `popup`
    // true, no title, the parts of the window that show.
    // A popup that names a see-through margin around what it draws (a toolkit's
    // shadow under a compositor) has `box`, what it draws, whole even where covered,
    // and `throughMargin`, the parts of its margin that show: what lies below shows
    // through them, darkened by the shadow.
    // A bar also tells its window: `strip`, the whole bar wherever it lies, inside
    // `rect` or not, covered or not; and `windowParts`, the parts of the window's frame
    // (bar, page and sides) inside `rect` that no higher window the window manager
    // lists covers. A popup does not take from them: it is read with the window it
    // stands over. A window whose bar shows nowhere inside `rect` (higher windows hide
    // it wholly, or it lies outside) while some of its frame shows there is given too,
    // with no visible parts. It tells too its whole `frame` and the window's own area
    // inside it, `client`, wherever they lie: what lies between them is what the
    // window manager draws round the window (the bar, the border, a handle).
    struct TitleBar {
        QString title;
        std::vector<QRect> visibleParts;
        bool titleReadable = true;
        bool popup = false;
        QRect box;
        std::vector<QRect> throughMargin;
        QRect strip;
        std::vector<QRect> windowParts;
        QRect frame;
        QRect client;
    };
    virtual QCoro::Task<std::vector<TitleBar>> titleBars(QRect rect)
    {
        Q_UNUSED(rect);
        co_return {};
    }

    // Opens now what the first grab would otherwise pay for, asks for the monitors
    // once and reads the largest of them once. False when the window system refused;
    // never throws.
    virtual QCoro::Task<bool> prepare() = 0;

    // Gives back the memory that prepare() or the last grab readied, for an
    // application that has gone idle; the next grab reads into memory it gets then.
    // Keeps what a frame still holds until the frame goes. Never throws.
    virtual QCoro::Task<void> release() { co_return; }
};

} // namespace scryline
