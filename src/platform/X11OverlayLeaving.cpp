/*
 * Passes an overlay's departure on to the window-leaving member, handing over both callbacks and
 * returning its answer unchanged.
 */
#include "platform/X11OverlayLeaving.h"

#include <utility>

namespace scryline {

X11OverlayLeaving::X11OverlayLeaving(std::shared_ptr<VisibleWindowHider> windows)
    : m_leaving(std::move(windows), nullptr)
{
}

bool X11OverlayLeaving::leave(QWindow &window, std::function<void()> afterMove, std::function<void()> goes)
{
    return m_leaving.leaveForGood(window, std::move(afterMove), std::move(goes));
}

} // namespace scryline
