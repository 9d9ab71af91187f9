#include "capture/TitleBarStrips.h"

#include "capture/StrokeMask.h"

#include <QRegion>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace scryline {

namespace {

// The grey level most of the pixels of `areas` have: the ground of a bar or of the
// row below it, whatever its text and borders.
uchar commonestLevel(const QImage &page, const std::vector<QRect> &areas)
{
    std::array<int, 256> counts{};
    for (const QRect &area : areas) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const uchar *row = page.constScanLine(y);
            for (int x = area.left(); x <= area.right(); ++x)
                ++counts[row[x]];
        }
    }
    return uchar(std::max_element(counts.begin(), counts.end()) - counts.begin());
}

void fill(QImage &image, const QRect &area, uchar level)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        std::fill_n(image.scanLine(y) + area.left(), area.width(), level);
}

// The deepest frame taken off a popup, in pixels of the recognition copy: the two
// lines of a raised frame on a screen of two pixels per point, each blended into the
// pixel beside it by the scaling.
constexpr int deepestFrame = 4;
// How far a grey level may lie from a ground and still be that ground.
constexpr int groundTolerance = 24;
// The most room left around a strip: a popup as large as a page needs no more room
// than a line does.
constexpr int widestPad = 64;
// The ground a popup's strip puts it on, whatever the popup stands on, when its frame
// does not come off all round: a grey apart from light and dark popups alike. A light
// menu close above a black or a white ground loses its last lines, as does one whose
// frame is not found and stays close under its words; on this grey, menus of every
// frame read whole. A popup whose frame came off stands on its own ground instead.
constexpr uchar popupSurround = 96;

// One side of a popup's box as it is looked at for a frame: its lines run `along`
// it, and lie deeper the further `inward` they go from `edge`.
struct Side {
    QPoint edge; // the side's first pixel
    QPoint inward;
    QPoint along;
    int length;   // of each of its lines
    int across;   // how deep the box goes from it
    int deepest;  // the deepest a frame on it may go
    int depth = 0; // how many of its lines are the frame's
};

// Whether the pixel `at` along the line `deep` lines in from `side` stands apart
// from `ground`.
bool standsApart(const QImage &image, const Side &side, int at, int deep, uchar ground)
{
    const QPoint pixel = side.edge + deep * side.inward + at * side.along;
    return std::abs(int(image.constScanLine(pixel.y())[pixel.x()]) - int(ground)) > groundTolerance;
}

// Whether most of the line `deep` lines in from `side` stands apart from `ground`,
// as a frame's line does all along its side. A line through a row of words is mostly
// ground.
bool mostlyApart(const QImage &image, const Side &side, int deep, uchar ground)
{
    int apart = 0;
    for (int i = 0; i < side.length; ++i)
        apart += standsApart(image, side, i, deep, ground) ? 1 : 0;
    return side.length > 0 && apart * 5 >= side.length * 3;
}

// Whether, from the pixel `from` along the line `deep` lines in from `side`, pixels
// standing apart run on unbroken to one of the positions `ends` along it (the lines
// of the side across), turning no further out than that line and no further in than
// the way to them is long: the way a frame's line meets the side across it, straight
// on or round a corner. A stem of a letter next to the side ends in the room above
// and below the words.
bool runsOnTo(const QImage &image, const Side &side, int from, int deep, uchar ground, const std::vector<int> &ends)
{
    const int end = ends.front();
    const int step = end < from ? -1 : 1;
    const int reach = std::min(side.across, deep + std::abs(end - from) + deepestFrame + 1);
    const auto index = [&](int at, int d) { return size_t(std::abs(at - from)) * size_t(reach - deep) + size_t(d - deep); };
    std::vector<bool> seen(size_t(std::abs(end - from) + 1) * size_t(reach - deep), false);
    std::vector<QPoint> open{{from, deep}}; // x: along, y: deep
    seen[index(from, deep)] = true;
    while (!open.empty()) {
        const QPoint at = open.back();
        open.pop_back();
        if (std::find(ends.begin(), ends.end(), at.x()) != ends.end())
            return true;
        for (int da = -1; da <= 1; ++da) {
            for (int dd = -1; dd <= 1; ++dd) {
                const QPoint next = at + QPoint(da, dd);
                if ((next.x() - from) * step < 0 || (next.x() - end) * step > 0 || next.y() < deep || next.y() >= reach
                    || seen[index(next.x(), next.y())] || !standsApart(image, side, next.x(), next.y(), ground))
                    continue;
                seen[index(next.x(), next.y())] = true;
                open.push_back(next);
            }
        }
    }
    return false;
}

