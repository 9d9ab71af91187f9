/*
 * Writes settings through UserDefaults into temporary directories and checks what can be read
 * back. One part covers how domains map to separate files under the config home and which names
 * are refused. Another sends awkward keys and bytes through a file and reads lines written by
 * hand. The last makes a write fail and expects the caller to be told.
 */
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <map>
#include <stdexcept>

using namespace scryline;

namespace {

const QString current = QStringLiteral("Scryline.native.settings.v10");

} // namespace

TEST(UserDefaults, DomainsLiveUnderTheConfigHome)
{
    QTemporaryDir home;
    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());

    // The variable has to be set before these calls, as both paths are expected below the
    // temporary directory.
    UserDefaults standard = UserDefaults::standard();
    UserDefaults testing = UserDefaults::suite("com.vellmar.Scryline.Testing");
    EXPECT_EQ(standard.filePath(), home.filePath("com.vellmar.Scryline.conf"));
    EXPECT_EQ(testing.filePath(), home.filePath("com.vellmar.Scryline.Testing.conf"));

    EXPECT_TRUE(standard.setData(current, "standard"));
    // Asked before the testing domain has a value of its own, this shows that a missing key does
    // not fall back to the standard domain.
    EXPECT_EQ(testing.data(current), std::nullopt);
    EXPECT_TRUE(testing.setData(current, "testing"));
    EXPECT_EQ(standard.data(current), QByteArray("standard"));
    EXPECT_EQ(testing.data(current), QByteArray("testing"));

    // Only byte values are data.
    EXPECT_TRUE(testing.setValue("text", QStringLiteral("@Bytes(eA==)")));
    EXPECT_TRUE(testing.setValue("number", 5));
    // The text is spelled like an encoded byte value but was set as a string, so data() must not
    // take it for bytes.
    EXPECT_EQ(testing.data("text"), std::nullopt);
    EXPECT_EQ(testing.data("number"), std::nullopt);
    EXPECT_EQ(testing.data("missing"), std::nullopt);
    EXPECT_TRUE(testing.contains("text"));
    EXPECT_TRUE(testing.remove("text"));
    EXPECT_FALSE(testing.contains("text"));

    // The name becomes part of a file name, so separators, a leading dot, spaces and an empty name
    // are refused with an exception.
    for (const char *name : {"", "../escape", "a/b", ".hidden", "white space"})
        EXPECT_THROW(UserDefaults::suite(QString::fromUtf8(name)), std::invalid_argument) << name;

    // A null value means the variable was unset before, which differs from being set but empty.
    if (previous.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", previous);
}

TEST(UserDefaults, FileKeepsAnyKeyAndAnyBytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("domain.conf");
    // The third value begins with a zero byte, so its length is passed explicitly; the six bytes
    // include the literal's closing zero.
    const std::pair<QString, QByteArray> entries[] = {
        {"plain.key", QByteArray("{\"a\":1}")},
        {"with = sign and spaces", QByteArray("x=y\nz")},
        {"gr\u00FC\u00DFe;#[x]", QByteArray("\0\r\n\xFF)", 6)},
        {"empty", QByteArray("")},
    };
    UserDefaults writer(path);
    for (const auto &[key, value] : entries)
        ASSERT_TRUE(writer.setData(key, value)) << key.toStdString();

    // A second process sees the same: read the file under another name so that
    // nothing cached in this one answers.
    const QString copy = dir.filePath("copy.conf");
    ASSERT_TRUE(QFile::copy(path, copy));
    const UserDefaults reader(copy);
    for (const auto &[key, value] : entries)
        EXPECT_EQ(reader.data(key), value) << key.toStdString();
    // Sorted so that the comparison does not depend on the order keys() returns.
    QStringList keys = reader.keys();
    keys.sort();
    EXPECT_EQ(keys, QStringList({"empty", "gr\u00FC\u00DFe;#[x]", "plain.key", "with = sign and spaces"}));

    // Lines written by hand are text at best, never data.
    QFile file(dir.filePath("hand.conf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[General]\nraw=@ByteArray(abc)\n; comment\nnoseparator\nhalf=@Bytes(YQ==\n");
    file.close();
    const UserDefaults hand(file.fileName());
    // A line with a separator counts as a key even when its value is not data, as here and with
    // the unclosed bracket below; a line without one is no key.
    EXPECT_EQ(hand.data("raw"), std::nullopt);
    EXPECT_EQ(hand.data("half"), std::nullopt);
    EXPECT_TRUE(hand.contains("raw"));
    EXPECT_FALSE(hand.contains("noseparator"));
}

TEST(UserDefaults, WriteFailureIsReported)
{
    QTemporaryDir dir;
    QFile blocker(dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The parent of the settings file is a plain file: nothing can be created.
    UserDefaults defaults(dir.filePath("blocker/settings.conf"));
    EXPECT_FALSE(defaults.setData(current, "x"));
    // The refused value must not be readable from memory either.
    EXPECT_EQ(defaults.data(current), std::nullopt);
}
