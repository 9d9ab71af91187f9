/*
 * Gives each kind of note-filing failure its user-facing text, and the default preparation step a
 * body that finishes at once.
 */
#include "service/NotesService.h"

namespace scryline {

// m_kind is declared ahead of m_what, so it is already set when message() reads it. Swapping the
// two members would make message() switch on an unset value.
NotesServiceError::NotesServiceError(Kind kind) : m_kind(kind), m_what(message().toStdString()) {}

QString NotesServiceError::message() const
{
    switch (m_kind) {
    case Kind::automationDenied:
        return QStringLiteral("Scryline could not add the solution to the notes folder. "
                              "Allow Scryline to write to Documents/Scryline LeetCode.");
    case Kind::creationFailed:
        return QStringLiteral("Scryline could not add the solution to the notes folder. "
                              "Make sure there is free space in Documents, then try again.");
    }
    Q_UNREACHABLE();
    return {};
}

QCoro::Task<void> NotesServing::prepareForLeetCodeSaving()
{
    co_return;
}

} // namespace scryline
