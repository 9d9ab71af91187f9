#pragma once

#include "model/AnalysisRecords.h"

#include <qcoro/qcorotask.h>

namespace scryline {

// Takes one still frame of one display.
class ScreenCapturing {
public:
    virtual ~ScreenCapturing() = default;

    // The display with `displayID` at its full pixel resolution, without the pointer
    // and without Scryline's own windows; without the desktop's panels and docks
    // when `cropToVisibleFrame` is true (and such a crop is acceptable). Main
    // thread. Throws ScrylineError: screenRecordingDenied, displayUnavailable,
    // captureFailed.
    virtual QCoro::Task<CapturedScreen> capture(DisplayID displayID, bool cropToVisibleFrame) = 0;
};

} // namespace scryline
