#include "capture/StrokeMask.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

namespace scryline {

namespace {

// Whether a mask's pixel is a stroke, read straight from its bits: the passes below
// look at every pixel of a line's box several times, and QImage's own row lookup is
// a call into the library each time.
class StrokeReader
{
public:
    explicit StrokeReader(const QImage &mask)
        : bits(mask.constBits())
        , bytesPerLine(mask.bytesPerLine())
    {
    }
    bool operator()(int x, int y) const { return bits[qsizetype(y) * bytesPerLine + x] != noStroke; }
    const uchar *row(int y) const { return bits + qsizetype(y) * bytesPerLine; }

private:
    const uchar *bits;
    qsizetype bytesPerLine;
};

struct Larger {
    uchar operator()(uchar a, uchar b) const { return a > b ? a : b; }
};
struct Smaller {
    uchar operator()(uchar a, uchar b) const { return a < b ? a : b; }
};

// Walks the 8-connected pixels of a width × height grid reachable from (x, y), which
// the caller has taken: `join(x, y)` says whether a neighbour joins the walk (and takes
// it, so that no walk joins it twice), `visit(x, y)` sees each pixel of the walk once.
template <typename Join, typename Visit>
void walkEightConnected(int width, int height, int x, int y, std::vector<int> &pending, Join join, Visit visit)
{
    pending.push_back(y * width + x);
    while (!pending.empty()) {
        const int i = pending.back();
        pending.pop_back();
        const int px = i % width;
        const int py = i / width;
        visit(px, py);
        for (int ny = std::max(0, py - 1); ny <= std::min(height - 1, py + 1); ++ny) {
            for (int nx = std::max(0, px - 1); nx <= std::min(width - 1, px + 1); ++nx) {
                if (join(nx, ny))
                    pending.push_back(ny * width + nx);
            }
        }
    }
}

// The largest power of two not above `window`.
int doublingSpan(int window)
{
    int span = 1;
    while (2 * span <= window)
        span *= 2;
    return span;
}

// op over the window × window square around each pixel (r = window / 2 to each
// side, pixels outside the image not counted), for window ≤ 2 × doublingSpan(window):
// each value is the op of two spans of doublingSpan(window) pixels, built by doubling,
// first along the rows, then down the columns a whole row at a time: a few
// vectorisable passes whatever the window. `out` has the image's size and may be
// `in` itself: no plane of working memory besides it.
template <typename Op>
void extremumOfSquares(const uchar *in, uchar *out, int width, int height, int window, Op op)
{
    const int radius = window / 2;
    const int span = doublingSpan(window);
    const size_t rowSize = size_t(width);

    // Along the rows, each row taken out of `in` before its result is written.
    std::vector<uchar> a(rowSize), b(rowSize);
    for (int y = 0; y < height; ++y) {
        std::copy_n(in + size_t(y) * rowSize, rowSize, a.begin());
        for (int step = 1; step < span; step *= 2) {
            const int inside = std::max(0, width - step);
            for (int x = 0; x < inside; ++x)
                b[size_t(x)] = op(a[size_t(x)], a[size_t(x + step)]);
            std::copy(a.begin() + inside, a.end(), b.begin() + inside);
            std::swap(a, b);
        }
        uchar *row = out + size_t(y) * rowSize;
        const auto clamped = [&](int x) {
            const int first = std::max(0, x - radius);
            const int last = std::min(width - 1, x + radius);
            row[x] = op(a[size_t(first)], a[size_t(std::max(first, last - span + 1))]);
        };
        // The square lies inside the row between the edges: there the two spans are
        // at fixed offsets, and the loop vectorises.
        const int insideFrom = std::min(width, radius);
        const int insideTo = std::max(insideFrom, width - radius);
        for (int x = 0; x < insideFrom; ++x)
            clamped(x);
        if (insideTo > insideFrom) {
            const uchar *__restrict lower = a.data() + (insideFrom - radius);
            const uchar *__restrict upper = a.data() + (insideFrom + radius - span + 1);
            uchar *__restrict into = row + insideFrom;
            for (int x = 0; x < insideTo - insideFrom; ++x)
                into[x] = op(lower[x], upper[x]);
        }
        for (int x = insideTo; x < width; ++x)
            clamped(x);
    }
    // Down the columns: doubling in place (each row takes the row `step` below it,
    // which the pass has not changed yet), then the two spans, in place from the
    // bottom up: both rows a result reads lie at or above it (span > radius), and
    // none of them has been overwritten yet.
    for (int step = 1; step < span; step *= 2) {
        for (int y = 0; y < height; ++y) {
            uchar *top = out + size_t(y) * rowSize;
            const uchar *below = out + size_t(std::min(height - 1, y + step)) * rowSize;
            if (below == top)
                continue;
            for (size_t x = 0; x < rowSize; ++x)
                top[x] = op(top[x], below[x]);
        }
    }
    for (int y = height - 1; y >= 0; --y) {
        const int first = std::max(0, y - radius);
        const int last = std::min(height - 1, y + radius);
        const uchar *upper = out + size_t(first) * rowSize;
        const uchar *lower = out + size_t(std::max(first, last - span + 1)) * rowSize;
        uchar *result = out + size_t(y) * rowSize;
        for (size_t x = 0; x < rowSize; ++x)
            result[x] = op(upper[x], lower[x]);
    }
}

// Heights in pixels of a stroke group that can be text at the recognition scale: a
// digit of the smallest secondary text … a large heading.
constexpr int smallestTextHeight = 7;
constexpr int largestTextHeight = 90;
// A rule runs along a row for longer than any dash between words.
constexpr int ruleLength = 4 * smallestTextHeight;
// Rows of strokes a letter or digit spans at least, even in the smallest text: fewer
// beside a frame's edge are a sliver of that edge.
constexpr int lowestLetterHeight = smallestTextHeight / 2;
// Widest line of a frame's edge: a bevel of three pixels, or two where the recognition
// copy is scaled down.
constexpr int frameLineWidth = 3;

// Whether pixel i of a grey image runs on at its level along `step` for longer than a
// rule, with `before` and `after` pixels of the image to either side along it.
bool runsOn(const uchar *grey, size_t i, ptrdiff_t step, int before, int after)
{
    const int own = grey[i];
    const auto at = [&](ptrdiff_t offset) { return int(grey[ptrdiff_t(i) + offset]); };
    int length = 1;
    for (int k = 1; k <= std::min(before, ruleLength) && std::abs(at(-k * step) - own) <= strokeContrast / 8; ++k)
        ++length;
    for (int k = 1; k <= std::min(after, ruleLength) && length <= ruleLength
                    && std::abs(at(k * step) - own) <= strokeContrast / 8;
         ++k)
        ++length;
    return length > ruleLength;
}

// Whether pixel i of a width × height grey image runs on at its own level along its
// row or down its column for longer than a rule, and across that run a pixel for which
// `apart` holds lies on either side within a frame's line width: a rule, a frame's
// shade; not the edge of a fill, which has its own level on one side. `apart` is
// given that pixel's index and the run's step, with the pixels of the image before
// and after it along the run.
template <typename Apart>
bool thinLineAt(const uchar *grey, int width, int height, size_t i, Apart apart)
{
    const int x = int(i % size_t(width));
    const int y = int(i / size_t(width));
    // Along `step`, with `before` and `after` pixels of the image to either side; across
    // it `across`, with `left` and `right` pixels. The sides are looked at first: few
    // pixels have another level on both, and the run is then not measured.
    const auto line = [&](ptrdiff_t step, int before, int after, ptrdiff_t across, int left, int right) {
        const auto apartWithin = [&](int side, int room) {
            for (int k = 1; k <= std::min(room, frameLineWidth); ++k) {
                if (apart(size_t(ptrdiff_t(i) + side * k * across), step, before, after))
                    return true;
            }
            return false;
        };
        return apartWithin(-1, left) && apartWithin(1, right) && runsOn(grey, i, step, before, after);
    };
    return line(1, x, width - 1 - x, width, y, height - 1 - y) || line(width, y, height - 1 - y, 1, x, width - 1 - x);
}

// Whether pixel i of a width × height grey image is a thin line of its own against
// `ground`, however faint beside stronger strokes: it differs from the ground by the
// least contrast of text, nothing in its 3 × 3 square lies further from it, it runs on
// at its level along its row or down its column for longer than a rule, and across
// that run a pixel nearer the ground lies on either side within a frame's line width
// (a rule, a frame's shade; not the edge of a fill). A letter's stroke is shorter, and
// the blurred edge of a stronger stroke has that stroke beside it. Between a dark
// desktop and black letters every level lies near a frame's shade, and half that
// contrast would take the shade for ground in some places and for ink in others: a
// frame kept in pieces too short for a frame's edge, whose rows are read as one line.
bool lineOfItsOwn(const uchar *grey, int width, int height, size_t i, int ground)
{
    const int own = grey[i];
    if (std::abs(own - ground) < strokeContrast)
        return false;
    const auto further = [&](int other) { return own < ground ? other < own : other > own; };
    const int x = int(i % size_t(width));
    const int y = int(i / size_t(width));
    for (int ny = std::max(0, y - 1); ny <= std::min(height - 1, y + 1); ++ny) {
        for (int nx = std::max(0, x - 1); nx <= std::min(width - 1, x + 1); ++nx) {
            if (further(grey[ptrdiff_t(ny) * width + nx]))
                return false;
        }
    }
    return thinLineAt(grey, width, height, i, [&](size_t j, ptrdiff_t, int, int) {
        const int other = grey[j];
        return own < ground ? other - own >= strokeContrast : own - other >= strokeContrast;
    });
}

// Whether pixel i of a width × height grey image is a thin line between two surfaces
// of another level: a rule, with what runs along it on either side within a frame's
// line width as long as it. The ground between two rows of text close under each
// other is no rule: letters lie beside it, not surfaces.
bool ruleOfTheGround(const uchar *grey, int width, int height, size_t i)
{
    const int own = grey[i];
    const auto apart = [&](size_t j) { return std::abs(int(grey[j]) - own) >= strokeContrast; };
    // A line at all first: most pixels are none, and what runs beside them is then not
    // measured.
    return thinLineAt(grey, width, height, i, [&](size_t j, ptrdiff_t, int, int) { return apart(j); })
        && thinLineAt(grey, width, height, i, [&](size_t j, ptrdiff_t step, int before, int after) {
               return apart(j) && runsOn(grey, j, step, before, after);
           });
}

} // namespace

QImage strokeMask(const QImage &image)
{
    if (image.isNull())
        return {};
    const QImage page = image.format() == QImage::Format_Grayscale8 ? image
                                                                    : image.convertToFormat(QImage::Format_Grayscale8);
    QImage mask(page.width(), page.height(), QImage::Format_Grayscale8);
    strokeMaskRows(page, 0, page.height(), mask.bits(), mask.bytesPerLine());
    return mask;
}

void strokeMaskRows(const QImage &page, int firstRow, int endRow, uchar *maskBits, qsizetype maskBytesPerLine)
{
    firstRow = std::max(0, firstRow);
    endRow = std::min(page.height(), endRow);
    if (page.isNull() || firstRow >= endRow)
        return;
    // The rows measured: the wanted ones and their context.
    const int top = std::max(0, firstRow - strokeMaskContext);
    const int bottom = std::min(page.height(), endRow + strokeMaskContext);
    const int width = page.width();
    const int height = bottom - top;
    // Working images, each written whole before it is read: left uninitialised, since
    // clearing megabytes that are overwritten at once took as long as the filters.
    const size_t count = size_t(width) * size_t(height);
    const auto image = [count] { return std::make_unique_for_overwrite<uchar[]>(count); };
    // The page's own rows when they lie one after another, as they do for any width
    // that is a multiple of four; a copy only otherwise.
    std::unique_ptr<uchar[]> greyImage;
    const uchar *grey = page.constScanLine(top);
    if (page.bytesPerLine() != width) {
        greyImage = image();
        for (int y = 0; y < height; ++y)
            std::copy_n(page.constScanLine(top + y), width, greyImage.get() + ptrdiff_t(y) * width);
        grey = greyImage.get();
    }

    // Closing (dark strokes filled in) and opening (light strokes taken out), each
    // made in its own plane.
    const std::unique_ptr<uchar[]> closedImage = image(), openedImage = image();
    uchar *const closed = closedImage.get();
    uchar *const opened = openedImage.get();
    extremumOfSquares(grey, closed, width, height, strokeWindow, Larger());
    extremumOfSquares(closed, closed, width, height, strokeWindow, Smaller());
    extremumOfSquares(grey, opened, width, height, strokeWindow, Smaller());
    extremumOfSquares(opened, opened, width, height, strokeWindow, Larger());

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
    // of a flat surface reached. Stroke: a Near pixel no flood reached, once it has
    // the level of the nearest ground. Line: a flat pixel beside text that is no
    // surface, only a thin line between two others. `level`: the level of that
    // surface for Ground and Stroke, the pixel's own for Flat and Line.
    enum : uchar { Flat, Near, Ground, Stroke, Line };
    const std::unique_ptr<uchar[]> stateImage = image(), levelImage = image();
    uchar *const state = stateImage.get();
    uchar *const level = levelImage.get();
    std::copy_n(grey, count, level);
    for (size_t i = 0; i < count; ++i)
        state[i] = closed[i] - opened[i] >= strokeContrast ? Near : Flat;
    // A stroke pixel is ink when it differs from its ground by half the local contrast,
    // or is a line of its own.
    const auto inkAt = [&](size_t i) {
        const int ground = level[i];
        const int contrast = std::max(closed[i] - ground, ground - opened[i]);
        return 2 * std::abs(int(grey[i]) - ground) >= contrast || lineOfItsOwn(grey, width, height, i, ground);
    };
    std::vector<int> pending;
    const auto flood = [&](int from) {
        const int ground = level[size_t(from)];
        forNeighbours(from, [&](int to) {
            const size_t j = size_t(to);
            if (state[j] == Near && 2 * std::abs(int(grey[j]) - ground) < closed[j] - opened[j]
                && !lineOfItsOwn(grey, width, height, j, ground)) {
                state[j] = Ground;
                level[j] = uchar(ground);
                pending.push_back(to);
            }
        });
    };
    const auto drain = [&] {
        while (!pending.empty()) {
            const int i = pending.back();
            pending.pop_back();
            flood(i);
        }
    };
    // A frame's line between a darker fill and a lighter one (a bevel's shade round a
    // pale note on a dark desktop) is flat to the grey closing and opening, as a
    // surface is, though only a pixel wide: the strokes beside it would be measured
    // against the frame's shade instead of the ground they stand on, and a note with
    // such a frame would turn to ink. A flat pixel beside text with a darker and a
    // lighter pixel beside it (on either side, or round a frame's corner) is a line's,
    // unless it lies in a square of two by two flat pixels of its level; the floods of
    // the surfaces go first, and a line's flood takes only what none of them reached.
    const auto line = [&](int x, int y) {
        const size_t i = size_t(y) * size_t(width) + size_t(x);
        const int own = grey[i];
        // Whether one of its four neighbours is darker than it by the least contrast of
        // text, and another lighter by as much.
        bool darker = false;
        bool lighter = false;
        forNeighbours(int(i), [&](int j) {
            darker = darker || own - grey[size_t(j)] >= strokeContrast;
            lighter = lighter || grey[size_t(j)] - own >= strokeContrast;
        });
        if (!darker || !lighter)
            return false;
        const auto alike = [&](int nx, int ny) {
            const size_t j = size_t(ny) * size_t(width) + size_t(nx);
            return (state[j] == Flat || state[j] == Line) && 2 * std::abs(int(grey[i]) - int(grey[j])) < strokeContrast;
        };
        for (int dy = -1; dy <= 1; dy += 2) {
            for (int dx = -1; dx <= 1; dx += 2) {
                const int nx = x + dx;
                const int ny = y + dy;
                if (nx >= 0 && nx < width && ny >= 0 && ny < height && alike(nx, y) && alike(x, ny) && alike(nx, ny))
                    return false;
            }
        }
        return true;
    };
    // Only flat pixels beside a Near one start a flood: looked for row by row, which
    // spares the division that finding a pixel's neighbours from its index takes, on
    // every pixel of the page.
    for (int y = 0; y < height; ++y) {
        const size_t row = size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) {
            const size_t i = row + size_t(x);
            if (state[i] != Flat)
                continue;
            const bool nearBeside = (x > 0 && state[i - 1] == Near) || (x + 1 < width && state[i + 1] == Near)
                                 || (y > 0 && state[i - size_t(width)] == Near)
                                 || (y + 1 < height && state[i + size_t(width)] == Near);
            if (!nearBeside)
                continue;
            if (line(x, y))
                state[i] = Line;
            else
                flood(int(i));
        }
    }
    drain();
    // What no surface's flood reached may be a line's ground still.
    for (size_t i = 0; i < count; ++i) {
        if (state[i] == Line)
            flood(int(i));
    }
    drain();
    // Or the ground along a rule (one that runs out of a window's frame, say): what
    // lies against a rule at its surroundings' own extreme level
    // (the brightest near it, or the darkest), with no other level within a frame's
    // line width of it but the rule's (no thin line, no corner of a frame), is a surface
    // of that level, though too narrow for a flat square of the stroke window, and
    // floods what none reached. Two rules close round a row of small letters
    // leave such a strip of ground between them; no flood enters it past the rules, and
    // without one of its own the strip would take the level of the frame beside it or
    // of the rules, and the row would turn to light strokes on a dark band, its letters
    // to holes.
    for (int y = 0; y < height; ++y) {
        const size_t row = size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) {
            const size_t k = row + size_t(x);
            if (state[k] != Near)
                continue;
            const int own = grey[k];
            if (own + strokeContrast / 8 < closed[k] && own > opened[k] + strokeContrast / 8)
                continue;
            // The first pixel of another level from k within a frame's line width up,
            // down, left and right, or -1: one of them the rule's, none of the others.
            ptrdiff_t other[4] = {-1, -1, -1, -1};
            int sides = 0;
            int side = 0;
            const int limits[4] = {std::min(y, frameLineWidth), std::min(height - 1 - y, frameLineWidth),
                                   std::min(x, frameLineWidth), std::min(width - 1 - x, frameLineWidth)};
            const ptrdiff_t steps[4] = {-ptrdiff_t(width), ptrdiff_t(width), -1, 1};
            for (int d = 0; d < 4 && sides < 2; ++d) {
                for (int step = 1; step <= limits[d]; ++step) {
                    const ptrdiff_t j = ptrdiff_t(k) + step * steps[d];
                    if (std::abs(int(grey[j]) - own) >= strokeContrast) {
                        other[d] = j;
                        ++sides;
                        side = d;
                        break;
                    }
                }
            }
            if (sides != 1 || !ruleOfTheGround(grey, width, height, size_t(other[side])))
                continue;
            state[k] = Ground;
            level[k] = grey[k];
            pending.push_back(int(k));
        }
    }
    drain();

    // What the floods left is strokes and the counters they enclose. Each takes the
    // level of the nearest ground (breadth first from the pixels that border it), and
    // only what differs from that level by half the local contrast is ink: the counters
    // stay open, as the layout pass expects letters to look.
    std::vector<int> queue;
    for (size_t i = 0; i < count; ++i) {
        if (state[i] != Near)
            continue;
        forNeighbours(int(i), [&](int j) {
            if (state[i] == Near && (state[size_t(j)] == Flat || state[size_t(j)] == Line || state[size_t(j)] == Ground)) {
                state[i] = Stroke;
                level[i] = level[size_t(j)];
                queue.push_back(int(i));
            }
        });
    }
    for (size_t head = 0; head < queue.size(); ++head) {
        const int i = queue[head];
        forNeighbours(i, [&](int j) {
            if (state[size_t(j)] == Near) {
                state[size_t(j)] = Stroke;
                level[size_t(j)] = level[size_t(i)];
                queue.push_back(j);
            }
        });
    }

    for (int y = firstRow - top; y < endRow - top; ++y) {
        uchar *row = maskBits + qsizetype(top + y) * maskBytesPerLine;
        for (int x = 0; x < width; ++x) {
            const size_t i = size_t(y) * size_t(width) + size_t(x);
            const bool ink = state[i] == Stroke && inkAt(i);
            row[x] = !ink ? noStroke : grey[i] < level[i] ? darkerStroke : lighterStroke;
        }
    }
}

