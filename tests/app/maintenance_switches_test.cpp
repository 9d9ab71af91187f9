/*
 * Runs the built application as a child process, once per table row, with a single command-line
 * switch and a temporary home. Each row pairs a switch with the file it must delete and the line
 * it must log, and the test judges the run by its exit, that file and the order of the output.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

// The maintenance switches as a console or an SSH session runs them: no display and
// no platform chosen for the toolkit. Each acts, says so, and quits without ever
// making a window-system connection.

namespace {

struct SwitchCase {
    const char *name;
    const char *argument;
    const char *removedFile; // under XDG_CONFIG_HOME
    const char *line;
};

// GoogleTest finds this by argument-dependent lookup and shows the row's name as the parameter.
void PrintTo(const SwitchCase &c, std::ostream *os)
{
    *os << c.name;
}

class MaintenanceSwitch : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(MaintenanceSwitch, ActsWithoutADisplayAndSaysItIsTerminating)
{
    const SwitchCase &c = GetParam();
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString config = home.filePath(QStringLiteral("config"));
    const QString removed = config + QLatin1Char('/') + QLatin1String(c.removedFile);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(removed).absolutePath()));
    {
        // The inner scope closes the file, and so flushes it, before the child starts.
        QFile file(removed);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\nName=Scryline\n");
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    // Keeps the child away from the real settings and autostart entry of whoever runs the test.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("HOME"), home.path());
    QProcess app;
    app.setProcessEnvironment(environment);
    // readAll() reads standard output by default, so merging brings in what is logged to standard
    // error.
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(QStringLiteral(SCRYLINE_APP_BINARY), {QString::fromLatin1(c.argument)});
    ASSERT_TRUE(app.waitForFinished(120000));
    const QString output = QString::fromUtf8(app.readAll());

    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(app.exitCode(), 0) << output.toStdString();
    EXPECT_FALSE(QFile::exists(removed));
    // indexOf gives -1 for a missing line, so the chained comparisons prove presence as well as
    // order: with launched at 0, an absent action line fails as -1 > 0.
    const qsizetype launched = output.indexOf(QStringLiteral("Scryline launched; version="));
    const qsizetype acted = output.indexOf(QLatin1String(c.line));
    const qsizetype terminating = output.indexOf(QStringLiteral("Scryline terminating"));
    EXPECT_GE(launched, 0) << output.toStdString();
    EXPECT_GT(acted, launched) << output.toStdString();
    EXPECT_GT(terminating, acted) << output.toStdString();
}

// Test names cannot contain dashes, hence a name apart from the switch.
INSTANTIATE_TEST_SUITE_P(Switches, MaintenanceSwitch,
    ::testing::Values(SwitchCase{"UnregisterLoginItem", "--unregister-login-item",
                          "autostart/com.vellmar.Scryline.desktop", "Unregistering launch at login from command line"},
        SwitchCase{"ResetSettings", "--reset-settings", "com.vellmar.Scryline.conf",
            "Resetting settings from command line"}),
    [](const auto &entry) { return std::string(entry.param.name); });

} // namespace
