#include "platform/X11WindowLeaving.h"

#include "capture/CaptureWindowHiding.h"
#include "platform/X11KeyboardFocus.h"
#include "platform/X11RepaintServer.h"
#include "platform/X11Support.h"
#include "platform/X11WindowTree.h"

#include <xcb/shape.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace scryline {

namespace {

// The ancestor of `window` that is a child of the root: the window manager's frame
// round it, or the window itself where it has none; none when the server does not
// know it.
xcb_window_t topLevelOf(xcb_connection_t *connection, xcb_window_t window)
{
    for (;;) {
        const auto tree = xcbReply(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
        if (!tree)
            return XCB_NONE;
        if (tree->parent == tree->root || tree->parent == XCB_NONE)
            return window;
        window = tree->parent;
    }
}

// The property by which a window asks the compositing managers that draw shadows to
// draw none round it: they draw a window's shadow from its box, whatever its shape.
constexpr QByteArrayView noShadowProperty = "_COMPTON_SHADOW";
// A top-level window's opacity, which the compositing managers heed, those that know
// nothing of the property above too: at none they draw neither the window nor its
// shadow.
constexpr QByteArrayView opacityProperty = "_NET_WM_WINDOW_OPACITY";

// Shapes `window` to nothing, its shadow too: it shows nowhere and takes no clicks,
// mapped as it is. The shadow goes first: a compositor that drew a frame between the
// two would otherwise draw the shadow of the window's box over the place it left.
//
// The window is given no opacity too. A compositor that draws a window's shadow by its
// box whatever its shape, and knows no asking for none (xcompmgr), would go on drawing
// a dark box over what lies below; one that draws the window itself whole whatever its
// shape (marco's) would show it until it is unmapped, and under a page that keeps
// drawing all of its place, an unmapped window's place is not told drawn before the
// capture's deadline. Both take a new opacity at their next frame, without a fade.
// Returns the opacity `window` had, if any.
std::optional<uint32_t> shapeAway(xcb_connection_t *connection, xcb_window_t window)
{
    const xcb_atom_t opacity = x11Atom(connection, opacityProperty);
    const auto had = xcbReply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, opacity, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    std::optional<uint32_t> previous;
    if (had && had->format == 32 && xcb_get_property_value_length(had.get()) == 4)
        previous = *static_cast<const uint32_t *>(xcb_get_property_value(had.get()));
    const uint32_t none = 0;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, x11Atom(connection, noShadowProperty),
        XCB_ATOM_CARDINAL, 32, 1, &none);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, opacity, XCB_ATOM_CARDINAL, 32, 1, &none);
    for (const xcb_shape_kind_t kind : {XCB_SHAPE_SK_BOUNDING, XCB_SHAPE_SK_INPUT})
        xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, kind, XCB_CLIP_ORDERING_UNSORTED, window, 0, 0, 0, nullptr);
    return previous;
}

// Gives `window` its whole box back, its shadow, and the `opacity` it had.
void unshape(xcb_connection_t *connection, xcb_window_t window, std::optional<uint32_t> opacity)
{
    for (const xcb_shape_kind_t kind : {XCB_SHAPE_SK_BOUNDING, XCB_SHAPE_SK_INPUT})
        xcb_shape_mask(connection, XCB_SHAPE_SO_SET, kind, window, 0, 0, XCB_PIXMAP_NONE);
    xcb_delete_property(connection, window, x11Atom(connection, noShadowProperty));
    if (opacity) {
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, x11Atom(connection, opacityProperty),
            XCB_ATOM_CARDINAL, 32, 1, &*opacity);
    } else {
        xcb_delete_property(connection, window, x11Atom(connection, opacityProperty));
    }
    xcb_flush(connection);
}

