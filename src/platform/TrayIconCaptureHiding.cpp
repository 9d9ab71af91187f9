#include "platform/TrayIconCaptureHiding.h"

#include <algorithm>
#include <utility>

namespace scryline {

TrayIconCaptureHiding::TrayIconCaptureHiding(std::shared_ptr<CaptureWindowHiding> others, Icons icons,
    std::shared_ptr<ScreenRepaintWatching> repaints, Duration settleTime, Clock &clock)
    : m_others(std::move(others)), m_icons(std::move(icons)), m_repaints(std::move(repaints)), m_settleTime(settleTime),
      m_clock(clock)
{
}

QCoro::Task<void> TrayIconCaptureHiding::hideForCapture()
{
    const auto others = m_others;
    Clock &clock = m_clock;

    if (m_depth++ == 0) {
        m_drawn = CancelToken();
        m_blanked.clear();
        std::vector<WId> windows;
        bool hostDraws = false;
        for (CaptureTrayIcon *icon : m_icons()) {
            const CaptureTrayIcon::Drawing drawing = icon->drawing();
            if (drawing == CaptureTrayIcon::Drawing::nowhere)
                continue;
            m_blanked.push_back(icon);
            if (drawing == CaptureTrayIcon::Drawing::ownWindow)
                windows.push_back(icon->window());
            else
                hostDraws = true;
        }
        // Followed from before the image changes, so that its drawing is not missed.
        if (!windows.empty() && m_repaints)
            m_watch = m_repaints->watch(windows, [drawn = m_drawn] { drawn.cancel(); });
        for (CaptureTrayIcon *icon : m_blanked)
            icon->blankForCapture();
        // Only what is drawn from now on counts: the blank image is drawn later.
        if (m_watch)
            m_watch->windowsGone();
        m_bound = !windows.empty() ? m_settleTime : hostDraws ? std::min<Duration>(trayHostRedrawTime, m_settleTime)
                                                              : Duration::zero();
        if (m_bound == Duration::zero())
            m_drawn.cancel();
    }
    // Our other windows leave meanwhile.
    QCoro::Task<void> othersHiding = others ? others->hideForCapture() : QCoro::Task<void>();
    // A nested capture waits too: the outer one may still wait for the drawing.
    // Nothing of this object is touched after the wait: a hiding that nobody awaits
    // (a run's head) may end after it.
    if (const CancelToken drawn = m_drawn; !drawn.isCancelled()) {
        try {
            co_await clock.sleep(m_bound, drawn);
        } catch (const CancellationError &) {
            // Drawn before the bound.
        }
    }
    if (others)
        co_await std::move(othersHiding);
}

std::optional<QRegion> TrayIconCaptureHiding::notDrawnAgain() const
{
    if (m_depth == 0)
        return std::nullopt;
    return withNotYetDrawn(m_others ? m_others->notDrawnAgain() : std::nullopt, m_watch.get(), m_drawn.isCancelled());
}

void TrayIconCaptureHiding::showAgain()
{
    if (m_depth > 0 && --m_depth == 0) {
        m_watch.reset();
        // A wait still under way (a hiding that nobody awaits any more) ends now.
        m_drawn.cancel();
        // An icon that went meanwhile is no longer among them.
        const std::vector<CaptureTrayIcon *> icons = m_icons();
        for (CaptureTrayIcon *icon : std::exchange(m_blanked, {})) {
            if (std::ranges::find(icons, icon) != icons.end())
                icon->showAfterCapture();
        }
    }
    if (m_others)
        m_others->showAgain();
}

} // namespace scryline
