#pragma once

#include "platform/X11RepaintServer.h"

#include <QTimer>

#include <chrono>
#include <optional>
#include <utility>

namespace scryline {

// Under a compositing manager: nothing reaches the screen but the compositor's
// drawing, and it keeps the windows' contents, so nothing is filled or exposed.
//
// A window of ours standing on the desktop leaves it: the compositor's drawing counts
// from the moment the server says that the last of those windows has left the screen
// (unmapped, destroyed, or moved out of it): events reach this connection in the order
// the server makes them, so nothing the compositor draws in answer to that comes
// before. Yet the compositor may have sent a frame that it made before it heard of
// it, which the server draws after: the first drawing may still show our window. The
// next one was made once the compositor had read the event. So what a window that was
// moved away covered counts as drawn once the compositor has drawn all of it twice
// since, or once and then nothing more there for a few frames (a still page), each
// part of it on its own: nothing of a moved window fades, and a page that keeps
// drawing there keeps the compositor drawing for as long as it does, often over a
// part of the place only. Where a window was unmapped or destroyed, the compositor may
// go on drawing it for a while (a window fading out): each step of a fade changes all
// of the window at once, so the compositor draws all of its place each time, in one
// drawing with whatever else changed meanwhile (a page drawing beside it or in a part
// of the place, which shows the fading window there too). A drawing that takes in all
// of such a place, taking the window away or a step of its fade, may be a step of a
// fade whatever else it takes in, and nothing drawn in the place counts until the fade
// is known to be over: then all of the place shows what is below.
//
// A fade is over once the compositor's drawing has rested for a few frames without a
// step, counted from a frame it made after it heard that the window went: the first
// step of a fade may come only a step's time after that. The compositor is asked to
// draw one pixel of a window that shows there anew, its contents untouched, as soon as
// the window has gone: it draws it in its next frame, made after it read the unmap.
// But a rest tells a fade that ended from one whose compositor was not run for a while
// (a busy machine) only by its length. So once it has rested, the compositor is asked
// again, and a compositor that fades takes a step in every frame it draws once the
// time of a step has passed since the last, drawing all of the place with it. So the
// fade has ended, and the place is drawn, once the pixel is drawn without the place; a
// step drawn after the ask means that it goes on: the place rests again and is asked
// for anew. An
// ask that no frame answers for a while (the window went before the compositor drew
// it) is sent anew. Where no window shows to ask for, the rest alone counts. A page
// that draws all of the place keeps it from resting, and is not told from a fade:
// there the place is not drawn while the page draws, and a capture paints over it at
// its deadline.
//
// A window another program holds (an icon in a tray) stays where it is and is drawn
// anew by ourselves: its place counts as drawn as above, from the window's own new
// drawing on. On a still screen the compositor draws it once and then rests, and that
// first drawing may be the frame made before it heard of the new drawing. So once it
// has drawn the place, the window is marked changed again, its pixels untouched: the
// compositor draws the place anew as soon as it hears of it, after the new drawing,
// and the place counts as drawn twice within a frame rather than after the rest.
class X11CompositedAreaWatch final : public X11AreaWatch {
public:
    X11CompositedAreaWatch(std::shared_ptr<X11RepaintServer> server, xcb_damage_damage_t damage,
        const std::vector<X11WatchedWindow> &windows, std::function<void()> repainted);

    void windowsGone() override;
    QRegion notYetDrawn() const override;
    bool waitsFor(xcb_window_t window) const override;
    void leftTheScreen(xcb_window_t window, bool moved) override;
    void drawn(xcb_damage_damage_t damage, const QRect &rect, const xcb_generic_event_t &event) override;

protected:
    bool isDrawn() const override;

private:
    using TimePoint = std::chrono::steady_clock::time_point;

    // `answersAsk` where the drawing took in the pixel asked for (askWhetherFadesEnded).
    void drawnByTheCompositor(const QRegion &drawing, bool answersAsk);
    // What the compositor drew lately where its drawing must rest before it counts,
    // and when the last of that rest ends.
    QRegion resting(TimePoint now) const;
    std::optional<TimePoint> restEnd(TimePoint now) const;
    // Wakes the watch when the rest ends, if anything rests, else when an ask is to be
    // sent anew.
    void awaitRest();
    // Once nothing rests, asks the compositor to draw a pixel anew where windows may
    // have faded out of places that are not known to be drawn without them yet.
    void askWhetherFadesEnded();
    // Whether the compositor may not have heard yet that a window that may fade went.
    bool unheard() const;
    // The fades are known to have ended (see askWhetherFadesEnded): the places of the
    // windows that faded are drawn.
    void fadesEnded();
    // Makes the compositor draw again the places of the held windows that it has drawn
    // once since they drew anew.
    void askToDrawAgain();

    const QRegion m_area;
    // What the compositor has not drawn since, and what it has not drawn twice.
    QRegion m_pending;
    QRegion m_notTwice;
    // The top-level windows of ours still on the screen, with what they take up of it.
    std::vector<std::pair<xcb_window_t, QRegion>> m_shownTopLevels;
    // What each window that was unmapped or destroyed took up: it may be faded out.
    // `stepped` once the compositor has drawn all of it since (taking the window away,
    // or a step of its fade), `heard` once it has answered an ask sent after the window
    // went, `over` once a frame after that showed that no fade goes on.
    struct Fading {
        QRegion place;
        bool stepped = false;
        bool heard = false;
        bool over = false;
    };
    std::vector<Fading> m_fading;
    // The part of the area of the compositor's drawing whose boxes are being reported,
    // and whether any boxes of a drawing are being reported.
    QRegion m_drawing;
    bool m_drawingUnderWay = false;
    // Windows held by another program, each with its own damage object and its place:
    // until the window has drawn anew, nothing drawn there counts.
    struct Staying {
        xcb_window_t window;
        xcb_damage_damage_t damage;
        QRegion area;
        bool redrawn = false;
        // Whether the compositor was made to draw the place again.
        bool drawnAgainAsked = false;
    };
    std::vector<Staying> m_staying;
    // What the compositor drew lately in the area, each with its time. Where it has
    // drawn only once, or where it may have drawn a step of a fade, its drawing must
    // have rested there: a page that keeps drawing one part of the area has that part
    // drawn twice soon, and leaves the rest of it resting.
    struct Drawing {
        TimePoint when;
        QRegion part;
        // The places of the windows that may fade that it took in whole.
        QRegion fadeStep;
    };
    std::vector<Drawing> m_recent;
    QTimer m_rest;
    // The places of the windows that may fade that the compositor drew whole, until it
    // draws a frame without a step of a fade after an ask.
    QRegion m_fadesToConfirm;
    // The pixel (root coordinates) asked to be drawn anew, until the answer comes, and
    // when it was asked for.
    std::optional<QRect> m_asked;
    TimePoint m_askedAt{};
    // How many of the windows that may fade had gone when it was asked for, and
    // whether its answer tells that their fades ended.
    size_t m_askCovers = 0;
    bool m_askConfirms = false;
    // Whether the drawing whose boxes are being reported takes in that pixel, and
    // whether it was being reported when the ask went out: made before, it answers
    // nothing.
    bool m_drawingAnswers = false;
    bool m_drawingBeforeAsk = false;
};

} // namespace scryline
