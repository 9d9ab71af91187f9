// A compositing manager for the tests whose every fade is certain: it draws the screen
// from the windows' contents through the composite overlay window, from a buffer of
// its own and only where something changed, as desktops' compositors do. A window
// that is unmapped is faded out from its last contents in STEPS drawings of all of
// its place, one every STEP_MS milliseconds, the last of them without it; with STEPS
// 0 it goes at once. Nothing fades in.
//
//   scryline_test_compositor STEPS STEP_MS
//
// Owns the screen's compositing-manager selection once it draws, counts on the root
// the steps of fades that came late (_SCRYLINE_TEST_FADE_STALLS), and stays until it
// is ended; exit 2 on bad arguments, 1 where the server lacks what it needs.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrender.h>
#include <X11/extensions/shape.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// How late a step of a fade may come before the fade counts as stalled: a watch that
// takes a rest of 50 ms for a fade's end may take a stall for it. Their number goes
// on the root, for the tests to tell a stalled fade from one taken for over too early.
constexpr std::chrono::milliseconds stallTime{30};
constexpr char stallsProperty[] = "_SCRYLINE_TEST_FADE_STALLS";

struct Box {
    int x = 0, y = 0, width = 0, height = 0;

    bool operator==(const Box &) const = default;
    Box intersected(const Box &other) const
    {
        const int left = std::max(x, other.x), top = std::max(y, other.y);
        const int right = std::min(x + width, other.x + other.width);
        const int bottom = std::min(y + height, other.y + other.height);
        return right > left && bottom > top ? Box{left, top, right - left, bottom - top} : Box{};
    }
    bool empty() const { return width <= 0 || height <= 0; }
};

// A window of the root, on the screen or fading out of it.
struct Shown {
    Box place; // the outer box, its border included
    int border = 0;
    bool mapped = false;
    Visual *visual = nullptr;
    Damage damage = 0;
    Pixmap pixmap = 0;
    Picture picture = 0;
    // Steps of its fade taken so far, and when the next is due, while it fades.
    std::optional<int> fadeSteps;
    Clock::time_point nextStep;
};

class Compositor {
public:
    Compositor(Display *display, int steps, std::chrono::milliseconds stepTime)
        : m_display(display), m_root(DefaultRootWindow(display)), m_steps(steps), m_stepTime(stepTime)
    {
    }

    bool start()
    {
        int error = 0;
        if (!XCompositeQueryExtension(m_display, &error, &error) || !XDamageQueryExtension(m_display, &m_damageEvent, &error)
            || !XFixesQueryExtension(m_display, &error, &error) || !XRenderQueryExtension(m_display, &error, &error))
            return false;
        XSelectInput(m_display, m_root, SubstructureNotifyMask);
        XCompositeRedirectSubwindows(m_display, m_root, CompositeRedirectManual);
        const Window overlay = XCompositeGetOverlayWindow(m_display, m_root);
        // Clicks go through to the windows it shows.
        const XserverRegion none = XFixesCreateRegion(m_display, nullptr, 0);
        XFixesSetWindowShapeRegion(m_display, overlay, ShapeInput, 0, 0, none);
        XFixesDestroyRegion(m_display, none);
        const int screen = DefaultScreen(m_display);
        m_screen = {0, 0, DisplayWidth(m_display, screen), DisplayHeight(m_display, screen)};
        XRenderPictFormat *format = XRenderFindVisualFormat(m_display, DefaultVisual(m_display, screen));
        m_overlay = XRenderCreatePicture(m_display, overlay, format, 0, nullptr);
        const Pixmap buffer = XCreatePixmap(m_display, m_root, unsigned(m_screen.width), unsigned(m_screen.height),
            unsigned(DefaultDepth(m_display, screen)));
        m_buffer = XRenderCreatePicture(m_display, buffer, format, 0, nullptr);
        XFreePixmap(m_display, buffer);
        restack();
        m_changed.push_back(m_screen);
        const Window owner = XCreateSimpleWindow(m_display, m_root, -1, -1, 1, 1, 0, 0, 0);
        const std::string selection = "_NET_WM_CM_S" + std::to_string(screen);
        XSetSelectionOwner(m_display, XInternAtom(m_display, selection.c_str(), False), owner, CurrentTime);
        return true;
    }