// The pixels of `drawable` in each of `rects` (its own coordinates), row after row,
// their colour only, asked for all at once; none where the server refuses any.
std::vector<std::vector<uint32_t>> pixelsOf(
    xcb_connection_t *connection, xcb_drawable_t drawable, const std::vector<QRect> &rects)
{
    std::vector<xcb_get_image_cookie_t> cookies;
    cookies.reserve(rects.size());
    for (const QRect &rect : rects) {
        cookies.push_back(xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, int16_t(rect.x()),
            int16_t(rect.y()), uint16_t(rect.width()), uint16_t(rect.height()), ~0u));
    }
    std::vector<std::vector<uint32_t>> result;
    bool refused = false;
    for (size_t i = 0; i < rects.size(); ++i) {
        xcb_generic_error_t *error = nullptr;
        const auto image = xcbReply(xcb_get_image_reply(connection, cookies[i], &error));
        std::free(error);
        const size_t count = size_t(rects[i].width()) * size_t(rects[i].height());
        if (refused || !image || size_t(xcb_get_image_data_length(image.get())) != count * sizeof(uint32_t)) {
            refused = true;
            continue;
        }
        std::vector<uint32_t> &pixels = result.emplace_back(count);
        std::memcpy(pixels.data(), xcb_get_image_data(image.get()), count * sizeof(uint32_t));
        for (uint32_t &each : pixels)
            each &= 0xffffffu;
    }
    if (refused)
        result.clear();
    return result;
}

// A top-level window of ours as it looks, to tell once it has been taken away (shaped
// to nothing, mapped as it is) whether the screen still shows it: a compositing
// manager may draw a window whole whatever its shape says. Its own pixels are taken
// while it is whole, not the screen's: a compositor may not have drawn it yet (put
// back or shown a moment ago), and what the screen showed then would show again once
// the window has gone.
//
// Only our window's inside is looked at, never the window manager's frame round it:
// the window manager draws its frame whenever it likes (it draws the title bar anew as
// the focus comes or goes), and a drawing it sent just before the frame was shaped to
// nothing reaches the screen later. A look at the frame taken before that drawing
// then tells a window that is still shown from one that has gone.
//
// The first look is taken on the main thread while a capture's waits run, the tray
// icon's too, whose drawing is read there (a capture takes the second off it): all of
// a large window, taken and compared twice, would hold the capture up for a good part
// of its bound on a busy machine. A window is told by bands two rows high a few rows
// apart, which cross every line of its text.
class OwnLook {
public:
    // `window` inside `topLevel`, its frame (or `window` itself, where it has none).
    // None where nothing of `window` stands on the screen or a look is refused.
    static std::shared_ptr<const OwnLook> take(xcb_connection_t *connection, xcb_window_t topLevel, xcb_window_t window)
    {
        const xcb_screen_t *screen = x11Screen(connection, x11DefaultScreenNumber());
        xcb_generic_error_t *error = nullptr;
        const auto geometry
            = xcbReply(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, topLevel), &error));
        std::free(error);
        error = nullptr;
        const auto own = xcbReply(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), &error));
        std::free(error);
        error = nullptr;
        const auto within = xcbReply(xcb_translate_coordinates_reply(
            connection, xcb_translate_coordinates(connection, window, topLevel, 0, 0), &error));
        std::free(error);
        if (!screen || !geometry || !own || !within)
            return nullptr;
        const QRect rootRect(0, 0, screen->width_in_pixels, screen->height_in_pixels);
        // The frame's inside on the root: the window's pixels are read from the frame,
        // which holds them.
        const QPoint frameOrigin(geometry->x + geometry->border_width, geometry->y + geometry->border_width);
        auto look = std::make_shared<OwnLook>();
        look->m_root = screen->root;
        const QRect inside
            = QRect(frameOrigin + QPoint(within->dst_x, within->dst_y), QSize(own->width, own->height))
                  .intersected(rootRect);
        if (inside.isEmpty())
            return nullptr;
        for (int y = inside.top(); y <= inside.bottom(); y += bandSpacing)
            look->m_bands.emplace_back(inside.left(), y, inside.width(), std::min(bandHeight, inside.bottom() + 1 - y));
        std::vector<QRect> inFrame;
        for (const QRect &band : look->m_bands)
            inFrame.push_back(band.translated(-frameOrigin));
        look->m_pixels = pixelsOf(connection, topLevel, inFrame);
        if (look->m_pixels.empty())
            return nullptr;
        return look;
    }

    // Whether the screen shows the window now where nothing of another window covers
    // it. Where the window has details (a pixel unlike the next), nearly all of them
    // show: what shows once the window has gone has its details elsewhere. A window of
    // one colour throughout has none: nearly all of its pixels show. False where the
    // screen cannot be read.
    bool shown(xcb_connection_t *connection, xcb_window_t topLevel) const
    {
        const QRegion seen
            = QRegion(m_bands.front().united(m_bands.back()))
            - X11WindowTree(connection, m_root, screenRect(connection)).coveredAbove(topLevel);
        if (seen.isEmpty())
            return false;
        const std::vector<std::vector<uint32_t>> screenPixels = pixelsOf(connection, m_root, m_bands);
        if (screenPixels.size() != m_pixels.size())
            return false;
        size_t details = 0, detailsShown = 0, all = 0, shown = 0;
        for (size_t i = 0; i < m_bands.size(); ++i) {
            const QRect &band = m_bands[i];
            const auto at = [&band](const std::vector<uint32_t> &pixels, int x, int y) {
                return pixels[size_t(y - band.y()) * size_t(band.width()) + size_t(x - band.x())];
            };
            for (const QRect &part : seen & band) {
                for (int y = part.top(); y <= part.bottom(); ++y) {
                    for (int x = part.left(); x <= part.right(); ++x) {
                        const uint32_t pixel = at(m_pixels[i], x, y);
                        const bool shows = at(screenPixels[i], x, y) == pixel;
                        ++all;
                        shown += shows ? 1 : 0;
                        if ((x < band.right() && at(m_pixels[i], x + 1, y) != pixel)
                            || (y < band.bottom() && at(m_pixels[i], x, y + 1) != pixel)) {
                            ++details;
                            detailsShown += shows ? 1 : 0;
                        }
                    }
                }
            }
        }
        // Enough details to tell a window by: a few lines of text have hundreds.
        constexpr size_t enoughDetails = 64;
        const auto nearlyAll = [](size_t part, size_t whole) { return whole > 0 && part * 10 >= whole * 9; };
        if (details >= enoughDetails)
            return nearlyAll(detailsShown, details);
        return nearlyAll(shown, all);
    }

