#pragma once

#include "analysis/AppModel.h"
#include "base/Cancellation.h"
#include "base/Clock.h"
#include "base/SoftDeadline.h"
#include "capture/CaptureWindowHiding.h"
#include "capture/ScreenText.h"
#include "model/AnalysisInputMode.h"
#include "model/AnalysisRecords.h"
#include "model/AppSettings.h"

#include <QString>

#include <optional>

namespace scryline {

// What one analysis run carries from its head to its end. Every decision of the run
// is made from `settings`, the copy taken when it started.
struct AppModel::AnalysisRun {
    AnalysisRun(int id, DisplayID display, QString token, AppSettings runSettings, Clock &runClock,
        Clock::Instant startInstant, CancelToken runToken, CancelToken modelLifetime)
        : runID(id)
        , displayID(display)
        , accessToken(std::move(token))
        , settings(std::move(runSettings))
        , clock(runClock)
        , start(startInstant)
        , token(std::move(runToken))
        , lifetime(std::move(modelLifetime))
        , deadline(runClock)
    {
    }

    const int runID;
    const DisplayID displayID;
    const QString accessToken;
    const AppSettings settings;
    Clock &clock;
    const Clock::Instant start;
    // Cancelled by a newer run, a shown error, the end of the session and quitting;
    // reaches the text recognition and the request.
    const CancelToken token;
    // Cancelled when the model goes: the run then ends without another effect.
    const CancelToken lifetime;
    // Stopped however the run ends (its destructor stops it too).
    SoftDeadline deadline;
    AnalysisTimings timings;
    AnalysisInputMode inputMode = AnalysisInputMode::image;
    // Absent without recognised text or with an empty transcript.
    std::optional<ScreenTextSignals> textSignals;
    // Scryline's windows, off the screen from the head until the run's frame is taken.
    std::optional<CaptureWindowsAway> windowsAway;
};

} // namespace scryline
