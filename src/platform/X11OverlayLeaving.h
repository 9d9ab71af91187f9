#pragma once

#include "overlay/OverlayLeaving.h"
#include "platform/VisibleWindowHider.h"
#include "platform/X11WindowLeaving.h"

#include <memory>

namespace scryline {

// Closed overlays leave the screen through the leaving of our windows
// (X11WindowLeaving::leaveForGood()): held among `windows`' windows out of sight as
// leaving, as every other window of ours on its way off the screen, and their place
// followed among its departures, which every capture waits for. Without `windows`,
// nothing is followed: a closed overlay is hidden at once. Main thread.
class X11OverlayLeaving final : public OverlayLeaving {
public:
    explicit X11OverlayLeaving(std::shared_ptr<VisibleWindowHider> windows = VisibleWindowHider::shared());

    bool leave(QWindow &window, std::function<void()> afterMove, std::function<void()> goes) override;

private:
    // Used through leaveForGood() alone, which needs no repaint watcher of its own.
    X11WindowLeaving m_leaving;
};

} // namespace scryline
