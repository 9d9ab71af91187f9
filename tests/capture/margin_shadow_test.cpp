#include "capture/MarginShadow.h"

#include "support/ScreenTextFixtures.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QRegion>

#include <cstdlib>

using namespace scryline;

namespace {

constexpr QSize pageSize(320, 200);
// The popup's box and its see-through margin.
constexpr QRect box(120, 70, 90, 34);
constexpr int margin = 22;

QRectF normalised(const QRect &pixels)
{
    return QRectF(double(pixels.x()) / pageSize.width(), double(pixels.y()) / pageSize.height(),
                  double(pixels.width()) / pageSize.width(), double(pixels.height()) / pageSize.height());
}

// The popup as the window system tells of it, with its margin, whole or `covered` in
// part by a window above it.
WindowTitleBar popupWithMargin(const QRect &covered = {}, const QRect &at = box)
{
    return test::popupWithMargin(pageSize, at, margin, covered);
}

// The popup as drawn: a pale box in a dark line, words in it.
QImage popupImage()
{
    QImage image(box.size(), QImage::Format_RGB32);
    image.fill(QColor(0xf2f2f2));
    QPainter painter(&image);
    painter.setPen(QColor(0x303030));
    painter.drawRect(image.rect().adjusted(0, 0, -1, -1));
    painter.setFont(test::fixtureFont(13));
    painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("Zoom out"));
    return image;
}

// `page` with the popup over it, its margin drawn with `shadow`, as the recognition
// copy holds it.
QImage withPopup(const QImage &page, const test::MarginShadow &shadow, const QRect &at = box)
{
    QImage screen = page.convertToFormat(QImage::Format_RGB32);
    QPainter(&screen).drawImage(at.topLeft() - QPoint(margin, margin), test::shadowedPopupImage(popupImage(), margin, shadow));
    return screen.convertToFormat(QImage::Format_Grayscale8);
}

// The largest and the mean difference between `a` and `b` over `area`.
struct Difference {
    int largest = 0;
    double mean = 0;
    int darker = 0; // the most `a` is darker than `b` anywhere
};

Difference differenceOver(const QImage &a, const QImage &b, const QRegion &area)
{
    Difference difference;
    qint64 sum = 0;
    qint64 count = 0;
    for (const QRect &part : area) {
        for (int y = part.top(); y <= part.bottom(); ++y) {
            for (int x = part.left(); x <= part.right(); ++x) {
                const int signedStep = int(b.constScanLine(y)[x]) - int(a.constScanLine(y)[x]);
                const int step = std::abs(signedStep);
                difference.largest = std::max(difference.largest, step);
                difference.darker = std::max(difference.darker, signedStep);
                sum += step;
                ++count;
            }
        }
    }
    difference.mean = count > 0 ? double(sum) / double(count) : 0;
    return difference;
}

// Pages whose text and edges reach under the margin all round: rows of words on a
// ground, on a white page, on a grey row above a white page, light on a dark page, and
// a bar's edge across the margin above the popup.
// On a dark ground a shadow takes too few levels to be measured: there it is left,
// and the light words keep most of their contrast.
struct Page {
    const char *name;
    QImage image;
    bool darkGround = false;
};

std::vector<Page> pages()
{
    const auto draw = [](QColor ground, QColor ink, const std::function<void(QPainter &)> &under = {}) {
        QImage image(pageSize, QImage::Format_RGB32);
        image.fill(ground);
        QPainter painter(&image);
        if (under)
            under(painter);
        painter.setPen(ink);
        painter.setFont(test::fixtureFont(15));
        for (int row = 0; row < 7; ++row)
            painter.drawText(8, 22 + row * 28, QStringLiteral("Copper wire  120  Shelf place  Front row"));
        return image;
    };
    return {
        {"dark words on white", draw(Qt::white, QColor(0x1f2328))},
        {"a grey header row over white",
         draw(Qt::white, QColor(0x1f2328), [](QPainter &painter) { painter.fillRect(0, 0, 320, 60, QColor(0xeef0f2)); })},
        {"light words on a dark page", draw(QColor(0x1e1e1e), QColor(0xe0e0e0)), true},
        {"a bar's edge across the margin",
         draw(Qt::white, QColor(0x1f2328), [](QPainter &painter) {
             painter.fillRect(0, 0, 320, 60, QColor(0xe4e4e4));
             painter.fillRect(0, 59, 320, 1, QColor(0xb8b8b8));
         })},
    };
}

} // namespace

