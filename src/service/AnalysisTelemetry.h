#pragma once

#include "model/AnalysisInputMode.h"
#include "model/AnalysisRecords.h"

#include <QtGlobal>

namespace scryline {

// The one timing line of a run that returned an answer: where its time went and what
// was sent, never what was on the screen.
struct AnalysisTelemetry {
    qint64 captureMS = 0;
    qint64 ocrMS = 0;
    qint64 encodeMS = 0;
    qint64 networkMS = 0;
    qint64 totalMS = 0;
    AnalysisInputMode inputMode = AnalysisInputMode::image;
    // Exact here; only its bucket is logged.
    qint64 screenTextChars = 0;
    qint64 imagePixelWidth = 0;
    qint64 imagePixelHeight = 0;
    bool ocrFallback = false;
    bool sloExceeded = false;

    bool operator==(const AnalysisTelemetry &) const = default;

    // The phase times, image size and fallback flag come from the timings; their
    // client total is not carried over.
    static AnalysisTelemetry make(const AnalysisTimings &timings, qint64 networkMS, qint64 totalMS,
        AnalysisInputMode inputMode, qint64 screenTextChars, bool sloExceeded);

    // Writes "Analysis timing; …" on the timing category at the default level.
    void log() const;
};

} // namespace scryline
