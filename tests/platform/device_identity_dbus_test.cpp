/*
 * Checks that this computer's identifier stays the same whether it comes from the Secret Service
 * or from the file in the user's data folder. The fixture's cases share one keyring, start with
 * both stores empty, read the registration and then look into each store directly. Child processes
 * print the identifier they see, on this session bus or on a private one. The parameterized cases
 * plant values first, to show which is kept and copied.
 */
#include "platform/SecretServiceItem.h"
#include "platform/SystemDeviceIdentity.h"
#include "support/SessionBusFixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace scryline;
using namespace scryline::test;

namespace {

const QString earlier = QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");
const QString other = QStringLiteral("6B29FC40-CA47-1067-B31D-00DD010662DA");

// Each case starts from an empty keyring and no identifier file: the keyring is
// shared by every case of this program.
class SystemDeviceIdentityOnTheSessionBus : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The statics outlive a single suite: gtest calls this again for StoredIdentifier, which
        // inherits it, and that call must reuse the running keyring instead of starting a second
        // one.
        static ThrowawayKeyring keyring;
        static const bool started = keyring.start();
        if (!started)
            startError = keyring.error();
        keyringStarted = started;
    }

    void SetUp() override
    {
        // A fatal failure here leaves SetUp before the stores are touched, and gtest then skips
        // the case's body.
        ASSERT_TRUE(keyringStarted) << startError.toStdString();
        item().remove();
        QFile::remove(FileDeviceIdentifierStore::defaultPath());
        // Proves the removal worked, since a value left by an earlier case could make the next one
        // pass wrongly.
        ASSERT_FALSE(item().load().has_value());
    }

    static SecretServiceItem item()
    {
        // Uses the service and account names of SystemDeviceIdentity, so the tests read and write
        // the very item it keeps.
        return SecretServiceItem(QString::fromLatin1(SystemDeviceIdentity::service),
            QString::fromLatin1(SystemDeviceIdentity::account), QStringLiteral("probe"));
    }

    static std::optional<QString> fileIdentifier() { return FileDeviceIdentifierStore().load(); }

    // This computer's identifier as a session without a Secret Service sees it:
    // another process on a bus of its own, with this user's data folder.
    static QString identifierWithoutSecretService()
    {
        PrivateSessionBus bus(PrivateSessionBus::Activation::none);
        // No identifier equals this text, so the caller's comparison fails and shows the reason.
        if (!bus.start())
            return QStringLiteral("no bus");
        QProcessEnvironment environment = bus.childEnvironment();
        // The bus's environment has a data folder of its own; without this override the child
        // would not see the file written by this process.
        environment.insert(QStringLiteral("XDG_DATA_HOME"), qEnvironmentVariable("XDG_DATA_HOME"));
        return runTestProcess({QStringLiteral("device-identifier")}, environment).standardOutput;
    }

    static inline bool keyringStarted = false;
    static inline QString startError;
};

TEST_F(SystemDeviceIdentityOnTheSessionBus, IdentifierIsKeptInTheSecretServiceAcrossCallsAndProcesses)
{
    const QString first = SystemDeviceIdentity().registration().identifier;
    EXPECT_EQ(first.size(), 36);
    EXPECT_EQ(SystemDeviceIdentity().registration().identifier, first);
    EXPECT_EQ(item().load(), first.toUtf8());
    // The copy that serves sessions without a Secret Service.
    EXPECT_EQ(fileIdentifier(), first);

    // A new process shares no memory with this one, so an equal answer must come from what was
    // stored.
    const ProcessResult child = runTestProcess({QStringLiteral("device-identifier")});
    EXPECT_EQ(child.exitCode, 0);
    EXPECT_EQ(child.standardOutput, first);
}

TEST_F(SystemDeviceIdentityOnTheSessionBus, OneIdentifierWithAndWithoutTheSecretService)
{
    const QString withKeyring = SystemDeviceIdentity().registration().identifier;
    EXPECT_EQ(identifierWithoutSecretService(), withKeyring);
    // Read again after the other session's visit, which must not have replaced the identifier.
    EXPECT_EQ(SystemDeviceIdentity().registration().identifier, withKeyring);
    EXPECT_EQ(item().load(), withKeyring.toUtf8());
}