TEST(MarginShadow, WhatShowsThroughAPopupsShadowReadsAsItDoesWithoutIt)
{
    // Shadows as toolkits draw them: stronger or weaker, fading over fewer or more
    // pixels, falling straight or a few pixels down. Every pixel of the margin comes
    // back close to what it is with no shadow, round the corners too. Beyond the
    // margin, where the toolkit's window cuts off a shadow that falls, at most a level
    // or two changes, and nothing beyond the reach of a compositor's shadow.
    const test::MarginShadow shadows[] = {
        {16, 0.3, QPoint(0, 2)},
        {10, 0.35, QPoint(0, 3)},
        {20, 0.2, QPoint(0, 0)},
        {22, 0.35, QPoint(0, 4)},
    };
    const QRegion inMargin = QRegion(box.adjusted(-margin, -margin, margin, margin)).subtracted(QRegion(box));
    const QRect compositorReach = box.adjusted(-margin - 32, -margin - 32, margin + 32, margin + 32);
    for (const Page &page : pages()) {
        const QImage plain = withPopup(page.image, {margin, 0, {}});
        for (const test::MarginShadow &shadow : shadows) {
            SCOPED_TRACE(::testing::Message() << page.name << ", " << shadow.strength << " over " << shadow.reach);
            QImage read = withPopup(page.image, shadow);
            const Difference before = differenceOver(read, plain, inMargin);
            evenOutMarginShadows(read, {popupWithMargin()});
            const Difference after = differenceOver(read, plain, inMargin);
            EXPECT_GT(before.mean, 2);
            EXPECT_LE(after.mean, 1.2);
            EXPECT_LE(after.largest, page.darkGround ? before.largest : 12);
            EXPECT_LE(differenceOver(read, plain, QRegion(read.rect()).subtracted(inMargin)).largest, 2);
            EXPECT_EQ(differenceOver(read, plain, QRegion(read.rect()).subtracted(QRegion(compositorReach))).largest, 0);
        }
    }
}

TEST(MarginShadow, ASeeThroughMarginWithoutShadowAndAPopupWithoutShadowChangeNothing)
{
    for (const Page &page : pages()) {
        SCOPED_TRACE(page.name);
        const QImage plain = withPopup(page.image, {margin, 0, {}});
        for (const WindowTitleBar &popup : {popupWithMargin(), WindowTitleBar{{}, {normalised(box)}, true, true}}) {
            QImage read = plain;
            evenOutMarginShadows(read, {popup});
            EXPECT_EQ(read, plain);
        }
    }
}

TEST(MarginShadow, ACompositorsShadowRoundAPopupThatNamesNoMarginIsEvenedOut)
{
    // A compositor draws a shadow round every window, and a popup that names no
    // margin tells nobody of it: the shadow lies on the screen round the box, as
    // strong as picom's own or weaker, shifted or not, on flat grounds and under text.
    // What shows through it comes back close to what it is with no shadow, and
    // nothing beyond its reach changes.
    const test::CompositorShadow shadows[] = {
        {},
        {4, QPoint(0, 2), 0.5},
        {8, QPoint(0, 0), 0.6},
    };
    const QRegion around = QRegion(box.adjusted(-30, -30, 30, 30)).subtracted(QRegion(box));
    const QRegion beyond = QRegion(QRect(QPoint(), pageSize)).subtracted(QRegion(box.adjusted(-32, -32, 32, 32)));
    const WindowTitleBar told{{}, {normalised(box)}, true, true};
    std::vector<Page> grounds = pages();
    for (const int level : {120, 160, 200, 240}) {
        QImage flat(pageSize, QImage::Format_RGB32);
        flat.fill(QColor(level, level, level));
        grounds.push_back({"flat", flat});
    }
    for (const Page &page : grounds) {
        QImage plain = page.image.convertToFormat(QImage::Format_RGB32);
        QPainter(&plain).drawImage(box.topLeft(), popupImage());
        const QImage plainGrey = plain.convertToFormat(QImage::Format_Grayscale8);
        for (const test::CompositorShadow &shadow : shadows) {
            SCOPED_TRACE(::testing::Message() << page.name << " " << plainGrey.constScanLine(0)[0] << ", "
                                              << shadow.opacity << " blurred " << shadow.deviation);
            QImage screen = plain;
            test::drawCompositorShadow(screen, box, shadow);
            QImage read = screen.convertToFormat(QImage::Format_Grayscale8);
            const Difference before = differenceOver(read, plainGrey, around);
            evenOutMarginShadows(read, {told});
            const Difference after = differenceOver(read, plainGrey, around);
            if (page.darkGround) {
                EXPECT_LE(after.largest, before.largest);
            } else {
                EXPECT_GT(before.mean, 2);
                EXPECT_LE(after.mean, 1.5);
                // Beside the box's ends a blurred shadow fades sooner than one that
                // lies round a corner: lightened a little too much there, nowhere
                // left much darker than the ground (before: 34 to 127 levels).
                EXPECT_LE(after.darker, 20);
            }
            EXPECT_EQ(differenceOver(read, plainGrey, beyond).largest, 0);
        }
    }
}

