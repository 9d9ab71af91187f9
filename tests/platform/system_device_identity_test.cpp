/*
 * Pins down how a device registration is put together: an identifier from a store, then a name, a
 * kind and a system description from facts about the machine. The identity tests run on fakes held
 * by shared pointer, so a test changes a fact or makes the store fail and the next registration()
 * call meets it. The real sources, LinuxSystemFacts and FileDeviceIdentifierStore, are tested
 * apart from the identity, on files in temporary folders. A failing identifier ends in an
 * AuthenticationError, while a missing fact leads to a fallback or an empty result.
 */
#include "platform/SystemDeviceIdentity.h"

#include "account/AuthenticationError.h"
#include "platform/LinuxSystemFacts.h"
#include "support/FakeSystemFacts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>

using namespace scryline;
using scryline::test::FakeDeviceIdentifierStore;
using scryline::test::FakeSystemFacts;

namespace {

const QString fallback = QString::fromLatin1(DeviceMetadata::fallbackName);

TEST(DeviceMetadataBattery, OnlyABatteryOfTheSystemCounts)
{
    const PowerSupply mains{QStringLiteral("Mains"), QString()};
    const PowerSupply systemBattery{QStringLiteral("Battery"), QStringLiteral("System")};
    const PowerSupply unscopedBattery{QStringLiteral("Battery"), QString()};
    const PowerSupply mouseBattery{QStringLiteral("Battery"), QStringLiteral("Device")};
    const PowerSupply usb{QStringLiteral("USB"), QString()};
    // A battery without a scope counts as the system's own; one with the scope "Device" does not.
    // One match is enough: in the last case mains and mouse are passed over and the system battery
    // makes the answer true.
    const struct {
        std::vector<PowerSupply> supplies;
        bool expected;
    } cases[] = {
        {{}, false},
        {{mains, usb}, false},
        {{mouseBattery}, false},
        {{unscopedBattery}, true},
        {{mains, mouseBattery, systemBattery}, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DeviceMetadata::hasInternalBattery(c.supplies), c.expected) << c.supplies.size();
}

class SystemDeviceIdentityTest : public ::testing::Test {
protected:
    SystemDeviceIdentityTest()
    {
        // The double space and the newline are part of the input: the registration is expected to
        // carry the name with single spaces and no line end.
        facts->pretty = QStringLiteral("Ada\u2019s  Workstation\n");
        facts->chassisWord = QStringLiteral("desktop");
        facts->release = QByteArrayLiteral("NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n");
    }

    std::shared_ptr<FakeSystemFacts> facts = std::make_shared<FakeSystemFacts>();
    std::shared_ptr<FakeDeviceIdentifierStore> store = std::make_shared<FakeDeviceIdentifierStore>();
    // Declared after the two pointers it is built from, since members are initialised in that
    // order. It exists before the constructor body fills in the facts, so it has to read them at
    // registration(), not when it is made.
    SystemDeviceIdentity identity{facts, store};
};

TEST_F(SystemDeviceIdentityTest, FirstRegistrationStoresANewIdentifierThatLaterOnesReuse)
{
    const DeviceRegistration first = identity.registration();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(first.identifier)
                    .hasMatch())
        << first.identifier.toStdString();
    EXPECT_EQ(store->stored, first.identifier);
    // The identifier is new on each run, so it is taken from the result itself; the other fields
    // are fixed. NAME and VERSION_ID lose their quotes and are joined by a space.
    EXPECT_EQ(first,
        (DeviceRegistration{first.identifier, QStringLiteral("Ada\u2019s Workstation"), DeviceKind::desktop,
            QStringLiteral("Debian GNU/Linux 12")}));
    EXPECT_TRUE(first.isComplete());

    // A second identity on the same store has nothing but the stored identifier to go by, as after
    // a restart. The save count staying at 1 shows that it was not written again.
    EXPECT_EQ(SystemDeviceIdentity(facts, store).registration().identifier, first.identifier);
    EXPECT_EQ(store->saves, 1);
}

TEST_F(SystemDeviceIdentityTest, StoredIdentifierIsReturnedUnchangedWhateverItsForm)
{
    // The form is not checked on loading: the odd value is neither replaced nor saved again, and
    // shows only in isComplete() being false.
    store->stored = QStringLiteral("short-id");
    const DeviceRegistration registration = identity.registration();
    EXPECT_EQ(registration.identifier, QStringLiteral("short-id"));
    EXPECT_FALSE(registration.isComplete());
    EXPECT_EQ(store->saves, 0);
}

TEST_F(SystemDeviceIdentityTest, IdentifierFailureEndsTheCallBeforeAnyOtherFact)
{
    // The first pass fails on loading. The second loads from a store that is still empty, so a new
    // identifier is made and saving it fails.
    for (const bool failLoad : {true, false}) {
        store->failLoad = failLoad;
        store->failSave = !failLoad;
        facts->factReads = 0;
        try {
            identity.registration();
            ADD_FAILURE() << "expected unavailable";
        } catch (const AuthenticationError &error) {
            EXPECT_EQ(error.errorCase(), AuthenticationError::unavailable);
        }
        EXPECT_EQ(facts->factReads, 0);
    }
}

TEST_F(SystemDeviceIdentityTest, NameFallsBackFromThePrettyNameToTheHostName)
{
    // Runs of white space become one space and the ends are trimmed, so " \n " leaves nothing and
    // the host name is taken. A lone zero-width space is no name either, and with an empty host
    // name the fixed fallback is used.
    const struct {
        std::optional<QString> pretty;
        QString host;
        QString expected;
    } cases[] = {
        {QStringLiteral("  Lab\tBox "), QStringLiteral("labbox"), QStringLiteral("Lab Box")},
        {QStringLiteral(" \n "), QStringLiteral("labbox"), QStringLiteral("labbox")},
        {std::nullopt, QStringLiteral("labbox.local"), QStringLiteral("labbox.local")},
        {std::nullopt, QString(), fallback},
        {QStringLiteral("\u200B"), QString(), fallback},
    };
    for (const auto &c : cases) {
        facts->pretty = c.pretty;
        facts->host = c.host;
        EXPECT_EQ(identity.registration().name, c.expected) << c.host.toStdString();
    }
}

TEST_F(SystemDeviceIdentityTest, PowerSuppliesAreReadOnlyWhenTheChassisDoesNotDecide)
{
    // The battery is there from the start, so a desktop result shows that the chassis word wins
    // over it. With "vm" the same battery makes the kind a laptop, at the cost of one read.
    facts->supplies = {{QStringLiteral("Battery"), QStringLiteral("System")}};
    EXPECT_EQ(identity.registration().kind, DeviceKind::desktop);
    EXPECT_EQ(facts->powerSupplyReads, 0);

    facts->chassisWord = QStringLiteral("vm");
    const DeviceRegistration registration = identity.registration();
    EXPECT_EQ(registration.kind, DeviceKind::laptop);
    EXPECT_EQ(facts->powerSupplyReads, 1);
    EXPECT_TRUE(registration.isComplete());
}

TEST(LinuxSystemFacts, ReadsPowerSuppliesAndTheFirstOsReleaseFile)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // ASSERT_TRUE needs a function that returns void, and on failure it leaves this lambda, not
    // the test. The file is closed at the end of each call, so its bytes are on disk before the
    // facts are read.
    const auto write = [&](const QString &relative, const QByteArray &bytes) {
        const QString path = root.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    write(QStringLiteral("power/AC/type"), "Mains\n");
    write(QStringLiteral("power/BAT0/type"), "Battery\n");
    write(QStringLiteral("power/hidpp_battery_0/type"), "Battery\n");
    write(QStringLiteral("power/hidpp_battery_0/scope"), "Device\n");
    write(QStringLiteral("usr/os-release"), "NAME=Fedora\n");

    // The first path is never written, so the second one is used. Its bytes come back as they are,
    // newline included, whereas the type and scope values lose theirs.
    const LinuxSystemFacts facts(root.filePath(QStringLiteral("power")),
        {root.filePath(QStringLiteral("etc/os-release")), root.filePath(QStringLiteral("usr/os-release"))});
    const std::vector<PowerSupply> supplies = facts.powerSupplies();
    // Fatal, because the lines below index the vector. They also expect the supplies in the order
    // of their folder names: AC, BAT0, hidpp_battery_0.
    ASSERT_EQ(supplies.size(), 3u);
    EXPECT_EQ(supplies[0].type, QStringLiteral("Mains"));
    EXPECT_EQ(supplies[1].type, QStringLiteral("Battery"));
    EXPECT_EQ(supplies[1].scope, QString());
    EXPECT_EQ(supplies[2].scope, QStringLiteral("Device"));
    EXPECT_EQ(facts.osRelease(), QByteArrayLiteral("NAME=Fedora\n"));

    const LinuxSystemFacts bare(root.filePath(QStringLiteral("missing")), {root.filePath(QStringLiteral("missing"))});
    EXPECT_TRUE(bare.powerSupplies().empty());
    EXPECT_EQ(bare.osRelease(), std::nullopt);
}

class FileDeviceIdentifierStoreTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    // Needs `root` to be declared first. The folders in between do not exist yet, so save() has to
    // create them.
    QString path = root.filePath(QStringLiteral("data/scryline/device-identifier"));

