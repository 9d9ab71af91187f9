#pragma once

#include "base/Clock.h"
#include "capture/CaptureWindowHiding.h"

#include <QPointer>
#include <QWindow>

#include <chrono>
#include <memory>
#include <vector>

namespace scryline {

// Hides every visible top-level window of this process, except those that bypass
// the window manager (the tray icon embedded in the desktop's panel), waits until
// the server has unmapped them and the desktop had a moment to repaint what they
// covered, and shows them again afterwards. A window closed or deleted meanwhile
// stays away.
class VisibleWindowHider final : public CaptureWindowHiding {
public:
    explicit VisibleWindowHider(Duration settleTime = defaultSettleTime, Clock &clock = Clock::system());

    // The process's hider: overlapping captures share its nesting.
    static std::shared_ptr<VisibleWindowHider> shared();

    QCoro::Task<void> hideForCapture() override;
    void showAgain() override;

private:
    Duration m_settleTime;
    Clock &m_clock;
    int m_depth = 0;
    std::vector<QPointer<QWindow>> m_hidden;
};

} // namespace scryline
