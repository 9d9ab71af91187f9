/*
 * Chooses the long edge, in pixels, of the uploaded JPEG and of the recognition copy.
 */
#include "capture/ScreenImagePolicy.h"

#include "base/Text.h"

#include <algorithm>

namespace scryline::ScreenImagePolicy {

int jpegLongEdgeFor(AnalysisMode mode)
{
    return mode == AnalysisMode::hyperAccurate ? accurateLongEdge : jpegLongEdge;
}

int ocrLongEdge(int pixelLongEdge, double pointPixelScale)
{
    if (pixelLongEdge <= 0)
        return 0;
    const double scale = pointPixelScale > 0 ? pointPixelScale : 1.0; // NaN fails the test too
    // At scale 2, 3000 pixels are 1500 points, which ocrPointScale then multiplies.
    const double wanted = roundHalfAwayFromZero(double(pixelLongEdge) / scale * ocrPointScale);
    const double bounded = std::max(double(ocrMinimumLongEdge), std::min(double(ocrMaximumLongEdge), wanted));
    // The frame's own size wins even over the minimum, so a small frame is not enlarged.
    return std::min(pixelLongEdge, int(bounded));
}

} // namespace scryline::ScreenImagePolicy
