// The local development service: Scryline's service endpoints answered by the fake
// service on the loopback interface, so that the app can be tried without the real
// service. Logs one line per request: method, path and status, never a body or token.
// With --state the development account outlives the program: Scryline quit and started
// again with a new service stays signed in, as it would with the real service.

#include "dev_service/FakeAccountService.h"
#include "dev_service/FakeHttpServer.h"
#include "dev_service/FakeScrylineService.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("scryline-dev-service"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Scryline's local development service on 127.0.0.1."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on (default 8787)."),
        QStringLiteral("port"), QStringLiteral("8787"));
    parser.addOption(portOption);
    const QCommandLineOption stateOption(QStringLiteral("state"),
        QStringLiteral("Keep the development account in this file across restarts (refresh tokens only as "
                       "their hashes)."),
        QStringLiteral("file"));
    parser.addOption(stateOption);
    parser.process(app);

    bool validPort = false;
    const uint port = parser.value(portOption).toUInt(&validPort);
    if (!validPort || port == 0 || port > 65535) {
        std::fprintf(stderr, "Invalid port: %s\n", qPrintable(parser.value(portOption)));
        return 2;
    }

    scryline::test::FakeHttpServer server;
    if (!server.listen(quint16(port))) {
        std::fprintf(stderr, "Could not listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    scryline::test::FakeScrylineService service;
    scryline::test::FakeAccountService accounts(server.baseURL());

    const QString statePath = parser.value(stateOption);
    if (!statePath.isEmpty() && QFile::exists(statePath)) {
        QFile file(statePath);
        const QJsonDocument state = file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()) : QJsonDocument();
        if (!state.isObject() || !accounts.restore(state.object()))
            std::printf("The development account in %s could not be read; starting with a new one\n", qPrintable(statePath));
    }
    // Written whenever a request changed it, readable by this user alone.
    QByteArray kept = QJsonDocument(accounts.saved()).toJson(QJsonDocument::Compact);
    const auto keepState = [&] {
        const QByteArray state = QJsonDocument(accounts.saved()).toJson(QJsonDocument::Compact);
        if (statePath.isEmpty() || state == kept)
            return;
        QSaveFile file(statePath);
        if (file.open(QIODevice::WriteOnly)) {
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            file.write(state);
            if (file.commit()) {
                kept = state;
                return;
            }
        }
        std::printf("The development account could not be kept in %s\n", qPrintable(statePath));
    };

    server.setHandler([&service, &accounts, &keepState](const scryline::test::FakeHttpServer::Request &request) {
        const bool account = scryline::test::FakeAccountService::handles(request);
        auto response = account ? accounts.respond(request) : service.respond(request);
        std::printf("%s %s %d\n", request.method.constData(), request.path().constData(), response.status);
        if (account)
            keepState();
        std::fflush(stdout);
        return response;
    });
    std::printf("Scryline development service listening on %s\n", qPrintable(server.baseURL().toString()));
    std::fflush(stdout);
    return app.exec();
}