// Takes off the frame that toolkits draw close around a menu's or a label's words:
// on each side of `box` in `image`, the lines from the edge in to the innermost line
// of a frame within the deepest a frame goes are painted in `ground` (a frame's faint
// line, near the ground, may lie outside a dark one). Alone on a strip, a box drawn
// tight around the words leaves the recogniser no line to find inside it, where the
// same popup is read whole with a page around it. Each side is judged on the popup as
// it was drawn.
//
// A frame's line stands apart from the ground over most of its side and meets the
// sides across it at both ends, straight on or round a corner. In a popup of one line
// a letter's stem close to a side (I, l, d, a bracket) stands apart over as much of
// the side, but ends in the room above and below the words: it stays.
// True when a frame came off on every side.
bool takeFrameOff(QImage &image, const QRect &box, uchar ground)
{
    // Top, bottom, left, right: each side's across sides are the other two.
    Side sides[] = {
        {box.topLeft(), {0, 1}, {1, 0}, box.width(), box.height(), 0},
        {box.bottomLeft(), {0, -1}, {1, 0}, box.width(), box.height(), 0},
        {box.topLeft(), {1, 0}, {0, 1}, box.height(), box.width(), 0},
        {box.topRight(), {-1, 0}, {0, 1}, box.height(), box.width(), 0},
    };
    // The lines of each side that stand apart over most of it: where the lines of the
    // sides across may meet them.
    std::vector<int> mostly[4];
    for (int s = 0; s < 4; ++s) {
        Side &side = sides[s];
        side.deepest = std::min(deepestFrame, side.across / 3);
        for (int d = 0; d < side.deepest; ++d) {
            if (mostlyApart(image, side, d, ground))
                mostly[s].push_back(d);
        }
    }
    for (int s = 0; s < 4; ++s) {
        Side &side = sides[s];
        const int first = s < 2 ? 2 : 0; // the sides across: at the line's start, then at its end
        for (const int d : mostly[s]) {
            // Where the side across draws lines that stand apart, the line runs on to
            // one of them; where it draws none (a frame lit from one corner, its lines
            // there as light as the ground), to its own corner, as deep in as it lies.
            std::vector<int> starts{0};
            std::vector<int> ends{side.length - 1};
            for (int k = 1; k <= d; ++k) {
                if (mostly[first].empty())
                    starts.push_back(k);
                if (mostly[first + 1].empty())
                    ends.push_back(side.length - 1 - k);
            }
            for (const int k : mostly[first])
                starts.push_back(k);
            for (const int k : mostly[first + 1])
                ends.push_back(side.length - 1 - k);
            // The line's longest unbroken run, and whether it meets the sides across.
            int runStart = 0;
            int runEnd = -1;
            for (int i = 0; i < side.length;) {
                int j = i;
                while (j < side.length && standsApart(image, side, j, d, ground))
                    ++j;
                if (j - i > runEnd - runStart + 1) {
                    runStart = i;
                    runEnd = j - 1;
                }
                i = j + 1;
            }
            if (runEnd >= runStart && runsOnTo(image, side, runStart, d, ground, starts)
                && runsOnTo(image, side, runEnd, d, ground, ends))
                side.depth = d + 1;
        }
    }
    bool allRound = true;
    for (const Side &side : sides) {
        allRound = allRound && side.depth > 0;
        for (int d = 0; d < side.depth; ++d) {
            const QPoint from = side.edge + d * side.inward;
            const QPoint to = from + (side.length - 1) * side.along;
            fill(image, QRect(from, to).normalized(), ground);
        }
    }
    return allRound;
}

