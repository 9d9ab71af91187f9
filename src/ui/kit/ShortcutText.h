#pragma once

#include "model/HotKey.h"

#include <QString>
#include <QStringList>

namespace scryline {

// How a shortcut is named on screen, in Linux terms: the set modifiers as "Super",
// "Alt", "Ctrl", "Shift" (in that order), then the key upper-cased, when there is one. The stored form
// ("cmd+alt+E") is untouched; only what the user reads changes.
QStringList shortcutKeyNames(const HotKey &hotKey);

// The names joined by "+" ("Super+Alt+E"), for labels and menus.
QString shortcutText(const HotKey &hotKey);

// The names joined by spaces ("Super Alt E"), for assistive technologies.
QString spokenShortcut(const HotKey &hotKey);

} // namespace scryline
