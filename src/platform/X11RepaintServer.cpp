/*
 * Feeds events from one X connection to the area watches registered on it. connect() sets the
 * connection up and ties its socket to dispatch(), which drains the queue and passes each event to
 * the watch whose damage object, mark or awaited window it concerns. Marks are the one thing sent
 * over another connection, and they are recognised by their order of return. The watch base class
 * enters with a damage object, leaves the list when destroyed, and reports at most once, through a
 * timer if a rest is needed. Callbacks may destroy watches, so lookups and member accesses are
 * arranged around that.
 */
#include "platform/X11RepaintServer.h"

#include "platform/X11Support.h"

#include <QGuiApplication>

#include <xcb/shape.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace scryline {

// The focus itself is of no interest: the server answers a connection's requests in order, so this
// reply proves that the earlier ones are done. Events they caused have been read by then too and
// wait in the queue, where dispatch() finds them. On a broken connection the reply is null, which
// free() accepts.
void x11RoundTrip(xcb_connection_t *connection)
{
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

bool X11RepaintServer::connect()
{
    if (connection && !xcb_connection_has_error(connection))
        return true;
    // A failed connection is still an allocated object and has to be closed before its pointer is
    // overwritten.
    disconnect();
    int screenNumber = 0;
    connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        disconnect();
        return false;
    }
    // The roots form a list without random access. A screen number past its end leaves `rem` at 0,
    // which is refused below before `data` is read.
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(connection, &xcb_damage_id);
    const xcb_query_extension_reply_t *fixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
    if (screens.rem == 0 || !extension || !extension->present || !fixes || !fixes->present) {
        disconnect();
        return false;
    }
    // The client must say which versions it speaks before the server takes requests.
    const auto fixesVersion = xcbReply(xcb_xfixes_query_version_reply(connection,
        xcb_xfixes_query_version(connection, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION), nullptr));
    const auto version = xcbReply(xcb_damage_query_version_reply(
        connection, xcb_damage_query_version(connection, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION), nullptr));
    if (!version || !fixesVersion) {
        disconnect();
        return false;
    }
    root = screens.data->root;
    rootRect = QRect(0, 0, screens.data->width_in_pixels, screens.data->height_in_pixels);
    // Each screen has a selection of its own: screen 0 gives _NET_WM_CM_S0.
    m_compositorSelection = x11Atom(connection, "_NET_WM_CM_S" + QByteArray::number(screenNumber));
    m_markProperty = x11Atom(connection, "_SCRYLINE_REPAINT_MARK");
    m_markWindow = xcb_generate_id(connection);
    const uint32_t propertyChanges = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // Created here and never mapped. The event mask is what makes the server tell this connection
    // of property changes, whichever client makes them.
    xcb_create_window(connection, 0, m_markWindow, root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
        XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &propertyChanges);
    // Both counts restart together with the new window, since a mark is known only by its position
    // in the sequence.
    m_marksSent = 0;
    m_marksSeen = 0;
    // Extension events have no fixed numbers: the server assigns each extension a base, to which
    // the event's own offset is added.
    m_damageNotify = uint8_t(extension->first_event + XCB_DAMAGE_NOTIFY);
    const xcb_query_extension_reply_t *shape = xcb_get_extension_data(connection, &xcb_shape_id);
    m_shapeNotify = shape && shape->present ? std::optional(uint8_t(shape->first_event + XCB_SHAPE_NOTIFY)) : std::nullopt;
    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { dispatch(); });
    return true;
}

void X11RepaintServer::disconnect()
{
    // The notifier goes first, so that it never watches a descriptor that is already closed.
    m_notifier.reset();
    if (connection)
        xcb_disconnect(connection);
    connection = nullptr;
    m_markWindow = XCB_NONE;
}

