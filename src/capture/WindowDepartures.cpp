#include "capture/WindowDepartures.h"

#include "capture/CaptureWindowHiding.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWindow>

#include <algorithm>

namespace scryline {

struct WindowDepartures::Followed {
    std::vector<std::shared_ptr<Place>> places;
};

namespace {

// Ends once `place` has been drawn anew or `memory` has passed, and then drops it from
// `followed`, unless that is gone by then, and runs `forgotten`.
template<typename Followed, typename Place>
QCoro::Task<void> forgetInTime(Clock &clock, Duration memory, CancelToken drawn, std::weak_ptr<Followed> followed,
    std::weak_ptr<Place> place, std::function<void()> forgotten)
{
    try {
        co_await clock.sleep(memory, drawn);
    } catch (const CancellationError &) {
        // Drawn anew (or the clock went).
    }
    const std::shared_ptr<Followed> all = followed.lock();
    const std::shared_ptr<Place> done = place.lock();
    if (all && done)
        std::erase(all->places, done);
    if (forgotten)
        forgotten();
}

} // namespace

QRegion WindowDepartures::Place::notYetDrawn() const
{
    if (m_drawn.isCancelled())
        return {};
    // Between two watches: its windows still showed where the first saw it drawn.
    if (!m_watch)
        return m_area;
    return m_watch->notYetDrawn();
}

WindowDepartures::WindowDepartures(std::shared_ptr<ScreenRepaintWatching> repaints, Clock &clock, Duration memory)
    : m_repaints(std::move(repaints)), m_clock(clock), m_memory(memory), m_followed(std::make_shared<Followed>())
{
}

WindowDepartures::~WindowDepartures() = default;

std::shared_ptr<const WindowDepartures::Place> WindowDepartures::leaving(const std::vector<WId> &windows)
{
    return follow(windows, nullptr, nullptr);
}

bool WindowDepartures::leaveBeforeHiding(const std::vector<WId> &windows, const std::function<void()> &moveAway,
    std::function<void()> hide, std::function<bool()> stillShown)
{
    // Hidden once: where the windows still showed, before their place is forgotten.
    const auto once = std::make_shared<std::function<void()>>(std::move(hide));
    const auto hideOnce = [once] {
        if (const std::function<void()> first = std::exchange(*once, nullptr))
            first();
    };
    if (!follow(windows, hideOnce, std::move(stillShown)))
        return false;
    moveAway();
    left();
    return true;
}

bool WindowDepartures::moveAwayBeforeHiding(QWindow &window, const std::function<void()> &afterMove,
    std::function<void()> hide, std::function<void()> leftAlone)
{
    const QPoint away = CaptureWindowHiding::awayFromTheScreen(window.size());
    // A compositing manager draws a moved window's old place anew at once, while it may
    // fade one that is unmapped out slowly, in sight of a capture. The window opens at
    // its own place the next time; put back there meanwhile, it stays.
    const auto moveAway = [&window, away, &afterMove] {
        window.setPosition(away);
        // What is drawn counts only once the server has taken the window away.
        if (afterMove)
            afterMove();
    };
    const auto hideIfStillAway
        = [window = QPointer<QWindow>(&window), away, hide = std::move(hide), leftAlone = std::move(leftAlone)] {
              if (window && window->isVisible() && window->position() == away) {
                  if (hide)
                      hide();
              } else if (leftAlone) {
                  leftAlone();
              }
          };
    return leaveBeforeHiding({window.winId()}, moveAway, hideIfStillAway);
}

std::shared_ptr<const WindowDepartures::Place> WindowDepartures::follow(
    const std::vector<WId> &windows, std::function<void()> forgotten, std::function<bool()> stillShown)
{
    if (!m_repaints || windows.empty() || m_memory <= Duration::zero())
        return nullptr;
    auto place = std::make_shared<Place>();
    place->m_left = m_clock.now();
    const CancelToken drawn = place->m_drawn;
    const std::weak_ptr<Place> weak = place;
    const auto drawnAnew = [drawn, weak] {
        // Once drawn anew there is nothing more to follow.
        if (const std::shared_ptr<Place> each = weak.lock())
            each->m_watch.reset();
        drawn.cancel();
    };
    // The windows still show where their place was drawn: they are hidden, and the
    // place is followed on from before that, with a watch made while they are still
    // on the screen. From the event loop: this is a watch's report. The watcher is held
    // weakly: this runs from one of its own watches, which it may keep as long as itself.
    const auto hideAndFollowOn = [drawn, weak, drawnAnew, windows, repaints = std::weak_ptr(m_repaints), forgotten,
                                     stillShown] {
        const std::shared_ptr<Place> each = weak.lock();
        // Forgotten meanwhile, and hidden then.
        if (!each || drawn.isCancelled())
            return;
        // No longer shown there by then (kept on the screen by their owner, or drawn away
        // after all): a watch for windows that do not go would keep every capture
        // waiting for a place that nobody left.
        if (!stillShown()) {
            drawnAnew();
            return;
        }
        const std::shared_ptr<ScreenRepaintWatching> watcher = repaints.lock();
        each->m_watch = watcher ? watcher->watch(windows, drawnAnew) : nullptr;
        if (forgotten)
            forgotten();
        if (!each->m_watch)
            drawn.cancel();
        else
            each->m_watch->windowsGone();
    };
    place->m_watch = m_repaints->watch(windows, [drawnAnew, weak, stillShown, hideAndFollowOn] {
        const std::shared_ptr<Place> each = weak.lock();
        // Drawn with the windows still in it: not drawn anew. Reported before they went,
        // the place held nothing of them.
        if (each && each->m_gone && stillShown && stillShown()) {
            each->m_watch.reset();
            QMetaObject::invokeMethod(QCoreApplication::instance(), hideAndFollowOn, Qt::QueuedConnection);
            return;
        }
        drawnAnew();
    });
    // Not followed where the window system cannot tell, and nothing to follow where
    // the windows showed nowhere (reported at once).
    if (!place->m_watch || drawn.isCancelled())
        return nullptr;
    place->m_area = place->m_watch->notYetDrawn();
    m_followed->places.push_back(place);
    QCoro::Task<void> forgetting
        = forgetInTime(m_clock, m_memory, drawn, std::weak_ptr(m_followed), std::weak_ptr(place), std::move(forgotten));
    static_cast<void>(forgetting);
    return place;
}

void WindowDepartures::left()
{
    // A copy: telling a watch may report its place drawn, which forgets it.
    const std::vector<std::shared_ptr<Place>> places = m_followed->places;
    for (const std::shared_ptr<Place> &place : places) {
        if (std::exchange(place->m_gone, true))
            continue;
        if (place->m_watch)
            place->m_watch->windowsGone();
    }
}

WindowDepartures::Places WindowDepartures::recent()
{
    // Whatever was about to go has gone by the time a capture begins.
    left();
    const Clock::Instant now = m_clock.now();
    Places result;
    for (const std::shared_ptr<Place> &place : m_followed->places) {
        if (!place->m_drawn.isCancelled() && now - place->m_left < m_memory)
            result.push_back(place);
    }
    return result;
}

} // namespace scryline
