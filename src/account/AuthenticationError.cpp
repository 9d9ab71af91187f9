/*
 * Supplies the sentence a user reads for each account error. The constructor builds that text once
 * and keeps it as UTF-8 bytes, so the pointer from what() stays good for as long as the exception
 * object lives. userFacingText makes a temporary error just to reach these sentences.
 */
#include "account/AuthenticationError.h"

namespace scryline {

// errorDescription() reads m_case, so m_case has to be initialised before m_what. The order of
// declaration in the class decides that, not the order of this list.
AuthenticationError::AuthenticationError(Case errorCase)
    : m_case(errorCase)
    , m_what(errorDescription().toUtf8())
{
}

QString AuthenticationError::errorDescription() const
{
    // Without a default label, a compiler with switch warnings on can point out an enum case that
    // has no sentence here.
    switch (m_case) {
    case invalidCallback:
        return QStringLiteral("The login response could not be verified. Please try again.");
    case expiredSession:
        return QStringLiteral("Your session has expired. Please log in again.");
    case invalidResponse:
        return QStringLiteral("Scryline received an invalid login response.");
    case unavailable:
        return QStringLiteral("Login is temporarily unavailable. Please try again.");
    case cancelled:
        return QStringLiteral("Login was cancelled.");
    case lastIdentity:
        return QStringLiteral("That is the only login on your account. Link another one first.");
    case deviceTakeoverRequired:
        return QStringLiteral("This account is signed in on another computer. Sign out here and log in again to move it.");
    case deviceEvicted:
        return QStringLiteral("You signed in on another computer. Scryline is signed in there now.");
    case deviceRequired:
        return QStringLiteral("Scryline could not identify this computer. Try logging in again.");
    case insufficientScope:
        return QStringLiteral("This window can only confirm moving your account to this computer.");
    case handleTaken:
        return QStringLiteral("That handle is already taken.");
    case handleReserved:
        return QStringLiteral("That handle is reserved.");
    case identityAlreadyLinked:
        return QStringLiteral("That login already belongs to a different Scryline account. Sign in to that account "
                              "and delete it, then link it here.");
    case providerAlreadyLinked:
        return QStringLiteral("This account already uses a different login from that provider. Unlink it first.");
    case reauthenticationFailed:
        return QStringLiteral("That is a different account from the one you are signed in to.");
    }
    // Q_UNREACHABLE promises the compiler that control never gets here, so a case left out above
    // would be undefined behaviour, not an empty message.
    Q_UNREACHABLE();
    return {};
}

} // namespace scryline
