#pragma once

#include "account/AuthenticationRecords.h"
#include "account/AuthenticationState.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace scryline {

// Whether the process hosts automated tests, and which.
//
// Unit-test hosts build models in-process and say so through the constructor; UI-test
// hosts launch the program with "--ui-testing" and switches. Only builds configured
// for tests (SCRYLINE_TESTING_HOOKS) know either mode: elsewhere every switch is
// ignored and the mode is production.
class AppHostMode {
public:
    enum class Kind { production, unitTesting, uiTesting };

    AppHostMode() = default;

    static AppHostMode production() { return {}; }
    // The mode for models built by unit tests. Production in a build without the
    // testing hooks.
    static AppHostMode unitTesting();
    // UI-test mode exactly when `arguments` hold "--ui-testing" (whole arguments);
    // production otherwise, and always in a build without the testing hooks.
    static AppHostMode fromArguments(const QStringList &arguments);

    Kind kind() const { return m_kind; }
    bool isUITesting() const { return m_kind == Kind::uiTesting; }
    bool isUnitTesting() const { return m_kind == Kind::unitTesting; }
    bool isTesting() const { return m_kind != Kind::production; }

    // A UI-test switch such as "--ui-testing-configured"; always false outside
    // UI-test mode.
    bool hasSwitch(const QString &name) const;

private:
    AppHostMode(Kind kind, QStringList arguments) : m_kind(kind), m_arguments(std::move(arguments)) {}

    Kind m_kind = Kind::production;
    QStringList m_arguments;
};

// The settings suite that test hosts keep their settings in, apart from the user's.
inline constexpr char testingSettingsSuite[] = "com.vellmar.Scryline.Testing";

// What the authentication coordinator of a model starts with. Everything absent and
// initiallySignedOut false is the production coordinator, which restores the stored
// session.
struct AuthenticationSeed {
    bool initiallySignedOut = false;
    std::optional<UserSummary> testingUser;
    std::optional<std::vector<AuthProvider>> enabledProviders;
    std::optional<std::vector<LinkedDevice>> devices;
    std::optional<DeviceListState> deviceListState;
    std::optional<QString> handle;
    std::optional<DeviceTakeoverContext> takeover;

    bool operator==(const AuthenticationSeed &) const = default;
};

// The seed for a coordinator that the host mode chooses (first match): unit tests are
// signed in as a test user; UI tests get the takeover fixture with
// "--ui-testing-takeover", the sample user and devices with "--ui-testing-signed-in",
// and otherwise a signed-out account offering every provider; production gets no
// seed. `now` dates the takeover fixture.
AuthenticationSeed authenticationSeed(const AppHostMode &mode, const QDateTime &now);

// The sample account of UI-test hosts.
const UserSummary &uiTestingUser();
// A fresh list with the sample account's one device on every call.
std::vector<LinkedDevice> uiTestingDevices();

} // namespace scryline
