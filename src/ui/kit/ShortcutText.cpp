#include "ui/kit/ShortcutText.h"

namespace scryline {

QStringList shortcutKeyNames(const HotKey &hotKey)
{
    QStringList names;
    if (hotKey.command)
        names << QStringLiteral("Super");
    if (hotKey.option)
        names << QStringLiteral("Alt");
    if (hotKey.control)
        names << QStringLiteral("Ctrl");
    if (hotKey.shift)
        names << QStringLiteral("Shift");
    // A shortcut not yet complete shows what it has, never a dangling "Super+".
    if (!hotKey.key.isEmpty())
        names << hotKey.key.toUpper();
    return names;
}

QString shortcutText(const HotKey &hotKey)
{
    return shortcutKeyNames(hotKey).join(QLatin1Char('+'));
}

QString spokenShortcut(const HotKey &hotKey)
{
    return shortcutKeyNames(hotKey).join(QLatin1Char(' '));
}

} // namespace scryline