private:
    // Every `bandSpacing` rows of the window, a band `bandHeight` rows high: a line of
    // the smallest text is taller than the gap.
    static constexpr int bandHeight = 2;
    static constexpr int bandSpacing = 8;

    static QRect screenRect(xcb_connection_t *connection)
    {
        const xcb_screen_t *screen = x11Screen(connection, x11DefaultScreenNumber());
        return screen ? QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels) : QRect();
    }

    xcb_window_t m_root = XCB_NONE;
    // The bands of the window's inside (root coordinates), within the screen, top to
    // bottom, and its pixels there, band after band.
    std::vector<QRect> m_bands;
    std::vector<std::vector<uint32_t>> m_pixels;
};

bool bypassesTheWindowManager(const QWindow &window)
{
    return window.type() == Qt::Popup || window.flags().testFlag(Qt::BypassWindowManagerHint);
}

// Whether the screen still shows `window`, framed by `topLevel`, as it looks now, while
// it is whole: asked once `topLevel` has been shaped to nothing, on any thread (it only
// reads the server through `connection`, the toolkit's, which lives as long as the
// application).
std::function<bool()> stillShownCheck(xcb_connection_t *connection, xcb_window_t topLevel, xcb_window_t window)
{
    return [connection, topLevel, look = OwnLook::take(connection, topLevel, window)] {
        return look && look->shown(connection, topLevel);
    };
}

// How a window that no window manager places leaves beyond every monitor.
struct BeyondTheMonitors {
    X11LeavingKind kind = X11LeavingKind::hiding;
    // Runs once the window has been asked to stand away, and returns once the server
    // has taken it off the screen.
    std::function<void()> afterMove;
    // Whether it goes whatever happens to it meanwhile (a closed overlay never comes
    // back): its hide runs once, whether it still stands away then or was put back,
    // hidden or deleted, and whether or not anything let go of it meanwhile.
    bool forGood = false;
};

// The toolkit sent the move on its own connection: a reply on that connection means
// the server has taken the window off the screen.
void toolkitRoundTrip()
{
    if (xcb_connection_t *toolkit = x11ToolkitConnection())
        x11RoundTrip(toolkit);
}

