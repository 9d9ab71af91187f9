#include "capture/TitleBarStrips.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>

using namespace scryline;

namespace {

constexpr uchar barGround = 60;
constexpr uchar barInk = 230;
constexpr uchar pageGround = 255;
constexpr uchar pageInk = 20;

// A grey page of 200 × 100: a dark bar over rows 0 … 19 with light marks in it (its
// title and buttons), and below it a light page whose first row is a run of bordered
// buttons, their borders running up to the bar's lower edge.
QImage barOverPage()
{
    QImage page(200, 100, QImage::Format_Grayscale8);
    page.fill(pageGround);
    for (int y = 0; y < 20; ++y)
        std::fill_n(page.scanLine(y), 200, barGround);
    for (int y = 6; y < 14; ++y) {
        for (int x = 80; x < 120; x += 3)
            page.scanLine(y)[x] = barInk;
        page.scanLine(y)[190] = barInk;
    }
    for (int y = 20; y < 40; ++y) {
        for (int x : {0, 40, 80})
            page.scanLine(y)[x] = pageInk;
    }
    return page;
}

QRectF normalised(const QRect &pixels, QSize size)
{
    return QRectF(double(pixels.x()) / size.width(), double(pixels.y()) / size.height(),
                  double(pixels.width()) / size.width(), double(pixels.height()) / size.height());
}

WindowTitleBar barOf(const std::vector<QRect> &parts, QSize size)
{
    WindowTitleBar bar{QStringLiteral("Notes Editor"), {}};
    for (const QRect &part : parts)
        bar.visibleParts.push_back(normalised(part, size));
    return bar;
}

// Every pixel of `area` of `image` has `level`.
::testing::AssertionResult flat(const QImage &image, const QRect &area, uchar level)
{
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.constScanLine(y)[x] != level)
                return ::testing::AssertionFailure()
                       << "pixel " << x << "," << y << " is " << int(image.constScanLine(y)[x]) << ", not " << int(level);
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(TitleBarStrips, ABarIsPaintedOverInTheGroundOfTheRowBelowIt)
{
    const QImage original = barOverPage();
    struct Case {
        const char *name;
        std::vector<QRect> parts;
        std::vector<QRect> kept; // what stays as it was
    } cases[] = {
        {"the whole bar", {QRect(0, 0, 200, 20)}, {QRect(0, 20, 200, 80)}},
        // A window above the bar's middle: its pixels there are its own.
        {"two parts beside a window above", {QRect(0, 0, 70, 20), QRect(130, 0, 70, 20)},
         {QRect(70, 0, 60, 20), QRect(0, 20, 200, 80)}},
        {"no visible part", {}, {QRect(0, 0, 200, 100)}},
    };
    for (const Case &c : cases) {
        QImage page = original;
        TitleBarStrips::paintOver(page, {barOf(c.parts, page.size())});
        for (const QRect &part : c.parts)
            EXPECT_TRUE(flat(page, part, pageGround)) << c.name;
        for (const QRect &kept : c.kept)
            EXPECT_EQ(page.copy(kept), original.copy(kept)) << c.name;
    }

    // A bar at the page's foot has no row below it: its own ground.
    QImage foot(50, 30, QImage::Format_Grayscale8);
    foot.fill(pageGround);
    for (int y = 20; y < 30; ++y)
        std::fill_n(foot.scanLine(y), 50, barGround);
    foot.scanLine(25)[10] = barInk;
    TitleBarStrips::paintOver(foot, {barOf({QRect(0, 20, 50, 10)}, foot.size())});
    EXPECT_TRUE(flat(foot, QRect(0, 20, 50, 10), barGround));
}

TEST(TitleBarStrips, ABarsVisiblePartsAreCutOutOnAGroundOfTheirOwnAndReadBackInPlace)
{
    const QImage page = barOverPage();
    // The lower window's bar is covered in its middle by a window above, whose bar
    // (rows 50 … 59, another ground) is the second strip.
    QImage twoBars = page;
    for (int y = 50; y < 60; ++y)
        std::fill_n(twoBars.scanLine(y) + 20, 100, uchar(140));
    const WindowTitleBar lower = barOf({QRect(0, 0, 70, 20), QRect(130, 0, 70, 20)}, page.size());
    const WindowTitleBar upper = barOf({QRect(20, 50, 100, 10)}, page.size());

    const TitleBarStrips strips = TitleBarStrips::cut(twoBars, {lower, upper});
    ASSERT_EQ(strips.strips.size(), 2u);
    ASSERT_FALSE(strips.image.isNull());
    EXPECT_EQ(strips.image.format(), QImage::Format_Grayscale8);
    const TitleBarStrips::Strip &first = strips.strips[0];
    const TitleBarStrips::Strip &second = strips.strips[1];
    EXPECT_EQ(first.onPage, QRect(0, 0, 200, 20));
    EXPECT_EQ(second.onPage, QRect(20, 50, 100, 10));
    // Each strip has room around it, and the two never touch.
    EXPECT_TRUE(first.segment.contains(QRect(first.inImage, first.onPage.size())));
    EXPECT_GT(first.inImage.y() - first.segment.top(), 0);
    EXPECT_GE(second.segment.top(), first.segment.bottom() + 1);
    EXPECT_LE(second.segment.bottom(), strips.image.height() - 1);

    // The visible parts as they were; the covered middle and the room around are the
    // bar's ground.
    const auto inImage = [&](const TitleBarStrips::Strip &strip, const QRect &onPage) {
        return onPage.translated(strip.inImage - strip.onPage.topLeft());
    };
    EXPECT_EQ(strips.image.copy(inImage(first, QRect(0, 0, 70, 20))), twoBars.copy(0, 0, 70, 20));
    EXPECT_EQ(strips.image.copy(inImage(first, QRect(130, 0, 70, 20))), twoBars.copy(130, 0, 70, 20));
    EXPECT_TRUE(flat(strips.image, inImage(first, QRect(70, 0, 60, 20)), barGround));
    EXPECT_TRUE(flat(strips.image, QRect(0, first.segment.top(), strips.image.width(), first.inImage.y() - first.segment.top()),
                     barGround));
    EXPECT_EQ(strips.image.copy(inImage(second, second.onPage)), twoBars.copy(second.onPage));

    // What is read in a strip goes back where its bar shows; what lies outside every
    // strip, or only where the bar runs on under the window above, does not. What
    // reaches from a visible part into where the bar runs on keeps the part's share.
    const QSizeF size = strips.image.size();
    const auto read = [&](const QRect &pixels) {
        return TextFragment{QStringLiteral("word"), 0.9,
                            QRectF(pixels.x() / size.width(), pixels.y() / size.height(), pixels.width() / size.width(),
                                   pixels.height() / size.height())};
    };
    const QRect titleInFirst = inImage(first, QRect(50, 6, 40, 8));
    const QRect titleInSecond = inImage(second, QRect(30, 52, 20, 6));
    const std::vector<TextFragment> placed = strips.onPage({
        read(titleInFirst),
        read(titleInSecond),
        read(QRect(first.inImage.x() - 5, first.segment.top(), 3, 2)), // in the room around the strip, outside the bar
        read(inImage(first, QRect(80, 6, 40, 8))),                      // where the window above stands
    });
    ASSERT_EQ(placed.size(), 2u);
    const auto near = [](const QRectF &a, const QRectF &b) {
        return std::abs(a.x() - b.x()) < 1e-9 && std::abs(a.y() - b.y()) < 1e-9 && std::abs(a.width() - b.width()) < 1e-9
            && std::abs(a.height() - b.height()) < 1e-9;
    };
    EXPECT_TRUE(near(placed[0].box, normalised(QRect(50, 6, 20, 8), page.size())));
    EXPECT_TRUE(near(placed[1].box, normalised(QRect(30, 52, 20, 6), page.size())));
    EXPECT_EQ(placed[0].text, QStringLiteral("word"));
    EXPECT_EQ(placed[0].confidence, 0.9);
}

TEST(TitleBarStrips, APopupOverABarIsCutApartOnAGreyGroundPaintedOverAndWhatIsReadOnItKeepsItsLayer)
{
    // Two tooltips (pale, with dark words) over the bar, the second reaching a few rows
    // into the page's first row.
    QImage page = barOverPage();
    constexpr uchar edgeLine = 30;
    std::fill_n(page.scanLine(19), 200, edgeLine); // the bar's lower edge
    const QRect first(10, 2, 50, 12);
    const QRect second(130, 8, 60, 16);
    for (const QRect &tip : {first, second}) {
        for (int y = tip.top(); y <= tip.bottom(); ++y)
            std::fill_n(page.scanLine(y) + tip.left(), tip.width(), uchar(250));
        for (int x = tip.left() + 4; x < tip.right() - 4; x += 3)
            page.scanLine(tip.center().y())[x] = pageInk;
    }
    const WindowTitleBar bar = barOf({QRect(0, 0, 10, 20), QRect(10, 14, 50, 6), QRect(60, 0, 70, 20),
                                      QRect(130, 0, 60, 8), QRect(190, 0, 10, 20)},
                                     page.size());
    WindowTitleBar firstTip{{}, {normalised(first, page.size())}, true, true};
    WindowTitleBar secondTip{{}, {normalised(second, page.size())}, true, true};

    // The bars and the popups are cut apart: a pale tooltip beside a dark bar in one
    // image would move the threshold the bar's title is read with.
    const std::vector<WindowTitleBar> titleBars{bar, firstTip, secondTip};
    const TitleBarStrips bars = TitleBarStrips::cut(page, titleBars);
    const TitleBarStrips tips = TitleBarStrips::cut(page, titleBars, true);
    ASSERT_EQ(bars.strips.size(), 1u);
    ASSERT_EQ(tips.strips.size(), 2u);
    EXPECT_EQ(bars.strips[0].onPage, QRect(0, 0, 200, 20));
    EXPECT_EQ(bars.strips[0].layer, 0);
    EXPECT_EQ(tips.strips[0].layer, 1);
    EXPECT_EQ(tips.strips[1].layer, 2);
    for (const TitleBarStrips::Strip &strip : tips.strips)
        EXPECT_EQ(tips.image.copy(QRect(strip.inImage, strip.onPage.size())), page.copy(strip.onPage));
    // A tooltip's strip lies on a grey ground, neither its own pale one nor the bar's.
    const TitleBarStrips::Strip &tip = tips.strips[1];
    const uchar surround = tips.image.constScanLine(tip.segment.top())[0];
    EXPECT_TRUE(flat(tips.image, QRect(0, tip.segment.top(), tips.image.width(), tip.inImage.y() - tip.segment.top()),
                     surround));
    EXPECT_GT(std::abs(int(surround) - 250), 64);
    EXPECT_GT(std::abs(int(surround) - int(barGround)), 16);
    // Where the tooltips hide the bar, the bar runs on as each of its rows shows: its
    // ground, with no edge left where a tooltip stood.
    const QPoint barOffset = bars.strips[0].inImage;
    EXPECT_TRUE(flat(bars.image, QRect(QPoint(10, 2), QSize(50, 4)).translated(barOffset), barGround));
    EXPECT_TRUE(flat(bars.image, QRect(QPoint(130, 14), QSize(60, 5)).translated(barOffset), barGround));
    EXPECT_TRUE(flat(bars.image, QRect(QPoint(130, 19), QSize(60, 1)).translated(barOffset), edgeLine));

    // On the page, the tooltips go with the bar, in the ground of what lies below them.
    QImage painted = page;
    TitleBarStrips::paintOver(painted, titleBars);
    EXPECT_TRUE(flat(painted, first, pageGround));
    EXPECT_TRUE(flat(painted, second, pageGround));

    const auto read = [](const TitleBarStrips &strips, const TitleBarStrips::Strip &strip) {
        const QSizeF size = strips.image.size();
        const QRect pixels(strip.inImage + QPoint(2, 2), QSize(8, 4));
        return TextFragment{QStringLiteral("word"), 0.9,
                            QRectF(pixels.x() / size.width(), pixels.y() / size.height(), pixels.width() / size.width(),
                                   pixels.height() / size.height())};
    };
    const std::vector<TextFragment> inBar = bars.onPage({read(bars, bars.strips[0])});
    const std::vector<TextFragment> inTips = tips.onPage({read(tips, tips.strips[0]), read(tips, tips.strips[1])});
    ASSERT_EQ(inBar.size(), 1u);
    ASSERT_EQ(inTips.size(), 2u);
    EXPECT_EQ(inBar[0].layer, 0);
    EXPECT_EQ(inTips[0].layer, 1);
    EXPECT_EQ(inTips[1].layer, 2);
}

TEST(TitleBarStrips, ABarsStripTakesNoPixelThatAPopupTouches)
{
    // A popup over the bar whose edges fall between pixels of the copy, as they do on
    // a screen of two pixels per point: the pixels it shares with the bar blend its
    // outline into the bar's ground. The bar's strip keeps none of them.
    QImage page = barOverPage();
    const QRectF popup(40.5, 4.5, 50, 25.5); // reaching down over the page
    constexpr uchar blended = 150;
    for (int y = 4; y < 30; ++y) {
        for (int x = 40; x <= 90; ++x)
            page.scanLine(y)[x] = (x == 40 || x == 90 || y == 4) ? blended : uchar(250);
    }
    const auto normalisedF = [&](const QRectF &rect) {
        return QRectF(rect.x() / page.width(), rect.y() / page.height(), rect.width() / page.width(),
                      rect.height() / page.height());
    };
    WindowTitleBar bar{QStringLiteral("Notes Editor"), {}};
    for (const QRectF &part : {QRectF(0, 0, 200, 4.5), QRectF(0, 4.5, 40.5, 15.5), QRectF(90.5, 4.5, 109.5, 15.5)})
        bar.visibleParts.push_back(normalisedF(part));
    const std::vector<WindowTitleBar> titleBars{bar, WindowTitleBar{{}, {normalisedF(popup)}, true, true}};

    const TitleBarStrips bars = TitleBarStrips::cut(page, titleBars);
    ASSERT_EQ(bars.strips.size(), 1u);
    const QPoint offset = bars.strips[0].inImage - bars.strips[0].onPage.topLeft();
    // Where the popup stands, the bar runs on in its ground; beside it and above it the
    // bar is as it shows.
    EXPECT_TRUE(flat(bars.image, QRect(40, 4, 51, 16).translated(offset), barGround));
    EXPECT_EQ(bars.image.copy(QRect(0, 0, 40, 20).translated(offset)), page.copy(0, 0, 40, 20));
    EXPECT_EQ(bars.image.copy(QRect(91, 0, 109, 20).translated(offset)), page.copy(91, 0, 109, 20));
    EXPECT_EQ(bars.image.copy(QRect(0, 0, 200, 4).translated(offset)), page.copy(0, 0, 200, 4));
    // The popup's own strip has its outline, blended as it shows.
    const TitleBarStrips tips = TitleBarStrips::cut(page, titleBars, true);
    ASSERT_EQ(tips.strips.size(), 1u);
    EXPECT_EQ(tips.strips[0].onPage, QRect(40, 4, 51, 26));
}

TEST(TitleBarStrips, ATitleWhoseLettersAPopupsTopCutsThroughStandsOverTheLettersThatShow)
{
    // A bar of 20 rows, its icon at the left, its title beside it and its buttons at
    // the right end, light on dark, over a light page; a pale popup over the bar
    // reaching down over the page, its top within the bar. Read on the bar's strip,
    // the upper parts of letters that show above a popup give nothing the recogniser
    // keeps: the title stands over them, once enough of them shows to read.
    const QString title = QStringLiteral("Inventory Table");
    QImage drawn(320, 60, QImage::Format_RGB32);
    drawn.fill(QColor(pageGround, pageGround, pageGround));
    QRect letters;
    int baseline = 0;
    int xHeight = 0;
    {
        QPainter painter(&drawn);
        painter.fillRect(QRect(0, 0, 320, 20), QColor(barGround, barGround, barGround));
        const QColor ink(barInk, barInk, barInk);
        painter.fillRect(QRect(4, 3, 14, 14), ink); // the icon, a tile
        painter.setPen(QPen(ink, 1.5));
        // The buttons: maximise and restore, a box each, and close, an X.
        painter.drawRect(QRectF(262.5, 6.5, 8, 8));
        painter.drawRect(QRectF(282.5, 6.5, 8, 8));
        painter.drawLine(302, 6, 310, 14);
        painter.drawLine(310, 6, 302, 14);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(12);
        painter.setFont(font);
        const QFontMetrics metrics(font);
        baseline = 14;
        xHeight = metrics.xHeight();
        painter.drawText(28, baseline, title);
        letters = QRect(28, baseline - metrics.capHeight(), metrics.horizontalAdvance(title), metrics.capHeight());
    }
    const QImage page = drawn.convertToFormat(QImage::Format_Grayscale8);
    ASSERT_GE(xHeight, 5);

    const int throughTheLetters = baseline - xHeight / 2; // the lower half of each letter hidden
    const int atTheirTips = baseline - xHeight + 1;       // no more than their tips show
    const struct {
        const char *name;
        QRect popup;
        bool readable = true;
        bool titled = true; // whether a title stands over the letters
    } cases[] = {
        {"over the title and the icon, its top through the letters", QRect(0, throughTheLetters, 170, 40)},
        {"over the title's middle", QRect(60, throughTheLetters, 60, 40)},
        {"wider than the bar", QRect(-10, throughTheLetters, 340, 40)},
        {"a window whose name could not be decoded", QRect(0, throughTheLetters, 170, 40), false, false},
        {"its top at the letters' tips", QRect(0, atTheirTips, 170, 40), true, false},
        {"its top above the bar, hiding the title whole", QRect(0, -4, 170, 40), true, false},
        {"its top below the letters", QRect(0, baseline + 1, 170, 40), true, false},
        {"over the icon alone", QRect(0, throughTheLetters, 24, 40), true, false},
        {"over the buttons alone", QRect(256, throughTheLetters, 64, 40), true, false},
    };
    for (const auto &one : cases) {
        QImage shown = page;
        const QRect popup = one.popup & shown.rect();
        for (int y = popup.top(); y <= popup.bottom(); ++y)
            std::fill_n(shown.scanLine(y) + popup.left(), popup.width(), uchar(250));
        std::vector<QRect> barParts;
        for (const QRect &part : QRegion(0, 0, 320, 20).subtracted(QRegion(popup)))
            barParts.push_back(part);
        WindowTitleBar bar = barOf(barParts, shown.size());
        bar.title = title;
        bar.titleReadable = one.readable;
        const std::vector<WindowTitleBar> titleBars{bar, WindowTitleBar{{}, {normalised(popup, shown.size())}, true, true}};

        const TitleBarStrips strips = TitleBarStrips::cut(shown, titleBars);
        if (!one.titled) {
            EXPECT_TRUE(strips.cutTitles.empty()) << one.name << ": " << strips.cutTitles.front().text.toStdString();
            continue;
        }
        ASSERT_EQ(strips.cutTitles.size(), 1u) << one.name;
        const TextFragment &cut = strips.cutTitles.front();
        EXPECT_EQ(cut.text, title) << one.name;
        EXPECT_TRUE(cut.windowTitle) << one.name;
        EXPECT_EQ(cut.layer, 0) << one.name;
        EXPECT_GE(cut.confidence, 0.3) << one.name;
        // Over the letters that show above the popup, within the bar: where the layout
        // finds the bar's text.
        const QRectF box(cut.box.x() * shown.width(), cut.box.y() * shown.height(), cut.box.width() * shown.width(),
                         cut.box.height() * shown.height());
        const QRect showing = letters.intersected(QRect(popup.left(), 0, popup.width(), popup.top()));
        EXPECT_TRUE(box.intersects(QRectF(showing))) << one.name;
        EXPECT_GE(box.left(), popup.left()) << one.name;
        EXPECT_LE(box.right(), popup.right() + 1) << one.name;
        EXPECT_GE(box.top(), 0) << one.name;
        EXPECT_LE(box.bottom(), popup.top()) << one.name;
        EXPECT_TRUE(QRectF(0, 0, 320, popup.top()).contains(box.center())) << one.name;
        // Nothing of it comes from the popups' own strips.
        EXPECT_TRUE(TitleBarStrips::cut(shown, titleBars, true).cutTitles.empty()) << one.name;
    }
    // A title that its popup leaves whole gives none, nor does a bar with no popup.
    EXPECT_TRUE(TitleBarStrips::cut(page, {barOf({QRect(0, 0, 320, 20)}, page.size())}).cutTitles.empty());
}

TEST(TitleBarStrips, ACutTitlesStrokesStandWithinALettersGapOfEachOther)
{
    // Stems light on a dark bar, two pixels wide, a popup's top cutting through them:
    // stems as far apart as a wide font's or a bold title's letters (up to 6 pixels
    // between two) are letters, a title stands over them; stems further apart (a row
    // of buttons, an icon's bars) are not.
    const struct {
        const char *name;
        int pitch; // from one stem's left to the next
        bool titled;
    } cases[] = {
        {"close stems", 4, true},
        {"stems 5 pixels apart", 7, true},
        {"stems 6 pixels apart", 8, true},
        {"stems 7 pixels apart", 9, false},
    };
    for (const auto &c : cases) {
        QImage page(320, 60, QImage::Format_Grayscale8);
        page.fill(pageGround);
        for (int y = 0; y < 20; ++y)
            std::fill_n(page.scanLine(y), 320, barGround);
        for (int stem = 0; stem < 8; ++stem) {
            for (int y = 4; y < 16; ++y)
                std::fill_n(page.scanLine(y) + 100 + stem * c.pitch, 2, barInk);
        }
        const QRect popup(90, 12, 120, 48);
        for (int y = popup.top(); y <= popup.bottom(); ++y)
            std::fill_n(page.scanLine(y) + popup.left(), popup.width(), uchar(250));
        std::vector<QRect> barParts;
        for (const QRect &part : QRegion(0, 0, 320, 20).subtracted(QRegion(popup)))
            barParts.push_back(part);
        WindowTitleBar bar = barOf(barParts, page.size());
        const TitleBarStrips strips =
            TitleBarStrips::cut(page, {bar, WindowTitleBar{{}, {normalised(popup, page.size())}, true, true}});
        EXPECT_EQ(strips.cutTitles.size(), c.titled ? 1u : 0u) << c.name;
    }
}

TEST(TitleBarStrips, APopupGoesInTheGroundAroundItNotInALineTouchingIt)
{
    // A pale popup on a white page whose text field's border runs round it a pixel
    // wide, right against its box: the popup goes in the page's white, which most of
    // the ground around it has, and leaves no grey block where it stood.
    QImage page(200, 100, QImage::Format_Grayscale8);
    page.fill(pageGround);
    const QRect popup(70, 30, 60, 40);
    const QRect border = popup.adjusted(-1, -1, 1, 1);
    for (int x = border.left(); x <= border.right(); ++x)
        page.scanLine(border.top())[x] = page.scanLine(border.bottom())[x] = 150;
    for (int y = border.top(); y <= border.bottom(); ++y)
        page.scanLine(y)[border.left()] = page.scanLine(y)[border.right()] = 150;
    for (int y = popup.top(); y <= popup.bottom(); ++y)
        std::fill_n(page.scanLine(y) + popup.left(), popup.width(), uchar(235));
    TitleBarStrips::paintOver(page, {WindowTitleBar{{}, {normalised(popup, page.size())}, true, true}});
    EXPECT_TRUE(flat(page, popup, pageGround));
}

TEST(TitleBarStrips, AWindowsFrameBesideAndBelowItsOwnAreaGoesInItsNearestPixelsWhereItShows)
{
    // A window framed on a dark desktop: a bar of 12 rows, a border of 2 pixels and a
    // handle of 4 more at the foot; its own area is white with a grey band across its
    // left edge and a letter's stroke in its middle. A second window stands over its
    // right part, and a popup over its left side.
    constexpr uchar desktop = 30;
    constexpr uchar border = 90;
    constexpr uchar band = 200;
    const QRect frame(20, 10, 120, 80);
    const QRect own(22, 22, 116, 62);
    const QRect higher(100, 40, 80, 70); // a window, higher in the stack
    QImage original(200, 120, QImage::Format_Grayscale8);
    original.fill(desktop);
    for (int y = frame.top(); y <= frame.bottom(); ++y)
        std::fill_n(original.scanLine(y) + frame.left(), frame.width(), border);
    for (int y = own.top(); y <= own.bottom(); ++y) {
        std::fill_n(original.scanLine(y) + own.left(), own.width(), pageGround);
        if (y >= 50 && y < 60)
            std::fill_n(original.scanLine(y) + own.left(), 10, band);
    }
    for (int y = 30; y < 45; ++y)
        original.scanLine(y)[60] = pageInk;
    for (int y = higher.top(); y <= higher.bottom(); ++y)
        std::fill_n(original.scanLine(y) + higher.left(), higher.width(), uchar(180));

    WindowTitleBar window = barOf({QRect(frame.topLeft(), QSize(80, 12))}, original.size());
    for (const QRect &part : QRegion(frame).subtracted(QRegion(higher)))
        window.windowParts.push_back(normalised(part, original.size()));
    window.frame = normalised(frame, original.size());
    window.client = normalised(own, original.size());

    QImage page = original;
    TitleBarStrips::paintOver(page, {window});
    // Each pixel of the frame beside and below the window's own area that shows is its
    // nearest own pixel's level: the grey band runs on to the frame's edge, and no
    // edge of the frame is left down the side nor along the foot.
    const QRegion sides = QRegion(QRect(QPoint(frame.left(), own.top()), frame.bottomRight()))
                              .subtracted(QRegion(own))
                              .subtracted(QRegion(higher));
    for (const QRect &part : sides) {
        for (int y = part.top(); y <= part.bottom(); ++y) {
            for (int x = part.left(); x <= part.right(); ++x) {
                const int nearestX = std::clamp(x, own.left(), own.right());
                const int nearestY = std::clamp(y, own.top(), own.bottom());
                ASSERT_EQ(page.constScanLine(y)[x], original.constScanLine(nearestY)[nearestX]) << x << "," << y;
            }
        }
    }
    EXPECT_TRUE(flat(page, QRect(frame.left(), 50, 2, 10), band));
    // The window's own pixels, the higher window's and the desktop's stay.
    for (const QRect &kept : {own, higher, QRect(0, 0, 200, 10), QRect(0, 10, 20, 110)})
        EXPECT_EQ(page.copy(kept), original.copy(kept));

    // A popup over the window's left side goes in the ground around it, the frame's
    // side under it with the rest: no piece of the side is left below or above it.
    const QRect popup(10, 60, 30, 12);
    QImage withPopup = original;
    for (int y = popup.top(); y <= popup.bottom(); ++y)
        std::fill_n(withPopup.scanLine(y) + popup.left(), popup.width(), uchar(240));
    TitleBarStrips::paintOver(withPopup, {window, WindowTitleBar{{}, {normalised(popup, original.size())}, true, true}});
    EXPECT_TRUE(flat(withPopup, QRect(frame.left(), 73, 2, own.bottom() - 72), pageGround));
    EXPECT_TRUE(flat(withPopup, QRect(frame.left(), own.top(), 2, 28), pageGround));

    // A record that does not tell the frame and the window's own area leaves the frame
    // as it is.
    WindowTitleBar untold = window;
    untold.frame = QRectF();
    untold.client = QRectF();
    QImage unpainted = original;
    TitleBarStrips::paintOver(unpainted, {untold});
    EXPECT_EQ(unpainted.copy(QRect(frame.left(), own.top(), frame.width(), frame.bottom() - own.top() + 1)),
              original.copy(QRect(frame.left(), own.top(), frame.width(), frame.bottom() - own.top() + 1)));
}

TEST(TitleBarStrips, APopupWhollyInsideAThickBarGoesWithTheBarInTheGroundBelow)
{
    // A thick dark bar with a pale label inside it: painted before the bar, or in one
    // round with it, the label would take the bar's colour from below it and stay on
    // the page as a dark box once the bar is gone.
    QImage page(200, 100, QImage::Format_Grayscale8);
    page.fill(pageGround);
    for (int y = 0; y < 40; ++y)
        std::fill_n(page.scanLine(y), 200, barGround);
    const QRect label(60, 10, 40, 12);
    for (int y = label.top(); y <= label.bottom(); ++y)
        std::fill_n(page.scanLine(y) + label.left(), label.width(), uchar(245));
    std::vector<QRect> barParts;
    for (const QRect &part : QRegion(0, 0, 200, 40).subtracted(QRegion(label)))
        barParts.push_back(part);
    const WindowTitleBar bar = barOf(barParts, page.size());
    const WindowTitleBar popup{{}, {normalised(label, page.size())}, true, true};

    for (const auto &titleBars : {std::vector<WindowTitleBar>{bar, popup}, std::vector<WindowTitleBar>{popup, bar}}) {
        QImage painted = page;
        TitleBarStrips::paintOver(painted, titleBars);
        EXPECT_TRUE(flat(painted, QRect(0, 0, 200, 40), pageGround));
    }
}

TEST(TitleBarStrips, APopupsFrameIsTakenOffItsStripAndItsWordsKept)
{
    // Menus and labels as toolkits frame them, over a dark bar: on its strip each is its
    // ground and its words, with no frame close around them.
    constexpr uchar ground = 217;
    constexpr uchar ink = 31;
    const QRect area(40, 4, 90, 60);
    // A frame as lines from the edge in, each as the level it is drawn in on each side
    // (top, bottom, left, right).
    using Lines = std::vector<std::array<uchar, 4>>;
    const struct {
        const char *name;
        Lines lines;
        int taken; // how many lines go on each side
    } cases[] = {
        {"no frame", {}, 0},
        {"a solid line", {{138, 138, 138, 138}}, 1},
        {"a light and dark relief", {{255, 110, 255, 110}}, 1},
        {"a raised frame of two lines", {{255, 64, 255, 64}, {245, 160, 245, 160}}, 2},
        {"a frame of a line and a blended line", {{110, 110, 110, 110}, {170, 170, 170, 170}}, 2},
        // A faint line outside a dark one goes with it.
        {"a faint line, then a dark one inside it", {{230, 230, 230, 230}, {110, 110, 110, 110}}, 2},
    };
    for (const auto &c : cases) {
        QImage page = barOverPage();
        for (int y = area.top(); y <= area.bottom(); ++y)
            std::fill_n(page.scanLine(y) + area.left(), area.width(), ground);
        for (size_t depth = 0; depth < c.lines.size(); ++depth) {
            const QRect ring = area.adjusted(int(depth), int(depth), -int(depth), -int(depth));
            const auto &level = c.lines[depth];
            std::fill_n(page.scanLine(ring.top()) + ring.left(), ring.width(), level[0]);
            std::fill_n(page.scanLine(ring.bottom()) + ring.left(), ring.width(), level[1]);
            for (int y = ring.top() + 1; y < ring.bottom(); ++y) {
                page.scanLine(y)[ring.left()] = level[2];
                page.scanLine(y)[ring.right()] = level[3];
            }
        }
        // Words in rows of their own, the first row's strokes a few pixels inside.
        for (int row : {10, 30, 50}) {
            for (int y = area.top() + row - 4; y < area.top() + row + 4; ++y) {
                for (int x = area.left() + 8; x < area.right() - 8; x += 4)
                    page.scanLine(y)[x] = ink;
            }
        }
        std::vector<QRect> barParts;
        for (const QRect &part : QRegion(0, 0, 200, 20).subtracted(QRegion(area)))
            barParts.push_back(part);
        const std::vector<WindowTitleBar> titleBars{barOf(barParts, page.size()),
                                                    WindowTitleBar{{}, {normalised(area, page.size())}, true, true}};
        const TitleBarStrips tips = TitleBarStrips::cut(page, titleBars, true);
        ASSERT_EQ(tips.strips.size(), 1u) << c.name;
        const TitleBarStrips::Strip &strip = tips.strips[0];
        const QRect box(strip.inImage, strip.onPage.size());
        const int taken = c.taken;
        // The frame's lines are ground; inside them the popup is as it was.
        EXPECT_TRUE(flat(tips.image, QRect(box.left(), box.top(), box.width(), taken), ground)) << c.name;
        EXPECT_TRUE(flat(tips.image, QRect(box.left(), box.bottom() - taken + 1, box.width(), taken), ground)) << c.name;
        EXPECT_TRUE(flat(tips.image, QRect(box.left(), box.top(), taken, box.height()), ground)) << c.name;
        EXPECT_TRUE(flat(tips.image, QRect(box.right() - taken + 1, box.top(), taken, box.height()), ground)) << c.name;
        const QRect inside = area.adjusted(taken, taken, -taken, -taken);
        EXPECT_EQ(tips.image.copy(inside.translated(strip.inImage - strip.onPage.topLeft())), page.copy(inside)) << c.name;
        // The bars' strips keep every line they show.
        const TitleBarStrips bars = TitleBarStrips::cut(page, titleBars);
        ASSERT_EQ(bars.strips.size(), 1u) << c.name;
        for (const QRect &part : barParts) {
            EXPECT_EQ(bars.image.copy(part.translated(bars.strips[0].inImage - bars.strips[0].onPage.topLeft())),
                      page.copy(part))
                << c.name;
        }
    }

    // A band thicker than any frame is the popup's own picture: no more than the
    // deepest frame goes, and words standing right at the edge stay.
    QImage thick = barOverPage();
    const QRect panel(20, 30, 150, 60);
    for (int y = panel.top(); y <= panel.bottom(); ++y)
        std::fill_n(thick.scanLine(y) + panel.left(), panel.width(), ground);
    for (int y = panel.top(); y < panel.top() + 12; ++y)
        std::fill_n(thick.scanLine(y) + panel.left(), panel.width(), uchar(80));
    for (int y = panel.bottom() - 3; y <= panel.bottom(); ++y) {
        for (int x = panel.left(); x <= panel.right(); x += 3)
            thick.scanLine(y)[x] = ink;
    }
    const TitleBarStrips tips = TitleBarStrips::cut(
        thick, {WindowTitleBar{{}, {normalised(panel, thick.size())}, true, true}}, true);
    ASSERT_EQ(tips.strips.size(), 1u);
    const QPoint offset = tips.strips[0].inImage - tips.strips[0].onPage.topLeft();
    EXPECT_EQ(tips.image.copy(QRect(panel.left() + 4, panel.top() + 4, panel.width() - 8, 8).translated(offset)),
              thick.copy(panel.left() + 4, panel.top() + 4, panel.width() - 8, 8));
    EXPECT_EQ(tips.image.copy(QRect(panel.left() + 4, panel.bottom() - 3, panel.width() - 8, 4).translated(offset)),
              thick.copy(panel.left() + 4, panel.bottom() - 3, panel.width() - 8, 4));
}

TEST(TitleBarStrips, AFramesLineRunsAlongItsSideAndMeetsTheSidesAcrossIt)
{
    // What of a popup's edge is its frame: lines within four pixels of a side, and
    // within a third of the box, that stand more than 24 grey levels from the ground
    // over at least 60 % of the side and meet the sides across at both ends, straight
    // on or round a corner. A letter's stem close to a side stands apart over as much
    // of a one-line popup, but ends in the room above and below the words.
    constexpr uchar ground = 250;
    constexpr uchar line = 118;
    const auto frame = [](QPainter &painter, QSize size, int lines = 1) {
        for (int d = 0; d < lines; ++d)
            painter.drawRect(QRect(QPoint(d, d), size - QSize(2 * d, 2 * d)).adjusted(0, 0, -1, -1));
    };
    // A side's line whose corners are cut off, `cut` pixels along each side, by a
    // diagonal from one side to the other.
    const auto cutCorners = [](QPainter &painter, QSize size, int cut) {
        const int w = size.width() - 1;
        const int h = size.height() - 1;
        painter.drawLine(cut, 0, w - cut, 0);
        painter.drawLine(cut, h, w - cut, h);
        painter.drawLine(0, cut, 0, h - cut);
        painter.drawLine(w, cut, w, h - cut);
        for (int k = 1; k < cut; ++k) {
            for (const QPoint corner : {QPoint(k, cut - k), QPoint(w - k, cut - k), QPoint(k, h - cut + k),
                                        QPoint(w - k, h - cut + k)})
                painter.drawPoint(corner);
        }
    };
    const struct {
        const char *name;
        QSize size;
        std::function<void(QPainter &, QSize)> draw;
        std::array<int, 4> taken; // lines that go: top, bottom, left, right
    } cases[] = {
        {"a tight tooltip: a stem and a bracket three pixels in stay", QSize(60, 16),
         [&](QPainter &painter, QSize size) {
             frame(painter, size);
             painter.fillRect(3, 3, 1, 10, QColor(31, 31, 31));  // an I
             painter.fillRect(55, 3, 2, 10, QColor(31, 31, 31)); // a ]
             painter.fillRect(53, 3, 2, 1, QColor(31, 31, 31));
             painter.fillRect(53, 12, 2, 1, QColor(31, 31, 31));
         },
         {1, 1, 1, 1}},
        {"a stem that touches the frame at one end only stays", QSize(60, 16),
         [&](QPainter &painter, QSize size) {
             frame(painter, size);
             painter.fillRect(2, 1, 1, 12, QColor(31, 31, 31));
         },
         {1, 1, 1, 1}},
        {"a stem that reaches the frame through a faint fringe stays", QSize(60, 16),
         [&](QPainter &painter, QSize size) {
             frame(painter, size);
             painter.fillRect(2, 1, 1, 2, QColor(ground - 24, ground - 24, ground - 24));
             painter.fillRect(2, 3, 1, 10, QColor(31, 31, 31));
             painter.fillRect(2, 13, 1, 2, QColor(ground - 24, ground - 24, ground - 24));
         },
         {1, 1, 1, 1}},
        // Lit from the top left, its light lines there as light as the ground: the dark
        // lines at the bottom and the right meet nothing that stands apart at the top
        // and the left, and go.
        {"a raised frame whose light lines are the ground's", QSize(80, 40),
         [&](QPainter &painter, QSize size) {
             const auto relief = [&](int d, uchar light, uchar dark) {
                 const int right = size.width() - 1 - d;
                 const int bottom = size.height() - 1 - d;
                 painter.setPen(QColor(light, light, light));
                 painter.drawLine(d, d, right, d);
                 painter.drawLine(d, d, d, bottom);
                 painter.setPen(QColor(dark, dark, dark));
                 painter.drawLine(d, bottom, right, bottom);
                 painter.drawLine(right, d, right, bottom);
             };
             relief(0, ground - 12, 64);
             relief(1, 255, 160);
         },
         {0, 2, 0, 2}},
        {"a frame of four lines goes whole", QSize(80, 40),
         [&](QPainter &painter, QSize size) { frame(painter, size, 4); }, {4, 4, 4, 4}},
        {"a line 25 grey levels from the ground goes", QSize(80, 40),
         [&](QPainter &painter, QSize size) {
             painter.setPen(QColor(ground - 25, ground - 25, ground - 25));
             frame(painter, size);
         },
         {1, 1, 1, 1}},
        {"a line 24 grey levels from the ground is the ground's shade and stays", QSize(80, 40),
         [&](QPainter &painter, QSize size) {
             painter.setPen(QColor(ground - 24, ground - 24, ground - 24));
             frame(painter, size);
         },
         {0, 0, 0, 0}},
        {"corners cut off a fifth of each side: the lines meet round them and go", QSize(100, 40),
         [&](QPainter &painter, QSize size) { cutCorners(painter, size, 8); }, {1, 1, 1, 1}},
        {"corners cut off a quarter of the short sides: those sides' lines stay", QSize(100, 40),
         [&](QPainter &painter, QSize size) { cutCorners(painter, size, 10); }, {1, 1, 0, 0}},
        // Nine pixels high: a frame goes no deeper than three, a bar across it stays.
        {"a band across a box too low for a deep frame stays", QSize(60, 9),
         [&](QPainter &painter, QSize size) {
             frame(painter, size);
             painter.fillRect(1, 3, 58, 3, QColor(31, 31, 31));
         },
         {1, 1, 1, 1}},
    };
    for (const auto &c : cases) {
        QImage drawn(c.size, QImage::Format_RGB32);
        drawn.fill(QColor(ground, ground, ground));
        {
            QPainter painter(&drawn);
            painter.setPen(QColor(line, line, line));
            c.draw(painter, c.size);
        }
        QImage page = barOverPage();
        const QRect area(QPoint(30, 4), c.size);
        QPainter(&page).drawImage(area.topLeft(), drawn.convertToFormat(QImage::Format_Grayscale8));
        const TitleBarStrips tips =
            TitleBarStrips::cut(page, {WindowTitleBar{{}, {normalised(area, page.size())}, true, true}}, true);
        ASSERT_EQ(tips.strips.size(), 1u) << c.name;
        const QRect box(tips.strips[0].inImage, c.size);
        const auto [top, bottom, left, right] = c.taken;
        EXPECT_TRUE(flat(tips.image, QRect(box.left(), box.top(), box.width(), top), ground)) << c.name;
        EXPECT_TRUE(flat(tips.image, QRect(box.left(), box.bottom() - bottom + 1, box.width(), bottom), ground)) << c.name;
        EXPECT_TRUE(flat(tips.image, QRect(box.left(), box.top(), left, box.height()), ground)) << c.name;
        EXPECT_TRUE(flat(tips.image, QRect(box.right() - right + 1, box.top(), right, box.height()), ground)) << c.name;
        const QRect inside = area.adjusted(left, top, -right, -bottom);
        EXPECT_EQ(tips.image.copy(inside.translated(box.topLeft() - area.topLeft())), page.copy(inside)) << c.name;
    }
}

TEST(TitleBarStrips, APopupAnywhereIsCutOntoTheSameGroundAndPaintedOverInTheGroundAroundIt)
{
    // A pale menu (dark marks for items), framed close around its items or with no
    // frame, on a black, a dark or a white desktop, over a page's text or at the
    // screen's lower edge: its strip is the same wherever it stands, with room on every
    // side of one level: the menu's own ground once its frame came off all round, a
    // grey apart from light and dark menus alike where no frame came off. On the page
    // it goes in the ground around it.
    const QSize menuSize(60, 40);
    for (const bool framed : {true, false}) {
        SCOPED_TRACE(framed ? "framed" : "no frame");
        QImage menu(menuSize, QImage::Format_Grayscale8);
        menu.fill(235);
        for (int x = 0; framed && x < menu.width(); ++x)
            menu.scanLine(0)[x] = menu.scanLine(menu.height() - 1)[x] = 120;
        for (int y = 0; framed && y < menu.height(); ++y)
            menu.scanLine(y)[0] = menu.scanLine(y)[menu.width() - 1] = 120;
        for (int item = 0; item < 3; ++item) {
            for (int x = 6; x < 50; x += 3)
                std::fill_n(menu.scanLine(6 + item * 12) + x, 2, pageInk);
        }
        const struct {
            const char *name;
            uchar ground;
            bool text;    // page text runs under and around the menu
            QPoint at;    // where the menu stands on the 200 × 100 page
        } cases[] = {
            {"on a black desktop", 0, false, QPoint(70, 30)},
            {"on a dark desktop", 50, false, QPoint(70, 30)},
            {"on a white desktop", 255, false, QPoint(70, 30)},
            {"over a page's text", 255, true, QPoint(70, 30)},
            {"at the lower edge of a dark desktop", 50, false, QPoint(70, 60)},
        };
        QImage firstStrip;
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            QImage page(200, 100, QImage::Format_Grayscale8);
            page.fill(c.ground);
            for (int y = 4; c.text && y < 100; y += 10) {
                for (int x = 4; x < 196; x += 4)
                    page.scanLine(y)[x] = page.scanLine(y + 1)[x] = pageInk;
            }
            const QRect area(c.at, menuSize);
            QPainter(&page).drawImage(area.topLeft(), menu);
            const std::vector<WindowTitleBar> popups{WindowTitleBar{{}, {normalised(area, page.size())}, true, true}};

            const TitleBarStrips strips = TitleBarStrips::cut(page, popups, true);
            ASSERT_EQ(strips.strips.size(), 1u);
            const TitleBarStrips::Strip &strip = strips.strips[0];
            EXPECT_EQ(strip.onPage, area);
            const QRect inImage(strip.inImage, area.size());
            // Room on every side, all of it one level.
            EXPECT_GE(inImage.top() - strip.segment.top(), 8);
            EXPECT_GE(strip.segment.bottom() - inImage.bottom(), 8);
            EXPECT_GE(inImage.left(), 8);
            EXPECT_GE(strips.image.width() - 1 - inImage.right(), 8);
            const uchar surround = strips.image.constScanLine(strip.segment.top())[0];
            QRegion room = QRegion(strip.segment) - QRegion(inImage);
            for (const QRect &part : room)
                EXPECT_TRUE(flat(strips.image, part, surround));
            if (framed) {
                EXPECT_EQ(surround, 235);
            } else {
                EXPECT_GE(surround, 64);
                EXPECT_LE(surround, 160);
            }
            // The menu's items stay as drawn.
            EXPECT_EQ(strips.image.copy(inImage.adjusted(4, 4, -4, -4)), menu.copy(QRect(QPoint(), menuSize).adjusted(4, 4, -4, -4)));
            if (firstStrip.isNull())
                firstStrip = strips.image;
            EXPECT_EQ(strips.image, firstStrip);

            QImage painted = page;
            TitleBarStrips::paintOver(painted, popups);
            EXPECT_TRUE(flat(painted, area, c.ground));
            EXPECT_EQ(painted.copy(0, 0, 200, area.top()), page.copy(0, 0, 200, area.top()));
        }
    }
}

