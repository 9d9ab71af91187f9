#pragma once

#include "base/Cancellation.h"
#include "capture/ScreenText.h"

#include <qcoro/qcorotask.h>

#include <QImage>

namespace scryline {

// Reads the text on one captured display, on the device.
class ScreenTextExtracting {
public:
    virtual ~ScreenTextExtracting() = default;

    // `image` is the captured frame in device pixels, `pointPixelScale` its pixels per
    // point. Throws CancellationError when `token` is cancelled before the text is
    // read (a running recognition stops at once), ScrylineError::captureFailed when
    // the recognition copy cannot be made or the recogniser fails. No text is a
    // success with an empty transcript.
    virtual QCoro::Task<ScreenText> extract(QImage image, double pointPixelScale, CancelToken token = {}) = 0;
};

} // namespace scryline
