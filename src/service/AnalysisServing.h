#pragma once

#include "base/Cancellation.h"
#include "model/AnalysisRecords.h"
#include "model/AppSettings.h"
#include "model/ServiceRecords.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>

namespace scryline {

// Scryline's analysis service as the rest of the program sees it. Each call ends in a
// record, a CancellationError (analyze only) or a ScrylineError.
class AnalysisServing {
public:
    virtual ~AnalysisServing() = default;

    // GET healthz. Every failure, a cancelled check included, is a ScrylineError.
    virtual QCoro::Task<HealthResponse> health(CancelToken token = {}) = 0;
    // POST v1/analyze with the Bearer token. Cancelling `token` aborts the request and
    // ends the call with CancellationError.
    virtual QCoro::Task<AnalyzeResponse> analyze(AnalysisPayload payload, AppSettings settings, QString accessToken,
        CancelToken token = {}) = 0;

    // The JPEG alone: no screen text, no timings.
    QCoro::Task<AnalyzeResponse> analyze(QByteArray jpegData, AppSettings settings, QString accessToken,
        CancelToken token = {});
};

} // namespace scryline