// Whether `box` of `image` stands on its own face (its middle row mostly `ground`)
// with a line apart from it along most of its top row and of its bottom row.
bool boxedOnItsFace(const QImage &image, const QRect &box, uchar ground)
{
    const auto apart = [&](int y) {
        const uchar *row = image.constScanLine(y);
        return std::count_if(row + box.left(), row + box.right() + 1, [&](uchar level) {
            return std::abs(int(level) - int(ground)) > groundTolerance;
        });
    };
    return apart(box.center().y()) < box.width() / 2 && apart(box.top()) > box.width() / 2
        && apart(box.bottom()) > box.width() / 2;
}

// The pixels of `titleBar`'s visible parts on a page of `size`, none empty; without
// those of `others`.
std::vector<QRect> visiblePixels(const WindowTitleBar &titleBar, QSize size, const QRegion &others = {})
{
    std::vector<QRect> parts;
    for (const QRectF &part : titleBar.visibleParts) {
        const QRect pixels = TitleBarStrips::pixelsOf(part, size);
        if (pixels.isEmpty())
            continue;
        if (!others.intersects(pixels)) {
            parts.push_back(pixels);
            continue;
        }
        for (const QRect &own : QRegion(pixels).subtracted(others))
            parts.push_back(own);
    }
    return parts;
}

// The band `ringWidth` pixels wide around `box`, inside `bounds`, side by side: none
// when no pixel of it lies inside.
std::vector<QRect> ringAround(const QRect &box, const QRect &bounds)
{
    constexpr int ringWidth = 4;
    const QRect outer = box.adjusted(-ringWidth, -ringWidth, ringWidth, ringWidth);
    std::vector<QRect> ring;
    for (const QRect &side : {QRect(outer.topLeft(), QPoint(outer.right(), box.top() - 1)),
                              QRect(QPoint(outer.left(), box.bottom() + 1), outer.bottomRight()),
                              QRect(QPoint(outer.left(), box.top()), QPoint(box.left() - 1, box.bottom())),
                              QRect(QPoint(box.right() + 1, box.top()), QPoint(outer.right(), box.bottom()))}) {
        if (const QRect inside = side & bounds; !inside.isEmpty())
            ring.push_back(inside);
    }
    return ring;
}

// `pixels` of a page of `size`, normalised to it.
QRectF normalisedTo(const QRectF &pixels, QSize size)
{
    return QRectF(pixels.x() / size.width(), pixels.y() / size.height(), pixels.width() / size.width(),
                  pixels.height() / size.height());
}

// How many strokes in a row, each apart from the next by no more than
// lettersGap pixels, a popup's top must cut through for letters to show above it: a
// word of two letters has as many. An icon or a button cut through gives one or two.
constexpr int fewestCutStrokes = 4;
constexpr int lettersGap = 6;
// How far above the cut the letters must still stand as many: cut any higher, only
// the tips of capitals and tall letters show, and no word can be read from them.
constexpr int readableRise = 1;

