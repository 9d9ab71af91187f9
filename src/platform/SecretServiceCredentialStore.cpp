/*
 * Keeps the sign-in session as compact JSON in a single SecretServiceItem; load, save and clear
 * each make one call on it and let its exceptions pass to the caller.
 */
#include "platform/SecretServiceCredentialStore.h"

#include "base/StrictJson.h"

#include <QJsonDocument>

namespace scryline {

KeychainCredentialStore::KeychainCredentialStore()
    : m_item(QString::fromLatin1(service), QString::fromLatin1(account), QStringLiteral("Scryline sign-in"))
{
}

std::optional<StoredSession> KeychainCredentialStore::load()
{
    const std::optional<QByteArray> bytes = m_item.load();
    // Only an absent item means no session.
    if (!bytes)
        return std::nullopt;
    return StoredSession::fromJson(parseJson(*bytes));
}

void KeychainCredentialStore::save(const StoredSession &session)
{
    m_item.save(QJsonDocument(session.toJson()).toJson(QJsonDocument::Compact));
}

void KeychainCredentialStore::clear()
{
    m_item.remove();
}

} // namespace scryline
