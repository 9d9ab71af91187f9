#pragma once

#include "base/Cancellation.h"
#include "dev_service/FakeHttpServer.h"

#include <QTimer>

namespace scryline::test {

// Makes `server` take each request and never answer, and cancels `token` once a
// request has arrived: the caller giving up while its request is in flight.
inline void cancelOnArrival(FakeHttpServer &server, CancelToken token)
{
    server.setHandler([token](const FakeHttpServer::Request &) {
        QTimer::singleShot(0, [token] { token.cancel(); });
        FakeHttpServer::Response response;
        response.hang = true;
        return response;
    });
}

} // namespace scryline::test
