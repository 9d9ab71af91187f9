#pragma once

#include "analysis/AppModel.h"
#include "model/AppSettings.h"
#include "model/HotKey.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace scryline {

// The popover's texts, rebuilt from the settings, the last analysis and the
// popover's clock whenever it renders. Pure values.
struct MenuBarPopoverState {
    struct LastResultSummary {
        QString text;
        QString eyebrow; // "LAST RESULT · 5 MINS AGO"
        QString age;     // "5 mins ago"
        bool operator==(const LastResultSummary &) const = default;
    };

    QString presetName;
    QString modeName;
    QString triggerSummary;
    std::optional<QString> shortcutSymbols;
    bool analyzeEnabled = false;
    QString pauseTitle;
    std::optional<LastResultSummary> lastResult;

    bool operator==(const MenuBarPopoverState &) const = default;

    MenuBarPopoverState(const AppSettings &settings, const std::optional<LastAnalysis> &lastAnalysis, const QDateTime &now);

    // A shortcut as it is written on screen ("Shift+Super+K"), the same text as
    // everywhere else a shortcut is shown.
    static QString symbols(const HotKey &hotKey);
    // The same words for assistive technologies ("Shift Super K").
    static QString spokenShortcut(const HotKey &hotKey);
    // "0.8s": one decimal, always a full stop, whatever the locale.
    static QString dwellText(double seconds);
    // "Just now", "1 min ago", "5 mins ago", "1 hour ago", "3 days ago".
    static QString age(const QDateTime &from, const QDateTime &to);
};

} // namespace scryline