// An empty optional leaves that store as SetUp emptied it; `kept` is expected from both stores
// afterwards.
struct StoredCase {
    const char *name;
    std::optional<QString> inKeyring;
    std::optional<QString> inFile;
    QString kept;
};

void PrintTo(const StoredCase &c, std::ostream *os)
{
    *os << c.name;
}

class StoredIdentifier : public SystemDeviceIdentityOnTheSessionBus, public ::testing::WithParamInterface<StoredCase> {};

TEST_P(StoredIdentifier, IsKeptAndCopiedIntoTheOtherStore)
{
    const StoredCase &stored = GetParam();
    if (stored.inKeyring)
        item().save(stored.inKeyring->toUtf8());
    if (stored.inFile)
        FileDeviceIdentifierStore().save(*stored.inFile);

    EXPECT_EQ(SystemDeviceIdentity().registration().identifier, stored.kept);
    // The first read may have copied a value between the stores; the second shows that the copying
    // did not change the answer.
    EXPECT_EQ(SystemDeviceIdentity().registration().identifier, stored.kept);
    EXPECT_EQ(item().load(), stored.kept.toUtf8());
    EXPECT_EQ(fileIdentifier(), stored.kept);
    EXPECT_EQ(identifierWithoutSecretService(), stored.kept);
}

// In DifferentInEach the file starts with `other` and must end with `earlier`. The case names
// become part of the test names, so they hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Stores, StoredIdentifier,
    ::testing::Values(StoredCase{"OnlyInTheKeyring", earlier, std::nullopt, earlier},
        // Made in a session that had no Secret Service.
        StoredCase{"OnlyInTheFile", std::nullopt, earlier, earlier},
        StoredCase{"SameInBoth", earlier, earlier, earlier},
        // Written before the two were kept in step: the keyring's wins.
        StoredCase{"DifferentInEach", earlier, other, earlier}),
    [](const auto &entry) { return std::string(entry.param.name); });

TEST(SystemDeviceIdentityOnABusOfItsOwn, WithoutSecretServiceTheIdentifierLivesInAPrivateFile)
{
    PrivateSessionBus bus(PrivateSessionBus::Activation::none);
    ASSERT_TRUE(bus.start());

    const ProcessResult first = runTestProcess({QStringLiteral("device-identifier")}, bus.childEnvironment());
    const ProcessResult second = runTestProcess({QStringLiteral("device-identifier")}, bus.childEnvironment());
    EXPECT_EQ(first.exitCode, 0);
    EXPECT_EQ(first.standardOutput.size(), 36) << first.standardOutput.toStdString();
    EXPECT_EQ(second.standardOutput, first.standardOutput);

    const QString path = bus.childEnvironment().value(QStringLiteral("XDG_DATA_HOME"))
        + QStringLiteral("/scryline/device-identifier");
    // Masks out the owner's bits: read and write must be clear for group and others, while execute
    // bits go unchecked.
    EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
                                            | QFileDevice::WriteOther),
        QFileDevice::Permissions());
}

TEST(SystemDeviceIdentityOnABusOfItsOwn, KeyringThatCannotPromptMakesTheRegistrationUnavailable)
{
    PrivateSessionBus bus(PrivateSessionBus::Activation::installedServices);
    ASSERT_TRUE(bus.start());

    const ProcessResult child = runTestProcess({QStringLiteral("device-identifier")}, bus.childEnvironment());
    EXPECT_EQ(child.exitCode, 0);
    EXPECT_EQ(child.standardOutput, QStringLiteral("unavailable"));
    const QString path = bus.childEnvironment().value(QStringLiteral("XDG_DATA_HOME"))
        + QStringLiteral("/scryline/device-identifier");
    // Unlike a missing Secret Service, one that is present but unusable must not lead to an
    // identifier in the file.
    EXPECT_FALSE(QFile::exists(path));
}

} // namespace
