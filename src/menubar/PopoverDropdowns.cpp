/*
 * Builds the contents of the popover's two dropdowns and runs the one that is open. The spec
 * builders turn the settings into rows, each carrying its own settings edit, and the placement is
 * plain arithmetic on the list's size. The controller keeps the open dropdown, the highlight, the
 * row count and the commit callback; toggle() fills them and keys or pointer move the highlight. A
 * commit closes the list first and then hands the index to the callback.
 */
#include "menubar/PopoverDropdowns.h"

#include "menubar/MenuBarPopoverState.h"
#include "model/Options.h"

#include <algorithm>

namespace scryline {

QPoint PopoverDropdownMetrics::placement(const QRect &trigger, int listHeight, const QSize &area)
{
    const int triggerBottom = trigger.y() + trigger.height();
    const int triggerRight = trigger.x() + trigger.width();
    // The inner max keeps the top inset when the area is too short for the list. With five rows
    // and two headers the list is 182 high: in an area 400 high, a trigger ending at 300 asks for
    // 304 and gets 210.
    const int y = std::min(triggerBottom + gap, std::max(edgeInset, area.height() - edgeInset - listHeight));
    const int x = std::min(std::max(edgeInset, triggerRight - width), std::max(edgeInset, area.width() - edgeInset - width));
    return {x, y};
}

int PopoverDropdownSpec::headerCount() const
{
    return int(std::count_if(items.begin(), items.end(), [](const PopoverDropdownItem &i) { return i.sectionHeader.has_value(); }));
}

int PopoverDropdownSpec::selectedIndex() const
{
    for (int i = 0; i < items.size(); ++i)
        if (items[i].isSelected)
            return i;
    return 0;
}

PopoverDropdownSpec presetDropdownSpec(const AppSettings &settings, const PopoverSettingsEdit &apply)
{
    PopoverDropdownSpec spec;
    spec.id = PopoverDropdownID::preset;
    spec.title = QStringLiteral("Preset");
    for (Preset preset : allCases<Preset>()) {
        // The row keeps its own copy of `apply`, so it can run long after this function has
        // returned.
        spec.items.append({QStringLiteral("menuBarPresetChoice_") + rawValue(preset),
            label(preset), label(preset), std::nullopt, settings.preset == preset,
            [apply, preset] { apply([preset](AppSettings &s) { s.preset = preset; }); }});
    }
    return spec;
}

PopoverDropdownSpec triggerDropdownSpec(const AppSettings &settings, const PopoverSettingsEdit &apply)
{
    PopoverDropdownSpec spec;
    spec.id = PopoverDropdownID::trigger;
    spec.title = QStringLiteral("Trigger");
    bool first = true;
    for (ScreenCorner corner : allCases<ScreenCorner>()) {
        // A corner counts as selected only in corner mode, so the stored corner is not marked
        // while the shortcut is the trigger.
        spec.items.append({QStringLiteral("menuBarTriggerCorner_") + rawValue(corner),
            label(corner), label(corner), first ? std::optional<QString>(QStringLiteral("Hot corner")) : std::nullopt,
            settings.activationMode == ActivationMode::corner && settings.corner == corner, [apply, corner] {
                apply([corner](AppSettings &s) {
                    s.activationMode = ActivationMode::corner;
                    s.corner = corner;
                });
            }});
        first = false;
    }
    // Choosing this row changes the mode alone; the stored corner stays for later.
    spec.items.append({QStringLiteral("menuBarTriggerHotKey"), MenuBarPopoverState::symbols(settings.hotKey),
        MenuBarPopoverState::spokenShortcut(settings.hotKey), QStringLiteral("Keyboard shortcut"),
        settings.activationMode == ActivationMode::hotkey,
        [apply] { apply([](AppSettings &s) { s.activationMode = ActivationMode::hotkey; }); }});
    return spec;
}

void PopoverDropdownController::setOpen(std::optional<PopoverDropdownID> open, bool animated)
{
    // Stored before the signal, because listeners may read animatesChange() while handling it, and
    // updated even when `open` stays the same.
    m_animated = animated;
    if (m_open == open)
        return;
    m_open = open;
    emit openChanged();
}

void PopoverDropdownController::setHighlighted(int index)
{
    if (m_highlighted == index)
        return;
    m_highlighted = index;
    emit highlightedChanged();
}

void PopoverDropdownController::toggle(const PopoverDropdownSpec &spec, std::function<void(int index)> commit)
{
    if (m_open == spec.id) {
        close();
        return;
    }
    m_itemCount = int(spec.items.size());
    m_commit = std::move(commit);
    // Set before opening, so openChanged finds the right row highlighted. The inner max keeps the
    // clamp's bounds in order for an empty list.
    setHighlighted(std::clamp(spec.selectedIndex(), 0, std::max(0, m_itemCount - 1)));
    setOpen(spec.id, true);
}

void PopoverDropdownController::close()
{
    if (!m_open)
        return;
    setOpen(std::nullopt, true);
    m_itemCount = 0;
    m_commit = nullptr;
}

void PopoverDropdownController::closeImmediately()
{
    m_itemCount = 0;
    m_commit = nullptr;
    setHighlighted(0);
    setOpen(std::nullopt, false);
}

void PopoverDropdownController::highlight(int index)
{
    if (!m_open || index < 0 || index >= m_itemCount || index == m_highlighted)
        return;
    setHighlighted(index);
}

void PopoverDropdownController::move(int delta)
{
    if (m_itemCount <= 0)
        return;
    // The added count makes a negative remainder wrap: with 4 items, up from 0 gives -1, then 3;
    // down from 3 gives 0.
    setHighlighted(((m_highlighted + delta) % m_itemCount + m_itemCount) % m_itemCount);
}

void PopoverDropdownController::commitHighlighted()
{
    // Copied first, since close() clears the callback and the row count.
    const std::function<void(int)> commit = m_commit;
    const int index = m_highlighted;
    // A list without items has nothing to apply: its highlight names no item.
    const bool inList = index >= 0 && index < m_itemCount;
    close();
    if (commit && inList)
        commit(index);
}

bool PopoverDropdownController::handleKey(int key)
{
    if (!m_open)
        return false;
    switch (key) {
    case Qt::Key_Escape:
        close();
        return true;
    case Qt::Key_Down:
        move(1);
        return true;
    case Qt::Key_Up:
        move(-1);
        return true;
    case Qt::Key_Home:
        highlight(0);
        return true;
    case Qt::Key_End:
        // An empty list gives -1 here, which highlight() ignores.
        highlight(m_itemCount - 1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        commitHighlighted();
        return true;
    default:
        return false;
    }
}

} // namespace scryline
