/*
 * Checks the dropdown logic without any widgets: which items the specs list, where a list is
 * placed, and how the controller handles toggling and keys. A spec is a snapshot of the settings,
 * and its items write back through the edit callback they were built with. The controller takes a
 * spec and a commit callback, keeps the open list and its highlight, and hands the highlighted
 * index to the callback when a key chooses it.
 */
#include "menubar/PopoverDropdowns.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace scryline;

namespace {

// Records the edits the dropdowns ask for, applied to `settings`.
struct EditLog {
    AppSettings settings = AppSettings::defaults();
    int writes = 0;
    // The returned callback captures `this`, so the log must stay in place and outlive every spec
    // built with it.
    PopoverSettingsEdit apply()
    {
        return [this](const std::function<void(AppSettings &)> &edit) {
            ++writes;
            edit(settings);
        };
    }
};

// Writes each item as one string: its id, "*" if selected, and the header in brackets if it starts
// a section, as in "menuBarTriggerHotKey* [Keyboard shortcut]". One list comparison then covers
// order, selection and headers.
QStringList ids(const PopoverDropdownSpec &spec)
{
    QStringList result;
    for (const PopoverDropdownItem &item : spec.items)
        result << item.id + (item.isSelected ? QStringLiteral("*") : QString())
                + (item.sectionHeader ? QStringLiteral(" [") + *item.sectionHeader + QStringLiteral("]") : QString());
    return result;
}

TEST(PopoverDropdownSpecs, PresetAndTriggerItems)
{
    EditLog log;
    log.settings.preset = Preset::custom;
    log.settings.activationMode = ActivationMode::corner;
    log.settings.corner = ScreenCorner::topRight;
    // The shortcut is set although the mode is corner: its row must still show it, and choosing a
    // corner must not clear it.
    log.settings.hotKey = HotKey{.command = true, .option = false, .control = false, .shift = true, .key = "k"};

    const PopoverDropdownSpec preset = presetDropdownSpec(log.settings, log.apply());
    EXPECT_EQ(preset.title, "Preset");
    EXPECT_EQ(ids(preset), (QStringList{"menuBarPresetChoice_mcq", "menuBarPresetChoice_summary",
                               "menuBarPresetChoice_custom*", "menuBarPresetChoice_leetcode"}));
    EXPECT_EQ(preset.items[0].title, "Multiple Choice");
    EXPECT_EQ(preset.selectedIndex(), 2);
    EXPECT_EQ(preset.listHeight(), 116);

    const PopoverDropdownSpec trigger = triggerDropdownSpec(log.settings, log.apply());
    EXPECT_EQ(trigger.title, "Trigger");
    EXPECT_EQ(ids(trigger), (QStringList{"menuBarTriggerCorner_topLeft [Hot corner]", "menuBarTriggerCorner_topRight*",
                                "menuBarTriggerCorner_bottomLeft", "menuBarTriggerCorner_bottomRight",
                                "menuBarTriggerHotKey [Keyboard shortcut]"}));
    // The command flag is shown as Super, after Shift, and the key in upper case, while the
    // setting itself keeps "k".
    EXPECT_EQ(trigger.items[4].title, "Shift+Super+K");
    EXPECT_EQ(trigger.items[4].spokenTitle, "Shift Super K");
    EXPECT_EQ(trigger.headerCount(), 2);
    // One more row and two headers than the preset list make this 66 taller than its 116.
    EXPECT_EQ(trigger.listHeight(), 182);

    // Choosing the shortcut keeps the corner; choosing a corner keeps the shortcut.
    trigger.items[4].apply();
    EXPECT_EQ(log.settings.activationMode, ActivationMode::hotkey);
    EXPECT_EQ(log.settings.corner, ScreenCorner::topRight);
    // The spec has to be built again to show the new checkmark; `trigger` still holds the
    // selection from before the edit, though its items go on working.
    EXPECT_EQ(ids(triggerDropdownSpec(log.settings, log.apply())).last(), "menuBarTriggerHotKey* [Keyboard shortcut]");
    trigger.items[2].apply();
    EXPECT_EQ(log.settings.activationMode, ActivationMode::corner);
    EXPECT_EQ(log.settings.corner, ScreenCorner::bottomLeft);
    EXPECT_EQ(log.settings.hotKey.key, "k");
    preset.items[3].apply();
    EXPECT_EQ(log.settings.preset, Preset::leetCode);
    // Three choices, one write each: mode and corner are changed in a single edit.
    EXPECT_EQ(log.writes, 3);
}

TEST(PopoverDropdownMetrics, PlacementUnderTheTriggerAndClamped)
{
    struct Case {
        const char *name;
        QRect trigger;
        int listHeight;
        QSize area;
        QPoint expected;
    };
    // The list is 172 wide, starts 4 below the trigger and keeps 8 from the area's edges. First
    // case: x = 200 + 94 - 172 = 122, y = 100 + 20 + 4 = 124. Second: y would be 204, but 300 - 8
    // - 182 = 110 is the lowest that fits. Third: that limit is 300 - 8 - 400 = -108, so the top
    // inset of 8 wins. The right-edge case would give x = 158 and is held at 320 - 8 - 172 = 140.
    const Case cases[] = {
        {"under the trigger, right edges lined up", QRect(200, 100, 94, 20), 116, {320, 400}, {122, 124}},
        {"pulled up to keep clear of the bottom", QRect(200, 180, 94, 20), 182, {320, 300}, {122, 110}},
        {"never above the top inset", QRect(200, 180, 94, 20), 400, {320, 300}, {122, 8}},
        {"kept inside the right edge", QRect(250, 10, 80, 20), 116, {320, 400}, {140, 34}},
        {"kept inside the left edge", QRect(0, 10, 60, 20), 116, {320, 400}, {8, 34}},
        {"left inset wins in a narrow area", QRect(0, 10, 60, 20), 116, {100, 400}, {8, 34}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PopoverDropdownMetrics::placement(c.trigger, c.listHeight, c.area), c.expected) << c.name;
}

// Makes a list whose items are named by their index and do nothing when applied, so the tests see
// choices only through the commit callback. With 0 items the selected index matches nothing.
PopoverDropdownSpec specOf(PopoverDropdownID id, int items, int selected)
{
    PopoverDropdownSpec spec;
    spec.id = id;
    for (int i = 0; i < items; ++i)
        spec.items.append({QString::number(i), QString::number(i), QString::number(i), std::nullopt, i == selected, [] {}});
    return spec;
}

TEST(PopoverDropdownController, KeysWhileAListIsOpen)
{
    PopoverDropdownController dropdowns;
    std::vector<int> committed;
    const auto commit = [&committed](int index) { committed.push_back(index); };

    // Nothing open: no key is taken.
    for (int key : {Qt::Key_Escape, Qt::Key_Space, Qt::Key_Return, Qt::Key_Down, Qt::Key_Up, Qt::Key_Home})
        EXPECT_FALSE(dropdowns.handleKey(key)) << key;

    dropdowns.toggle(specOf(PopoverDropdownID::preset, 4, 2), commit);
    EXPECT_EQ(dropdowns.open(), PopoverDropdownID::preset);
    EXPECT_EQ(dropdowns.highlighted(), 2);
    struct Step {
        int key;
        bool taken;
        int highlighted;
    };
    // One continuous walk over four rows, starting from 2: each step begins where the last one
    // ended. Down wraps from 3 to 0 and Up from 0 to 3; keys that are not taken leave the
    // highlight alone.
    const Step steps[] = {
        {Qt::Key_Down, true, 3}, {Qt::Key_Down, true, 0}, {Qt::Key_Down, true, 1}, {Qt::Key_Up, true, 0},
        {Qt::Key_Up, true, 3}, {Qt::Key_Home, true, 0}, {Qt::Key_End, true, 3}, {Qt::Key_Tab, false, 3},
        {Qt::Key_PageDown, false, 3}, {Qt::Key_A, false, 3},
    };
    for (const Step &s : steps) {
        EXPECT_EQ(dropdowns.handleKey(s.key), s.taken) << s.key;
        EXPECT_EQ(dropdowns.highlighted(), s.highlighted) << s.key;
    }
    // The first round switches over from the preset list, which is still open; the later ones open
    // from closed. End moves the highlight from 1 to 4 first, so a commit of the initially
    // selected row would show.
    for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        dropdowns.toggle(specOf(PopoverDropdownID::trigger, 5, 1), commit);
        EXPECT_TRUE(dropdowns.handleKey(Qt::Key_End));
        EXPECT_TRUE(dropdowns.handleKey(key));
        EXPECT_EQ(dropdowns.open(), std::nullopt);
        EXPECT_EQ(committed.back(), 4);
        EXPECT_EQ(dropdowns.highlighted(), 4) << "close() keeps the highlight";
    }
    // Escape closes the list only.
    dropdowns.toggle(specOf(PopoverDropdownID::preset, 4, 0), commit);
    EXPECT_TRUE(dropdowns.handleKey(Qt::Key_Escape));
    EXPECT_EQ(dropdowns.open(), std::nullopt);
    EXPECT_FALSE(dropdowns.handleKey(Qt::Key_Escape));
    // One commit for each of the three choosing keys; neither switching lists nor Escape adds any.
    EXPECT_EQ(committed.size(), 3u);
}

TEST(PopoverDropdownController, TogglingHighlightingAndResetting)
{
    PopoverDropdownController dropdowns;
    QSignalSpy opened(&dropdowns, &PopoverDropdownController::openChanged);
    int commits = 0;
    const auto commit = [&commits](int) { ++commits; };

    dropdowns.toggle(specOf(PopoverDropdownID::preset, 4, 1), commit);
    // The other trigger switches straight over, with its own highlight.
    dropdowns.toggle(specOf(PopoverDropdownID::trigger, 5, 3), commit);
    EXPECT_EQ(dropdowns.open(), PopoverDropdownID::trigger);
    EXPECT_EQ(dropdowns.highlighted(), 3);
    // Switching over is announced once, not as a close followed by an open.
    EXPECT_EQ(opened.count(), 2);
    // Out-of-range and repeated highlights change nothing.
    for (int index : {3, -1, 5})
        dropdowns.highlight(index);
    // 3 is the current row; -1 and 5 lie just outside the valid 0 to 4.
    EXPECT_EQ(dropdowns.highlighted(), 3);
    dropdowns.highlight(4);
    EXPECT_EQ(dropdowns.highlighted(), 4);
    // Its own trigger closes it, animated; closeImmediately resets without animation.
    dropdowns.toggle(specOf(PopoverDropdownID::trigger, 5, 3), commit);
    EXPECT_EQ(dropdowns.open(), std::nullopt);
    EXPECT_TRUE(dropdowns.animatesChange());
    dropdowns.highlight(1);
    EXPECT_EQ(dropdowns.highlighted(), 4) << "no highlight while closed";
    // Opens on row 2 so that the reset to 0 can be seen. A normal close would keep the highlight.
    dropdowns.toggle(specOf(PopoverDropdownID::preset, 4, 2), commit);
    dropdowns.closeImmediately();
    EXPECT_EQ(dropdowns.open(), std::nullopt);
    EXPECT_EQ(dropdowns.highlighted(), 0);
    EXPECT_FALSE(dropdowns.animatesChange());

    // A list without items: nothing moves, Return closes and applies nothing.
    dropdowns.toggle(specOf(PopoverDropdownID::preset, 0, 0), [&commits](int) { ++commits; });
    EXPECT_EQ(dropdowns.highlighted(), 0);
    // The key is taken because a list is open, even though there is no row to move to.
    EXPECT_TRUE(dropdowns.handleKey(Qt::Key_Down));
    EXPECT_EQ(dropdowns.highlighted(), 0);
    EXPECT_TRUE(dropdowns.handleKey(Qt::Key_Return));
    EXPECT_EQ(dropdowns.open(), std::nullopt);
    // Covers the whole case: toggling, switching and both ways of closing commit nothing either.
    EXPECT_EQ(commits, 0);
}

} // namespace
