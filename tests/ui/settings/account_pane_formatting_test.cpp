#include "ui/settings/AccountPaneFormatting.h"

#include <gtest/gtest.h>

using namespace scryline;

namespace {

constexpr auto G = AuthProvider::google;
constexpr auto F = AuthProvider::facebook;
constexpr auto H = AuthProvider::github;

// Noon UTC: the same calendar day in every time zone the tests may run in.
const QDateTime kNow = QDateTime(QDate(2026, 12, 12), QTime(12, 0), Qt::UTC);

} // namespace

TEST(AccountPaneFormatting, DayAndMonthFollowTheLocale)
{
    const struct {
        const char *locale;
        const char *expected;
    } cases[] = {
        {"en_US", "December 12"},
        {"en_GB", "12 December"},
        {"de_DE", "12. Dezember"},
        {"fr_FR", "12 d\u00e9cembre"},
        {"C", "December 12"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(dayAndMonth(kNow, QLocale(QString::fromLatin1(c.locale))), QString::fromUtf8(c.expected)) << c.locale;
}

TEST(AccountPaneFormatting, DeviceUsageLine)
{
    const QLocale english(QStringLiteral("en_US"));
    const struct {
        std::optional<QDateTime> lastSeen;
        std::optional<QString> os;
        const char *expected;
    } cases[] = {
        {std::nullopt, std::nullopt, "Not used yet"},
        {std::nullopt, QStringLiteral("Debian 12"), "Not used yet \u00b7 Debian 12"},
        {kNow.addSecs(-899), std::nullopt, "Active now"},
        {kNow.addSecs(-900), std::nullopt, "Last used December 12"},
        {kNow.addDays(-3), QStringLiteral("Fedora 41"), "Last used December 9 \u00b7 Fedora 41"},
        {kNow.addSecs(3600), std::nullopt, "Active now"},         // a clock ahead of ours
        {std::nullopt, QString(), "Not used yet \u00b7 "},        // an empty version still counts
    };
    for (const auto &c : cases)
        EXPECT_EQ(deviceUsageLine(c.lastSeen, c.os, kNow, english), QString::fromUtf8(c.expected)) << c.expected;
}

TEST(AccountPaneFormatting, Initials)
{
    const struct {
        const char *name;
        const char *expected;
    } cases[] = {
        {"  Ada   King  Lovelace Byron ", "AK"},
        {"\u00e9mile zola", "\u00c9Z"},
        {"\u00dfen ulm", "SSU"},            // sharp s maps to two capitals
        {"Grace", "G"},
        {"Ada\tLovelace", "A"},              // only spaces separate words
        {"", ""},
        {"   ", ""},
        {"e\u0301lise Roy", "E\u0301R"},     // a letter with its combining accent
        {"\U0001F600 smile", "\U0001F600S"}, // a whole emoji
    };
    for (const auto &c : cases)
        EXPECT_EQ(initials(QString::fromUtf8(c.name)), QString::fromUtf8(c.expected)) << c.name;
}

TEST(AccountPaneFormatting, ProviderLists)
{
    using List = std::vector<AuthProvider>;
    const struct {
        List linked;
        List offered;
        List rows;
        List deletion;
    } cases[] = {
        {{G}, {G, H}, {G, H}, {G}},
        {{G, H}, {G}, {G, H}, {G}},        // a linked login the service no longer offers keeps its row
        {{G, H}, {}, {G, H}, {}},          // providers unknown: no deletion provider
        {{H, F}, {G, F, H}, {G, F, H}, {F, H}}, // both in the fixed order, never the account's
        {{H, G, F}, {H, F, G}, {G, F, H}, {G, F, H}},
        {{H, G}, {H, G}, {G, H}, {G, H}},
        {{}, {H, G}, {G, H}, {}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(visibleLinkedProviderRows(c.linked, c.offered), c.rows);
        EXPECT_EQ(deletionProviders(c.linked, c.offered), c.deletion);
    }
    EXPECT_EQ(orderedProviders({H, G}), (List{G, H}));

    EXPECT_EQ(deletionProvider(std::nullopt, {H, F}), H);
    EXPECT_EQ(deletionProvider(F, {H, F}), F);
    EXPECT_EQ(deletionProvider(G, {H, F}), H) << "a selection no longer offered falls back to the first";
    EXPECT_EQ(deletionProvider(G, {}), std::nullopt);
}
