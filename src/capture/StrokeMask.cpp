#include "capture/StrokeMask.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace scryline {

namespace {

// out[i] = the minimum (or maximum) of in[i − r … i + r] of each row, r = window / 2,
// with pixels outside the image not counted (van Herk / Gil-Werman: three comparisons
// per pixel whatever the window).
void extremumOfRows(const std::vector<uchar> &in, std::vector<uchar> &out, int width, int height, int window,
                    bool maximum)
{
    const int radius = window / 2;
    const uchar identity = maximum ? 0 : 255;
    const auto pick = [maximum](uchar a, uchar b) { return maximum ? std::max(a, b) : std::min(a, b); };
    const int padded = width + 2 * radius;
    const int blocks = (padded + window - 1) / window;
    std::vector<uchar> line(size_t(blocks * window), identity), prefix(line.size()), suffix(line.size());
    out.resize(in.size());
    for (int y = 0; y < height; ++y) {
        std::copy_n(in.begin() + ptrdiff_t(y) * width, width, line.begin() + radius);
        for (int b = 0; b < blocks; ++b) {
            const int first = b * window;
            prefix[size_t(first)] = line[size_t(first)];
            for (int i = first + 1; i < first + window; ++i)
                prefix[size_t(i)] = pick(prefix[size_t(i - 1)], line[size_t(i)]);
            suffix[size_t(first + window - 1)] = line[size_t(first + window - 1)];
            for (int i = first + window - 2; i >= first; --i)
                suffix[size_t(i)] = pick(suffix[size_t(i + 1)], line[size_t(i)]);
        }
        uchar *row = out.data() + ptrdiff_t(y) * width;
        for (int x = 0; x < width; ++x)
            row[x] = pick(suffix[size_t(x)], prefix[size_t(x + window - 1)]);
    }
}

std::vector<uchar> transposed(const std::vector<uchar> &in, int width, int height)
{
    std::vector<uchar> out(in.size());
    constexpr int tile = 32;
    for (int y0 = 0; y0 < height; y0 += tile) {
        for (int x0 = 0; x0 < width; x0 += tile) {
            for (int y = y0; y < std::min(height, y0 + tile); ++y) {
                for (int x = x0; x < std::min(width, x0 + tile); ++x)
                    out[size_t(x) * size_t(height) + size_t(y)] = in[size_t(y) * size_t(width) + size_t(x)];
            }
        }
    }
    return out;
}

// The minimum or maximum over a window × window square around each pixel.
std::vector<uchar> extremumOfSquares(const std::vector<uchar> &in, int width, int height, int window, bool maximum)
{
    std::vector<uchar> rows;
    extremumOfRows(in, rows, width, height, window, maximum);
    std::vector<uchar> turned = transposed(rows, width, height);
    extremumOfRows(turned, rows, height, width, window, maximum);
    return transposed(rows, height, width);
}

} // namespace

QImage strokeMask(const QImage &image)
{
    if (image.isNull())
        return {};
    const QImage page = image.format() == QImage::Format_Grayscale8 ? image
                                                                    : image.convertToFormat(QImage::Format_Grayscale8);
    const int width = page.width();
    const int height = page.height();
    std::vector<uchar> grey(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        std::copy_n(page.constScanLine(y), width, grey.begin() + ptrdiff_t(y) * width);

    // Closing (dark strokes filled in) and opening (light strokes taken out).
    const std::vector<uchar> closed =
        extremumOfSquares(extremumOfSquares(grey, width, height, strokeWindow, true), width, height, strokeWindow, false);
    const std::vector<uchar> opened =
        extremumOfSquares(extremumOfSquares(grey, width, height, strokeWindow, false), width, height, strokeWindow, true);

    const size_t count = grey.size();
    // The four neighbours of pixel i that lie on the page.
    const auto forNeighbours = [width, height](int i, auto &&visit) {
        const int x = i % width;
        if (x > 0)
            visit(i - 1);
        if (x + 1 < width)
            visit(i + 1);
        if (i >= width)
            visit(i - width);
        if (i / width + 1 < height)
            visit(i + width);
    };

    // Near: text is near (the two grounds differ). Ground: a Near pixel that the flood
    // of a flat surface reached. `level`: the level of that surface for Ground, the
    // pixel's own for Flat.
    enum : uchar { Flat, Near, Ground };
    std::vector<uchar> state(count, Flat);
    std::vector<uchar> level(grey);
    for (size_t i = 0; i < count; ++i) {
        if (closed[i] - opened[i] >= strokeContrast)
            state[i] = Near;
    }
    std::vector<int> pending;
    const auto flood = [&](int from) {
        const int ground = level[size_t(from)];
        forNeighbours(from, [&](int to) {
            const size_t j = size_t(to);
            if (state[j] == Near && 2 * std::abs(int(grey[j]) - ground) < closed[j] - opened[j]) {
                state[j] = Ground;
                level[j] = uchar(ground);
                pending.push_back(to);
            }
        });
    };
    for (size_t i = 0; i < count; ++i) {
        if (state[i] == Flat)
            flood(int(i));
    }
    while (!pending.empty()) {
        const int i = pending.back();
        pending.pop_back();
        flood(i);
    }

    // What the floods left is strokes and the counters they enclose. Each takes the
    // level of the nearest ground (breadth first from the pixels that border it), and
    // only what differs from that level by half the local contrast is ink: the counters
    // stay open, as the layout pass expects letters to look.
    std::vector<int> queue;
    std::vector<uchar> known(count, 1);
    for (size_t i = 0; i < count; ++i) {
        if (state[i] == Near)
            known[i] = 0;
    }
    for (size_t i = 0; i < count; ++i) {
        if (!known[i])
            continue;
        bool bordersStroke = false;
        forNeighbours(int(i), [&](int j) { bordersStroke = bordersStroke || !known[size_t(j)]; });
        if (bordersStroke)
            queue.push_back(int(i));
    }
    for (size_t head = 0; head < queue.size(); ++head) {
        const int i = queue[head];
        forNeighbours(i, [&](int j) {
            if (!known[size_t(j)]) {
                known[size_t(j)] = 1;
                level[size_t(j)] = level[size_t(i)];
                queue.push_back(j);
            }
        });
    }

    QImage mask(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y) {
        uchar *row = mask.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const size_t i = size_t(y) * size_t(width) + size_t(x);
            bool ink = false;
            if (state[i] == Near) {
                const int ground = level[i];
                const int contrast = std::max(closed[i] - ground, ground - opened[i]);
                ink = 2 * std::abs(int(grey[i]) - ground) >= contrast;
            }
            row[x] = ink ? 0 : 255;
        }
    }
    return mask;
}

} // namespace scryline