bool X11RepaintServer::compositing() const
{
    // Without the atom there is no selection to ask about. Otherwise each call is a round trip, so
    // the answer is current and not remembered.
    if (m_compositorSelection == XCB_ATOM_NONE)
        return false;
    const auto owner = xcbReply(xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, m_compositorSelection), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

// The request is only queued here; it takes effect once the connection is flushed.
void X11RepaintServer::followShape(xcb_window_t window)
{
    if (m_shapeNotify)
        xcb_shape_select_input(connection, window, 1);
}

uint64_t X11RepaintServer::sendMark(xcb_connection_t *toolkit)
{
    // The property's value is never read back, so cutting it to 32 bits does no harm: replacing a
    // property raises an event even when the value is unchanged. The request stays in the
    // toolkit's buffer until that connection is flushed.
    const uint32_t number = uint32_t(++m_marksSent);
    xcb_change_property(toolkit, XCB_PROP_MODE_REPLACE, m_markWindow, m_markProperty, XCB_ATOM_CARDINAL, 32, 1, &number);
    return m_marksSent;
}

void X11RepaintServer::dispatch()
{
    while (connection) {
        const auto event = xcbReply(xcb_poll_for_event(connection));
        if (!event)
            break;
        // The top bit marks events sent by another client, so 0x96 is read as 0x16. Errors of
        // unchecked requests arrive here as type 0, match no branch and are dropped.
        const uint8_t type = event->response_type & 0x7f;
        // Each time, the watch is looked up afresh: a callback may have ended any.
        if (type == m_damageNotify) {
            const auto *notify = reinterpret_cast<const xcb_damage_notify_event_t *>(event.get());
            const auto found = std::ranges::find_if(watches, [&](const X11AreaWatch *watch) {
                return watch->owns(notify->damage);
            });
            // Drawing on a damage object that no listed watch owns is dropped.
            if (found != watches.end()) {
                (*found)->drawn(notify->damage,
                    QRect(notify->area.x, notify->area.y, notify->area.width, notify->area.height), *event);
            }
            continue;
        }
        if (type == XCB_PROPERTY_NOTIFY) {
            const auto *property = reinterpret_cast<const xcb_property_notify_event_t *>(event.get());
            if (property->window != m_markWindow || property->atom != m_markProperty)
                continue;
            // Counted even if nobody waits any more. With marks 1 and 2 sent and the first watch
            // ended, the first return finds no one, and the second still gets number 2.
            const uint64_t mark = ++m_marksSeen;
            const auto found = std::ranges::find_if(watches, [&](const X11AreaWatch *watch) {
                return watch->awaitedMark() == mark;
            });
            if (found != watches.end())
                (*found)->marked();
            continue;
        }
        xcb_window_t window = XCB_NONE;
        bool moved = false;
        if (type == XCB_UNMAP_NOTIFY) {
            window = reinterpret_cast<const xcb_unmap_notify_event_t *>(event.get())->window;
        } else if (type == XCB_DESTROY_NOTIFY) {
            window = reinterpret_cast<const xcb_destroy_notify_event_t *>(event.get())->window;
        } else if (m_shapeNotify && type == *m_shapeNotify) {
            const auto *shape = reinterpret_cast<const xcb_shape_notify_event_t *>(event.get());
            // Shaped to nothing, a window shows nowhere: the compositor takes it away
            // without a fade, as one moved out of every monitor.
            if (shape->shape_kind == XCB_SHAPE_SK_BOUNDING && shape->shaped
                && (shape->extents_width == 0 || shape->extents_height == 0)) {
                window = shape->affected_window;
                moved = true;
            }
        } else if (type == XCB_CONFIGURE_NOTIFY) {
            const auto *configure = reinterpret_cast<const xcb_configure_notify_event_t *>(event.get());
            const int border = configure->border_width;
            // The position is the border's outer corner, while the size leaves the border out. A
            // window 100 wide with a border of 2 takes 104 columns: at x = -104 it has left, at x
            // = -103 one column still shows.
            const QRect box(configure->x, configure->y, configure->width + 2 * border, configure->height + 2 * border);
            // Only a window moved out of every monitor has left.
            if (!box.intersects(rootRect)) {
                window = configure->window;
                moved = true;
            }
        }
        if (window == XCB_NONE)
            continue;
        // Several watches may wait for the same window. The loop ends only because leftTheScreen()
        // makes waitsFor() false for that window; an implementation that kept waiting would spin
        // here.
        for (;;) {
            const auto waiting = std::ranges::find_if(watches, [&](const X11AreaWatch *watch) {
                return watch->waitsFor(window);
            });
            if (waiting == watches.end())
                break;
            (*waiting)->leftTheScreen(window, moved);
        }
    }
    // A server that went away leaves the socket readable for ever; the next watch
    // connects again, and the watches still open simply never complete.
    if (connection && xcb_connection_has_error(connection))
        disconnect();
}

// The damage object now belongs to the watch. Listing the watch with the server is left to its
// creator.
X11AreaWatch::X11AreaWatch(
    std::shared_ptr<X11RepaintServer> server, xcb_damage_damage_t damage, std::function<void()> repainted)
    : m_server(std::move(server)), m_rootDamage(damage), m_damages{damage}, m_repainted(std::move(repainted))
{
}

X11AreaWatch::~X11AreaWatch()
{
    // Off the list first, so no event can reach a half-destroyed watch; one that was never listed
    // is simply not found.
    std::erase(m_server->watches, this);
    if (m_server->connection && !xcb_connection_has_error(m_server->connection)) {
        for (const xcb_damage_damage_t damage : m_damages)
            xcb_damage_destroy(m_server->connection, damage);
        // Flushed at once, so the server stops reporting without waiting for some later request.
        xcb_flush(m_server->connection);
    }
}

bool X11AreaWatch::owns(xcb_damage_damage_t damage) const
{
    return std::ranges::find(m_damages, damage) != m_damages.end();
}

void X11AreaWatch::wakeOnTimer(QTimer &timer, std::function<void()> restEnded)
{
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &timer,
        [this, alive = std::weak_ptr<const bool>(m_alive), restEnded = std::move(restEnded)] {
            // Queued instead of run inside the timeout: the report may destroy the timer, which
            // must not happen while it is still emitting its signal.
            QMetaObject::invokeMethod(
                qGuiApp,
                [this, alive, restEnded] {
                    if (alive.expired())
                        return;
                    // Woken late, after this process did not run for a while, the server
                    // may have told of drawings meanwhile that are not read yet: a drawing
                    // that went on would be taken for rested. They are read first.
                    const std::shared_ptr<X11RepaintServer> keep = m_server;
                    // The callbacks run here may destroy this watch and its hold on the server;
                    // `keep` lets the server outlive its own loop.
                    keep->dispatch();
                    if (alive.expired())
                        return;
                    // Runs before the report, so that isDrawn() already sees whatever it changes.
                    restEnded();
                    reportOnceDrawn();
                },
                Qt::QueuedConnection);
        });
}

void X11AreaWatch::reportOnceDrawn()
{
    if (!m_repainted || m_holdingReport || !isDrawn())
        return;
    // Moved out and cleared before the call: the callback may destroy this watch, its stored
    // function included, and a nested call finds nothing left to report. No member is touched
    // afterwards.
    const std::function<void()> repainted = std::move(m_repainted);
    m_repainted = nullptr;
    repainted();
}

} // namespace scryline