// Takes the shown `window`, one that no window manager places (a popup, an overlay),
// off the screen as a leaving held in `outOfSight` (WindowDepartures::moveAwayBeforeHiding()):
// moved beyond every monitor, where a compositing manager draws its place anew at once,
// its place followed among `departures`, and hidden through `hide` once that place has
// been drawn anew, if it still stands away and is still held then, or if it was hidden
// meanwhile (the toolkit closes its popups by itself) and is still held. Let go of
// meanwhile (it stays, or opens anew), it is left as it is, unless it leaves for good.
// Its grabs stay as they are. Whether it took that way: where the place cannot be
// followed, nothing is done or held.
bool leaveBeyondTheMonitors(const std::shared_ptr<X11WindowsOutOfSight> &outOfSight, WindowDepartures &departures,
    QWindow &window, std::function<void()> hide, const BeyondTheMonitors &how)
{
    X11OutOfSight leaving{&window, window.position()};
    leaving.leavingKind = how.kind;
    const quint64 serial = outOfSight->beginLeaving(std::move(leaving));
    const std::weak_ptr<X11WindowsOutOfSight> windows = outOfSight;
    // Whether the leaving was still under way; it is over from now on.
    const auto end = [windows, serial] {
        const std::shared_ptr<X11WindowsOutOfSight> held = windows.lock();
        if (!held || !held->leaving(serial))
            return false;
        held->endLeaving(serial);
        return true;
    };
    const bool forGood = how.forGood;
    // Unless it was let go of meanwhile, and may have left again since: this hide is
    // then an earlier leaving's.
    const auto hideIfHeld = [end, hide, forGood] {
        const bool held = end();
        if ((held || forGood) && hide)
            hide();
    };
    // Hidden meanwhile while still held, the window was not let go of by its owner: the
    // toolkit closes its popups by itself once the application is told that it lost
    // the keyboard, which a popup lets go of to leave, on a busy machine before its
    // place is drawn. The owner's hide still runs, once: it ends the leaving there.
    // Put back on the screen or deleted, the window is left as it is, unless it leaves
    // for good.
    const auto hiddenOrLeftAlone = [end, hide, forGood, window = QPointer<QWindow>(&window)] {
        const bool hidden = window && !window->isVisible();
        const bool held = end();
        if ((forGood || (held && hidden)) && hide)
            hide();
    };
    if (departures.moveAwayBeforeHiding(window, how.afterMove, hideIfHeld, hiddenOrLeftAlone))
        return true;
    outOfSight->endLeaving(serial);
    return false;
}

} // namespace

X11WindowLeaving::X11WindowLeaving(
    std::shared_ptr<VisibleWindowHider> hider, std::shared_ptr<ScreenRepaintWatching> repaints)
    : m_hider(std::move(hider)), m_repaints(std::move(repaints)),
      m_outOfSight(m_hider ? m_hider->outOfSight() : nullptr)
{
}

X11WindowLeaving::~X11WindowLeaving() = default;