TEST(MarginShadow, WhatAWindowAboveCoversOfTheMarginStaysAsItIs)
{
    const QImage page = pages().front().image;
    QImage read = withPopup(page, {16, 0.3, QPoint(0, 2)});
    // A window above the popup over the right side of its margin.
    const QRect covered(box.right() + 1, box.top() - margin, margin, box.height() + 2 * margin);
    QPainter painter(&read);
    painter.fillRect(covered, QColor(0x808080));
    painter.end();
    const QImage drawn = read;
    evenOutMarginShadows(read, {popupWithMargin(covered)});
    EXPECT_EQ(differenceOver(read, drawn, QRegion(covered)).largest, 0);
    EXPECT_GT(differenceOver(read, drawn, QRegion(box.adjusted(-margin, 0, 0, 0)).subtracted(QRegion(box))).mean, 2);
}

TEST(MarginShadow, APopupAtThePagesCornerIsEvenedOutOnThePage)
{
    // Its margin runs off the page above and on the left, where no line beyond the
    // shadow is there to measure from: what shows of it comes back close to what it is
    // with no shadow (without the measure of the other sides, 4 to 12 levels off on
    // average).
    const QRect corner(QPoint(6, 4), box.size());
    const QRegion inMargin = QRegion(corner.adjusted(-margin, -margin, margin, margin) & QRect(QPoint(), pageSize))
                                 .subtracted(QRegion(corner));
    for (const Page &page : pages()) {
        SCOPED_TRACE(page.name);
        const QImage plain = withPopup(page.image, {margin, 0, {}}, corner);
        QImage read = withPopup(page.image, {16, 0.3, QPoint(0, 2)}, corner);
        evenOutMarginShadows(read, {popupWithMargin({}, corner)});
        EXPECT_LE(differenceOver(read, plain, inMargin).mean, 2.5);
    }
}

TEST(MarginShadow, AMarginToldInPartsIsEvenedOutAsTheSameMarginToldWhole)
{
    // Told on a screen of two pixels per point, the margin's parts meet inside one
    // pixel of the recognition copy wherever one ends on an odd row or column: that
    // pixel is still lightened once, as with the margin told whole.
    constexpr QSize screen = pageSize * 2;
    const QRect onScreen(box.topLeft() * 2, box.size() * 2);
    const WindowTitleBar whole = test::popupWithMargin(screen, onScreen, 2 * margin);
    const auto inPixels = [&](const QRectF &part) {
        return QRect(qRound(part.x() * screen.width()), qRound(part.y() * screen.height()),
                     qRound(part.width() * screen.width()), qRound(part.height() * screen.height()));
    };
    const auto normalisedOnScreen = [&](const QRect &part) {
        return QRectF(double(part.x()) / screen.width(), double(part.y()) / screen.height(),
                      double(part.width()) / screen.width(), double(part.height()) / screen.height());
    };
    const struct {
        const char *name;
        bool across; // cut across its rows, else across its columns
    } cuts[] = {{"rows", true}, {"columns", false}};
    for (const auto &cut : cuts) {
        SCOPED_TRACE(cut.name);
        // Every part of the margin cut in two on an odd row (or column) of the screen.
        WindowTitleBar inParts = whole;
        inParts.throughMargin.clear();
        for (const QRectF &part : whole.throughMargin) {
            const QRect pixels = inPixels(part);
            if (cut.across) {
                const int at = pixels.top() + (pixels.height() / 2 | 1);
                inParts.throughMargin.push_back(normalisedOnScreen(QRect(pixels.left(), pixels.top(), pixels.width(), at - pixels.top())));
                inParts.throughMargin.push_back(normalisedOnScreen(QRect(QPoint(pixels.left(), at), pixels.bottomRight())));
            } else {
                const int at = pixels.left() + (pixels.width() / 2 | 1);
                inParts.throughMargin.push_back(normalisedOnScreen(QRect(pixels.left(), pixels.top(), at - pixels.left(), pixels.height())));
                inParts.throughMargin.push_back(normalisedOnScreen(QRect(QPoint(at, pixels.top()), pixels.bottomRight())));
            }
        }
        for (const Page &page : pages()) {
            SCOPED_TRACE(page.name);
            const QImage shadowed = withPopup(page.image, {16, 0.3, QPoint(0, 2)});
            QImage once = shadowed;
            evenOutMarginShadows(once, {whole});
            QImage cutUp = shadowed;
            evenOutMarginShadows(cutUp, {inParts});
            EXPECT_EQ(differenceOver(cutUp, once, QRegion(once.rect())).largest, 0);
        }
    }
}

