#include "platform/XdgAutostart.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

using scryline::XdgAutostart;

namespace {

// The build folder: the nearest folder above this program that holds a CMake cache.
QString buildFolder()
{
    QDir folder(QCoreApplication::applicationDirPath());
    do {
        if (folder.exists(QStringLiteral("CMakeCache.txt")))
            return folder.absolutePath();
    } while (folder.cdUp());
    return {};
}

// Runs the install step of data/ exactly as `cmake --install` runs it, staged
// under `stage`, and returns the desktop entry it wrote (empty when none).
QByteArray installedEntry(const QString &prefix, const QString &stage)
{
    QProcess cmake;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DESTDIR"), stage);
    cmake.setProcessEnvironment(environment);
    cmake.start(QStringLiteral("cmake"), {QStringLiteral("-DCMAKE_INSTALL_PREFIX=") + prefix, QStringLiteral("-P"),
                                             buildFolder() + QStringLiteral("/data/cmake_install.cmake")});
    if (!cmake.waitForFinished(60000) || cmake.exitStatus() != QProcess::NormalExit || cmake.exitCode() != 0) {
        ADD_FAILURE() << cmake.readAllStandardError().toStdString();
        return {};
    }
    QFile entry(stage + prefix + QStringLiteral("/share/applications/com.vellmar.Scryline.desktop"));
    return entry.open(QIODevice::ReadOnly) ? entry.readAll() : QByteArray();
}

TEST(DesktopEntry, InstallNamesTheProgramAndClaimsTheCallbackScheme)
{
    ASSERT_FALSE(buildFolder().isEmpty());
    const struct {
        const char *prefix;
        const char *exec;
    } cases[] = {
        // Without a reserved character the path stands unquoted: the desktop's generic
        // opener starts the first word of Exec as it is written.
        {"/usr/local", R"(Exec=/usr/local/bin/scryline %u)"},
        {"/opt/50%", R"(Exec=/opt/50%%/bin/scryline %u)"},
        {"/opt/My Apps", R"(Exec="/opt/My Apps/bin/scryline" %u)"},
        // Quoted-argument escapes, doubled once more by the key's string escaping.
        {"/opt/50%$`\"x", R"(Exec="/opt/50%%\\$\\`\\"x/bin/scryline" %u)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.prefix);
        QTemporaryDir stage;
        ASSERT_TRUE(stage.isValid());
        const QList<QByteArray> lines = installedEntry(QString::fromUtf8(c.prefix), stage.path()).split('\n');
        EXPECT_TRUE(lines.contains(QByteArray("[Desktop Entry]")));
        EXPECT_TRUE(lines.contains(QByteArray(c.exec)));
        EXPECT_TRUE(lines.contains(QByteArray("MimeType=x-scheme-handler/com.vellmar.scryline.oauth;")));
    }
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

// A home of its own with an install into the user's own data folder, as
// `scripts/run` makes one: the prefix's share folder is the user's data folder.
class UserInstall : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        environment.insert(QStringLiteral("HOME"), home.filePath(QStringLiteral("home")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), prefix() + QStringLiteral("/share"));
        environment.remove(QStringLiteral("DESTDIR"));
    }

    QString prefix() const { return home.filePath(QStringLiteral("prefix")); }
    QString mimeList() const { return home.filePath(QStringLiteral("config/mimeapps.list")); }
    QString icon(const QString &size, const char *type) const
    {
        return prefix() + QStringLiteral("/share/icons/hicolor/%1/apps/com.vellmar.Scryline.%2").arg(size, QLatin1String(type));
    }

    // Runs a program in the home's environment; its standard output, or a failure.
    QString run(const QString &program, const QStringList &arguments)
    {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            ADD_FAILURE() << program.toStdString() << " failed: " << process.readAllStandardError().toStdString();
            return {};
        }
        return QString::fromUtf8(process.readAllStandardOutput());
    }
    void install()
    {
        run(QStringLiteral("cmake"), {QStringLiteral("-DCMAKE_INSTALL_PREFIX=") + prefix(), QStringLiteral("-P"),
                                         buildFolder() + QStringLiteral("/data/cmake_install.cmake")});
    }
    QString uninstall(const QString &from = {})
    {
        return run(QStringLiteral("/bin/bash"),
            {qEnvironmentVariable("SCRYLINE_TEST_SOURCE_DIR") + QStringLiteral("/../scripts/uninstall.sh"),
                QStringLiteral("--prefix"), from.isEmpty() ? prefix() : from});
    }

    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

const QStringList iconSizes{"16x16", "22x22", "24x24", "32x32", "48x48", "64x64", "128x128", "256x256", "512x512"};
const QByteArray ourDefault = "x-scheme-handler/com.vellmar.scryline.oauth=com.vellmar.Scryline.desktop";

TEST_F(UserInstall, TheIconGoesInAndOutWithTheEntryNamingIt)
{
    ASSERT_FALSE(buildFolder().isEmpty());
    install();
    const QByteArray entry = readAll(prefix() + QStringLiteral("/share/applications/com.vellmar.Scryline.desktop"));
    EXPECT_TRUE(entry.split('\n').contains(QByteArray("Icon=com.vellmar.Scryline")));
    EXPECT_TRUE(QFile::exists(icon(QStringLiteral("scalable"), "svg")));
    for (const QString &size : iconSizes) {
        SCOPED_TRACE(size.toStdString());
        const QImage image(icon(size, "png"));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(QStringLiteral("%1x%2").arg(image.width()).arg(image.height()), size);
        // The mark's pupil in the middle, on a transparent corner.
        EXPECT_EQ(qAlpha(image.pixel(image.width() / 2, image.height() / 2)), 255);
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    }

    const QString said = uninstall();
    EXPECT_FALSE(QFile::exists(icon(QStringLiteral("scalable"), "svg")));
    for (const QString &size : iconSizes)
        EXPECT_FALSE(QFile::exists(icon(size, "png"))) << size.toStdString();
    EXPECT_FALSE(QFile::exists(prefix() + QStringLiteral("/share/applications/com.vellmar.Scryline.desktop")));
    EXPECT_EQ(said.count(QStringLiteral("removed: the icon")), iconSizes.size() + 1) << said.toStdString();
    EXPECT_TRUE(uninstall().contains(QStringLiteral("not present: the icon")));
}

// The install makes Scryline this user's handler of its sign-in callback in the
// user's MIME list; the uninstall takes only that entry away, and every other
// application's association stays as it was.
TEST_F(UserInstall, TheCallbackAssociationGoesInAndOnlyItComesOut)
{
    ASSERT_FALSE(buildFolder().isEmpty());
    const QByteArray others = "[Default Applications]\n"
                              "text/html=browser.desktop\n"
                              "\n"
                              "[Added Associations]\n"
                              "x-scheme-handler/com.vellmar.scryline.oauth=other.desktop;com.vellmar.Scryline.desktop;\n";
    ASSERT_TRUE(writeAll(mimeList(), others));
    install();
    const QByteArray installed = readAll(mimeList());
    ASSERT_TRUE(installed.split('\n').contains(ourDefault)) << installed.toStdString();

    EXPECT_TRUE(uninstall().contains(QStringLiteral("removed: the association of the sign-in callback")));
    QList<QByteArray> expected = installed.split('\n');
    expected.removeAll(ourDefault);
    EXPECT_EQ(readAll(mimeList()).toStdString(), expected.join('\n').toStdString());
    EXPECT_TRUE(uninstall().contains(QStringLiteral("not present: the association of the sign-in callback")));

    // Another application named beside Scryline as the default stays the default; a
    // list reached through a link is edited where it lies, and the link stays.
    const QString lying = home.filePath(QStringLiteral("dotfiles/mimeapps.list"));
    ASSERT_TRUE(writeAll(lying, "[Default Applications]\n"
                                "x-scheme-handler/com.vellmar.scryline.oauth=com.vellmar.Scryline.desktop;other.desktop;\n"
                                "text/html=browser.desktop\n"));
    ASSERT_TRUE(QFile::remove(mimeList()));
    ASSERT_TRUE(QFile::link(lying, mimeList()));
    EXPECT_TRUE(uninstall().contains(QStringLiteral("removed: the association of the sign-in callback")));
    EXPECT_TRUE(QFileInfo(mimeList()).isSymLink());
    EXPECT_EQ(readAll(lying).toStdString(), "[Default Applications]\n"
                                              "x-scheme-handler/com.vellmar.scryline.oauth=other.desktop;\n"
                                              "text/html=browser.desktop\n");
}

// The start-at-login entry names the program it starts. An uninstall that removes
// that program takes the entry with it, whatever the Exec's quoting; an entry that
// starts another copy of Scryline (a build folder's, another prefix's) stays. The
// entries are written as the program writes them.
TEST_F(UserInstall, TheStartAtLoginEntryGoesOnlyWithTheProgramItStarts)
{
    const QString entry = home.filePath(QStringLiteral("config/autostart/com.vellmar.Scryline.desktop"));
    const QString odd = home.filePath(QStringLiteral("My Apps 50%$`x"));
    ASSERT_TRUE(QDir().mkpath(odd + QStringLiteral("/bin")));
    ASSERT_TRUE(QDir().mkpath(prefix() + QStringLiteral("/bin")));
    ASSERT_TRUE(QFile::link(prefix(), home.filePath(QStringLiteral("linked"))));
    const struct {
        const char *name;
        QString uninstalled;
        QByteArray entry;
        bool goes;
    } cases[] = {
        {"the program removed", prefix(), XdgAutostart::entryContents(prefix() + QStringLiteral("/bin/scryline")), true},
        {"the program removed, named through a link to its prefix", prefix(),
            XdgAutostart::entryContents(home.filePath(QStringLiteral("linked/bin/scryline"))), true},
        {"a prefix that must be quoted", odd, XdgAutostart::entryContents(odd + QStringLiteral("/bin/scryline")), true},
        {"the program quoted where it need not be", prefix(),
            "[Desktop Entry]\nType=Application\nExec=\"" + prefix().toUtf8() + "/bin/scryline\" --login-launch\n", true},
        {"a build folder's program", prefix(),
            XdgAutostart::entryContents(home.filePath(QStringLiteral("src/build/run/src/app/scryline"))), false},
        {"another program in the same folder", prefix(),
            XdgAutostart::entryContents(prefix() + QStringLiteral("/bin/scryline-old")), false},
        {"an action that starts the program, the entry another", prefix(),
            "[Desktop Entry]\nExec=/usr/bin/scryline --login-launch\n\n[Desktop Action again]\nExec="
                + prefix().toUtf8() + "/bin/scryline\n", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeAll(entry, c.entry));
        const QString said = uninstall(c.uninstalled);
        EXPECT_EQ(QFile::exists(entry), !c.goes) << said.toStdString();
        EXPECT_TRUE(said.contains(c.goes ? QStringLiteral("removed: the start-at-login entry")
                                         : QStringLiteral("kept: the start-at-login entry")))
            << said.toStdString();
        if (!c.goes) {
            EXPECT_EQ(readAll(entry), c.entry);
        }
    }
    QFile::remove(entry);
    EXPECT_TRUE(uninstall().contains(QStringLiteral("not present: the start-at-login entry")));

    // The user's settings stay unless they are asked to go as well.
    const QString settings = home.filePath(QStringLiteral("config/com.vellmar.Scryline.conf"));
    ASSERT_TRUE(writeAll(settings, "[General]\nconfigured=true\n"));
    ASSERT_TRUE(writeAll(entry, XdgAutostart::entryContents(prefix() + QStringLiteral("/bin/scryline"))));
    uninstall();
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_TRUE(QFile::exists(settings));
}

} // namespace
