#include "platform/SecretServiceCredentialStore.h"
#include "platform/SystemDeviceIdentity.h"
#include "support/SessionBusFixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace scryline;
using namespace scryline::test;

namespace {

TEST(SystemDeviceIdentityOnTheSessionBus, IdentifierIsKeptInTheSecretServiceAcrossCallsAndProcesses)
{
    ThrowawayKeyring keyring;
    ASSERT_TRUE(keyring.start()) << keyring.error().toStdString();

    const QString first = SystemDeviceIdentity().registration().identifier;
    EXPECT_EQ(first.size(), 36);
    EXPECT_EQ(SystemDeviceIdentity().registration().identifier, first);
    EXPECT_EQ(SecretServiceItem(QString::fromLatin1(SystemDeviceIdentity::service),
                  QString::fromLatin1(SystemDeviceIdentity::account), QStringLiteral("probe"))
                  .load(),
        first.toUtf8());
    // Nothing goes to the file that serves sessions without a Secret Service.
    EXPECT_FALSE(QFile::exists(FileDeviceIdentifierStore::defaultPath()));

    const ProcessResult child = runTestProcess({QStringLiteral("device-identifier")});
    EXPECT_EQ(child.exitCode, 0);
    EXPECT_EQ(child.standardOutput, first);
}

TEST(SystemDeviceIdentityOnTheSessionBus, IdentifierMadeBeforeTheSecretServiceAppearedIsKept)
{
    ThrowawayKeyring keyring;
    ASSERT_TRUE(keyring.start()) << keyring.error().toStdString();
    // Written by an earlier session that had no Secret Service.
    const QString earlier = QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");
    FileDeviceIdentifierStore().save(earlier);

    EXPECT_EQ(SystemDeviceIdentity().registration().identifier, earlier);
    EXPECT_EQ(SystemDeviceIdentity().registration().identifier, earlier);
}

TEST(SystemDeviceIdentityOnTheSessionBus, WithoutSecretServiceTheIdentifierLivesInAPrivateFile)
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
    EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
                                            | QFileDevice::WriteOther),
        QFileDevice::Permissions());
}

TEST(SystemDeviceIdentityOnTheSessionBus, KeyringThatCannotPromptMakesTheRegistrationUnavailable)
{
    PrivateSessionBus bus(PrivateSessionBus::Activation::installedServices);
    ASSERT_TRUE(bus.start());

    const ProcessResult child = runTestProcess({QStringLiteral("device-identifier")}, bus.childEnvironment());
    EXPECT_EQ(child.exitCode, 0);
    EXPECT_EQ(child.standardOutput, QStringLiteral("unavailable"));
    const QString path = bus.childEnvironment().value(QStringLiteral("XDG_DATA_HOME"))
        + QStringLiteral("/scryline/device-identifier");
    EXPECT_FALSE(QFile::exists(path));
}

} // namespace
