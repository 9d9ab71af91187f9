#pragma once

#include "base/Clock.h"
#include "capture/CaptureRepaintWait.h"
#include "capture/CaptureWindowHiding.h"
#include "capture/ScreenRepaintWatching.h"

#include <QWindow>

#include <chrono>
#include <functional>
#include <optional>
#include <memory>
#include <vector>

namespace scryline {

// An icon of ours in the desktop's tray, as a capture sees it.
class CaptureTrayIcon {
public:
    // Who draws the icon on the screen.
    enum class Drawing {
        // No tray shows it.
        nowhere,
        // Our own window, which the tray embeds (XEmbed).
        ownWindow,
        // The tray host, from the image we give it (StatusNotifierItem).
        trayHost,
    };

    virtual ~CaptureTrayIcon() = default;

    virtual Drawing drawing() const = 0;
    // The embedded window, where the icon is drawn by ours.
    virtual WId window() const = 0;
    // Shows a blank image in the icon's place, so that the tray's own ground shows
    // there, until showAfterCapture(); an image set meanwhile shows only then. Calls
    // nest, each balanced by one showAfterCapture().
    virtual void blankForCapture() = 0;
    virtual void showAfterCapture() = 0;
};

// Keeps our tray icon out of a capture while `others` takes our windows away. The
// icon cannot leave the screen: a tray that lost it would close the gap, moving the
// icons beside it, and a tray with no room reserved at the screen's edge would leave
// it in the frame. So it shows a blank image for the capture's length, over which the
// tray's own ground shows, and the capture waits until that has been drawn: where the
// icon is our window, until the repaint watcher has seen its place drawn again (at most
// the settle time); where the tray host draws it, which nothing tells, for the host's
// redraw time. Either way it ends at most one settle time after the outermost capture
// began, `others`' wait included: they are given that deadline. Calls nest: a capture
// within one under way waits too.
class TrayIconCaptureHiding final : public CaptureWindowHiding {
public:
    using Icons = std::function<std::vector<CaptureTrayIcon *>()>;

    // A host hears of a new image at once and redraws within a frame or two of its
    // panel; twice that for a busy machine.
    static constexpr std::chrono::milliseconds trayHostRedrawTime{100};

    TrayIconCaptureHiding(std::shared_ptr<CaptureWindowHiding> others, Icons icons,
        std::shared_ptr<ScreenRepaintWatching> repaints, Duration settleTime = defaultSettleTime,
        Clock &clock = Clock::system());

    using CaptureWindowHiding::hideForCapture;
    QCoro::Task<void> hideForCapture(std::optional<Clock::Instant> deadline) override;
    void showAgain() override;
    std::optional<QRegion> notDrawnAgain() const override;
    QRegion windowsArea() const override;

private:
    std::shared_ptr<CaptureWindowHiding> m_others;
    Icons m_icons;
    std::shared_ptr<ScreenRepaintWatching> m_repaints;
    Duration m_settleTime;
    Clock &m_clock;
    int m_depth = 0;
    // Of the outermost capture.
    Clock::Instant m_deadline{};
    std::vector<CaptureTrayIcon *> m_blanked;
    CaptureRepaintWait m_wait;
};

} // namespace scryline
