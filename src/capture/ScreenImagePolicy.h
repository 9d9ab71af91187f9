#pragma once

#include "model/Options.h"

namespace scryline {

// The sizes of the two images derived from a capture: the uploaded JPEG and the copy
// that text recognition reads.
namespace ScreenImagePolicy {
// Long edge of the uploaded JPEG, in pixels, for every mode but hyper accurate.
inline constexpr int jpegLongEdge = 1024;
// Long edge of the uploaded JPEG in the hyper-accurate mode (and so for LeetCode).
inline constexpr int accurateLongEdge = 1024;
// Lossy quality of the uploaded JPEG, from 0 (smallest) to 1 (best).
inline constexpr double jpegQuality = 0.7;
// Pixels of the recognition copy per point of the captured display.
inline constexpr double ocrPointScale = 1.5;
inline constexpr int ocrMaximumLongEdge = 3840;
// The smallest recognition edge, as far as the capture has the pixels.
inline constexpr int ocrMinimumLongEdge = 1600;

// The JPEG's long edge for a run in `mode` (LeetCode runs pass hyperAccurate).
int jpegLongEdgeFor(AnalysisMode mode);

// Long edge of the recognition copy: 1.5 pixels per point, kept within 1600 to 3840
// pixels and never above the capture's own `pixelLongEdge`. A scale that is not
// positive counts as 1; a long edge of 0 or below gives 0.
int ocrLongEdge(int pixelLongEdge, double pointPixelScale);
} // namespace ScreenImagePolicy

} // namespace scryline