    [[noreturn]] void run()
    {
        for (;;) {
            bool structure = false;
            while (XPending(m_display)) {
                XEvent event;
                XNextEvent(m_display, &event);
                structure = handle(event) || structure;
            }
            if (structure)
                restack();
            stepFades();
            draw();
            // What the round trips above read is queued already, and the server's
            // socket may hold nothing more.
            if (!XPending(m_display))
                poll(timeout());
        }
    }

private:
    // Takes in an event; true where the windows' stacking may have changed.
    bool handle(const XEvent &event)
    {
        if (event.type == m_damageEvent + XDamageNotify) {
            const auto &notify = reinterpret_cast<const XDamageNotifyEvent &>(event);
            if (const auto found = m_windows.find(notify.drawable); found != m_windows.end() && found->second.mapped) {
                const Shown &window = found->second;
                m_changed.push_back({window.place.x + window.border + notify.area.x,
                    window.place.y + window.border + notify.area.y, notify.area.width, notify.area.height});
            }
            return false;
        }
        switch (event.type) {
        case CreateNotify:
            known(event.xcreatewindow.window);
            return true;
        case MapNotify:
            if (Shown *window = known(event.xmap.window); window && !window->mapped) {
                fadeEnded(*window);
                shown(event.xmap.window, *window);
            }
            return true;
        case UnmapNotify:
            if (const auto found = m_windows.find(event.xunmap.window); found != m_windows.end() && found->second.mapped)
                left(found->second);
            return true;
        case ConfigureNotify:
            if (Shown *window = known(event.xconfigure.window)) {
                const XConfigureEvent &configure = event.xconfigure;
                const Box place{configure.x, configure.y, configure.width + 2 * configure.border_width,
                    configure.height + 2 * configure.border_width};
                m_changed.push_back(window->place);
                const bool resized = place.width != window->place.width || place.height != window->place.height;
                window->place = place;
                window->border = configure.border_width;
                if (resized && window->mapped)
                    takeContents(event.xconfigure.window, *window);
                m_changed.push_back(place);
            }
            return true;
        case DestroyNotify:
        case ReparentNotify:
        case CirculateNotify:
            return true;
        default:
            return false;
        }
    }

