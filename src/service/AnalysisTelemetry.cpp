/*
 * Builds the timing record of one analysis run and writes it as a single log line. make() joins
 * the phase times measured earlier with the values the caller passes in, and log() prints the
 * record without changing it.
 */
#include "service/AnalysisTelemetry.h"

#include "base/Log.h"
#include "base/LogBand.h"
#include "model/AnalysisRecords.h"

namespace scryline {

AnalysisTelemetry AnalysisTelemetry::make(const AnalysisTimings &timings, qint64 networkMS, qint64 totalMS,
    AnalysisInputMode inputMode, qint64 screenTextChars, bool sloExceeded)
{
    // Designated initialisers have to follow the order in which the struct declares its fields.
    return AnalysisTelemetry{
        .captureMS = timings.captureMS,
        .ocrMS = timings.ocrMS,
        .encodeMS = timings.encodeMS,
        .networkMS = networkMS,
        .totalMS = totalMS,
        .inputMode = inputMode,
        .screenTextChars = screenTextChars,
        .imagePixelWidth = timings.imagePixelWidth,
        .imagePixelHeight = timings.imagePixelHeight,
        .ocrFallback = timings.ocrFallback,
        .sloExceeded = sloExceeded,
    };
}

void AnalysisTelemetry::log() const
{
    // Each arg() call fills the lowest marker left, so the calls must keep this order; the last
    // one fills %10 and %11 together.
    logDefault(ScrylineLog::timing(),
        QStringLiteral("Analysis timing; captureMS=%1 ocrMS=%2 encodeMS=%3 networkMS=%4 totalMS=%5 inputMode=%6 "
                       "screenTextCharsBucket=%7 imagePixelWidth=%8 imagePixelHeight=%9 ocrFallback=%10 sloExceeded=%11")
            .arg(captureMS)
            .arg(ocrMS)
            .arg(encodeMS)
            .arg(networkMS)
            .arg(totalMS)
            .arg(logLabel(inputMode))
            .arg(LogBand::screenTextChars(screenTextChars))
            .arg(imagePixelWidth)
            .arg(imagePixelHeight)
            .arg(logBool(ocrFallback), logBool(sloExceeded)));
}

} // namespace scryline
