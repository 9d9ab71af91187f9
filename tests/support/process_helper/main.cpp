// A second Scryline process for the D-Bus tests.
//
//   open [uri…]          launch as `scryline [uri…]` does; exit 0 when the running
//                        instance took the request, 3 when this process became the
//                        running instance, 4 when there was no usable bus
//   serve HOLD           become the running instance and print "serving", then hold
//                        the main thread until a line comes on standard input:
//                        before-first-loop (before its event loop ever ran),
//                        in-first-loop (inside the loop's first turn) or never,
//                        printing "holding" as it starts to; print each request
//                        handed on ("activated", "opened <uri>…"); exit 0 when
//                        standard input ends (5: not the running instance)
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
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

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

// Blocks the calling thread until a whole line or the end came on standard input.
void holdUntilLine()
{
    say(QStringLiteral("holding"));
    char c = 0;
    while (::read(STDIN_FILENO, &c, 1) == 1 && c != '\n') {
    }
}

int serve(QCoreApplication &app, const QString &hold)
{
    if (hold != QLatin1String("before-first-loop") && hold != QLatin1String("in-first-loop")
        && hold != QLatin1String("never"))
        return 2;
    // The test reads each line as it comes.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    SingleInstanceService service;
    if (service.startOrForward({}) != SingleInstanceService::Launch::primary)
        return 5;
    QObject::connect(&service, &SingleInstanceService::activateRequested, [] { say(QStringLiteral("activated")); });
    QObject::connect(&service, &SingleInstanceService::openRequested,
        [](const QStringList &uris) { say(QStringLiteral("opened ") + uris.join(u' ')); });
    say(QStringLiteral("serving"));
    if (hold == QLatin1String("before-first-loop"))
        holdUntilLine();
    else if (hold == QLatin1String("in-first-loop"))
        QTimer::singleShot(0, [] { holdUntilLine(); });
    // Whatever else comes on standard input is read and dropped; its end quits.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&app] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    return app.exec();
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
    if (command == QLatin1String("serve") && arguments.size() == 1)
        return serve(app, arguments.front());
    if (command == QLatin1String("credential-save") && arguments.size() == 1)
        return credentialSave(arguments.front());
    if (command == QLatin1String("credential-load") && arguments.isEmpty())
        return credentialLoad();
    if (command == QLatin1String("device-identifier") && arguments.isEmpty())
        return deviceIdentifier();
    return 2;
}
