#include "service/NotesFolderService.h"

#include "base/Log.h"
#include "service/MarkdownRenderer.h"
#include "support/Async.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>

#include <csignal>
#include <ctime>
#include <memory>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// Readable failure output for strings.
void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

using namespace scryline;
using scryline::test::runTask;
using scryline::test::spinUntil;

namespace {

const QString lifecycle = QStringLiteral("lifecycle");
const QString deniedLine = QStringLiteral("Notes automation is denied; the note was not attempted");

LeetCodeNote makeNote(const QString &questionTitle, const QString &markdown = QStringLiteral("# Two Sum\n- use a map"))
{
    return {questionTitle, LeetCodeAnswerStatus::memoryValidated, markdown,
            QDateTime(QDate(2025, 3, 2), QTime(14, 3, 9))};
}

std::optional<NotesServiceError::Kind> failureOf(QCoro::Task<void> task)
{
    try {
        runTask(std::move(task));
    } catch (const NotesServiceError &error) {
        return error.kind();
    }
    return std::nullopt;
}

QString readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QString elementText(const QString &document, const QString &element)
{
    const QRegularExpression pattern(QStringLiteral("<%1>\\n?(.*?)\\n?</%1>").arg(element),
                                     QRegularExpression::DotMatchesEverythingOption);
    return pattern.match(document).captured(1);
}

QCoro::Task<void> saveCounting(NotesServing &service, LeetCodeNote note, int &finished, int &failed)
{
    try {
        co_await service.createLeetCodeNote(std::move(note));
    } catch (const NotesServiceError &) {
        ++failed;
    }
    ++finished;
}

// Local time follows TZ while it lives.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char *zone) : m_had(qEnvironmentVariableIsSet("TZ")), m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool m_had;
    QByteArray m_old;
};

// A folder that refuses new entries while this lives, also for root, whom permission
// bits do not stop (the immutable attribute does).
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString &path) : m_path(QFile::encodeName(path))
    {
        ::chmod(m_path.constData(), 0555);
        if (::access(m_path.constData(), W_OK) == 0)
            m_immutable = setImmutable(true);
    }
    ~ReadOnlyFolder()
    {
        if (m_immutable)
            setImmutable(false);
        ::chmod(m_path.constData(), 0755);
    }
    bool effective() const { return ::access(m_path.constData(), W_OK) != 0; }