// The runs of strokes of `mask` along the page's row `y` of `strip`, from column
// `from` to `to`, over the columns where `counts` holds, grouped into stretches of
// letters: each stretch's first and last column, for those of fewestCutStrokes runs
// or more.
template<typename Counts>
std::vector<std::pair<int, int>> letterStretches(const QImage &mask, const TitleBarStrips::Strip &strip, int y, int from,
                                                 int to, Counts counts)
{
    const QPoint offset = strip.inImage - strip.onPage.topLeft();
    const uchar *row = mask.constScanLine(y + offset.y());
    std::vector<std::pair<int, int>> stretches;
    int first = 0;
    int last = std::numeric_limits<int>::min() / 2;
    int runs = 0;
    const auto close = [&] {
        if (runs >= fewestCutStrokes)
            stretches.emplace_back(first, last);
        runs = 0;
    };
    for (int x = from; x <= to; ++x) {
        if (!counts(x) || row[x + offset.x()] == noStroke)
            continue;
        const int start = x;
        while (x + 1 <= to && counts(x + 1) && row[x + 1 + offset.x()] != noStroke)
            ++x;
        if (start - last - 1 > lettersGap)
            close();
        if (runs == 0)
            first = start;
        last = x;
        ++runs;
    }
    close();
    return stretches;
}

// Where the letters of `strip`'s bar show cut through by a popup's top (its pixels
// `popupPixels`) standing inside the bar, in page pixels, from the part's top down to
// the cut: the stretches of strokes that run on under the popup, read on `mask`, the
// strip's strokes. Empty when no letters show so.
QRect cutLetters(const QImage &mask, const TitleBarStrips::Strip &strip, const QRegion &popupPixels)
{
    QRect letters;
    for (const QRect &part : strip.parts) {
        const int cut = part.bottom();
        if (cut - readableRise < part.top())
            continue;
        const auto hidden = [&](int x) { return popupPixels.contains(QPoint(x, cut + 1)); };
        for (const std::pair<int, int> &stretch : letterStretches(mask, strip, cut, part.left(), part.right(), hidden)) {
            const auto inStretch = [stretch](int x) { return x >= stretch.first && x <= stretch.second; };
            if (!letterStretches(mask, strip, cut - readableRise, stretch.first, stretch.second, inStretch).empty())
                letters |= QRect(QPoint(stretch.first, part.top()), QPoint(stretch.second, cut));
        }
    }
    return letters;
}

// How far beside a popup what is left of a letter that the popup's side cuts may
// reach: the widest letter of the sizes the recognition copy holds, and so the
// tallest a letter's part can be, its descender included.
constexpr int widestCutLetter = 16;
// The most of a letter that a popup's top or bottom may leave for nothing of it to
// be read: its feet, a dot, a descender's tail, the tips of a tall letter.
constexpr int tallestStub = widestCutLetter / 4;

