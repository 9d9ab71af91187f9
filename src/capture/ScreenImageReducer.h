#pragma once

#include "capture/ScreenImageEncoding.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSize>

#include <vector>

namespace scryline {

// Downscaling, JPEG encoding and the ink metrics of a capture. Stateless: every
// function may run on any thread, also at the same time on the same source image.
class ScreenImageReducer final : public ScreenImageEncoding {
public:
    // How much of an image recognised text covers, and how much visible detail lies
    // outside it, measured on a coarse grey grid.
    struct InkMetrics {
        // Cells outside every text box whose grey step exceeds the threshold, over all cells.
        double nonTextEnergy = 0;
        // Cells inside at least one text box, over all cells.
        double textCoverage = 0;

        bool operator==(const InkMetrics &) const = default;
        static const InkMetrics empty;
    };

    // Most columns of the ink grid (the image's width, not its longer side).
    static constexpr int inkGridLongEdge = 96;
    // Most rows of the ink grid, for tall images.
    static constexpr int inkGridMaximumRows = 384;
    // Largest grey-level step (0 to 255) that still counts as flat.
    static constexpr int inkGradientThreshold = 12;

    QCoro::Task<ReducedScreenImage> encode(QImage image, int longEdge, double quality) override;

    // encode() on the calling thread.
    static ReducedScreenImage encodeNow(const QImage &image, int longEdge, double quality);

    // `image` shrunk so that its long edge is at most `longEdge`; the image itself
    // (shared, not copied) when nothing shrinks. A shrunk image is RGB32 in sRGB.
    // Throws ScrylineError::captureFailed.
    static QImage scaled(const QImage &image, int longEdge);

    // `image` shrunk like scaled(), but straight into Grayscale8: each grey pixel is the
    // grey of the mean colour of the area it covers. The colour is averaged a band of
    // rows at a time, so no colour copy of the whole shrunk image is ever made. When
    // nothing shrinks, the image converted to grey (itself when it is grey already).
    // Throws ScrylineError::captureFailed.
    static QImage greyScaled(const QImage &image, int longEdge);

    // The copy of a capture that text recognition reads: the capture shrunk to
    // ScreenImagePolicy::ocrLongEdge for its point-to-pixel scale, in Grayscale8 (the
    // recogniser reads grey; a colour copy would be four times the memory). Throws
    // ScrylineError::captureFailed.
    static QImage recognitionCopy(const QImage &capture, double pointPixelScale);

    // The size that `scaled` gives a width × height image for `longEdge`: unchanged
    // unless both sides and the edge are positive and the edge is below the longer
    // side; no side falls below 1.
    static QSize targetSize(int width, int height, int longEdge);

    // The ink metrics of `image` with the recognised text's boxes, normalised to the
    // image (origin top-left, 1.0 = full width or height). Never fails: zeros when the
    // grid cannot be made.
    static InkMetrics inkMetrics(const QImage &image, const std::vector<QRectF> &textBoxes);
    // The same in two steps: the grey grid of `image`, taken while the image is at
    // hand (null when it cannot be made), and the metrics of that grid with the boxes,
    // once they are known. The image itself need not be kept in between.
    static QImage inkGrid(const QImage &image);
    static InkMetrics inkMetricsOfGrid(const QImage &grid, const std::vector<QRectF> &textBoxes);
    // Columns × rows of the ink grid of a width × height image; 0 × 0 when either
    // side is not positive.
    static QSize inkGridSize(int width, int height);

private:
    static QImage resize(const QImage &image, QSize size);
    // `image` (Grayscale8 or any colour format) averaged by area into a Grayscale8
    // image of `size`; null when an image cannot be allocated.
    static QImage greyAreaScaled(const QImage &image, QSize size);
    static QByteArray encodeJPEG(const QImage &image, double quality);
};

} // namespace scryline
