#pragma once

#include "dev_service/FakeHttpServer.h"

#include <QString>

namespace scryline::test {

// Answers like Scryline's service would, without any model behind it: GET /healthz
// and POST /v1/analyze with a plausible answer per preset, and the service's error
// envelope for requests it refuses. Used by tests and by the standalone development
// service (main.cpp here).
class FakeScrylineService {
public:
    explicit FakeScrylineService(QString version = QStringLiteral("dev"));

    FakeHttpServer::Response respond(const FakeHttpServer::Request &request);

    // Installs respond() as the server's handler; the service must outlive the server.
    void serve(FakeHttpServer &server);

private:
    FakeHttpServer::Response analyze(const FakeHttpServer::Request &request);

    QString m_version;
    quint64 m_nextRequest = 1;
};

} // namespace scryline::test
