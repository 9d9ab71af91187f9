#include "platform/X11UncoveredAreaWatch.h"

#include "platform/X11Support.h"
#include "platform/X11WindowTree.h"

#include <algorithm>
#include <cstdlib>

namespace scryline {

namespace {

// How long the programs' drawing of the area must have rested before what they drew
// there once counts as drawn: a program that clears its window draws what it holds
// part after part right after, and one that copied the fill along with what it drew
// before draws the uncovered part as soon as it has read of it.
constexpr std::chrono::milliseconds programRestTime{40};

// Whether the server made `event` before it took up the request numbered `request`
// (an event carries the number of the last request it had taken up from this client).
bool madeBefore(const xcb_generic_event_t &event, uint32_t request)
{
    return int32_t(event.full_sequence - request) < 0;
}

} // namespace

X11UncoveredAreaWatch::X11UncoveredAreaWatch(std::shared_ptr<X11RepaintServer> server, xcb_damage_damage_t damage,
    const std::vector<X11WatchedWindow> &windows, std::function<void()> repainted)
    : X11AreaWatch(std::move(server), damage, std::move(repainted))
{
    for (const X11WatchedWindow &each : windows) {
        m_pending += each.area;
        // The window manager's frames, which it takes away after our windows.
        if (each.frame == each.window || std::ranges::find(m_framesUp, each.frame) != m_framesUp.end())
            continue;
        m_framesUp.push_back(each.frame);
        // Told on this connection when it leaves the screen, in order with the drawing.
        const uint32_t structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_server->connection, each.frame, XCB_CW_EVENT_MASK, &structure);
    }
    // Nothing else draws there until our windows go: they stand above, and what the
    // toolkit had queued for them is drawn.
    m_uncovering = m_framesUp.empty();
    // Woken before the rest ended (a timer may fire early), it waits on.
    wakeOnTimer(m_rest, [this] { awaitRest(); });
}

bool X11UncoveredAreaWatch::isDrawn() const
{
    return m_pending.isEmpty() && !resting(std::chrono::steady_clock::now());
}

void X11UncoveredAreaWatch::drawnByAProgram(const QRegion &drawing)
{
    // Drawn again: that part holds what the program draws there.
    const QRegion again = drawing & m_once;
    m_once -= again;
    const QRegion first = drawing & m_pending;
    m_pending -= first;
    m_once += first;
    if (first.isEmpty() && again.isEmpty())
        return;
    m_lastProgress = std::chrono::steady_clock::now();
    awaitRest();
}

bool X11UncoveredAreaWatch::resting(TimePoint now) const
{
    return !m_once.isEmpty() && m_lastProgress && now - *m_lastProgress < programRestTime;
}

void X11UncoveredAreaWatch::awaitRest()
{
    const auto now = std::chrono::steady_clock::now();
    if (resting(now) && awaitsRepaint()) {
        m_rest.start(std::max(std::chrono::milliseconds::zero(),
            std::chrono::ceil<std::chrono::milliseconds>(*m_lastProgress + programRestTime - now)));
    } else {
        m_rest.stop();
    }
}

void X11UncoveredAreaWatch::windowsGone()
{
    xcb_connection_t *toolkit = x11ToolkitConnection();
    if (m_windowsGone || m_settled || !awaitsRepaint() || !toolkit || !m_server->connection)
        return;
    m_windowsGone = true;
    // Where no frame is left to go, the fill ends with the requests the toolkit sent.
    if (m_framesUp.empty())
        m_mark = m_server->sendMark(toolkit);
    // Once the toolkit's requests are done, the server has taken the windows away and
    // filled what they uncovered.
    xcb_flush(toolkit);
    x11RoundTrip(toolkit);
    if (m_framesUp.empty())
        settle();
}

void X11UncoveredAreaWatch::settle()
{
    xcb_connection_t *connection = m_server->connection;
    if (!connection)
        return;
    m_settled = true;
    // A request of this connection's made now is taken up after the server filled what
    // the windows uncovered (and after the mark), and every event made before it comes
    // before its reply.
    const xcb_get_input_focus_cookie_t marker = xcb_get_input_focus(connection);
    if (!m_mark)
        m_gone = marker.sequence;
    std::free(xcb_get_input_focus_reply(connection, marker, nullptr));
    const QRegion settled = X11WindowTree(connection, m_server->root, m_server->rootRect).paintedByTheServer(m_pending);
    // What came before the reply: reported below, once the server's own painting is
    // taken into account. Another watch's callback may end this one meanwhile.
    const std::weak_ptr<const bool> alive = m_alive;
    m_holdingReport = true;
    const std::shared_ptr<X11RepaintServer> server = m_server;
    server->dispatch();
    if (alive.expired())
        return;
    m_holdingReport = false;
    m_pending -= settled & m_filled;
    m_once -= settled & m_filled;
    reportOnceDrawn();
}

QRegion X11UncoveredAreaWatch::notYetDrawn() const
{
    if (!awaitsRepaint())
        return {};
    // Where the server filled what our windows uncovered, nothing of them shows any
    // more, though the program there may not have drawn yet: only a window without a
    // background leaves their pixels on the screen.
    return m_pending - m_filled;
}

bool X11UncoveredAreaWatch::waitsFor(xcb_window_t window) const
{
    return std::ranges::find(m_framesUp, window) != m_framesUp.end();
}

void X11UncoveredAreaWatch::leftTheScreen(xcb_window_t window, bool)
{
    if (std::erase(m_framesUp, window) == 0)
        return;
    // The server fills what the last frame uncovers right after this event.
    m_uncovering = m_framesUp.empty();
    if (m_windowsGone && m_framesUp.empty() && !m_settled && awaitsRepaint())
        settle();
}

bool X11UncoveredAreaWatch::filling(const xcb_generic_event_t &event) const
{
    if (m_mark)
        return !m_markSeen;
    return !m_gone || madeBefore(event, *m_gone);
}

void X11UncoveredAreaWatch::drawn(xcb_damage_damage_t, const QRect &rect, const xcb_generic_event_t &event)
{
    if (!awaitsRepaint())
        return;
    if (filling(event)) {
        m_filled += rect;
        if (m_uncovering) {
            drawnByAProgram(m_drawnSinceUncovered & rect);
            m_drawnSinceUncovered += rect;
        }
        return;
    }
    drawnByAProgram(rect);
    reportOnceDrawn();
}

} // namespace scryline
