#include "base/Text.h"

#include <gtest/gtest.h>

#include <QLocale>

using namespace scryline;

TEST(Text, GraphemeCountsAndCuts)
{
    const QString family = QStringLiteral("👨‍👩‍👧"); // one cluster, several code points
    const QString eAcute = QStringLiteral("e\u0301");  // e + combining acute
    const QString text = QStringLiteral("ab") + family + eAcute + QStringLiteral("z");
    struct {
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

TEST(Text, RoundsHalvesAwayFromZero)
{
    const std::pair<double, double> cases[] = {{0.5, 1}, {1.5, 2}, {2.5, 3}, {-0.5, -1}, {-2.5, -3}, {2.4999, 2}};
    for (auto [in, out] : cases)
        EXPECT_EQ(roundHalfAwayFromZero(in), out) << in;
}

TEST(Text, FixedFormattingIgnoresTheLocale)
{
    QLocale::setDefault(QLocale(QLocale::German));
    EXPECT_EQ(formatFixed(1234.5, 2), QStringLiteral("1234.50"));
    QLocale::setDefault(QLocale::c());
}
