#pragma once

#include <QRect>

#include <poll.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

namespace scryline::test {

// A window of another X client (with a background, bypassing any window manager, at
// the bottom of the stack) whose program runs on a thread of its own: it paints all of
// its window green as soon as it hears that a part was uncovered, and with `every`,
// again that often, as a page that keeps drawing does (a terminal that scrolls, a
// clock, a video): all of it, or only `part` (in the window's coordinates), as a
// terminal whose lines scroll draws them and leaves its margin.
class LivelyClientWindow {
public:
    explicit LivelyClientWindow(QRect geometry, std::optional<std::chrono::milliseconds> every = {},
        std::optional<QRect> part = {})
        : m_geometry(geometry), m_part(part.value_or(QRect(QPoint(), geometry.size())))
    {
        m_connection = xcb_connect(nullptr, nullptr);
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = xcb_generate_id(m_connection);
        const uint32_t values[] = {0x000080u, 1, XCB_EVENT_MASK_EXPOSURE};
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, int16_t(geometry.x()),
            int16_t(geometry.y()), uint16_t(geometry.width()), uint16_t(geometry.height()), 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
            XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        const uint32_t green = 0x00ff00;
        m_gc = xcb_generate_id(m_connection);
        xcb_create_gc(m_connection, m_gc, m_window, XCB_GC_FOREGROUND, &green);
        xcb_map_window(m_connection, m_window);
        const uint32_t bottom = XCB_STACK_MODE_BELOW;
        xcb_configure_window(m_connection, m_window, XCB_CONFIG_WINDOW_STACK_MODE, &bottom);
        paint(QRect(QPoint(), geometry.size()));
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        m_program = std::thread([this, every] { run(every); });
    }
    ~LivelyClientWindow()
    {
        m_stop = true;
        m_program.join();
        xcb_disconnect(m_connection);
    }
    LivelyClientWindow(const LivelyClientWindow &) = delete;
    LivelyClientWindow &operator=(const LivelyClientWindow &) = delete;

    int paints() const { return m_paints; }

private:
    void run(std::optional<std::chrono::milliseconds> every)
    {
        auto next = std::chrono::steady_clock::now();
        while (!m_stop) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
                if ((event->response_type & 0x7f) == XCB_EXPOSE)
                    paint(QRect(QPoint(), m_geometry.size()));
                std::free(event);
            }
            if (every && std::chrono::steady_clock::now() >= next) {
                paint(m_part);
                next = std::chrono::steady_clock::now() + *every;
            }
            pollfd readable{xcb_get_file_descriptor(m_connection), POLLIN, 0};
            ::poll(&readable, 1, 1);
        }
    }

    void paint(const QRect &local)
    {
        const xcb_rectangle_t rectangle{int16_t(local.x()), int16_t(local.y()), uint16_t(local.width()),
            uint16_t(local.height())};
        xcb_poly_fill_rectangle(m_connection, m_window, m_gc, 1, &rectangle);
        xcb_flush(m_connection);
        ++m_paints;
    }

    QRect m_geometry;
    QRect m_part;
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_window = 0;
    xcb_gcontext_t m_gc = 0;
    std::atomic<bool> m_stop = false;
    std::atomic<int> m_paints = 0;
    std::thread m_program;
};

} // namespace scryline::test
