#include "platform/X11PopoverWindowing.h"

#include "platform/X11RepaintServer.h"
#include "platform/X11Support.h"
#include "platform/X11WindowLeaving.h"

#include <QGuiApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstring>

namespace scryline {

namespace {

bool isOurWindow(xcb_window_t window)
{
    if (window == XCB_NONE)
        return false;
    const QWindowList windows = QGuiApplication::allWindows();
    for (QWindow *ours : windows) {
        if (ours->handle() && xcb_window_t(ours->winId()) == window)
            return true;
    }
    return false;
}

} // namespace

struct X11PopoverWindowing::ActiveWindowFollower {
    X11PopoverWindowing *owner = nullptr;
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = XCB_NONE;
    xcb_atom_t activeWindowAtom = XCB_NONE;
    xcb_window_t active = XCB_NONE;
    // The last window that was active, a passing none aside.
    xcb_window_t lastWindow = XCB_NONE;
    // The window the user came from when the popover last opened.
    xcb_window_t activeAtOpening = XCB_NONE;
    std::unique_ptr<QSocketNotifier> notifier;

    explicit ActiveWindowFollower(X11PopoverWindowing *owner) : owner(owner) { connect(); }
    ~ActiveWindowFollower()
    {
        notifier.reset();
        if (connection)
            xcb_disconnect(connection);
    }

    void connect()
    {
        int screenNumber = 0;
        connection = xcb_connect(nullptr, &screenNumber);
        xcb_screen_t *screen = xcb_connection_has_error(connection) ? nullptr : x11Screen(connection, screenNumber);
        if (!screen) {
            xcb_disconnect(connection);
            connection = nullptr;
            return;
        }
        root = screen->root;
        static const char name[] = "_NET_ACTIVE_WINDOW";
        const auto atom = xcbReply(xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr));
        if (!atom) {
            xcb_disconnect(connection);
            connection = nullptr;
            return;
        }
        activeWindowAtom = atom->atom;
        // This connection's own interest in the root; the toolkit's stays as it is.
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
        observe(readActive());
        notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection), QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), [this] { dispatch(); });
        // Events read while waiting for the replies above would not wake the notifier.
        dispatch();
    }

    xcb_window_t readActive()
    {
        const auto reply = xcbReply(xcb_get_property_reply(connection,
            xcb_get_property(connection, 0, root, activeWindowAtom, XCB_ATOM_WINDOW, 0, 1), nullptr));
        if (!reply || reply->type != XCB_ATOM_WINDOW || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
            return XCB_NONE;
        return *static_cast<const xcb_window_t *>(xcb_get_property_value(reply.get()));
    }

    void dispatch()
    {
        // Reading the property waits for a reply, and events that arrive meanwhile are
        // queued without waking the notifier again: they are taken up here too.
        while (connection) {
            bool changed = false;
            while (connection) {
                const auto event = xcbReply(xcb_poll_for_event(connection));
                if (!event)
                    break;
                if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                    continue;
                const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event.get());
                if (notify->window == root && notify->atom == activeWindowAtom)
                    changed = true;
            }
            if (connection && xcb_connection_has_error(connection)) {
                // The server went away; nothing more will be reported.
                notifier.reset();
                xcb_disconnect(connection);
                connection = nullptr;
                return;
            }
            if (!changed)
                return;
            // Whoever hears of another application may end the popover's windowing,
            // and this follower with it.
            const QPointer<X11PopoverWindowing> alive(owner);
            takeUp(readActive());
            if (!alive)
                return;
        }
    }

    void takeUp(xcb_window_t now)
    {
        // The property is rewritten with the same value now and then; only a change
        // of window counts.
        if (!observe(now))
            return;
        // No active window is what a window manager reports in passing (while a
        // client holds the keyboard, around a click on a tray or a panel, or when a
        // click lands on the bare desktop, which closes the popup by itself); after
        // such a none the window the user came from comes back. Only another
        // application's window counts.
        if (now != XCB_NONE && now != activeAtOpening && !isOurWindow(now))
            emit owner->otherApplicationActivated();
    }

    // Takes `now` as the active window; whether it changed.
    bool observe(xcb_window_t now)
    {
        if (now == active)
            return false;
        active = now;
        if (now != XCB_NONE)
            lastWindow = now;
        return true;
    }

    void noteOpening()
    {
        if (!connection)
            return;
        // What has come in so far first, so that a change already reported is not
        // taken again as a change after the opening.
        dispatch();
        if (!connection)
            return;
        observe(readActive());
        // A none now is one in passing: the user came from the window before it.
        activeAtOpening = lastWindow;
        // What came in while the property was read.
        dispatch();
    }
};

X11PopoverWindowing::X11PopoverWindowing(std::shared_ptr<VisibleWindowHider> windows, QObject *parent)
    : PopoverWindowing(parent),
      m_leaving(windows ? std::make_unique<X11WindowLeaving>(windows, nullptr) : nullptr),
      m_outOfSight(windows ? windows->outOfSight() : nullptr),
      m_follower(std::make_unique<ActiveWindowFollower>(this))
{
}

X11PopoverWindowing::~X11PopoverWindowing() = default;

void X11PopoverWindowing::popoverWillOpen()
{
    // Opened anew, it stays where it is placed now: a withdrawal still under way neither
    // hides it once the old place is drawn nor keeps it from being withdrawn again.
    if (m_leaving)
        m_leaving->endWithdrawals();
    m_follower->noteOpening();
}

WId X11PopoverWindowing::activeWindow() const
{
    return WId(m_follower->active);
}

QCoro::Task<void> X11PopoverWindowing::withdraw(QWindow *window, std::function<void()> hide)
{
    const bool shown = window && window->isVisible() && window->handle();
    const bool followed = shown && m_leaving && m_outOfSight;
    // On its way off the screen already (an earlier call, or its own leaving), which
    // hides it. Beyond every monitor for a capture, which would bring it back, it is not.
    if (followed && m_outOfSight->isLeaving(window))
        co_return;
    // Moved out of every monitor at once and hidden only once what it covered is drawn
    // again.
    if (followed) {
        if (m_leaving->withdraw(*window, hide))
            co_return;
    }
    if (hide)
        hide();
    // The server has unmapped it once a reply comes back.
    if (xcb_connection_t *toolkit = x11ToolkitConnection())
        x11RoundTrip(toolkit);
}

} // namespace scryline
