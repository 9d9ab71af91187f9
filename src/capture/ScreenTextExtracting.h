#pragma once

#include "base/Cancellation.h"
#include "capture/ScreenText.h"
#include "model/AnalysisRecords.h"

#include <qcoro/qcorotask.h>

#include <QImage>

#include <vector>

namespace scryline {

// Reads the text on one captured display, on the device.
class ScreenTextExtracting {
public:
    virtual ~ScreenTextExtracting() = default;

    // `image` is the captured frame in device pixels, `pointPixelScale` its pixels per
    // point. Throws CancellationError when `token` is cancelled before the text is
    // read (a running recognition stops at once), ScrylineError::captureFailed when
    // the recognition copy cannot be made or the recogniser fails. No text is a
    // success with an empty transcript. `titleBars` are the window manager's bars on
    // the frame: each gives its window's title, never what its icon and buttons
    // would be read as.
    virtual QCoro::Task<ScreenText> extract(QImage image, double pointPixelScale, CancelToken token = {},
                                            std::vector<WindowTitleBar> titleBars = {}) = 0;
};

} // namespace scryline
