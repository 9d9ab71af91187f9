#pragma once

#include "account/AuthenticationRecords.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <optional>
#include <vector>

// What the Account pane derives from the account's values: texts built from data
// and the provider lists its sections and dialogs show. Pure functions, so the
// rules are tested apart from the widgets.

namespace scryline {

// The bundled logo image of a login provider.
QString providerLogoAssetName(AuthProvider provider);

// The day of the month and the full month name, nothing else, ordered and
// punctuated as the locale writes them ("12 December", "December 12",
// "12. Dezember"), in the local time zone.
QString dayAndMonth(const QDateTime &moment, const QLocale &locale = QLocale());

// The second line of a device row: "Active now" within 15 minutes of `now` (or for
// a time in the future), "Last used " and the day and month after that, "Not used
// yet" without a time; then the OS version when known, even empty; joined by " · ".
QString deviceUsageLine(const std::optional<QDateTime> &lastSeenAt, const std::optional<QString> &osVersion,
                        const QDateTime &now, const QLocale &locale = QLocale());

// The avatar's letters: the first grapheme of each of the first two words (split at
// spaces only), upper-cased with full case mapping. Empty for a blank name.
QString initials(const QString &name);

// Every provider in the fixed order Google, Facebook, GitHub, kept when `keep`
// holds it.
std::vector<AuthProvider> orderedProviders(const std::vector<AuthProvider> &keep);

// The providers that get a row among the linked logins: linked ones and those the
// service offers now, in the fixed order.
std::vector<AuthProvider> visibleLinkedProviderRows(const std::vector<AuthProvider> &linked,
                                                    const std::vector<AuthProvider> &offered);

// The linked providers that the service offers now, in the fixed order (never the
// account's or the service's): those that can verify an account deletion.
std::vector<AuthProvider> deletionProviders(const std::vector<AuthProvider> &linked,
                                            const std::vector<AuthProvider> &offered);

// The selection when it is still a deletion provider, else the first of them.
std::optional<AuthProvider> deletionProvider(const std::optional<AuthProvider> &selected,
                                             const std::vector<AuthProvider> &providers);

} // namespace scryline
