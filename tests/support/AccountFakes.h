#pragma once

#include "account/AuthenticationCoordinator.h"
#include "base/Clock.h"
#include "support/FakeAuthService.h"
#include "support/FakeCredentialStore.h"
#include "support/FakeDeviceIdentity.h"
#include "support/FakeWebAuthenticator.h"

#include <chrono>
#include <memory>
#include <ostream>

namespace scryline {

// Readable account states in test failures.
inline void PrintTo(const AuthenticationState &state, std::ostream *os)
{
    static const char *const names[] = {"restoreFailed", "authorizing", "signedIn", "deviceTakeover", "failed",
        "restoring", "signedOut", "signingOut", "refreshing"};
    *os << names[int(state.kind())];
    if (const auto message = state.failureMessage())
        *os << "(\"" << message->toStdString() << "\")";
    else if (const auto user = state.user())
        *os << "(" << user->handle.toStdString() << ")";
}

} // namespace scryline

namespace scryline::test {

// A real AuthenticationCoordinator on fakes of everything it reaches, for the tests
// of the coordinator and of the code that asks it for tokens. Every coordinator made
// here shares the same fakes, so a test scripts the service or the store and then
// watches what the coordinator did with them.
struct AccountFakes {
    explicit AccountFakes(Clock &clock = Clock::system());

    Clock &clock;
    std::shared_ptr<FakeAuthService> service;
    std::shared_ptr<FakeCredentialStore> store;
    std::shared_ptr<FakeWebAuthenticator> web;
    std::shared_ptr<FakeDeviceIdentity> identity;
    std::shared_ptr<HandleAvailabilityChecker> checker;

    // A token set of the service's user whose access token lasts `accessLife` and
    // whose refresh token lasts `refreshLife` from the clock's current time.
    AuthCredentials credentials(std::chrono::milliseconds accessLife = std::chrono::minutes(15),
        std::chrono::milliseconds refreshLife = std::chrono::hours(24 * 30),
        const QString &serial = QStringLiteral("seed")) const;

    std::unique_ptr<AuthenticationCoordinator> coordinator(bool initiallySignedOut = false,
        AuthenticationTestingSeeds seeds = {}) const;
    // Signed in with credentials() of the given access-token life.
    std::unique_ptr<AuthenticationCoordinator> signedIn(
        std::chrono::milliseconds accessLife = std::chrono::minutes(15)) const;
};

} // namespace scryline::test
