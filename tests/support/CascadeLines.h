#pragma once

// Three pages cascaded down to the right on a desktop, each over the lower right part
// of the one before: each page's name, its window's title and its five lines. No word
// shows twice on the three pages and their titles, so that a word read twice, or read
// with another line's, is told.

#include <QString>
#include <QStringList>

namespace scryline::test {

inline constexpr const char *cascadePageNames[] = {"Birch", "Cedar", "Maple"};
inline constexpr const char *cascadePageTitles[] = {"Birch Notes", "Cedar Log", "Maple Index"};

inline const QStringList &cascadePageLines(int page)
{
    static const QStringList lines[] = {
        {QStringLiteral("amber lanterns swayed above quiet harbours"),
         QStringLiteral("copper kettles whistled during frosty mornings"),
         QStringLiteral("patient herons waded through shallow marshes"),
         QStringLiteral("velvet curtains framed narrow attic skylights"),
         QStringLiteral("cheerful bakers kneaded golden dough")},
        {QStringLiteral("fresh bread cooled beside stone ovens"),
         QStringLiteral("gentle rivers carved deep canyons slowly"),
         QStringLiteral("silver trout leapt across bright rapids"),
         QStringLiteral("wooden bridges spanned misty ravines"),
         QStringLiteral("hungry foxes prowled near sleeping farms")},
        {QStringLiteral("crimson leaves drifted onto mossy paths"),
         QStringLiteral("sturdy oxen hauled timber uphill"),
         QStringLiteral("distant bells chimed beyond valleys"),
         QStringLiteral("weary travellers rested beneath elms"),
         QStringLiteral("clever ravens gathered shiny pebbles")},
    };
    return lines[page];
}

} // namespace scryline::test
