#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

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

} // namespace
