#include "capture/MarginShadow.h"

#include "capture/TitleBarStrips.h"

#include <QRegion>

#include <algorithm>
#include <cmath>
#include <optional>

namespace scryline {

namespace {

// The most a shadow's darkening changes from one pixel to the next, as a ratio of
// levels: a toolkit's shadow fades over several pixels; a step beyond this is an edge
// of what lies below.
constexpr double steepestStep = 1.15;
// The most a shadow darkens: no toolkit's shadow takes more than half the light.
constexpr double strongestLightening = 2.0;
// Levels darker than this say too little of how much a shadow takes.
constexpr int faintestLevel = 24;
// The most pixels a shadow is shifted from its box on one side against another (it
// falls downwards), at the recognition scale.
constexpr int fallingShift = 6;
// Lightenings closer than this are alike: a level or two apart on a bright ground.
constexpr double levelsApart = 0.01;
// How far out a compositor's shadow reaches from the window it falls from, at the
// recognition scale: its blur and its offset together (picom's own, unless told
// otherwise: 12 and 15 pixels).
constexpr int compositorShadowReach = 32;

// One side of a popup's box, looked at from the box outward: its first pixel just
// outside the box, the way out, the way along, how long it runs, how deep the margin
// goes from it and how far it reaches on along the side beyond the box's first and
// last end.
struct Side {
    QPoint first;
    QPoint outward;
    QPoint along;
    int length = 0;
    int depth = 0;
    int beforeFirst = 0;
    int beyondLast = 0;
};

// The median ratio of each pixel on line `d` of `side` (0 right next to the box) to
// the one next further out, over the places `from` to `to` along the side (0 at the
// side's first pixel; beyond the box's ends below 0 and from its length on), with
// `steepest` the steepest ratio taken: absent where too few of them (a third) are on
// the page on a ground bright enough.
std::optional<double> medianRatio(const QImage &page, const Side &side, int d, int from, int to, double steepest,
                                  std::vector<double> &ratios)
{
    ratios.clear();
    const QRect inside = page.rect();
    for (int i = from; i < to; ++i) {
        const QPoint at = side.first + d * side.outward + i * side.along;
        const QPoint out = at + side.outward;
        if (!inside.contains(at) || !inside.contains(out))
            continue;
        const int level = page.constScanLine(at.y())[at.x()];
        const int further = page.constScanLine(out.y())[out.x()];
        if (level < faintestLevel || further < faintestLevel)
            continue;
        const double ratio = double(further) / level;
        if (ratio >= 1.0 / steepest && ratio <= steepest)
            ratios.push_back(ratio);
    }
    if (ratios.empty() || ratios.size() * 3 < size_t(to - from))
        return std::nullopt;
    const auto middle = ratios.begin() + qsizetype(ratios.size() / 2);
    std::nth_element(ratios.begin(), middle, ratios.end());
    return *middle;
}

// The ratio of each line of `side` to the next one out, from the box outward (index 0
// right next to it), over the side: how much of the light the shadow takes changes
// that much there. A line whose ratio the side does not show clearly (too few pixels
// of it on a ground bright enough, or beyond the page) has none: 1, and is not
// `measured`.
//
// A step steeper than any a soft shadow takes is an edge of what lies below, unless
// the line shows it along the box alone: a sharp shadow that falls a few pixels lies
// as a dark band along the side it falls to, fading within a pixel or two, and ends
// where the box ends (round its corners), while an edge of what lies below runs on
// beyond them. Such a step, steep or not, is the shadow's (`alongTheBoxAlone`).
std::vector<double> stepsOf(const QImage &page, const Side &side, std::vector<bool> &measured,
                            std::vector<bool> &alongTheBoxAlone)
{
    std::vector<double> steps(size_t(side.depth), 1.0);
    measured.assign(size_t(side.depth), false);
    alongTheBoxAlone.assign(size_t(side.depth), false);
    std::vector<double> ratios;
    // How far a sharp shadow may lie round the box's corner: past it, the line beyond
    // the box's ends is what lies below alone, looked at as far again.
    const int clearOfTheCorner = fallingShift;
    const auto flatBeyond = [&](int d, double step) {
        const int before = std::min(side.beforeFirst, 2 * clearOfTheCorner);
        const int after = std::min(side.beyondLast, 2 * clearOfTheCorner);
        const auto beforeStep = medianRatio(page, side, d, -before, -clearOfTheCorner, strongestLightening, ratios);
        const auto afterStep = medianRatio(page, side, d, side.length + clearOfTheCorner, side.length + after,
                                           strongestLightening, ratios);
        // Both ends where both can be seen: an edge below may end beside one of them.
        if (!beforeStep && !afterStep)
            return false;
        const double flat = 1 + (step - 1) / 4;
        return (!beforeStep || *beforeStep <= flat) && (!afterStep || *afterStep <= flat);
    };
    // A shadow darkens the whole of a line alike: most of its pixels (two thirds) step
    // as its median does. Text steps here and there, by as much or more.
    const auto even = [&](double step) {
        const double near = std::max(0.02, (step - 1) / 3);
        const auto alike = std::count_if(ratios.begin(), ratios.end(), [&](double ratio) { return std::abs(ratio - step) <= near; });
        return alike * 3 >= side.length * 2;
    };
    for (int d = 0; d < side.depth; ++d) {
        if (const auto sharp = medianRatio(page, side, d, 0, side.length, strongestLightening, ratios);
            sharp && *sharp > 1.0 && even(*sharp) && flatBeyond(d, *sharp)) {
            steps[size_t(d)] = *sharp;
            measured[size_t(d)] = true;
            alongTheBoxAlone[size_t(d)] = true;
            continue;
        }
        const auto soft = medianRatio(page, side, d, 0, side.length, steepestStep, ratios);
        if (!soft)
            continue;
        steps[size_t(d)] = std::clamp(*soft, 1.0, steepestStep);
        measured[size_t(d)] = true;
    }
    return steps;
}

// Whether what the page holds of `side` shows the whole of its shadow: its margin lies
// on the page, or the shadow ends before the page's edge cuts it (the band round a
// window reaches further out than any shadow does): the last lines the page holds
// there are measured and none of them changes. Where they cannot be told, the shadow
// may go on beyond the edge.
bool shadowShowsWhole(const QImage &page, const Side &side, const std::vector<double> &steps,
                      const std::vector<bool> &measured)
{
    if (page.rect().contains(side.first + side.depth * side.outward))
        return true;
    // A level at the tail of a shadow changes by less than one every few lines: three
    // lines with no step on a ground bright enough leave at most a level or two of it
    // beyond the edge.
    constexpr int clearLines = 3;
    const auto onPage = [&](const QPoint &at) {
        return side.outward.x() != 0 ? at.x() >= 0 && at.x() < page.width() : at.y() >= 0 && at.y() < page.height();
    };
    int clear = 0;
    for (int d = side.depth; d-- > 0 && clear < clearLines;) {
        if (!onPage(side.first + (d + 1) * side.outward))
            continue;
        if (!measured[size_t(d)] || steps[size_t(d)] != 1.0)
            return false;
        ++clear;
    }
    return clear == clearLines;
}

// How much to lighten each line of a side whose `steps` are measured: their product
// from the margin's outer edge in.
std::vector<double> lighteningOf(const std::vector<double> &steps)
{
    std::vector<double> lightening(steps.size(), 1.0);
    double product = 1.0;
    for (size_t d = steps.size(); d-- > 0;) {
        product = std::min(product * steps[d], strongestLightening);
        lightening[d] = product;
    }
    return lightening;
}

// The lightening `profile` gives at `distance` pixels from the box (1: right next to
// it), between its lines; none beyond the margin.
double lighteningAt(const std::vector<double> &profile, double distance)
{
    const double index = distance - 1;
    if (profile.empty() || index >= double(profile.size()))
        return 1.0;
    if (index <= 0)
        return profile.front();
    const auto below = size_t(index);
    const double above = below + 1 < profile.size() ? profile[below + 1] : 1.0;
    const double share = index - double(below);
    return profile[below] * (1 - share) + above * share;
}

// How far from the box `profile` lightens by `lightening`, between its lines: 0 where
// it lightens by as much as next to the box or more, beyond the margin where it does
// not lighten at all.
double distanceOf(const std::vector<double> &profile, double lightening)
{
    if (profile.empty() || lightening >= profile.front())
        return 0;
    for (size_t i = 1; i < profile.size(); ++i) {
        if (profile[i] <= lightening) {
            const double span = profile[i - 1] - profile[i];
            const double share = span > 0 ? (profile[i - 1] - lightening) / span : 0;
            return double(i) + share;
        }
    }
    // Between the last line and the margin's outer edge, where it lightens by 1.
    const double span = profile.back() - 1.0;
    const double share = span > 0 ? std::min(1.0, (profile.back() - lightening) / span) : 1.0;
    return double(profile.size()) + share;
}

// Evens out the shadow around the popup's `box` over `margin`, what shows of its
// margin, each side by its own measure.
void evenOut(QImage &page, const QRect &box, const std::vector<QRect> &margin)
{
    QRect reach;
    for (const QRect &part : margin)
        reach |= part;
    const int depthAbove = std::max(0, box.top() - reach.top());
    const int depthBelow = std::max(0, reach.bottom() - box.bottom());
    const int depthLeft = std::max(0, box.left() - reach.left());
    const int depthRight = std::max(0, reach.right() - box.right());
    // Top, bottom, left, right.
    const Side sides[] = {
        {QPoint(box.left(), box.top() - 1), {0, -1}, {1, 0}, box.width(), depthAbove, depthLeft, depthRight},
        {QPoint(box.left(), box.bottom() + 1), {0, 1}, {1, 0}, box.width(), depthBelow, depthLeft, depthRight},
        {QPoint(box.left() - 1, box.top()), {-1, 0}, {0, 1}, box.height(), depthLeft, depthAbove, depthBelow},
        {QPoint(box.right() + 1, box.top()), {1, 0}, {0, 1}, box.height(), depthRight, depthAbove, depthBelow},
    };
    std::vector<double> steps[4];
    std::vector<bool> alongTheBoxAlone[4];
    // A side whose shadow runs off the page has no line beyond the shadow to measure
    // from.
    bool whole[4];
    for (int s = 0; s < 4; ++s) {
        std::vector<bool> measured;
        steps[s] = stepsOf(page, sides[s], measured, alongTheBoxAlone[s]);
        whole[s] = shadowShowsWhole(page, sides[s], steps[s], measured);
    }
    // A shadow lies alike round the box, shifted by the few pixels it falls; an edge of
    // what lies below along one side (a light row under a grey one) lies along that
    // side alone. So no side's step is taken as steeper than the steepest of the other
    // whole sides' near the same distance, but a step the line shows along the box
    // alone: a sharp shadow's band along the side it falls to has its steepest step
    // there and nowhere else (the other sides' lies under the box).
    std::vector<double> shadowSteps[4];
    for (int s = 0; s < 4; ++s) {
        shadowSteps[s] = steps[s];
        for (size_t d = 0; d < steps[s].size(); ++d) {
            if (alongTheBoxAlone[s][d])
                continue;
            double steepest = 0;
            for (int other = 0; other < 4; ++other) {
                if (other == s || !whole[other])
                    continue;
                const size_t from = d > size_t(fallingShift) ? d - size_t(fallingShift) : 0;
                for (size_t near = from; near <= d + size_t(fallingShift) && near < steps[other].size(); ++near)
                    steepest = std::max(steepest, steps[other][near]);
            }
            if (steepest > 0)
                shadowSteps[s][d] = std::min(steps[s][d], steepest);
        }
    }
    std::vector<double> profiles[4];
    for (int s = 0; s < 4; ++s)
        profiles[s] = lighteningOf(shadowSteps[s]);
    // A side whose shadow the page's edge cuts takes the measure of a whole side: one
    // beside it first for the top and the bottom (a shadow that falls downwards is
    // stronger below the box than above it), the one across for the left and the right.
    constexpr int stand[4][3] = {{3, 2, 1}, {2, 3, 0}, {3, 0, 1}, {2, 0, 1}};
    const std::vector<double> measured[4] = {profiles[0], profiles[1], profiles[2], profiles[3]};
    for (int s = 0; s < 4; ++s) {
        if (whole[s])
            continue;
        for (const int other : stand[s]) {
            if (whole[other] && !measured[other].empty()) {
                profiles[s] = measured[other];
                break;
            }
        }
    }

    // A shadow that falls lies as far further out on the side it falls to as it lies
    // less far out on the side across: beside the box's ends it lies round a corner of
    // the box it falls from, which is shifted by half that difference (at most the few
    // pixels a shadow falls). Where the side across shows none of it, the shadow is
    // sharp and lies under the box there: it falls as far as it lies level, as strong
    // as next to the box, on the side it falls to.
    const auto level = [](const std::vector<double> &profile) {
        if (profile.empty() || profile.front() <= 1.0)
            return 0.0;
        size_t run = 1;
        while (run < profile.size() && profile[run] >= profile.front() - levelsApart)
            ++run;
        return double(run);
    };
    const auto shiftOf = [&](const std::vector<double> &from, const std::vector<double> &to) {
        const auto shift = [&](const std::vector<double> &weaker, const std::vector<double> &stronger) {
            const double across = lighteningAt(weaker, 1);
            const double further = across > 1.0 ? (distanceOf(stronger, across) - 1) / 2 : level(stronger);
            return std::clamp(further, 0.0, double(fallingShift));
        };
        return shift(from, to) - shift(to, from);
    };
    const double fallingDown = shiftOf(profiles[0], profiles[1]);
    const double fallingRight = shiftOf(profiles[2], profiles[3]);
    for (const QRect &part : margin) {
        for (int y = part.top(); y <= part.bottom(); ++y) {
            uchar *row = page.scanLine(y);
            const int above = box.top() - y;
            const int below = y - box.bottom();
            for (int x = part.left(); x <= part.right(); ++x) {
                const int left = box.left() - x;
                const int right = x - box.right();
                const int across = std::max(left, right); // > 0 beside the box
                const int down = std::max(above, below);  // > 0 above or below it
                const std::vector<double> &vertical = above > below ? profiles[0] : profiles[1];
                const std::vector<double> &horizontal = left > right ? profiles[2] : profiles[3];
                double lightening = 1.0;
                if (across > 0 || down > 0) {
                    // Beside the box, or above or below it: the shadow's box lies shifted
                    // from it as it falls, so the side's own measure holds along its middle
                    // and, beyond an end of the box the shadow falls from, as far round
                    // that end's corner.
                    const bool beside = across > 0;
                    const double outward = beside ? (left > right ? -fallingRight : fallingRight)
                                                  : (above > below ? -fallingDown : fallingDown);
                    const double along = beside ? std::max({box.top() + fallingDown - y, y - box.bottom() - fallingDown, 0.0})
                                                : std::max({box.left() + fallingRight - x, x - box.right() - fallingRight, 0.0});
                    const int out = beside ? across : down;
                    const std::vector<double> &profile = beside ? horizontal : vertical;
                    lightening = along > 0 ? lighteningAt(profile, std::hypot(std::max(0.0, out - outward), along) + outward)
                                           : lighteningAt(profile, out);
                }
                row[x] = uchar(std::min(255.0, std::round(row[x] * lightening)));
            }
        }
    }
}

} // namespace

void evenOutMarginShadows(QImage &page, const std::vector<WindowTitleBar> &titleBars)
{
    if (page.isNull() || page.format() != QImage::Format_Grayscale8)
        return;
    // What of each popup shows: another's shadow lies under it, not over it.
    std::vector<QRegion> shown(titleBars.size());
    for (size_t i = 0; i < titleBars.size(); ++i) {
        if (titleBars[i].popup) {
            for (const QRectF &part : titleBars[i].visibleParts)
                shown[i] += TitleBarStrips::pixelsOf(part, page.size());
        }
    }
    for (size_t i = 0; i < titleBars.size(); ++i) {
        const WindowTitleBar &titleBar = titleBars[i];
        if (!titleBar.popup)
            continue;
        // A popup that names no margin draws to the edges of what shows of it.
        const QRect box = titleBar.throughMargin.empty() ? shown[i].boundingRect()
                                                          : TitleBarStrips::pixelsOf(titleBar.box, page.size());
        if (box.isEmpty())
            continue;
        // A pixel two parts touch (they meet inside it on a copy scaled down) is
        // lightened once.
        QRegion margin;
        for (const QRectF &part : titleBar.throughMargin)
            margin += TitleBarStrips::pixelsOf(part, page.size());
        // The compositor's shadow lies round the whole window, its margin too.
        const QRect window = box | margin.boundingRect();
        const QRect reach = window.adjusted(-compositorShadowReach, -compositorShadowReach, compositorShadowReach,
                                            compositorShadowReach);
        margin += QRegion(reach & page.rect()).subtracted(QRegion(window));
        // A pixel the box touches is the box's: it is painted over with it.
        margin -= box;
        for (size_t other = 0; other < titleBars.size(); ++other) {
            if (other != i)
                margin -= shown[other];
        }
        if (!margin.isEmpty())
            evenOut(page, box, std::vector<QRect>(margin.begin(), margin.end()));
    }
}

} // namespace scryline
