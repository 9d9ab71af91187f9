/*
 * Checks how ChromeCrop turns a screen's full and available geometry into a crop of the captured
 * content, or declines to crop. One table drives it: each case gives three rectangles, the
 * expected crop and the exact log lines, because the reason for declining is visible only in the
 * log. Crops are compared as text, so that a missing one and a rectangle can be told apart and
 * read in a failure.
 */
#include "base/Log.h"
#include "capture/ChromeCrop.h"

#include <gtest/gtest.h>

#include <optional>

using namespace scryline;

namespace {

using Line = LogRecorder::Line;

Line debugLine(const char *message)
{
    return {QStringLiteral("capture"), LogLevel::Debug, QString::fromUtf8(message)};
}

// The numbers go through arg's default format, which keeps six significant digits, so smaller
// differences don't fail a case.
std::string describe(const std::optional<QRectF> &rect)
{
    if (!rect)
        return "no crop";
    return QStringLiteral("%1, %2, %3, %4").arg(rect->x()).arg(rect->y()).arg(rect->width()).arg(rect->height()).toStdString();
}

} // namespace

// Frames are Qt's global geometry (y down): a panel along the top edge moves the
// available geometry's top down, a dock along the bottom shortens it.
TEST(ChromeCrop, CropTable)
{
    const QRectF primary(0, 0, 1440, 900);
    const QRectF content(0, 0, 1440, 900);
    struct Case {
        const char *name;
        // The two frames share global coordinates, while the content and the expected crop start
        // at the content's own origin. For the secondary screen, (1440, 45) minus (1440, 20) gives
        // a crop starting at (0, 25).
        QRectF frame;
        QRectF visibleFrame;
        QRectF content;
        std::optional<QRectF> expected;
        // An empty list demands silence. That holds for successful crops, but also for equal
        // frames and a frame of width 0, which yield no crop without a log line.
        std::vector<Line> log;
    };
    // The limit on the kept share is inclusive: 85 of 100 passes, 755 of 900 (0.839) is refused
    // and logged as 84 percent. With content only 450 high, the visible part runs from 25 to 450,
    // so the crop is 425 high; that is 0.944 of the content, though only 0.47 of the screen's
    // height. Rectangles that merely share an edge count as outside, since their overlap has no
    // area.
    const Case cases[] = {
        {"25-point top panel", primary, {0, 25, 1440, 875}, content, QRectF(0, 25, 1440, 875), {}},
        {"and a 70-point bottom dock", primary, {0, 25, 1440, 805}, content, QRectF(0, 25, 1440, 805), {}},
        {"and an 80-point left dock", primary, {80, 25, 1360, 875}, content, QRectF(80, 25, 1360, 875), {}},
        {"95-point dock kept (K ≈ 0.867)", primary, {0, 25, 1440, 780}, content, QRectF(0, 25, 1440, 780), {}},
        {"120-point dock removes too much (K ≈ 0.839)", primary, {0, 25, 1440, 755}, content, std::nullopt,
            {{QStringLiteral("capture"), LogLevel::Default,
                QStringLiteral("Chrome crop skipped; it would remove too much area; keptPercent=84")}}},
        {"secondary screen with an offset origin", {1440, 20, 1920, 1080}, {1440, 45, 1920, 1055}, {0, 0, 1920, 1080},
            QRectF(0, 25, 1920, 1055), {}},
        {"screen left of and above the primary", {-1920, -1080, 1920, 1080}, {-1920, -1080, 1920, 1040}, {0, 0, 1920, 1080},
            QRectF(0, 0, 1920, 1040), {}},
        {"kept share of exactly 0.85 is accepted", {0, 0, 100, 100}, {0, 15, 100, 85}, {0, 0, 100, 100}, QRectF(0, 15, 100, 85), {}},
        {"content smaller than the screen", primary, {0, 25, 1440, 875}, {0, 0, 1440, 450}, QRectF(0, 25, 1440, 425), {}},
        {"fractional points stay as computed", primary, {0, 25.5, 1440, 874.5}, content, QRectF(0, 25.5, 1440, 874.5), {}},
        {"visible frame equal to the frame", primary, primary, content, std::nullopt, {}},
        {"visible frame of height 0", primary, {0, 25, 1440, 0}, content, std::nullopt,
            {debugLine("Chrome crop skipped; the visible frame is degenerate")}},
        {"visible frame of negative width", primary, {0, 25, -10, 875}, content, std::nullopt,
            {debugLine("Chrome crop skipped; the visible frame is degenerate")}},
        {"frame of width 0", {0, 0, 0, 900}, {0, 25, 1440, 875}, content, std::nullopt, {}},
        {"visible frame beyond the content", {0, 0, 100, 100}, {200, 200, 50, 50}, {0, 0, 100, 100}, std::nullopt,
            {debugLine("Chrome crop skipped; the visible frame falls outside the captured content")}},
        {"visible frame only touching the content", {0, 0, 200, 100}, {100, 0, 100, 100}, {0, 0, 100, 100}, std::nullopt,
            {debugLine("Chrome crop skipped; the visible frame falls outside the captured content")}},
        {"content without area", primary, {0, 25, 1440, 875}, {0, 0, 1440, 0}, std::nullopt,
            {debugLine("Chrome crop skipped; the visible frame falls outside the captured content")}},
    };
    for (const Case &c : cases) {
        // Created afresh before each call, so it catches the lines of this case and none from the
        // one before.
        LogRecorder log;
        const std::optional<QRectF> crop = ChromeCrop::chromeCropRect(c.frame, c.visibleFrame, c.content);
        EXPECT_EQ(describe(crop), describe(c.expected)) << c.name;
        EXPECT_EQ(log.lines(), c.log) << c.name;
    }
}
