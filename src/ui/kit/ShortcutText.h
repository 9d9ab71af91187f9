#pragma once

#include "model/HotKey.h"

#include <QString>
#include <QStringList>

namespace scryline {

// How a shortcut is named on screen, in Linux terms: the set modifiers as "Ctrl",
// "Alt", "Shift", "Super" (in that order), then the key upper-cased, when there is one. The stored form
// ("cmd+alt+E") is untouched; only what the user reads changes.
QStringList shortcutKeyNames(const HotKey &hotKey);

// One key cap per set modifier, then always one for the key, empty when there is none.
QStringList shortcutCaps(const HotKey &hotKey);

// The names joined by "+" ("Alt+Super+E"), for labels and menus.
QString shortcutText(const HotKey &hotKey);

// The caps joined by spaces ("Alt Super E"), for assistive technologies; a missing
// key leaves the space before it ("Alt Super ").
QString spokenShortcut(const HotKey &hotKey);

// The stored form in Linux names, in its own order (Super, Alt, Ctrl, Shift, then the
// key: "Super+Alt+E"), where a text quotes the setting as it is kept.
QString shortcutDisplayText(const HotKey &hotKey);

} // namespace scryline
