/*
 * Turns account values into the pane's display texts and provider lists, holding no state between
 * calls. The list functions walk one fixed provider table and test membership in the caller's
 * lists, so the order of the input never shows in the result. deletionProvider then settles on one
 * entry of such a list. Dates go through ICU first and fall back to Qt, and deviceUsageLine builds
 * on that date text once a device no longer counts as active.
 */
#include "ui/settings/AccountPaneFormatting.h"

#include "ui/kit/ScrylineAssets.h"

#include <QTextBoundaryFinder>

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>

#include <algorithm>
#include <memory>

namespace scryline {

namespace {

// The order here is the order of every list built below. A provider missing from this table is
// dropped from all of them, even when it is linked.
constexpr AuthProvider kAllProviders[] = {AuthProvider::google, AuthProvider::facebook, AuthProvider::github};
constexpr qint64 kActiveWindowSeconds = 15 * 60;

bool contains(const std::vector<AuthProvider> &list, AuthProvider provider)
{
    return std::find(list.begin(), list.end(), provider) != list.end();
}

QString fromIcu(const icu::UnicodeString &text)
{
    // The length is passed because an ICU buffer need not end in a null character. fromUtf16
    // copies, so the result outlives `text`.
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(text.getBuffer()), text.length());
}

} // namespace

QString providerLogoAssetName(AuthProvider provider)
{
    switch (provider) {
    case AuthProvider::google:
        return QString::fromLatin1(ScrylineAssets::providerGoogle);
    case AuthProvider::facebook:
        return QString::fromLatin1(ScrylineAssets::providerFacebook);
    case AuthProvider::github:
        return QString::fromLatin1(ScrylineAssets::providerGitHub);
    }
    // Reached only for a value outside the three enumerators; the asset name is then a null
    // string.
    return {};
}

QString dayAndMonth(const QDateTime &moment, const QLocale &locale)
{
    // The C locale has no month names of its own; it reads as English.
    const QByteArray name = locale.language() == QLocale::C ? QByteArrayLiteral("en") : locale.name().toUtf8();
    const icu::Locale icuLocale(name.constData());
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icuLocale, status));
    if (U_SUCCESS(status) && generator) {
        // The skeleton names only the wanted fields; the generator supplies the locale's order and
        // punctuation. `status` carries through the ICU calls, so a failure at any step ends in
        // the Qt text below.
        const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(u"dMMMM"), status);
        if (U_SUCCESS(status)) {
            // The host's time zone and the locale's calendar.
            icu::SimpleDateFormat format(pattern, icuLocale, status);
            if (U_SUCCESS(status)) {
                icu::UnicodeString formatted;
                format.format(UDate(moment.toMSecsSinceEpoch()), formatted);
                return fromIcu(formatted);
            }
        }
    }
    // Fallback with a fixed day-first order, whatever the locale; only the month name is
    // localized. The conversion to local time keeps the day in line with the ICU path.
    return locale.toString(moment.toLocalTime(), QStringLiteral("d MMMM"));
}

QString deviceUsageLine(const std::optional<QDateTime> &lastSeenAt, const std::optional<QString> &osVersion,
                        const QDateTime &now, const QLocale &locale)
{
    QStringList parts;
    // The test for a missing time comes first because the next branches dereference it. With last
    // use at 10:00:00, 10:14:59 gives 899 seconds and reads as active; 10:15:00 gives 900 and
    // shows the date.
    if (!lastSeenAt) {
        parts << QStringLiteral("Not used yet");
    } else if (lastSeenAt->secsTo(now) < kActiveWindowSeconds) {
        // A time in the future gives a negative interval: still active.
        parts << QStringLiteral("Active now");
    } else {
        parts << QStringLiteral("Last used ") + dayAndMonth(*lastSeenAt, locale);
    }
    if (osVersion)
        parts << *osVersion;
    return parts.join(QStringLiteral(" \u00B7 "));
}

QString initials(const QString &name)
{
    // Skipping empty parts keeps leading or doubled spaces from using up one of the two places.
    // "Ada Maria Lovelace" gives "AM".
    const QStringList words = name.split(QLatin1Char(' '), Qt::SkipEmptyParts).mid(0, 2);
    QString letters;
    for (const QString &word : words) {
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, word);
        // Cutting at a grapheme boundary keeps a letter and its combining accent together, where
        // left(1) could split them or halve a surrogate pair.
        const qsizetype end = graphemes.toNextBoundary();
        letters += word.left(end > 0 ? end : word.size());
    }
    // Upper-casing can lengthen the text: a word starting with "ß" contributes "SS".
    return letters.toUpper();
}

std::vector<AuthProvider> orderedProviders(const std::vector<AuthProvider> &keep)
{
    std::vector<AuthProvider> result;
    // Looping over the table instead of `keep` both sorts and removes duplicates: {github, google,
    // google} becomes {google, github}.
    for (const AuthProvider provider : kAllProviders) {
        if (contains(keep, provider))
            result.push_back(provider);
    }
    return result;
}

std::vector<AuthProvider> visibleLinkedProviderRows(const std::vector<AuthProvider> &linked,
                                                    const std::vector<AuthProvider> &offered)
{
    std::vector<AuthProvider> result;
    for (const AuthProvider provider : kAllProviders) {
        // Either list is enough, so a linked login keeps its row when the service stops offering
        // it. Linked {google} with offered {github} gives both.
        if (contains(linked, provider) || contains(offered, provider))
            result.push_back(provider);
    }
    return result;
}

std::vector<AuthProvider> deletionProviders(const std::vector<AuthProvider> &linked,
                                            const std::vector<AuthProvider> &offered)
{
    std::vector<AuthProvider> result;
    for (const AuthProvider provider : kAllProviders) {
        // Both lists must hold the provider: linked {google, github} with offered {facebook,
        // github} leaves only github.
        if (contains(linked, provider) && contains(offered, provider))
            result.push_back(provider);
    }
    return result;
}

std::optional<AuthProvider> deletionProvider(const std::optional<AuthProvider> &selected,
                                             const std::vector<AuthProvider> &providers)
{
    // A selection can go stale when the lists change. With github selected and only {google} left,
    // the result is google.
    if (selected && contains(providers, *selected))
        return selected;
    // front() on an empty vector is undefined, so this check has to come before it.
    if (providers.empty())
        return std::nullopt;
    return providers.front();
}

} // namespace scryline
