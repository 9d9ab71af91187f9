#include "ui/kit/ShortcutText.h"

namespace scryline {

namespace {

QStringList shortcutModifierNames(const HotKey &hotKey)
{
    QStringList names;
    // The order a keyboard shortcut is read in (Ctrl, Alt, Shift, Super), not the
    // order of the stored form ("cmd+alt+ctrl+shift+…").
    if (hotKey.control)
        names << QStringLiteral("Ctrl");
    if (hotKey.option)
        names << QStringLiteral("Alt");
    if (hotKey.shift)
        names << QStringLiteral("Shift");
    if (hotKey.command)
        names << QStringLiteral("Super");
    return names;
}

} // namespace

QStringList shortcutKeyNames(const HotKey &hotKey)
{
    QStringList names = shortcutModifierNames(hotKey);
    // A shortcut not yet complete shows what it has, never a dangling "Super+".
    if (!hotKey.key.isEmpty())
        names << hotKey.key.toUpper();
    return names;
}

QStringList shortcutCaps(const HotKey &hotKey)
{
    return shortcutModifierNames(hotKey) << hotKey.key.toUpper();
}

QString shortcutText(const HotKey &hotKey)
{
    return shortcutKeyNames(hotKey).join(QLatin1Char('+'));
}

QString spokenShortcut(const HotKey &hotKey)
{
    // The key is always the last word, so a missing one leaves the space before it.
    return shortcutCaps(hotKey).join(QLatin1Char(' '));
}

QString shortcutDisplayText(const HotKey &hotKey)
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
    if (!hotKey.key.isEmpty())
        names << hotKey.key.toUpper();
    return names.join(QLatin1Char('+'));
}

} // namespace scryline
