#pragma once

#include "base/Text.h"
#include "overlay/LongLines.h"

#include <QSet>
#include <QString>

#include <vector>

namespace scryline::test {

// Lines whose user-perceived characters straddle unit 4096, where the answer views
// cut a long line; each with where its first piece ends (-1: at the last end of a
// character at or before the limit, as the toolkit's clusters fall).
struct StraddleCase {
    const char *name;
    QString line;
    qsizetype firstEnd;
};

inline std::vector<StraddleCase> straddleCases()
{
    static_assert(longLinePieceLength == 4096);
    const QString flag = QStringLiteral("\U0001F1EB\U0001F1F7"); // two regional indicators, 4 units
    const QString hangul = QStringLiteral("\u1112\u1161\u11AB"); // a syllable in three jamo
    const QString conjunct = QStringLiteral("\u0915\u094D\u0937"); // consonant, virama, consonant
    const QString marked = QStringLiteral("o") + QStringLiteral("\u0301\u0323\u0308\u0304").repeated(3);
    const auto a = [](qsizetype n) { return QString(n, QLatin1Char('a')); };
    return {
        {"emoji", a(4095) + QStringLiteral("\U0001F600").repeated(10), 4095},
        // Regional indicators pair up counting from the start of their run.
        {"flags after one letter", a(1) + flag.repeated(1100), 4093},
        {"flags after two letters", a(2) + flag.repeated(1100), 4094},
        {"decomposed Hangul", a(4094) + hangul.repeated(4), 4094},
        {"an Indic conjunct", a(4094) + conjunct.repeated(4), -1},
        {"a letter with many marks", a(4090) + marked.repeated(3), 4090},
        {"a character longer than 64 units", a(4000) + "e" + QString(200, QChar(0x0301)) + a(10), 4000},
        {"a space followed by a combining mark", a(3000) + QStringLiteral(" \u0301") + a(2000), 4096},
        {"a character longer than a whole piece", "e" + QString(5000, QChar(0x0301)) + a(10), 5001},
    };
}

// Every position at which a user-perceived character of `text` ends.
inline QSet<qsizetype> characterEnds(const QString &text)
{
    QSet<qsizetype> ends;
    GraphemeBoundaries boundaries(text);
    for (qsizetype end = boundaries.toNext(); end != -1; end = boundaries.toNext())
        ends.insert(end);
    return ends;
}

} // namespace scryline::test
