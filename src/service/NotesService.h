#pragma once

#include "model/Options.h"

#include <qcoro/qcorotask.h>

#include <QDateTime>
#include <QHashFunctions>
#include <QString>

#include <exception>
#include <string>

namespace scryline {

// One LeetCode answer to be filed as a note; built by the analysis run for each save.
struct LeetCodeNote {
    // The question's title as the service named it ("LeetCode solution" when it gave none).
    QString questionTitle;
    // Carried with the note but not written into it.
    LeetCodeAnswerStatus answerStatus{};
    // The answer in the renderer's Markdown dialect.
    QString markdown;
    // When the answer arrived; shown in the note title in local time.
    QDateTime createdAt;

    bool operator==(const LeetCodeNote &) const = default;
};

// Why a note could not be filed, with the text the Notes status overlay and the
// failure notification show.
class NotesServiceError : public std::exception {
public:
    enum class Kind {
        // The notes folder cannot be created or written to.
        automationDenied,
        // Any other failure to write the note.
        creationFailed,
    };

    explicit NotesServiceError(Kind kind);
    static NotesServiceError automationDenied() { return NotesServiceError(Kind::automationDenied); }
    static NotesServiceError creationFailed() { return NotesServiceError(Kind::creationFailed); }

    Kind kind() const { return m_kind; }
    // The user-facing text.
    QString message() const;
    const char *what() const noexcept override { return m_what.c_str(); }

    bool operator==(const NotesServiceError &other) const { return m_kind == other.m_kind; }
    friend size_t qHash(const NotesServiceError &error, size_t seed = 0) noexcept { return ::qHash(int(error.m_kind), seed); }

private:
    Kind m_kind;
    std::string m_what;
};

// Files LeetCode answers as notes. Lives on the main thread; the tasks resume there.
class NotesServing {
public:
    virtual ~NotesServing() = default;

    // Files one note. Throws NotesServiceError.
    virtual QCoro::Task<void> createLeetCodeNote(LeetCodeNote note) = 0;
    // Gets the destination ready ahead of the first save. Never throws; by default it
    // does nothing.
    virtual QCoro::Task<void> prepareForLeetCodeSaving();
};

} // namespace scryline
