#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace scryline {

// One item in the user's default Secret Service collection, addressed by its
// service and account attributes alone. Every call is synchronous: libsecret runs
// its own private main context, so no events of ours are dispatched meanwhile.
// Every failure (no Secret Service on the bus, a locked collection, a dismissed
// unlock prompt) throws AuthenticationError(unavailable). Values are never logged.
class SecretServiceItem {
public:
    SecretServiceItem(QString service, QString account, QString label);

    // The item's value, or nothing when no item exists.
    std::optional<QByteArray> load() const;
    // Replaces the value of the item, adding the item when none exists; there is
    // never more than one.
    void save(const QByteArray &value) const;
    // Removes the item; no item is success.
    void remove() const;

    // True when the session bus has, or can start, a Secret Service.
    static bool serviceExists();

private:
    QString m_service;
    QString m_account;
    QString m_label;
};

} // namespace scryline