    // The record of `id`, made from the server's word where there is none yet; null
    // where the window has gone.
    Shown *known(Window id)
    {
        if (const auto found = m_windows.find(id); found != m_windows.end())
            return &found->second;
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(m_display, id, &attributes) || attributes.c_class == InputOnly)
            return nullptr;
        Shown &window = m_windows[id];
        window.place = {attributes.x, attributes.y, attributes.width + 2 * attributes.border_width,
            attributes.height + 2 * attributes.border_width};
        window.border = attributes.border_width;
        window.visual = attributes.visual;
        if (attributes.map_state == IsViewable)
            shown(id, window);
        return &window;
    }

    void shown(Window id, Shown &window)
    {
        window.mapped = true;
        window.damage = XDamageCreate(m_display, id, XDamageReportRawRectangles);
        takeContents(id, window);
        m_changed.push_back(window.place);
    }

    // Holds the window's contents as they are now, for drawing and for its fade.
    void takeContents(Window id, Shown &window)
    {
        release(window);
        window.pixmap = XCompositeNameWindowPixmap(m_display, id);
        XRenderPictureAttributes attributes{};
        attributes.subwindow_mode = IncludeInferiors;
        window.picture = XRenderCreatePicture(
            m_display, window.pixmap, XRenderFindVisualFormat(m_display, window.visual), CPSubwindowMode, &attributes);
    }

    void release(Shown &window)
    {
        if (window.picture)
            XRenderFreePicture(m_display, window.picture);
        if (window.pixmap)
            XFreePixmap(m_display, window.pixmap);
        window.picture = 0;
        window.pixmap = 0;
    }

    void left(Shown &window)
    {
        window.mapped = false;
        XDamageDestroy(m_display, window.damage);
        window.damage = 0;
        if (m_steps > 0) {
            window.fadeSteps = 0;
            window.nextStep = Clock::now() + m_stepTime;
            return;
        }
        release(window);
        m_changed.push_back(window.place);
    }

    void stalled()
    {
        ++m_stalls;
        XChangeProperty(m_display, m_root, XInternAtom(m_display, stallsProperty, False), XA_CARDINAL, 32,
            PropModeReplace, reinterpret_cast<const unsigned char *>(&m_stalls), 1);
    }

    void fadeEnded(Shown &window)
    {
        window.fadeSteps.reset();
        release(window);
    }

    // The windows bottom to top as the server has them; a window that left the root
    // goes, unless it is still fading out where it stood.
    void restack()
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        m_order.clear();
        if (XQueryTree(m_display, m_root, &root, &parent, &children, &count)) {
            m_order.assign(children, children + count);
            XFree(children);
        }
        for (auto each = m_windows.begin(); each != m_windows.end();) {
            if (std::ranges::find(m_order, each->first) == m_order.end() && !each->second.fadeSteps) {
                release(each->second);
                each = m_windows.erase(each);
            } else {
                ++each;
            }
        }
        // One destroyed while it fades is drawn on top until its fade ends.
        for (const auto &[id, window] : m_windows) {
            if (std::ranges::find(m_order, id) == m_order.end())
                m_order.push_back(id);
        }
    }

    void stepFades()
    {
        const auto now = Clock::now();
        for (auto &[id, window] : m_windows) {
            if (!window.fadeSteps || now < window.nextStep)
                continue;
            // One step a frame, however late: each is a drawing of its own. One that
            // comes long after the last (this program did not run meanwhile) is told.
            if (now - window.nextStep >= stallTime)
                stalled();
            window.nextStep = now + m_stepTime;
            if (++*window.fadeSteps >= m_steps)
                fadeEnded(window);
            m_changed.push_back(window.place);
        }
    }

    // Draws each changed box anew in the buffer, then puts it on the screen in one go.
    void draw()
    {
        std::vector<Box> boxes;
        for (const Box &each : m_changed) {
            const Box box = each.intersected(m_screen);
            if (!box.empty() && std::ranges::find(boxes, box) == boxes.end())
                boxes.push_back(box);
        }
        m_changed.clear();
        for (const Box &box : boxes) {
            const XRenderColor ground{0x2000, 0x2000, 0x2000, 0xffff};
            XRenderFillRectangle(m_display, PictOpSrc, m_buffer, &ground, box.x, box.y, unsigned(box.width),
                unsigned(box.height));
            for (const Window id : m_order) {
                const auto found = m_windows.find(id);
                if (found == m_windows.end() || !found->second.picture)
                    continue;
                const Shown &window = found->second;
                const Box part = box.intersected(window.place);
                if (part.empty())
                    continue;
                Picture mask = 0;
                if (window.fadeSteps) {
                    const XRenderColor left{0, 0, 0, uint16_t(0xffff * (m_steps - *window.fadeSteps) / m_steps)};
                    mask = XRenderCreateSolidFill(m_display, &left);
                }
                XRenderComposite(m_display, PictOpOver, window.picture, mask, m_buffer, part.x - window.place.x,
                    part.y - window.place.y, 0, 0, part.x, part.y, unsigned(part.width), unsigned(part.height));
                if (mask)
                    XRenderFreePicture(m_display, mask);
            }
            XRenderComposite(m_display, PictOpSrc, m_buffer, 0, m_overlay, box.x, box.y, 0, 0, box.x, box.y,
                unsigned(box.width), unsigned(box.height));
        }
        XFlush(m_display);
    }

    // How long to wait for the server: until the next step of a fade, if any.
    int timeout() const
    {
        std::optional<Clock::time_point> next;
        for (const auto &[id, window] : m_windows) {
            if (window.fadeSteps)
                next = std::min(next.value_or(window.nextStep), window.nextStep);
        }
        if (!next)
            return -1;
        return int(std::max<long long>(
            0, std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now()).count()));
    }

    void poll(int milliseconds)
    {
        pollfd server{ConnectionNumber(m_display), POLLIN, 0};
        if (::poll(&server, 1, milliseconds) > 0 && (server.revents & (POLLHUP | POLLERR)))
            std::exit(0);
    }

    Display *m_display;
    Window m_root;
    int m_steps;
    std::chrono::milliseconds m_stepTime;
    int m_damageEvent = 0;
    Box m_screen;
    Picture m_overlay = 0;
    Picture m_buffer = 0;
    std::map<Window, Shown> m_windows;
    std::vector<Window> m_order;
    std::vector<Box> m_changed;
    long m_stalls = 0;
};

} // namespace

int main(int argc, char **argv)
{
    char *end = nullptr;
    const long steps = argc == 3 ? std::strtol(argv[1], &end, 10) : -1;
    const bool stepsValid = steps >= 0 && end && *end == '\0';
    const long stepTime = argc == 3 ? std::strtol(argv[2], &end, 10) : -1;
    if (!stepsValid || stepTime <= 0 || *end != '\0')
        return 2;
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return 1;
    // Windows come and go under it at any time: a request about one that went fails,
    // and the next event tells what happened to it.
    XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    Compositor compositor(display, int(steps), std::chrono::milliseconds(stepTime));
    if (!compositor.start())
        return 1;
    compositor.run();
}