void mendBandSeam(const QImage &image, QImage &mask, int seam)
{
    if (image.isNull() || mask.size() != image.size() || mask.format() != QImage::Format_Grayscale8 || seam <= 0
        || seam >= mask.height())
        return;
    const QImage page = image.format() == QImage::Format_Grayscale8 ? image
                                                                    : image.convertToFormat(QImage::Format_Grayscale8);
    const int width = mask.width();
    const auto stroke = [&](int x, int y) { return mask.constScanLine(y)[x] != noStroke; };
    const auto grey = [&](int x, int y) { return int(page.constScanLine(y)[x]); };
    // Whether the stroke through (x, y) is thin along its row: a line down the column.
    const auto thin = [&](int x, int y) {
        int from = x;
        while (from > 0 && from > x - frameLineWidth && stroke(from - 1, y))
            --from;
        int to = x + 1;
        while (to < width && to - from <= frameLineWidth && stroke(to, y))
            ++to;
        return to - from <= frameLineWidth;
    };
    for (int x = 0; x < width; ++x) {
        const bool above = stroke(x, seam - 1);
        if (above == stroke(x, seam) || std::abs(grey(x, seam - 1) - grey(x, seam)) > strokeContrast / 8)
            continue;
        // From the stroke's side, away from the seam, as far as the line runs at its level.
        const int first = above ? seam - 1 : seam;
        const int step = above ? -1 : 1;
        const int own = grey(x, first);
        for (int y = first; y >= 0 && y < mask.height() && stroke(x, y) && thin(x, y)
                            && std::abs(grey(x, y) - own) <= strokeContrast / 8;
             y += step)
            mask.scanLine(y)[x] = noStroke;
    }
}

