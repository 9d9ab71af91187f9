#include "service/NotesFolderService.h"

#include "base/Log.h"
#include "base/Text.h"
#include "service/MarkdownRenderer.h"

#include <qcoro/qcorofuture.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace scryline {

namespace {

enum class WriteResult { written, folderUnusable, writeFailed };

constexpr QLatin1StringView noteSuffix(".html");

// 0 when the folder exists (created here if need be) and new files can be made in
// it; otherwise the system's error number.
int ensureUsableFolder(const QString &folderPath)
{
    const QByteArray encoded = QFile::encodeName(folderPath);
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(encoded.toStdString()), error);
    if (error)
        return error.value();
    if (::access(encoded.constData(), W_OK | X_OK) != 0)
        return errno;
    return 0;
}

bool isPermissionError(int errorNumber)
{
    return errorNumber == EACCES || errorNumber == EPERM || errorNumber == EROFS;
}

// Runs on a worker thread. Claims a free name first (O_EXCL, so neither a user's
// file, a symbolic link nor a concurrent save's note is ever replaced), then writes
// the document over that empty claim atomically.
WriteResult writeNote(const QString &folderPath, const QString &fileName, const QByteArray &document)
{
    if (ensureUsableFolder(folderPath) != 0)
        return WriteResult::folderUnusable;

    const QDir folder(folderPath);
    const QString stem = fileName.chopped(noteSuffix.size());
    QString path;
    for (int copy = 1;; ++copy) {
        const QString name = copy == 1 ? fileName : stem + QStringLiteral(" (%1)").arg(copy) + noteSuffix;
        path = folder.filePath(name);
        if (QFileInfo(path).absolutePath() != folder.absolutePath())
            return WriteResult::writeFailed;
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            break;
        }
        if (errno != EEXIST)
            return isPermissionError(errno) ? WriteResult::folderUnusable : WriteResult::writeFailed;
    }

    // flush() before commit(): commit() alone does not notice a failure of the final
    // buffered write, and would put a truncated note in place.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(document) == document.size() && file.flush() && file.commit())
        return WriteResult::written;
    QFile::remove(path);
    return WriteResult::writeFailed;
}

// HTML allows no control characters but white space; a title or answer that holds
// one must still give a valid document.
QString withoutDisallowedControls(const QString &text)
{
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        if (c.category() != QChar::Other_Control || c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r')
            kept += c;
    }
    return kept;
}

} // namespace

NotesFolderService::NotesFolderService(const QString &documentsDirectory, QThreadPool *pool)
    : m_folderPath(QDir(documentsDirectory.isEmpty()
                            ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                            : documentsDirectory)
                       .filePath(QString::fromUtf8(folderName)))
    , m_pool(pool)
{
}

QString NotesFolderService::title(const LeetCodeNote &note)
{
    const QString created = QLocale::c().toString(note.createdAt.toLocalTime(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return QStringLiteral("Scryline LeetCode \u2014 ") + note.questionTitle + QStringLiteral(" \u2014 ") + created;
}

QString NotesFolderService::html(const LeetCodeNote &note)
{
    return MarkdownRenderer::renderMarkdown(note.markdown);
}

QString NotesFolderService::fileName(const QString &title)
{
    QString stem;
    stem.reserve(title.size());
    for (qsizetype i = 0; i < title.size(); ++i) {
        const QChar c = title.at(i);
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control)
            continue;
        // A file manager shows the name in the order these give it ("gpj.exe" read
        // backwards), and a non-character is no text at all.
        if (isDirectionalFormatting(c.unicode()) || isDirectionalMark(c.unicode()) || QChar::isNonCharacter(c.unicode()))
            continue;
        if (c.isSurrogate()) {
            // A lone half of a pair has no UTF-8 form: the file system would get a
            // replacement character, so the name says so too.
            if (c.isHighSurrogate() && i + 1 < title.size() && title.at(i + 1).isLowSurrogate()) {
                const QChar low = title.at(++i);
                if (QChar::isNonCharacter(QChar::surrogateToUcs4(c, low)))
                    continue;
                stem += c;
                stem += low;
            } else {
                stem += QChar(QChar::ReplacementCharacter);
            }
            continue;
        }
        // Documents may live on a file system of the Windows family (an NTFS or exFAT
        // disk), which refuses these in a name; the time's colons become dots.
        if (c == u':')
            stem += u'.';
        else if (c == u'*' || c == u'?' || c == u'"' || c == u'<' || c == u'>' || c == u'|')
            stem += u'_';
        else
            stem += c;
    }
    qsizetype leadingDots = 0;
    while (leadingDots < stem.size() && stem.at(leadingDots) == u'.')
        ++leadingDots;
    stem.remove(0, leadingDots);

    // Whole user-perceived characters only: an emoji sequence or an accented letter
    // is kept entirely or not at all. The bytes counted are those of the prefix as
    // it is encoded, not a sum over characters.
    GraphemeBoundaries boundaries(stem);
    qsizetype kept = 0;
    for (qsizetype next = boundaries.toNext(); next != -1; next = boundaries.toNext()) {
        if (QStringView(stem).first(next).toUtf8().size() > maxFileStemBytes)
            break;
        kept = next;
    }
    stem.truncate(kept);
    // Nor does the stem end in a dot or a space, which the cut may leave before the
    // extension ("Two Sum .html").
    while (!stem.isEmpty() && (stem.back() == u'.' || stem.back() == u' '))
        stem.chop(1);
    if (stem.isEmpty())
        stem = QStringLiteral("Untitled");
    return stem + noteSuffix;
}

QByteArray NotesFolderService::document(const QString &title, const QString &body)
{
    const QString html = QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>")
        + MarkdownRenderer::escapeHTML(withoutDisallowedControls(title))
        + QStringLiteral("</title>\n</head>\n<body>\n") + withoutDisallowedControls(body)
        + QStringLiteral("\n</body>\n</html>\n");
    return html.toUtf8();
}

QCoro::Task<void> NotesFolderService::createLeetCodeNote(LeetCodeNote note)
{
    const QString noteTitle = title(note);
    const QString name = fileName(noteTitle);
    const QByteArray bytes = document(noteTitle, html(note));
    // The future is made in a statement of its own: a lambda temporary inside a
    // co_await expression is destroyed twice by GCC 12. Nothing of `this` is touched
    // after the wait, so the task may outlive the service.
    const QFuture<WriteResult> writing = QtConcurrent::run(
        m_pool, [folderPath = m_folderPath, name, bytes] { return writeNote(folderPath, name, bytes); });
    const WriteResult result = co_await writing;
    switch (result) {
    case WriteResult::written:
        co_return;
    case WriteResult::folderUnusable:
        logError(ScrylineLog::lifecycle(), QStringLiteral("Notes automation is denied; the note was not attempted"));
        throw NotesServiceError::automationDenied();
    case WriteResult::writeFailed:
        throw NotesServiceError::creationFailed();
    }
}

QCoro::Task<void> NotesFolderService::prepareForLeetCodeSaving()
{
    const QFuture<int> preparing = QtConcurrent::run(m_pool, [folderPath = m_folderPath] { return ensureUsableFolder(folderPath); });
    const int status = co_await preparing;
    logInfo(ScrylineLog::lifecycle(), QStringLiteral("Notes automation pre-flight completed; status=%1").arg(status));
}

} // namespace scryline