// Paints in `ground` the slivers of letters that the popup's sides cut through.
// Beside its left and right sides: ink that touches the side, lies wholly within the
// box's rows and within a letter's width of the side, and stands at least twice as
// tall as it is wide (a stem, the start of a bowl). Left on the page, such a sliver
// is read as a letter of its own and joined to the whole word before it ("sold b"
// read as "soldt"). Above and below the box the same, turned: ink that touches the
// top or the bottom, lies wholly within the box's columns and within a letter's
// height of it, and is at least twice as wide as it is tall (the tail of a "g" or
// the foot of an "E" under a menu that hides the rest of their line, read as "-" or
// "_" before the words beside the menu) or no taller than a stub (tallestStub: the
// feet of stems, a descender's tail, a dot; left on the page, the recogniser takes
// them into the next whole line, whose first word comes out joined to them or lost).
// Ink that reaches further (a rule, a border, a line of words that runs on beside
// the popup) stays, and so does a letter as wide as most are, whole or nearly, and
// the lower halves of a line whose tops the popup hides. A letter as thin as a stem
// (l, t, I, a bracket) standing whole right against a side, or a dash or a dot right
// against its top or bottom, goes with the slivers. Pixels of `painted` (the popups,
// painted flat) are no ink.
void clearCutSlivers(QImage &page, const QRect &box, uchar ground, const QRegion &painted)
{
    const QRect bounds = page.rect();
    const auto isInk = [&](const QPoint &at) {
        return bounds.contains(at) && !painted.contains(at)
            && std::abs(int(page.constScanLine(at.y())[at.x()]) - int(ground)) > groundTolerance;
    };
    struct Side {
        QRect beside; // where a sliver may lie: against the side, a letter deep
        QRect seeds;  // the line of pixels touching the side
        bool across;  // the sliver runs across the side (left, right), not along it
    };
    const int reach = widestCutLetter - 1;
    const Side sides[] = {
        {QRect(QPoint(box.left() - 1 - reach, box.top()), QPoint(box.left() - 1, box.bottom())),
         QRect(QPoint(box.left() - 1, box.top()), QPoint(box.left() - 1, box.bottom())), true},
        {QRect(QPoint(box.right() + 1, box.top()), QPoint(box.right() + 1 + reach, box.bottom())),
         QRect(QPoint(box.right() + 1, box.top()), QPoint(box.right() + 1, box.bottom())), true},
        {QRect(QPoint(box.left(), box.top() - 1 - reach), QPoint(box.right(), box.top() - 1)),
         QRect(QPoint(box.left(), box.top() - 1), QPoint(box.right(), box.top() - 1)), false},
        {QRect(QPoint(box.left(), box.bottom() + 1), QPoint(box.right(), box.bottom() + 1 + reach)),
         QRect(QPoint(box.left(), box.bottom() + 1), QPoint(box.right(), box.bottom() + 1)), false},
    };
    for (const Side &side : sides) {
        const QRect &beside = side.beside;
        std::vector<bool> seen(size_t(beside.width()) * size_t(beside.height()), false);
        const auto index = [&](const QPoint &at) {
            return size_t(at.y() - beside.top()) * size_t(beside.width()) + size_t(at.x() - beside.left());
        };
        for (int y = side.seeds.top(); y <= side.seeds.bottom(); ++y) {
            for (int x = side.seeds.left(); x <= side.seeds.right(); ++x) {
                const QPoint seed(x, y);
                if (!isInk(seed) || seen[index(seed)])
                    continue;
                std::vector<QPoint> piece;
                std::vector<QPoint> open{seed};
                seen[index(seed)] = true;
                bool beyond = false;
                while (!open.empty()) {
                    const QPoint at = open.back();
                    open.pop_back();
                    piece.push_back(at);
                    for (int dy = -1; dy <= 1; ++dy) {
                        for (int dx = -1; dx <= 1; ++dx) {
                            const QPoint next = at + QPoint(dx, dy);
                            if (box.contains(next) || !isInk(next))
                                continue;
                            if (!beside.contains(next)) {
                                beyond = true;
                                continue;
                            }
                            if (!seen[index(next)]) {
                                seen[index(next)] = true;
                                open.push_back(next);
                            }
                        }
                    }
                }
                QRect extent;
                for (const QPoint &at : piece)
                    extent |= QRect(at, QSize(1, 1));
                const bool sliver = side.across ? extent.height() >= extent.width() * 2
                                                  : (extent.width() >= extent.height() * 2 || extent.height() <= tallestStub);
                if (beyond || !sliver)
                    continue;
                for (const QPoint &at : piece)
                    page.scanLine(at.y())[at.x()] = ground;
            }
        }
    }
}

