/*
 * Runs the credential store against a real Secret Service over D-Bus and checks what is kept, what
 * is thrown and what reaches the logs. The first suite shares one keyring, and its tests each
 * begin with a cleared store. They go through the store, ask the service directly, or start a
 * child process to show that the record lives outside this one. The second suite runs the store
 * only in child processes, on private buses where the service is missing or cannot prompt.
 */
#include "account/AuthenticationError.h"
#include "base/Log.h"
#include "base/StrictJson.h"
#include "platform/SecretServiceCredentialStore.h"
#include "support/SessionBusFixtures.h"

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDateTime>
#include <QMutex>
#include <QTimeZone>

using namespace scryline;
using namespace scryline::test;

namespace {

// Every Qt message of the process, to show that no secret reaches any log.
QStringList g_messages;
// Qt may call the message handler from any thread, so the list is touched only under this lock.
QMutex g_messagesLock;
QtMessageHandler g_previousHandler = nullptr;

void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        // The inner block releases the lock before the previous handler runs, so that handler is
        // never called with it held.
        QMutexLocker locker(&g_messagesLock);
        g_messages.append(message);
    }
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// The 750 milliseconds are there to be lost: 12:00:00.750 is saved and 12:00:00 must load back.
StoredSession session(const QString &token, std::optional<QUuid> operation = std::nullopt)
{
    return StoredSession{token, QDateTime(QDate(2026, 3, 1), QTime(12, 0, 0, 750), QTimeZone::utc()), operation};
}

class KeychainCredentialStoreTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // One keyring on the program's bus, however often the suite runs.
        static ThrowawayKeyring keyring;
        // Function statics are set up once, so a repeated suite reuses the running keyring but
        // still checks that it started.
        static const bool started = keyring.start();
        ASSERT_TRUE(started) << keyring.error().toStdString();
        g_previousHandler = qInstallMessageHandler(recordMessage);
    }
    // If the keyring never started, the saved handler is still null, and installing null puts Qt's
    // default handler back.
    static void TearDownTestSuite() { qInstallMessageHandler(g_previousHandler); }

    // Clearing before each test, not after, keeps a record left by a failed test from reaching the
    // next one.
    void SetUp() override { store.clear(); }

    // How many items answer the record's service and account, asked of the Secret
    // Service itself rather than through the store.
    static int itemCount()
    {
        using Attributes = QMap<QString, QString>;
        // Without this registration the map could not be sent as a D-Bus argument; repeating it
        // does no harm.
        qDBusRegisterMetaType<Attributes>();
        QDBusMessage search = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"),
            QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.Secret.Service"),
            QStringLiteral("SearchItems"));
        search << QVariant::fromValue(Attributes{
            {QStringLiteral("service"), QString::fromLatin1(KeychainCredentialStore::service)},
            {QStringLiteral("account"), QString::fromLatin1(KeychainCredentialStore::account)},
        });
        const QDBusMessage reply = QDBusConnection::sessionBus().call(search);
        // The reply holds two lists, unlocked and locked items. A failed call gives -1, so it
        // cannot pass for an empty keyring.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
            return -1;
        return int(qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(0)).size()
            + qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(1)).size());
    }

    static void expectNoLogMentions(const QString &secret)
    {
        QMutexLocker locker(&g_messagesLock);
        for (const QString &message : g_messages)
            EXPECT_FALSE(message.contains(secret)) << message.toStdString();
    }

    KeychainCredentialStore store;
    LogRecorder log;
};

TEST_F(KeychainCredentialStoreTest, LoadsNothingWhenNothingIsStored)
{
    EXPECT_EQ(store.load(), std::nullopt);
}

TEST_F(KeychainCredentialStoreTest, SavedRecordLoadsBackWithTheExpiryInWholeSeconds)
{
    const QUuid operation = QUuid::fromString(QStringLiteral("6f1c1a52-0b7e-4d1b-9a57-3f0c2b7d9e11"));
    // The record without an operation is saved second, so an identifier left over from the first
    // would be noticed.
    const std::optional<QUuid> withAndWithout[] = {operation, std::nullopt};
    for (const std::optional<QUuid> &pending : withAndWithout) {
        store.save(session(QStringLiteral("refresh-token-one"), pending));
        // A fresh store has no state from the save, so the record must come from the service.
        const std::optional<StoredSession> loaded = KeychainCredentialStore().load();
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->refreshToken, QStringLiteral("refresh-token-one"));
        EXPECT_EQ(loaded->refreshExpiresAt, QDateTime(QDate(2026, 3, 1), QTime(12, 0, 0), QTimeZone::utc()));
        EXPECT_EQ(loaded->pendingRefreshOperationID, pending);
    }
}

TEST_F(KeychainCredentialStoreTest, SecondSaveReplacesTheRecordInTheOneItem)
{
    store.save(session(QStringLiteral("first-token")));
    store.save(session(QStringLiteral("second-token")));

    EXPECT_EQ(store.load()->refreshToken, QStringLiteral("second-token"));
    // Two saves must leave one item, not two of which load happens to pick the newer.
    EXPECT_EQ(itemCount(), 1);
    store.clear();
    EXPECT_EQ(itemCount(), 0);
}