bool X11WindowLeaving::leave(QWidget &widget, std::function<void()> hide)
{
    QWindow *window = widget.windowHandle();
    xcb_connection_t *toolkit = x11ToolkitConnection();
    // Without a compositing manager the server paints an unmapped window's place at
    // once, and its program below repaints it: nothing of ours shows meanwhile.
    if (!window || !window->handle() || !window->isVisible() || !toolkit || !m_hider || !m_outOfSight || !m_repaints
        || !m_repaints->compositing())
        return false;
    const std::shared_ptr<WindowDepartures> departures = m_hider->departures();
    const bool popup = bypassesTheWindowManager(*window);
    const xcb_window_t topLevel = popup ? XCB_NONE : topLevelOf(toolkit, xcb_window_t(window->winId()));
    if (!departures || (!popup && topLevel == XCB_NONE))
        return false;
    if (popup) {
        // While a popup of ours holds the keyboard, the server gives it every key, the
        // capture's shortcut too; the toolkit takes both grabs back with the popup.
        window->setKeyboardGrabEnabled(false);
        window->setMouseGrabEnabled(false);
        return leaveBeyondTheMonitors(
            m_outOfSight, *departures, *window, std::move(hide), {X11LeavingKind::hiding, toolkitRoundTrip, false});
    }
    const quint64 serial = m_outOfSight->beginLeaving({window, window->position(), topLevel});
    const std::weak_ptr<X11WindowsOutOfSight> outOfSight = m_outOfSight;
    // The window manager keeps part of a framed window on the screen wherever the window
    // asks to stand, but a compositor that draws a top-level window only within its
    // shape takes a new shape at its next frame, without a fade. One that draws it whole
    // whatever its shape still shows it once it has drawn the place: the window has not
    // left, and is hidden then. A window that a capture has taken out of sight is
    // shaped to nothing already, and keeps what it had before the capture.
    const auto moveAway = [windows = m_outOfSight, serial, toolkit, topLevel, own = xcb_window_t(window->winId())] {
        if (X11OutOfSight *held = windows->leaving(serial); held && !held->shapedAway) {
            held->stillShown = stillShownCheck(toolkit, topLevel, own);
            held->opacity = shapeAway(toolkit, topLevel);
            held->shapedAway = true;
        }
        x11RoundTrip(toolkit);
    };
    // Whether the window was last found still shown where its place was drawn.
    const auto foundShown = std::make_shared<bool>(false);
    const auto stillShown = [outOfSight, serial, foundShown] {
        // A window that stayed meanwhile shows where it should: its place holds nothing
        // more to wait for.
        const std::shared_ptr<X11WindowsOutOfSight> windows = outOfSight.lock();
        const X11OutOfSight *held = windows ? windows->leaving(serial) : nullptr;
        *foundShown = held && held->stillShown && held->stillShown();
        return *foundShown;
    };
    const auto hideNow = [outOfSight, serial, hide, window = QPointer<QWindow>(window), topLevel] {
        // Held until hidden: its hiding is no departure of its own.
        const std::shared_ptr<X11WindowsOutOfSight> windows = outOfSight.lock();
        if (!windows || !windows->leaving(serial))
            return;
        // A window manager may give its frame back its own shape as it lets go of the
        // window, before it unmaps the frame, while a fading compositor is still taking
        // the frame's opacity down from the leaving's change: it then fades the whole
        // frame out where it stood, in sight of a capture that begins meanwhile. So the
        // window and then its frame are unmapped in one go, before the window manager
        // hears of either: the frame goes as the leaving left it, showing nothing, and
        // what the window manager does to it afterwards is never drawn. The window goes
        // before its frame: with the frame unmapped first, a window manager (xfwm4) gives
        // the keyboard to none of our windows shown later. The owner's hide then tells
        // the window manager that the window is withdrawn.
        xcb_connection_t *connection = x11ToolkitConnection();
        if (connection && window && window->isVisible() && window->handle()
            && xcb_window_t(window->winId()) != topLevel) {
            x11HandOnTheFocus(*window);
            xcb_unmap_window(connection, xcb_window_t(window->winId()));
            xcb_unmap_window(connection, topLevel);
        }
        hide();
        const std::optional<X11OutOfSight> hidden = windows->endLeaving(serial);
        // A frame goes with the window's unmapping; a window without one keeps its shape
        // for its next showing.
        if (connection && hidden && window && window->handle() && xcb_window_t(window->winId()) == topLevel)
            unshape(connection, topLevel, hidden->opacity);
    };
    // A window manager may give the frame back its own opacity and shape as it lets go of
    // the window, and a fading compositor then draws it fading out where it stood: not
    // while a capture holds the screen, whose grab would take it in. One that still
    // shows goes at once: its place is followed on from its hiding.
    const auto hideOnceDrawn = [hider = std::weak_ptr<VisibleWindowHider>(m_hider), hideNow, foundShown] {
        const std::shared_ptr<VisibleWindowHider> windows = hider.lock();
        if (windows && !*foundShown)
            windows->whenNoCapture(hideNow);
        else
            hideNow();
    };
    const bool left = departures->leaveBeforeHiding({window->winId()}, moveAway, hideOnceDrawn, stillShown);
    if (!left)
        m_outOfSight->endLeaving(serial);
    return left;
}