private:
    bool setImmutable(bool on)
    {
        const int fd = ::open(m_path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    QByteArray m_path;
    bool m_immutable = false;
};

// Writes to files fail past `bytes` while this lives, as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_old;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

class NotesFolderServiceTest : public ::testing::Test {
protected:
    QString notesFolder() const { return documents.filePath(QStringLiteral("Scryline LeetCode")); }
    QStringList noteFiles() const
    {
        return QDir(notesFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
    QStringList documentsEntries() const
    {
        return QDir(documents.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    }

    // The folder cannot be used: the save is refused as denied, with the user-facing
    // text and the log line, and the pre-flight reports a failing status.
    void expectUnusable(NotesFolderService &service)
    {
        LogRecorder recorder;
        try {
            runTask(service.createLeetCodeNote(makeNote(QStringLiteral("Two Sum"))));
            ADD_FAILURE() << "the save succeeded";
        } catch (const NotesServiceError &error) {
            EXPECT_EQ(error.kind(), NotesServiceError::Kind::automationDenied);
            EXPECT_EQ(error.message(), QStringLiteral("Scryline could not add the solution to the notes folder. "
                                                      "Allow Scryline to write to Documents/Scryline LeetCode."));
        }
        const std::vector<LogRecorder::Line> denied = {{lifecycle, LogLevel::Error, deniedLine}};
        EXPECT_EQ(recorder.lines(), denied);

        recorder.clear();
        runTask(service.prepareForLeetCodeSaving());
        const std::vector<LogRecorder::Line> lines = recorder.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, LogLevel::Info);
        EXPECT_TRUE(lines[0].message.startsWith(QStringLiteral("Notes automation pre-flight completed; status=")));
        EXPECT_NE(lines[0].message, QStringLiteral("Notes automation pre-flight completed; status=0"));
    }

    QTemporaryDir documents;
};

} // namespace

TEST(NotesFolderServiceNames, TitleShowsLocalDateAndTime)
{
    struct Case {
        const char *zone;
        QDateTime createdAt;
        QString expected;
    };
    const Case cases[] = {
        {"UTC0", QDateTime(QDate(2025, 3, 2), QTime(14, 3, 9), Qt::UTC),
         QStringLiteral("Scryline LeetCode \u2014 Two Sum \u2014 2025-03-02 14:03:09")},
        // Just before local midnight, west of UTC: the UTC date is already the next day.
        {"EST5", QDateTime(QDate(2025, 3, 3), QTime(4, 59, 59), Qt::UTC),
         QStringLiteral("Scryline LeetCode \u2014 Two Sum \u2014 2025-03-02 23:59:59")},
        // East of UTC the local date runs ahead, across a year's end.
        {"JST-9", QDateTime(QDate(2025, 12, 31), QTime(23, 0, 0), Qt::UTC),
         QStringLiteral("Scryline LeetCode \u2014 Two Sum \u2014 2026-01-01 08:00:00")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.zone);
        const ScopedTimeZone zone(c.zone);
        LeetCodeNote note = makeNote(QStringLiteral("Two Sum"));
        note.createdAt = c.createdAt;
        EXPECT_EQ(NotesFolderService::title(note), c.expected);
    }
}

TEST(NotesFolderServiceNames, FileNameIsSafeAndBounded)
{
    const QString grinning = QStringLiteral("\U0001F600");               // 4 bytes
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // 18 bytes, one character
    const QString accented = QStringLiteral("e\u0301");                  // 3 bytes, one character
    const QString splitProne = QStringLiteral("\u0915\U0001F440");   // 3 + 4 bytes, two characters
    struct Case {
        const char *name;
        QString title;
        QString expected;
    };
    const Case cases[] = {
        {"plain title", QStringLiteral("Scryline LeetCode \u2014 Two Sum \u2014 2025-03-02 14:03:09"),
         QStringLiteral("Scryline LeetCode \u2014 Two Sum \u2014 2025-03-02 14.03.09.html")},
        {"path separators", QStringLiteral("a/b\\c/../d"), QStringLiteral("abc..d.html")},
        {"control characters and NUL",
         QStringLiteral("a\nb\r\tc") + QChar(0x7F) + QChar(0) + QChar(0x85) + QStringLiteral("d"),
         QStringLiteral("abcd.html")},
        {"characters Windows-family file systems refuse", QStringLiteral("\"x\" 'y' <z> a*b? c|d e:f"),
         QStringLiteral("_x_ 'y' _z_ a_b_ c_d e.f.html")},
        {"trailing dots and spaces", QStringLiteral("Two Sum . ."), QStringLiteral("Two Sum.html")},
        {"only dots and spaces", QStringLiteral(". . ."), QStringLiteral("Untitled.html")},
        // The override would show the rest reversed: "Two Sum lmth.exe".
        {"direction controls and marks",
         QStringLiteral("Two Sum \u202Eexe.html\u202C \u2067x\u2069\u200E\u200F\u061C\u202A\u202B\u202D\u2066\u2068"),
         QStringLiteral("Two Sum exe.html x.html")},
        {"non-characters", QStringLiteral("a\uFFFEb\uFFFFc\uFDD0d\U0010FFFFe\U0001FFFEf"), QStringLiteral("abcdef.html")},
        {"a lone surrogate", QStringLiteral("a") + QChar(0xD83D) + QStringLiteral("b"), QStringLiteral("a\uFFFDb.html")},
        {"leading dots", QStringLiteral("../..hidden"), QStringLiteral("hidden.html")},
        {"dot after a removed separator", QStringLiteral("/.x"), QStringLiteral("x.html")},
        {"nothing left", QStringLiteral("./.."), QStringLiteral("Untitled.html")},
        {"200 bytes kept whole", QString(200, u'a'), QString(200, u'a') + QStringLiteral(".html")},
        {"201 bytes cut", QString(201, u'a'), QString(200, u'a') + QStringLiteral(".html")},
        {"emoji cut whole", grinning.repeated(300), grinning.repeated(50) + QStringLiteral(".html")},
        {"emoji sequence cut whole", family.repeated(20), family.repeated(11) + QStringLiteral(".html")},
        {"accent stays with its letter", accented.repeated(100), accented.repeated(66) + QStringLiteral(".html")},
        // 7 bytes a pair: 28 pairs and the letter are 199 bytes, the next emoji would
        // make 203. The toolkit alone would cut between the emoji's two halves.
        {"letter before an emoji", splitProne.repeated(40), splitProne.repeated(28) + QStringLiteral("\u0915.html")},
        {"shifted by one byte", QStringLiteral("a") + splitProne.repeated(40),
         QStringLiteral("a") + splitProne.repeated(28) + QStringLiteral("\u0915.html")},
        {"shifted by four bytes", QStringLiteral("\U0001F440") + splitProne.repeated(40),
         QStringLiteral("\U0001F440") + splitProne.repeated(28) + QStringLiteral(".html")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = NotesFolderService::fileName(c.title);
        EXPECT_EQ(name, c.expected);
        EXPECT_LE(QFile::encodeName(name).size(), NotesFolderService::maxFileStemBytes + 5);
    }
}

TEST_F(NotesFolderServiceTest, SavesTheAnswerAsACompleteHtmlDocument)
{
    ASSERT_TRUE(documents.isValid());
    NotesFolderService service(documents.path());
    EXPECT_EQ(service.folderPath(), notesFolder());
    const LeetCodeNote note = makeNote(QStringLiteral("Two Sum"), QStringLiteral("# Two Sum\n- a & b\n```\nx < y\n```"));

    LogRecorder recorder;
    runTask(service.createLeetCodeNote(note));
    EXPECT_TRUE(recorder.lines().empty());

    const QString title = QStringLiteral("Scryline LeetCode \u2014 Two Sum \u2014 2025-03-02 14:03:09");
    ASSERT_EQ(noteFiles(), QStringList{QStringLiteral("Scryline LeetCode \u2014 Two Sum \u2014 2025-03-02 14.03.09.html")});
    const QString document = readText(QDir(notesFolder()).filePath(noteFiles().constFirst()));
    EXPECT_TRUE(document.startsWith(QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n")));
    EXPECT_TRUE(document.endsWith(QStringLiteral("</body>\n</html>\n")));
    EXPECT_EQ(elementText(document, QStringLiteral("title")), title);
    EXPECT_EQ(elementText(document, QStringLiteral("body")),
              QStringLiteral("<h1>Two Sum</h1><ul><li>a &amp; b</li></ul><pre><code>x &lt; y</code></pre>"));
}

TEST_F(NotesFolderServiceTest, HostileTitleGivesASafeFileAndKeepsTheFullTitle)
{
    const QString questionTitle = QStringLiteral(".hidden/../\"quoted\" 'name'\nsecond line <b>&</b>\\")
        + QChar(0x01) + QStringLiteral("\U0001F600").repeated(300);
    const LeetCodeNote note = makeNote(questionTitle);
    NotesFolderService service(documents.path());
    runTask(service.createLeetCodeNote(note));

    EXPECT_EQ(documentsEntries(), QStringList{QStringLiteral("Scryline LeetCode")});
    ASSERT_EQ(noteFiles().size(), 1);
    const QString name = noteFiles().constFirst();
    EXPECT_FALSE(name.startsWith(u'.'));
    EXPECT_LE(name.toUtf8().size(), NotesFolderService::maxFileStemBytes + 5);
    EXPECT_EQ(name, NotesFolderService::fileName(NotesFolderService::title(note)));
    const QFileInfo saved(QDir(notesFolder()).filePath(name));
    EXPECT_EQ(saved.canonicalPath(), QFileInfo(notesFolder()).canonicalFilePath());

    QString expectedTitle = NotesFolderService::title(note);
    expectedTitle.remove(QChar(0x01));
    EXPECT_EQ(elementText(readText(saved.filePath()), QStringLiteral("title")),
              MarkdownRenderer::escapeHTML(expectedTitle));
    EXPECT_FALSE(readText(saved.filePath()).contains(QChar(0x01)));
}

TEST_F(NotesFolderServiceTest, RepeatedTitlesNeverOverwrite)
{
    NotesFolderService service(documents.path());
    const LeetCodeNote note = makeNote(QStringLiteral("Two Sum"));
    const QString base = QStringLiteral("Scryline LeetCode \u2014 Two Sum \u2014 2025-03-02 14.03.09");

    runTask(service.createLeetCodeNote(note));
    runTask(service.createLeetCodeNote(note));
    EXPECT_EQ(noteFiles(), (QStringList{base + QStringLiteral(" (2).html"), base + QStringLiteral(".html")}));

    // Saves that overlap each race for the same names; each still gets its own file.
    int finished = 0;
    int failed = 0;
    std::vector<QCoro::Task<void>> saves;
    for (int i = 0; i < 6; ++i)
        saves.push_back(saveCounting(service, note, finished, failed));
    ASSERT_TRUE(spinUntil([&] { return finished == 6; }));
    EXPECT_EQ(failed, 0);
    QStringList expected = {base + QStringLiteral(".html")};
    for (int copy = 2; copy <= 8; ++copy)
        expected << base + QStringLiteral(" (%1).html").arg(copy);
    expected.sort();
    EXPECT_EQ(noteFiles(), expected);
    const QByteArray document = NotesFolderService::document(NotesFolderService::title(note), NotesFolderService::html(note));
    for (const QString &name : noteFiles())
        EXPECT_EQ(readText(QDir(notesFolder()).filePath(name)).toUtf8(), document) << name.toStdString();
}

TEST_F(NotesFolderServiceTest, ExistingEntriesUnderTheNameAreLeftAlone)
{
    const LeetCodeNote note = makeNote(QStringLiteral("Two Sum"));
    const QString name = NotesFolderService::fileName(NotesFolderService::title(note));
    const QString second = name.chopped(5) + QStringLiteral(" (2).html");
    const QString outside = documents.filePath(QStringLiteral("outside.html"));

    enum class Entry { file, danglingLinkOutside, folder };
    for (const Entry entry : {Entry::file, Entry::danglingLinkOutside, Entry::folder}) {
        SCOPED_TRACE(int(entry));
        QDir(notesFolder()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(notesFolder()));
        const QString taken = QDir(notesFolder()).filePath(name);
        switch (entry) {
        case Entry::file: {
            QFile file(taken);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("mine");
            break;
        }
        case Entry::danglingLinkOutside:
            ASSERT_TRUE(QFile::link(QStringLiteral("../outside.html"), taken));
            break;
        case Entry::folder:
            ASSERT_TRUE(QDir().mkdir(taken));
            break;
        }

        NotesFolderService service(documents.path());
        runTask(service.createLeetCodeNote(note));

        EXPECT_TRUE(QFileInfo::exists(QDir(notesFolder()).filePath(second)));
        EXPECT_FALSE(QFileInfo::exists(outside));
        const QFileInfo kept(taken);
        switch (entry) {
        case Entry::file:
            EXPECT_EQ(readText(taken), QStringLiteral("mine"));
            break;
        case Entry::danglingLinkOutside:
            EXPECT_TRUE(kept.isSymLink());
            break;
        case Entry::folder:
            EXPECT_TRUE(kept.isDir());
            break;
        }
    }
}

TEST_F(NotesFolderServiceTest, FolderThatCannotBeCreatedIsDenied)
{
    struct Case {
        const char *name;
        QString documentsPath;
        QString blockingFile;
    };
    const Case cases[] = {
        {"Documents is a file", documents.filePath(QStringLiteral("Documents")),
         documents.filePath(QStringLiteral("Documents"))},
        {"the folder's name is taken by a file", documents.path(), notesFolder()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile blocking(c.blockingFile);
        ASSERT_TRUE(blocking.open(QIODevice::WriteOnly));
        blocking.close();
        NotesFolderService service(c.documentsPath);
        expectUnusable(service);
        EXPECT_TRUE(QFileInfo(c.blockingFile).isFile());
        ASSERT_TRUE(blocking.remove());
    }
}

TEST_F(NotesFolderServiceTest, ReadOnlyFolderIsDenied)
{
    struct Case {
        const char *name;
        bool folderExists;
    };
    for (const Case &c : {Case{"read-only notes folder", true}, Case{"read-only Documents without the folder", false}}) {
        SCOPED_TRACE(c.name);
        const QString readOnly = c.folderExists ? notesFolder() : documents.path();
        if (c.folderExists) {
            ASSERT_TRUE(QDir().mkpath(notesFolder()));
        }
        {
            const ReadOnlyFolder guard(readOnly);
            if (!guard.effective())
                GTEST_SKIP() << "this system cannot make a folder read-only for the test's user";
            NotesFolderService service(documents.path());
            expectUnusable(service);
        }
        EXPECT_TRUE(noteFiles().isEmpty());
        QDir(notesFolder()).removeRecursively();
    }
}

TEST_F(NotesFolderServiceTest, FailingWriteIsCreationFailedAndLeavesNothing)
{
    NotesFolderService service(documents.path());
    ASSERT_TRUE(QDir().mkpath(notesFolder()));
    LogRecorder recorder;
    std::optional<NotesServiceError::Kind> failure;
    {
        const FileSizeLimit full(64);
        failure = failureOf(service.createLeetCodeNote(makeNote(QStringLiteral("Two Sum"), QString(4096, u'x'))));
    }
    ASSERT_EQ(failure, NotesServiceError::Kind::creationFailed);
    EXPECT_EQ(NotesServiceError::creationFailed().message(),
              QStringLiteral("Scryline could not add the solution to the notes folder. "
                             "Make sure there is free space in Documents, then try again."));
    EXPECT_TRUE(noteFiles().isEmpty());
    EXPECT_TRUE(recorder.lines().empty());

    // The next save, with room again, succeeds under the first name.
    runTask(service.createLeetCodeNote(makeNote(QStringLiteral("Two Sum"))));
    EXPECT_EQ(noteFiles().size(), 1);
    EXPECT_FALSE(noteFiles().constFirst().contains(QStringLiteral("(2)")));
}

TEST_F(NotesFolderServiceTest, PreflightCreatesTheFolderAndReportsItUsable)
{
    NotesFolderService service(documents.path());
    const std::vector<LogRecorder::Line> ready = {
        {lifecycle, LogLevel::Info, QStringLiteral("Notes automation pre-flight completed; status=0")}};
    for (int round = 0; round < 2; ++round) {
        LogRecorder recorder;
        runTask(service.prepareForLeetCodeSaving());
        EXPECT_EQ(recorder.lines(), ready);
        EXPECT_TRUE(QFileInfo(notesFolder()).isDir());
        EXPECT_TRUE(noteFiles().isEmpty());
    }
}

TEST_F(NotesFolderServiceTest, WriteWaitsOnTheWorkerWhileTheGuiThreadRuns)
{
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    QSemaphore release;
    pool.start([&release] { release.acquire(); }); // the only worker is busy
    auto service = std::make_unique<NotesFolderService>(documents.path(), &pool);

    int finished = 0;
    int failed = 0;
    auto save = saveCounting(*service, makeNote(QStringLiteral("Two Sum")), finished, failed);
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(finished, 0);
    EXPECT_FALSE(QFileInfo::exists(notesFolder()));

    // The waiting save needs nothing of the service any more.
    service.reset();
    release.release();
    ASSERT_TRUE(spinUntil([&] { return finished == 1; }));
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(noteFiles().size(), 1);
    pool.waitForDone();
}