// The pixels of a page of `size` that `area` (normalised) covers whole.
QRect wholePixelsOf(const QRectF &area, QSize size)
{
    if (!std::isfinite(area.left()) || !std::isfinite(area.top()) || !std::isfinite(area.right())
        || !std::isfinite(area.bottom()))
        return {};
    // A fraction made from whole pixels comes back a hair off them.
    constexpr double hair = 1e-6;
    const auto inward = [](double fraction, int length, bool up) {
        const double pixels = std::clamp(fraction, 0.0, 1.0) * length;
        return int(up ? std::ceil(pixels - hair) : std::floor(pixels + hair));
    };
    const int left = inward(area.left(), size.width(), true);
    const int top = inward(area.top(), size.height(), true);
    const int right = inward(area.right(), size.width(), false);
    const int bottom = inward(area.bottom(), size.height(), false);
    if (right <= left || bottom <= top)
        return {};
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// Paints what the window manager draws beside and below a window's own area (its
// border, the padding round it, a handle along its foot), where the window shows, in
// the level of the window's own pixel nearest to each: the window's edge pixels drawn
// on outward. A frame's edge is a thin line of one level beside the page's rows; where
// something higher cuts it short, a piece of it is as tall as a line or two and stands
// right beside the letters, and the line finder takes it for a stroke of a row and
// runs that row into the next. No frame's edge is ink of a row, wherever it is cut.
// The bar is the bars' own: painted already, from the row under it.
void paintOverFrameSides(QImage &page, const WindowTitleBar &titleBar)
{
    if (titleBar.popup || titleBar.frame.isEmpty() || titleBar.client.isEmpty())
        return;
    const QSize size = page.size();
    const QRect own = wholePixelsOf(titleBar.client, size);
    if (own.isEmpty())
        return;
    const QRect frame = TitleBarStrips::pixelsOf(titleBar.frame, size);
    QRegion shows;
    for (const QRectF &part : titleBar.windowParts)
        shows += TitleBarStrips::pixelsOf(part, size);
    const QRegion around =
        shows.intersected(QRect(QPoint(frame.left(), own.top()), frame.bottomRight())).subtracted(QRegion(own));
    for (const QRect &part : around) {
        for (int y = part.top(); y <= part.bottom(); ++y) {
            const uchar *nearest = page.constScanLine(std::clamp(y, own.top(), own.bottom()));
            uchar *row = page.scanLine(y);
            for (int x = part.left(); x <= part.right(); ++x)
                row[x] = nearest[std::clamp(x, own.left(), own.right())];
        }
    }
}

} // namespace