TEST_F(KeychainCredentialStoreTest, ClearRemovesTheRecordAndSucceedsWhenNoneIsLeft)
{
    store.save(session(QStringLiteral("token-to-clear")));
    store.clear();
    EXPECT_EQ(store.load(), std::nullopt);
    EXPECT_NO_THROW(store.clear());
    EXPECT_NO_THROW(store.clear());
}

TEST_F(KeychainCredentialStoreTest, UndecodableValuePassesTheDecodeErrorThroughAndCanBeReplaced)
{
    // Writes raw bytes under the store's own service and account, so that load finds values save
    // would not produce.
    const SecretServiceItem item(QString::fromLatin1(KeychainCredentialStore::service),
        QString::fromLatin1(KeychainCredentialStore::account), QStringLiteral("probe"));
    // Each value fails at a later stage: not JSON at all, then a missing expiry, then an
    // identifier that is not a UUID.
    const QByteArray corrupt[] = {
        QByteArrayLiteral("not json"),
        QByteArrayLiteral("{\"refresh_token\":\"t\"}"),
        QByteArrayLiteral("{\"refresh_token\":\"t\",\"refresh_expires_at\":\"2026-03-01T12:00:00Z\","
                          "\"pending_refresh_operation_id\":\"nope\"}"),
    };
    for (const QByteArray &value : corrupt) {
        SCOPED_TRACE(value.toStdString());
        item.save(value);
        // The decode error arrives as itself, so callers can tell a damaged record from an
        // unavailable service.
        EXPECT_THROW(store.load(), JsonDecodeError);
    }

    store.save(session(QStringLiteral("after-corruption")));
    EXPECT_EQ(store.load()->refreshToken, QStringLiteral("after-corruption"));
    store.clear();
    EXPECT_EQ(store.load(), std::nullopt);
}

TEST_F(KeychainCredentialStoreTest, AnotherProcessReadsTheSameItem)
{
    store.save(session(QStringLiteral("shared-token")));
    // The child gets no special environment, so it uses the same bus and keyring as this process.
    const ProcessResult child = runTestProcess({QStringLiteral("credential-load")});
    EXPECT_EQ(child.exitCode, 0);
    EXPECT_EQ(child.standardOutput, QStringLiteral("session:shared-token"));
}

TEST_F(KeychainCredentialStoreTest, NothingIsLoggedAndNoTokenAppearsInAnyMessage)
{
    // An unusual token, so that finding it in a message cannot be chance.
    const QString token = QStringLiteral("secret-refresh-token-7f3a");
    store.save(session(token));
    ASSERT_TRUE(store.load());
    store.clear();

    // The recorder exists before SetUp runs, so the clear made there is covered too.
    EXPECT_TRUE(log.lines().empty());
    expectNoLogMentions(token);
}

// Each case runs the store in a second process on a bus of its own, where the
// Secret Service is missing or cannot be unlocked.
struct UnusableCase {
    const char *name;
    PrivateSessionBus::Activation activation;
    // Only the load result differs between cases; a save must report unavailable in both.
    const char *loadOutcome;
};

void PrintTo(const UnusableCase &c, std::ostream *os)
{
    *os << c.name;
}

class KeychainWithoutUsableService : public ::testing::TestWithParam<UnusableCase> {};

TEST_P(KeychainWithoutUsableService, FailsAsUnavailableAndNeverFallsBack)
{
    // The children alone are pointed at this bus; this process keeps its own connection.
    PrivateSessionBus bus(GetParam().activation);
    ASSERT_TRUE(bus.start());
    const QString token = QStringLiteral("token-that-must-not-be-kept");

    const ProcessResult save = runTestProcess({QStringLiteral("credential-save"), token}, bus.childEnvironment());
    // Loading after the failed save would reveal a token kept in some other place, as the output
    // would then be a session.
    const ProcessResult load = runTestProcess({QStringLiteral("credential-load")}, bus.childEnvironment());

    EXPECT_EQ(save.standardOutput, QStringLiteral("unavailable"));
    EXPECT_EQ(load.standardOutput, QString::fromLatin1(GetParam().loadOutcome));
    for (const ProcessResult *child : {&save, &load}) {
        // The child reports a refusal as a word and still exits with 0, so any other code means it
        // broke down.
        EXPECT_EQ(child->exitCode, 0);
        EXPECT_FALSE(child->standardError.contains(token));
    }
}

// The case names become part of the test names, so they may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Buses, KeychainWithoutUsableService,
    ::testing::Values(
        // Nothing can own org.freedesktop.secrets on a bus without activation.
        UnusableCase{"NoSecretService", PrivateSessionBus::Activation::none, "unavailable"},
        // The bus starts a keyring that has no login collection and cannot prompt:
        // nothing can be stored, and with nothing stored a read finds nothing.
        UnusableCase{"KeyringCannotPrompt", PrivateSessionBus::Activation::installedServices, "absent"}),
    [](const auto &entry) { return std::string(entry.param.name); });

} // namespace
