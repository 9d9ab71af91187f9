/*
 * Checks the mark's geometry, its painting and the bundled images. Outline tests measure the
 * vector path directly, while painting tests draw into a transparent image or grab a widget and
 * then read single pixels at places worked out from the expected shape. The sample points
 * therefore depend on the image sizes used here: changing a size means working out its points
 * again.
 */
#include "ui/kit/ScrylineAssets.h"
#include "ui/kit/ScrylineMark.h"

#include <gmock/gmock.h>

#include <QAccessible>
#include <QImage>
#include <QPainter>

using namespace scryline;

namespace {

// Approximates the distance by taking the nearest of 4001 points spread along the path. The result
// can be slightly too large but not too small. The standard ring is about 97 units long, so
// samples lie about 0.024 apart and a point on the outline measures at most about 0.012, within
// the 0.02 the callers allow.
double distanceToPath(const QPainterPath &path, QPointF point)
{
    double best = 1e9;
    for (int i = 0; i <= 4000; ++i) {
        const QPointF p = path.pointAtPercent(i / 4000.0);
        best = std::min(best, std::hypot(p.x() - point.x(), p.y() - point.y()));
    }
    return best;
}

TEST(ScrylineMark, RingOutlinesAreOpenAtTheBottomRight)
{
    struct Case {
        ScrylineMarkCut cut;
        QPointF start;
        QPointF end;
        QRectF bounds;
        QPointF arcMiddle; // the top-left corner arc at 45°
    };
    // For a corner arc of radius r, the middle lies r × (1 − √0.5), about 0.293 r, in from both
    // edges. The standard cut has r = 7 and edges at 5, which gives 5 + 7 × 0.293 ≈ 7.05 for x and
    // y.
    const double r45 = 1 - std::sqrt(0.5);
    const Case cases[] = {
        {ScrylineMarkCut::standard, {28, 35}, {35, 28}, {5, 5, 30, 30}, {5 + 7 * r45, 5 + 7 * r45}},
        {ScrylineMarkCut::small, {25.5, 33.5}, {33.5, 25.5}, {6.5, 6.5, 27, 27}, {6.5 + 3.5 * r45, 6.5 + 3.5 * r45}},
    };
    for (const Case &c : cases) {
        const QPainterPath path = ScrylineIdentityGeometry::ringPath(c.cut);
        // The path has a direction: it begins on the bottom edge and ends on the right edge.
        // Swapping the two ends would draw the same ring but fail here.
        EXPECT_EQ(path.pointAtPercent(0), c.start);
        EXPECT_NEAR(path.currentPosition().x(), c.end.x(), 1e-9);
        EXPECT_NEAR(path.currentPosition().y(), c.end.y(), 1e-9);
        const QRectF bounds = path.boundingRect();
        EXPECT_NEAR(bounds.left(), c.bounds.left(), 1e-6);
        EXPECT_NEAR(bounds.top(), c.bounds.top(), 1e-6);
        EXPECT_NEAR(bounds.right(), c.bounds.right(), 1e-6);
        EXPECT_NEAR(bounds.bottom(), c.bounds.bottom(), 1e-6);
        EXPECT_LT(distanceToPath(path, c.arcMiddle), 0.02) << "the corner is not a round arc";
        // Every corner but the bottom-right one is drawn.
        EXPECT_GT(distanceToPath(path, c.bounds.bottomRight()), 5.0);
        // The middle of the left edge, (5, 20) for the standard cut, must lie on the outline. The
        // bounds alone would not show that this side is drawn there.
        EXPECT_LT(distanceToPath(path, QPointF(c.bounds.left(), c.bounds.center().y())), 0.02);
    }
}

TEST(ScrylineMark, MonochromeMarkFillsTheLargestCentredSquareInOneColour)
{
    // 40 × 20 offered: a 20-point mark from x 10 to 30, stroke 2.75, pupil 5 across.
    QImage image(40, 20, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    const QColor colour(200, 40, 90);
    {
        // The block ends the painter before the image is read.
        QPainter painter(&image);
        paintMonochromeMark(painter, QRectF(0, 0, 40, 20), colour);
    }
    const auto alpha = [&](int x, int y) { return qAlpha(image.pixel(x, y)); };
    EXPECT_EQ(alpha(20, 10), 255) << "pupil at the centre";
    EXPECT_EQ(alpha(19, 9), 255);
    // A pupil 5 across, centred on x = 20, reaches from 17.5 to 22.5, so pixel 23 lies wholly
    // outside it.
    EXPECT_EQ(alpha(23, 10), 0) << "pupil is 5 across, not wider";
    EXPECT_EQ(alpha(25, 10), 0) << "gap between pupil and ring";
    EXPECT_EQ(alpha(12, 10), 255) << "left side of the ring";
    EXPECT_EQ(alpha(27, 8), 255) << "right side of the ring";
    EXPECT_EQ(alpha(20, 2), 255) << "top of the ring";
    EXPECT_EQ(alpha(14, 0), 0) << "stroke is 2.75, not wider";
    EXPECT_EQ(alpha(27, 17), 0) << "the bottom-right corner is open";
    // The square's side is the smaller of 40 and 20, and it starts at (40 − 20) / 2 = 10. Pixels 8
    // and 32 fall on either side of its 10 to 30 range.
    EXPECT_EQ(alpha(8, 10), 0) << "nothing outside the square";
    EXPECT_EQ(alpha(32, 10), 0) << "nothing outside the square";

    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // Partly covered edge pixels are skipped, as blending can round their colour. The
            // assertion stops at the first mismatch instead of reporting up to 800 pixels.
            if (qAlpha(pixel) == 255) {
                ASSERT_EQ(QColor(pixel).rgb(), colour.rgb()) << x << "," << y;
            }
        }
    }
}