std::vector<QRect> strokeGroups(const QImage &mask, const std::vector<QRect> &found)
{
    const int width = mask.width();
    const int height = mask.height();
    std::vector<QRect> groups;
    if (mask.isNull())
        return groups;

    // Pixels inside a found line are not looked at again.
    enum : uchar { unseen, inFoundLine, visited };
    std::vector<uchar> seen(size_t(width) * size_t(height), unseen);
    for (const QRect &line : found) {
        const QRect inside = line.intersected(mask.rect());
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            std::fill_n(seen.begin() + ptrdiff_t(y) * width + inside.left(), inside.width(), uchar(inFoundLine));
    }

    // The boxes of the remaining 8-connected strokes.
    const StrokeReader stroke(mask);
    std::vector<QRect> strokes;
    std::vector<int> pending;
    for (int y = 0; y < height; ++y) {
        const uchar *row = stroke.row(y);
        for (int x = 0; x < width; ++x) {
            const size_t start = size_t(y) * size_t(width) + size_t(x);
            if (row[x] == noStroke || seen[start])
                continue;
            int left = x, right = x, top = y, bottom = y;
            int pixels = 0;
            bool runsOn = false;
            seen[start] = visited;
            const auto join = [&](int nx, int ny) {
                if (!stroke(nx, ny))
                    return false;
                uchar &state = seen[size_t(ny) * size_t(width) + size_t(nx)];
                if (state == inFoundLine)
                    runsOn = true;
                if (state != unseen)
                    return false;
                state = visited;
                return true;
            };
            walkEightConnected(width, height, x, y, pending, join, [&](int px, int py) {
                ++pixels;
                left = std::min(left, px);
                right = std::max(right, px);
                top = std::min(top, py);
                bottom = std::max(bottom, py);
            });
            const QRect box(QPoint(left, top), QPoint(right, bottom));
            // A rule is longer than a dash and thinner than any letter; a frame is a
            // thin outline around a box wider than a letter (a field, a card). Specks
            // stay: a letter's dot joins its letter, and alone they make no group of
            // text height.
            const bool rule = box.height() <= 2 && box.width() > ruleLength;
            const bool outline = std::max(box.width(), box.height()) > 2 * std::min(box.width(), box.height())
                              && pixels * 10 < box.width() * box.height();
            // A stroke that runs on from a found line (a border beside a word, cut where
            // the line's box ends) is that line's, read with it.
            if (!runsOn && !rule && !outline && box.height() <= largestTextHeight && box.width() <= 4 * largestTextHeight)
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

namespace {

// The 8-connected strokes inside a found line's box (`box`, inside the mask), each
// with its box, its pixel count and whether a rule runs in it; none when no run in
// the box is as long as a rule (most lines): one pass along the rows settles those,
// before any stroke is labelled.
struct Shape {
    int left, top, right, bottom;
    int pixels;
    bool rule;
};

std::vector<Shape> shapesWithRules(const QImage &mask, const QRect &box)
{
    const int width = box.width();
    const int height = box.height();
    const StrokeReader reader(mask);
    const auto rowOf = [&](int y) { return reader.row(box.top() + y) + box.left(); };

    // A rule: a run along a row as long as strokeGroups() leaves out. Such a run holds
    // one of every ruleLength + 1 pixels of its row, so only those are looked at, and
    // the runs through the stroke pixels among them measured.
    std::vector<QPoint> ruleStarts;
    constexpr int stride = ruleLength + 1;
    for (int y = 0; y < height; ++y) {
        const uchar *row = rowOf(y);
        for (int x = ruleLength; x < width; x += stride) {
            if (row[x] == noStroke)
                continue;
            int from = x;
            while (from > 0 && row[from - 1] != noStroke)
                --from;
            int to = x + 1;
            while (to < width && row[to] != noStroke)
                ++to;
            if (to - from > ruleLength) {
                ruleStarts.emplace_back(from, y);
                while (x + stride < to) // the run's later samples
                    x += stride;
            }
        }
    }
    std::vector<Shape> shapes;
    if (ruleStarts.empty())
        return shapes;

    std::vector<int> label(size_t(width) * size_t(height), -1);
    const auto stroke = [&](int x, int y) { return rowOf(y)[x] != noStroke; };
    std::vector<int> pending;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const size_t start = size_t(y) * size_t(width) + size_t(x);
            if (!stroke(x, y) || label[start] >= 0)
                continue;
            const int id = int(shapes.size());
            Shape shape{x, y, x, y, 0, false};
            label[start] = id;
            const auto join = [&](int nx, int ny) {
                int &owner = label[size_t(ny) * size_t(width) + size_t(nx)];
                if (owner >= 0 || !stroke(nx, ny))
                    return false;
                owner = id;
                return true;
            };
            walkEightConnected(width, height, x, y, pending, join, [&](int px, int py) {
                ++shape.pixels;
                shape.left = std::min(shape.left, px);
                shape.right = std::max(shape.right, px);
                shape.top = std::min(shape.top, py);
                shape.bottom = std::max(shape.bottom, py);
            });
            shapes.push_back(shape);
        }
    }
    for (const QPoint &start : ruleStarts)
        shapes[size_t(label[size_t(start.y()) * size_t(width) + size_t(start.x())])].rule = true;
    return shapes;
}

bool encloses(const Shape &outer, const Shape &inner)
{
    return outer.left < inner.left && outer.right > inner.right && outer.top < inner.top && outer.bottom > inner.bottom;
}

} // namespace

std::vector<FramedInside> framedInsides(const QImage &mask, const QRect &line)
{
    const QRect box = line.intersected(mask.rect());
    if (box.isEmpty())
        return {};
    const std::vector<Shape> shapes = shapesWithRules(mask, box);
    const StrokeReader stroke(mask);
    const auto ink = [&](int x, int y) { return stroke(box.left() + x, box.top() + y); };
    // A frame: a thin outline with a rule along it whose four sides are drawn nearly
    // whole (its corners may be rounded), round other strokes. An underline joined to
    // the descenders it crosses is thin too, but has no sides.
    const auto frame = [&](const Shape &shape) {
        const int width = shape.right - shape.left + 1;
        const int height = shape.bottom - shape.top + 1;
        if (!shape.rule || height < 5 || shape.pixels * 4 >= width * height)
            return false;
        int across[2] = {0, 0};
        int down[2] = {0, 0};
        for (int x = shape.left; x <= shape.right; ++x) {
            across[0] += ink(x, shape.top);
            across[1] += ink(x, shape.bottom);
        }
        for (int y = shape.top; y <= shape.bottom; ++y) {
            down[0] += ink(shape.left, y);
            down[1] += ink(shape.right, y);
        }
        const auto nearlyWhole = [](int drawn, int length) { return 5 * drawn >= 4 * length; };
        return nearlyWhole(across[0], width) && nearlyWhole(across[1], width) && nearlyWhole(down[0], height)
            && nearlyWhole(down[1], height);
    };
    std::vector<FramedInside> insides;
    for (const Shape &outer : shapes) {
        if (!frame(outer))
            continue;
        QRect inside;
        for (const Shape &inner : shapes) {
            if (encloses(outer, inner))
                inside |= QRect(QPoint(inner.left, inner.top), QPoint(inner.right, inner.bottom));
        }
        if (inside.isEmpty())
            continue;
        // The room between the frame and what it holds, as far as the frame leaves
        // it clear along the middle of each side.
        const auto clear = [&](int x, int y) { return !ink(x, y); };
        const int middleRow = inside.center().y();
        const int middleColumn = inside.center().x();
        int left = inside.left(), right = inside.right(), top = inside.top(), bottom = inside.bottom();
        while (left - 1 > outer.left && clear(left - 1, middleRow))
            --left;
        while (right + 1 < outer.right && clear(right + 1, middleRow))
            ++right;
        while (top - 1 > outer.top && clear(middleColumn, top - 1))
            --top;
        while (bottom + 1 < outer.bottom && clear(middleColumn, bottom + 1))
            ++bottom;
        insides.push_back({inside.translated(box.topLeft()),
                           QRect(QPoint(left, top), QPoint(right, bottom)).translated(box.topLeft())});
    }
    // Only a line whose every stroke is a frame or lies in one is a row of framed
    // parts; letters beside a frame are read with it as before.
    for (const Shape &shape : shapes) {
        const bool framed = frame(shape) || std::ranges::any_of(shapes, [&](const Shape &outer) {
                                return frame(outer) && encloses(outer, shape);
                            });
        if (!framed)
            return {};
    }
    return insides;
}

QRect withoutRulesBeside(const QImage &mask, const QRect &line)
{
    const QRect box = line.intersected(mask.rect());
    if (box.isEmpty())
        return line;
    const int height = box.height();
    std::vector<Shape> shapes = shapesWithRules(mask, box);
    if (shapes.empty())
        return line;
    // A rule that runs under or over none of the letters lies beside them, on their
    // row: a blank to fill in after a label ("Name: ____"), read with it.
    std::vector<bool> blank(shapes.size(), false);
    for (size_t i = 0; i < shapes.size(); ++i) {
        const Shape &rule = shapes[i];
        blank[i] = rule.rule && std::ranges::none_of(shapes, [&](const Shape &other) {
                       return !other.rule && other.left <= rule.right && other.right >= rule.left;
                   });
    }
    for (size_t i = 0; i < shapes.size(); ++i)
        shapes[i].rule = shapes[i].rule && !blank[i];

    // The rows of the letters.
    int top = height;
    int bottom = -1;
    for (const Shape &shape : shapes) {
        if (!shape.rule) {
            top = std::min(top, shape.top);
            bottom = std::max(bottom, shape.bottom);
        }
    }
    if (bottom < 0)
        return line; // nothing but rules: no letters to keep the line to
    // Rules that share rows with the letters widen the rows kept; a rule beyond them
    // may then share rows with those: taken in until nothing more joins.
    for (bool grew = true; grew;) {
        grew = false;
        for (const Shape &shape : shapes) {
            if (shape.rule && shape.bottom >= top && shape.top <= bottom
                && (shape.top < top || shape.bottom > bottom)) {
                top = std::min(top, shape.top);
                bottom = std::max(bottom, shape.bottom);
                grew = true;
            }
        }
    }
    // Only a side where a rule lies beyond the letters is cut.
    bool ruleAbove = false;
    bool ruleBelow = false;
    for (const Shape &shape : shapes) {
        ruleAbove = ruleAbove || (shape.rule && shape.bottom < top);
        ruleBelow = ruleBelow || (shape.rule && shape.top > bottom);
    }
    if (!ruleAbove && !ruleBelow)
        return line;
    const int first = box.top() + (ruleAbove ? top : 0);
    const int last = box.top() + (ruleBelow ? bottom : height - 1);
    return QRect(QPoint(line.left(), first), QPoint(line.right(), last));
}

std::vector<QRect> rowsOfText(const QImage &mask, const QRect &line)
{
    const QRect box = line.intersected(mask.rect());
    if (box.isEmpty())
        return {line};
    const int width = box.width();
    const int height = box.height();
    const StrokeReader stroke(mask);

    // What each stroke pixel of the box is: a letter's, or a frame's edge: a run along
    // a row longer than a rule, or a thin run down a column longer than one. Runs are
    // measured on the whole mask, since a frame's edge runs on beyond the line's box.
    enum : uchar { letter, thinAcross, along, down };
    std::vector<uchar> kind(size_t(width) * size_t(height), letter);
    const auto kindAt = [&](int x, int y) -> uchar & {
        return kind[size_t(y - box.top()) * size_t(width) + size_t(x - box.left())];
    };
    // Calls visit(line, from, to, length) for each run of pixels that `holds` along
    // the box's rows (or down its columns): its part in the box, `to` one past its
    // end, and its length measured on over the mask by up to `beyond` pixels past the
    // box.
    const auto forEachRun = [&](bool alongRows, auto &&holds, int beyond, auto &&visit) {
        const int firstLine = alongRows ? box.top() : box.left();
        const int lastLine = alongRows ? box.bottom() : box.right();
        const int first = alongRows ? box.left() : box.top();
        const int last = alongRows ? box.right() : box.bottom();
        const int end = alongRows ? mask.width() : mask.height();
        for (int l = firstLine; l <= lastLine; ++l) {
            const auto on = [&](int i) { return alongRows ? holds(i, l) : holds(l, i); };
            for (int i = first; i <= last;) {
                if (!on(i)) {
                    ++i;
                    continue;
                }
                int from = i;
                while (i <= last && on(i))
                    ++i;
                int to = i;
                while (from > 0 && from > first - beyond && on(from - 1))
                    --from;
                while (to < end && to <= last + beyond && on(to))
                    ++to;
                visit(l, std::max(from, first), std::min(to, last + 1), to - from);
            }
        }
    };
    // Most lines hold no frame's edge; the passes that only look beside one are then
    // left out.
    bool edgeAlong = false;
    bool edgeDown = false;
    forEachRun(true, stroke, ruleLength, [&](int y, int from, int to, int length) {
        const uchar runKind = length > ruleLength ? along : length <= frameLineWidth ? thinAcross : letter;
        edgeAlong = edgeAlong || runKind == along;
        for (int x = from; x < to; ++x)
            kindAt(x, y) = runKind;
    });
    forEachRun(false, stroke, ruleLength, [&](int x, int from, int to, int length) {
        if (length <= ruleLength)
            return;
        for (int y = from; y < to; ++y) {
            if (kindAt(x, y) == thinAcross) {
                kindAt(x, y) = down;
                edgeDown = true;
            }
        }
    });

    // Where the mask broke a frame's edge, an arm of its corner is cut short: a short
    // run along a row that meets an edge down the columns (with the runs beside it
    // that span the same columns, the arm's other lines), and a thin run down a column
    // that meets an edge along a row, are that frame's too. So is a short run along a
    // row that goes on, past a gap of one pixel, as an edge along that row: the edge
    // where a notch crosses it (the grip of a window's bottom handle).
    const auto meets = [&](int x, int y, uchar edge) {
        return x >= box.left() && x <= box.right() && y >= box.top() && y <= box.bottom() && stroke(x, y)
            && kindAt(x, y) == edge;
    };
    struct Run {
        int y, from, to;
    };
    std::vector<Run> arms;
    const auto isA = [&](uchar edge) { return [&, edge](int x, int y) { return meets(x, y, edge); }; };
    if (edgeAlong || edgeDown) {
        forEachRun(true, isA(letter), 0, [&](int y, int from, int to, int) {
            bool corner = meets(from - 1, y, down) || meets(to, y, down) || meets(from - 2, y, along)
                       || meets(to + 1, y, along);
            for (int i = from - 1; !corner && i <= to; ++i)
                corner = meets(i, y - 1, down) || meets(i, y + 1, down);
            if (corner)
                arms.push_back({y, from, to});
        });
    }
    for (size_t a = 0; a < arms.size(); ++a) {
        const Run arm = arms[a];
        for (int i = arm.from; i < arm.to; ++i)
            kindAt(i, arm.y) = along;
        for (int y = arm.y - 1; y <= arm.y + 1; y += 2) {
            if (y < box.top() || y > box.bottom())
                continue;
            for (int x = arm.from - 1; x <= arm.to; ++x) {
                if (!meets(x, y, letter))
                    continue;
                int from = x;
                while (from > box.left() && meets(from - 1, y, letter))
                    --from;
                int to = x;
                while (to <= box.right() && meets(to, y, letter))
                    ++to;
                if (std::abs(from - arm.from) <= 1 && std::abs(to - arm.to) <= 1)
                    arms.push_back({y, from, to});
                x = to;
            }
        }
    }
    edgeAlong = edgeAlong || !arms.empty();
    if (edgeAlong) {
        forEachRun(false, isA(thinAcross), 0, [&](int x, int from, int to, int) {
            bool corner = false;
            for (int i = x - 1; !corner && i <= x + 1; ++i)
                corner = meets(i, from - 1, along) || meets(i, to, along);
            for (int y = from; y < to; ++y)
                kindAt(x, y) = corner ? down : letter;
        });
    } else {
        std::replace(kind.begin(), kind.end(), uchar(thinAcross), uchar(letter)); // no edge along for a corner
    }

    // The rows holding a letter's strokes, in bands parted by rows of none, and the
    // columns of each band's strokes but a frame's edges down the columns.
    struct Band {
        int top, bottom, left, right;
    };
    std::vector<Band> bands;
    bool framed = false;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        bool letters = false;
        int left = box.right() + 1;
        int right = box.left() - 1;
        for (int x = box.left(); x <= box.right(); ++x) {
            if (!stroke(x, y))
                continue;
            const uchar pixel = kindAt(x, y);
            framed = framed || pixel != letter;
            letters = letters || pixel == letter;
            if (pixel != down) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
        if (!letters)
            continue;
        if (!bands.empty() && bands.back().bottom == y - 1)
            bands.back() = {bands.back().top, y, std::min(bands.back().left, left), std::max(bands.back().right, right)};
        else
            bands.push_back({y, y, left, right});
    }
    if (bands.empty())
        return {}; // a frame's edges and nothing else
    if (framed && bands.back().bottom - bands.front().top + 1 < lowestLetterHeight)
        return {}; // a frame's edge with specks of it beside: no letter is so low
    // A band less tall than a letter at the box's top or bottom edge, whose letters' strokes
    // run on past that edge until they are as tall as a letter, is what the box cut off a
    // row beyond it: the feet of the row above, the tops of the row below. The finder
    // reaches so far when it takes in something level with the line but taller (another
    // window's page beside it, with that window's frame): that row is read as a line of its
    // own, and read with this one it joins it.
    const auto rowsOf = [](const Band &band) { return band.bottom - band.top + 1; };
    const auto tall = [&](const Band &band) { return rowsOf(band) >= smallestTextHeight; };
    const auto cutOff = [&](const Band &band, int edge, int step) {
        if (tall(band) || (step < 0 ? band.top : band.bottom) != edge)
            return false;
        int reach = 0;
        for (int x = band.left; x <= band.right && rowsOf(band) + reach < smallestTextHeight; ++x) {
            if (!stroke(x, edge) || kindAt(x, edge) != letter)
                continue;
            int past = 0;
            for (int y = edge + step; y >= 0 && y < mask.height() && stroke(x, y) && past < smallestTextHeight; y += step)
                ++past;
            reach = std::max(reach, past);
        }
        return rowsOf(band) + reach >= smallestTextHeight;
    };
    const bool cutAbove = bands.size() > 1 && cutOff(bands.front(), box.top(), -1);
    if (cutAbove)
        bands.erase(bands.begin());
    const bool cutBelow = bands.size() > 1 && cutOff(bands.back(), box.bottom(), 1);
    if (cutBelow)
        bands.pop_back();
    // A band less tall than a letter is a dot, an accent or a sliver of one with the
    // band nearest it.
    for (size_t i = 0; bands.size() > 1 && i < bands.size();) {
        if (tall(bands[i])) {
            ++i;
            continue;
        }
        const int above = i > 0 ? bands[i].top - bands[i - 1].bottom : std::numeric_limits<int>::max();
        const int below = i + 1 < bands.size() ? bands[i + 1].top - bands[i].bottom : std::numeric_limits<int>::max();
        Band &into = bands[above <= below ? i - 1 : i + 1];
        into = {std::min(into.top, bands[i].top), std::max(into.bottom, bands[i].bottom),
                std::min(into.left, bands[i].left), std::max(into.right, bands[i].right)};
        bands.erase(bands.begin() + ptrdiff_t(i));
        i = 0;
    }
    // A run along a row at a row's foot that lies under none of its letters is a
    // blank to fill in beside them ("Name: ____"), no frame: the row keeps it. A
    // frame's edge runs over or under the letters it holds.
    if (edgeAlong) {
        forEachRun(true, isA(along), 0, [&](int y, int from, int to, int) {
            for (Band &band : bands) {
                if (y < band.top || y > band.bottom + smallestTextHeight)
                    continue;
                bool underLetters = false;
                for (int x = from; !underLetters && x < to; ++x) {
                    for (int row = band.top; !underLetters && row <= band.bottom; ++row)
                        underLetters = stroke(x, row) && kindAt(x, row) == letter;
                }
                if (!underLetters)
                    band = {band.top, std::max(band.bottom, y), std::min(band.left, from),
                            std::max(band.right, to - 1)};
                return;
            }
        });
    }
    // A band that is one solid block, thicker than a frame's line either way and about
    // as wide as tall, is no row of text: every letter leaves ground inside its box,
    // but for the thin ones (a bar, a dash) and the smallest marks. A toolkit draws
    // such a block as the grip on a pane's separator; the recogniser reads it as a
    // letter.
    const auto solid = [&](const Band &band) {
        const int across = band.right - band.left + 1;
        const int down = rowsOf(band);
        if (std::min(across, down) <= frameLineWidth || std::max(across, down) > 2 * std::min(across, down))
            return false;
        for (int y = band.top; y <= band.bottom; ++y) {
            for (int x = band.left; x <= band.right; ++x) {
                if (!stroke(x, y))
                    return false;
            }
        }
        return true;
    };
    std::erase_if(bands, solid);
    if (bands.empty())
        return {};
    // One row: the line as found, but for a frame's edges beside it down the columns,
    // and to its letters on a side where the box reached into another row: read with a
    // margin, the row would take in that row's letters again.
    if (bands.size() == 1) {
        const Band &row = bands.front();
        return {QRect(QPoint(row.left > box.left() ? row.left : line.left(), cutAbove ? row.top : line.top()),
                      QPoint(row.right < box.right() ? row.right : line.right(), cutBelow ? row.bottom : line.bottom()))};
    }
    std::vector<QRect> rows;
    rows.reserve(bands.size());
    for (const Band &band : bands)
        rows.emplace_back(QPoint(band.left, band.top), QPoint(band.right, band.bottom));
    return rows;
}

QRect withMarksAfter(const QImage &mask, const QRect &line, const std::vector<QRect> &others)
{
    const QRect box = line.intersected(mask.rect());
    if (box.isEmpty())
        return line;
    const int height = box.height();
    // How far after the line a mark may stand: a full stop's gap after a letter with a
    // bearing of its own, about a space of the line's text.
    const int reach = std::max(2, height / 2);
    // A mark's strokes are small (a dot, a comma, the dots of a colon), each at most
    // this long either way, and lie on the line's rows or a little beyond them.
    const int largest = std::max(2, height / 2);
    const int slack = height / 4;
    const int top = std::max(0, box.top() - slack);
    const int bottom = std::min(mask.height() - 1, box.bottom() + slack);
    const StrokeReader stroke(mask);

    // The box of the stroke through (x, y), or an empty one when it is larger than a
    // mark's or leaves the rows a mark lies on.
    std::vector<uchar> taken;
    std::vector<int> pending;
    const auto markThrough = [&](int x, int y) {
        const QRect room(QPoint(std::max(0, x - largest), top), QPoint(std::min(mask.width() - 1, x + largest), bottom));
        taken.assign(size_t(room.width()) * size_t(room.height()), 0);
        const auto at = [&](int px, int py) -> uchar & {
            return taken[size_t(py - room.top()) * size_t(room.width()) + size_t(px - room.left())];
        };
        QRect mark(x, y, 1, 1);
        bool larger = false;
        at(x, y) = 1;
        const auto join = [&](int nx, int ny) {
            if (larger || !stroke(nx, ny))
                return false;
            if (!room.contains(nx, ny)) {
                larger = true;
                return false;
            }
            uchar &seen = at(nx, ny);
            if (seen)
                return false;
            seen = 1;
            return true;
        };
        walkEightConnected(mask.width(), mask.height(), x, y, pending, join,
                           [&](int px, int py) { mark |= QRect(px, py, 1, 1); });
        pending.clear();
        larger = larger || mark.width() > largest || mark.height() > largest;
        return larger ? QRect() : mark;
    };

    const auto widenedTo = [&](int right) {
        return QRect(QPoint(line.left(), line.top()), QPoint(std::max(right, line.right()), line.bottom()));
    };
    // The columns after the line, nearest first, until one holds a stroke on the
    // line's rows: a mark there widens the line, and the search goes on after it.
    int right = box.right();
    for (;;) {
        QRect mark;
        for (int x = right + 1; mark.isNull() && x <= right + reach && x < mask.width(); ++x) {
            for (int y = box.top(); y <= box.bottom(); ++y) {
                if (stroke(x, y)) {
                    mark = markThrough(x, y);
                    if (mark.isNull())
                        return widenedTo(right);
                    break;
                }
            }
        }
        if (mark.isNull()
            || std::ranges::any_of(others, [&](const QRect &other) { return other != line && other.intersects(mark); }))
            break;
        right = mark.right();
    }
    return widenedTo(right);
}

} // namespace scryline
