#pragma once

#include "base/Cancellation.h"
#include "base/Clock.h"
#include "base/Signpost.h"
#include "capture/ScreenImageEncoding.h"
#include "capture/ScreenText.h"
#include "capture/ScreenTextExtracting.h"

#include <qcoro/qcorotask.h>

#include <QImage>

#include <memory>
#include <optional>

namespace scryline::AnalysisStages {

// The text on the captured frame, inside the "ocr" interval. Never throws: a
// cancelled recognition gives no text silently, a failed one gives no text after one
// error line, and the run goes on with the image. `titleBars` are the window
// manager's bars on the frame.
QCoro::Task<std::optional<ScreenText>> readScreenText(std::shared_ptr<ScreenTextExtracting> extractor, QImage image,
    double pointPixelScale, CancelToken token, const Clock &clock, std::vector<WindowTitleBar> titleBars = {});

// The JPEG of the captured frame at the JPEG quality, inside the "encode" interval,
// with the interval's whole milliseconds. The encoder's error passes through.
QCoro::Task<Measured<ReducedScreenImage>> encode(std::shared_ptr<ScreenImageEncoding> encoder, QImage image,
    int longEdge, const Clock &clock);

} // namespace scryline::AnalysisStages
