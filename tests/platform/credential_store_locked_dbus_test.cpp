#include "account/AuthenticationError.h"
#include "platform/SecretServiceCredentialStore.h"
#include "support/ScopedEnv.h"
#include "support/SessionBusFixtures.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDateTime>
#include <QScopeGuard>
#include <QTimeZone>

using namespace scryline;
using namespace scryline::test;

namespace {

// Locks the keyring's default collection as a screen lock would. Unlocking needs
// the user's prompt, which cannot show in this test: every later unlock is dismissed.
bool lockDefaultCollection(QDBusConnection bus)
{
    QDBusMessage readAlias = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"),
        QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.Secret.Service"),
        QStringLiteral("ReadAlias"));
    readAlias << QStringLiteral("default");
    const QDBusReply<QDBusObjectPath> collection = bus.call(readAlias);
    if (!collection.isValid() || collection.value().path() == QLatin1String("/"))
        return false;
    QDBusMessage lock = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"),
        QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.Secret.Service"),
        QStringLiteral("Lock"));
    lock << QVariant::fromValue(QList<QDBusObjectPath>{collection.value()});
    return bus.call(lock).type() == QDBusMessage::ReplyMessage;
}

TEST(LockedKeychainCredentialStore, EveryOperationIsUnavailableWhileTheUnlockPromptIsDismissed)
{
    // The keyring is left locked: it lives on a bus of this case's own, which goes
    // with the case, and so does this process's connection to it.
    PrivateSessionBus bus(PrivateSessionBus::Activation::installedServices);
    ASSERT_TRUE(bus.start());
    const ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    const QString connection = QStringLiteral("locked keyring");
    const auto release = qScopeGuard([&] {
        QDBusConnection::disconnectFromBus(connection);
        releaseSecretServiceConnection();
    });
    ThrowawayKeyring keyring;
    ASSERT_TRUE(keyring.start()) << keyring.error().toStdString();
    KeychainCredentialStore store;
    const StoredSession record{QStringLiteral("locked-away"), QDateTime(QDate(2026, 3, 1), QTime(12, 0), QTimeZone::utc()),
        std::nullopt};
    store.save(record);
    ASSERT_TRUE(lockDefaultCollection(QDBusConnection::connectToBus(bus.address(), connection)));

    const auto expectUnavailable = [](const std::function<void()> &operation) {
        try {
            operation();
            ADD_FAILURE() << "expected AuthenticationError(unavailable)";
        } catch (const AuthenticationError &error) {
            EXPECT_EQ(error.errorCase(), AuthenticationError::unavailable);
        }
    };
    // A locked item is not an absent one.
    expectUnavailable([&] { (void)store.load(); });
    expectUnavailable([&] { store.save(record); });
    expectUnavailable([&] { store.clear(); });
}

} // namespace
