#pragma once

#include "account/AuthenticationError.h"
#include "base/Cancellation.h"

#include <QString>

#include <exception>
#include <optional>

// How the coordinator tells its failures apart. Internal to the account feature.
namespace scryline::AuthenticationFailures {

inline bool isCancellation(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError &) {
        return true;
    } catch (...) {
        return false;
    }
}

// The account error's case, or none for any other failure.
inline std::optional<AuthenticationError::Case> accountError(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AuthenticationError &failure) {
        return failure.errorCase();
    } catch (...) {
        return std::nullopt;
    }
}

inline bool is(const std::exception_ptr &error, AuthenticationError::Case errorCase)
{
    return accountError(error) == errorCase;
}

// The text the user is shown for a failure. Failures that are not account errors
// (a response that could not be read, a store fault) carry developer wording, so
// they read as the service being unavailable.
inline QString userFacingText(const std::exception_ptr &error)
{
    return AuthenticationError(accountError(error).value_or(AuthenticationError::unavailable)).errorDescription();
}

} // namespace scryline::AuthenticationFailures
