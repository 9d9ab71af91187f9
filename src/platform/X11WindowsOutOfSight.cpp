#include "platform/X11WindowsOutOfSight.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace scryline {

quint64 X11WindowsOutOfSight::hold(X11OutOfSight outOfSight)
{
    outOfSight.serial = ++m_serial;
    m_windows.push_back(std::move(outOfSight));
    return m_serial;
}

X11OutOfSight *X11WindowsOutOfSight::find(quint64 serial)
{
    const auto found = std::ranges::find(m_windows, serial, &X11OutOfSight::serial);
    return found == m_windows.end() ? nullptr : &*found;
}

std::optional<X11OutOfSight> X11WindowsOutOfSight::release(quint64 serial)
{
    const auto found = std::ranges::find(m_windows, serial, &X11OutOfSight::serial);
    if (found == m_windows.end())
        return std::nullopt;
    X11OutOfSight released = std::move(*found);
    m_windows.erase(found);
    return released;
}

std::optional<X11OutOfSight> X11WindowsOutOfSight::releaseLeaving(const QWindow *window)
{
    const auto found = std::ranges::find_if(m_windows, [window](const X11OutOfSight &each) {
        return each.taker == X11OutOfSight::Taker::leaving && each.window == window;
    });
    if (!window || found == m_windows.end())
        return std::nullopt;
    return release(found->serial);
}

std::vector<X11OutOfSight> X11WindowsOutOfSight::takenByCapture() const
{
    std::vector<X11OutOfSight> taken;
    std::ranges::copy_if(m_windows, std::back_inserter(taken),
        [](const X11OutOfSight &each) { return each.taker == X11OutOfSight::Taker::capture; });
    return taken;
}

std::vector<X11OutOfSight> X11WindowsOutOfSight::releaseTakenByCapture()
{
    std::vector<X11OutOfSight> taken = takenByCapture();
    std::erase_if(m_windows, [](const X11OutOfSight &each) { return each.taker == X11OutOfSight::Taker::capture; });
    return taken;
}

bool X11WindowsOutOfSight::isLeaving(const QWindow *window) const
{
    return window && std::ranges::any_of(m_windows, [window](const X11OutOfSight &each) {
        return each.taker == X11OutOfSight::Taker::leaving && each.window == window;
    });
}

bool X11WindowsOutOfSight::leavesInPlace(const QWindow *window) const
{
    return window && std::ranges::any_of(m_windows, [window](const X11OutOfSight &each) {
        return each.taker == X11OutOfSight::Taker::leaving && each.shaped != XCB_NONE && each.window == window;
    });
}

} // namespace scryline
