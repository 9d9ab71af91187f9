// The ink metrics of ScreenImageReducer: text coverage and the visible detail
// outside the text, on a coarse grey grid of the image.

#include "base/Log.h"
#include "base/Text.h"
#include "capture/ScreenImageReducer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace scryline {

const ScreenImageReducer::InkMetrics ScreenImageReducer::InkMetrics::empty{};

QSize ScreenImageReducer::inkGridSize(int width, int height)
{
    if (!(width > 0 && height > 0))
        return {0, 0};
    const int cols = std::max(1, std::min(inkGridLongEdge, width));
    const double wantedRows = roundHalfAwayFromZero(double(cols) * double(height) / double(width));
    const int rows = int(std::max(1.0, std::min(double(inkGridMaximumRows), wantedRows)));
    return {cols, rows};
}

ScreenImageReducer::InkMetrics ScreenImageReducer::inkMetrics(const QImage &image, const std::vector<QRectF> &textBoxes)
{
    return inkMetricsOfGrid(inkGrid(image), textBoxes);
}

QImage ScreenImageReducer::inkGrid(const QImage &image)
{
    const QSize grid = inkGridSize(image.width(), image.height());
    if (grid.isEmpty())
        return {};
    // The whole image drawn into cols × rows grey levels, 0 black and 255 white. A grey
    // image (the recognition copy) is averaged as it is: the toolkit's smooth scaling
    // would first make a colour copy of it, four times its size.
    const QImage grey = image.format() == QImage::Format_Grayscale8
        ? greyAreaScaled(image, grid)
        : image.scaled(grid, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_Grayscale8);
    if (grey.isNull() || grey.size() != grid) {
        logDebug(ScrylineLog::capture(), QStringLiteral("Ink metrics skipped; the grey context could not be allocated"));
        return {};
    }
    return grey;
}

ScreenImageReducer::InkMetrics ScreenImageReducer::inkMetricsOfGrid(const QImage &grey,
                                                                    const std::vector<QRectF> &textBoxes)
{
    if (grey.isNull() || grey.format() != QImage::Format_Grayscale8)
        return InkMetrics::empty;
    const int cols = grey.width();
    const int rows = grey.height();
    const qsizetype cells = qsizetype(cols) * rows;
    if (!grey.constBits())
        return InkMetrics::empty;
    // Rows of a Grayscale8 image are padded to 4 bytes: read through scanLine.
    const auto level = [&grey](int x, int y) { return int(grey.constScanLine(y)[x]); };

    std::vector<bool> mask(size_t(cells), false);
    qsizetype textCells = 0;
    for (const QRectF &box : textBoxes) {
        if (!(std::isfinite(box.x()) && std::isfinite(box.y()) && std::isfinite(box.width()) && std::isfinite(box.height())))
            continue;
        const double minX = std::min(box.left(), box.right());
        const double maxX = std::max(box.left(), box.right());
        const double minY = std::min(box.top(), box.bottom());
        const double maxY = std::max(box.top(), box.bottom());
        // Every cell whose interior the box reaches into.
        const double x0 = std::max(0.0, std::floor(minX * cols));
        const double x1 = std::min(double(cols - 1), std::ceil(maxX * cols) - 1);
        const double y0 = std::max(0.0, std::floor(minY * rows));
        const double y1 = std::min(double(rows - 1), std::ceil(maxY * rows) - 1);
        if (!(x0 <= x1 && y0 <= y1))
            continue;
        for (int y = int(y0); y <= int(y1); ++y) {
            for (int x = int(x0); x <= int(x1); ++x) {
                const size_t cell = size_t(y) * size_t(cols) + size_t(x);
                if (!mask[cell]) {
                    mask[cell] = true;
                    ++textCells;
                }
            }
        }
    }

    qsizetype energyCells = 0;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < cols; ++x) {
            const int v = level(x, y);
            int step = 0;
            if (x > 0)
                step = std::max(step, std::abs(v - level(x - 1, y)));
            if (x < cols - 1)
                step = std::max(step, std::abs(v - level(x + 1, y)));
            if (y > 0)
                step = std::max(step, std::abs(v - level(x, y - 1)));
            if (y < rows - 1)
                step = std::max(step, std::abs(v - level(x, y + 1)));
            if (step > inkGradientThreshold && !mask[size_t(y) * size_t(cols) + size_t(x)])
                ++energyCells;
        }
    }
    return {double(energyCells) / double(cells), double(textCells) / double(cells)};
}

} // namespace scryline
