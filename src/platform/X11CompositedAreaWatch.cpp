#include "platform/X11CompositedAreaWatch.h"

#include "platform/X11Support.h"
#include "platform/X11WindowTree.h"

#include <xcb/xfixes.h>

#include <algorithm>
#include <utility>

namespace scryline {

namespace {

// How long a compositing manager's drawing where it may have drawn a step of a fade, or
// drawn only once, must have rested before the place counts as drawn: three frames at
// 60 Hz. A compositor that fades a window out draws a step of the fade every few
// milliseconds; the pause between two steps is far shorter.
constexpr std::chrono::milliseconds compositorRestTime{50};

// How long an ask (askWhetherFadesEnded) may go unanswered before it is sent anew:
// the window whose pixel was asked for may have gone before the compositor drew it.
constexpr std::chrono::milliseconds askAnswerTime{2 * compositorRestTime};

// Set in a damage event's level when more boxes of the same drawing follow.
constexpr uint8_t moreBoxesFollow = 0x80;

QRegion unionOf(const std::vector<X11WatchedWindow> &windows)
{
    QRegion area;
    for (const X11WatchedWindow &each : windows)
        area += each.area;
    return area;
}

} // namespace

X11CompositedAreaWatch::X11CompositedAreaWatch(std::shared_ptr<X11RepaintServer> server, xcb_damage_damage_t damage,
    const std::vector<X11WatchedWindow> &windows, std::function<void()> repainted)
    : X11AreaWatch(std::move(server), damage, std::move(repainted)), m_area(unionOf(windows)), m_pending(m_area),
      m_notTwice(m_area)
{
    xcb_connection_t *connection = m_server->connection;
    for (const X11WatchedWindow &each : windows) {
        if (each.topLevel != each.frame) {
            // Followed on a damage object of its own, which reports what it draws in
            // order with the compositor's drawing.
            const xcb_damage_damage_t own = xcb_generate_id(connection);
            xcb_damage_create(connection, own, each.window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
            addDamage(own);
            m_staying.push_back({each.window, own, each.area});
            continue;
        }
        const auto shown = std::ranges::find(m_shownTopLevels, each.frame, &std::pair<xcb_window_t, QRegion>::first);
        if (shown != m_shownTopLevels.end()) {
            shown->second += each.area;
            continue;
        }
        m_shownTopLevels.emplace_back(each.frame, each.area);
        // Told on this connection when it leaves the screen, in order with the drawing:
        // unmapped, moved away, or shaped to nothing.
        const uint32_t structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection, each.frame, XCB_CW_EVENT_MASK, &structure);
        m_server->followShape(each.frame);
    }
    // Woken before the rest ended (a timer may fire early), it waits on.
    wakeOnTimer(m_rest, [this] {
        awaitRest();
        askWhetherFadesEnded();
    });
}

void X11CompositedAreaWatch::windowsGone()
{
    // The compositor hears of the windows leaving from the server itself.
    if (xcb_connection_t *toolkit = x11ToolkitConnection())
        xcb_flush(toolkit);
}

QRegion X11CompositedAreaWatch::notYetDrawn() const
{
    if (!awaitsRepaint())
        return {};
    // Drawn once lately, a place may still show our window where the compositor made
    // that frame before it heard that the window left; where a window may fade, the
    // drawing may be a step of the fade, until the compositor has drawn a frame
    // without one.
    return m_pending + resting(std::chrono::steady_clock::now()) + m_fadesToConfirm;
}

bool X11CompositedAreaWatch::waitsFor(xcb_window_t window) const
{
    return std::ranges::find(m_shownTopLevels, window, &std::pair<xcb_window_t, QRegion>::first)
        != m_shownTopLevels.end();
}

void X11CompositedAreaWatch::leftTheScreen(xcb_window_t window, bool moved)
{
    const auto shown = std::ranges::find(m_shownTopLevels, window, &std::pair<xcb_window_t, QRegion>::first);
    if (shown == m_shownTopLevels.end())
        return;
    // Only a window that was unmapped or destroyed may still be faded out. Whether the
    // compositor has heard of it is asked from the event loop, once every unmap the
    // server has told of is read.
    if (!moved) {
        m_fading.push_back({shown->second});
        m_rest.start(0);
    }
    m_shownTopLevels.erase(shown);
}

void X11CompositedAreaWatch::drawn(xcb_damage_damage_t damage, const QRect &rect, const xcb_generic_event_t &event)
{
    if (!awaitsRepaint())
        return;
    if (damage == m_rootDamage) {
        // The server reports each of the compositor's drawings as the boxes it covers,
        // one after another: whether it took in all of a place shows with the last.
        m_drawing += m_area & rect;
        m_drawingUnderWay = true;
        m_drawingAnswers = m_drawingAnswers || (m_asked && !m_drawingBeforeAsk && rect.intersects(*m_asked));
        if ((reinterpret_cast<const xcb_damage_notify_event_t &>(event).level & moreBoxesFollow) == 0) {
            m_drawingBeforeAsk = false;
            m_drawingUnderWay = false;
            drawnByTheCompositor(std::exchange(m_drawing, QRegion()), std::exchange(m_drawingAnswers, false));
        }
        return;
    }
    // A window of ours held by another program has drawn anew: from now on the
    // compositor's drawing there shows it so.
    for (Staying &each : m_staying) {
        if (each.damage == damage)
            each.redrawn = true;
    }
}

void X11CompositedAreaWatch::drawnByTheCompositor(const QRegion &drawing, bool answersAsk)
{
    if (!m_shownTopLevels.empty())
        return;
    // A compositor draws whatever changed since its last frame in one drawing: a step
    // of a fade comes with the page's own drawing, wherever that is, and the page's
    // drawing where a window fades shows the window too. So nothing drawn where an
    // unmapped window stood counts until its fade is known to be over.
    QRegion fadeStep;
    for (Fading &each : m_fading) {
        if (!each.over && (each.place - drawing).isEmpty()) {
            fadeStep += each.place;
            each.stepped = true;
        }
    }
    const auto now = std::chrono::steady_clock::now();
    if (answersAsk) {
        // The compositor made this frame after it heard of the windows that had gone
        // when the ask was sent. A fade it started for one of them may take its first
        // step only a step's time later: their drawing rests from now on.
        QRegion heard;
        for (size_t i = 0; i < m_askCovers && i < m_fading.size(); ++i) {
            if (!std::exchange(m_fading[i].heard, true) && !m_fading[i].over)
                heard += m_fading[i].place;
        }
        // Without a step, and with all heard before it: the fades have ended.
        if (fadeStep.isEmpty() && heard.isEmpty() && m_askConfirms)
            fadesEnded();
        m_asked.reset();
        fadeStep += heard;
    } else if (!fadeStep.isEmpty() && m_askConfirms) {
        // A step after the ask: the fade goes on, and its end is asked for anew.
        m_asked.reset();
    }
    QRegion part = drawing;
    for (const Fading &each : m_fading) {
        if (!each.over)
            part -= each.place;
    }
    for (const Staying &each : m_staying) {
        if (!each.redrawn)
            part -= each.area;
    }
    if (part.isEmpty() && fadeStep.isEmpty()) {
        reportOnceDrawn();
        return;
    }
    m_notTwice -= part - m_pending;
    m_pending -= part;
    std::erase_if(m_recent, [now](const Drawing &each) { return now - each.when >= compositorRestTime; });
    m_recent.push_back({now, part, fadeStep});
    m_fadesToConfirm += fadeStep;
    askToDrawAgain();
    awaitRest();
    // Asked from the event loop, once every drawing the server has told of is read: a
    // frame the compositor made before the ask is no answer.
    if ((!m_fadesToConfirm.isEmpty() || unheard()) && !m_asked && !restEnd(now))
        m_rest.start(0);
    reportOnceDrawn();
}

QRegion X11CompositedAreaWatch::resting(TimePoint now) const
{
    // Where the compositor has drawn twice since, and the drawing was no step of a
    // fade, it counts at once.
    QRegion result;
    for (const Drawing &each : m_recent) {
        if (now - each.when < compositorRestTime)
            result += (each.part & m_notTwice) + each.fadeStep;
    }
    return result;
}

std::optional<X11CompositedAreaWatch::TimePoint> X11CompositedAreaWatch::restEnd(TimePoint now) const
{
    std::optional<TimePoint> last;
    for (const Drawing &each : m_recent) {
        if (now - each.when < compositorRestTime && (each.part.intersects(m_notTwice) || !each.fadeStep.isEmpty()))
            last = std::max(last.value_or(each.when), each.when);
    }
    if (!last)
        return std::nullopt;
    return *last + compositorRestTime;
}

void X11CompositedAreaWatch::awaitRest()
{
    const auto now = std::chrono::steady_clock::now();
    std::optional<TimePoint> end = restEnd(now);
    if (!end && m_asked && awaitsRepaint())
        end = m_askedAt + askAnswerTime;
    if (end)
        m_rest.start(
            std::max(std::chrono::milliseconds::zero(), std::chrono::ceil<std::chrono::milliseconds>(*end - now)));
    else
        m_rest.stop();
}

void X11CompositedAreaWatch::askWhetherFadesEnded()
{
    if (!awaitsRepaint() || !m_shownTopLevels.empty())
        return;
    // Whether the compositor has heard that a window went is asked at once; whether
    // the fades have ended, once nothing rests. Not while an ask may still be
    // answered: one that is not (its window went before the compositor drew it) is
    // sent anew.
    const auto now = std::chrono::steady_clock::now();
    const bool confirms = !unheard() && !m_fadesToConfirm.isEmpty() && !restEnd(now);
    if ((!confirms && !unheard()) || (m_asked && now - m_askedAt < askAnswerTime))
        return;
    // A pixel of a window that shows where a window faded; else of any window that
    // shows.
    const std::vector<X11WindowTree::Shown> shown
        = X11WindowTree(m_server->connection, m_server->root, m_server->rootRect).shownTopLevels();
    const auto pixelIn = [&](const QRegion &where) -> std::optional<std::pair<X11WindowTree::Shown, QPoint>> {
        for (const X11WindowTree::Shown &each : shown) {
            const QRect inside = each.box.adjusted(each.border, each.border, -each.border, -each.border);
            for (const QRect &common : where & (inside & m_server->rootRect))
                return std::pair(each, common.topLeft());
        }
        return std::nullopt;
    };
    QRegion fading = m_fadesToConfirm;
    for (const Fading &each : m_fading)
        fading += each.place;
    std::optional<std::pair<X11WindowTree::Shown, QPoint>> pixel = pixelIn(fading);
    if (!pixel)
        pixel = pixelIn(m_server->rootRect);
    if (!pixel) {
        // Nothing to ask for: the rest alone counts, from now on for the windows that
        // went since the last.
        m_asked.reset();
        QRegion heard;
        for (Fading &each : m_fading) {
            if (!std::exchange(each.heard, true) && !each.over)
                heard += each.place;
        }
        if (confirms) {
            fadesEnded();
        } else {
            m_recent.push_back({now, {}, heard});
            m_fadesToConfirm += heard;
            awaitRest();
        }
        return;
    }
    xcb_connection_t *connection = m_server->connection;
    const auto &[window, at] = *pixel;
    // In the window's own terms; its program hears nothing of it.
    const xcb_rectangle_t box{int16_t(at.x() - window.box.x() - window.border),
        int16_t(at.y() - window.box.y() - window.border), 1, 1};
    const xcb_xfixes_region_t region = xcb_generate_id(connection);
    xcb_xfixes_create_region(connection, region, 1, &box);
    xcb_damage_add(connection, window.window, region);
    xcb_xfixes_destroy_region(connection, region);
    xcb_flush(connection);
    m_asked = QRect(at, QSize(1, 1));
    m_askedAt = now;
    m_askCovers = m_fading.size();
    m_askConfirms = confirms;
    m_drawingBeforeAsk = m_drawingUnderWay;
    awaitRest();
}

bool X11CompositedAreaWatch::unheard() const
{
    return std::ranges::any_of(m_fading, [](const Fading &each) { return !each.heard && !each.over; });
}

void X11CompositedAreaWatch::fadesEnded()
{
    m_fadesToConfirm = QRegion();
    // The frame that tells it was made once the compositor had heard that the windows
    // went, and shows none of them: all of their places show what is below.
    for (Fading &each : m_fading) {
        if (each.over || !each.stepped || !each.heard)
            continue;
        each.over = true;
        m_pending -= each.place;
        m_notTwice -= each.place;
    }
}

void X11CompositedAreaWatch::askToDrawAgain()
{
    xcb_connection_t *connection = m_server->connection;
    bool asked = false;
    for (Staying &each : m_staying) {
        if (!each.redrawn || each.drawnAgainAsked || !(each.area & m_pending).isEmpty()
            || (each.area & m_notTwice).isEmpty())
            continue;
        each.drawnAgainAsked = true;
        // All of the window, in its own terms: a compositor hears of it as of any
        // drawing there, and draws what the window holds now. Where the window went
        // meanwhile the server refuses, and the rest ends the wait.
        const xcb_xfixes_region_t whole = xcb_generate_id(connection);
        xcb_xfixes_create_region_from_window(connection, whole, each.window, XCB_SHAPE_SK_BOUNDING);
        xcb_damage_add(connection, each.window, whole);
        xcb_xfixes_destroy_region(connection, whole);
        asked = true;
    }
    if (asked)
        xcb_flush(connection);
}

bool X11CompositedAreaWatch::isDrawn() const
{
    return m_pending.isEmpty() && m_fadesToConfirm.isEmpty() && resting(std::chrono::steady_clock::now()).isEmpty();
}

} // namespace scryline
