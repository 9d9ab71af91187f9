/*
 * Drives XdgAutostart against a real desktop entry in a temporary configuration home and checks
 * the file's bytes, the state read back and the lifecycle log lines. The fixture redirects HOME
 * and XDG_CONFIG_HOME to that folder before it builds the object under test. Tests plant an entry,
 * or block its place with a folder or a file, then call setEnabled and look at the disk and the
 * log. The last test needs no fixture, as it checks only how the Exec value is quoted.
 */
#include "platform/XdgAutostart.h"

#include "base/Log.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace scryline;
using scryline::test::ScopedEnv;

namespace {

// Recorded lines are compared whole, so category, level and text must all match.
LogRecorder::Line lifecycleInfo(const QString &message)
{
    return {QStringLiteral("lifecycle"), LogLevel::Info, message};
}

// The updating line comes first on each call, even one that then fails or has nothing to do; the
// completed line follows only when the update went through.
const LogRecorder::Line updatingOn = lifecycleInfo(QStringLiteral("Updating launch at login; enabled=true"));
const LogRecorder::Line updatingOff = lifecycleInfo(QStringLiteral("Updating launch at login; enabled=false"));
const LogRecorder::Line completed = lifecycleInfo(QStringLiteral("Launch at login update completed"));

// A private configuration home for every test.
class Autostart : public ::testing::Test {
protected:
    QString configHome() const { return m_dir.filePath(QStringLiteral("config")); }
    // Spelled out by hand instead of taken from XdgAutostart::entryPath, so a wrong path there
    // shows up as a mismatch.
    QString entry() const { return configHome() + QStringLiteral("/autostart/com.vellmar.Scryline.desktop"); }

