// scripts/uninstall.sh against a throwaway keyring holding the program's own items
// and a home of its own: it removes what it should, says so, and reports what it
// could not remove.

#include "platform/SecretServiceCredentialStore.h"
#include "platform/SecretServiceItem.h"
#include "platform/SystemDeviceIdentity.h"
#include "support/SessionBusFixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace scryline;

namespace {

// Each test starts from a new temporary home filled with program files, settings and one foreign
// autostart entry, plus two items in a keyring that all the tests share. The script runs as a
// child process pointed at that home, and the tests then compare its exit code and messages with
// what is really left on disk and in the keyring.
class UninstallScriptTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // One keyring on the program's bus, however often the suite runs.
        static test::ThrowawayKeyring keyring;
        // The outcome is kept along with the keyring, so a repeated suite asserts on the first
        // start's result instead of calling start() a second time.
        static const bool started = keyring.start();
        ASSERT_TRUE(started) << keyring.error().toStdString();
    }

    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        for (const char *path : {"prefix/bin/scryline", "prefix/share/applications/com.vellmar.Scryline.desktop",
                                 "config/com.vellmar.Scryline.conf", "config/autostart/com.vellmar.Scryline.desktop",
                                 "config/autostart/other.desktop", "data/scryline/device-identifier"})
            touch(QString::fromLatin1(path));
        // The keyring outlives a single test and the reset test takes both items out of it, so
        // they are saved anew before every test.
        sessionItem.save("{\"refresh\":\"x\"}");
        deviceItem.save("5B1D6F1E-0000-4000-8000-000000000001");
    }

    // Must return void, because ASSERT_TRUE leaves the enclosing function with a plain return.
    void touch(const QString &relative)
    {
        const QString path = home.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    bool exists(const char *relative) const { return QFile::exists(home.filePath(QString::fromLatin1(relative))); }

    struct Result {
        int exitCode = -1;
        QString output;
        QString errors;
    };
    // The default for path is read at each call. Only the child gets the changed variables; it
    // inherits the rest of the environment, and the test's own process stays as it was.
    Result run(const QStringList &arguments, const QString &path = qEnvironmentVariable("PATH"))
    {
        QProcess script;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("PATH"), path);
        script.setProcessEnvironment(environment);
        // Bash is given by its full path, so the PATH passed in decides which tools the script
        // finds, not which shell runs it.
        script.start(QStringLiteral("/bin/bash"),
                     QStringList{qEnvironmentVariable("SCRYLINE_TEST_SOURCE_DIR") + QStringLiteral("/../scripts/uninstall.sh"),
                                 QStringLiteral("--prefix"), home.filePath(QStringLiteral("prefix"))}
                         + arguments);
        // An ASSERT cannot be used in a function that returns a value, so a script still running
        // after 30 seconds is recorded as a failure and the Result is returned all the same.
        EXPECT_TRUE(script.waitForFinished(30000));
        return {script.exitCode(), QString::fromUtf8(script.readAllStandardOutput()),
                QString::fromUtf8(script.readAllStandardError())};
    }

    QTemporaryDir home;
    // Service and account come from the program's own classes, so the reset test fails if the
    // script looks for the items under other names than the program uses.
    SecretServiceItem sessionItem{QString::fromLatin1(KeychainCredentialStore::service),
                                  QString::fromLatin1(KeychainCredentialStore::account), QStringLiteral("test")};
    SecretServiceItem deviceItem{QString::fromLatin1(SystemDeviceIdentity::service),
                                 QString::fromLatin1(SystemDeviceIdentity::account), QStringLiteral("test")};
};

TEST_F(UninstallScriptTest, WithoutResetOnlyTheInstalledFilesGo)
{
    const Result result = run({});
    EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
    EXPECT_FALSE(exists("prefix/bin/scryline"));
    EXPECT_FALSE(exists("prefix/share/applications/com.vellmar.Scryline.desktop"));
    EXPECT_TRUE(exists("config/com.vellmar.Scryline.conf"));
    EXPECT_TRUE(sessionItem.load().has_value());
    EXPECT_TRUE(result.output.contains(QStringLiteral("removed: the program")));
}

TEST_F(UninstallScriptTest, ResetRemovesTheSettingsTheLoginEntryAndBothKeyringItems)
{
    const Result result = run({QStringLiteral("--reset-settings")});
    EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
    EXPECT_FALSE(exists("config/com.vellmar.Scryline.conf"));
    EXPECT_FALSE(exists("config/autostart/com.vellmar.Scryline.desktop"));
    EXPECT_TRUE(exists("config/autostart/other.desktop")); // another application's entry stays
    EXPECT_FALSE(exists("data/scryline/device-identifier"));
    // The items are read back through the program's own access to the keyring, so the script's
    // word that it removed them is not enough.
    EXPECT_EQ(sessionItem.load(), std::nullopt);
    EXPECT_EQ(deviceItem.load(), std::nullopt);
    EXPECT_TRUE(result.output.contains(QStringLiteral("removed: the sign-in (keyring item")));
    EXPECT_TRUE(result.output.contains(QStringLiteral("removed: the device identifier (keyring item")));
    // Nothing secret is printed.
    EXPECT_FALSE((result.output + result.errors).contains(QStringLiteral("5B1D6F1E")));
    // Fragments of the two saved values are enough to catch a leak, and both streams are searched
    // because either could carry one.
    EXPECT_FALSE((result.output + result.errors).contains(QStringLiteral("refresh")));

    // With everything already gone, a second run must still succeed and report the settings as not
    // present, not as removed.
    const Result again = run({QStringLiteral("--reset-settings")});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_TRUE(again.output.contains(QStringLiteral("not present: the settings")));
}

TEST_F(UninstallScriptTest, WithoutSecretToolItSaysWhatStaysInTheKeyring)
{
    // A PATH with the shell's tools but no secret-tool.
    QTemporaryDir bin;
    // These links are all the directory holds, so any other external command the script looks up
    // through PATH is not found.
    for (const char *tool : {"rm", "rmdir", "sed", "grep"})
        QFile::link(QStringLiteral("/usr/bin/") + QLatin1String(tool), bin.filePath(QLatin1String(tool)))
            || QFile::link(QStringLiteral("/bin/") + QLatin1String(tool), bin.filePath(QLatin1String(tool)));
    const Result result = run({QStringLiteral("--reset-settings")}, bin.path());
    // The missing tool makes the run fail as a whole, yet the settings file must be gone: the
    // script does the part it can and still reports the rest through its exit code.
    EXPECT_NE(result.exitCode, 0);
    EXPECT_FALSE(exists("config/com.vellmar.Scryline.conf"));
    EXPECT_TRUE(result.errors.contains(QStringLiteral("secret-tool is not installed")));
    EXPECT_TRUE(sessionItem.load().has_value());
}

} // namespace
