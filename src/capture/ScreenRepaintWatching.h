#pragma once

#include <QRegion>
#include <QWindow>

#include <functional>
#include <memory>
#include <vector>

namespace scryline {

// Follows what the window system draws where some of our windows are on the screen,
// so that a capture that takes them away waits exactly until what they covered has
// been drawn again.
class ScreenRepaintWatching {
public:
    // Ends the following when destroyed.
    class Watch {
    public:
        virtual ~Watch() = default;
        // Call once the windows have been taken away. Only what is drawn from then on
        // counts, and whatever only the window system draws there (a background that
        // no program paints over) as soon as it has.
        virtual void windowsGone() = 0;
        // The part of the area (device pixels of the root) that has not been drawn
        // anew so far, or where a window that was unmapped may still be fading out:
        // what may still show of the windows. Empty once the repaint has been reported;
        // asked right after watch(), while the windows are still shown, all of the area.
        virtual QRegion notYetDrawn() const = 0;
    };

    virtual ~ScreenRepaintWatching() = default;

    // Starts following the screen area that `windows` take up now (frames included;
    // a window not on the screen takes up none). Call it while they are still shown,
    // then take them away and say so (windowsGone()). `repainted` is called once, on
    // this thread, when every pixel of that area has been drawn anew since, by the
    // program whose window shows there now (under a compositing manager, by the
    // compositor, once what it draws there no longer shows anything of the windows);
    // at once when the area is empty. Windows may be taken away by unmapping them or
    // by moving them off the screen; nothing of a window moved away fades out. A
    // window that another program holds (an icon in a tray) stays where it is and is
    // drawn anew after the watch began.
    // None when the window system cannot report what it draws: the caller then waits
    // its full time. Main thread.
    virtual std::unique_ptr<Watch> watch(const std::vector<WId> &windows, std::function<void()> repainted) = 0;
    // Whether a compositing manager draws the screen now: it may fade a window that is
    // unmapped out slowly, in sight, while it draws the place of one taken out of sight
    // otherwise (moved away, shaped to nothing) anew in its next frame. Main thread.
    virtual bool compositing() { return false; }
};

} // namespace scryline
