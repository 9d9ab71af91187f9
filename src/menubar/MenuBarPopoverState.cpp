/*
 * Turns the settings, the last analysis and a given time into the texts and flags the popover
 * shows. The constructor fills the fields once, through the static helpers; no clock is read, so
 * an age is only as fresh as the `now` passed in.
 */
#include "menubar/MenuBarPopoverState.h"

#include "model/Options.h"
#include "ui/kit/DwellText.h"
#include "ui/kit/ShortcutText.h"

#include <cmath>
#include <cstdint>

namespace scryline {

namespace {

// `one` is a whole phrase, while `many` starts with a space because the number goes in front of
// it.
QString counted(qint64 count, const char *one, const char *many)
{
    if (count == 1)
        return QString::fromLatin1(one);
    return QString::number(count) + QString::fromLatin1(many);
}

} // namespace

QString MenuBarPopoverState::symbols(const HotKey &hotKey)
{
    return shortcutText(hotKey);
}

QString MenuBarPopoverState::spokenShortcut(const HotKey &hotKey)
{
    // The namespace is spelled out because the bare name would find this member and call it
    // without end.
    return scryline::spokenShortcut(hotKey);
}

QString MenuBarPopoverState::dwellText(double seconds)
{
    return scryline::dwellText(seconds);
}

QString MenuBarPopoverState::age(const QDateTime &from, const QDateTime &to)
{
    const double interval = static_cast<double>(from.msecsTo(to)) / 1000.0;
    // A `from` later than `to` gives a negative interval and lands here too.
    if (interval < 60)
        return QStringLiteral("Just now");
    const auto minutes = static_cast<qint64>(interval / 60);
    if (minutes < 60)
        return counted(minutes, "1 min ago", " mins ago");
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return counted(hours, "1 hour ago", " hours ago");
    // Units are cut, not rounded: 47 hours read as 1 day ago.
    return counted(hours / 24, "1 day ago", " days ago");
}

MenuBarPopoverState::MenuBarPopoverState(
    const AppSettings &settings, const std::optional<LastAnalysis> &lastAnalysis, const QDateTime &now)
    : presetName(label(settings.preset)), modeName(label(settings.analysisMode))
{
    const QString glyphs = symbols(settings.hotKey);
    if (settings.activationMode == ActivationMode::hotkey) {
        shortcutSymbols = glyphs;
        triggerSummary = glyphs;
    } else {
        // The dwell the hot corner waits, also one a hand-edited file holds.
        triggerSummary = label(settings.corner) + QStringLiteral(" \u00B7 ")
            + dwellText(settings.usableDwellSeconds());
    }
    analyzeEnabled = !settings.paused && settings.configured;
    pauseTitle = settings.paused ? QStringLiteral("Resume") : QStringLiteral("Pause");
    if (lastAnalysis) {
        const QString ageText = age(lastAnalysis->completedAt, now);
        lastResult = LastResultSummary{lastAnalysis->text,
            (QStringLiteral("Last result \u00B7 ") + ageText).toUpper(), ageText};
    }
}

} // namespace scryline
