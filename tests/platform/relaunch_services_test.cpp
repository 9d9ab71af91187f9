/*
 * Relaunches a small shell script in place of the program and checks what came of it. The script
 * leaves its process ID and arguments in a file, which the tests wait for and read back, while a
 * log recorder shows what the relauncher reported. Programs that cannot start must throw and log
 * nothing.
 */
#include "platform/ProcessRelauncher.h"

#include "base/Log.h"
#include "support/Async.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace scryline;
using scryline::test::runTask;

namespace {

// A stand-in for our binary: records its process ID and arguments, one per line.
class FakeProgram {
public:
    FakeProgram()
    {
        QDir().mkpath(folder());
        QFile script(program());
        script.open(QIODevice::WriteOnly);
        // printf repeats its format for each argument, so "--after" and "a b" give three lines:
        // the process ID, --after, and a b. The lines go to a .tmp file that is then renamed,
        // because waitForRecord() looks only for the file's existence and could otherwise read it
        // half written.
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$$\" \"$@\" > \"%1.tmp\" && mv \"%1.tmp\" \"%1\"\n")
                         .arg(record())
                         .toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString folder() const { return m_dir.filePath(QStringLiteral("Scry Line")); }
    QString program() const { return folder() + QStringLiteral("/scryline"); }
    QString record() const { return m_dir.filePath(QStringLiteral("started")); }

    // The lines the started process wrote, once it has.
    QStringList waitForRecord() const
    {
        // After ten seconds without a record the list is empty, so the callers' size checks fail
        // before they use a line.
        if (!scryline::test::spinUntil([&] { return QFile::exists(record()); }, 10000))
            return {};
        QFile file(record());
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir m_dir;
};

const LogRecorder::Line started{QStringLiteral("lifecycle"), LogLevel::Default, QStringLiteral("Replacement instance started for relaunch")};

} // namespace

TEST(Relaunch, StartsASeparateProcessWhileThisOneRuns)
{
    FakeProgram fake;
    ProcessRelauncher relauncher(fake.program());
    LogRecorder log;

    runTask(relauncher.relaunch());

    EXPECT_EQ(log.lines(), std::vector<LogRecorder::Line>{started});
    const QStringList record = fake.waitForRecord();
    ASSERT_EQ(record.size(), 1) << "started with no arguments";
    EXPECT_NE(record.front().toLongLong(), QCoreApplication::applicationPid());
}

TEST(Relaunch, PassesTheHandOverArguments)
{
    FakeProgram fake;
    ProcessRelauncher relauncher(fake.program(), {QStringLiteral("--after"), QStringLiteral("a b")});

    runTask(relauncher.relaunch());

    const QStringList record = fake.waitForRecord();
    ASSERT_EQ(record.size(), 3);
    // The process ID in front differs from run to run and is skipped. An argument split at its
    // space would have made four lines.
    EXPECT_EQ(record.mid(1), (QStringList{QStringLiteral("--after"), QStringLiteral("a b")}));
}

TEST(Relaunch, AProgramThatCannotStartIsThrownWithoutALogLine)
{
    FakeProgram fake;
    QFile::setPermissions(fake.program(), QFile::ReadOwner | QFile::WriteOwner);
    // One path has no file at all, the other a file without the right to execute it.
    const QString programs[] = {fake.folder() + QStringLiteral("/missing"), fake.program()};
    for (const QString &program : programs) {
        SCOPED_TRACE(program.toStdString());
        ProcessRelauncher relauncher(program);
        // A new recorder for each program, so that the check below covers this attempt alone.
        LogRecorder log;
        EXPECT_THROW(runTask(relauncher.relaunch()), RelaunchError);
        EXPECT_TRUE(log.lines().empty());
    }
}