QRect TitleBarStrips::pixelsOf(const QRectF &part, QSize pageSize)
{
    const auto edge = [](double fraction, int length, bool outward) {
        if (!std::isfinite(fraction))
            return 0;
        // A fraction made from whole pixels comes back a hair off them: no more than
        // that moves an edge to the next pixel.
        constexpr double hair = 1e-6;
        const double pixels = std::clamp(fraction, 0.0, 1.0) * length;
        return int(outward ? std::ceil(pixels - hair) : std::floor(pixels + hair));
    };
    // Outward: a pixel the bar only partly covers in the scaled copy carries some of it.
    const int left = edge(part.left(), pageSize.width(), false);
    const int top = edge(part.top(), pageSize.height(), false);
    const int right = edge(part.right(), pageSize.width(), true);
    const int bottom = edge(part.bottom(), pageSize.height(), true);
    if (right <= left || bottom <= top)
        return {};
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

TitleBarStrips TitleBarStrips::cut(const QImage &page, const std::vector<WindowTitleBar> &titleBars, bool popups)
{
    TitleBarStrips result;
    result.pageSize = page.size();
    if (page.isNull() || page.format() != QImage::Format_Grayscale8 || titleBars.empty())
        return result;

    struct Cut {
        std::vector<QRect> parts;
        QRect box;
        uchar ground = 0;
        int pad = 0;
        int layer = 0;
        size_t bar = 0; // its place among the bars
    };
    // A pixel a popup touches is not a bar's: where the copy's scaling blends a
    // popup's edge into the bar, the bar's parts, each taking every pixel it touches,
    // would take the popup's outline with them, to be read as a stray mark.
    QRegion popupPixels;
    for (const WindowTitleBar &titleBar : titleBars) {
        if (titleBar.popup && !popups) {
            for (const QRect &part : visiblePixels(titleBar, page.size()))
                popupPixels += part;
        }
    }
    std::vector<Cut> cuts;
    int width = 0;
    int height = 0;
    int popupNumber = 0;
    for (size_t bar = 0; bar < titleBars.size(); ++bar) {
        const WindowTitleBar &titleBar = titleBars[bar];
        if (titleBar.popup)
            ++popupNumber;
        if (titleBar.popup != popups)
            continue;
        Cut one{visiblePixels(titleBar, page.size(), popupPixels), {}, 0, 0, titleBar.popup ? popupNumber : 0, bar};
        if (one.parts.empty())
            continue;
        for (const QRect &part : one.parts)
            one.box |= part;
        one.ground = commonestLevel(page, one.parts);
        // Room around each strip, as a line has on a page: the layout pass finds no
        // line touching an edge, and strips this far apart are never read as one.
        one.pad = std::clamp(one.box.height() / 2, 8, widestPad);
        width = std::max(width, one.box.width() + 2 * one.pad);
        height += one.box.height() + 2 * one.pad;
        cuts.push_back(std::move(one));
    }
    if (cuts.empty())
        return result;

    result.image = QImage(width, height, QImage::Format_Grayscale8);
    int top = 0;
    for (const Cut &one : cuts) {
        const QRect segment(0, top, width, one.box.height() + 2 * one.pad);
        fill(result.image, segment, popups ? popupSurround : one.ground);
        const QPoint inImage(one.pad, top + one.pad);
        // What of the box is not the bar's (a window above it) is the bar as it runs
        // on: each row in the level most of that row's visible pixels have, so that
        // a bar's gradient and its edge lines go on through a popup's place instead of
        // ending in a box that the recogniser reads with the title. A bar shown
        // whole has nothing to run on through.
        for (int y = one.box.top(); one.parts.size() > 1 && y <= one.box.bottom(); ++y) {
            std::vector<QRect> row;
            for (const QRect &part : one.parts) {
                if (y >= part.top() && y <= part.bottom())
                    row.emplace_back(part.left(), y, part.width(), 1);
            }
            if (!row.empty())
                fill(result.image, QRect(inImage.x(), inImage.y() + y - one.box.top(), one.box.width(), 1),
                     commonestLevel(page, row));
        }
        for (const QRect &part : one.parts) {
            const QPoint to = part.topLeft() - one.box.topLeft() + inImage;
            for (int y = 0; y < part.height(); ++y)
                std::copy_n(page.constScanLine(part.top() + y) + part.left(), part.width(),
                            result.image.scanLine(to.y() + y) + to.x());
        }
        // A popup whose frame came off all round stands on its own ground: words close
        // to the frame (a tight tooltip) would otherwise be read against the grey's
        // edge. One whose frame stays keeps the grey, which no frame line blends into.
        // A bar stands on its commonest level: its frame's line or its own face, as
        // the parts that show happen to count them. On the frame's level the line
        // melts into the ground; on the face's, a line above and below it is a box
        // drawn tight round the title, which is then not read, and comes off as a
        // popup's frame does.
        const QRect inStrip(inImage, one.box.size());
        if (!popups && boxedOnItsFace(result.image, inStrip, one.ground))
            takeFrameOff(result.image, inStrip, one.ground);
        if (popups && takeFrameOff(result.image, inStrip, one.ground)) {
            for (const QRect &around : QRegion(segment).subtracted(QRegion(inStrip)))
                fill(result.image, around, one.ground);
        }
        result.strips.push_back(Strip{one.box, inImage, segment, one.layer, one.parts});
        top = segment.bottom() + 1;
    }
    if (!popups && !popupPixels.isEmpty()) {
        const QImage mask = strokeMask(result.image);
        for (size_t i = 0; i < cuts.size(); ++i) {
            const WindowTitleBar &titleBar = titleBars[cuts[i].bar];
            const QString title = titleBar.title.simplified();
            const QRect letters = cutLetters(mask, result.strips[i], popupPixels);
            if (letters.isEmpty() || title.isEmpty() || !titleBar.titleReadable)
                continue;
            result.cutTitles.push_back(TextFragment{title, 1.0, normalisedTo(QRectF(letters), page.size()), true});
        }
    }
    return result;
}

void TitleBarStrips::paintOver(QImage &page, const std::vector<WindowTitleBar> &titleBars)
{
    if (page.isNull() || page.format() != QImage::Format_Grayscale8)
        return;
    // The bars first, then the popups, in the ground the bars were given around
    // them: a tooltip within a bar would otherwise keep the bar's own colour, an
    // edge on the page. In each round every colour is taken before any is painted: a
    // bar's row below may be another bar's.
    for (const bool popups : {false, true}) {
        std::vector<std::pair<QRect, uchar>> paints;
        std::vector<std::pair<QRect, uchar>> cutters; // each popup's box and the ground around it
        for (const WindowTitleBar &titleBar : titleBars) {
            if (titleBar.popup != popups)
                continue;
            // Below the whole bar: where something stands inside a bar, the bar's
            // visible parts lie in bands above and beside it, and the band above
            // would take the bar's own colour from the band below it.
            const std::vector<QRect> parts = visiblePixels(titleBar, page.size());
            QRect box;
            for (const QRect &part : parts)
                box |= part;
            // A popup goes in the ground around it: over a page, the page's; on the
            // desktop, the desktop's; at the screen's lower edge, with nothing below.
            const std::vector<QRect> around = popups ? ringAround(box, page.rect()) : std::vector<QRect>{};
            if (!around.empty())
                cutters.emplace_back(box, commonestLevel(page, around));
            for (const QRect &part : parts) {
                const QRect below = QRect(part.left(), box.bottom() + 1, part.width(), part.height()) & page.rect();
                const std::vector<QRect> from = !around.empty() ? around : std::vector<QRect>{below.isEmpty() ? part : below};
                paints.emplace_back(part, commonestLevel(page, from));
            }
        }
        for (const auto &[part, level] : paints)
            fill(page, part, level);
        if (!popups) {
            for (const WindowTitleBar &titleBar : titleBars)
                paintOverFrameSides(page, titleBar);
            continue;
        }
        QRegion painted;
        for (const auto &[part, level] : paints)
            painted += part;
        for (const auto &[box, level] : cutters)
            clearCutSlivers(page, box, level, painted);
    }
}

std::vector<TextFragment> TitleBarStrips::onPage(const std::vector<TextFragment> &read) const
{
    std::vector<TextFragment> placed;
    if (image.isNull() || pageSize.isEmpty())
        return placed;
    const double width = image.width();
    const double height = image.height();
    for (const TextFragment &fragment : read) {
        const QRectF inImage(fragment.box.x() * width, fragment.box.y() * height, fragment.box.width() * width,
                             fragment.box.height() * height);
        const double middle = inImage.center().y();
        const auto strip = std::find_if(strips.begin(), strips.end(), [&](const Strip &one) {
            return middle >= one.segment.top() && middle < one.segment.bottom() + 1;
        });
        if (strip == strips.end())
            continue;
        // What is read where the bar runs on under a popup, reaching into it from the
        // parts that show (the upper halves of a title's letters, a sliver of its
        // buttons), lies where those parts are: there it goes with the bar's title.
        const QRectF whole = inImage.translated(QPointF(strip->onPage.topLeft() - strip->inImage));
        QRectF onThePage;
        for (const QRect &part : strip->parts) {
            const QRectF shown = whole.intersected(QRectF(part));
            if (!shown.isEmpty())
                onThePage = onThePage.isEmpty() ? shown : onThePage.united(shown);
        }
        if (onThePage.isEmpty())
            continue;
        TextFragment moved = fragment;
        moved.layer = strip->layer;
        moved.box = normalisedTo(onThePage, pageSize);
        placed.push_back(std::move(moved));
    }
    return placed;
}

} // namespace scryline
