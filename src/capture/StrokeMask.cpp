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

// Heights in pixels of a stroke group that can be text at the recognition scale: a
// digit of the smallest secondary text … a large heading.
constexpr int smallestTextHeight = 7;
constexpr int largestTextHeight = 90;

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
            row[x] = !ink ? noStroke : grey[i] < level[i] ? darkerStroke : lighterStroke;
        }
    }
    return mask;
}

std::vector<QRect> strokeGroups(const QImage &mask, const std::vector<QRect> &found)
{
    const int width = mask.width();
    const int height = mask.height();
    std::vector<QRect> groups;
    if (mask.isNull())
        return groups;

    // Pixels inside a found line are not looked at again.
    std::vector<uchar> seen(size_t(width) * size_t(height), 0);
    for (const QRect &line : found) {
        const QRect inside = line.intersected(mask.rect());
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            std::fill_n(seen.begin() + ptrdiff_t(y) * width + inside.left(), inside.width(), uchar(1));
    }

    // The boxes of the remaining 8-connected strokes.
    std::vector<QRect> strokes;
    std::vector<int> pending;
    for (int y = 0; y < height; ++y) {
        const uchar *row = mask.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            const size_t start = size_t(y) * size_t(width) + size_t(x);
            if (row[x] == noStroke || seen[start])
                continue;
            int left = x, right = x, top = y, bottom = y;
            int pixels = 0;
            seen[start] = 1;
            pending.push_back(int(start));
            while (!pending.empty()) {
                const int i = pending.back();
                pending.pop_back();
                const int px = i % width;
                const int py = i / width;
                ++pixels;
                left = std::min(left, px);
                right = std::max(right, px);
                top = std::min(top, py);
                bottom = std::max(bottom, py);
                for (int ny = std::max(0, py - 1); ny <= std::min(height - 1, py + 1); ++ny) {
                    const uchar *neighbours = mask.constScanLine(ny);
                    for (int nx = std::max(0, px - 1); nx <= std::min(width - 1, px + 1); ++nx) {
                        const size_t j = size_t(ny) * size_t(width) + size_t(nx);
                        if (neighbours[nx] != noStroke && !seen[j]) {
                            seen[j] = 1;
                            pending.push_back(int(j));
                        }
                    }
                }
            }
            const QRect box(QPoint(left, top), QPoint(right, bottom));
            // A rule is longer than a dash and thinner than any letter; a frame is a
            // thin outline around a box wider than a letter (a field, a card). Specks
            // stay: a letter's dot joins its letter, and alone they make no group of
            // text height.
            const bool rule = box.height() <= 2 && box.width() > 4 * smallestTextHeight;
            const bool outline = std::max(box.width(), box.height()) > 2 * std::min(box.width(), box.height())
                              && pixels * 10 < box.width() * box.height();
            if (!rule && !outline && box.height() <= largestTextHeight && box.width() <= 4 * largestTextHeight)
                strokes.push_back(box);
        }
    }

    // Strokes whose boxes, widened by half their height to each side and a quarter
    // above and below, meet belong to one group.
    std::vector<int> parent(strokes.size());
    for (size_t i = 0; i < strokes.size(); ++i)
        parent[i] = int(i);
    const auto root = [&](int i) {
        while (parent[size_t(i)] != i)
            i = parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
        return i;
    };
    const auto reach = [](const QRect &box) {
        const int h = box.height();
        return box.adjusted(-h / 2, -h / 4, h / 2, h / 4);
    };
    std::vector<size_t> order(strokes.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return strokes[a].left() < strokes[b].left(); });
    for (size_t a = 0; a < order.size(); ++a) {
        const QRect near = reach(strokes[order[a]]);
        for (size_t b = a + 1; b < order.size(); ++b) {
            const QRect &other = strokes[order[b]];
            if (other.left() > near.right() + largestTextHeight / 2)
                break;
            if (near.intersects(reach(other)))
                parent[size_t(root(int(order[b])))] = root(int(order[a]));
        }
    }
    std::vector<QRect> joined(strokes.size());
    for (size_t i = 0; i < strokes.size(); ++i)
        joined[size_t(root(int(i)))] |= strokes[i];
    for (const QRect &group : joined) {
        if (group.height() >= smallestTextHeight && group.height() <= largestTextHeight)
            groups.push_back(group);
    }
    return groups;
}

} // namespace scryline
