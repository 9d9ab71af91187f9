#pragma once

#include "service/NotesService.h"

#include <QByteArray>
#include <QString>
#include <QThreadPool>

namespace scryline {

// Files each LeetCode answer as one HTML document in a notes folder inside the
// user's Documents folder. Writes never happen on the GUI thread, and an existing
// file is never overwritten: a repeated title gets " (2)", " (3)" … before ".html".
// Keeps no state between calls; saves may overlap.
class NotesFolderService final : public NotesServing {
public:
    // The folder inside Documents that receives the notes.
    static constexpr char folderName[] = "Scryline LeetCode";
    // File names are cut to this many bytes of UTF-8 before ".html" is appended.
    static constexpr qsizetype maxFileStemBytes = 200;

    // `documentsDirectory` empty: the user's Documents folder. The files are written
    // on `pool`.
    explicit NotesFolderService(const QString &documentsDirectory = {},
                                QThreadPool *pool = QThreadPool::globalInstance());

    QString folderPath() const { return m_folderPath; }

    // Creates the folder when it is missing and writes the note into it. Throws
    // automationDenied when the folder cannot be created or written to, and
    // creationFailed for any other failure (a full disk, an I/O error).
    QCoro::Task<void> createLeetCodeNote(LeetCodeNote note) override;
    // Creates the folder ahead of the first save and logs whether it is usable.
    QCoro::Task<void> prepareForLeetCodeSaving() override;

    // "Scryline LeetCode — <question title> — yyyy-MM-dd HH:mm:ss" in local time.
    static QString title(const LeetCodeNote &note);
    // The rendered Markdown of the answer.
    static QString html(const LeetCodeNote &note);
    // A safe file name for a title: without path separators, control characters,
    // direction controls and marks and non-characters,
    // without the characters that file systems of the Windows family refuse (":"
    // becomes ".", any of * ? " < > | becomes "_"), without leading dots, cut to
    // maxFileStemBytes of UTF-8 on a character boundary, without trailing dots and
    // spaces, ".html" appended. Never names anything outside the folder.
    static QString fileName(const QString &title);
    // The complete UTF-8 HTML document of a note.
    static QByteArray document(const QString &title, const QString &body);

private:
    QString m_folderPath;
    QThreadPool *m_pool;
};

} // namespace scryline
