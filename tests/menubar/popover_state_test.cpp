/*
 * Builds the popover's text state from settings, an optional last analysis and a given current
 * time, and compares the strings and flags that come out. No widget, model or running clock takes
 * part: the time is an argument, so an age is fixed by two timestamps. The cases go from the dwell
 * text inside the trigger summary, through the wording of ages, to a whole state and its equality.
 */
#include "menubar/MenuBarPopoverState.h"
#include "ui/kit/DwellText.h"

#include <gtest/gtest.h>

#include <limits>

using namespace scryline;

namespace {

TEST(MenuBarPopoverState, DwellReadsAsInTheCapturePane)
{
    // 0.15 is stored just under a half: both places show it rounded down.
    for (double seconds : {0.15, 0.4, 1.25, 2.0})
        EXPECT_EQ(MenuBarPopoverState::dwellText(seconds), dwellText(seconds)) << seconds;
    AppSettings settings;
    settings.activationMode = ActivationMode::corner;
    settings.corner = ScreenCorner::topRight;
    // With no analysis there is no age to work out, so an invalid QDateTime will do as the current
    // time.
    settings.dwellSeconds = 0.15;
    EXPECT_EQ(MenuBarPopoverState(settings, std::nullopt, QDateTime()).triggerSummary,
              QString::fromUtf8("Top Right \u00B7 0.1s"));
}

// Settings load as stored, so a hand-edited file can hold any dwell: the summary
// reads the time the hot corner waits, the stored one unless it means no time.
TEST(MenuBarPopoverState, ADwellOutOfTheSlidersRangeReadsAsWaited)
{
    const double infinity = std::numeric_limits<double>::infinity();
    // The longest wait shown equals 2^63 - 1 nanoseconds, 9223372036.854... seconds, at one
    // decimal. NaN compares false with any limit, so clamping to a range does not settle it and it
    // has a result of its own.
    const struct {
        double stored;
        QString shown;
    } cases[] = {
        {5.0, QStringLiteral("5.0s")},
        // Past the longest wait the clock can time, as an infinite one: that wait.
        {1e300, QStringLiteral("9223372036.9s")},
        {infinity, QStringLiteral("9223372036.9s")},
        {-1.0, QStringLiteral("0.0s")},
        {-infinity, QStringLiteral("0.0s")},
        {std::numeric_limits<double>::quiet_NaN(), QStringLiteral("0.4s")}, // the default
    };
    for (const auto &c : cases) {
        AppSettings settings;
        settings.dwellSeconds = c.stored;
        EXPECT_EQ(MenuBarPopoverState(settings, std::nullopt, QDateTime()).triggerSummary,
            QStringLiteral("Bottom Right \u00B7 ") + c.shown)
            << c.stored;
    }
}

TEST(MenuBarPopoverState, AgeThresholds)
{
    // A fixed UTC start keeps the sums free of the local time zone and daylight saving.
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    struct Case {
        qint64 milliseconds;
        const char *text;
    };
    // Whole units are cut down, not rounded: 119 s is still 1 min, 120 s is 2 mins. A result
    // stamped later than now reads as new. 1000LL makes the last product 64-bit, as 86,400,000,000
    // would overflow an int.
    const Case cases[] = {
        {-5000, "Just now"}, {0, "Just now"}, {59'900, "Just now"}, {60'000, "1 min ago"}, {119'000, "1 min ago"},
        {120'000, "2 mins ago"}, {3'599'000, "59 mins ago"}, {3'600'000, "1 hour ago"}, {7'200'000, "2 hours ago"},
        {86'399'000, "23 hours ago"}, {86'400'000, "1 day ago"}, {172'800'000, "2 days ago"},
        {1000LL * 86'400'000, "1000 days ago"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MenuBarPopoverState::age(start, start.addMSecs(c.milliseconds)), QString::fromLatin1(c.text))
            << c.milliseconds;
}

TEST(MenuBarPopoverState, BuiltFromSettingsAndTheLastAnalysis)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    AppSettings settings = AppSettings::defaults();
    settings.configured = true;
    settings.activationMode = ActivationMode::hotkey;
    // The summary has its own order, not that of these fields: control, option, shift and command
    // come out as Ctrl, Alt, Shift and Super, then the key in upper case.
    settings.hotKey = HotKey{.command = true, .option = true, .control = true, .shift = true, .key = "a"};
    settings.preset = Preset::mcq;
    settings.analysisMode = AnalysisMode::hyperAccurate;

    const MenuBarPopoverState shortcut(settings, std::nullopt, now);
    EXPECT_EQ(shortcut.presetName, "Multiple Choice");
    EXPECT_EQ(shortcut.modeName, "Hyper Accurate");
    EXPECT_EQ(shortcut.triggerSummary, "Ctrl+Alt+Shift+Super+A");
    EXPECT_EQ(shortcut.shortcutSymbols, shortcut.triggerSummary);
    EXPECT_TRUE(shortcut.analyzeEnabled);
    EXPECT_EQ(shortcut.pauseTitle, "Pause");
    EXPECT_EQ(shortcut.lastResult, std::nullopt);

    settings.activationMode = ActivationMode::corner;
    settings.corner = ScreenCorner::bottomLeft;
    settings.dwellSeconds = 1.5;
    settings.paused = true;
    LastAnalysis analysis;
    analysis.text = QStringLiteral("Answer: B");
    analysis.completedAt = now.addSecs(-300);
    const MenuBarPopoverState corner(settings, analysis, now);
    EXPECT_EQ(corner.triggerSummary, QString::fromUtf8("Bottom Left \u00B7 1.5s"));
    EXPECT_EQ(corner.shortcutSymbols, std::nullopt);
    EXPECT_FALSE(corner.analyzeEnabled);
    EXPECT_EQ(corner.pauseTitle, "Resume");
    ASSERT_TRUE(corner.lastResult);
    EXPECT_EQ(corner.lastResult->text, "Answer: B");
    EXPECT_EQ(corner.lastResult->age, "5 mins ago");
    EXPECT_EQ(corner.lastResult->eyebrow, QString::fromUtf8("LAST RESULT \u00B7 5 MINS AGO"));

    // Analysis needs both set-up and no pause; missing set-up alone leaves the pause title as it
    // was.
    settings.paused = false;
    settings.configured = false;
    EXPECT_FALSE(MenuBarPopoverState(settings, analysis, now).analyzeEnabled);
    EXPECT_EQ(MenuBarPopoverState(settings, analysis, now).pauseTitle, "Pause");

    analysis.completedAt = now.addSecs(30);
    EXPECT_EQ(MenuBarPopoverState(settings, analysis, now).lastResult->eyebrow,
        QString::fromUtf8("LAST RESULT \u00B7 JUST NOW"));

    // Equal inputs, equal states; a clock that moves the age on, a different one.
    analysis.completedAt = now.addSecs(-119);
    // 119 s reads 1 min ago; one second more gives 120 s and 2 mins ago, which is enough to make
    // the states differ.
    EXPECT_EQ(MenuBarPopoverState(settings, analysis, now), MenuBarPopoverState(settings, analysis, now));
    EXPECT_NE(MenuBarPopoverState(settings, analysis, now), MenuBarPopoverState(settings, analysis, now.addSecs(1)));
}

} // namespace
