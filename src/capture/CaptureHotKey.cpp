/*
 * Translates a shortcut into X11 terms: its key into a key symbol through a fixed table, its
 * modifier flags into a bit mask. The two lookups are independent of each other. XK_LATIN1 has to
 * be defined before keysymdef.h is included, since that header defines its symbols by group on
 * request.
 */
#include "capture/CaptureHotKey.h"

#define XK_LATIN1
#include <X11/keysymdef.h>

#include <QHash>

namespace scryline::CaptureHotKey {

namespace {

const QHash<QString, quint32> &keysyms()
{
    // Built on the first call and only read afterwards; initialization of a local static is
    // thread-safe.
    static const QHash<QString, quint32> table = [] {
        QHash<QString, quint32> entries;
        // Letters by their unshifted (lower-case) symbol, the one every Latin layout
        // puts on the key's first level.
        for (char letter = 'A'; letter <= 'Z'; ++letter)
            entries.insert(QString(QLatin1Char(letter)), quint32(XK_a + (letter - 'A')));
        // The digit symbols are consecutive, as the letters are, so an offset finds them: '7'
        // gives XK_0 + 7, which is XK_7.
        for (char digit = '0'; digit <= '9'; ++digit)
            entries.insert(QString(QLatin1Char(digit)), quint32(XK_0 + (digit - '0')));
        const std::pair<char, quint32> punctuation[] = {
            {'=', XK_equal},
            {'-', XK_minus},
            {']', XK_bracketright},
            {'[', XK_bracketleft},
            {'\'', XK_apostrophe},
            {';', XK_semicolon},
            {'\\', XK_backslash},
            {',', XK_comma},
            {'/', XK_slash},
            {'.', XK_period},
            {'`', XK_grave},
        };
        for (const auto &[character, symbol] : punctuation)
            entries.insert(QString(QLatin1Char(character)), symbol);
        return entries;
    }();
    return table;
}

} // namespace

std::optional<quint32> keysym(const QString &key)
{
    // The table's letters are upper-case, so "c" and "C" both find XK_c. Digits and punctuation
    // pass through toUpper() unchanged.
    const auto it = keysyms().constFind(key.toUpper());
    if (it == keysyms().constEnd())
        return std::nullopt;
    return *it;
}

quint16 modifiers(const HotKey &hotKey)
{
    quint16 mask = 0;
    if (hotKey.command)
        mask |= HotKeyModifier::super;
    if (hotKey.option)
        mask |= HotKeyModifier::alt;
    if (hotKey.control)
        mask |= HotKeyModifier::control;
    if (hotKey.shift)
        mask |= HotKeyModifier::shift;
    return mask;
}

} // namespace scryline::CaptureHotKey