    QByteArray readEntry() const
    {
        QFile file(entry());
        // A missing file and an empty one both give an empty array, so tests for absence use
        // QFile::exists instead.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void writeEntry(const QByteArray &contents) const
    {
        ASSERT_TRUE(QDir().mkpath(configHome() + QStringLiteral("/autostart")));
        QFile file(entry());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }

    // Members are built in the order they are declared: the two variables need the folder's path,
    // and m_autostart comes last so that it starts with both already set.
    QTemporaryDir m_dir;
    ScopedEnv m_home{"HOME", m_dir.path().toUtf8()};
    ScopedEnv m_config{"XDG_CONFIG_HOME", configHome().toUtf8()};
    // The space in this path forces quotes in the Exec line, which the round trip checks.
    XdgAutostart m_autostart{QStringLiteral("/opt/Scry Line/bin/scryline")};
};

} // namespace

TEST_F(Autostart, EnableDisableEnableRoundTrip)
{
    LogRecorder log;
    EXPECT_FALSE(m_autostart.isEnabled());

    m_autostart.setEnabled(true);
    EXPECT_TRUE(m_autostart.isEnabled());
    // The argument stays outside the quotes, because only the program path holds a space.
    EXPECT_EQ(readEntry(), QByteArray("[Desktop Entry]\n"
                                      "Type=Application\n"
                                      "Name=Scryline\n"
                                      "Exec=\"/opt/Scry Line/bin/scryline\" --login-launch\n"
                                      "Terminal=false\n"));

    m_autostart.setEnabled(false);
    EXPECT_FALSE(m_autostart.isEnabled());
    EXPECT_FALSE(QFile::exists(entry()));

    m_autostart.setEnabled(true);
    EXPECT_TRUE(m_autostart.isEnabled());

    EXPECT_EQ(log.lines(), (std::vector<LogRecorder::Line>{updatingOn, completed, updatingOff, completed, updatingOn, completed}));
}

TEST_F(Autostart, EnablingAnEnabledEntryChangesNothing)
{
    // This entry has no Hidden key, so it counts as enabled whatever its Exec says, and enabling
    // must leave its bytes alone.
    writeEntry("[Desktop Entry]\nType=Application\nName=Mine\nExec=/somewhere/else\n");
    LogRecorder log;

    m_autostart.setEnabled(true);

    EXPECT_EQ(readEntry(), QByteArray("[Desktop Entry]\nType=Application\nName=Mine\nExec=/somewhere/else\n"));
    // No completed line, since nothing was written.
    EXPECT_EQ(log.lines(), std::vector<LogRecorder::Line>{updatingOn});
}

TEST_F(Autostart, DisablingWithoutAnEntryStillCompletes)
{
    LogRecorder log;
    // Having nothing to remove is a success, so this logs completion where enabling an enabled
    // entry does not.
    m_autostart.setEnabled(false);
    EXPECT_FALSE(QFile::exists(entry()));
    EXPECT_EQ(log.lines(), (std::vector<LogRecorder::Line>{updatingOff, completed}));
}

TEST_F(Autostart, HiddenEntryReadsAsDisabledAndIsReplacedOrRemoved)
{
    struct Case {
        const char *contents;
        bool enabled;
    };
    // Spaces around the equals sign and after the value are ignored. A commented key, or one in
    // another group, does not hide the entry, and an empty file still counts as enabled because it
    // exists.
    const Case cases[] = {
        {"[Desktop Entry]\nExec=x\nHidden=true\n", false},
        {"[Desktop Entry]\nExec=x\nHidden = true \n", false},
        {"[Desktop Entry]\nExec=x\nHidden=false\n", true},
        {"[Desktop Entry]\nExec=x\n# Hidden=true\n", true},
        {"[Desktop Entry]\nExec=x\n[Desktop Action quit]\nHidden=true\n", true},
        {"", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.contents);
        writeEntry(c.contents);
        EXPECT_EQ(m_autostart.isEnabled(), c.enabled);
    }

    writeEntry("[Desktop Entry]\nExec=x\nHidden=true\n");
    // A hidden entry reads as disabled, so enabling rewrites the whole file instead of leaving it
    // as it was.
    m_autostart.setEnabled(true);
    EXPECT_TRUE(m_autostart.isEnabled());
    EXPECT_FALSE(readEntry().contains("Hidden"));

    writeEntry("[Desktop Entry]\nExec=x\nHidden=true\n");
    // The entry already reads as disabled here, yet the file must still go: disabling depends on
    // the file, not on isEnabled.
    m_autostart.setEnabled(false);
    EXPECT_FALSE(QFile::exists(entry()));
}

TEST_F(Autostart, FailuresAreThrownWithoutTheCompletionLine)
{
    // A folder where the entry should be: it can be neither replaced nor removed.
    ASSERT_TRUE(QDir().mkpath(entry() + QStringLiteral("/inside")));
    LogRecorder log;

    EXPECT_THROW(m_autostart.setEnabled(true), LaunchAtLoginError);
    EXPECT_THROW(m_autostart.setEnabled(false), LaunchAtLoginError);
    // A folder at the entry's path does not count as an enabled entry.
    EXPECT_FALSE(m_autostart.isEnabled());
    EXPECT_EQ(log.lines(), (std::vector<LogRecorder::Line>{updatingOn, updatingOff}));
}

TEST_F(Autostart, UnusableConfigurationFolderIsThrown)
{
    // A file where the autostart folder should be.
    ASSERT_TRUE(QDir().mkpath(configHome()));
    QFile blocker(configHome() + QStringLiteral("/autostart"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    // Closing leaves the file on disk, so no folder of that name can be created.
    blocker.close();

    EXPECT_THROW(m_autostart.setEnabled(true), LaunchAtLoginError);
}

TEST_F(Autostart, EntryPathFollowsTheConfigurationHome)
{
    const QString home = m_dir.path();
    struct Case {
        QByteArray configHome;
        QString expected;
    };
    // A trailing slash gives the same path. A relative or empty value is ignored in favour of
    // .config under HOME, which the fixture has set to the temporary folder.
    const Case cases[] = {
        {configHome().toUtf8(), entry()},
        {(configHome() + QStringLiteral("/")).toUtf8(), entry()},
        {"relative/config", home + QStringLiteral("/.config/autostart/com.vellmar.Scryline.desktop")},
        {"", home + QStringLiteral("/.config/autostart/com.vellmar.Scryline.desktop")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.configHome.constData());
        // Overrides the fixture's value for this pass; entryPath is static and reads the variable
        // when called, so no new object is needed.
        ScopedEnv config("XDG_CONFIG_HOME", c.configHome);
        EXPECT_EQ(XdgAutostart::entryPath(), c.expected);
    }
}

TEST(AutostartExec, ArgumentsAreQuotedAndEscapedForTheDesktop)
{
    struct Case {
        QString program;
        QString expected;
    };
    // A percent sign is doubled but needs no quotes, while an apostrophe needs quotes but no
    // escape. A newline or tab becomes one backslash and a letter, inside quotes.
    const Case cases[] = {
        {QStringLiteral("/usr/bin/scryline"), QStringLiteral("/usr/bin/scryline --login-launch")},
        {QStringLiteral("/home/a b/scryline"), QStringLiteral("\"/home/a b/scryline\" --login-launch")},
        {QStringLiteral("/opt/100%/scryline"), QStringLiteral("/opt/100%%/scryline --login-launch")},
        {QStringLiteral("/opt/it's/scryline"), QStringLiteral("\"/opt/it's/scryline\" --login-launch")},
        // Escaped for the quoting ($ → \$), then the backslash again as a string value.
        {QStringLiteral("/opt/$HOME/scryline"), QStringLiteral("\"/opt/\\\\$HOME/scryline\" --login-launch")},
        {QStringLiteral("/opt/a\"b/scryline"), QStringLiteral("\"/opt/a\\\\\"b/scryline\" --login-launch")},
        {QStringLiteral("/opt/a`b/scryline"), QStringLiteral("\"/opt/a\\\\`b/scryline\" --login-launch")},
        // A literal backslash takes four.
        {QStringLiteral("/opt/a\\b/scryline"), QStringLiteral("\"/opt/a\\\\\\\\b/scryline\" --login-launch")},
        {QStringLiteral("/opt/a\nb/scryline"), QStringLiteral("\"/opt/a\\nb/scryline\" --login-launch")},
        {QStringLiteral("/opt/a\tb/scryline"), QStringLiteral("\"/opt/a\\tb/scryline\" --login-launch")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.program.toStdString());
        EXPECT_EQ(XdgAutostart::execValue({c.program, QString::fromLatin1(XdgAutostart::loginLaunchArgument)}), c.expected);
    }
}
