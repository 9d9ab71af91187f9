#include "service/AnalysisServing.h"

namespace scryline {

QCoro::Task<AnalyzeResponse> AnalysisServing::analyze(QByteArray jpegData, AppSettings settings, QString accessToken,
    CancelToken token)
{
    // Named first: GCC 12 destroys aggregate temporaries in a co_await expression twice.
    AnalysisPayload payload{.jpeg = std::move(jpegData), .screenText = std::nullopt, .timings = std::nullopt};
    co_return co_await analyze(std::move(payload), std::move(settings), std::move(accessToken), std::move(token));
}

} // namespace scryline