void X11WindowLeaving::stay(QWidget &widget)
{
    if (!m_outOfSight)
        return;
    const std::optional<quint64> serial = m_outOfSight->leavingOf(widget.windowHandle());
    if (!serial)
        return;
    // Where a capture still holds it, the capture brings it back once it is over.
    if (const std::optional<X11OutOfSight> leaving = m_outOfSight->endLeaving(*serial))
        putBack(*leaving);
}

bool X11WindowLeaving::withdraw(QWindow &window, std::function<void()> hide)
{
    const std::shared_ptr<WindowDepartures> departures = m_hider ? m_hider->departures() : nullptr;
    if (!departures || !m_outOfSight || !window.isVisible() || !window.handle())
        return false;
    return leaveBeyondTheMonitors(
        m_outOfSight, *departures, window, std::move(hide), {X11LeavingKind::withdrawal, toolkitRoundTrip, false});
}

bool X11WindowLeaving::leaveForGood(QWindow &window, std::function<void()> afterMove, std::function<void()> goes)
{
    const std::shared_ptr<WindowDepartures> departures = m_hider ? m_hider->departures() : nullptr;
    if (!departures || !m_outOfSight || !window.isVisible() || !window.handle())
        return false;
    return leaveBeyondTheMonitors(
        m_outOfSight, *departures, window, std::move(goes), {X11LeavingKind::hiding, std::move(afterMove), true});
}

void X11WindowLeaving::endWithdrawals()
{
    if (m_outOfSight)
        m_outOfSight->endWithdrawals();
}

bool X11WindowLeaving::isLeaving(const QWidget &window) const
{
    return m_outOfSight && m_outOfSight->isLeaving(window.windowHandle());
}

void X11WindowLeaving::putBack(const X11OutOfSight &leaving)
{
    QWindow *window = leaving.window;
    if (!window || !window->handle())
        return;
    if (leaving.shaped != XCB_NONE) {
        if (xcb_connection_t *toolkit = x11ToolkitConnection(); toolkit && leaving.shapedAway)
            unshape(toolkit, leaving.shaped, leaving.opacity);
        return;
    }
    window->setPosition(leaving.position);
    window->setKeyboardGrabEnabled(true);
    window->setMouseGrabEnabled(true);
}

std::optional<X11OutOfSight> x11TakeOutOfSight(QWindow &window)
{
    xcb_connection_t *toolkit = x11ToolkitConnection();
    if (!toolkit || !window.handle())
        return std::nullopt;
    X11OutOfSight outOfSight{&window, window.position(), XCB_NONE};
    if (bypassesTheWindowManager(window)) {
        window.setPosition(CaptureWindowHiding::awayFromTheScreen(window.size()));
    } else {
        // A framed window is shaped to nothing in its frame. One that no window manager
        // frames is left to the caller, which unmaps it: a compositor that draws shadows
        // by a window's box whatever its shape would still draw one round it.
        outOfSight.shaped = topLevelOf(toolkit, xcb_window_t(window.winId()));
        if (outOfSight.shaped == XCB_NONE || outOfSight.shaped == xcb_window_t(window.winId()))
            return std::nullopt;
        outOfSight.stillShown = stillShownCheck(toolkit, outOfSight.shaped, xcb_window_t(window.winId()));
        outOfSight.opacity = shapeAway(toolkit, outOfSight.shaped);
        outOfSight.shapedAway = true;
    }
    // The move goes on the toolkit's connection too: a reply there means the server
    // has taken the window out of sight.
    x11RoundTrip(toolkit);
    return outOfSight;
}

void x11BringBack(const X11OutOfSight &outOfSight)
{
    QWindow *window = outOfSight.window;
    xcb_connection_t *toolkit = x11ToolkitConnection();
    if (!window || !window->handle() || !toolkit)
        return;
    if (outOfSight.shaped == XCB_NONE) {
        // A popup closed meanwhile opens where its owner places it the next time.
        if (window->isVisible() && window->position() == CaptureWindowHiding::awayFromTheScreen(window->size()))
            window->setPosition(outOfSight.position);
        return;
    }
    // The frame goes with the window's unmapping.
    if (window->isVisible() && outOfSight.shapedAway)
        unshape(toolkit, outOfSight.shaped, outOfSight.opacity);
}

} // namespace scryline
