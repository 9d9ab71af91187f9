#include "capture/ScreenTextExtractor.h"

#include "base/Log.h"
#include "support/Async.h"
#include "support/EventLoopWaits.h"
#include "support/ManualClock.h"
#include "support/ScreenTextFixtures.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QProcess>
#include <QRegion>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <tesseract/baseapi.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <sched.h>
#include <cstdio>
#include <iterator>
#include <thread>

using namespace scryline;
using scryline::test::runTask;
using scryline::test::wordsOf;

namespace {

// Where each expected word is found, searching forwards from the previous one; -1
// for a word missing (or out of order).
std::vector<qsizetype> positionsInOrder(const QStringList &transcript, const QStringList &expected)
{
    std::vector<qsizetype> positions;
    qsizetype from = 0;
    for (const QString &word : expected) {
        const qsizetype found = transcript.indexOf(word, from);
        positions.push_back(found);
        if (found >= 0)
            from = found + 1;
    }
    return positions;
}

::testing::AssertionResult holdsInOrder(const QString &transcript, const QStringList &expected)
{
    const QStringList words = wordsOf(transcript);
    const auto positions = positionsInOrder(words, wordsOf(expected));
    QStringList missing;
    for (size_t i = 0; i < positions.size(); ++i) {
        if (positions[i] < 0)
            missing.append(wordsOf(expected).at(qsizetype(i)));
    }
    if (missing.isEmpty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "missing or out of order: " << missing.join(QLatin1Char(' ')).toStdString()
                                         << "\ntranscript:\n" << transcript.toStdString();
}

// One recogniser for all the tests, so that its engines stay warm between them. It is
// released before the program ends: the engines must go before the engine library's
// own static data does. Two threads: enough to share lines between engines, and kind
// to a machine that runs many tests at once.
class ScreenTextRecognition : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        textRecognitionPool().setMaxThreadCount(2);
        recognizer = makeTesseractRecognizer(2);
    }
    static void TearDownTestSuite() { recognizer.reset(); }

    static ScreenText recognise(const QImage &image, double pointPixelScale = 1,
                                std::vector<WindowTitleBar> titleBars = {})
    {
        ScreenTextExtractor extractor(recognizer);
        return runTask(extractor.extract(image, pointPixelScale, {}, std::move(titleBars)));
    }

    static std::shared_ptr<TextRecognizing> recognizer;
};

std::shared_ptr<TextRecognizing> ScreenTextRecognition::recognizer;

// How a window is drawn: its decoration, whether its page is dark, at how many pixels
// per unit.
struct WindowLook {
    const char *name;
    test::WindowDecoration decoration;
    bool darkPage;
    double scale;
};

// The looks of a window with something shown over its bar: the title left or
// centred, light or dark, a thin bar, and a screen of two pixels per point.
const WindowLook overBarLooks[] = {
    {"title left, light, 1x", {test::TitlePlacement::Left, test::WindowIcon::Document, false}, false, 1},
    {"title centred, dark, 1x", {test::TitlePlacement::Centred, test::WindowIcon::Ring, true}, true, 1},
    {"thin bar, title left, light, 1x", {test::TitlePlacement::Left, test::WindowIcon::Frame, false, true}, false, 1},
    {"title centred, light, 2x", {test::TitlePlacement::Centred, test::WindowIcon::Document, false}, false, 2},
};

// `page` (drawn at 1x) at the look's scale, in a window decorated as it says.
QImage decoratedAsLooks(QImage page, const QString &title, const WindowLook &look)
{
    if (look.scale != 1)
        page = page.scaled(page.size() * look.scale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return test::inDecoratedWindow(page, title, look.decoration, look.scale);
}

// What the window manager tells of a window whose bar lies at `bar` on a screen of
// `size` pixels, under a popup at `popup`: the bar's parts that show on the screen,
// then the popup with what of it lies on the screen.
std::vector<WindowTitleBar> barUnderPopup(QSize size, const QString &title, const QRect &bar, const QRect &popup)
{
    const auto normalised = [size](const QRect &rect) {
        return QRectF(double(rect.x()) / size.width(), double(rect.y()) / size.height(),
                      double(rect.width()) / size.width(), double(rect.height()) / size.height());
    };
    WindowTitleBar windowBar{title, {}};
    for (const QRect &part : QRegion(bar & QRect(QPoint(), size)).subtracted(QRegion(popup)))
        windowBar.visibleParts.push_back(normalised(part));
    return {windowBar, WindowTitleBar{{}, {normalised(popup & QRect(QPoint(), size))}, true, true}};
}

// Where over a window's bar a popup stands.
enum class OverBarPlace { leftEnd, middle, rightEnd };

// A window (the table page, its header `room` units under a decorated bar) on a
// desktop with room around it, a popup drawn over its bar and reaching down over the
// page, and what the window manager tells of them; with the table's cells that the
// popup leaves uncovered, in the page's order. The popup's left edge stands `offsets`
// units from the bar's left end, its middle or its right end, by `place`; its top
// `top` units under the bar's. The window's last `pastTheEdge` units lie past the
// screen's right edge.
struct PopupOverBar {
    QString title;
    QImage screen;
    std::vector<WindowTitleBar> titleBars;
    QStringList uncoveredCells;
};

PopupOverBar popupOverBar(const WindowLook &look, int room, const QImage &popup, OverBarPlace place,
                          std::array<int, 3> offsets, int top = 6, int pastTheEdge = 0)
{
    const double scale = look.scale;
    PopupOverBar shown{QStringLiteral("Inventory Table"), {}, {}, {}};
    QImage page(640, 210 + room, QImage::Format_RGB32);
    page.fill(look.darkPage ? QColor(0x1e1e1e) : Qt::white);
    QPainter(&page).drawImage(0, room, test::tablePage().draw(look.darkPage));
    const QImage window = decoratedAsLooks(page, shown.title, look);
    const QPoint at = QPoint(128, 40) * scale;
    shown.screen = QImage(window.size() + QSize(pastTheEdge > 0 ? 128 - pastTheEdge : 256, 200) * scale,
                          QImage::Format_RGB32);
    shown.screen.fill(QColor(0x4a6078));
    QPainter(&shown.screen).drawImage(at, window);
    const QRect bar(at, QSize(window.width(), qRound(look.decoration.barHeight() * scale)));

    const int from = place == OverBarPlace::leftEnd ? bar.left()
                   : place == OverBarPlace::middle  ? bar.center().x()
                                                    : bar.right();
    const QRect popupArea(QPoint(from + qRound(offsets[size_t(place)] * scale), bar.top() + qRound(top * scale)),
                          popup.size());
    QPainter(&shown.screen).drawImage(popupArea.topLeft(), popup);
    shown.titleBars = barUnderPopup(shown.screen.size(), shown.title, bar, popupArea);
    const QPoint pageAt = at + QPoint(qRound(scale), qRound(look.decoration.barHeight() * scale));
    for (const test::TableCell &cell : test::tablePageCells()) {
        const QRect area(pageAt + QPoint(qRound(cell.area.left() * scale), qRound((cell.area.top() + room) * scale)),
                         cell.area.size() * scale);
        if (!area.intersects(popupArea) && shown.screen.rect().contains(area))
            shown.uncoveredCells.append(cell.text);
    }
    return shown;
}

} // namespace


TEST_F(ScreenTextRecognition, ReadsAParagraph)
{
    const ScreenText text = recognise(test::paragraphScreen());
    EXPECT_TRUE(holdsInOrder(text.text, test::paragraphLines()));
    EXPECT_EQ(text.text.count(QLatin1Char('\n')), 2) << text.text.toStdString();
    EXPECT_GT(text.meanConfidence(), 0.8);
    EXPECT_GT(text.textCoverage(), 0);
}

TEST_F(ScreenTextRecognition, KeepsTwoColumnsApart)
{
    // A wide gutter, and one of 40 pixels, still wide enough for the column detection.
    for (int gutter : {60, 40}) {
        const ScreenText text = recognise(test::twoColumnScreen(gutter));
        // The whole left column, then the whole right column: never interleaved.
        EXPECT_TRUE(holdsInOrder(text.text, test::leftColumnLines() + test::rightColumnLines())) << gutter;
    }
}

TEST_F(ScreenTextRecognition, ReadsADarkEditorBesideAStatement)
{
    const ScreenText text = recognise(test::editorAndStatementScreen());
    EXPECT_TRUE(holdsInOrder(text.text, test::codeLines()));
    EXPECT_TRUE(holdsInOrder(text.text, test::statementTitleWords()));
    EXPECT_TRUE(holdsInOrder(text.text, test::proseWords(60)));
}

TEST_F(ScreenTextRecognition, ReadsASparseScreen)
{
    const ScreenText text = recognise(test::sparseScreen());
    EXPECT_TRUE(holdsInOrder(text.text, {QStringLiteral("File Edit View"), QStringLiteral("Save changes before closing?"),
                                         QStringLiteral("Cancel"), QStringLiteral("Ready")}));
}

