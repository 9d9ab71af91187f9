/*
 * Builds authentication coordinators over one shared set of fakes, with token expiries counted
 * from the injected clock. signedIn() makes a token set with credentials() and passes it to
 * coordinator() as a seed.
 */
#include "support/AccountFakes.h"

namespace scryline::test {

// The clock is kept by reference, so it must outlive this object.
AccountFakes::AccountFakes(Clock &clockToUse)
    : clock(clockToUse)
    , service(std::make_shared<FakeAuthService>(clockToUse))
    , store(std::make_shared<FakeCredentialStore>())
    , web(std::make_shared<FakeWebAuthenticator>())
    , identity(std::make_shared<FakeDeviceIdentity>())
    , checker(std::make_shared<HandleAvailabilityChecker>(HandleAvailabilityChecker::defaultDebounce, clockToUse))
{
}

AuthCredentials AccountFakes::credentials(std::chrono::milliseconds accessLife,
    std::chrono::milliseconds refreshLife, const QString &serial) const
{
    // Read once so that both expiries count from the same instant: by default 15 minutes and 30
    // days after it.
    const QDateTime now = clock.currentDateTime();
    return AuthCredentials{QStringLiteral("access-") + serial, QStringLiteral("refresh-") + serial,
        QStringLiteral("Bearer"), now.addMSecs(accessLife.count()), now.addMSecs(refreshLife.count()),
        service->user};
}

std::unique_ptr<AuthenticationCoordinator> AccountFakes::coordinator(bool initiallySignedOut,
    AuthenticationTestingSeeds seeds) const
{
    return std::make_unique<AuthenticationCoordinator>(service, store, web, identity, checker, clock,
        initiallySignedOut, std::move(seeds));
}

std::unique_ptr<AuthenticationCoordinator> AccountFakes::signedIn(std::chrono::milliseconds accessLife) const
{
    AuthenticationTestingSeeds seeds;
    seeds.credentials = credentials(accessLife);
    return coordinator(false, std::move(seeds));
}

} // namespace scryline::test
