// The local development service: Scryline's service endpoints answered by the fake
// service on the loopback interface, so that the app can be tried without the real
// service. Logs one line per request: method, path and status, never a body or token.

#include "dev_service/FakeAccountService.h"
#include "dev_service/FakeHttpServer.h"
#include "dev_service/FakeScrylineService.h"

#include <QCommandLineParser>
#include <QCoreApplication>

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
    server.setHandler([&service, &accounts](const scryline::test::FakeHttpServer::Request &request) {
        auto response = scryline::test::FakeAccountService::handles(request) ? accounts.respond(request)
                                                                             : service.respond(request);
        std::printf("%s %s %d\n", request.method.constData(), request.path().constData(), response.status);
        std::fflush(stdout);
        return response;
    });
    std::printf("Scryline development service listening on %s\n", qPrintable(server.baseURL().toString()));
    std::fflush(stdout);
    return app.exec();
}