TEST(MarginShadow, AShadowThatFallsIsEvenedOutBesideTheBoxsEndsAsAlongItsMiddle)
{
    // A shadow that falls a few pixels lies beside the box's top rows as round a
    // corner of the box it falls from: weaker there than beside the box's middle.
    // On flat grounds of every brightness, each pixel of the margin comes back close
    // to the ground, beside the box's ends too (white would hide too much lightening
    // by clipping at 255).
    const test::MarginShadow shadows[] = {
        {10, 0.35, QPoint(0, 3)},
        {16, 0.3, QPoint(0, 2)},
        {22, 0.35, QPoint(0, 4)},
        {14, 0.3, QPoint(3, 3)},
    };
    const QRegion inMargin = QRegion(box.adjusted(-margin, -margin, margin, margin)).subtracted(QRegion(box));
    for (const int ground : {120, 160, 200, 240}) {
        QImage page(pageSize, QImage::Format_RGB32);
        page.fill(QColor(ground, ground, ground));
        const QImage plain = withPopup(page, {margin, 0, {}});
        for (const test::MarginShadow &shadow : shadows) {
            SCOPED_TRACE(::testing::Message() << "ground " << ground << ", " << shadow.strength << " over " << shadow.reach
                                              << " falling " << shadow.offset.x() << "," << shadow.offset.y());
            QImage read = withPopup(page, shadow);
            evenOutMarginShadows(read, {popupWithMargin()});
            EXPECT_LE(differenceOver(read, plain, inMargin).largest, 12);
        }
    }
}

TEST(MarginShadow, AShadowNearThePagesEdgeIsEvenedOutAsWithRoomRoundIt)
{
    // The band measured round a popup reaches as far out as a compositor's shadow,
    // further than a toolkit's: near the page's edge (a menu dropped from a top panel,
    // a popup near the screen's bottom) the page cuts that band but not the shadow in
    // it, which is measured whole there. A shadow that falls comes back close to the
    // ground round the box wherever the popup lies (before: 24 to 42 levels off beside
    // a band cut above or below). So does a sharp one, reaching a few pixels and
    // falling as far or further, which lies mostly below the box, or below it and on
    // its right (before: 13 to 72 levels off, with room round it too).
    const QSize box(30, 40);
    constexpr int margin = 16;
    const struct {
        const char *name;
        QSize page;
        QPoint at;
    } places[] = {
        {"room round it", {200, 200}, {85, 80}},
        {"near the top", {200, 200}, {85, 30}},
        {"near the bottom", {200, 200}, {85, 130}},
        {"near the left", {200, 200}, {30, 80}},
        {"near the right", {200, 200}, {140, 80}},
        {"near the top and the bottom", {121, 91}, {40, 30}},
        {"near the top and the bottom, wider", {148, 91}, {40, 30}},
    };
    const test::MarginShadow shadows[] = {
        {12, 0.285, QPoint(0, 2)},
        {12, 0.285, QPoint(0, 4)},
        {16, 0.3, QPoint(3, 3)},
        {2, 0.35, QPoint(0, 4)},
        {2, 0.13, QPoint(0, 1)},
        {1, 0.05, QPoint(0, 1)},
        {3, 0.3, QPoint(0, 2)},
        {2, 0.35, QPoint(3, 3)},
        {2, 0.2, QPoint(2, 2)},
    };
    QImage popup(box, QImage::Format_RGB32);
    popup.fill(QColor(0xf2f2f2));
    for (const auto &place : places) {
        const QRect at(place.at, box);
        const QRegion inMargin = QRegion(at.adjusted(-margin, -margin, margin, margin)).subtracted(QRegion(at));
        const QRegion beyond = QRegion(QRect(QPoint(), place.page)).subtracted(inMargin).subtracted(QRegion(at));
        for (const int ground : {160, 200, 230, 252}) {
            QImage page(place.page, QImage::Format_RGB32);
            page.fill(QColor(ground, ground, ground));
            const auto drawn = [&](const test::MarginShadow &shadow) {
                QImage screen = page;
                QPainter(&screen).drawImage(at.topLeft() - QPoint(margin, margin), test::shadowedPopupImage(popup, margin, shadow));
                return screen.convertToFormat(QImage::Format_Grayscale8);
            };
            const QImage plain = drawn({margin, 0, {}});
            for (const test::MarginShadow &shadow : shadows) {
                SCOPED_TRACE(::testing::Message() << place.name << ", ground " << ground << ", " << shadow.strength << " over "
                                                  << shadow.reach << " falling " << shadow.offset.x() << ","
                                                  << shadow.offset.y());
                QImage read = drawn(shadow);
                evenOutMarginShadows(read, {test::popupWithMargin(place.page, at, margin)});
                EXPECT_LE(differenceOver(read, plain, inMargin).largest, 12);
                EXPECT_LE(differenceOver(read, plain, beyond).largest, 2);
            }
        }
    }
}
