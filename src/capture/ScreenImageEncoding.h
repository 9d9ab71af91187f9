#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QImage>

namespace scryline {

// The uploaded form of a capture: a complete JPEG file and its pixel size.
struct ReducedScreenImage {
    QByteArray data;
    int pixelWidth = 0;
    int pixelHeight = 0;
};

// Turns a captured frame into the JPEG that an analysis may upload.
class ScreenImageEncoding {
public:
    virtual ~ScreenImageEncoding() = default;

    // Shrinks `image` to `longEdge` (never enlarging it) and encodes it as JPEG at
    // `quality` (0 to 1; clamped). Runs on the thread pool; throws
    // ScrylineError::captureFailed.
    virtual QCoro::Task<ReducedScreenImage> encode(QImage image, int longEdge, double quality) = 0;
};

} // namespace scryline
