#pragma once

#include <QByteArray>
#include <QHashFunctions>
#include <QString>

#include <array>
#include <exception>

namespace scryline {

// The account errors that account operations throw, each with the message the user
// is shown. Equal when the case is the same.
class AuthenticationError final : public std::exception {
public:
    enum Case {
        invalidCallback,
        expiredSession,
        invalidResponse,
        unavailable,
        cancelled,
        lastIdentity,
        deviceTakeoverRequired,
        deviceEvicted,
        deviceRequired,
        insufficientScope,
        handleTaken,
        handleReserved,
        identityAlreadyLinked,
        providerAlreadyLinked,
        reauthenticationFailed,
    };

    // Every case, in the order above.
    static constexpr std::array<Case, 15> allCases = {
        invalidCallback,
        expiredSession,
        invalidResponse,
        unavailable,
        cancelled,
        lastIdentity,
        deviceTakeoverRequired,
        deviceEvicted,
        deviceRequired,
        insufficientScope,
        handleTaken,
        handleReserved,
        identityAlreadyLinked,
        providerAlreadyLinked,
        reauthenticationFailed,
    };

    explicit AuthenticationError(Case errorCase);

    Case errorCase() const { return m_case; }
    // The user-facing message; never empty.
    QString errorDescription() const;
    const char *what() const noexcept override { return m_what.constData(); }

    bool operator==(const AuthenticationError &other) const { return m_case == other.m_case; }

private:
    Case m_case;
    QByteArray m_what;
};

inline size_t qHash(const AuthenticationError &error, size_t seed = 0)
{
    return ::qHash(int(error.errorCase()), seed);
}

} // namespace scryline