    void writeRaw(const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

TEST_F(FileDeviceIdentifierStoreTest, KeepsTheIdentifierInAPrivateFile)
{
    FileDeviceIdentifierStore store(path);
    // A file that does not exist means no identifier yet, not an error; an existing but empty file
    // is an error.
    EXPECT_EQ(store.load(), std::nullopt);
    store.save(QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E"));

    // Qt reports the owner's rights and those of the current user separately, so both pairs appear
    // for a file that its owner alone can read and write.
    EXPECT_EQ(QFile::permissions(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
            | QFileDevice::WriteUser);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArrayLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E"));
    EXPECT_EQ(FileDeviceIdentifierStore(path).load(), QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E"));
}

TEST_F(FileDeviceIdentifierStoreTest, UnusableContentsOrPlaceAreUnavailable)
{
    const auto expectUnavailable = [](const std::function<void()> &operation, const char *what) {
        try {
            operation();
            ADD_FAILURE() << what;
        } catch (const AuthenticationError &error) {
            EXPECT_EQ(error.errorCase(), AuthenticationError::unavailable) << what;
        }
    };
    writeRaw(QByteArray());
    expectUnavailable([&] { (void)FileDeviceIdentifierStore(path).load(); }, "empty file");
    // The byte 0xFF never occurs in UTF-8. The file written here also stays for the last case,
    // which needs a file where a folder would have to go.
    writeRaw(QByteArrayLiteral("\xff\xfe not UTF-8"));
    expectUnavailable([&] { (void)FileDeviceIdentifierStore(path).load(); }, "invalid UTF-8");
    // A folder cannot be made where a file stands.
    expectUnavailable([&] { FileDeviceIdentifierStore(path + QStringLiteral("/below")).save(QStringLiteral("id")); },
        "unwritable place");
}

} // namespace
