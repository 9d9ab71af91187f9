/*
 * Decides from the launch arguments whether the process acts as a test host, and builds the
 * account fixture such a host starts from. An AppHostMode keeps its kind and the arguments
 * together; authenticationSeed() then asks it for switches and fills an AuthenticationSeed,
 * returning from the first branch that applies. Without SCRYLINE_TESTING_HOOKS both factories give
 * the default mode, so the seed stays empty.
 */
#include "analysis/AppHostMode.h"

#include "base/BuildConfig.h"

#include <QDateTime>

namespace scryline {

namespace {
const QString uiTestingSwitch = QStringLiteral("--ui-testing");
} // namespace

AppHostMode AppHostMode::unitTesting()
{
#if SCRYLINE_TESTING_HOOKS
    return AppHostMode(Kind::unitTesting, {});
#else
    return {};
#endif
}

AppHostMode AppHostMode::fromArguments(const QStringList &arguments)
{
#if SCRYLINE_TESTING_HOOKS
    // The match is on a whole argument: a launch with only "--ui-testing-signed-in" stays in
    // production mode. The full list is kept because hasSwitch() looks up the finer switches
    // later.
    if (arguments.contains(uiTestingSwitch))
        return AppHostMode(Kind::uiTesting, arguments);
#else
    Q_UNUSED(arguments);
#endif
    return {};
}

bool AppHostMode::hasSwitch(const QString &name) const
{
    return m_kind == Kind::uiTesting && m_arguments.contains(name);
}

const UserSummary &uiTestingUser()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // returned reference.
    static const UserSummary user{
        .displayName = QStringLiteral("Mara Lindqvist"),
        .verifiedEmail = QStringLiteral("mara.lindqvist@example.com"),
        .linkedProviders = {AuthProvider::github},
        .handle = QStringLiteral("mlq"),
    };
    return user;
}

std::vector<LinkedDevice> uiTestingDevices()
{
    // 2025-06-15 15:06:40 UTC.
    const QDateTime seen = QDateTime::fromSecsSinceEpoch(1'750'000'000, Qt::UTC);
    return {LinkedDevice{
        .deviceID = QStringLiteral("device-current"),
        .name = QStringLiteral("Mara's Laptop"),
        .kind = DeviceKind::laptop,
        .osVersion = QStringLiteral("Debian GNU/Linux 12"),
        .isCurrent = true,
        .lastSeenAt = seen,
        .registeredAt = seen,
    }};
}

AuthenticationSeed authenticationSeed(const AppHostMode &mode, const QDateTime &now)
{
    const std::vector<AuthProvider> allProviders{AuthProvider::google, AuthProvider::facebook, AuthProvider::github};
    AuthenticationSeed seed;
    if (mode.isUnitTesting()) {
        seed.testingUser = UserSummary{
            .displayName = QStringLiteral("Test User"),
            .verifiedEmail = QStringLiteral("test.user@example.com"),
            .linkedProviders = {AuthProvider::github},
            .handle = QStringLiteral("testuser"),
        };
        return seed;
    }
    if (!mode.isUITesting())
        return seed;
    // Tested before the signed-in switch: with both given, the takeover wins and testingUser stays
    // absent. With `now` at 12:00:00 the fixture expires at 12:05:00 and its device was last seen
    // at 11:58:30.
    if (mode.hasSwitch(QStringLiteral("--ui-testing-takeover"))) {
        seed.enabledProviders = allProviders;
        seed.takeover = DeviceTakeoverContext{
            .ticket = QStringLiteral("tk_ob-vemrah-quolzpn"),
            .expiresAt = now.addSecs(300),
            .provider = AuthProvider::github,
            .currentDevice = TakeoverDevice{
                .name = QStringLiteral("Vellmar's Studio Computer"),
                .kind = DeviceKind::desktop,
                .osVersion = QStringLiteral("Debian GNU/Linux 12"),
                .lastSeenAt = now.addSecs(-90),
            },
        };
        return seed;
    }
    if (mode.hasSwitch(QStringLiteral("--ui-testing-signed-in"))) {
        seed.testingUser = uiTestingUser();
        seed.enabledProviders = allProviders;
        seed.devices = uiTestingDevices();
        // The devices set above stay in the seed; only the state beside them says unavailable.
        if (mode.hasSwitch(QStringLiteral("--ui-testing-devices-unavailable")))
            seed.deviceListState = DeviceListState::unavailable;
        seed.handle = uiTestingUser().handle;
        return seed;
    }
    seed.initiallySignedOut = true;
    seed.enabledProviders = allProviders;
    return seed;
}

} // namespace scryline
