/*
 * Keeps the record of windows out of sight as a list of entries, each with two serials, one for a
 * capture and one for a leaving, where 0 means not held for that reason. hold() and letGo() do the
 * work for both reasons, the public methods only choosing which serial they act on. An entry lasts
 * until both serials are 0, and is then handed to the caller, which has to bring the window back:
 * no request to the server is made here. Pointers given out point into the list, so adding or
 * removing an entry may invalidate them.
 */
#include "platform/X11WindowsOutOfSight.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace scryline {

std::vector<X11OutOfSight>::iterator X11WindowsOutOfSight::entryOf(const QWindow *window)
{
    // An entry's pointer turns null once its window is deleted; without this check a null `window`
    // would match such an entry.
    if (!window)
        return m_windows.end();
    return std::ranges::find_if(m_windows, [window](const X11OutOfSight &each) { return each.window == window; });
}

std::vector<X11OutOfSight>::const_iterator X11WindowsOutOfSight::entryOf(const QWindow *window) const
{
    if (!window)
        return m_windows.end();
    return std::ranges::find_if(m_windows, [window](const X11OutOfSight &each) { return each.window == window; });
}

std::pair<X11OutOfSight *, bool> X11WindowsOutOfSight::hold(Reason reason, X11OutOfSight outOfSight)
{
    // One counter serves both reasons and starts from 1, so 0 stays free. Taking a window away
    // again for the same reason replaces its serial: after 1 gives way to 3, a late call with 1
    // finds nothing.
    const quint64 serial = ++m_serial;
    if (const auto held = entryOf(outOfSight.window); held != m_windows.end()) {
        (*held).*reason = serial;
        return {&*held, true};
    }
    // Serials that came with the argument are dropped, so a new entry is held for `reason` alone.
    outOfSight.capture = 0;
    outOfSight.leaving = 0;
    outOfSight.*reason = serial;
    m_windows.push_back(std::move(outOfSight));
    return {&m_windows.back(), false};
}

X11OutOfSight *X11WindowsOutOfSight::heldBy(Reason reason, quint64 serial)
{
    // 0 is stored in entries held only for the other reason, and a search for it would find one of
    // them.
    if (serial == 0)
        return nullptr;
    const auto found = std::ranges::find(m_windows, serial, reason);
    return found == m_windows.end() ? nullptr : &*found;
}

std::optional<X11OutOfSight> X11WindowsOutOfSight::letGo(Reason reason, quint64 serial)
{
    X11OutOfSight *held = heldBy(reason, serial);
    if (!held)
        return std::nullopt;
    (*held).*reason = 0;
    // With capture 1 and leaving 2, letting go of 1 returns none and keeps the entry; letting go
    // of 2 then returns it.
    if (held->capture != 0 || held->leaving != 0)
        return std::nullopt;
    const auto found = m_windows.begin() + (held - m_windows.data());
    X11OutOfSight released = std::move(*found);
    m_windows.erase(found);
    return released;
}

quint64 X11WindowsOutOfSight::takeForCapture(X11OutOfSight outOfSight)
{
    // A window already out of sight keeps what brings it back from before.
    return hold(&X11OutOfSight::capture, std::move(outOfSight)).first->capture;
}

X11OutOfSight *X11WindowsOutOfSight::takenByCapture(quint64 serial)
{
    return heldBy(&X11OutOfSight::capture, serial);
}

std::vector<X11OutOfSight> X11WindowsOutOfSight::takenByCapture() const
{
    std::vector<X11OutOfSight> taken;
    std::ranges::copy_if(m_windows, std::back_inserter(taken), [](const X11OutOfSight &each) { return each.capture != 0; });
    return taken;
}

std::optional<X11OutOfSight> X11WindowsOutOfSight::bringBackFromCapture(quint64 serial)
{
    return letGo(&X11OutOfSight::capture, serial);
}

std::vector<X11OutOfSight> X11WindowsOutOfSight::captureOver()
{
    std::vector<X11OutOfSight> released;
    for (X11OutOfSight &each : m_windows) {
        if (each.capture == 0)
            continue;
        each.capture = 0;
        // An entry that is also leaving stays in the list with its leaving serial unchanged, so
        // that endLeaving() still finds it.
        if (each.leaving == 0)
            released.push_back(std::move(each));
    }
    // Moving an entry out copies its plain serials, so those released above still read 0 for both
    // and are removed here, after the loop over the list is done.
    std::erase_if(m_windows, [](const X11OutOfSight &each) { return each.capture == 0 && each.leaving == 0; });
    return released;
}

quint64 X11WindowsOutOfSight::beginLeaving(X11OutOfSight outOfSight)
{
    // Read before the move below, as hold() does not keep the argument when the window already has
    // an entry.
    const X11LeavingKind kind = outOfSight.leavingKind;
    const xcb_window_t shaped = outOfSight.shaped;
    const auto [held, already] = hold(&X11OutOfSight::leaving, std::move(outOfSight));
    if (already) {
        // Taken away by a capture, it is out of sight as the leaving wants it: it comes
        // back as it stood before the capture, should it stay.
        held->leavingKind = kind;
        // A capture may have recorded no shaped window; filling it in lets leavesInPlace() hold
        // for this leaving. One already recorded stays, along with its opacity.
        if (held->shaped == XCB_NONE)
            held->shaped = shaped;
    }
    return held->leaving;
}

X11OutOfSight *X11WindowsOutOfSight::leaving(quint64 serial)
{
    return heldBy(&X11OutOfSight::leaving, serial);
}

std::optional<X11OutOfSight> X11WindowsOutOfSight::endLeaving(quint64 serial)
{
    return letGo(&X11OutOfSight::leaving, serial);
}

std::optional<quint64> X11WindowsOutOfSight::leavingOf(const QWindow *window) const
{
    const auto found = entryOf(window);
    if (found == m_windows.end() || found->leaving == 0)
        return std::nullopt;
    return found->leaving;
}

void X11WindowsOutOfSight::endWithdrawals()
{
    // The serials are gathered first because endLeaving() may erase entries, which would upset a
    // loop over the list.
    std::vector<quint64> withdrawals;
    for (const X11OutOfSight &each : m_windows) {
        if (each.leaving != 0 && each.leavingKind == X11LeavingKind::withdrawal)
            withdrawals.push_back(each.leaving);
    }
    for (const quint64 serial : withdrawals)
        endLeaving(serial);
}

bool X11WindowsOutOfSight::isOutOfSight(const QWindow *window) const
{
    // An entry is enough, since none stays in the list once both of its serials are 0.
    return entryOf(window) != m_windows.end();
}

bool X11WindowsOutOfSight::isLeaving(const QWindow *window) const
{
    return leavingOf(window).has_value();
}

bool X11WindowsOutOfSight::isWithdrawn(const QWindow *window) const
{
    const auto found = entryOf(window);
    // The kind keeps its last value after a leaving ends under a capture, so it counts only while
    // the leaving serial is set.
    return found != m_windows.end() && found->leaving != 0 && found->leavingKind == X11LeavingKind::withdrawal;
}

bool X11WindowsOutOfSight::isTakenByCapture(const QWindow *window) const
{
    const auto found = entryOf(window);
    return found != m_windows.end() && found->capture != 0;
}

bool X11WindowsOutOfSight::leavesInPlace(const QWindow *window) const
{
    const auto found = entryOf(window);
    // False for a window that only a capture holds, even if its frame is shaped to nothing.
    return found != m_windows.end() && found->leavesInPlace();
}

} // namespace scryline
