#include "account/HandleFormat.h"

#include <gtest/gtest.h>

#include <QLocale>

using namespace scryline;

TEST(HandleFormat, Normalise)
{
    const struct {
        QString input;
        QString expected;
    } cases[] = {
        {QStringLiteral("  @@river_9 \n"), QStringLiteral("river_9")},
        {QStringLiteral("@@Alice"), QStringLiteral("Alice")},
        {QStringLiteral("@ river"), QStringLiteral(" river")},
        {QStringLiteral("\t\r\n@ada\u00a0\u2028"), QStringLiteral("ada")},
        {QStringLiteral("ada@home"), QStringLiteral("ada@home")},
        {QStringLiteral("@"), QString()},
        {QStringLiteral("   "), QString()},
        {QString(), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HandleFormat::normalise(c.input), c.expected) << c.input.toStdString();
    EXPECT_FALSE(HandleFormat::isWellFormed(HandleFormat::normalise(QStringLiteral("@ river"))));
}

TEST(HandleFormat, WellFormed)
{
    const struct {
        QString handle;
        bool ok;
    } cases[] = {
        {QStringLiteral("a"), false},
        {QStringLiteral("ab"), true},
        {QString(39, u'x'), true},
        {QString(40, u'x'), false},
        {QStringLiteral("River.B-2_"), true},
        {QStringLiteral("..__--"), true},
        {QStringLiteral("-a"), true},
        {QStringLiteral("river!"), false},
        {QStringLiteral("ri ver"), false},
        {QStringLiteral("@river"), false},
        {QStringLiteral("caf\u00e9"), false},   // é as one scalar
        {QStringLiteral("cafe\u0301"), false},  // e and a combining accent
        {QStringLiteral("\u0131i"), false},     // dotless i
        {QStringLiteral("\uff41\uff42"), false}, // full-width letters
        {QStringLiteral("\U0001F600"), false},  // one scalar in two UTF-16 units
        {QStringLiteral("\U0001F600\U0001F600"), false},
        {QString(), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HandleFormat::isWellFormed(c.handle), c.ok) << c.handle.toStdString();
    EXPECT_EQ(HandleFormat::minimumLength, 2);
    EXPECT_EQ(HandleFormat::maximumLength, 39);
}

TEST(HandleFormat, ReservedWordsMatchInAnyCase)
{
    EXPECT_EQ(HandleFormat::reserved().size(), 51);
    const struct {
        const char *handle;
        bool reserved;
    } cases[] = {
        {"Staff", true},  {"scry-line", true}, {"ADMIN", true},  {"healthz", true}, {"contact", true},
        {"admins", false}, {"@admin", false},  {" admin", false}, {"scry_line", false}, {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HandleFormat::isReserved(QString::fromLatin1(c.handle)), c.reserved) << c.handle;
}

TEST(HandleFormat, FoldIsFullLowerCaseIndependentOfLocale)
{
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    const struct {
        QString input;
        QString folded;
    } cases[] = {
        {QStringLiteral("River_9"), QStringLiteral("river_9")},
        {QStringLiteral("ISTANBUL"), QStringLiteral("istanbul")},        // not dotless ı under Turkish rules
        {QStringLiteral("\u0130"), QStringLiteral("i\u0307")},           // İ: full mapping to i and a combining dot
        {QStringLiteral("\u0131"), QStringLiteral("\u0131")},            // ı has no lower-case change
        {QStringLiteral("\u00c9COLE"), QStringLiteral("\u00e9cole")},    //
    };
    for (const auto &c : cases)
        EXPECT_EQ(HandleFormat::fold(c.input), c.folded) << c.input.toStdString();
    QLocale::setDefault(previous);
}