TEST(TitleBarStrips, WhatAPopupsSideLeavesOfACutLetterGoesWithThePopup)
{
    // A popup at 80 … 139 × 30 … 69 of a white page, and beside one of its sides a mark
    // in page ink: a sliver of a letter the side cuts (a stem, the start of a bowl; a
    // tail or a foot under it, tips over it) goes with the popup, in the ground around
    // it; a letter that the side leaves whole or nearly, a rule, a stroke that runs on
    // past the side, and a mark that stands apart from the side all stay.
    const QRect popup(80, 30, 60, 40);
    const struct {
        const char *name;
        std::vector<QRect> mark; // page pixels, together one mark
        bool goes;
    } cases[] = {
        {"a stem against the left side", {QRect(77, 40, 3, 12)}, true},
        {"a stem and the start of a bowl against the right side", {QRect(140, 40, 2, 12), QRect(142, 46, 2, 6)}, true},
        {"a letter against the left side", {QRect(73, 44, 7, 8)}, false},
        {"a rule against the right side", {QRect(140, 50, 40, 2)}, false},
        {"a stem running on above the popup", {QRect(77, 24, 3, 12)}, false},
        {"a stem a pixel apart from the side", {QRect(76, 40, 3, 12)}, false},
        // On a screen of two pixels per point a cut letter's part is twice as wide:
        // the stem and bowl of a "b" cut by the side, left as a mark read as a "t".
        {"a wide sliver of a letter at 2x against the left side", {QRect(70, 34, 10, 24)}, true},
        // Under and over the popup the same, turned: what is left of a line whose
        // letters it hides but for their tails or tips.
        {"a letter's tail under the bottom side", {QRect(100, 70, 6, 1)}, true},
        {"a foot and a tail under the bottom side", {QRect(100, 70, 8, 2), QRect(112, 70, 6, 3)}, true},
        {"the tips of tall letters over the top side", {QRect(90, 27, 2, 3), QRect(92, 28, 8, 2)}, true},
        // The feet of a line's stems and a descender's tail, under a popup that hides
        // the rest of the line: no wider than tall, but too short to be read.
        {"the feet of stems under the bottom side", {QRect(100, 70, 2, 3), QRect(106, 70, 3, 4)}, true},
        {"a descender's tail under the bottom side", {QRect(120, 70, 4, 4)}, true},
        {"a dot over the top side", {QRect(120, 27, 3, 3)}, true},
        {"a letter's lower half under the bottom side", {QRect(100, 70, 7, 6)}, false},
        {"a stem's lower half under the bottom side", {QRect(100, 70, 2, 5)}, false},
        {"a rule under the bottom side running on past the popup", {QRect(60, 70, 100, 2)}, false},
        {"a tail a pixel apart from the bottom side", {QRect(100, 71, 6, 1)}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QImage page(200, 100, QImage::Format_Grayscale8);
        page.fill(pageGround);
        for (const QRect &part : c.mark) {
            for (int y = part.top(); y <= part.bottom(); ++y)
                std::fill_n(page.scanLine(y) + part.left(), part.width(), pageInk);
        }
        for (int y = popup.top(); y <= popup.bottom(); ++y)
            std::fill_n(page.scanLine(y) + popup.left(), popup.width(), barGround);
        QImage painted = page;
        TitleBarStrips::paintOver(painted, {WindowTitleBar{{}, {normalised(popup, page.size())}, true, true}});
        EXPECT_TRUE(flat(painted, popup, pageGround));
        for (const QRect &part : c.mark) {
            if (c.goes)
                EXPECT_TRUE(flat(painted, part, pageGround));
            else
                EXPECT_EQ(painted.copy(part), page.copy(part));
        }
    }
}

TEST(TitleBarStrips, ABarsFrameLineComesOffWhereItStandsOnItsFace)
{
    // A bar in a one-pixel dark frame line, its face a light gradient, a title in it.
    // Its strip stands on the level most of what shows of it has: the frame's line,
    // which then melts into the ground, or its face (a gradient that ends in flat
    // rows), where the line would be a box drawn tight round the title. There the
    // line comes off, whole or in parts; the title stays as it was.
    const QRect bar(20, 20, 300, 20);
    const auto drawn = [&](bool flatFoot) {
        QImage page(400, 100, QImage::Format_Grayscale8);
        page.fill(pageGround);
        for (int row = 0; row < bar.height(); ++row) {
            const bool edge = row == 0 || row == bar.height() - 1;
            const uchar face = flatFoot && row >= 10 ? 240 : uchar(210 + 2 * row);
            uchar *line = page.scanLine(bar.top() + row);
            std::fill_n(line + bar.left(), bar.width(), edge ? 0 : face);
            line[bar.left()] = line[bar.right()] = 0;
            for (int x = 60; row >= 6 && row <= 13 && x < 140; x += 3)
                line[x] = 90;
        }
        return page;
    };
    const QRect title(60, 26, 80, 8);
    const struct {
        const char *name;
        bool flatFoot;
        std::vector<QRect> parts;
        bool lineStays;
    } cases[] = {
        {"the whole bar, its line the commonest level", false, {bar}, true},
        {"the whole bar, its face the commonest level", true, {bar}, false},
        // A window above over its right part, down to all but its last rows.
        {"in parts beside a window above", true, {QRect(20, 20, 200, 17), QRect(20, 37, 230, 3)}, false},
    };
    for (const auto &c : cases) {
        const QImage page = drawn(c.flatFoot);
        const TitleBarStrips strips = TitleBarStrips::cut(page, {barOf(c.parts, page.size())});
        ASSERT_EQ(strips.strips.size(), 1u) << c.name;
        const TitleBarStrips::Strip &strip = strips.strips[0];
        const QPoint shift = strip.inImage - strip.onPage.topLeft();
        const uchar ground = strips.image.constScanLine(strip.segment.top())[0];
        EXPECT_EQ(strips.image.copy(title.translated(shift)), page.copy(title)) << c.name;
        for (const QRect &line : {QRect(bar.left(), bar.top(), 200, 1), QRect(bar.left(), bar.top(), 1, 17)}) {
            if (c.lineStays)
                EXPECT_EQ(strips.image.copy(line.translated(shift)), page.copy(line)) << c.name;
            else
                EXPECT_TRUE(flat(strips.image, line.translated(shift), ground)) << c.name;
        }
    }
}

TEST(TitleBarStrips, AStripHasRoomAroundItButNoMoreThanALineNeeds)
{
    // A popup as large as a page gets the room a large line has, not half its height.
    QImage page(1600, 1000, QImage::Format_Grayscale8);
    page.fill(pageGround);
    const QRect large(100, 0, 1200, 800);
    const TitleBarStrips tips =
        TitleBarStrips::cut(page, {WindowTitleBar{{}, {normalised(large, page.size())}, true, true}}, true);
    ASSERT_EQ(tips.strips.size(), 1u);
    EXPECT_GE(tips.strips[0].inImage.y() - tips.strips[0].segment.top(), 8);
    EXPECT_LE(tips.image.height(), 800 + 2 * 64);
    EXPECT_LE(tips.image.width(), 1200 + 2 * 64);
}

TEST(TitleBarStrips, NoBarOnThePageGivesNoStrips)
{
    const QImage page = barOverPage();
    const std::vector<std::vector<WindowTitleBar>> cases = {
        {},
        {barOf({}, page.size())},
        // A bar beyond the page, and one of no size.
        {WindowTitleBar{QStringLiteral("Away"), {QRectF(1.5, 0, 0.5, 0.1)}}},
        {WindowTitleBar{QStringLiteral("Flat"), {QRectF(0.2, 0.2, 0.5, 0)}}},
    };
    for (const auto &bars : cases) {
        const TitleBarStrips strips = TitleBarStrips::cut(page, bars);
        EXPECT_TRUE(strips.image.isNull());
        EXPECT_TRUE(strips.strips.empty());
        EXPECT_TRUE(strips.onPage({TextFragment{QStringLiteral("x"), 1, QRectF(0, 0, 1, 1)}}).empty());
        QImage painted = page;
        TitleBarStrips::paintOver(painted, bars);
        EXPECT_EQ(painted, page);
    }
}

TEST(TitleBarStrips, APartTakesEveryPixelItTouches)
{
    const QSize size(200, 100);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        const char *name;
        QRectF part;
        QRect pixels;
    } cases[] = {
        {"on pixel edges", QRectF(0.1, 0.2, 0.5, 0.1), QRect(20, 20, 100, 10)},
        // A scaled copy blends the bar's edge into the pixel it shares with the page.
        {"between pixel edges", QRectF(0.1025, 0.205, 0.5, 0.1), QRect(20, 20, 101, 11)},
        {"reaching past the page", QRectF(-0.5, 0.9, 2, 0.5), QRect(0, 90, 200, 10)},
        {"no width", QRectF(0.5, 0.5, 0, 0.1), QRect()},
        {"not a number", QRectF(nan, 0.1, 0.5, 0.1), QRect()},
        {"infinite", QRectF(0, 0, infinity, 0.1), QRect()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TitleBarStrips::pixelsOf(c.part, size), c.pixels) << c.name;
}