TEST_F(ScreenTextRecognition, ReadsAPageInsideADecoratedWindowAsTheSamePageAlone)
{
    // A window manager's title bar above the page: the icon at the far left, the title
    // beside it or centred, the buttons at the far right, where the window manager says
    // its bar is. The title is read first, alone (no icon or button read as letters),
    // and the page below it as when it is read alone: a ragged page in order (its
    // longest, first line first), a page in two columns as two columns, and a page
    // whose text reaches under both ends of the bar.
    struct Page {
        const char *name;
        QImage (*draw)(bool dark);
        QStringList lines;
    };
    const Page pages[] = {
        {"ragged page", [](bool dark) { return test::raggedPageScreen(dark); }, test::raggedPageLines()},
        {"two columns",
         [](bool dark) {
             QImage page = test::twoColumnScreen(40);
             if (dark)
                 page.invertPixels();
             return page;
         },
         test::leftColumnLines() + test::rightColumnLines()},
        {"text under both ends of the bar", [](bool dark) { return test::edgeToEdgePageScreen(dark); }, test::raggedPageLines()},
    };
    struct Look {
        const char *name;
        test::WindowDecoration decoration;
        double scale;
    };
    const Look looks[] = {
        {"title centred, light, 1x", {test::TitlePlacement::Centred, test::WindowIcon::Document, false}, 1},
        {"title left, dark, 1x", {test::TitlePlacement::Left, test::WindowIcon::Ring, true}, 1},
        {"title left, light, 2x", {test::TitlePlacement::Left, test::WindowIcon::Frame, false}, 2},
        {"title centred, dark, 2x", {test::TitlePlacement::Centred, test::WindowIcon::Ring, true}, 2},
    };
    const QString title = QStringLiteral("Two Sum - Notes");
    for (const Page &page : pages) {
        for (const bool dark : {false, true}) {
            const QImage alone = page.draw(dark);
            ASSERT_TRUE(holdsInOrder(recognise(alone).text, page.lines)) << page.name << (dark ? ", dark" : ", light");
        }
        for (const Look &look : looks) {
            QImage plain = page.draw(look.decoration.dark);
            if (look.scale != 1)
                plain = plain.scaled(plain.size() * look.scale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            const QImage window = test::inDecoratedWindow(plain, title, look.decoration, look.scale);
            const QString text =
                recognise(window, look.scale, {test::decoratedWindowTitleBar(window, title, look.decoration, look.scale)}).text;
            EXPECT_EQ(text.section(QLatin1Char('\n'), 0, 0), title) << page.name << ", " << look.name << ":\n"
                                                                    << text.toStdString();
            EXPECT_TRUE(holdsInOrder(text.section(QLatin1Char('\n'), 1), page.lines)) << page.name << ", " << look.name;
        }
    }
}

TEST_F(ScreenTextRecognition, ReadsTheRowRightUnderATitleBarWhole)
{
    // A menu bar, a row of bordered buttons or a tab strip touching the bottom of the
    // window's title bar: the title alone is the first line, and the row is the next
    // one, whole, with the page's lines after it. Nothing of the row goes with the
    // bar, and nothing of the bar joins the row: not where the row's borders run into
    // a dark bar above a light page, nor where a compact bar's title stands close
    // above the row.
    using test::TitlePlacement;
    using test::WindowIcon;
    const WindowLook looks[] = {
        {"compact dark bar, title centred, light page, 1x", {TitlePlacement::Centred, WindowIcon::Frame, true, true}, false, 1},
        {"compact dark bar, title left, light page, 1x", {TitlePlacement::Left, WindowIcon::Document, true, true}, false, 1},
        {"compact light bar, title centred, dark page, 1x", {TitlePlacement::Centred, WindowIcon::Ring, false, true}, true, 1},
        {"compact light bar, title left, light page, 1x", {TitlePlacement::Left, WindowIcon::Frame, false, true}, false, 1},
        {"compact dark bar, title left, dark page, 1x", {TitlePlacement::Left, WindowIcon::Document, true, true}, true, 1},
        {"compact dark bar, title centred, light page, 2x", {TitlePlacement::Centred, WindowIcon::Ring, true, true}, false, 2},
        {"compact light bar, title left, dark page, 2x", {TitlePlacement::Left, WindowIcon::Frame, false, true}, true, 2},
        {"roomy light bar, title centred, light page, 1x", {TitlePlacement::Centred, WindowIcon::Document, false}, false, 1},
        {"roomy dark bar, title left, dark page, 2x", {TitlePlacement::Left, WindowIcon::Ring, true}, true, 2},
    };
    const QString title = QStringLiteral("Notes Editor");
    // A button's border may be read as a bar between its words.
    const auto rowOf = [](QString line) {
        return wordsOf(line.replace(QLatin1Char('|'), QLatin1Char(' '))).join(QLatin1Char(' ')).toStdString();
    };
    for (const test::TopRowPage &page : test::topRowPages()) {
        for (const bool dark : {false, true}) {
            const QString alone = recognise(page.draw(dark)).text;
            ASSERT_EQ(rowOf(alone.section(QLatin1Char('\n'), 0, 0)), rowOf(page.rowWords.join(QLatin1Char(' '))))
                << page.name << (dark ? ", dark" : ", light") << ":\n" << alone.toStdString();
        }
        for (const WindowLook &look : looks) {
            QImage plain = page.draw(look.darkPage);
            if (look.scale != 1)
                plain = plain.scaled(plain.size() * look.scale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            const QImage window = test::inDecoratedWindow(plain, title, look.decoration, look.scale);
            const QString text =
                recognise(window, look.scale, {test::decoratedWindowTitleBar(window, title, look.decoration, look.scale)}).text;
            QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            ASSERT_GE(lines.size(), 2) << page.name << ", " << look.name << ":\n" << text.toStdString();
            EXPECT_EQ(lines.at(0), title) << page.name << ", " << look.name << ":\n" << text.toStdString();
            EXPECT_EQ(rowOf(lines.at(1)), rowOf(page.rowWords.join(QLatin1Char(' '))))
                << page.name << ", " << look.name << ":\n" << text.toStdString();
            EXPECT_TRUE(holdsInOrder(lines.mid(2).join(QLatin1Char('\n')), page.lines)) << page.name << ", " << look.name;
        }
    }
}

TEST_F(ScreenTextRecognition, ARowOfBorderedButtonsFromTheWindowsLeftEdgeIsReadRightAfterTheTitle)
{
    // A window on the desktop, away from the screen's edges, whose first row is a row
    // of buttons each in a border of its own, the first one's border against the
    // window's frame: read with the frame beside it, the row's box reaches past the
    // window's side. The title alone, then the row, whole, then the page.
    const QImage page = test::boxedButtonsPage().draw(false);
    const QString title = QStringLiteral("Notes Editor");
    // A button's border may be read as a bracket or a bar beside its word; the first
    // word, its border against the window's frame, as a letter or two otherwise: the
    // row is its words after the first, and as many of them.
    const auto rowOf = [](QString line) {
        for (const QChar border : {QLatin1Char('|'), QLatin1Char('['), QLatin1Char(']')})
            line.replace(border, QLatin1Char(' '));
        const QStringList words = wordsOf(line);
        return std::to_string(words.size()) + ": " + words.mid(1).join(QLatin1Char(' ')).toStdString();
    };
    const test::WindowDecoration looks[] = {
        {test::TitlePlacement::Centred, test::WindowIcon::Document, false},
        {test::TitlePlacement::Left, test::WindowIcon::Frame, false, true},
    };
    for (const test::WindowDecoration &look : looks) {
        const std::string name = look.compact ? "compact bar" : "roomy bar";
        const QImage window = test::inDecoratedWindow(page, title, look);
        QImage screen(window.size() + QSize(200, 200), QImage::Format_RGB32);
        screen.fill(QColor(0x4a6078));
        const QPoint at(61, 81);
        QPainter(&screen).drawImage(at, window);
        const QSizeF size = screen.size();
        const WindowTitleBar bar{title, {QRectF(at.x() / size.width(), at.y() / size.height(), window.width() / size.width(),
                                               look.barHeight() / size.height())}};
        const QString text = recognise(screen, 1, {bar}).text;
        const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_GE(lines.size(), 2) << name << ":\n" << text.toStdString();
        EXPECT_EQ(lines.at(0), title) << name << ":\n" << text.toStdString();
        EXPECT_EQ(rowOf(lines.at(1)), rowOf(test::boxedButtonsPage().rowWords.join(QLatin1Char(' '))))
            << name << ":\n" << text.toStdString();
        EXPECT_TRUE(holdsInOrder(lines.mid(2).join(QLatin1Char('\n')), test::topRowPageLines())) << name;
    }
}

TEST_F(ScreenTextRecognition, WhatShowsOverATitleBarIsReadAsItShowsAndCostsNoText)
{
    // A tooltip over a window's bar, where the page's first row (a table's header)
    // lies right under the bar: over the bar's left end (where a left-aligned title
    // stands), its middle or its right end, staying inside the bar or reaching a few
    // pixels into the header row. The window manager tells of the bar's parts that
    // show and of the tooltip over them. The title is a line of its own, the tooltip's
    // words are one too, and the page loses nothing.
    const auto &looks = overBarLooks;
    enum Place { leftEnd, middle, rightEnd };
    const struct {
        const char *name;
        Place place;
        int reach; // how far the tooltip reaches below the bar, in units of the page
    } spots[] = {
        {"over the left end, inside the bar", leftEnd, -2},  {"over the left end, into the row", leftEnd, 4},
        {"over the middle, inside the bar", middle, -2},     {"over the middle, into the row", middle, 4},
        {"over the right end, inside the bar", rightEnd, -2}, {"over the right end, into the row", rightEnd, 4},
    };
    const QString title = QStringLiteral("Inventory Table");
    const test::TopRowPage &page = test::tablePage();
    const QStringList pageWords = page.rowWords + page.lines;
    const QStringList tipWords = wordsOf(test::tooltipText());
    for (const WindowLook &look : looks) {
        const double scale = look.scale;
        const QImage window = decoratedAsLooks(page.draw(look.darkPage), title, look);
        // The window on a desktop with room around it for the tooltip.
        const QPoint at = QPoint(128, 40) * scale;
        QImage desktop(window.size() + QSize(256, 80) * scale, QImage::Format_RGB32);
        desktop.fill(QColor(0x4a6078));
        QPainter(&desktop).drawImage(at, window);
        const QRect bar(at, QSize(window.width(), qRound(look.decoration.barHeight() * scale)));

        for (const auto &spot : spots) {
            const std::string name = std::string(look.name) + ", " + spot.name;
            const QImage tip = test::tooltipImage(scale);
            const int x = spot.place == leftEnd ? bar.left() - qRound(100 * scale)
                        : spot.place == middle  ? bar.center().x() + qRound(10 * scale)
                                                : bar.right() - qRound(120 * scale);
            const QRect tipArea(QPoint(x, bar.bottom() + 1 + qRound(spot.reach * scale) - tip.height()), tip.size());
            QImage screen = desktop;
            QPainter(&screen).drawImage(tipArea.topLeft(), tip);

            const QString text = recognise(screen, scale, barUnderPopup(screen.size(), title, bar, tipArea)).text;
            const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            EXPECT_TRUE(lines.contains(title)) << name << ":\n" << text.toStdString();
            const auto tipLine = std::find_if(lines.begin(), lines.end(),
                                              [&](const QString &line) { return wordsOf(line) == tipWords; });
            EXPECT_NE(tipLine, lines.end()) << name << ":\n" << text.toStdString();
            QStringList rest;
            std::copy_if(lines.begin(), lines.end(), std::back_inserter(rest), [&](const QString &line) {
                return line != title && wordsOf(line) != tipWords;
            });
            EXPECT_TRUE(holdsInOrder(rest.join(QLatin1Char('\n')), pageWords)) << name;
        }
    }
}

TEST_F(ScreenTextRecognition, AFramedPopupOverATitleBarIsReadWholeAfterTheTitleAndThePage)
{
    // Menus and labels as toolkits frame them (a solid line, a light and dark relief, a
    // raised frame of two lines, rounded corners), close around their words, on a grey
    // or a pale ground, of one to eight lines, over a window's bar: at its left end
    // (over a left title), its middle or its right end, reaching down over the page,
    // whose first row (a table's header) lies right under the bar or has room above
    // it. The title is the first line, then the page, which keeps every word that the
    // popup does not hide, then each of the popup's items, a line of its own.
    using test::PopupFrame;
    const struct {
        const char *name;
        PopupFrame frame;
        bool pale;
        int lines;
    } popups[] = {
        {"solid frame, grey, four lines", PopupFrame::Solid, false, 4},
        {"relief, pale, one line", PopupFrame::Relief, true, 1},
        {"raised frame, grey, four lines", PopupFrame::Raised, false, 4},
        {"rounded, pale, eight lines", PopupFrame::Rounded, true, 8},
        {"raised frame, pale, two lines", PopupFrame::Raised, true, 2},
        {"solid frame, pale, four lines", PopupFrame::Solid, true, 4},
        {"relief, grey, eight lines", PopupFrame::Relief, false, 8},
        {"rounded, grey, one line", PopupFrame::Rounded, false, 1},
    };
    const auto &looks = overBarLooks;
    const OverBarPlace places[] = {OverBarPlace::leftEnd, OverBarPlace::middle, OverBarPlace::rightEnd};
    const char *placeNames[] = {"over the left end", "over the middle", "over the right end"};

    int combination = 0;
    for (const auto &popup : popups) {
        const QStringList items = test::menuItems().mid(0, popup.lines);
        for (const OverBarPlace place : places) {
            const WindowLook &look = looks[combination % std::size(looks)];
            // The table with its header right under the bar, or with room above it.
            const int room = (combination / int(std::size(looks))) % 2 == 0 ? 0 : 40;
            ++combination;
            const std::string name = std::string(popup.name) + ", " + placeNames[int(place)] + ", " + look.name
                                   + (room ? ", room under the bar" : ", header under the bar");
            const PopupOverBar shown =
                popupOverBar(look, room, test::framedPopupImage(popup.frame, popup.pale, popup.lines, look.scale), place,
                             {-60, 10, -110});
            const QString text = recognise(shown.screen, look.scale, shown.titleBars).text;
            const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            ASSERT_GT(lines.size(), items.size()) << name << ":\n" << text.toStdString();
            const test::WindowAndPopupLines read = test::windowAndPopupLines(lines, 1, items.size());
            EXPECT_EQ(read.heading.value(0), shown.title) << name << ":\n" << text.toStdString();
            for (qsizetype i = 0; i < items.size(); ++i)
                EXPECT_EQ(wordsOf(read.popup.at(i)), wordsOf(items.at(i))) << name << ":\n" << text.toStdString();
            EXPECT_TRUE(holdsInOrder(read.page.join(QLatin1Char('\n')), shown.uncoveredCells)) << name;
        }
    }
}

TEST_F(ScreenTextRecognition, WhatShowsThroughAPopupsShadowIsReadAsIfNothingLayOverIt)
{
    // Under a compositor a popup's shadow darkens what lies in the see-through margin
    // around it, most right next to it. A tooltip over a table window, over its bar or
    // over the table's first rows, its shadow over the title, the header or the first
    // row: the title is the first line, the tooltip's words a line of their own, and
    // every cell the tooltip's box leaves is read as a line of its own, word for word,
    // as with no shadow; no mark of the shadow is read.
    const QString title = QStringLiteral("Inventory Table");
    const QString tipText = QStringLiteral("Zoom out");
    const struct {
        const char *name;
        const WindowLook &look;
        QPoint at; // the box's top-left corner from the page's, in units of the page
        int margin; // in units of the page
        double strength;
    } cases[] = {
        {"left of the header's second column, steep", overBarLooks[0], {169, 2}, 10, 0.35},
        {"left of the header's second column, soft", overBarLooks[0], {169, 2}, 18, 0.3},
        {"over the bar, over the title's first letters", overBarLooks[3], {247, -14}, 18, 0.35},
        {"over the bar, over the title's middle", overBarLooks[3], {276, -12}, 18, 0.35},
        {"over the bar, beside the title", overBarLooks[0], {220, -18}, 20, 0.3},
        {"above the first row, dark page", overBarLooks[1], {120, 10}, 16, 0.35},
        {"right of the first column, thin bar", overBarLooks[2], {110, 16}, 14, 0.25},
        {"over the bar's right end, 2x", overBarLooks[3], {430, -10}, 12, 0.3},
    };
    for (const auto &c : cases) {
        const WindowLook &look = c.look;
        const double scale = look.scale;
        const QImage window = decoratedAsLooks(test::inventoryTablePage(look.darkPage), title, look);
        const QPoint at = QPoint(120, 110) * scale;
        QImage screen(window.size() + QSize(420, 180) * scale, QImage::Format_RGB32);
        screen.fill(QColor(0x2e3440));
        QPainter(&screen).drawImage(at, window);
        const QRect bar(at, QSize(window.width(), qRound(look.decoration.barHeight() * scale)));
        const QPoint pageAt = at + QPoint(qRound(scale), bar.height());

        const QImage tip = test::tightTooltipImage(tipText, scale, 3);
        const QRect box(pageAt + c.at * scale, tip.size());
        const int margin = qRound(c.margin * scale);
        const test::MarginShadow shadow{margin, c.strength, QPoint(0, qRound(2 * scale))};
        QPainter(&screen).drawImage(box.topLeft() - QPoint(margin, margin), test::shadowedPopupImage(tip, margin, shadow));
        std::vector<WindowTitleBar> told = barUnderPopup(screen.size(), title, bar, box);
        told.back() = test::popupWithMargin(screen.size(), box, margin);

        QStringList cells;
        for (int column = 0; column < 3; ++column) {
            for (size_t cell = size_t(column); cell < test::inventoryTableCells().size(); cell += 3) {
                const test::TableCell &drawn = test::inventoryTableCells()[cell];
                if (!QRect(pageAt + drawn.area.topLeft() * scale, drawn.area.size() * scale).intersects(box))
                    cells.append(drawn.text);
            }
        }
        const QString text = recognise(screen, scale, told).text;
        const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_FALSE(lines.isEmpty()) << c.name;
        EXPECT_EQ(lines.front().toStdString(), title.toStdString()) << c.name << ":\n" << text.toStdString();
        EXPECT_EQ(lines.count(tipText), 1) << c.name << ":\n" << text.toStdString();
        QStringList rest = lines;
        rest.removeAll(title);
        rest.removeAll(tipText);
        EXPECT_EQ(rest.join(QLatin1Char('|')).toStdString(), cells.join(QLatin1Char('|')).toStdString()) << c.name;
    }
}

TEST_F(ScreenTextRecognition, ACompositorsShadowRoundAPopupThatNamesNoMarginCostsNoText)
{
    // A compositor draws a shadow round every window, menus that name no margin too
    // (picom's own: half the light taken right next to the window, 15 to 20 pixels
    // out): nobody tells of it. A menu in a toolkit's two looks over a window's bar, at
    // its left end (hanging down beside the page's first rows) and its middle (over the
    // second column's first rows), its top at the bar's middle, over a page in two
    // columns whose first rows stand right under the bar. The screen is read as it
    // reads with no shadow, word for word and line for line: the title, the page, then
    // the items each on its own line, none of it lost.
    const QString title = QStringLiteral("Team Report");
    QStringList drawn;
    const QImage page = test::twoColumnReportPage(6, 330, drawn);
    const QStringList left = drawn.mid(0, 6);
    const QStringList right = drawn.mid(6);
    const QStringList items = test::menuItems().mid(0, 4);
    const struct {
        const char *name;
        test::PopupFrame frame;
    } menus[] = {{"relief", test::PopupFrame::Relief}, {"solid frame", test::PopupFrame::Solid}};
    const WindowLook looks[] = {overBarLooks[0], overBarLooks[2], overBarLooks[3]};
    int combination = 0;
    for (const WindowLook &look : looks) {
        const double scale = look.scale;
        const QImage window = decoratedAsLooks(page, title, look);
        const QPoint at = QPoint(200, 60) * scale;
        QImage desktop(window.size() + QSize(300, 120) * scale, QImage::Format_RGB32);
        desktop.fill(QColor(0x4a6078));
        QPainter(&desktop).drawImage(at, window);
        const QRect bar(at, QSize(window.width(), qRound(look.decoration.barHeight() * scale)));
        for (const OverBarPlace place : {OverBarPlace::leftEnd, OverBarPlace::middle}) {
            const auto &menu = menus[combination++ % std::size(menus)];
            const std::string name = std::string(look.name) + ", " + menu.name
                                   + (place == OverBarPlace::leftEnd ? ", at the left end" : ", at the middle");
            const QImage popup = test::framedPopupImage(menu.frame, false, int(items.size()), scale);
            const int x = place == OverBarPlace::leftEnd ? bar.left() + qRound(40 * scale) - popup.width()
                                                         : bar.center().x() + qRound(10 * scale);
            const QRect area(QPoint(x, bar.top() + bar.height() / 2), popup.size());
            QImage plain = desktop;
            QPainter(&plain).drawImage(area.topLeft(), popup);
            QImage shadowed = desktop;
            test::drawCompositorShadow(shadowed, area);
            QPainter(&shadowed).drawImage(area.topLeft(), popup);
            const std::vector<WindowTitleBar> told = barUnderPopup(desktop.size(), title, bar, area);

            const QString alone = recognise(plain, scale, told).text;
            const QStringList lines = alone.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            ASSERT_GT(lines.size(), items.size()) << name << ":\n" << alone.toStdString();
            const test::WindowAndPopupLines parts = test::windowAndPopupLines(lines, 1, items.size());
            EXPECT_EQ(parts.heading.value(0), title) << name << ":\n" << alone.toStdString();
            for (qsizetype i = 0; i < items.size(); ++i)
                EXPECT_EQ(wordsOf(parts.popup.at(i)), wordsOf(items.at(i))) << name << ":\n" << alone.toStdString();
            // Beside the menu at the left end every line shows whole.
            if (place == OverBarPlace::leftEnd) {
                EXPECT_TRUE(holdsInOrder(alone, left)) << name;
                EXPECT_TRUE(holdsInOrder(alone, right)) << name;
            }
            const QString read = recognise(shadowed, scale, told).text;
            EXPECT_EQ(read.toStdString(), alone.toStdString()) << name;
        }
    }
}

TEST_F(ScreenTextRecognition, ATightOneLinePopupOverATitleBarKeepsEveryLetter)
{
    // A tooltip of one line with its frame close around its words, over a window's
    // bar at one, one and a half and two pixels per point: letters with a stem close
    // to the tooltip's side (I, l, d, a bracket) stand over most of its height, as its
    // frame's lines do. The tooltip is read letter for letter after the title and the
    // page.
    // (The recogniser reads this font's "rl" as "ri" at this size, frame or none: the
    // shortcuts name other keys.)
    const QString texts[] = {QStringLiteral("Illuminate"), QStringLiteral("Hold to record"),
                             QStringLiteral("Save (Alt+S)"), QStringLiteral("Alt+Shift+D"),
                             QStringLiteral("[Alt+Shift+L]"), QStringLiteral("Find (Alt+F)")};
    const WindowLook looks[] = {
        {"title left, light, 1x", {test::TitlePlacement::Left, test::WindowIcon::Document, false}, false, 1},
        {"title centred, dark, 1.5x", {test::TitlePlacement::Centred, test::WindowIcon::Ring, true}, true, 1.5},
        {"title left, light, 2x", {test::TitlePlacement::Left, test::WindowIcon::Frame, false}, false, 2},
    };
    const OverBarPlace places[] = {OverBarPlace::leftEnd, OverBarPlace::middle, OverBarPlace::rightEnd};
    const char *placeNames[] = {"over the title's start", "over the middle", "over the right end"};
    int combination = 0;
    for (const QString &tip : texts) {
        for (const WindowLook &look : looks) {
            for (const int room : {2, 3}) {
                const OverBarPlace place = places[combination % std::size(places)];
                ++combination;
                const std::string name = tip.toStdString() + ", " + look.name + ", " + placeNames[int(place)] + ", room "
                                       + std::to_string(room);
                const PopupOverBar shown =
                    popupOverBar(look, 0, test::tightTooltipImage(tip, look.scale, room), place, {32, 10, -100});
                const QString text = recognise(shown.screen, look.scale, shown.titleBars).text;
                const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
                ASSERT_GE(lines.size(), 2) << name << ":\n" << text.toStdString();
                const test::WindowAndPopupLines read = test::windowAndPopupLines(lines, 1, 1);
                EXPECT_EQ(read.heading.value(0), shown.title) << name << ":\n" << text.toStdString();
                EXPECT_EQ(read.popup.join(QLatin1Char('\n')).toStdString(), tip.toStdString()) << name << ":\n"
                                                                                              << text.toStdString();
                EXPECT_TRUE(holdsInOrder(read.page.join(QLatin1Char('\n')), shown.uncoveredCells)) << name;
            }
        }
    }
}

TEST_F(ScreenTextRecognition, ATitleWhoseLowerHalfAPopupHidesIsStillTheWindowsFirstLine)
{
    // A tooltip whose top stands at the middle of a window's bar, over the title (and
    // the icon beside a left title): of the title only the upper halves of its letters
    // show, the recogniser makes nothing sure of them, and the window's buttons lie
    // past the screen's right edge. The title is still the first line, alone, then
    // the page, then the tooltip's words.
    const QImage tip = test::tooltipImage();
    const QStringList tipWords = wordsOf(test::tooltipText());
    for (const WindowLook &look : overBarLooks) {
        const bool left = look.decoration.title == test::TitlePlacement::Left;
        const int top = look.decoration.barHeight() / 2;
        const PopupOverBar shown =
            popupOverBar(look, 0, test::tooltipImage(look.scale), left ? OverBarPlace::leftEnd : OverBarPlace::middle,
                         {2, -tip.width() / 2, 0}, top, 240);
        const QString text = recognise(shown.screen, look.scale, shown.titleBars).text;
        const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_GE(lines.size(), 3) << look.name << ":\n" << text.toStdString();
        const test::WindowAndPopupLines read = test::windowAndPopupLines(lines, 1, 1);
        EXPECT_EQ(read.heading.value(0), shown.title) << look.name << ":\n" << text.toStdString();
        EXPECT_EQ(wordsOf(read.popup), tipWords) << look.name << ":\n" << text.toStdString();
        EXPECT_TRUE(holdsInOrder(read.page.join(QLatin1Char('\n')), shown.uncoveredCells)) << look.name;
    }
}

TEST_F(ScreenTextRecognition, APageSizedWindowOverATitleBarKeepsItsColumns)
{
    // A window the window manager does not list as large as a page (an overlay, a game
    // drawn without it), another page in two columns, laid over a decorated window's
    // bar from beside its title on and over the window's page from the middle of its
    // gutter on. It is read as it reads alone: its left column's lines, then its right
    // column's, never joined across its gutter. The window's title, where its bar still
    // shows, is a line of its own, first, and what shows of the window's page (its
    // left column) comes before the popup.
    using test::TitlePlacement;
    using test::WindowIcon;
    const WindowLook looks[] = {
        {"light, 1x", {TitlePlacement::Left, WindowIcon::Document, false}, false, 1},
        {"dark, 2x", {TitlePlacement::Left, WindowIcon::Ring, true}, true, 2},
    };
    const auto popupPage = [](bool dark) {
        QImage page = test::twoColumnScreen(40, test::otherLeftColumnLines(), test::otherRightColumnLines());
        if (dark)
            page.invertPixels();
        return page;
    };
    const QStringList popupLines = test::otherLeftColumnLines() + test::otherRightColumnLines();
    for (const bool dark : {false, true}) {
        const QString alone = recognise(popupPage(dark)).text;
        ASSERT_TRUE(holdsInOrder(alone, popupLines)) << (dark ? "dark" : "light");
    }
    // Where the gutter of the window's own page lies: twoColumnScreen(40) sets its right
    // column 40 units right of its longest left line, which starts at 60.
    const QFontMetrics metrics(test::fixtureFont(22));
    int leftWidth = 0;
    for (const QString &line : test::leftColumnLines())
        leftWidth = std::max(leftWidth, metrics.horizontalAdvance(line));
    const int gutterMiddle = 1 + 60 + leftWidth + 20; // from the window's left, past its frame

    const QString title = QStringLiteral("Two Sum - Notes");
    for (const WindowLook &look : looks) {
        const double scale = look.scale;
        const auto scaled = [scale](const QImage &image) {
            return scale == 1 ? image : image.scaled(image.size() * scale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        };
        QImage page = test::twoColumnScreen(40);
        if (look.darkPage)
            page.invertPixels();
        const QImage window = test::inDecoratedWindow(scaled(page), title, look.decoration, scale);
        const QImage popup = scaled(popupPage(look.darkPage));
        const QPoint at = QPoint(40, 40) * scale;
        const QRect popupArea(at + QPoint(gutterMiddle, -12) * scale, popup.size());
        QImage screen(QSize(popupArea.right() + 1, at.y() + window.height()) + QSize(40, 40) * scale,
                      QImage::Format_RGB32);
        screen.fill(QColor(0x4a6078));
        {
            QPainter painter(&screen);
            painter.drawImage(at, window);
            painter.drawImage(popupArea.topLeft(), popup);
        }
        const QRect bar(at, QSize(window.width(), qRound(look.decoration.barHeight() * scale)));

        const QString text = recognise(screen, scale, barUnderPopup(screen.size(), title, bar, popupArea)).text;
        EXPECT_EQ(text.section(QLatin1Char('\n'), 0, 0), title) << look.name << ":\n" << text.toStdString();
        EXPECT_TRUE(holdsInOrder(text.section(QLatin1Char('\n'), 1), test::leftColumnLines() + popupLines)) << look.name;
    }
}

TEST_F(ScreenTextRecognition, ARidgeFramedNoteFromAboveAWindowsFrameIsReadWholeAfterTheTitleAndThePage)
{
    // A note as a Tk label draws one (pale, two lines of a 10 point sans, a ridge
    // frame 3 pixels wide, room round its words), its top on a black desktop a few
    // pixels above the frame of a window at the screen's top left: over the bar's left
    // end and the upper half of the page's first row (a table's header), or over the
    // bar's right part, reaching a few pixels into the page. The window system tells
    // the window's area, which the note's first line crosses into from the desktop.
    // The title alone, every cell of the page the note leaves whole, then the note's
    // two lines whole, each on a line of its own.
    const QString title = QStringLiteral("Inventory Table");
    const QStringList noteLines{QStringLiteral("Press Control-Z"), QStringLiteral("to undo the change")};
    QImage note;
    {
        const QFont font = test::fixtureFont(13);
        const QFontMetrics metrics(font);
        const int border = 3;
        const QSize padding(6, 4);
        const int width = std::max(metrics.horizontalAdvance(noteLines.at(0)), metrics.horizontalAdvance(noteLines.at(1)));
        note = QImage(QSize(width, 2 * metrics.height()) + 2 * (padding + QSize(border, border)), QImage::Format_RGB32);
        note.fill(QColor(0xffffe0));
        QPainter painter(&note);
        // A ridge as Tk draws it on this ground: raised in its outer pixel, sunken in
        // the two inside it.
        const QColor light(0xe6e6ca);
        const QColor dark(0x999986);
        const auto frame = [&](int inset, const QColor &topLeft, const QColor &bottomRight) {
            const QRect line = note.rect().adjusted(inset, inset, -inset, -inset);
            painter.fillRect(QRect(line.topLeft(), QSize(line.width(), 1)), topLeft);
            painter.fillRect(QRect(line.topLeft(), QSize(1, line.height())), topLeft);
            painter.fillRect(QRect(line.left(), line.bottom(), line.width(), 1), bottomRight);
            painter.fillRect(QRect(line.right(), line.top(), 1, line.height()), bottomRight);
        };
        frame(0, light, dark);
        frame(1, dark, light);
        frame(2, dark, light);
        painter.setPen(Qt::black);
        painter.setFont(font);
        for (int i = 0; i < 2; ++i)
            painter.drawText(border + padding.width(), border + padding.height() + i * metrics.height() + metrics.ascent(),
                             noteLines.at(i));
    }
    const QSize screenSize(1280, 400);
    const auto normalised = [&](const QRect &rect) {
        return QRectF(double(rect.x()) / screenSize.width(), double(rect.y()) / screenSize.height(),
                      double(rect.width()) / screenSize.width(), double(rect.height()) / screenSize.height());
    };
    const struct {
        const char *name;
        int pageWidth;
        QPoint note;
    } places[] = {
        {"a small window, over the bar's left end", 450, {60, 28}},
        {"a wide window, over the bar's right part", 1100, {700, 34}},
    };
    for (const WindowLook &look : overBarLooks) {
        if (look.scale != 1)
            continue;
        for (const auto &place : places) {
            const std::string name = std::string(place.name) + ", " + look.name;
            QImage page(place.pageWidth, 110, QImage::Format_RGB32);
            page.fill(look.darkPage ? QColor(0x1e1e1e) : Qt::white);
            QPainter(&page).drawImage(0, 0, test::tablePage().draw(look.darkPage));
            const QImage window = test::inDecoratedWindow(page, title, look.decoration);
            const QPoint at(40, 40);
            QImage screen(screenSize, QImage::Format_RGB32);
            screen.fill(Qt::black);
            QPainter painter(&screen);
            painter.drawImage(at, window);
            const QRect noteArea(place.note, note.size());
            painter.drawImage(noteArea.topLeft(), note);
            painter.end();
            const QRect bar(at, QSize(window.width(), look.decoration.barHeight()));
            const QPoint pageAt = at + QPoint(1, look.decoration.barHeight());
            ASSERT_LT(noteArea.top(), bar.top()) << name;
            ASSERT_GT(noteArea.bottom(), pageAt.y()) << name;
            std::vector<WindowTitleBar> titleBars = barUnderPopup(screenSize, title, bar, noteArea);
            titleBars.front().windowParts = {normalised(QRect(at, window.size()))};
            QStringList uncovered;
            for (const test::TableCell &cell : test::tablePageCells()) {
                const QRect area = cell.area.translated(pageAt);
                if (!area.intersects(noteArea) && cell.area.right() < place.pageWidth && cell.area.bottom() < page.height())
                    uncovered.append(cell.text);
            }
            const QString text = recognise(screen, 1, titleBars).text;
            const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            ASSERT_GE(lines.size(), 3) << name << ":\n" << text.toStdString();
            const test::WindowAndPopupLines read = test::windowAndPopupLines(lines, 1, 2);
            EXPECT_EQ(read.heading.value(0), title) << name << ":\n" << text.toStdString();
            EXPECT_EQ(wordsOf(read.popup.at(0)), wordsOf(noteLines.at(0))) << name << ":\n" << text.toStdString();
            EXPECT_EQ(wordsOf(read.popup.at(1)), wordsOf(noteLines.at(1))) << name << ":\n" << text.toStdString();
            EXPECT_TRUE(holdsInOrder(read.page.join(QLatin1Char('\n')), uncovered)) << name;
        }
    }
}

TEST_F(ScreenTextRecognition, AFramedNoteIsReadAsItShowsOnAnyLightGround)
{
    // A toolkit's note of two lines on a light ground in a bevel or a line round it,
    // at the top left of a white page, over the left end of a table window's bar
    // reaching into its page (the window system telling of both), and alone on a black
    // desktop. Its rows lie close inside the frame: taken for one line with the frame,
    // they lose their words. Each row is a line of its own, whole, after the title
    // and the table over the bar, which keeps every cell the note leaves whole. On a
    // black desktop a bevel's shade between the desktop and the note is flat to the
    // mask as the note's ground is, and must not stand for that ground; a shade between
    // the desktop and the letters must not be kept in pieces that join the rows.
    const QString title = QStringLiteral("Inventory Table");
    const QStringList noteLines{QStringLiteral("Press Control-Z"), QStringLiteral("to undo the change")};
    const struct {
        const char *name;
        QColor colour;
    } grounds[] = {{"ffffe0", QColor(0xffffe0)}, {"d9d9d9", QColor(0xd9d9d9)}, {"ffffcc", QColor(0xffffcc)},
                   {"fff8d0", QColor(0xfff8d0)}, {"f0f0f0", QColor(0xf0f0f0)}, {"e0f0ff", QColor(0xe0f0ff)}};
    const struct {
        const char *name;
        test::LabelFrame frame;
    } frames[] = {{"ridge", test::LabelFrame::Ridge},
                  {"groove", test::LabelFrame::Groove},
                  {"sunken", test::LabelFrame::Sunken},
                  {"a line", test::LabelFrame::Line}};
    enum class Backdrop { whitePage, overABar, darkDesktop };
    const struct {
        const char *name;
        Backdrop backdrop;
    } backdrops[] = {{"on a white page", Backdrop::whitePage},
                     {"over a window's bar", Backdrop::overABar},
                     {"on a dark desktop", Backdrop::darkDesktop}};
    const QSize screenSize(800, 240);
    const QPoint noteAt(60, 28);
    const WindowLook &look = overBarLooks[0];
    QImage window;
    {
        QImage page(450, 110, QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter(&page).drawImage(0, 0, test::tablePage().draw(false));
        window = test::inDecoratedWindow(page, title, look.decoration);
    }
    const QPoint windowAt(40, 40);
    const QPoint pageAt = windowAt + QPoint(1, look.decoration.barHeight());
    for (const auto &backdrop : backdrops) {
        for (const auto &frame : frames) {
            for (const auto &ground : grounds) {
                const std::string name = std::string(ground.name) + ", " + frame.name + ", " + backdrop.name;
                const QImage note = test::framedNote(noteLines, ground.colour, frame.frame);
                const QRect noteArea(noteAt, note.size());
                QImage screen(screenSize, QImage::Format_RGB32);
                screen.fill(backdrop.backdrop == Backdrop::darkDesktop ? Qt::black : Qt::white);
                std::vector<WindowTitleBar> titleBars;
                QStringList uncovered;
                {
                    QPainter painter(&screen);
                    if (backdrop.backdrop == Backdrop::overABar) {
                        painter.drawImage(windowAt, window);
                        const QRect bar(windowAt, QSize(window.width(), look.decoration.barHeight()));
                        titleBars = barUnderPopup(screenSize, title, bar, noteArea);
                        titleBars.front().windowParts = {
                            QRectF(double(windowAt.x()) / screenSize.width(), double(windowAt.y()) / screenSize.height(),
                                   double(window.width()) / screenSize.width(),
                                   double(window.height()) / screenSize.height())};
                        for (const test::TableCell &cell : test::tablePageCells()) {
                            if (!cell.area.translated(pageAt).intersects(noteArea) && cell.area.right() < 450 && cell.area.bottom() < 110)
                                uncovered.append(cell.text);
                        }
                    }
                    painter.drawImage(noteAt, note);
                }
                const QString text = recognise(screen, 1, titleBars).text;
                QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
                if (backdrop.backdrop == Backdrop::overABar) {
                    const test::WindowAndPopupLines read = test::windowAndPopupLines(lines, 1, noteLines.size());
                    EXPECT_EQ(read.heading.value(0), title) << name << ":\n" << text.toStdString();
                    EXPECT_TRUE(holdsInOrder(read.page.join(QLatin1Char('\n')), uncovered)) << name;
                    lines = read.popup;
                } else {
                    EXPECT_EQ(lines.size(), noteLines.size()) << name << ":\n" << text.toStdString();
                }
                if (lines.size() < 2) {
                    ADD_FAILURE() << name << ": the note's rows are not lines of their own:\n" << text.toStdString();
                    continue;
                }
                EXPECT_EQ(wordsOf(lines.at(0)), wordsOf(noteLines.at(0))) << name << ":\n" << text.toStdString();
                EXPECT_EQ(wordsOf(lines.at(1)), wordsOf(noteLines.at(1))) << name << ":\n" << text.toStdString();
            }
        }
    }
}

TEST_F(ScreenTextRecognition, APopupOverABarIsReadInItsWindowsPlaceWhateverStandsAboveIt)
{
    // A table window that alone reads column by column and, above it and apart from
    // it, a panel's icons and clock at the screen's top or another window's two lines.
    // A tooltip, a menu or a menu with a column of shortcuts over the window's bar, at
    // its left end, its middle or its right end, reaching down over the page. What
    // stands above comes first as it reads alone, then the title alone, then the
    // table column by column, every cell the popup leaves, then the popup, each item a
    // line of its own with its shortcut: what stands above changes nothing of how the
    // window reads.
    const QColor ground(0x2e3440);
    const QString title = QStringLiteral("Inventory Table");
    const WindowLook looks[] = {overBarLooks[0], overBarLooks[3]};
    const QStringList shortcutItems = test::menuItemsWithShortcuts(QLatin1Char(' '));
    const struct {
        const char *name;
        QImage (*draw)(double scale);
        QStringList items;
    } popups[] = {
        {"a tooltip", [](double scale) { return test::tooltipImage(scale); }, {test::tooltipText()}},
        {"a menu", [](double scale) { return test::framedPopupImage(test::PopupFrame::Solid, false, 4, scale); },
         test::menuItems().mid(0, 4)},
        {"a menu with shortcuts", [](double scale) { return test::shortcutMenuImage(scale); }, shortcutItems},
    };
    enum Place { leftEnd, middle, rightEnd };
    const struct {
        const char *name;
        Place place;
    } places[] = {{"over the left end", leftEnd}, {"over the middle", middle}, {"over the right end", rightEnd}};

    for (const WindowLook &look : looks) {
        const double scale = look.scale;
        const QImage window = decoratedAsLooks(test::inventoryTablePage(look.darkPage), title, look);
        const QPoint at = QPoint(120, 110) * scale;
        QImage desktop(window.size() + QSize(420, 180) * scale, QImage::Format_RGB32);
        desktop.fill(ground);
        const QRect bar(at, QSize(window.width(), qRound(look.decoration.barHeight() * scale)));
        const QPoint pageAt = at + QPoint(qRound(scale), bar.height());

        QImage note(QSize(300, 60) * scale, QImage::Format_RGB32);
        note.fill(QColor(0xf6f6f6));
        {
            QPainter painter(&note);
            painter.scale(scale, scale);
            painter.setPen(QColor(0x202020));
            painter.setFont(test::fixtureFont(15));
            painter.drawText(12, 24, QStringLiteral("Saved to the cloud drive"));
            painter.drawText(12, 48, QStringLiteral("three files changed"));
        }
        const QImage icons = test::panelIconsImage(ground, scale);
        const struct {
            const char *name;
            QImage image;
            QPoint where;
        } aboves[] = {
            {"a panel's icons at the top", icons, QPoint(desktop.width() - icons.width() - qRound(4 * scale), 0)},
            {"another window's text above", note, at + QPoint(20, -76) * scale},
        };
        QStringList aboveWords[std::size(aboves)];
        for (size_t above = 0; above < std::size(aboves); ++above) {
            QImage onlyAbove = desktop;
            QPainter(&onlyAbove).drawImage(aboves[above].where, aboves[above].image);
            aboveWords[above] = wordsOf(recognise(onlyAbove, scale).text);
            ASSERT_FALSE(aboveWords[above].isEmpty()) << aboves[above].name;
        }
        QPainter(&desktop).drawImage(at, window);
        const WindowTitleBar windowBar = {title, {QRectF(double(bar.x()) / desktop.width(), double(bar.y()) / desktop.height(),
                                                         double(bar.width()) / desktop.width(),
                                                         double(bar.height()) / desktop.height())}};
        const QString windowAlone = recognise(desktop, scale, {windowBar}).text;
        ASSERT_EQ(windowAlone.section(QLatin1Char('\n'), 0, 0), title) << look.name << ":\n" << windowAlone.toStdString();
        ASSERT_TRUE(holdsInOrder(windowAlone.section(QLatin1Char('\n'), 1), test::inventoryTableByColumns())) << look.name;

        // The screen without a popup, then with each popup in each place: as it reads
        // with nothing above, after what stands above as that reads alone.
        struct Shown {
            std::string name;
            QRect area;
            const std::remove_reference_t<decltype(popups[0])> *popup;
        };
        std::vector<Shown> shown{{"no popup", QRect(), nullptr}};
        for (const auto &popup : popups) {
            const QImage drawn = popup.draw(scale);
            for (const auto &place : places) {
                const int x = place.place == leftEnd ? bar.left() - qRound(60 * scale)
                            : place.place == middle  ? bar.center().x() + qRound(10 * scale)
                                                     : bar.right() - drawn.width() + qRound(40 * scale);
                shown.push_back({std::string(popup.name) + ", " + place.name,
                                 QRect(QPoint(x, bar.top() - qRound(2 * scale)), drawn.size()), &popup});
            }
        }
        for (const Shown &one : shown) {
            const QRect &popupArea = one.area;
            const std::string where = std::string(look.name) + ", " + one.name;
            QImage screen = desktop;
            std::vector<WindowTitleBar> bars{windowBar};
            if (one.popup) {
                QPainter(&screen).drawImage(popupArea.topLeft(), one.popup->draw(scale));
                bars = barUnderPopup(screen.size(), title, bar, popupArea);
            }
            const QString alone = recognise(screen, scale, bars).text;
            const QStringList lines = alone.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            ASSERT_FALSE(lines.isEmpty()) << where;
            EXPECT_EQ(lines.front(), title) << where << ":\n" << alone.toStdString();
            const QStringList items = one.popup ? one.popup->items : QStringList();
            ASSERT_GT(lines.size(), items.size()) << where << ":\n" << alone.toStdString();
            const test::WindowAndPopupLines read = test::windowAndPopupLines(lines, 1, items.size());
            for (qsizetype item = 0; item < items.size(); ++item) {
                EXPECT_EQ(wordsOf(read.popup.at(item)), wordsOf(items.at(item))) << where << ":\n" << alone.toStdString();
            }
            // Every cell the popup leaves.
            const QStringList rest = wordsOf(read.page);
            for (const test::TableCell &cell : test::inventoryTableCells()) {
                const QRect area(pageAt + cell.area.topLeft() * scale, cell.area.size() * scale);
                if (!area.intersects(popupArea)) {
                    for (const QString &word : wordsOf(cell.text))
                        EXPECT_TRUE(rest.contains(word)) << where << ": " << word.toStdString() << "\n" << alone.toStdString();
                }
            }
            for (size_t above = 0; above < std::size(aboves); ++above) {
                QImage withAbove = screen;
                QPainter(&withAbove).drawImage(aboves[above].where, aboves[above].image);
                const QString text = recognise(withAbove, scale, bars).text;
                EXPECT_EQ(wordsOf(text), aboveWords[above] + wordsOf(alone))
                    << where << ", " << aboves[above].name << ":\n" << text.toStdString() << "\nwith nothing above:\n"
                    << alone.toStdString();
                EXPECT_EQ(text.section(title, 1), alone.section(title, 1))
                    << where << ", " << aboves[above].name << ":\n" << text.toStdString() << "\nwith nothing above:\n"
                    << alone.toStdString();
            }
        }
    }
}

// A window of the tests of windows over each other: its title, its frame on the
// screen (its bar included) and the lines of its page, each drawn `indent` pixels
// from the page's left edge.
struct StackedWindow {
    QString title;
    QRect frame;
    QStringList lines;
    std::vector<int> indents;
};

// A word of a window's page and where it was drawn on the screen.
struct DrawnWord {
    QString text;
    QRect area;
};

// Draws `window` on `screen` as `look` decorates it (at 1x): its page's lines 26 pixels
// apart. Returns its words where they stand.
std::vector<DrawnWord> drawStackedWindow(QImage &screen, const StackedWindow &window, const WindowLook &look)
{
    const int barHeight = look.decoration.barHeight();
    QImage page(window.frame.size() - QSize(2, barHeight + 1), QImage::Format_RGB32);
    page.fill(look.darkPage ? QColor(0x1e1e1e) : Qt::white);
    const QFont font = test::fixtureFont(15);
    const QFontMetrics metrics(font);
    const QPoint pageAt = window.frame.topLeft() + QPoint(1, barHeight);
    std::vector<DrawnWord> words;
    {
        QPainter painter(&page);
        painter.setFont(font);
        painter.setPen(look.darkPage ? QColor(0xe6e6e6) : QColor(0x202020));
        for (qsizetype i = 0; i < window.lines.size(); ++i) {
            const QString &line = window.lines.at(i);
            const int baseline = 24 + 26 * int(i);
            const int indent = window.indents.at(size_t(i));
            painter.drawText(indent, baseline, line);
            qsizetype start = 0;
            for (const QString &word : line.split(QLatin1Char(' '))) {
                const int left = indent + metrics.horizontalAdvance(line.left(start));
                words.push_back({word, QRect(pageAt + QPoint(left, baseline - metrics.ascent()),
                                             QSize(metrics.horizontalAdvance(word), metrics.height()))});
                start += word.size() + 1;
            }
        }
    }
    QPainter(&screen).drawImage(window.frame.topLeft(), decoratedAsLooks(page, window.title, look));
    return words;
}

TEST_F(ScreenTextRecognition, WindowsOverEachOtherAreEachReadWholeAsTheyShow)
{
    // A page, a program over its lower right part with a menu open, a second page
    // below the first and partly under the program: the menu hangs from the program's
    // row of fields down over the second page. The first page's lines run on under
    // the program, level with its rows; the program's row of fields starts right at
    // its left edge; the second page's first line runs under it. Each window is read
    // whole as it shows, as the window system tells what of it shows: its title, its
    // words in order, then its menu; the window whose bar stands higher first; no word
    // of one window in another's part, nor in one line with it.
    const QStringList firstLines = {
        QStringLiteral("Engineering shipped four features during October"),
        QStringLiteral("Support answered tickets quickly every morning"),
        QStringLiteral("Marketing planned seven campaigns around autumn"),
        QStringLiteral("Finance reviewed quarterly budgets with partners"),
        QStringLiteral("Operations moved warehouse inventory northward"),
        QStringLiteral("Research published twelve papers about batteries and"),
        QStringLiteral("Legal approved contracts covering overseas offices"),
        QStringLiteral("Design refreshed colours across mobile screens today"),
        QStringLiteral("Security rotated passwords protecting customer accounts"),
        QStringLiteral("Hiring welcomed nineteen engineers joining product teams"),
        QStringLiteral("Training covered onboarding sessions for newcomers again"),
        QStringLiteral("Facilities repaired heating systems downstairs yesterday"),
    };
    const QStringList programLines = {
        QStringLiteral("quit select"),
        QStringLiteral("-fndry-fmly-wght-slant-sWdth-adstyl-pxlsz"),
        QStringLiteral("sample glyphs"),
        QStringLiteral("jumpy zebras"),
        QStringLiteral("ABCDEFG HIJKLMN"),
        QStringLiteral("0123456789"),
        QStringLiteral("quartz vexing"),
    };
    const QStringList secondLines = {
        QStringLiteral("Gardeners planted tulips beside willow trees near"),
        QStringLiteral("Bakers sold croissants before sunrise on Sunday"),
        QStringLiteral("Drivers delivered parcels through snowy valleys"),
        QStringLiteral("Painters finished murals inside school hallways"),
        QStringLiteral("Musicians rehearsed symphonies until midnight"),
        QStringLiteral("Farmers harvested pumpkins from muddy fields"),
        QStringLiteral("Pilots landed cargo planes despite strong winds"),
        QStringLiteral("Librarians catalogued rare maps from archives"),
    };
    // Bottom first: the first page, the second page, the program.
    const std::vector<StackedWindow> windows = {
        {QStringLiteral("First Page"), QRect(40, 40, 720, 400), firstLines, std::vector<int>(12, 12)},
        {QStringLiteral("Second Page"), QRect(40, 470, 720, 300), secondLines, std::vector<int>(8, 12)},
        {QStringLiteral("Font Select"), QRect(430, 270, 560, 260), programLines, {4, 1, 200, 200, 200, 200, 200}},
    };
    const std::vector<size_t> readingOrder = {0, 2, 1};
    const size_t menuWindow = 2;
    const QSize screenSize(1280, 800);
    const auto normalised = [&](const QRect &rect) {
        return QRectF(double(rect.x()) / screenSize.width(), double(rect.y()) / screenSize.height(),
                      double(rect.width()) / screenSize.width(), double(rect.height()) / screenSize.height());
    };

    for (const WindowLook &look : {overBarLooks[0], overBarLooks[1]}) {
        QImage screen(screenSize, QImage::Format_RGB32);
        screen.fill(QColor(0x4a6078));
        std::vector<std::vector<DrawnWord>> words;
        for (const StackedWindow &window : windows)
            words.push_back(drawStackedWindow(screen, window, look));
        const QImage menu = test::framedPopupImage(test::PopupFrame::Solid, false, 8);
        const QRect menuArea(QPoint(480, 380), menu.size());
        ASSERT_GT(menuArea.bottom(), windows[menuWindow].frame.bottom());
        QPainter(&screen).drawImage(menuArea.topLeft(), menu);

        // What the window system tells: each bar and window less what higher windows
        // cover, then the menu.
        std::vector<WindowTitleBar> record;
        std::vector<QRegion> shows;
        for (size_t i = 0; i < windows.size(); ++i) {
            QRegion above;
            for (size_t higher = i + 1; higher < windows.size(); ++higher)
                above += windows[higher].frame;
            const QRect &frame = windows[i].frame;
            WindowTitleBar bar{windows[i].title, {}};
            for (const QRect &part : QRegion(frame.x(), frame.y(), frame.width(), look.decoration.barHeight())
                                         .subtracted(above)
                                         .subtracted(QRegion(menuArea)))
                bar.visibleParts.push_back(normalised(part));
            shows.push_back(QRegion(frame).subtracted(above).subtracted(QRegion(menuArea)));
            for (const QRect &part : QRegion(frame).subtracted(above))
                bar.windowParts.push_back(normalised(part));
            record.push_back(bar);
        }
        record.push_back(WindowTitleBar{QString(), {normalised(menuArea)}, true, true});

        const QString text = recognise(screen, 1, record).text;
        const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Each window's part: from its title to the next window's.
        std::vector<qsizetype> starts;
        for (const size_t window : readingOrder)
            starts.push_back(lines.indexOf(windows[window].title));
        ASSERT_EQ(starts.front(), 0) << look.name << ":\n" << text.toStdString();
        ASSERT_TRUE(std::is_sorted(starts.begin(), starts.end()) && starts.back() > 0)
            << look.name << ":\n" << text.toStdString();
        for (size_t part = 0; part < readingOrder.size(); ++part) {
            const size_t window = readingOrder[part];
            const qsizetype end = part + 1 < readingOrder.size() ? starts[part + 1] : lines.size();
            QStringList own = lines.mid(starts[part] + 1, end - starts[part] - 1);
            const std::string where = std::string(look.name) + ", " + windows[window].title.toStdString();
            if (window == menuWindow) {
                ASSERT_GE(own.size(), 8) << where << ":\n" << text.toStdString();
                const QStringList items = own.mid(own.size() - 8);
                for (int item = 0; item < 8; ++item)
                    EXPECT_EQ(wordsOf(items.at(item)), wordsOf(test::menuItems().at(item))) << where << ":\n" << text.toStdString();
                own = own.mid(0, own.size() - 8);
            }
            // Every word that shows whole, in order.
            QStringList shown;
            for (const DrawnWord &word : words[window]) {
                if (QRegion(word.area).subtracted(shows[window]).isEmpty())
                    shown.append(word.text);
            }
            EXPECT_TRUE(holdsInOrder(own.join(QLatin1Char('\n')), shown)) << where;
            // No word of another window.
            for (size_t other = 0; other < windows.size(); ++other) {
                if (other == window)
                    continue;
                for (const DrawnWord &word : words[other]) {
                    const bool alsoOwn = std::any_of(words[window].begin(), words[window].end(),
                                                     [&](const DrawnWord &mine) { return mine.text == word.text; });
                    EXPECT_TRUE(alsoOwn || !wordsOf(own).contains(word.text))
                        << where << ": " << word.text.toStdString() << " of " << windows[other].title.toStdString()
                        << "\n" << text.toStdString();
                }
            }
        }
    }
}

// `window` from test::inDecoratedWindow() over a handle along its foot, as some themes
// draw one: a light strip between two dark lines, with a grip at either end parted from
// the strip by a notch.
QImage withHandle(const QImage &window)
{
    const QColor edge(0x585a5d);
    QImage framed(window.width(), window.height() + 4, QImage::Format_RGB32);
    framed.fill(edge);
    QPainter painter(&framed);
    painter.drawImage(0, 0, window.copy(0, 0, window.width(), window.height() - 1));
    painter.fillRect(QRect(0, 0, 1, framed.height()), edge);
    painter.fillRect(QRect(framed.width() - 1, 0, 1, framed.height()), edge);
    const QColor strip[] = {QColor(0xffffff), QColor(0xeaebec), QColor(0xcfd0d1)};
    for (int row = 0; row < 3; ++row)
        painter.fillRect(QRect(1, window.height() + row, window.width() - 2, 1), strip[row]);
    for (const int notch : {26, window.width() - 27})
        painter.fillRect(QRect(notch, window.height(), 1, 3), edge);
    return framed;
}

TEST_F(ScreenTextRecognition, APagesLastLinesBesideAWindowOverItsCornerAreEachReadAlone)
{
    // Three pages cascaded down and to the right on a black desktop, each over the
    // lower right part of the one before: the last page's bar and first line stand
    // level with the middle page's last two lines, right beside them, and its frame's
    // edge runs down from its bar beside its first line. Every page's lines are read
    // whole, each on a line of its own and in order, and nothing else is read: not the
    // handle some themes draw along a window's foot either.
    const QStringList names = {QStringLiteral("Birch"), QStringLiteral("Cedar"), QStringLiteral("Maple")};
    const QStringList titles = {QStringLiteral("Birch Notes"), QStringLiteral("Cedar Log"), QStringLiteral("Maple Index")};
    const QStringList verbs = {QStringLiteral("ledger opened"), QStringLiteral("stock counted"),
                               QStringLiteral("orders shipped"), QStringLiteral("invoices filed"),
                               QStringLiteral("crates stacked")};
    // On a screen 806 high the screen's middle row lies beside the last page's first
    // line, a little below its bar, where its frame's dark edge runs down between two
    // white pages; lower down the edge meets the middle page's foot and its own above
    // the handle. An edge taken for ground below that row and not above it is a
    // sliver as tall as a letter before the first line.
    const struct {
        const WindowLook &look;
        bool handle;
        int screenHeight;
    } cases[] = {{overBarLooks[0], false, 900},
                 {overBarLooks[2], false, 900},
                 {overBarLooks[0], true, 900},
                 {overBarLooks[0], true, 806}};
    const QFont font = test::fixtureFont(13);
    for (const auto &c : cases) {
        const QSize screenSize(1440, c.screenHeight);
        const auto normalised = [&](const QRect &rect) {
            return QRectF(double(rect.x()) / screenSize.width(), double(rect.y()) / screenSize.height(),
                          double(rect.width()) / screenSize.width(), double(rect.height()) / screenSize.height());
        };
        const std::string name = std::string(c.look.name) + (c.handle ? ", with a handle" : "") + ", "
                               + std::to_string(c.screenHeight) + " high";
        QImage screen(screenSize, QImage::Format_RGB32);
        screen.fill(Qt::black);
        std::vector<QRect> frames;
        QStringList expected;
        for (qsizetype w = 0; w < names.size(); ++w) {
            expected.append(titles.at(w));
            QImage page(640, 300, QImage::Format_RGB32);
            page.fill(Qt::white);
            {
                QPainter painter(&page);
                painter.setFont(font);
                painter.setPen(Qt::black);
                for (qsizetype i = 0; i < verbs.size(); ++i) {
                    expected.append(names.at(w) + u' ' + verbs.at(i) + QStringLiteral(" before noon"));
                    painter.drawText(16, 16 + 22 * int(i) + QFontMetrics(font).ascent(), expected.back());
                }
            }
            QImage window = test::inDecoratedWindow(page, titles.at(w), c.look.decoration);
            if (c.handle)
                window = withHandle(window);
            frames.emplace_back(QPoint(40 + 290 * int(w), 170 + 90 * int(w)), window.size());
            QPainter(&screen).drawImage(frames.back().topLeft(), window);
        }
        std::vector<WindowTitleBar> record;
        for (size_t w = 0; w < frames.size(); ++w) {
            QRegion above;
            for (size_t higher = w + 1; higher < frames.size(); ++higher)
                above += frames[higher];
            const QRect &frame = frames[w];
            WindowTitleBar bar{titles.at(qsizetype(w)), {}};
            for (const QRect &part :
                 QRegion(frame.x(), frame.y(), frame.width(), c.look.decoration.barHeight()).subtracted(above))
                bar.visibleParts.push_back(normalised(part));
            for (const QRect &part : QRegion(frame).subtracted(above))
                bar.windowParts.push_back(normalised(part));
            record.push_back(bar);
        }

        const QString text = recognise(screen, 1, record).text;
        EXPECT_EQ(text.split(QLatin1Char('\n'), Qt::SkipEmptyParts).join(QLatin1Char('\n')).toStdString(),
                  expected.join(QLatin1Char('\n')).toStdString())
            << name;
    }
}

TEST_F(ScreenTextRecognition, EachLineIsReadOnceWhateverStandsAcrossTheSeamOfTwoPages)
{
    // Three pages cascaded down to the right, each over the lower right part of the one
    // before, their lines low on the page, the middle one's level with the lowest
    // one's bare room. Across the seam where the middle page meets the lowest one's
    // frame stands a tooltip, a menu or a small framed window: its top cuts the frame's
    // edge short there, a stroke taller than a line beside the middle page's lines.
    // Every line of every page is read once, whole where nothing hides it, never
    // twice on one line nor as a garbled copy.
    const QStringList names = {QStringLiteral("Birch"), QStringLiteral("Cedar"), QStringLiteral("Maple")};
    const QStringList titles = {QStringLiteral("Birch Notes"), QStringLiteral("Cedar Log"), QStringLiteral("Maple Index")};
    const QStringList said = {QStringLiteral("barrel rolls downhill slowly"), QStringLiteral("chisel carves oak panels"),
                              QStringLiteral("bakery sells rye loaves"), QStringLiteral("ledger lists every crate"),
                              QStringLiteral("lantern glows past midnight")};
    const WindowLook &look = overBarLooks[0];
    const QFont font = test::fixtureFont(15);
    const QSize screenSize(1440, 900);
    const auto normalised = [&](const QRect &rect) {
        return QRectF(double(rect.x()) / screenSize.width(), double(rect.y()) / screenSize.height(),
                      double(rect.width()) / screenSize.width(), double(rect.height()) / screenSize.height());
    };
    QImage desktop(screenSize, QImage::Format_RGB32);
    desktop.fill(Qt::black);
    std::vector<QRect> frames;
    std::vector<std::pair<QString, QRect>> pageLines; // each line and where it was drawn
    for (qsizetype w = 0; w < names.size(); ++w) {
        QImage page(640, 300, QImage::Format_RGB32);
        page.fill(Qt::white);
        const QPoint pageAt = QPoint(140 + 290 * int(w), 170 + 90 * int(w)) + QPoint(1, look.decoration.barHeight());
        {
            QPainter painter(&page);
            painter.setFont(font);
            painter.setPen(Qt::black);
            const QFontMetrics metrics(font);
            for (qsizetype i = 0; i < said.size(); ++i) {
                const QString line = names.at(w) + u' ' + said.at(i);
                const QPoint at(10, 130 + 22 * int(i));
                painter.drawText(at.x(), at.y() + metrics.ascent(), line);
                pageLines.emplace_back(line, QRect(pageAt + at, QSize(metrics.horizontalAdvance(line), metrics.height())));
            }
        }
        const QImage window = test::inDecoratedWindow(page, titles.at(w), look.decoration);
        frames.emplace_back(QPoint(140 + 290 * int(w), 170 + 90 * int(w)), window.size());
        QPainter(&desktop).drawImage(frames.back().topLeft(), window);
    }

    const QImage tooltip = test::tooltipImage(QStringLiteral("Keeps a copy under another name"), 13);
    const QImage menu = test::framedPopupImage(test::PopupFrame::Solid, false, 4);
    QImage notePage(190, 170 - look.decoration.barHeight() - 1, QImage::Format_RGB32);
    notePage.fill(Qt::white);
    {
        QPainter painter(&notePage);
        painter.setFont(test::fixtureFont(13));
        painter.setPen(Qt::black);
        painter.drawText(8, 30, QStringLiteral("Quiet harbour notes"));
    }
    const QImage note = test::inDecoratedWindow(notePage, QStringLiteral("Small Note"), look.decoration);
    const struct {
        const char *name;
        const QImage &image;
        QPoint at;
        bool framed; // a window the window manager frames, else a popup
    } across[] = {
        {"a tooltip one pixel over the middle page", tooltip, QPoint(719, 454), false},
        {"a tooltip over the middle page's line ends", tooltip, QPoint(690, 452), false},
        {"a menu", menu, QPoint(700, 450), false},
        {"a menu over the middle page's line ends", menu, QPoint(690, 452), false},
        {"a framed window", note, QPoint(700, 450), true},
        {"a framed window over the middle page's line ends", note, QPoint(694, 458), true},
    };
    for (const auto &shown : across) {
        const QRect area(shown.at, shown.image.size());
        QImage screen = desktop;
        QPainter(&screen).drawImage(area.topLeft(), shown.image);
        // What the window system tells: each bar and window less what higher windows
        // cover (a popup hides the bars, never the windows' parts), each window's frame
        // and its own area inside it, then the popup.
        std::vector<QRect> stacked = frames;
        if (shown.framed)
            stacked.push_back(area);
        std::vector<WindowTitleBar> record;
        for (size_t w = 0; w < stacked.size(); ++w) {
            QRegion above;
            for (size_t higher = w + 1; higher < stacked.size(); ++higher)
                above += stacked[higher];
            const QRect &frame = stacked[w];
            WindowTitleBar bar{w < frames.size() ? titles.at(qsizetype(w)) : QStringLiteral("Small Note"), {}};
            QRegion barShows = QRegion(frame.x(), frame.y(), frame.width(), look.decoration.barHeight()).subtracted(above);
            if (!shown.framed)
                barShows -= QRegion(area);
            for (const QRect &part : barShows)
                bar.visibleParts.push_back(normalised(part));
            for (const QRect &part : QRegion(frame).subtracted(above))
                bar.windowParts.push_back(normalised(part));
            bar.frame = normalised(frame);
            bar.client = normalised(frame.adjusted(1, look.decoration.barHeight(), -1, -1));
            record.push_back(bar);
        }
        if (!shown.framed)
            record.push_back(WindowTitleBar{QString(), {normalised(area)}, true, true});

        const QString text = recognise(screen, 1, record).text;
        const QStringList words = wordsOf(text);
        for (const auto &[line, drawn] : pageLines) {
            // A line's own words are read no more often than the pages hold them.
            for (const QString &word : wordsOf(line).mid(1))
                EXPECT_LE(words.count(word), names.size()) << shown.name << ": " << word.toStdString() << "\n"
                                                           << text.toStdString();
            if (drawn.intersects(area))
                continue;
            EXPECT_EQ(text.count(line), 1) << shown.name << ": " << line.toStdString() << "\n" << text.toStdString();
        }
    }
}

TEST_F(ScreenTextRecognition, AMenuAnywhereIsReadAsItReadsAloneBeforeThePage)
{
    // Light menus framed close around their items as toolkits draw them (a solid line,
    // a raised frame, a relief), shown apart from the page by the window system: on the
    // bare desktop, black, slate, mid grey or white, and over a page in two columns,
    // dark with light words or white with dark ones, over its text, in its gutter or in
    // its margin. Its items come first, each a line of its own, word for word, never
    // joined with a line of the page; the page keeps every word the menu leaves whole,
    // in its order, left column first.
    using test::PopupFrame;
    const struct {
        const char *name;
        PopupFrame frame;
        bool pale;
        bool dark; // light words on a dark ground, as a dark theme draws it
    } menus[] = {
        {"solid frame, grey", PopupFrame::Solid, false, false},
        {"raised frame, grey", PopupFrame::Raised, false, false},
        {"relief, pale", PopupFrame::Relief, true, false},
        {"solid frame, dark", PopupFrame::Solid, true, true},
    };
    const QStringList items = test::menuItems().mid(0, 4);
    const auto menuImage = [&](const auto &menu, double scale) {
        QImage image = test::framedPopupImage(menu.frame, menu.pale, int(items.size()), scale);
        if (menu.dark)
            image.invertPixels();
        return image;
    };
    const auto normalised = [](const QRect &rect, QSize size) {
        return QRectF(double(rect.x()) / size.width(), double(rect.y()) / size.height(),
                      double(rect.width()) / size.width(), double(rect.height()) / size.height());
    };
    // The menu's lines first, then the page's; the page's lines, what is left.
    const auto checkRead = [&](const QString &text, const QStringList &pageWords, const std::string &name) {
        const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_GE(lines.size(), items.size()) << name << ":\n" << text.toStdString();
        for (qsizetype i = 0; i < items.size(); ++i)
            EXPECT_EQ(lines.at(i).simplified(), items.at(i)) << name << ":\n" << text.toStdString();
        const QString page = lines.mid(items.size()).join(QLatin1Char('\n'));
        for (const QString &item : items) {
            for (const QString &word : wordsOf(item))
                EXPECT_FALSE(wordsOf(page).contains(word)) << name << ": " << word.toStdString() << "\n" << text.toStdString();
        }
        EXPECT_TRUE(holdsInOrder(page, pageWords)) << name;
    };

    // On the bare desktop, alone.
    const struct {
        const char *name;
        QColor ground;
        double scale;
    } desktops[] = {
        {"black desktop", QColor(Qt::black), 1}, {"slate desktop", QColor(0x303a48), 1},
        {"grey desktop", QColor(0x808080), 1},  {"white desktop", QColor(0xffffff), 1},
        {"black desktop, 2x", QColor(0x202020), 2},
    };
    for (const auto &desktop : desktops) {
        for (const auto &menu : menus) {
            const std::string name = std::string(menu.name) + ", " + desktop.name;
            const QImage drawn = menuImage(menu, desktop.scale);
            QImage screen(QSize(800, 400) * desktop.scale, QImage::Format_RGB32);
            screen.fill(desktop.ground);
            const QRect area(QPoint(300, 130) * desktop.scale, drawn.size());
            QPainter(&screen).drawImage(area.topLeft(), drawn);
            const QString text =
                recognise(screen, desktop.scale, {WindowTitleBar{{}, {normalised(area, screen.size())}, true, true}}).text;
            checkRead(text, {}, name);
            EXPECT_EQ(text.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), items.size())
                << name << ":\n" << text.toStdString();
        }
    }

    // Over a page.
    enum Place { overText, inGutter, inMargin };
    const char *placeNames[] = {"over the text", "in the gutter", "in the margin"};
    int combination = 0;
    for (const bool dark : {false, true}) {
        const test::ColumnPage page = test::columnPage(dark);
        for (const Place place : {overText, inGutter, inMargin}) {
            const auto &menu = menus[combination++ % std::size(menus)];
            const std::string name = std::string(menu.name) + ", " + (dark ? "dark page, " : "white page, ")
                                   + placeNames[place];
            const QImage drawn = menuImage(menu, 1);
            const QPoint at = place == overText ? QPoint(90, 70)
                            : place == inGutter ? page.gutter.topLeft() + QPoint(40, 90)
                                                : page.margin.topLeft() + QPoint(20, 50);
            const QRect area(at, drawn.size());
            QImage screen = page.image;
            QPainter(&screen).drawImage(area.topLeft(), drawn);
            const QString text = recognise(screen, 1, {WindowTitleBar{{}, {normalised(area, screen.size())}, true, true}}).text;
            checkRead(text, test::wordsLeftWhole(page, area), name);
        }
    }
}

TEST_F(ScreenTextRecognition, WhatAMenusEdgeLeavesOfALineItHidesJoinsNoOtherLine)
{
    // A light menu over a list of short lines, white or dark, set close or roomy,
    // reaching from the lines' start or from a few letters into them, its bottom so
    // low over a line that only the feet of its letters and the tails of its
    // descenders show under it (its top cuts another line the same way, leaving the
    // tips of its tall letters). Every line the menu leaves whole is read word for
    // word on a line of its own: what the menu leaves of the lines it cuts never joins
    // the line beyond it, nor takes its first word.
    const auto normalised = [](const QRect &rect, QSize size) {
        return QRectF(double(rect.x()) / size.width(), double(rect.y()) / size.height(),
                      double(rect.width()) / size.width(), double(rect.height()) / size.height());
    };
    const QImage menu = test::framedPopupImage(test::PopupFrame::Solid, true, 4);
    const QStringList items = test::menuItems().mid(0, 4);
    const struct {
        const char *name;
        bool dark;
        int pitch;     // from one line's baseline to the next
        int menuLeft;  // the lines start at 14
        int overFoot;  // how far above the cut line's baseline the menu's bottom lies
    } cases[] = {
        {"white, close lines, over the lines' start, feet showing", false, 22, 10, 2},
        {"white, close lines, from the third letter, feet showing", false, 22, 40, 1},
        {"white, close lines, from the third letter, tails showing", false, 22, 40, 0},
        {"dark, close lines, over the lines' start, feet showing", true, 22, 10, 2},
        {"dark, close lines, from the third letter, tails showing", true, 22, 40, 0},
        {"white, roomy lines, from the third letter, feet showing", false, 27, 40, 3},
    };
    for (const auto &c : cases) {
        const test::StatusListPage page = test::statusListPage(c.dark, c.pitch);
        QImage screen = page.image;
        // Its bottom over line 17.
        const int cutBaseline = test::StatusListPage::baselineOf(17, c.pitch);
        const QRect area(QPoint(c.menuLeft, cutBaseline - c.overFoot - menu.height()), menu.size());
        QPainter(&screen).drawImage(area.topLeft(), menu);
        const QString text =
            recognise(screen, 1, {WindowTitleBar{{}, {normalised(area, screen.size())}, true, true}}).text;
        const QStringList read = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_GE(read.size(), items.size()) << c.name << ":\n" << text.toStdString();
        EXPECT_EQ(read.mid(0, items.size()), items) << c.name << ":\n" << text.toStdString();
        for (size_t i = 0; i < page.drawn.size(); ++i) {
            if (!page.drawn[i].intersects(area)) {
                EXPECT_TRUE(read.contains(page.lines.at(qsizetype(i))))
                    << c.name << ": " << page.lines.at(qsizetype(i)).toStdString() << "\n" << text.toStdString();
            }
        }
    }
}

TEST_F(ScreenTextRecognition, KeepsEveryWordOfAPagesFirstRow)
{
    // First rows that stand above the page and reach past it, with a short word or a
    // large numeral at their left beside the text below: no window's bar, so every
    // word is read, in order.
    struct Row {
        const char *name;
        QStringList words;
        void (*draw)(QPainter &, int width);
    };
    const Row rows[] = {
        {"table header", {"No", "Customer", "Amount"},
         [](QPainter &p, int width) {
             p.setFont(test::fixtureFont(17, false, true));
             p.drawText(8, 36, QStringLiteral("No"));
             p.drawText(120, 36, QStringLiteral("Customer"));
             p.drawText(width - 8 - p.fontMetrics().horizontalAdvance(QStringLiteral("Amount")), 36,
                        QStringLiteral("Amount"));
             p.setFont(test::fixtureFont(17));
             for (int i = 0; i < 10; ++i) {
                 const QString number = QString::number(i + 1);
                 p.drawText(64 - p.fontMetrics().horizontalAdvance(number), 80 + 40 * i, number);
                 p.drawText(120, 80 + 40 * i, test::proseWords(20, 3).at(i));
                 const QString amount = QStringLiteral("%1.50").arg(100 + 13 * i);
                 p.drawText(width - 60 - p.fontMetrics().horizontalAdvance(amount), 80 + 40 * i, amount);
             }
         }},
        {"numbered step", {"1", "Install", "the", "tools"},
         [](QPainter &p, int) {
             p.setFont(test::fixtureFont(40, false, true));
             p.drawText(12, 58, QStringLiteral("1"));
             p.setFont(test::fixtureFont(20, false, true));
             p.drawText(70, 48, QStringLiteral("Install the tools"));
             p.setFont(test::fixtureFont(17));
             for (int i = 0; i < 6; ++i)
                 p.drawText(70, 100 + 40 * i, test::raggedPageLines().at(i));
         }},
        {"navigation bar", {"Go", "Docs", "Blog", "Sign", "in"},
         [](QPainter &p, int width) {
             p.setFont(test::fixtureFont(17, false, true));
             p.drawText(8, 30, QStringLiteral("Go"));
             p.drawText(420, 30, QStringLiteral("Docs"));
             p.drawText(640, 30, QStringLiteral("Blog"));
             p.drawText(width - 8 - p.fontMetrics().horizontalAdvance(QStringLiteral("Sign in")), 30,
                        QStringLiteral("Sign in"));
             p.setFont(test::fixtureFont(17));
             for (int i = 0; i < 8; ++i)
                 p.drawText(140, 90 + 40 * i, test::raggedPageLines().at(i + 2));
         }},
    };
    for (const Row &row : rows) {
        for (const bool dark : {false, true}) {
            QImage page(1100, 520, QImage::Format_RGB32);
            page.fill(dark ? QColor(0x1e1e1e) : Qt::white);
            {
                QPainter painter(&page);
                painter.setPen(dark ? QColor(0xd4d4d4) : QColor(0x1f2328));
                row.draw(painter, page.width());
            }
            const QString text = recognise(page).text;
            EXPECT_TRUE(holdsInOrder(text.section(QLatin1Char('\n'), 0, 0), row.words))
                << row.name << (dark ? ", dark" : ", light");
        }
    }
}

TEST_F(ScreenTextRecognition, ARowBetweenRulesAcrossAFramedWindowIsReadWhole)
{
    // A font chooser's row of fields, one long word of them, between two thin rules
    // across its whole window, a small black box on the lower rule under the row's
    // last letters, and above them two small boxed buttons, each framed tight round
    // its word; in a window manager's frame on a black desktop: a dark border,
    // then a line between the border and the window's page. A light line there (an
    // unfocused frame) parts the rules and boxes from the dark frame, so that they
    // are strokes like the letters; a dark one (a focused frame) joins them to it; a
    // grey one between the page and a black frame is a ground of its own level.
    // Either way the row is read, and the lines above and below it, in a smooth face
    // with room round the row and in a small sharp one of strokes a pixel wide, the
    // rules a few pixels from its letters: no square of ground as wide as a bold
    // stroke lies clear of ink between those rules.
    const QStringList fields = {"fndry", "fmly", "wght", "slant", "sWdth", "adstyl", "pxlsz",
                                "ptSz",  "resx", "resy", "spc",   "avgWdth", "rgstry", "encdng"};
    const QString row = QLatin1Char('-') + fields.join(QLatin1Char('-'));
    const QStringList above = {QStringLiteral("quit"), QStringLiteral("select"), QStringLiteral("names match")};
    const QStringList below = {QStringLiteral("Sample glyphs of the chosen font"), QStringLiteral("jumpy zebras vexing")};
    const struct {
        const char *name;
        QColor border;
        QColor innerLine;
    } frames[] = {
        {"light line inside the frame", QColor(64, 64, 64), QColor(201, 201, 201)},
        {"dark line inside the frame", QColor(24, 24, 24), QColor(24, 24, 24)},
        {"grey line inside a black frame", QColor(0, 0, 0), QColor(88, 90, 93)},
    };
    QFont sharp(QStringLiteral("DejaVu Sans Mono"));
    sharp.setPixelSize(11);
    sharp.setStyleStrategy(QFont::NoAntialias);
    sharp.setHintingPreference(QFont::PreferFullHinting);
    const struct {
        const char *name;
        QFont font;
        int ruleAbove;  // from the lower rule up to the upper one
        int spaceBelow; // from the row's base line down to the lower rule
        int fieldsFound; // of the fields, in order, at least
    } faces[] = {
        {"smooth face", test::fixtureFont(14), 30, 9, 11},
        {"small sharp face", sharp, 21, 7, int(fields.size()) / 2},
    };
    for (const auto &face : faces) {
        for (const auto &frame : frames) {
            const std::string name = std::string(face.name) + ", " + frame.name;
            QImage screen(900, 320, QImage::Format_RGB32);
            screen.fill(Qt::black);
            QPainter painter(&screen);
            painter.setFont(test::fixtureFont(14));
            QFontMetrics rowMetrics(face.font);
            const QRect page(42, 42, std::max(rowMetrics.horizontalAdvance(row), 560) + 4, 230);
            painter.fillRect(page.adjusted(-2, -2, 2, 2), frame.border);
            painter.fillRect(page.adjusted(-1, -1, 1, 1), frame.innerLine);
            painter.fillRect(page, Qt::white);
            painter.setPen(Qt::black);
            // The first two are small buttons, each boxed a few pixels round its word.
            for (const auto &[x, word] : {std::pair{page.left() + 6, above.at(0)}, std::pair{page.left() + 56, above.at(1)}}) {
                painter.drawText(x, page.top() + 24, word);
                const QRect ink = painter.fontMetrics().tightBoundingRect(word).translated(x, page.top() + 24);
                painter.drawRect(ink.adjusted(-4, -5, 4, 4));
            }
            painter.drawText(page.right() - 6 - painter.fontMetrics().horizontalAdvance(above.at(2)), page.top() + 24,
                             above.at(2));
            // The rules run from one side of the page to the other; each box stands on its
            // rule, half above it, a few pixels under the letters.
            const int rules[] = {page.top() + 35, page.top() + 35 + face.ruleAbove, page.top() + 61 + face.ruleAbove};
            for (const int y : rules)
                painter.fillRect(QRect(page.left(), y, page.width(), 1), Qt::black);
            for (const int y : {rules[1], rules[2]})
                painter.fillRect(QRect(page.right() - 14, y - 4, 8, 8), Qt::black);
            painter.setFont(face.font);
            painter.drawText(page.left() + 1, rules[1] - face.spaceBelow, row);
            painter.setFont(test::fixtureFont(14));
            painter.drawText(page.left() + 200, rules[2] - 10, QStringLiteral("* * * * * * *"));
            for (int i = 0; i < below.size(); ++i)
                painter.drawText(page.left() + 120, rules[2] + 40 + 28 * i, below.at(i));
            painter.end();

            const QString text = recognise(screen).text;
            // Abbreviations read letter by letter: a few may come out a letter off, but
            // the row is there, its fields in order.
            QString spaced = text;
            spaced.replace(QLatin1Char('-'), QLatin1Char(' '));
            const auto positions = positionsInOrder(test::wordsOf(spaced), test::wordsOf(fields));
            EXPECT_GE(std::ranges::count_if(positions, [](qsizetype at) { return at >= 0; }), face.fieldsFound)
                << name << ":\n" << text.toStdString();
            EXPECT_TRUE(holdsInOrder(text, above + below)) << name;
            // The boxes on the rules are no letters: no line of one or two comes of them.
            for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                EXPECT_GT(line.trimmed().size(), 2) << name << ":\n" << text.toStdString();
        }
    }
}

TEST_F(ScreenTextRecognition, AFontSampleReadsEachOfItsLinesEvenOneOfCapitalsAlone)
{
    // A font chooser's sample: a line of capitals, one of small letters and one of
    // digits, close under each other. The capitals have no part above or below the
    // letters; a line of them is no less a line than the others.
    const QStringList sample = {QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"),
                                QStringLiteral("abcdefghijklmnopqrstuvwxyz"), QStringLiteral("0123456789")};
    const struct {
        const char *name;
        const char *family;
        bool italic;
        bool smooth;
        int pixelSize;
    } fonts[] = {
        {"geometric oblique, sharp", "URW Gothic", true, false, 16},
        {"geometric oblique, sharp, small", "URW Gothic", true, false, 13},
        {"geometric upright, smooth", "URW Gothic", false, true, 16},
        {"sans, sharp", "DejaVu Sans", false, false, 14},
        {"sans, smooth", "DejaVu Sans", false, true, 12},
    };
    for (const auto &each : fonts) {
        QImage screen(560, 200, QImage::Format_RGB32);
        screen.fill(Qt::white);
        {
            QPainter painter(&screen);
            QFont font(QString::fromLatin1(each.family));
            font.setPixelSize(each.pixelSize);
            font.setItalic(each.italic);
            font.setHintingPreference(QFont::PreferNoHinting);
            if (!each.smooth)
                font.setStyleStrategy(QFont::NoAntialias);
            painter.setFont(font);
            painter.setPen(Qt::black);
            const int pitch = painter.fontMetrics().height();
            for (int i = 0; i < sample.size(); ++i)
                painter.drawText(180, 60 + pitch * i, sample.at(i));
        }
        const QString text = recognise(screen).text;
        // Letters of a sample may come out a letter off; each line is there, in order.
        QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (QString &line : lines)
            line.remove(QLatin1Char(' '));
        const auto capitals = std::ranges::find_if(lines, [](const QString &line) {
            return line.startsWith(QStringLiteral("ABCD")) && line.endsWith(QStringLiteral("XYZ"));
        });
        const auto small = std::ranges::find_if(lines, [](const QString &line) {
            return std::ranges::count_if(line, [](QChar c) { return c.isLower(); }) >= 20;
        });
        const auto digits = std::ranges::find_if(lines, [](const QString &line) {
            return line.contains(QStringLiteral("23456789"));
        });
        EXPECT_TRUE(capitals < small && small < digits && digits != lines.end()) << each.name << ":\n"
                                                                                 << text.toStdString();
    }
}

TEST_F(ScreenTextRecognition, ReadsHeadingsOfEverySizeAndWeightWordForWord)
{
    // A slide's or a landing page's heading, from the size where a bold face's strokes
    // outgrow what the page's small text needs to a title 120 pixels high, in the
    // three faces, bold and regular, with a line of small print close under it. Every
    // word of both comes out, and nothing else: no sliver of a large letter is read
    // as a letter of its own.
    struct Case {
        const char *family;
        bool bold;
        int pixelSize;
        bool onDarkBand;
    };
    const Case cases[] = {
        {"DejaVu Sans", true, 60, false},       {"DejaVu Sans", true, 72, false},
        {"DejaVu Sans", true, 96, false},       {"DejaVu Sans", true, 120, false},
        {"DejaVu Serif", true, 72, false},      {"DejaVu Sans Mono", true, 72, false},
        {"DejaVu Sans", false, 60, false},      {"DejaVu Sans", false, 72, false},
        {"DejaVu Sans", false, 96, false},      {"DejaVu Sans", false, 120, false},
        {"DejaVu Serif", false, 72, false},     {"DejaVu Sans Mono", false, 72, false},
        {"DejaVu Sans", true, 96, true},
    };
    const QString heading = QStringLiteral("Harbor Freight Log");
    const QString smallPrint = QStringLiteral("Cargo manifests for the northern route, updated weekly");
    for (const Case &c : cases) {
        QFont font(QString::fromLatin1(c.family));
        font.setPixelSize(c.pixelSize);
        font.setBold(c.bold);
        const QFontMetrics metrics(font);
        QImage screen(1600, 2 * metrics.height() + 120, QImage::Format_RGB32);
        screen.fill(Qt::white);
        {
            QPainter painter(&screen);
            const int baseline = 40 + metrics.ascent();
            if (c.onDarkBand)
                painter.fillRect(QRect(0, 0, screen.width(), baseline + metrics.descent() + 40), QColor(0x1b2a4a));
            painter.setFont(font);
            painter.setPen(c.onDarkBand ? QColor(Qt::white) : QColor(0x1f2328));
            painter.drawText(60, baseline, heading);
            painter.setFont(test::fixtureFont(15));
            painter.setPen(QColor(0x57606a));
            painter.drawText(60, baseline + metrics.descent() + (c.onDarkBand ? 70 : 30), smallPrint);
        }
        const QString text = recognise(screen).text;
        EXPECT_EQ(wordsOf(text).join(QLatin1Char(' ')), wordsOf(QStringList{heading, smallPrint}).join(QLatin1Char(' ')))
            << c.family << (c.bold ? " bold " : " regular ") << c.pixelSize << (c.onDarkBand ? " on a dark band" : "")
            << ":\n"
            << text.toStdString();
    }
}

TEST_F(ScreenTextRecognition, ALabelKeepsTheColonBeforeItsBlankToFillIn)
{
    // A form on a plain page: a line of text, a label with a colon and a blank to fill
    // in after it, another line, another label. The labels come out with their colons,
    // under a line with descenders or without, in a toolkit's default text and in a few
    // other faces and sizes; the lines around them are read whole.
    const struct {
        const char *name;
        const char *family;
        int pixelSize;
        bool smooth;
    } fonts[] = {
        {"sans 13, smooth", "DejaVu Sans", 13, true},
        {"sans 11, sharp", "DejaVu Sans", 11, false},
        {"serif 17, smooth", "DejaVu Serif", 17, true},
    };
    for (const QString &above : {QStringLiteral("Write the name below"), QStringLiteral("Type your query plainly")}) {
        for (const auto &each : fonts) {
            const QStringList form = {above, QStringLiteral("Name: ______"), QStringLiteral("Each order must be written in full"),
                                      QStringLiteral("Date: ______")};
            QImage screen(700, 300, QImage::Format_RGB32);
            screen.fill(Qt::white);
            {
                QPainter painter(&screen);
                QFont font(QString::fromLatin1(each.family));
                font.setPixelSize(each.pixelSize);
                if (!each.smooth)
                    font.setStyleStrategy(QFont::NoAntialias);
                painter.setFont(font);
                painter.setPen(Qt::black);
                const int pitch = painter.fontMetrics().height() + 6;
                for (int i = 0; i < form.size(); ++i)
                    painter.drawText(16, 40 + pitch * i, form.at(i));
            }
            const QString text = recognise(screen).text;
            // The recogniser may or may not read the blank's underscores.
            QStringList lines;
            for (QString line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                line.remove(QLatin1Char('_'));
                lines << line.trimmed();
            }
            const QStringList expected = {above, QStringLiteral("Name:"), form.at(2), QStringLiteral("Date:")};
            EXPECT_EQ(lines.join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString())
                << above.toStdString() << ", " << each.name;
        }
    }
}

namespace {

// Whether every row is taken for proportional text: a setting the library keeps once
// for the whole process, whichever engine it is read or written through.
bool proportionalTextEverywhere()
{
    tesseract::TessBaseAPI api;
    api.InitForAnalysePage();
    bool value = false;
    EXPECT_TRUE(api.GetBoolVariable("textord_all_prop", &value));
    return value;
}

void setProportionalTextEverywhere(bool value)
{
    tesseract::TessBaseAPI api;
    api.SetVariable("textord_all_prop", value ? "1" : "0");
}

} // namespace

// The recogniser sets the library-wide setting when it is made, before any engine
// runs, and no run writes it again: the layout's two bands and the engines run on
// threads side by side, and a write on one while another reads is a data race.
TEST_F(ScreenTextRecognition, SetsTheLibraryWideSettingOnceBeforeAnyRun)
{
    EXPECT_TRUE(proportionalTextEverywhere()) << "not set when the recogniser was made";
    // Changed behind the recogniser's back: a run that writes it again undoes this.
    setProportionalTextEverywhere(false);
    recognise(test::paragraphScreen());
    const bool afterARun = proportionalTextEverywhere();
    setProportionalTextEverywhere(true);
    EXPECT_FALSE(afterARun) << "a run wrote the library-wide setting";
}

TEST_F(ScreenTextRecognition, ABlankScreenHasNoText)
{
    QImage blank(800, 600, QImage::Format_RGB32);
    blank.fill(QColor(0x30, 0x30, 0x30));
    const ScreenText text = recognise(blank);
    EXPECT_EQ(text.text, QString());
    EXPECT_EQ(text.charCount(), 0);
    EXPECT_EQ(text.meanConfidence(), 0);
}

TEST_F(ScreenTextRecognition, CancellingStopsARunningRecognition)
{
    // Starts the cancelling thread once the recogniser is under way.
    class Signalling final : public TextRecognizing {
    public:
        explicit Signalling(std::shared_ptr<TextRecognizing> inner) : m_inner(std::move(inner)) {}
        std::atomic<bool> started{false};
        std::vector<TextFragment> recognize(const QImage &image, const std::atomic<bool> &cancelled) override
        {
            started = true;
            return m_inner->recognize(image, cancelled);
        }

    private:
        std::shared_ptr<TextRecognizing> m_inner;
    };
    auto signalling = std::make_shared<Signalling>(recognizer);
    ScreenTextExtractor extractor(signalling);
    const QImage dense = test::editorAndStatementScreen(QSize(2268, 1418), 6, 900);

    LogRecorder log;
    CancelToken token;
    std::thread canceller([&] {
        while (!signalling->started)
            std::this_thread::yield();
        token.cancel();
    });
    EXPECT_THROW(runTask(extractor.extract(dense, 1, token)), CancellationError);
    canceller.join();
    EXPECT_TRUE(log.lines().empty());

    // The engines are fine afterwards.
    EXPECT_TRUE(holdsInOrder(recognise(test::paragraphScreen()).text, test::paragraphLines()));
}

TEST_F(ScreenTextRecognition, WarmsUpAheadOfTheFirstRun)
{
    for (const bool standby : {false, true}) {
        SCOPED_TRACE(standby ? "standby" : "warm-up");
        ScreenTextExtractor extractor(makeTesseractRecognizer());
        textRecognitionPool().waitForDone();
        if (standby)
            extractor.setStandby(true);
        else
            extractor.warmUp();
        // The engines are made on threads of their own: a run starting now finds every
        // recognition thread free.
        EXPECT_EQ(textRecognitionPool().activeThreadCount(), 0);
        EXPECT_TRUE(holdsInOrder(runTask(extractor.extract(test::paragraphScreen(), 1)).text, test::paragraphLines()));
    }
}
// While a trigger is armed an engine on standby outlasts the idle time, and the
// engines a run made beside it go; one that was in use is made afresh (engines keep
// what the longest line they read made them grow to); once no trigger is armed it
// goes as well.
TEST_F(ScreenTextRecognition, TheStandbyEngineOutlastsTheIdleTime)
{
    test::ManualClock clock;
    const std::shared_ptr<TextRecognizing> engines = makeTesseractRecognizer(2, clock);
    const auto count = [&] { return tesseractEngineCount(*engines); };
    // Engines are made on threads of their own, slowly on a busy machine.
    constexpr int making = 60000;
    engines->setStandby(true);
    ASSERT_TRUE(test::waitUntil([&] { return count() == 1; }, making));
    engines->warmUp(); // a run about to start: the second engine
    // Once the second is made, its release waits for the idle time.
    ASSERT_TRUE(test::waitUntil([&] { return clock.pendingSleeps() == 1; }, making));
    ASSERT_EQ(count(), 2);
    // The threads a reading ran on go with the engines, and what each holds for
    // itself with them: a thread made afterwards has never run a reading.
    static thread_local bool ranAReading = false;
    const auto onRecognitionThread = [](auto job) { return QtConcurrent::run(&textRecognitionPool(), job).result(); };
    for (int i = 0; i < textRecognitionPool().maxThreadCount(); ++i)
        onRecognitionThread([] { return ranAReading = true; });

    clock.advance(recognitionEngineIdleTime);
    EXPECT_EQ(count(), 1) << "the standby engine went with the other, or the other stayed";
    EXPECT_FALSE(onRecognitionThread([] { return ranAReading; })) << "a recognition thread outlasted the engines' release";
    clock.advance(std::chrono::hours(8));
    QCoreApplication::processEvents();
    EXPECT_EQ(count(), 1);
    ScreenTextExtractor extractor(engines);
    EXPECT_TRUE(holdsInOrder(runTask(extractor.extract(test::paragraphScreen(), 1)).text, test::paragraphLines()));

    // The run's engines go after the idle time, the standby one with them, and a
    // fresh standby engine is made in their place.
    ASSERT_TRUE(test::waitUntil([&] { return clock.pendingSleeps() == 1; }, making));
    clock.advance(recognitionEngineIdleTime);
    EXPECT_LE(count(), 1) << "the run's second engine stayed";
    ASSERT_TRUE(test::waitUntil([&] { return count() == 1; }, making));
    EXPECT_TRUE(holdsInOrder(runTask(extractor.extract(test::paragraphScreen(), 1)).text, test::paragraphLines()));

    // No longer on standby: it goes after the idle time.
    engines->setStandby(false);
    EXPECT_TRUE(test::waitUntil([&] {
        clock.advance(recognitionEngineIdleTime);
        QCoreApplication::processEvents();
        return count() == 0;
    }, making));
}

// The program may end while the recognition threads still work or engines are still
// being made (a quit right after the start, during the warm-up): they must be done
// before the program's static data, the engine library's among it, goes, or the
// program ends with "pure virtual method called". A slow job on the recognition
// threads shows that the end waited for them.
TEST_F(ScreenTextRecognition, TheProgramEndsOnlyOnceTheRecognitionThreadsAreDone)
{
    constexpr char childRole[] = "SCRYLINE_RECOGNITION_EXIT_CHILD";
    if (qEnvironmentVariableIsSet(childRole)) {
        makeTesseractRecognizer()->warmUp();
        textRecognitionPool().start([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            std::fputs("last job done\n", stdout);
            std::fflush(stdout);
        });
        return;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(childRole), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=ScreenTextRecognition.TheProgramEndsOnlyOnceTheRecognitionThreadsAreDone")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const std::string output = child.readAll().toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(child.exitCode(), 0) << output;
    EXPECT_NE(output.find("last job done"), std::string::npos) << output;
    // Nor are engines left behind at the end.
    EXPECT_EQ(output.find("LEAK"), std::string::npos) << output;
}

TEST_F(ScreenTextRecognition, AWideGapInsideARecognisedLineStaysWide)
{
    // Labels and amounts with a gap of a few characters after the longest label: the
    // recogniser reads the "Shipping" row as one line across the gap, which the
    // transcript must still show as a gap, not as a word space.
    QImage image(900, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    painter.setFont(test::fixtureFont(22));
    const QStringList labels = {QStringLiteral("Subtotal"), QStringLiteral("Shipping"), QStringLiteral("Total due")};
    const QStringList amounts = {QStringLiteral("42.50"), QStringLiteral("7.25"), QStringLiteral("49.75")};
    const int amountsAt = 60 + QFontMetrics(painter.font()).horizontalAdvance(labels.last()) + 36;
    for (int row = 0; row < 3; ++row) {
        painter.drawText(60, 60 + row * 46, labels.at(row));
        painter.drawText(amountsAt, 60 + row * 46, amounts.at(row));
    }
    painter.end();

    const QString text = recognise(image).text;
    for (int row = 0; row < 3; ++row)
        EXPECT_TRUE(text.contains(labels.at(row) + QStringLiteral("   ") + amounts.at(row))) << text.toStdString();
}

namespace {

// A page of text in `ink` on `page` above a shape of `fill` holding `label` in white:
// the page's own text sets the level that parts text from ground on most of the page,
// the label lies on the other side of it.
QImage labelOnFill(const QColor &page, const QColor &ink, const QColor &fill, const QString &label, int shape,
                   int labelSize)
{
    QImage image(720, 260, QImage::Format_RGB32);
    image.fill(page);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(test::fixtureFont(20));
    painter.setPen(ink);
    painter.drawText(40, 50, QStringLiteral("Choose what happens to the draft"));
    painter.drawText(40, 84, QStringLiteral("before the window closes"));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    const QFont font = test::fixtureFont(labelSize, false, true);
    const QFontMetrics metrics(font);
    QRect area;
    switch (shape) {
    case 0: // a button
        area = QRect(40, 130, metrics.horizontalAdvance(label) + 48, labelSize * 2 + 12);
        painter.drawRoundedRect(area, 8, 8);
        break;
    case 1: // a title bar across the page
        area = QRect(0, 130, image.width(), labelSize * 2 + 12);
        painter.drawRect(area);
        area.setLeft(40);
        area.setWidth(metrics.horizontalAdvance(label) + 8);
        break;
    default: // a round badge or avatar
        area = QRect(60, 130, labelSize * 3, labelSize * 3);
        painter.drawEllipse(area);
        break;
    }
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(area, Qt::AlignCenter, label);
    painter.end();
    return image;
}

} // namespace

TEST_F(ScreenTextRecognition, ReadsLightTextOnColouredFills)
{
    struct Case {
        const char *name;
        bool dark;
        QColor fill;
        QString label;
        int shape;
    };
    const Case cases[] = {
        {"a blue button", false, QColor(0x1f6feb), QStringLiteral("Subscribe"), 0},
        {"a red button", false, QColor(0xe03131), QStringLiteral("Cancel"), 0},
        {"a green button in a dark page", true, QColor(0x2f9e44), QStringLiteral("Next"), 0},
        {"a coloured title bar", false, QColor(0x5f3dc4), QStringLiteral("Physics midterm"), 1},
        {"a coloured title bar in a dark page", true, QColor(0x0e639c), QStringLiteral("Design team"), 1},
        {"a red counter badge", false, QColor(0xe03131), QStringLiteral("12"), 2},
        {"avatar initials", true, QColor(0x7048e8), QStringLiteral("OH"), 2},
    };
    // Each at the size of a 1.5x recognition copy and of a 1x screen's.
    for (const Case &c : cases) {
        for (const int size : {c.shape == 2 ? 17 : 20, c.shape == 2 ? 12 : 14}) {
            const QImage image =
                c.dark ? labelOnFill(QColor(0x1e1e1e), QColor(0xd4d4d4), c.fill, c.label, c.shape, size)
                       : labelOnFill(Qt::white, QColor(0x1f2328), c.fill, c.label, c.shape, size);
            const QString text = recognise(image).text;
            EXPECT_TRUE(holdsInOrder(text, {QStringLiteral("Choose what happens to the draft"), c.label}))
                << c.name << " at " << size << " pixels";
        }
    }
}

TEST_F(ScreenTextRecognition, KeepsTheLineNumbersOfAnEditorGutter)
{
    // Grey numbers, right-aligned in a gutter, beside code of stronger colours: the
    // numbers are fainter than anything else on the page.
    for (const bool dark : {false, true}) {
        QImage image(760, 330, QImage::Format_RGB32);
        image.fill(dark ? QColor(0x1e1e1e) : Qt::white);
        QPainter painter(&image);
        const QFont mono = test::fixtureFont(20, false, true);
        painter.setFont(mono);
        const QStringList code{QStringLiteral("while (input.peek() == ' ')"), QStringLiteral("    input.skip(1);"),
                               QStringLiteral("if (input.atEnd())"), QStringLiteral("    return Token::end();"),
                               QStringLiteral("const auto start = input.position();"),
                               QStringLiteral("return readNumber(input, start);")};
        QStringList expected;
        for (int i = 0; i < code.size(); ++i) {
            const QString number = QString::number(118 + i);
            const int y = 40 + i * 44;
            painter.setPen(dark ? QColor(0x858585) : QColor(0x8c959f));
            painter.drawText(90 - QFontMetrics(mono).horizontalAdvance(number), y, number);
            painter.setPen(dark ? QColor(0xd4d4d4) : QColor(0x1f2328));
            painter.drawText(120, y, code.at(i));
            expected << number;
        }
        painter.end();
        EXPECT_TRUE(holdsInOrder(recognise(image).text, expected)) << (dark ? "dark" : "light");
    }
}

TEST_F(ScreenTextRecognition, ReadsNumbersStandingAloneAndSmallText)
{
    // Spreadsheet row numbers, each a lone digit far from its row, and the small grey
    // secondary text of a 1x screen.
    QImage image(700, 330, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QStringList expected;
    for (int row = 0; row < 8; ++row) {
        const int y = 30 + row * 30;
        painter.setPen(QColor(0x6e7781));
        painter.setFont(test::fixtureFont(15));
        painter.drawText(16, y, QString::number(row + 2));
        painter.setPen(QColor(0x1f2328));
        painter.setFont(test::fixtureFont(17));
        painter.drawText(90, y, QStringLiteral("Item %1").arg(QChar(u'A' + row)));
        painter.drawText(300, y, QString::number(1200 + row * 47));
        expected << QString::number(row + 2);
    }
    painter.setPen(QColor(0x6e7781));
    painter.setFont(test::fixtureFont(11));
    painter.drawText(90, 290, QStringLiteral("By Mara Lindqvist, updated 2 hours ago"));
    painter.setFont(test::fixtureFont(11, false, true));
    painter.drawText(90, 315, QStringLiteral("Why bread rises"));
    painter.drawText(300, 315, QStringLiteral("Winter tyres tested"));
    painter.end();
    const QString text = recognise(image).text;
    EXPECT_TRUE(holdsInOrder(text, expected));
    EXPECT_TRUE(holdsInOrder(text, {QStringLiteral("By Mara Lindqvist, updated 2 hours ago"),
                                    QStringLiteral("Why bread rises Winter tyres tested")}));
}

TEST_F(ScreenTextRecognition, ReadsSmallListRowsThatStartWithABadge)
{
    // A 1x screen's "most read" list: a numbered disc, then a title in small text.
    QImage image(520, 220, QImage::Format_RGB32);
    image.fill(QColor(0xf3f4f6));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QStringList titles{QStringLiteral("The quiet comeback of trams"), QStringLiteral("Why bread rises"),
                             QStringLiteral("A map of every lighthouse"), QStringLiteral("Winter tyres tested")};
    for (int i = 0; i < titles.size(); ++i) {
        const int y = 40 + i * 38;
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x1f6feb));
        painter.drawEllipse(QPointF(31, y - 5), 10, 10);
        painter.setPen(Qt::white);
        painter.setFont(test::fixtureFont(12, false, true));
        painter.drawText(QRectF(21, y - 15, 20, 20), Qt::AlignCenter, QString::number(i + 1));
        painter.setPen(QColor(0x1f2328));
        painter.setFont(test::fixtureFont(14));
        painter.drawText(50, y, titles.at(i));
    }
    painter.end();
    EXPECT_TRUE(holdsInOrder(recognise(image).text, titles));
}

TEST_F(ScreenTextRecognition, ReadsABarAtTheScreensEdgeWordForWord)
{
    QImage image(900, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, image.width(), 38), QColor(0x101010));
    painter.setFont(test::fixtureFont(19, false, true));
    painter.setPen(QColor(0xf0f0f0));
    painter.drawText(1, 26, QStringLiteral("Activities"));
    painter.drawText(420, 26, QStringLiteral("Tue 14 09"));
    painter.setFont(test::fixtureFont(20));
    painter.setPen(QColor(0x1f2328));
    painter.drawText(40, 120, QStringLiteral("Rivers that run backwards twice a day"));
    painter.end();
    EXPECT_TRUE(holdsInOrder(recognise(image).text,
                             {QStringLiteral("Activities Tue 14 09"), QStringLiteral("Rivers that run backwards")}));
}

TEST_F(ScreenTextRecognition, ReadsAColouredStatusBarOfSmallText)
{
    // An editor's status bar on a 1x screen: small white text on a saturated blue.
    QImage image(900, 160, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(test::fixtureFont(14, false, true));
    painter.setPen(QColor(0x1f2328));
    painter.drawText(40, 50, QStringLiteral("return readNumber(input, start);"));
    painter.fillRect(QRect(0, 136, image.width(), 24), QColor(0x007acc));
    painter.setFont(test::fixtureFont(12));
    painter.setPen(Qt::white);
    painter.drawText(10, 153, QStringLiteral("main"));
    painter.drawText(80, 153, QStringLiteral("0 errors 2 warnings"));
    painter.drawText(700, 153, QStringLiteral("Ln 131 Col 17 UTF 8"));
    painter.end();
    EXPECT_TRUE(holdsInOrder(recognise(image).text, {QStringLiteral("main 0 errors 2 warnings Ln 131 Col 17 UTF 8")}));
}

TEST_F(ScreenTextRecognition, ReadsMonospacedRowsWordForWord)
{
    // A terminal's listing and a table of code, in a monospaced font whose rows line up
    // in character cells. Rows are read as proportional text: each keeps its words,
    // its digits and its punctuation, and no word is cut at a cell boundary.
    struct Case {
        const char *name;
        bool dark;
        int size;
    };
    const QStringList rows{QStringLiteral("-rwxr-xr-x 1 ada staff 4912304 Mar 3 10:14 server"),
                           QStringLiteral("drwxr-xr-x 2 ada staff    4096 Mar 3 10:12 build"),
                           QStringLiteral("constexpr int maxDepth = 64;"),
                           QStringLiteral("Token next = readToken(input, 12);")};
    const Case cases[] = {{"light at 1.5x", false, 20}, {"dark at 1.5x", true, 20}, {"dark at 1x", true, 14}};
    for (const Case &c : cases) {
        QImage image(900, 60 + int(rows.size()) * c.size * 2, QImage::Format_RGB32);
        image.fill(c.dark ? QColor(0x1e1e1e) : Qt::white);
        QPainter painter(&image);
        painter.setFont(test::fixtureFont(c.size, true));
        painter.setPen(c.dark ? QColor(0xd4d4d4) : QColor(0x1f2328));
        for (int i = 0; i < rows.size(); ++i)
            painter.drawText(30, 40 + i * c.size * 2, rows.at(i));
        painter.end();
        const QString text = recognise(image).text;
        for (const QString &row : rows)
            EXPECT_TRUE(holdsInOrder(text, {row})) << c.name;
    }
}

TEST_F(ScreenTextRecognition, ReadsEveryLineOnceWhateverItsLength)
{
    // Lines are handed to the recognition threads longest first: short and long lines
    // mixed on one page each come back once, in the order of the page.
    const QStringList lines{QStringLiteral("Ok"),
                            QStringLiteral("Fishermen time their nets by the tide that pushes salt water upstream"),
                            QStringLiteral("42"),
                            QStringLiteral("Harwick mill"),
                            QStringLiteral("Engineers measured a reversal of nearly two metres per second"),
                            QStringLiteral("Done")};
    QImage image(1100, 60 + int(lines.size()) * 44, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(QColor(0x1f2328));
    painter.setFont(test::fixtureFont(20));
    for (int i = 0; i < lines.size(); ++i)
        painter.drawText(40, 50 + i * 44, lines.at(i));
    painter.end();
    const QString text = recognise(image).text;
    EXPECT_TRUE(holdsInOrder(text, lines));
    for (const QString &word : {QStringLiteral("ok"), QStringLiteral("42"), QStringLiteral("fishermen"),
                                QStringLiteral("engineers"), QStringLiteral("done")})
        EXPECT_EQ(wordsOf(text).count(word), 1) << word.toStdString() << "\n" << text.toStdString();
}

// The machine's share of engines: one per processor the process may run on (a
// process pinned to two cores makes two), never more than the memory allows.
TEST(RecognitionEngineCount, OnePerUsableProcessorUpToTheMost)
{
    cpu_set_t original;
    CPU_ZERO(&original);
    ASSERT_EQ(sched_getaffinity(0, sizeof original, &original), 0);
    std::vector<int> usable;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &original))
            usable.push_back(cpu);
    }
    for (const int allowed : {1, 2, 3, 4, 8}) {
        if (allowed > int(usable.size()))
            continue;
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int i = 0; i < allowed; ++i)
            CPU_SET(usable[size_t(i)], &set);
        ASSERT_EQ(sched_setaffinity(0, sizeof set, &set), 0);
        EXPECT_EQ(recognitionEngineCount(), std::min(allowed, maximumRecognitionEngines)) << allowed << " processors";
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof original, &original), 0);
}

