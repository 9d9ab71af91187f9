#pragma once

#include "base/Clock.h"

#include <qcoro/qcorotask.h>

#include <QPoint>
#include <QRegion>
#include <QSize>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

namespace scryline {

// X11 cannot leave one client's windows out of a grab, so Scryline's own windows
// leave the screen for its length.
class CaptureWindowHiding {
public:
    // The longest the desktop is given to repaint what hidden windows covered. The wait
    // ends as soon as the programs below have drawn it, so this is paid only when one
    // never does: long enough for a program that repaints 150 ms after it is uncovered,
    // with as much again for a busy machine, short enough to be felt as a moment.
    static constexpr std::chrono::milliseconds defaultSettleTime{300};

    virtual ~CaptureWindowHiding() = default;

    // Where a window of `size` (logical pixels) stands beyond the screen's top-left
    // corner, clear of every monitor, a compositor's shadow around it included. A
    // window moved there leaves the screen without the fading a compositing manager
    // may give one that is unmapped.
    static QPoint awayFromTheScreen(QSize size)
    {
        constexpr int shadowRoom = 256;
        return {-(size.width() + shadowRoom), -(size.height() + shadowRoom)};
    }

    // Takes the windows off the screen and returns once a grab no longer sees them,
    // at most one settle time from now. Calls may nest (captures may overlap); each is
    // balanced by one showAgain(), and a nested call too returns only once what the
    // outer one took away is drawn again, or the outer one's bound is reached.
    // Main thread.
    QCoro::Task<void> hideForCapture() { return hideForCapture(std::nullopt); }
    // The same for one part of a capture whose other parts went first: it returns at
    // `deadline` (of the clock all parts share) at the latest, the instant the first
    // part's bound ends, so that every part ends one bound from the outermost
    // capture's start whatever the earlier parts' round trips took. None: this is the
    // first part, and the bound counts from now. Main thread.
    virtual QCoro::Task<void> hideForCapture(std::optional<Clock::Instant> deadline) = 0;
    // Brings back what the outermost hideForCapture() took away. Main thread.
    virtual void showAgain() = 0;
    // Asked between hideForCapture() and showAgain(): none when what the windows
    // covered has been drawn again (or nothing could be followed); otherwise the wait
    // ran out at the settle time, and this is where (device pixels of the root) what
    // they covered is still not drawn anew, that is where they may still show.
    // Main thread.
    virtual std::optional<QRegion> notDrawnAgain() const { return std::nullopt; }
    // Asked between hideForCapture() and showAgain(): where (device pixels of the
    // root) the windows stood when the outermost call took them away, as far as their
    // drawing is followed: what a frame shows there may be left of them, never
    // certainly the page's own. Main thread.
    virtual QRegion windowsArea() const { return {}; }
};

// Keeps Scryline's windows off the screen from its making until release() (or its
// end), for the captures to come, which nest in it: whatever is shown meanwhile
// appears only then. Main thread.
class CaptureWindowsAway {
public:
    explicit CaptureWindowsAway(std::shared_ptr<CaptureWindowHiding> windows) : m_windows(std::move(windows))
    {
        // Not awaited: a capture's own hiding waits for the screen.
        QCoro::Task<void> hiding = m_windows->hideForCapture();
        static_cast<void>(hiding);
    }
    ~CaptureWindowsAway() { release(); }
    CaptureWindowsAway(CaptureWindowsAway &&other) noexcept = default;
    CaptureWindowsAway &operator=(CaptureWindowsAway &&other) = delete;
    CaptureWindowsAway(const CaptureWindowsAway &) = delete;
    CaptureWindowsAway &operator=(const CaptureWindowsAway &) = delete;

    // Once; later calls do nothing.
    void release()
    {
        if (const std::shared_ptr<CaptureWindowHiding> windows = std::exchange(m_windows, nullptr))
            windows->showAgain();
    }

private:
    std::shared_ptr<CaptureWindowHiding> m_windows;
};

} // namespace scryline
