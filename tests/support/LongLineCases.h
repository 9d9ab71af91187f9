#pragma once

#include "base/Text.h"
#include "overlay/LongLines.h"

#include <QSet>
#include <QString>

#include <algorithm>
#include <array>
#include <random>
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

// `count` tag characters (U+E0020 to U+E007F in turn), two units each: marks that
// join the character before them.
inline QString tags(int count)
{
    QString out;
    for (int i = 0; i < count; ++i) {
        const char32_t tag = 0xE0020 + char32_t(i % 0x60);
        out += QString::fromUcs4(&tag, 1);
    }
    return out;
}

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
        // A line just past the limit goes on in a second piece like any longer one.
        {"one unit past the limit", a(4097), 4096},
        {"two units past the limit", a(4098), 4096},
        {"three units past the limit", a(4099), 4096},
        // A space starts the character of the marks that follow it: the piece ends
        // before the space, and the whole character is the next piece.
        {"a space and a run of tags longer than a piece", a(3000) + " " + tags(3000) + a(10), 3000},
        {"a space and a run of joiners longer than a piece", a(3000) + " " + QString(5000, QChar(0x200D)) + a(10),
         3000},
        {"a space and a letter with a run of tags longer than a piece", a(3000) + " x" + tags(3000) + a(10), 3001},
        {"a line that starts with a space and a run of joiners", " " + QString(5000, QChar(0x200D)) + a(10), 5001},
        {"a line that starts with a space and a run of tags", " " + tags(2100) + a(10), 4201},
    };
}

// A line of an answer made at random: as Markdown, and as the answer views show it.
struct GeneratedLine {
    QString markdown;
    QString shown;
    // Styled runs and the plain runs between them.
    int runs = 1;
};

// Lines whose length falls around the places where the answer views cut a line (one,
// two and three pieces of longLinePieceLength units, 256 styled runs), made of what
// a cut can go wrong on: characters of many units (flags, joined emoji, letters with
// marks, a space or a letter before a run of tags or joiners longer than a piece),
// the characters the text document keeps for itself (carriage returns, line feeds,
// line and paragraph separators, frame markers, the object replacement character,
// written as character references), directional controls, and line feeds right at
// a cut. The same lines for the same seed.
inline std::vector<GeneratedLine> generatedLines(int count, unsigned seed)
{
    static_assert(longLinePieceLength == 4096);
    std::mt19937 random(seed);
    const auto below = [&random](int n) { return int(random() % unsigned(n)); };
    struct Atom {
        QString markdown;
        QString shown;
    };
    const auto same = [](const QString &text) { return Atom{text, text}; };
    const auto reference = [](char32_t c, const char *written) {
        return Atom{QString::fromLatin1(written), QString::fromUcs4(&c, 1)};
    };
    const std::vector<Atom> rare = {
        same(" "),
        same(QStringLiteral("e\u0301")),
        same(QStringLiteral("\U0001F600")),
        same(QStringLiteral("\U0001F1EB\U0001F1F7")),
        same(QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467")),
        same(QStringLiteral("\u0915\u094D\u0937")),
        same(QStringLiteral("\u1112\u1161\u11AB")),
        same(QStringLiteral("\u202E")),
        reference(U'\r', "&#13;"),
        reference(U'\n', "&#10;"),
        Atom{QStringLiteral("&#13;&#10;"), QStringLiteral("\r\n")},
        reference(0x2028, "&#x2028;"),
        reference(0x2029, "&#x2029;"),
        reference(0xFDD0, "&#xFDD0;"),
        reference(0xFDD1, "&#xFDD1;"),
        reference(0xFFFC, "&#xFFFC;"),
        reference(0x00A0, "&nbsp;"),
    };
    const auto longCluster = [&]() {
        const QString lead = below(2) == 0 ? QStringLiteral(" ") : QStringLiteral("x");
        return same(lead + (below(2) == 0 ? tags(1000 + below(2500)) : QString(2000 + below(5000), QChar(0x200D))));
    };
    const auto letters = [&](int n) { return same(QString(n, QLatin1Char('a'))); };

    std::vector<GeneratedLine> lines;
    while (int(lines.size()) < count) {
        GeneratedLine line{{}, {}, 0};
        const auto add = [&line](const Atom &atom) {
            line.markdown += atom.markdown;
            line.shown += atom.shown;
        };
        const int kind = below(4);
        if (kind == 0) {
            // Many styled runs, around 256 of them, each styled run between plain ones.
            const int target = std::array{255, 256, 257, 258, 511, 512, 513}[size_t(below(7))];
            while (line.runs < target) {
                add(below(3) == 0 ? rare[size_t(below(int(rare.size())))] : letters(1 + below(3)));
                add(Atom{QStringLiteral("*b*"), QStringLiteral("b")});
                line.runs += 2;
            }
            add(letters(1));
            ++line.runs;
        } else {
            // A length around one, two or three pieces.
            qsizetype target = 4096 * (1 + below(3)) - 3 + below(7);
            if (kind == 1) {
                // A line feed just before, at or just after a cut.
                const int cut = 4096 * (1 + below(2));
                add(letters(cut - 1 + below(3)));
                add(below(2) == 0 ? reference(U'\n', "&#10;")
                                  : Atom{QStringLiteral("&#13;&#10;"), QStringLiteral("\r\n")});
                target = cut + 1000 + below(4000);
            }
            while (line.shown.size() < target - 40) {
                const int pick = below(40);
                if (pick == 0)
                    add(longCluster());
                else if (pick < 8)
                    add(rare[size_t(below(int(rare.size())))]);
                else
                    add(letters(1 + below(60)));
            }
            if (line.shown.size() < target)
                add(letters(int(target - line.shown.size())));
            line.runs = 1;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

// Where two texts first differ; -1 where they are the same. Long texts compared
// through it fail with a message short enough to read.
inline qsizetype firstDifference(const QString &a, const QString &b)
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i)
        if (a[i] != b[i])
            return i;
    return a.size() == b.size() ? -1 : common;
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
