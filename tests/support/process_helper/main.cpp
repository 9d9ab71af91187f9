// A second Scryline process for the D-Bus tests.
//
//   open [uri…]          launch as `scryline [uri…]` does; exit 0 when the running
//                        instance took the request, 3 when this process became the
//                        running instance, 4 when there was no usable bus
//   credential-save T    store a session record with refresh token T
//   credential-load      print absent, session:<token>, unavailable or undecodable
//   device-identifier    print this computer's identifier, or unavailable
#include "account/AuthenticationError.h"
#include "base/StrictJson.h"
#include "platform/SecretServiceCredentialStore.h"
#include "platform/SingleInstanceService.h"
#include "platform/SystemDeviceIdentity.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QStringList>

#include <cstdio>

using namespace scryline;

namespace {

int say(const QString &text)
{
    std::fputs(qPrintable(text + QLatin1Char('\n')), stdout);
    return 0;
}

int open(const QStringList &uris)
{
    SingleInstanceService service;
    switch (service.startOrForward(uris)) {
    case SingleInstanceService::Launch::forwarded:
        return 0;
    case SingleInstanceService::Launch::primary:
        return 3;
    case SingleInstanceService::Launch::unavailable:
        return 4;
    }
    return 4;
}

int credentialSave(const QString &token)
{
    try {
        KeychainCredentialStore().save(
            StoredSession{token, QDateTime::currentDateTimeUtc().addSecs(3600), std::nullopt});
        return say(QStringLiteral("saved"));
    } catch (const AuthenticationError &) {
        return say(QStringLiteral("unavailable"));
    }
}

int credentialLoad()
{
    try {
        const std::optional<StoredSession> session = KeychainCredentialStore().load();
        return say(session ? QStringLiteral("session:") + session->refreshToken : QStringLiteral("absent"));
    } catch (const AuthenticationError &) {
        return say(QStringLiteral("unavailable"));
    } catch (const JsonDecodeError &) {
        return say(QStringLiteral("undecodable"));
    }
}

int deviceIdentifier()
{
    try {
        return say(SystemDeviceIdentity().registration().identifier);
    } catch (const AuthenticationError &) {
        return say(QStringLiteral("unavailable"));
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    if (arguments.isEmpty())
        return 2;
    const QString command = arguments.takeFirst();
    if (command == QLatin1String("open"))
        return open(arguments);
    if (command == QLatin1String("credential-save") && arguments.size() == 1)
        return credentialSave(arguments.front());
    if (command == QLatin1String("credential-load") && arguments.isEmpty())
        return credentialLoad();
    if (command == QLatin1String("device-identifier") && arguments.isEmpty())
        return deviceIdentifier();
    return 2;
}
