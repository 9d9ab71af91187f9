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

// `count` emoji joined by zero-width joiners into one character.
inline QString joinedEmoji(int count)
{
    return QStringLiteral("\U0001F600\u200D").repeated(count - 1) + QStringLiteral("\U0001F600");
}

inline std::vector<StraddleCase> straddleCases()
{
    static_assert(longLinePieceLength == 4096);
    const QString flag = QStringLiteral("\U0001F1EB\U0001F1F7"); // two regional indicators, 4 units
    const QString ka = QStringLiteral("\u0915"); // an Indic letter
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // 8 units
    const QString joiners = QString(5000, QChar(0x200D));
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
        // The toolkit cuts up what stands next to an Indic (or Thai) letter, as if
        // it were part of that letter's syllables: none of it may be cut here.
        {"a space and a run of tags before an Indic conjunct", " " + tags(2784) + conjunct, 5569},
        {"joined emoji before an Indic letter", joinedEmoji(1400) + ka, 4199},
        {"a space and a run of joiners between Indic letters", ka.repeated(3000) + " " + joiners + ka, 3000},
        {"a space and a run of tags after Indic letters", ka.repeated(3000) + " " + tags(3000) + a(10), 3000},
        {"flags after an Indic letter", ka + flag.repeated(1100), 4093},
        {"joined emoji after Indic letters", ka.repeated(4090) + family.repeated(3), 4090},
        {"combining marks on an Indic letter", ka.repeated(4090) + QString(12, QChar(0x0301)) + a(10), 4089},
        {"a space and a run of joiners before a Thai letter", " " + joiners + QStringLiteral("\u0E01"), 5001},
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
        same(QStringLiteral("\u0915")),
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
    // A character of many units: a space, a Latin or an Indic letter before a run of
    // tags or joiners, or emoji joined into one; half of them with an Indic letter
    // or conjunct right after them.
    const auto longCluster = [&]() {
        const QString lead = std::array{QStringLiteral(" "), QStringLiteral("x"), QStringLiteral("\u0915")}[size_t(below(3))];
        const int body = below(3);
        QString cluster = body == 0 ? lead + tags(1000 + below(2500))
            : body == 1             ? lead + QString(2000 + below(5000), QChar(0x200D))
                                    : joinedEmoji(700 + below(1500));
        if (below(2) == 0)
            cluster += below(2) == 0 ? QStringLiteral("\u0915") : QStringLiteral("\u0915\u094D\u0937");
        return same(cluster);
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

// Every position at which a user-perceived character of `text` ends: the toolkit's
// boundaries, less those the Unicode rules rule out for the characters these lines
// are made of. The toolkit puts a boundary after every unit of the characters next
// to an Indic letter (a space, marks, joiners, tags, emoji, regional indicators, a
// carriage return before a line feed); a character continues over every mark,
// joiner, tag and emoji modifier after it, over an emoji joined to it, and over the
// second regional indicator of a pair.
inline QSet<qsizetype> characterEnds(const QString &text)
{
    struct Scalar {
        qsizetype at;
        char32_t value;
    };
    std::vector<Scalar> scalars;
    for (qsizetype at = 0; at < text.size();) {
        const bool pair = text.at(at).isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate();
        scalars.push_back({at, pair ? QChar::surrogateToUcs4(text.at(at), text.at(at + 1)) : text.at(at).unicode()});
        at += pair ? 2 : 1;
    }
    const auto extends = [](char32_t c) {
        const auto category = QChar::category(c);
        return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
            || category == QChar::Mark_Enclosing || c == 0x200C || c == 0x200D || (c >= 0xE0020 && c <= 0xE007F)
            || (c >= 0x1F3FB && c <= 0x1F3FF);
    };
    const auto control = [&extends](char32_t c) {
        const auto category = QChar::category(c);
        return category == QChar::Other_Control || category == QChar::Separator_Line
            || category == QChar::Separator_Paragraph || (category == QChar::Other_Format && !extends(c));
    };
    const auto pictographic = [](char32_t c) {
        return (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x2600 && c <= 0x27BF);
    };
    const auto regional = [](char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; };
    // Whether a character may end before scalars[i].
    const auto mayEndBefore = [&](size_t i) {
        const char32_t before = scalars[i - 1].value;
        const char32_t next = scalars[i].value;
        if (before == U'\r' && next == U'\n')
            return false;
        if (control(before) || control(next))
            return true;
        if (extends(next))
            return false;
        if (before == 0x200D && pictographic(next)) {
            size_t j = i - 1;
            while (j > 0 && extends(scalars[j - 1].value))
                --j;
            if (j > 0 && pictographic(scalars[j - 1].value))
                return false;
        }
        if (regional(before) && regional(next)) {
            size_t run = 0;
            for (size_t j = i; j > 0 && regional(scalars[j - 1].value); --j)
                ++run;
            return run % 2 == 0;
        }
        return true;
    };
    QSet<qsizetype> ends;
    GraphemeBoundaries boundaries(text);
    size_t next = 0;
    for (qsizetype end = boundaries.toNext(); end != -1; end = boundaries.toNext()) {
        while (next < scalars.size() && scalars[next].at < end)
            ++next;
        if (next == scalars.size() || (scalars[next].at == end && mayEndBefore(next)))
            ends.insert(end);
    }
    return ends;
}

} // namespace scryline::test
