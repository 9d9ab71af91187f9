/*
 * Builds the account session state and the provider list state, and derives the handle field's
 * texts and flags from its state. Each session state pairs a case with a variant payload, and the
 * private constructor leaves the factories to keep the two matched. The session accessors look
 * only at the payload's type, not at the case, so a new case that reuses a payload type also
 * becomes visible through that type's accessor. The handle field works the other way round: its
 * methods switch on the case and read the text payload only where that case carries one.
 */
#include "account/AuthenticationState.h"

namespace scryline {

AuthenticationState AuthenticationState::restoreFailed(QString message)
{
    return AuthenticationState(Case::restoreFailed, std::move(message));
}

AuthenticationState AuthenticationState::authorizing(AuthProvider provider)
{
    return AuthenticationState(Case::authorizing, provider);
}

AuthenticationState AuthenticationState::signedIn(UserSummary user)
{
    return AuthenticationState(Case::signedIn, std::move(user));
}

AuthenticationState AuthenticationState::deviceTakeover(DeviceTakeoverContext context)
{
    return AuthenticationState(Case::deviceTakeover, std::move(context));
}

AuthenticationState AuthenticationState::failed(QString message)
{
    return AuthenticationState(Case::failed, std::move(message));
}

std::optional<UserSummary> AuthenticationState::user() const
{
    if (const auto *summary = std::get_if<UserSummary>(&m_payload))
        return *summary;
    return std::nullopt;
}

std::optional<DeviceTakeoverContext> AuthenticationState::takeoverContext() const
{
    if (const auto *context = std::get_if<DeviceTakeoverContext>(&m_payload))
        return *context;
    return std::nullopt;
}

std::optional<QString> AuthenticationState::failureMessage() const
{
    // Two cases store a QString, so a message alone does not tell a failed restore from a later
    // failure; kind() does.
    if (const auto *message = std::get_if<QString>(&m_payload))
        return *message;
    return std::nullopt;
}

std::optional<AuthProvider> AuthenticationState::authorizingProvider() const
{
    if (const auto *provider = std::get_if<AuthProvider>(&m_payload))
        return *provider;
    return std::nullopt;
}

ProviderAvailability ProviderAvailability::available(std::vector<AuthProvider> providers)
{
    // An empty list is still `available`; since providers() is also empty while loading or
    // unavailable, only kind() separates them.
    return ProviderAvailability(Case::available, std::move(providers));
}

QString ProfileFieldState::spokenValue() const
{
    // With no default label, compilers can warn when a new case is not handled here.
    switch (m_case) {
    case Case::idle:
        return QStringLiteral("Idle");
    case Case::editing:
        return QStringLiteral("Editing");
    case Case::invalidFormat:
        return QStringLiteral("Invalid");
    case Case::reserved:
        return QStringLiteral("Reserved");
    case Case::checking:
        return QStringLiteral("Checking");
    case Case::available:
        return QStringLiteral("Available");
    case Case::taken:
    case Case::conflicted:
        return QStringLiteral("Taken");
    case Case::saving:
        return QStringLiteral("Saving");
    case Case::saved:
        return QStringLiteral("Saved");
    case Case::reverted:
        return QStringLiteral("Reverted");
    case Case::failed:
        return QStringLiteral("Not saved");
    }
    Q_UNREACHABLE();
    return {};
}

std::optional<QString> ProfileFieldState::message() const
{
    switch (m_case) {
    case Case::idle:
    case Case::editing:
        return std::nullopt;
    case Case::invalidFormat:
        // The escape takes exactly four hex digits, so the text reads "2–39 letters", with an en
        // dash between 2 and 39.
        return QStringLiteral("2\u201339 letters, digits, dot, hyphen or underscore");
    case Case::reserved:
        return QStringLiteral("That handle is reserved");
    case Case::checking:
        return QStringLiteral("Checking\u2026");
    case Case::available:
        return QStringLiteral("Available");
    case Case::taken:
        return QStringLiteral("Taken");
    case Case::saving:
        return QStringLiteral("Saving\u2026");
    case Case::saved:
        return QStringLiteral("Saved");
    case Case::reverted:
        // The payload is the bare handle: "ada" gives "Reverted to @ada".
        return QStringLiteral("Reverted to @") + m_payload;
    case Case::conflicted:
        return QStringLiteral("@") + m_payload + QStringLiteral(" was taken while you were typing");
    case Case::failed:
        // Passed on as given, so an empty payload yields a present but empty message.
        return m_payload;
    }
    Q_UNREACHABLE();
    return std::nullopt;
}

std::optional<QString> ProfileFieldState::announcement() const
{
    // These two have a visible message, so they must be held back here; `idle` and `editing` are
    // already absent from message().
    if (m_case == Case::checking || m_case == Case::saving)
        return std::nullopt;
    return message();
}

bool ProfileFieldState::restoresDraft() const
{
    // `taken` and `invalidFormat` are left out, so those errors do not replace the typed text.
    return m_case == Case::reverted || m_case == Case::conflicted || m_case == Case::failed || m_case == Case::saved;
}

bool ProfileFieldState::isError() const
{
    // `reverted` restores the draft yet does not count as an error.
    return m_case == Case::invalidFormat || m_case == Case::reserved || m_case == Case::taken
        || m_case == Case::conflicted || m_case == Case::failed;
}

} // namespace scryline