TEST(ScrylineMark, MarkWidgetsAreDecorationHiddenFromAssistiveTechnologies)
{
    ScrylineMonochromeMark mono(Qt::white);
    ScrylineMark mark;
    for (QWidget *widget : {static_cast<QWidget *>(&mono), static_cast<QWidget *>(&mark)}) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(accessible, nullptr);
        EXPECT_TRUE(accessible->state().invisible);
        EXPECT_EQ(accessible->role(), QAccessible::NoRole);
    }
}

TEST(ScrylineMark, MonochromeWidgetPaintsItsColourAndRepaintsOnChange)
{
    ScrylineMonochromeMark mark(QColor(10, 20, 30));
    mark.resize(40, 40);
    mark.setColor(QColor(250, 250, 0));
    // grab() renders the widget at this moment, so the centre pixel has to show the colour given
    // to setColor(), not the one from the constructor.
    const QImage image = mark.grab().toImage();
    EXPECT_EQ(QColor(image.pixel(20, 20)).rgb(), QColor(250, 250, 0).rgb());
}

TEST(ScrylineAssets, EveryBundledImageDrawsSharpAtEachScale)
{
    // The list is compared in order, so adding, removing or reordering an image fails here too.
    EXPECT_EQ(ScrylineAssets::imageNames(),
              (QStringList{"ScrylineMark", "ProviderGoogle", "ProviderGitHub", "ProviderFacebook"}));
    for (const QString &name : ScrylineAssets::imageNames()) {
        for (qreal ratio : {1.0, 2.0}) {
            const QPixmap pixmap = ScrylineAssets::pixmap(name, QSize(24, 24), ratio);
            ASSERT_FALSE(pixmap.isNull()) << qPrintable(name);
            // The size counts device pixels: 24 × 24 at a ratio of 2 must give a 48 × 48 pixmap,
            // not a small one to be scaled up.
            EXPECT_EQ(pixmap.size(), QSize(24, 24) * ratio);
            const QImage image = pixmap.toImage();
            EXPECT_GT(qAlpha(image.pixel(image.width() / 2, image.height() / 2)), 0) << qPrintable(name) << " is empty";
        }
    }
    // A name outside the list yields a null pixmap and a null renderer, which callers have to
    // allow for.
    EXPECT_TRUE(ScrylineAssets::pixmap("ProviderApple", QSize(24, 24)).isNull());
    EXPECT_EQ(ScrylineAssets::renderer("ProviderApple"), nullptr);
}

TEST(ScrylineAssets, FullColourMarkKeepsItsProportionsInAWideArea)
{
    QImage image(80, 40, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        paintScrylineMark(painter, QRectF(0, 0, 80, 40));
    }
    // In an 80 × 40 area the centred square runs from x = 20 to 60, so x = 5 is in the empty left
    // margin. A stretched mark could reach it.
    EXPECT_EQ(qAlpha(image.pixel(5, 20)), 0) << "drawn outside the centred square";
    EXPECT_GT(qAlpha(image.pixel(40, 20)), 0) << "pupil at the centre";
}

} // namespace
