#pragma once

#include <qcoro/qcorotask.h>

#include <chrono>

namespace scryline {

// X11 cannot leave one client's windows out of a grab, so Scryline's own windows
// leave the screen for its length.
class CaptureWindowHiding {
public:
    // The longest the desktop is given to repaint what hidden windows covered:
    // enough for an application below that is slow to paint, short enough not to be
    // felt.
    static constexpr std::chrono::milliseconds defaultSettleTime{50};

    virtual ~CaptureWindowHiding() = default;

    // Takes the windows off the screen and returns once a grab no longer sees them.
    // Calls may nest (captures may overlap); each is balanced by one showAgain().
    // Main thread.
    virtual QCoro::Task<void> hideForCapture() = 0;
    // Brings back what the outermost hideForCapture() took away. Main thread.
    virtual void showAgain() = 0;
};

} // namespace scryline
