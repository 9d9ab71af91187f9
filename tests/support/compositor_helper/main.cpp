// A compositing manager for the tests whose every fade is certain: it draws the screen
// from the windows' contents through the composite overlay window, from a buffer of
// its own and only where something changed, as desktops' compositors do. It draws
// each window whole, all of its box, whatever the window's bounding shape says, as
// some desktops' compositors do: a window shaped anew has its place drawn again, and
// one shaped to nothing still shows there. A window that is unmapped is faded out
// from its last contents in STEPS drawings of all of its place, one every STEP_MS
// milliseconds, the last of them without it; with STEPS 0 it goes at once. Nothing
// fades in. Given STALL_AFTER and STALL_MS, it stops for
// STALL_MS milliseconds after the step STALL_AFTER of each fade, as a compositor that
// a busy machine does not run for a while.
//
//   scryline_test_compositor STEPS STEP_MS [STALL_AFTER STALL_MS]
//
// Owns the screen's compositing-manager selection once it draws, and stays until it is
// ended; exit 2 on bad arguments, 1 where the server lacks what it needs.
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
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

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
    Compositor(Display *display, int steps, std::chrono::milliseconds stepTime, int stallAfter,
        std::chrono::milliseconds stallTime)
        : m_display(display), m_root(DefaultRootWindow(display)), m_steps(steps), m_stepTime(stepTime),
          m_stallAfter(stallAfter), m_stallTime(stallTime)
    {
    }

    bool start()
    {
        int error = 0;
        if (!XCompositeQueryExtension(m_display, &error, &error) || !XDamageQueryExtension(m_display, &m_damageEvent, &error)
            || !XFixesQueryExtension(m_display, &error, &error) || !XRenderQueryExtension(m_display, &error, &error)
            || !XShapeQueryExtension(m_display, &m_shapeEvent, &error))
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
            if (std::exchange(m_stallDue, false)) {
                XSync(m_display, False);
                std::this_thread::sleep_for(m_stallTime);
            }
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
        if (event.type == m_shapeEvent + ShapeNotify) {
            const auto &shape = reinterpret_cast<const XShapeEvent &>(event);
            if (const auto found = m_windows.find(shape.window); found != m_windows.end() && found->second.mapped)
                m_changed.push_back(found->second.place);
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
        XShapeSelectInput(m_display, id, ShapeNotifyMask);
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
                // Whatever showed of it goes with it, however the server told of it.
                if (each->second.picture)
                    m_changed.push_back(each->second.place);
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
            // One step a frame, however late.
            window.nextStep = now + m_stepTime;
            ++*window.fadeSteps;
            m_stallDue = m_stallDue || *window.fadeSteps == m_stallAfter;
            if (*window.fadeSteps >= m_steps)
                fadeEnded(window);
            m_changed.push_back(window.place);
        }
    }

    // Draws each changed box anew in the buffer, then puts them all on the screen in one
    // drawing, a frame.
    void draw()
    {
        std::vector<Box> boxes;
        for (const Box &each : m_changed) {
            const Box box = each.intersected(m_screen);
            if (!box.empty() && std::ranges::find(boxes, box) == boxes.end())
                boxes.push_back(box);
        }
        m_changed.clear();
        if (boxes.empty())
            return;
        std::vector<XRectangle> frame;
        int left = m_screen.width, top = m_screen.height, right = 0, bottom = 0;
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
                    const XRenderColor remaining{0, 0, 0, uint16_t(0xffff * (m_steps - *window.fadeSteps) / m_steps)};
                    mask = XRenderCreateSolidFill(m_display, &remaining);
                }
                XRenderComposite(m_display, PictOpOver, window.picture, mask, m_buffer, part.x - window.place.x,
                    part.y - window.place.y, 0, 0, part.x, part.y, unsigned(part.width), unsigned(part.height));
                if (mask)
                    XRenderFreePicture(m_display, mask);
            }
            frame.push_back({short(box.x), short(box.y), ushort(box.width), ushort(box.height)});
            left = std::min(left, box.x);
            top = std::min(top, box.y);
            right = std::max(right, box.x + box.width);
            bottom = std::max(bottom, box.y + box.height);
        }
        const XserverRegion clip = XFixesCreateRegion(m_display, frame.data(), int(frame.size()));
        XFixesSetPictureClipRegion(m_display, m_overlay, 0, 0, clip);
        XFixesDestroyRegion(m_display, clip);
        XRenderComposite(m_display, PictOpSrc, m_buffer, 0, m_overlay, left, top, 0, 0, left, top,
            unsigned(right - left), unsigned(bottom - top));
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
    int m_stallAfter;
    std::chrono::milliseconds m_stallTime;
    bool m_stallDue = false;
    int m_damageEvent = 0;
    int m_shapeEvent = 0;
    Box m_screen;
    Picture m_overlay = 0;
    Picture m_buffer = 0;
    std::map<Window, Shown> m_windows;
    std::vector<Window> m_order;
    std::vector<Box> m_changed;
};

} // namespace

int main(int argc, char **argv)
{
    // Each argument a whole number, at least 0.
    std::vector<long> numbers;
    for (int i = 1; i < argc; ++i) {
        char *end = nullptr;
        const long number = std::strtol(argv[i], &end, 10);
        if (number < 0 || !end || end == argv[i] || *end != '\0')
            return 2;
        numbers.push_back(number);
    }
    if ((numbers.size() != 2 && numbers.size() != 4) || numbers[1] <= 0)
        return 2;
    const int stallAfter = numbers.size() == 4 ? int(numbers[2]) : 0;
    const long stallTime = numbers.size() == 4 ? numbers[3] : 0;
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return 1;
    // Windows come and go under it at any time: a request about one that went fails,
    // and the next event tells what happened to it.
    XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    Compositor compositor(display, int(numbers[0]), std::chrono::milliseconds(numbers[1]), stallAfter,
        std::chrono::milliseconds(stallTime));
    if (!compositor.start())
        return 1;
    compositor.run();
}
