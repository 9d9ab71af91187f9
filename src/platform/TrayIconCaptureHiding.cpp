#include "platform/TrayIconCaptureHiding.h"

#include <algorithm>
#include <utility>

namespace scryline {

TrayIconCaptureHiding::TrayIconCaptureHiding(std::shared_ptr<CaptureWindowHiding> others, Icons icons,
    std::shared_ptr<ScreenRepaintWatching> repaints, Duration settleTime, Clock &clock)
    : m_others(std::move(others)), m_icons(std::move(icons)), m_repaints(std::move(repaints)), m_settleTime(settleTime),
      m_clock(clock), m_wait(clock)
{
}

QCoro::Task<void> TrayIconCaptureHiding::hideForCapture(std::optional<Clock::Instant> deadline)
{
    const auto others = m_others;

    if (m_depth++ == 0) {
        const Clock::Instant now = m_clock.now();
        m_deadline = deadline.value_or(now + m_settleTime);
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
        m_wait.begin(!windows.empty() ? m_deadline
                : hostDraws           ? std::min<Clock::Instant>(now + trayHostRedrawTime, m_deadline)
                                      : now);
        // Followed from before the image changes, so that its drawing is not missed.
        if (!windows.empty() && m_repaints)
            m_wait.follow(*m_repaints, windows);
        for (CaptureTrayIcon *icon : m_blanked)
            icon->blankForCapture();
        // Only what is drawn from now on counts: the blank image is drawn later.
        m_wait.windowsGone();
    }
    // A nested capture waits too: the outer one may still wait for the drawing, at
    // most until its bound, counted from its start. Our other windows leave
    // meanwhile, within the same deadline. Nothing of this object is touched after the
    // wait: a hiding that nobody awaits (a run's head) may end after it.
    QCoro::Task<void> drawing = m_wait.over();
    if (others)
        co_await others->hideForCapture(m_deadline);
    co_await std::move(drawing);
}

std::optional<QRegion> TrayIconCaptureHiding::notDrawnAgain() const
{
    if (m_depth == 0)
        return std::nullopt;
    return m_wait.notDrawnAgain(m_others ? m_others->notDrawnAgain() : std::nullopt);
}

QRegion TrayIconCaptureHiding::windowsArea() const
{
    if (m_depth == 0)
        return {};
    return m_wait.area() + (m_others ? m_others->windowsArea() : QRegion());
}

void TrayIconCaptureHiding::showAgain()
{
    if (m_depth > 0 && --m_depth == 0) {
        // A wait still under way (a hiding that nobody awaits any more) ends now.
        m_wait.end();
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
