/*
 * Checks how the tray icon looks, by reading back what the identity code draws and never against
 * stored pictures. The ring is tested as geometry: corners() reduces its path to points that are
 * compared with tables in a 40-unit design square. The finished bitmaps are tested as pixels:
 * opaque() gives the colour at a point and pupilArea() the size of the pupil. The last tests take
 * the finished QIcon, for its sizes and for what drawing it leaves behind in Qt's pixmap cache.
 */
#include "menubar/ScrylineIdentity.h"

#include "ui/kit/ScrylineMark.h"
#include "ui/kit/ScrylineTheme.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

#include <cmath>
#include <vector>

using namespace scryline;

namespace {

constexpr ScrylineDisplayState allStates[] = {
    ScrylineDisplayState::resting, ScrylineDisplayState::capturing, ScrylineDisplayState::paused};
constexpr ScrylineAppearance allAppearances[] = {ScrylineAppearance::light, ScrylineAppearance::dark};

TEST(ScrylineDisplayStateText, RawValuesAndAccessibilityValues)
{
    struct Case {
        ScrylineDisplayState state;
        const char *raw;
        const char *spoken;
    };
    const Case cases[] = {
        {ScrylineDisplayState::resting, "resting", "Resting"},
        {ScrylineDisplayState::capturing, "capturing", "Capturing"},
        {ScrylineDisplayState::paused, "paused", "Paused"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(rawValue(c.state), QString::fromLatin1(c.raw));
        EXPECT_EQ(accessibilityValue(c.state), QString::fromLatin1(c.spoken));
        EXPECT_EQ(displayStateFromRawValue(QString::fromLatin1(c.raw)), c.state);
    }
    // Parsing is an exact match: a capital, a leading space, an unknown word or an empty string
    // gives nullopt, not a default state.
    for (const char *other : {"Resting", "PAUSED", "", "idle", " resting"})
        EXPECT_EQ(displayStateFromRawValue(QString::fromLatin1(other)), std::nullopt) << other;
}

// The path's corners: the ends of its straight lines and of its arcs, repeats left out.
std::vector<QPointF> corners(const QPainterPath &path)
{
    // QPainterPath stores a cubic as one CurveToElement and two CurveToDataElements, the last
    // being the end point. Control points are no corners, so of each curve just its end is kept.
    std::vector<QPointF> points;
    // Compares with the previous point alone, so a path that returned to its start would still
    // list that point twice.
    const auto add = [&](QPointF p) {
        if (points.empty() || std::hypot(points.back().x() - p.x(), points.back().y() - p.y()) > 1e-6)
            points.push_back(p);
    };
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        // A curve that runs straight on into another counts as one arc: the joint between them is
        // skipped and the end of the second is added.
        const bool nextIsCurve = i + 1 < path.elementCount()
            && (path.elementAt(i + 1).isCurveTo() || path.elementAt(i + 1).type == QPainterPath::CurveToDataElement);
        const bool lastOfCurve = e.type == QPainterPath::CurveToDataElement && !nextIsCurve;
        if (e.isMoveTo() || e.isLineTo() || lastOfCurve)
            add(e);
    }
    return points;
}

TEST(ScrylineRingPath, BothCutsFollowTheirTables)
{
    struct Case {
        ScrylineMarkCut cut;
        std::vector<QPointF> corners;
        double radius;
        std::vector<QPointF> arcCentres;
    };
    // Each path starts on the bottom side and runs clockwise on screen to the right side, with
    // three arcs. In the standard cut, (12,35) to (5,28) is the arc around (12,28) with radius 7:
    // 12 - 7 = 5 and 28 + 7 = 35. From (35,28) back to (28,35) there is nothing, which is the open
    // corner.
    const Case cases[] = {
        {ScrylineMarkCut::standard,
            {{28, 35}, {12, 35}, {5, 28}, {5, 12}, {12, 5}, {28, 5}, {35, 12}, {35, 28}}, 7,
            {{12, 28}, {12, 12}, {28, 12}}},
        {ScrylineMarkCut::small,
            {{25.5, 33.5}, {10, 33.5}, {6.5, 30}, {6.5, 10}, {10, 6.5}, {30, 6.5}, {33.5, 10}, {33.5, 25.5}}, 3.5,
            {{10, 30}, {10, 10}, {30, 10}}},
    };
    for (const Case &c : cases) {
        const QPainterPath path = ScrylineIdentityGeometry::ringPath(c.cut);
        const std::vector<QPointF> found = corners(path);
        // Has to stop the test on a mismatch, because the loop below indexes both lists with the
        // same i.
        ASSERT_EQ(found.size(), c.corners.size());
        for (size_t i = 0; i < found.size(); ++i) {
            EXPECT_NEAR(found[i].x(), c.corners[i].x(), 1e-6) << i;
            EXPECT_NEAR(found[i].y(), c.corners[i].y(), 1e-6) << i;
        }
        // Each arc's middle lies one radius from its centre, towards the corner.
        for (const QPointF &centre : c.arcCentres) {
            // 20 is the middle of the design square, so the signs point from the arc's centre to
            // its own corner. Centre (12,28) gives (-1,1) and, with radius 7, the middle
            // (7.05,32.95). The corner points alone could not tell an arc from a straight cut,
            // whose middle would lie about 2 units further in.
            const QPointF outward(centre.x() < 20 ? -1 : 1, centre.y() < 20 ? -1 : 1);
            const QPointF middle = centre + outward * (c.radius / std::sqrt(2.0));
            double best = 1e9;
            // The standard ring is about 97 units long, so 4000 steps put samples some 0.024
            // apart. The nearest one is then about 0.012 from the true middle at worst, within the
            // 0.02 allowed.
            for (int i = 0; i <= 4000; ++i) {
                const QPointF p = path.pointAtPercent(i / 4000.0);
                best = std::min(best, std::hypot(p.x() - middle.x(), p.y() - middle.y()));
            }
            EXPECT_LT(best, 0.02);
        }
    }
}

// Premultiplied pixels that the drawing covers fully carry the colour exactly.
QColor opaque(const QImage &image, int x, int y)
{
    const QRgb pixel = image.pixel(x, y);
    // A pixel covered in part gives an invalid QColor, which equals no expected colour, so a
    // sample that lands on a soft edge fails instead of nearly matching.
    return qAlpha(pixel) == 255 ? QColor(pixel) : QColor();
}

// The pupil's area in square pixels, from the coverage inside the ring.
double pupilArea(const QImage &image)
{
    // Expects a 16-point icon, so the width gives the scale. The square from 4 to 12 points holds
    // the largest pupil tested: radius 9 in design units is 3.6 points, reaching from 4.4 to 11.6.
    const int scale = image.width() / 16;
    double area = 0;
    for (int y = 4 * scale; y < 12 * scale; ++y)
        for (int x = 4 * scale; x < 12 * scale; ++x)
            area += qAlpha(image.pixel(x, y)) / 255.0;
    return area;
}

TEST(ScrylineStatusIconRenderer, StatusColoursPerStateAndAppearance)
{
    struct Case {
        ScrylineDisplayState state;
        ScrylineAppearance appearance;
        QColor colour;
    };
    // Resting and capturing have fixed colours for each appearance, while paused follows the
    // theme's secondary text colour.
    const Case cases[] = {
        {ScrylineDisplayState::resting, ScrylineAppearance::dark, QColor(0x6C, 0xD9, 0xD8)},
        {ScrylineDisplayState::resting, ScrylineAppearance::light, QColor(0x00, 0x71, 0x7C)},
        {ScrylineDisplayState::capturing, ScrylineAppearance::dark, QColor(0x56, 0xE7, 0x95)},
        {ScrylineDisplayState::capturing, ScrylineAppearance::light, QColor(0x00, 0x8C, 0x4E)},
        {ScrylineDisplayState::paused, ScrylineAppearance::dark, ScrylineTheme::textSecondary().dark},
        {ScrylineDisplayState::paused, ScrylineAppearance::light, ScrylineTheme::textSecondary().light},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ScrylineStatusIconRenderer::statusColor(c.state, c.appearance), c.colour);
}

TEST(ScrylineStatusIconRenderer, BitmapsShowRingPupilOrBarInTheStateColour)
{
    for (ScrylineDisplayState state : allStates) {
        for (ScrylineAppearance appearance : allAppearances) {
            const QColor colour = ScrylineStatusIconRenderer::statusColor(state, appearance);
            for (int scale : {1, 2}) {
                SCOPED_TRACE(::testing::Message() << rawValue(state).toStdString() << " scale " << scale
                                                  << (appearance == ScrylineAppearance::dark ? " dark" : " light"));
                const QImage image = ScrylineStatusIconRenderer::bitmapRepresentation(state, {}, appearance, scale);
                ASSERT_EQ(image.size(), QSize(16, 16) * scale);
                EXPECT_EQ(image.deviceIndependentSize(), QSizeF(16, 16));
                // Takes points and truncates to a pixel: 7.5 is pixel 7 at scale 1 and pixel 15 at
                // scale 2, both just up and left of the centre.
                const auto at = [&](double x, double y) { return opaque(image, int(x * scale), int(y * scale)); };
                // The ring: left, top and right sides; the bottom-right corner open.
                EXPECT_EQ(at(2, 8), colour);
                EXPECT_EQ(at(8, 2), colour);
                EXPECT_EQ(at(13, 6), colour);
                EXPECT_EQ(at(3, 13), colour);
                EXPECT_EQ(qAlpha(image.pixel(14 * scale, 14 * scale)), 0);
                EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
                // The middle: a pupil, or the bar (and nothing above it) when paused.
                EXPECT_EQ(at(7.5, 7.5), colour);
                if (state == ScrylineDisplayState::paused) {
                    EXPECT_EQ(at(5, 7.5), colour);
                    EXPECT_EQ(at(10.5, 7.5), colour);
                    // A resting pupil centred here has a radius of 2.32 points and would reach up
                    // to 5.68 and down to 10.32, leaving some alpha in both of these pixels. Empty
                    // ones prove that the bar replaces the pupil and is not drawn over it.
                    EXPECT_EQ(qAlpha(image.pixel(int(7.5 * scale), int(5.5 * scale))), 0);
                    EXPECT_EQ(qAlpha(image.pixel(int(7.5 * scale), int(10 * scale))), 0);
                }
            }
        }
    }
}

TEST(ScrylineStatusIconRenderer, PupilRadiusFollowsTheStateOrTheGivenRadius)
{
    struct Case {
        ScrylineDisplayState state;
        std::optional<double> radius;
        double expectedDesignRadius; // 0: no pupil, the bar instead
    };
    const Case cases[] = {
        {ScrylineDisplayState::resting, {}, 5.8},
        {ScrylineDisplayState::capturing, {}, 9.0},
        {ScrylineDisplayState::resting, 7.5, 7.5},
        {ScrylineDisplayState::capturing, 6.0, 6.0},
    };
    for (const Case &c : cases) {
        for (int scale : {1, 2}) {
            const QImage image =
                ScrylineStatusIconRenderer::bitmapRepresentation(c.state, c.radius, ScrylineAppearance::light, scale);
            // Design units to pixels: 5.8 * 16 / 40 = 2.32 at scale 1, an area of about 16.9, and
            // 4.64 at scale 2, about 67.6. The tolerance grows with the square of the scale, so it
            // stays one square point.
            const double pixelRadius = c.expectedDesignRadius * 16.0 * scale / 40.0;
            EXPECT_NEAR(pupilArea(image), M_PI * pixelRadius * pixelRadius, 1.0 * scale * scale)
                << rawValue(c.state).toStdString() << " scale " << scale;
        }
    }
    // Paused ignores a radius: the bar is the same either way.
    EXPECT_EQ(ScrylineStatusIconRenderer::bitmapRepresentation(ScrylineDisplayState::paused, 9.0, ScrylineAppearance::dark, 2),
        ScrylineStatusIconRenderer::bitmapRepresentation(ScrylineDisplayState::paused, {}, ScrylineAppearance::dark, 2));
}

TEST(ScrylineStatusIconRenderer, AppearancesDifferOnlyInColour)
{
    for (ScrylineDisplayState state : allStates) {
        const QImage light = ScrylineStatusIconRenderer::bitmapRepresentation(state, {}, ScrylineAppearance::light, 2);
        const QImage dark = ScrylineStatusIconRenderer::bitmapRepresentation(state, {}, ScrylineAppearance::dark, 2);
        // Equal alpha everywhere means equal shapes, so the difference found after the loop can
        // come from colour alone.
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                ASSERT_EQ(qAlpha(light.pixel(x, y)), qAlpha(dark.pixel(x, y))) << x << "," << y;
        EXPECT_NE(light, dark);
    }
}

TEST(ScrylineStatusIconRenderer, TheIconCarriesBothBitmapsInItsOwnColours)
{
    const QIcon icon =
        ScrylineStatusIconRenderer::image(ScrylineDisplayState::capturing, {}, ScrylineAppearance::dark);
    // A mask icon may be recoloured by the platform, which would lose the state's colour.
    EXPECT_FALSE(icon.isMask());
    const QList<QSize> sizes = icon.availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(16, 16)));
    EXPECT_TRUE(sizes.contains(QSize(32, 32)));
    const QImage sharp = icon.pixmap(QSize(16, 16), 2.0).toImage();
    EXPECT_EQ(sharp.size(), QSize(32, 32));
    EXPECT_EQ(opaque(sharp, 15, 15), QColor(0x56, 0xE7, 0x95));
}

