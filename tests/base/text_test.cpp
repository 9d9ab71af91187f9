/*
 * Exercises the text helpers that count and cut by grapheme cluster, round numbers and format
 * them. The cluster tests compare counts, prefixes and suffixes with expected strings, then check
 * that the clusters join back into the input and that no cut breaks UTF-16.
 */
#include "base/Text.h"

#include <gtest/gtest.h>

#include <QLocale>

using namespace scryline;

TEST(Text, GraphemeCountsAndCuts)
{
    const QString family = QStringLiteral("👨‍👩‍👧"); // one cluster, several code points
    const QString eAcute = QStringLiteral("e\u0301");  // e + combining acute
    // Five clusters, a, b, the family, the accented e and z, but 13 UTF-16 units: 2 + 8 + 2 + 1.
    const QString text = QStringLiteral("ab") + family + eAcute + QStringLiteral("z");
    struct {
        // Counted in clusters. Zero gives an empty string, and a count beyond the five clusters
        // gives the whole text.
        qsizetype count;
        QString prefix;
        QString suffix;
    } cases[] = {
        {0, QString(), QString()},
        {2, QStringLiteral("ab"), eAcute + QStringLiteral("z")},
        {3, QStringLiteral("ab") + family, family + eAcute + QStringLiteral("z")},
        {4, QStringLiteral("ab") + family + eAcute, QStringLiteral("b") + family + eAcute + QStringLiteral("z")},
        {5, text, text},
        {99, text, text},
    };
    EXPECT_EQ(graphemeCount(text), 5);
    EXPECT_EQ(graphemeCount(QString()), 0);
    for (const auto &c : cases) {
        EXPECT_EQ(graphemePrefix(text, c.count), c.prefix) << c.count;
        EXPECT_EQ(graphemeSuffix(text, c.count), c.suffix) << c.count;
    }
}

TEST(Text, CutsNeverSplitASurrogatePair)
{
    // After some letters the toolkit's finder alone finds a boundary between the two
    // halves of a character outside the Basic Multilingual Plane.
    const QString eyes = QStringLiteral("\U0001F440");
    const QString ka = QStringLiteral("\u0915");
    const QString ai = QStringLiteral("\u0A10");
    // The expected cuts are the first and last two clusters, so a text of two clusters comes back
    // whole from both sides.
    struct Case {
        const char *name;
        QString text;
        qsizetype clusters;
        QString prefix2;
        QString suffix2;
    } cases[] = {
        {"Devanagari letter before an emoji", ka + eyes, 2, ka + eyes, ka + eyes},
        {"Gurmukhi letter before an emoji", ai + eyes, 2, ai + eyes, ai + eyes},
        {"two emoji after the letter", ka + eyes + eyes + QStringLiteral("b"), 4, ka + eyes, eyes + QStringLiteral("b")},
        {"letter, emoji, letter, emoji", ka + eyes + ai + eyes, 4, ka + eyes, ai + eyes},
        {"a lone high surrogate stays one unit", QStringLiteral("a") + QChar(0xD83D) + QStringLiteral("b"), 3,
         QStringLiteral("a") + QChar(0xD83D), QChar(0xD83D) + QStringLiteral("b")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(graphemeCount(c.text), c.clusters);
        EXPECT_EQ(graphemePrefix(c.text, 2), c.prefix2);
        EXPECT_EQ(graphemeSuffix(c.text, 2), c.suffix2);
        QString joined;
        // Joining the clusters shows that none is lost, repeated or out of order, which the count
        // alone would not.
        for (const QStringView cluster : graphemeClusters(c.text))
            joined += cluster;
        EXPECT_EQ(joined, c.text);
        EXPECT_EQ(qsizetype(graphemeClusters(c.text).size()), c.clusters);
    }
    // Every cut of a long run of such pairs is well-formed UTF-16.
    const QString run = (ka + eyes).repeated(10);
    // The run has 20 clusters, so the counts cover the empty cut, each boundary and one count past
    // the end.
    for (qsizetype count = 0; count <= 21; ++count) {
        EXPECT_TRUE(graphemePrefix(run, count).isValidUtf16()) << count;
        EXPECT_TRUE(graphemeSuffix(run, count).isValidUtf16()) << count;
    }
}

TEST(Text, RoundsHalvesAwayFromZero)
{
    // Rounding halves to even would turn 0.5 into 0 and 2.5 into 2; these cases rule that out.
    const std::pair<double, double> cases[] = {{0.5, 1}, {1.5, 2}, {2.5, 3}, {-0.5, -1}, {-2.5, -3}, {2.4999, 2}};
    for (auto [in, out] : cases)
        EXPECT_EQ(roundHalfAwayFromZero(in), out) << in;
}

TEST(Text, FixedFormattingIgnoresTheLocale)
{
    // The default locale is shared by the whole process, and German writes a decimal comma. The C
    // locale is set at the end so that later tests don't run under the German one.
    QLocale::setDefault(QLocale(QLocale::German));
    EXPECT_EQ(formatFixed(1234.5, 2), QStringLiteral("1234.50"));
    QLocale::setDefault(QLocale::c());
}
