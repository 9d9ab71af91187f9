#include "base/Log.h"
#include "capture/ScreenImageReducer.h"

#include <gtest/gtest.h>

#include <QPainter>

using namespace scryline;
using Ink = ScreenImageReducer::InkMetrics;

namespace {

// A grey image whose pixels are `level(x, y)`; at grid size it is the grid itself.
template <typename Level>
QImage greyImage(int width, int height, Level level)
{
    QImage image(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.scanLine(y)[x] = uchar(level(x, y));
    }
    return image;
}

QImage checkerboard(int width, int height, int low, int high)
{
    return greyImage(width, height, [=](int x, int y) { return (x + y) % 2 ? high : low; });
}

} // namespace

TEST(InkMetrics, GridSize)
{
    struct Case {
        QSize image;
        QSize grid;
    };
    const Case cases[] = {
        {{1920, 1080}, {96, 54}},
        {{1080, 1920}, {96, 171}},
        {{100, 5000}, {96, 384}},
        {{50, 30}, {50, 30}},
        {{1000, 1}, {96, 1}},
        {{1, 1}, {1, 1}},
        {{3000, 10}, {96, 1}}, // 0.32 rows round up to the minimum of 1
        {{0, 100}, {0, 0}},
        {{100, 0}, {0, 0}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ScreenImageReducer::inkGridSize(c.image.width(), c.image.height()), c.grid) << c.image.width() << "x" << c.image.height();
}

TEST(InkMetrics, TextCoverageCountsEveryCellABoxReachesOnce)
{
    // 960 × 10 pixels: a grid of 96 × 1, one cell per column.
    const QImage strip = greyImage(960, 10, [](int, int) { return 128; });
    struct Case {
        const char *name;
        std::vector<QRectF> boxes;
        double coverage;
    };
    const Case cases[] = {
        {"no boxes", {}, 0},
        {"whole image", {{0, 0, 1, 1}}, 1},
        {"x from 0.1 to 0.2 marks columns 9 to 19", {{0.1, 0, 0.1, 1}}, 11.0 / 96},
        {"zero width on a cell boundary", {{0.5, 0, 0, 1}}, 0},
        {"zero width inside a column", {{0.505, 0, 0, 1}}, 1.0 / 96},
        {"overlapping boxes count once", {{0, 0, 0.5, 1}, {0.25, 0, 0.5, 1}}, 0.75},
        {"outside the image", {{1.5, 0, 0.5, 1}, {-0.75, 0, 0.5, 1}}, 0},
        {"reaching past the edges", {{-0.5, -0.5, 2, 2}}, 1},
    };
    for (const Case &c : cases) {
        const Ink ink = ScreenImageReducer::inkMetrics(strip, c.boxes);
        EXPECT_DOUBLE_EQ(ink.textCoverage, c.coverage) << c.name;
        EXPECT_EQ(ink.nonTextEnergy, 0) << c.name;
    }
}

TEST(InkMetrics, EnergyCountsUnmaskedCellsWhoseStepExceedsTwelve)
{
    struct Case {
        const char *name;
        QImage image;
        std::vector<QRectF> boxes;
        Ink expected;
    };
    const Case cases[] = {
        {"uniform", greyImage(40, 20, [](int, int) { return 77; }), {}, {0, 0}},
        {"steps of 12 are flat", checkerboard(40, 20, 100, 112), {}, {0, 0}},
        {"steps of 13 count every cell", checkerboard(40, 20, 100, 113), {}, {1, 0}},
        {"text boxes mask their cells", checkerboard(40, 20, 100, 113), {{0, 0, 0.5, 1}}, {0.5, 0.5}},
        {"a full box leaves no energy", checkerboard(40, 20, 0, 255), {{0, 0, 1, 1}}, {0, 1}},
        {"a single cell has no neighbours", greyImage(1, 1, [](int, int) { return 0; }), {}, {0, 0}},
        // 50 columns pad each grid row to 52 bytes: one vertical edge lights exactly
        // the two columns beside it in every row.
        {"vertical edge on a padded grid", greyImage(50, 30, [](int x, int) { return x < 25 ? 0 : 255; }), {}, {60.0 / 1500, 0}},
    };
    for (const Case &c : cases) {
        const Ink ink = ScreenImageReducer::inkMetrics(c.image, c.boxes);
        EXPECT_DOUBLE_EQ(ink.nonTextEnergy, c.expected.nonTextEnergy) << c.name;
        EXPECT_DOUBLE_EQ(ink.textCoverage, c.expected.textCoverage) << c.name;
    }
}

TEST(InkMetrics, ColourImagesAreReducedToGrey)
{
    // 1920 × 1080, black left half and white right half: a 96 × 54 grid where only
    // the two columns at the edge see a step.
    QImage image(1920, 1080, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, 960, 1080, Qt::black);
    painter.fillRect(960, 0, 960, 1080, Qt::white);
    painter.end();
    const Ink ink = ScreenImageReducer::inkMetrics(image, {});
    EXPECT_DOUBLE_EQ(ink.nonTextEnergy, 2.0 * 54 / (96 * 54));
    EXPECT_EQ(ink.textCoverage, 0);
    // The recognition copy is grey already: its grid is averaged without colour and
    // sees the same edge.
    EXPECT_EQ(ScreenImageReducer::inkMetrics(image.convertToFormat(QImage::Format_Grayscale8), {}), ink);
}

TEST(InkMetrics, AnEmptyImageGivesZeros)
{
    LogRecorder log;
    EXPECT_EQ(ScreenImageReducer::inkMetrics(QImage(), {{0, 0, 1, 1}}), Ink::empty);
    EXPECT_TRUE(log.lines().empty());
}