// The tray draws every step of the pupil's animation, a new icon each, once. Nothing
// of them may stay in the process-wide pixmap cache: it would fill a little more with
// every capture. A probe put in a small cache first is pushed out by anything added
// after it.
TEST(ScrylineStatusIconRenderer, DrawingEveryStepOfAnAnimationLeavesThePixmapCacheAlone)
{
    // The limit belongs to the whole process, so it is kept here and put back for the tests that
    // run later.
    const int limitBefore = QPixmapCache::cacheLimit();
    // A 16 by 16 pixmap takes about 1 KiB, so one cached for each of the 200 steps would far
    // exceed 64 KiB and push the probe out.
    QPixmapCache::setCacheLimit(64); // KiB
    const QString probeKey = QStringLiteral("status-icon-test-probe");
    QPixmap probe(16, 16);
    probe.fill(Qt::red);
    ASSERT_TRUE(QPixmapCache::insert(probeKey, probe));

    constexpr int steps = 200;
    constexpr double from = ScrylineStatusIconRenderer::restingPupilRadius;
    constexpr double to = ScrylineStatusIconRenderer::capturingPupilRadius;
    // A tray slot larger than the icon, as trays have them, and the pixmaps a
    // status-notifier host is sent.
    QImage tray(24, 24, QImage::Format_ARGB32_Premultiplied);
    QImage sent;
    for (int step = 1; step <= steps; ++step) {
        // The radius grows evenly up to the capturing radius at the last step, so each icon
        // differs from the one before and none could be served by an earlier cache entry.
        const QIcon icon = ScrylineStatusIconRenderer::image(
            ScrylineDisplayState::capturing, from + (to - from) * step / steps, ScrylineAppearance::dark);
        // One image serves all steps, so it is cleared first. What remains after the loop is the
        // last step alone.
        tray.fill(Qt::transparent);
        QPainter painter(&tray);
        icon.paint(&painter, tray.rect());
        painter.end();
        sent = icon.pixmap(QSize(22, 22)).toImage();
    }
    QPixmap found;
    EXPECT_TRUE(QPixmapCache::find(probeKey, &found));
    QPixmapCache::remove(probeKey);
    QPixmapCache::setCacheLimit(limitBefore);

    // Still drawn as before: at its own 16 points in the middle of the slot, the pupil
    // in the state's colour, and never larger than asked.
    const QColor capturingGreen(0x56, 0xE7, 0x95);
    EXPECT_EQ(opaque(tray, 12, 12), capturingGreen);
    // 16 points centred in 24 leave columns 0 to 3 and 20 to 23 free, so columns 1 and 22 must be
    // empty.
    EXPECT_EQ(qAlpha(tray.pixel(1, 12)), 0);
    EXPECT_EQ(qAlpha(tray.pixel(22, 12)), 0);
    // A smaller pixmap than the 22 asked for is accepted, provided it is square.
    EXPECT_LE(sent.width(), 22);
    EXPECT_EQ(sent.width(), sent.height());
    EXPECT_EQ(opaque(sent, sent.width() / 2, sent.height() / 2), capturingGreen);
}

} // namespace
