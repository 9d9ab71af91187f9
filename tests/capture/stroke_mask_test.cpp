#include "capture/StrokeMask.h"

#include "support/ScreenTextFixtures.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <numeric>

using namespace scryline;

namespace {

struct InkCount {
    int inside = 0;  // stroke pixels within the text's box
    int outside = 0; // stroke pixels anywhere else
    int lighter = 0; // stroke pixels lighter than their ground
};

// A mask without a stroke, to draw strokes into.
QImage emptyMask(QSize size)
{
    QImage mask(size, QImage::Format_Grayscale8);
    mask.fill(noStroke);
    return mask;
}

// The fixture font drawn without smoothing: every pixel of a letter a stroke.
QFont sharpFont(int pixelSize)
{
    QFont font = test::fixtureFont(pixelSize);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

// The box of a mask's strokes.
QRect inkBox(const QImage &mask)
{
    QRect box;
    for (int y = 0; y < mask.height(); ++y) {
        for (int x = 0; x < mask.width(); ++x) {
            if (mask.constScanLine(y)[x] != noStroke)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

InkCount countInk(const QImage &mask, const QRect &textBox)
{
    InkCount count;
    for (int y = 0; y < mask.height(); ++y) {
        const uchar *row = mask.constScanLine(y);
        for (int x = 0; x < mask.width(); ++x) {
            if (row[x] == noStroke)
                continue;
            EXPECT_TRUE(row[x] == darkerStroke || row[x] == lighterStroke) << int(row[x]);
            (textBox.contains(x, y) ? count.inside : count.outside)++;
            count.lighter += row[x] == lighterStroke;
        }
    }
    return count;
}

// A page of `page` with a filled rounded rectangle of `fill` and, unless `ink` is
// invalid, a word of `ink` inside it. Returns the word's box.
QRect drawWordOnFill(QImage &image, const QColor &page, const QColor &fill, const QColor &ink, bool bold = false)
{
    image = QImage(360, 120, QImage::Format_RGB32);
    image.fill(page);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(40, 30, 280, 60), 10, 10);
    if (!ink.isValid())
        return {};
    painter.setFont(test::fixtureFont(26, false, bold));
    painter.setPen(ink);
    const QRect box = painter.boundingRect(QRect(40, 30, 280, 60), Qt::AlignCenter, QStringLiteral("Subscribe"));
    painter.drawText(box, Qt::AlignCenter, QStringLiteral("Subscribe"));
    return box;
}

} // namespace

TEST(StrokeMask, MarksTheStrokesOfEveryPolarityAndNothingElse)
{
    struct Case {
        const char *name;
        QColor page, fill, ink;
        bool bold;
    };
    const Case cases[] = {
        {"dark on light", Qt::white, Qt::white, QColor(0x1f2328), false},
        {"light on dark", QColor(0x1e1e1e), QColor(0x1e1e1e), QColor(0xd4d4d4), false},
        {"white on a blue button", Qt::white, QColor(0x1f6feb), Qt::white, true},
        {"white on a red button in a dark page", QColor(0x1e1e1e), QColor(0xe03131), Qt::white, true},
        {"grey on white", Qt::white, Qt::white, QColor(0x8c959f), false},
        {"dark on a pale panel", Qt::white, QColor(0xf3f4f6), QColor(0x1f2328), true},
        {"dark blue on a light blue chip", QColor(0x1e1e1e), QColor(0xddf4ff), QColor(0x0969da), false},
    };
    for (const Case &c : cases) {
        QImage image;
        const QRect box = drawWordOnFill(image, c.page, c.fill, c.ink, c.bold);
        const InkCount ink = countInk(strokeMask(image), box.adjusted(-1, -1, 1, 1));
        // Strokes cover roughly a tenth to a third of a word's box.
        EXPECT_GT(ink.inside, box.width() * box.height() / 12) << c.name;
        EXPECT_LT(ink.inside, box.width() * box.height() / 2) << c.name << ": the ground was taken for ink";
        EXPECT_EQ(ink.outside, 0) << c.name;
        // The strokes have the word's polarity (but for a few pixels of its edges).
        const bool light = c.ink.lightness() > c.fill.lightness();
        EXPECT_LT(std::abs((light ? ink.inside : 0) - ink.lighter), ink.inside / 20) << c.name;
    }
}

TEST(StrokeMask, KeepsTheCountersOfLettersOpen)
{
    QImage image(200, 120, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 3));
    painter.drawEllipse(QPointF(100, 60), 12, 12); // an "o"
    painter.end();
    const QImage mask = strokeMask(image);
    EXPECT_EQ(mask.constScanLine(60)[100], noStroke);
    EXPECT_EQ(mask.constScanLine(60)[112], darkerStroke);
}

TEST(StrokeMask, FillsIconsAndFaintTextAreNoText)
{
    struct Case {
        const char *name;
        QColor page, fill, ink;
    };
    const Case cases[] = {
        {"a button without a label", Qt::white, QColor(0x1f6feb), QColor()},
        {"a dark panel on a light page", Qt::white, QColor(0x252526), QColor()},
        {"text too faint to read", Qt::white, Qt::white, QColor(0xf0f0f0)},
    };
    for (const Case &c : cases) {
        QImage image;
        drawWordOnFill(image, c.page, c.fill, c.ink);
        EXPECT_EQ(countInk(strokeMask(image), QRect()).outside, 0) << c.name;
    }
    QImage icons(200, 100, QImage::Format_RGB32);
    icons.fill(Qt::white);
    QPainter painter(&icons);
    painter.fillRect(QRect(20, 20, 24, 20), QColor(0xf08c00));
    painter.fillRect(QRect(80, 20, 60, 60), QColor(0x1c7ed6));
    painter.end();
    EXPECT_EQ(countInk(strokeMask(icons), QRect()).outside, 0);
}

TEST(StrokeMask, AnEmptyImageGivesAnEmptyMask)
{
    EXPECT_TRUE(strokeMask(QImage()).isNull());
}

TEST(StrokeMask, GroupsTheStrokesLeftOutsideTheFoundLines)
{
    // Dark text on white, and light text on a dark page.
    for (const bool dark : {false, true}) {
        QImage image(400, 200, QImage::Format_RGB32);
        image.fill(dark ? QColor(0x1e1e1e) : Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(dark ? QColor(0x8b949e) : QColor(0x6e7781));
        painter.setFont(test::fixtureFont(20));
        painter.drawText(20, 40, QStringLiteral("7"));     // a row number alone
        painter.drawText(100, 40, QStringLiteral("Rent")); // inside a found line
        painter.drawText(20, 100, QStringLiteral("ij"));   // letters whose dots stand apart
        painter.drawLine(20, 150, 380, 150);               // a rule
        painter.drawRect(QRect(200, 70, 180, 60));         // a field's frame
        painter.end();
        const QImage mask = strokeMask(image);
        const std::vector<QRect> found{QRect(95, 15, 70, 35)};

        const std::vector<QRect> groups = strokeGroups(mask, found);
        ASSERT_EQ(groups.size(), 2u) << (dark ? "dark" : "light");
        EXPECT_TRUE(groups[0].contains(26, 32) || groups[1].contains(26, 32)) << "the row number";
        // The dots and the stems of "ij" are one group.
        const auto ij = std::find_if(groups.begin(), groups.end(), [](const QRect &g) { return g.top() > 60; });
        ASSERT_NE(ij, groups.end());
        EXPECT_LT(ij->top(), 100 - QFontMetrics(test::fixtureFont(20)).xHeight() - 1) << "above the stems";
        EXPECT_GE(ij->bottom(), 100);
    }
}

TEST(StrokeMask, AStrokeRunningOnFromAFoundLineIsThatLines)
{
    // Borders between buttons run from the row's top past its found line, which ends
    // just above its words: the piece above the line is no group of its own. A mark
    // of the same size standing apart is one.
    QImage mask(200, 60, QImage::Format_Grayscale8);
    mask.fill(noStroke);
    const auto draw = [&](const QRect &stroke) {
        for (int y = stroke.top(); y <= stroke.bottom(); ++y)
            std::fill_n(mask.scanLine(y) + stroke.left(), stroke.width(), darkerStroke);
    };
    const QRect line(0, 20, 200, 20);
    for (const int x : {40, 80, 120})
        draw(QRect(x, 8, 2, 32)); // a border from row 8 into the line
    draw(QRect(170, 4, 2, 12));   // a mark alone above the line
    const std::vector<QRect> groups = strokeGroups(mask, {line});
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups.front(), QRect(170, 4, 2, 12));
}

TEST(StrokeMask, AFoundLineLosesTheRowsWhereOnlyARuleRunsBesideItsLetters)
{
    // Words drawn into a mask (with descenders unless told), and beside them what a
    // page may hold. The line is the box of all its strokes, as the line finder gives
    // it; the rows of a rule that shares none with the letters go, with whatever stands
    // on the rule, and only on its side. A rule the letters touch or cross stays and
    // keeps its rows, so does a dash too short for a rule, and so does a blank to fill
    // in beside the words.
    enum class Kept { line, upToTheLetters, downToTheLetters, theLetters, downToTheLettersAnd2 };
    struct Case {
        const char *name;
        void (*beside)(QPainter &, const QRect &letters, int baseline);
        Kept kept;
        const char *words = "Typing jumpy pages";
    };
    const Case cases[] = {
        {"a rule below with a box on it",
         [](QPainter &p, const QRect &letters, int) {
             p.fillRect(QRect(0, letters.bottom() + 6, 400, 1), Qt::black);
             p.fillRect(QRect(300, letters.bottom() + 2, 8, 8), Qt::black);
         },
         Kept::downToTheLetters},
        {"a rule below with a box meeting its end at a corner",
         [](QPainter &p, const QRect &letters, int) {
             p.fillRect(QRect(0, letters.bottom() + 6, 300, 1), Qt::black);
             p.fillRect(QRect(300, letters.bottom() + 2, 8, 4), Qt::black);
         },
         Kept::downToTheLetters},
        {"a rule above",
         [](QPainter &p, const QRect &letters, int) { p.fillRect(QRect(0, letters.top() - 5, 400, 2), Qt::black); },
         Kept::upToTheLetters},
        {"a rule on each side",
         [](QPainter &p, const QRect &letters, int) {
             p.fillRect(QRect(0, letters.top() - 5, 400, 1), Qt::black);
             p.fillRect(QRect(0, letters.bottom() + 4, 400, 1), Qt::black);
         },
         Kept::theLetters},
        {"a rule below, a little longer than a dash",
         [](QPainter &p, const QRect &letters, int) {
             p.fillRect(QRect(letters.left(), letters.bottom() + 5, 36, 1), Qt::black);
         },
         Kept::downToTheLetters},
        {"a rule below words without descenders",
         [](QPainter &p, const QRect &letters, int) {
             p.fillRect(QRect(0, letters.bottom() + 4, 400, 1), Qt::black);
         },
         Kept::downToTheLetters, "Name and Address"},
        {"an underline the descenders cross",
         [](QPainter &p, const QRect &letters, int baseline) {
             p.fillRect(QRect(letters.left(), baseline + 2, letters.width(), 1), Qt::black);
         },
         Kept::line},
        {"an underline at the descenders' foot, and a rule below",
         [](QPainter &p, const QRect &letters, int) {
             p.fillRect(QRect(letters.left(), letters.bottom(), letters.width(), 3), Qt::black);
             p.fillRect(QRect(0, letters.bottom() + 8, 400, 1), Qt::black);
         },
         Kept::downToTheLettersAnd2},
        {"a line through the words",
         [](QPainter &p, const QRect &letters, int) {
             p.fillRect(QRect(letters.left(), letters.center().y(), letters.width(), 1), Qt::black);
         },
         Kept::line},
        {"a dash below",
         [](QPainter &p, const QRect &letters, int) {
             p.fillRect(QRect(letters.left(), letters.bottom() + 5, 20, 1), Qt::black);
         },
         Kept::line},
        {"a blank to fill in after words without descenders",
         [](QPainter &p, const QRect &letters, int baseline) {
             p.fillRect(QRect(letters.right() + 8, baseline + 3, 120, 2), Qt::black);
         },
         Kept::line, "Name:"},
        {"a blank to fill in between labels",
         [](QPainter &p, const QRect &letters, int baseline) {
             p.fillRect(QRect(letters.right() + 8, baseline + 3, 90, 2), Qt::black);
             p.drawText(letters.right() + 110, baseline, QStringLiteral("Date:"));
         },
         Kept::line, "Name:"},
    };
    const int baseline = 50;
    for (const Case &c : cases) {
        QImage mask = emptyMask(QSize(400, 100));
        QPainter painter(&mask);
        painter.setFont(sharpFont(18));
        painter.setPen(Qt::black);
        painter.drawText(30, baseline, QString::fromLatin1(c.words));
        const QRect letters = inkBox(mask);
        c.beside(painter, letters, baseline);
        painter.end();
        const QRect line = inkBox(mask);

        QRect kept = line;
        if (c.kept == Kept::upToTheLetters || c.kept == Kept::theLetters)
            kept.setTop(letters.top());
        if (c.kept == Kept::downToTheLetters || c.kept == Kept::theLetters)
            kept.setBottom(letters.bottom());
        if (c.kept == Kept::downToTheLettersAnd2)
            kept.setBottom(letters.bottom() + 2);
        EXPECT_EQ(withoutRulesBeside(mask, line), kept) << c.name;
    }

    // A line of nothing but a rule and what stands on it has no letters to keep to.
    QImage rule(400, 40, QImage::Format_Grayscale8);
    rule.fill(noStroke);
    QPainter(&rule).fillRect(QRect(10, 20, 300, 1), Qt::black);
    QPainter(&rule).fillRect(QRect(200, 16, 8, 8), Qt::black);
    EXPECT_EQ(withoutRulesBeside(rule, QRect(10, 16, 300, 8)), QRect(10, 16, 300, 8));
}

TEST(StrokeMask, AFramesLinesAreKeptWholeOrNotAtAllWhateverLiesOutsideThem)
{
    // A note of two lines of black letters on a light ground in a bevel or a line round
    // it, on a white page and alone on a black desktop. Between a dark desktop and the
    // black letters every level lies near a bevel's shade, and a shade half as far from
    // the note's ground as black is would be ground in some places and ink in others:
    // a frame kept in pieces is not seen as one, and the rows it holds are read as one
    // line. Each line of the frame along each side is kept whole or not at all.
    const QStringList noteLines{QStringLiteral("Press Control-Z"), QStringLiteral("to undo the change")};
    const QColor grounds[] = {QColor(0xffffe0), QColor(0xd9d9d9), QColor(0xffffcc),
                              QColor(0xfff8d0), QColor(0xf0f0f0), QColor(0xe0f0ff)};
    const struct {
        const char *name;
        test::LabelFrame frame;
        int width;
    } frames[] = {{"ridge", test::LabelFrame::Ridge, 3},
                  {"groove", test::LabelFrame::Groove, 3},
                  {"sunken", test::LabelFrame::Sunken, 3},
                  {"a line", test::LabelFrame::Line, 1}};
    const QColor backdrops[] = {Qt::white, Qt::black};
    for (const QColor &backdrop : backdrops) {
        for (const auto &frame : frames) {
            for (const QColor &ground : grounds) {
                const QImage note = test::framedNote(noteLines, ground, frame.frame);
                const QRect area(QPoint(20, 20), note.size());
                QImage page(area.size() + QSize(40, 40), QImage::Format_RGB32);
                page.fill(backdrop);
                QPainter(&page).drawImage(area.topLeft(), note);
                const QImage mask = strokeMask(page);
                const std::string name = frame.name + (", " + ground.name().toStdString()) + ", on "
                                       + backdrop.name().toStdString();
                // Each line `inset` pixels inside the note's edge along each side, the
                // corners left out.
                for (int inset = 0; inset < frame.width; ++inset) {
                    const int across = area.width() - 2 * frame.width;
                    const int down = area.height() - 2 * frame.width;
                    const struct {
                        const char *name;
                        QPoint from;
                        QPoint step;
                        int length;
                    } sides[] = {
                        {"left", area.topLeft() + QPoint(inset, frame.width), {0, 1}, down},
                        {"right", area.topRight() + QPoint(-inset, frame.width), {0, 1}, down},
                        {"top", area.topLeft() + QPoint(frame.width, inset), {1, 0}, across},
                        {"bottom", area.bottomLeft() + QPoint(frame.width, -inset), {1, 0}, across},
                    };
                    for (const auto &side : sides) {
                        int kept = 0;
                        for (int i = 0; i < side.length; ++i) {
                            const QPoint at = side.from + i * side.step;
                            kept += mask.constScanLine(at.y())[at.x()] != noStroke;
                        }
                        EXPECT_TRUE(kept == 0 || kept == side.length)
                            << name << ", " << side.name << " side, " << inset << " inside: " << kept << " of "
                            << side.length;
                    }
                }
            }
        }
    }
}

TEST(StrokeMask, AWindowsFrameEdgeAcrossTheSeamOfTwoBandsIsAsInTheWholePage)
{
    // A window over the lower right part of another on a black desktop, each a white
    // page in a frame of one line, as a window manager draws them, the upper window's
    // bar painted over: its left edge runs down from under the bar between the two
    // pages, meets the lower window's foot at its own level, goes on beside the desktop
    // and, with a handle, meets the line above the handle. The page made in two bands,
    // whose seam crosses the edge between the pages where the first band's context
    // ends above the lower window's foot, is the page made whole.
    const struct {
        const char *name;
        QColor edge;
        bool handle;
    } cases[] = {{"dark edge", QColor(0x4e4e4e), false},
                 {"dark edge over a handle", QColor(0x4e4e4e), true},
                 {"light edge", QColor(0xb8b8b8), false}};
    const QRect lower(20, 20, 200, 180);
    const QRect upper(150, 60, 200, 200);
    const int seam = 90;
    ASSERT_LT(seam + strokeMaskContext, lower.bottom());
    for (const auto &c : cases) {
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(Qt::black);
        {
            QPainter painter(&image);
            for (const QRect &frame : {lower, upper}) {
                painter.fillRect(frame, c.edge);
                painter.fillRect(frame.adjusted(1, 1, -1, -1), Qt::white);
            }
            painter.fillRect(QRect(upper.left(), upper.top(), upper.width(), 1), Qt::white); // the bar, painted
            if (c.handle) {
                // A light strip between the page's last line and the frame's foot.
                painter.fillRect(QRect(upper.left() + 1, upper.bottom() - 4, upper.width() - 2, 1), c.edge);
                painter.fillRect(QRect(upper.left() + 1, upper.bottom() - 3, upper.width() - 2, 3), QColor(0xe7e7e7));
            }
        }
        const QImage page = image.convertToFormat(QImage::Format_Grayscale8);
        QImage banded(page.size(), QImage::Format_Grayscale8);
        strokeMaskRows(page, 0, seam, banded.bits(), banded.bytesPerLine());
        strokeMaskRows(page, seam, page.height(), banded.bits(), banded.bytesPerLine());
        mendBandSeam(page, banded, seam);
        const QImage whole = strokeMask(page);
        int differing = 0;
        for (int y = 0; y < page.height(); ++y) {
            for (int x = 0; x < page.width(); ++x)
                differing += whole.constScanLine(y)[x] != banded.constScanLine(y)[x];
        }
        EXPECT_EQ(differing, 0) << c.name;
    }
}

TEST(StrokeMask, AFoundLineIsReadAsTheRowsOfTextItHolds)
{
    // A found line as the line finder may give it (the box of all it took in), and
    // what it holds: rows of text close together inside a frame's edges or not, one
    // row in a frame or between its edges down its sides, letters whose dots or
    // underline stand apart, a blank to fill in beside them, a frame's edge alone or
    // broken by a notch, or a row with the feet of the row above or the tops of the
    // row below, where the line finder reached up or down for something taller beside
    // it, or a small solid square, on a separator near its end (the grip a toolkit
    // draws on a pane's separator), alone, or before a row as its bullet, or a solid
    // mark that is text: a bold full stop no thicker than a frame's line, a heading's
    // dash thicker than that but far wider than tall. Rows parted by rows of nothing
    // but a frame are read apart, each with its letters' rows and columns; a row with
    // its dots, accents, underline, blank or bullet stays the line it was, but for a
    // frame's edges down its sides; a row beside what it cut off of another is read
    // without it; a frame's edge, and a solid square, is no text; a full stop or a dash
    // alone is the line it was.
    QFont font = test::fixtureFont(14);
    font.setStyleStrategy(QFont::NoAntialias);
    const int firstBaseline = 40;
    const int secondBaseline = 57;
    enum class Frame {
        none, bevel, sides, underline, edge, edgeWithSpeck, notchedEdge, blank, grip, square, bullet, stop, dash
    };
    // Where the line's box cuts through one of the rows: the first row's feet or the
    // second row's tops are all the line holds of it.
    enum class Cut { none, feetAbove, topsBelow };
    struct Case {
        const char *name;
        QStringList rows;
        Frame frame;
        bool apart; // the rows come back as lines of their own
        Cut cut = Cut::none;
    };
    const Case cases[] = {
        {"two rows in a bevel", {QStringLiteral("Press Control-Z"), QStringLiteral("to undo the change")}, Frame::bevel,
         true},
        {"two rows alone", {QStringLiteral("Press Control-Z"), QStringLiteral("to undo the change")}, Frame::none, true},
        {"one row in a bevel", {QStringLiteral("to undo the change")}, Frame::bevel, false},
        {"one row between a frame's edges down its sides", {QStringLiteral("to undo the change")}, Frame::sides,
         false},
        {"dots apart over their letters", {QStringLiteral("mini ruin")}, Frame::none, false},
        {"an underline the descenders cross", {QStringLiteral("Typing jumpy pages")}, Frame::underline, false},
        {"a frame's edge alone", {}, Frame::edge, false},
        {"a frame's edge with a speck", {}, Frame::edgeWithSpeck, false},
        {"a frame's edge with a notch near its end", {}, Frame::notchedEdge, false},
        {"a row under the feet of the row above",
         {QStringLiteral("Press Control-Z"), QStringLiteral("to undo the change")}, Frame::none, false, Cut::feetAbove},
        {"a row over the tops of the row below",
         {QStringLiteral("Press Control-Z"), QStringLiteral("to undo the change")}, Frame::none, false, Cut::topsBelow},
        {"a blank to fill in after words without descenders", {QStringLiteral("Name:")}, Frame::blank, false},
        {"a separator with a grip near its end", {}, Frame::grip, false},
        {"a solid square alone", {}, Frame::square, false},
        {"a row after a square bullet", {QStringLiteral("to undo the change")}, Frame::bullet, false},
        {"a bold full stop alone", {}, Frame::stop, false},
        {"a heading's dash alone", {}, Frame::dash, false},
    };
    const auto inkBox = [](const QImage &image, int top = 0, int bottom = -1) {
        QRect box;
        for (int y = top; y <= (bottom < 0 ? image.height() - 1 : bottom); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.constScanLine(y)[x] != noStroke)
                    box |= QRect(x, y, 1, 1);
            }
        }
        return box;
    };
    for (const Case &c : cases) {
        // Each row's letters alone, then the frame and the rows together.
        std::vector<QRect> letters;
        for (int i = 0; i < c.rows.size(); ++i) {
            QImage row(400, 100, QImage::Format_Grayscale8);
            row.fill(noStroke);
            QPainter rowPainter(&row);
            rowPainter.setFont(font);
            rowPainter.setPen(Qt::black);
            rowPainter.drawText(40, i == 0 ? firstBaseline : secondBaseline, c.rows.at(i));
            rowPainter.end();
            letters.push_back(inkBox(row));
        }
        const QRect words = std::accumulate(letters.begin(), letters.end(), QRect(),
                                            [](const QRect &a, const QRect &b) { return a | b; });
        QImage mask(400, 100, QImage::Format_Grayscale8);
        mask.fill(noStroke);
        QPainter painter(&mask);
        switch (c.frame) {
        case Frame::none:
            break;
        case Frame::bevel: // two pixels round the words, 6 across and 5 down from them
            painter.fillRect(words.adjusted(-8, -7, 8, 7), Qt::black);
            painter.fillRect(words.adjusted(-6, -5, 6, 5), QColor(noStroke, noStroke, noStroke));
            break;
        case Frame::sides: // a pixel wide, 6 across from the words, running on far above and below them
            painter.fillRect(QRect(words.left() - 7, 5, 1, 90), Qt::black);
            painter.fillRect(QRect(words.right() + 7, 5, 1, 90), Qt::black);
            break;
        case Frame::underline:
            painter.fillRect(QRect(words.left(), firstBaseline + 2, words.width(), 1), Qt::black);
            break;
        case Frame::edge:
            painter.fillRect(QRect(30, 60, 200, 2), Qt::black);
            break;
        case Frame::edgeWithSpeck:
            painter.fillRect(QRect(30, 60, 200, 1), Qt::black);
            painter.fillRect(QRect(240, 60, 5, 1), Qt::black);
            break;
        case Frame::notchedEdge: // three pixels tall, as a window's handle, its grip 25 long
            painter.fillRect(QRect(30, 60, 200, 3), Qt::black);
            painter.fillRect(QRect(55, 60, 1, 3), QColor(noStroke, noStroke, noStroke));
            break;
        case Frame::blank:
            painter.fillRect(QRect(words.right() + 8, firstBaseline + 3, 60, 1), Qt::black);
            break;
        case Frame::grip: // a line a pixel wide, an 8 × 8 square on it half above it
            painter.fillRect(QRect(30, 60, 200, 1), Qt::black);
            painter.fillRect(QRect(214, 56, 8, 8), Qt::black);
            break;
        case Frame::square:
            painter.fillRect(QRect(214, 56, 8, 8), Qt::black);
            break;
        case Frame::bullet: // level with the small letters, a space before them
            painter.fillRect(QRect(words.left() - 10, firstBaseline - 6, 6, 6), Qt::black);
            break;
        case Frame::stop: // a frame's line thick, as wide
            painter.fillRect(QRect(214, 56, 3, 3), Qt::black);
            break;
        case Frame::dash: // a pixel thicker than a frame's line, six times as wide, shorter than a rule
            painter.fillRect(QRect(200, 56, 24, 4), Qt::black);
            break;
        }
        painter.setFont(font);
        painter.setPen(Qt::black);
        for (int i = 0; i < c.rows.size(); ++i)
            painter.drawText(40, i == 0 ? firstBaseline : secondBaseline, c.rows.at(i));
        painter.end();
        // The finder's line: everything from the first row's top down, with the frame's
        // lower edge but not its upper one.
        QRect line = inkBox(mask);
        if (c.frame == Frame::bevel)
            line.setTop(words.top());
        if (c.frame == Frame::sides)
            line = QRect(QPoint(line.left(), words.top() - 2), QPoint(line.right(), words.bottom() + 2));
        if (c.cut == Cut::feetAbove)
            line.setTop(letters[0].bottom() - 3);
        if (c.cut == Cut::topsBelow)
            line.setBottom(letters[1].top() + 3);

        const std::vector<QRect> rows = rowsOfText(mask, line);
        if (c.cut != Cut::none) {
            const QRect &whole = letters[c.cut == Cut::feetAbove ? 1 : 0];
            const QRect &cut = letters[c.cut == Cut::feetAbove ? 0 : 1];
            ASSERT_EQ(rows.size(), 1u) << c.name;
            EXPECT_TRUE(rows.front().contains(whole)) << c.name;
            EXPECT_TRUE(rows.front().top() > cut.bottom() || rows.front().bottom() < cut.top()) << c.name;
        } else if (c.frame == Frame::stop || c.frame == Frame::dash) {
            EXPECT_EQ(rows, std::vector<QRect>{line}) << c.name;
        } else if (c.rows.isEmpty()) {
            EXPECT_TRUE(rows.empty()) << c.name;
        } else if (c.apart) {
            EXPECT_EQ(rows, letters) << c.name;
        } else {
            const QRect kept = c.frame == Frame::bevel || c.frame == Frame::sides
                                 ? QRect(words.left(), line.top(), words.width(), line.height())
                                 : line;
            EXPECT_EQ(rows, std::vector<QRect>{kept}) << c.name;
        }
    }
}

TEST(StrokeMask, ARowOfBoxedButtonsIsReadInsideEachFrame)
{
    // Words drawn into a mask, some framed a few pixels round, as a toolkit draws its
    // small buttons; the line is the box of all the strokes. Only a row whose every
    // stroke is a frame or lies in one gives the frames' insides: each the box of
    // what it holds, inside the frame.
    struct Case {
        const char *name;
        std::vector<const char *> framed; // words, each framed
        const char *besides;              // a word after them, unframed; nullptr for none
        bool underlined;                  // a rule under all the words, crossing the descenders
    };
    const Case cases[] = {
        {"two boxed buttons", {"quit", "select"}, nullptr, false},
        {"a boxed button with a label beside it", {"select"}, "Family", false},
        {"words underlined across their descenders", {}, "Typing jumpy pages", true},
    };
    for (const Case &c : cases) {
        QImage mask = emptyMask(QSize(400, 80));
        QPainter painter(&mask);
        painter.setFont(sharpFont(16));
        painter.setPen(Qt::black);
        const int baseline = 40;
        int x = 10;
        std::vector<QRect> frames, words;
        for (const char *word : c.framed) {
            const QString text = QString::fromLatin1(word);
            const QRect ink = painter.fontMetrics().tightBoundingRect(text).translated(x, baseline);
            painter.drawText(x, baseline, text);
            frames.push_back(ink.adjusted(-4, -5, 4, 4));
            painter.drawRect(frames.back());
            words.push_back(ink);
            x = frames.back().right() + 12;
        }
        QRect line;
        for (const QRect &frame : frames)
            line |= frame.adjusted(0, 0, 1, 1);
        if (c.besides) {
            const QString text = QString::fromLatin1(c.besides);
            painter.drawText(x, baseline, text);
            line |= painter.fontMetrics().tightBoundingRect(text).translated(x, baseline);
        }
        if (c.underlined)
            painter.fillRect(QRect(line.left(), baseline + 2, line.width(), 1), Qt::black);
        painter.end();

        const std::vector<FramedInside> insides = framedInsides(mask, line);
        if (c.besides) {
            EXPECT_TRUE(insides.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(insides.size(), frames.size()) << c.name;
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_TRUE(insides[i].strokes.contains(words[i].adjusted(1, 1, -1, -1))) << c.name << ", " << i;
            EXPECT_TRUE(insides[i].room.contains(insides[i].strokes)) << c.name << ", " << i;
            // A drawn rectangle's outline runs one pixel past its right and bottom.
            EXPECT_TRUE(frames[i].adjusted(1, 1, 0, 0).contains(insides[i].room)) << c.name << ", " << i;
        }
    }
}

TEST(StrokeMask, AFoundLineTakesInTheMarksAfterItsLastLetter)
{
    // A word drawn into a mask and, right after it, what a page may hold; the line is
    // the box of the word's letters, as the line finder gives it when it leaves the
    // small strokes after them out. The line reaches on over the marks among them, and
    // no farther: not over a blank to fill in, a frame's edge, an icon, a mark a wide
    // gap away or one that another line holds.
    struct Case {
        const char *name;
        const char *word;
        const char *after;  // drawn right after the word
        const char *marks;  // the start of `after` the line takes in
        void (*beside)(QPainter &, const QRect &letters) = nullptr;
        bool inAnotherLine = false; // what stands after the word is another line's
    };
    const Case cases[] = {
        {"a colon", "Name", ":", ":"},
        {"a colon after descenders", "Typing", ":", ":"},
        {"a colon, a space and a blank", "Name", ": ______", ":"},
        {"a colon right before a blank", "Date", ":______", ":"},
        {"a full stop", "Total", ".", "."},
        {"a comma", "Said", ",", ","},
        {"an ellipsis", "Wait", "...", "..."},
        {"a frame's edge", "Name", "", "",
         [](QPainter &p, const QRect &letters) {
             p.fillRect(QRect(letters.right() + 3, letters.top() - 10, 2, letters.height() + 20), Qt::black);
         }},
        {"an icon", "Name", "", "",
         [](QPainter &p, const QRect &letters) {
             p.fillRect(QRect(letters.right() + 3, letters.top(), letters.height(), letters.height()), Qt::black);
         }},
        {"a dot a wide gap away", "Name", "", "",
         [](QPainter &p, const QRect &letters) {
             p.fillRect(QRect(letters.right() + letters.height(), letters.bottom() - 1, 2, 2), Qt::black);
         }},
        {"a colon another line holds", "Name", ":", "", nullptr, true},
    };
    for (const int size : {13, 20}) {
        for (const Case &c : cases) {
            const int baseline = 40;
            const auto drawn = [&](const QString &text, const Case *with) {
                QImage mask = emptyMask(QSize(300, 80));
                QPainter painter(&mask);
                painter.setFont(sharpFont(size));
                painter.setPen(Qt::black);
                painter.drawText(20, baseline, text);
                if (with && with->beside)
                    with->beside(painter, inkBox(mask));
                return mask;
            };
            const QString word = QString::fromLatin1(c.word);
            const QRect letters = inkBox(drawn(word, nullptr));
            const QImage mask = drawn(word + QString::fromLatin1(c.after), &c);
            std::vector<QRect> lines{letters};
            if (c.inAnotherLine)
                lines.push_back(QRect(letters.right() + 1, letters.top(), 20, letters.height()));

            QRect expected = letters;
            expected.setRight(inkBox(drawn(word + QString::fromLatin1(c.marks), nullptr)).right());
            EXPECT_EQ(withMarksAfter(mask, letters, lines), expected) << c.name << ", " << size << " px";
        }
    }
}

TEST(StrokeMask, APageMadeInBandsIsThePageMadeWhole)
{
    // Bands cut through text lines and coloured panels. An odd width leaves padding
    // in each scan line (the rows are copied out); a width of a multiple of four has
    // none (the rows are read where they lie, from the band's first context row).
    for (const int width : {1201, 1200}) {
        const QImage page = test::editorAndStatementScreen(QSize(width, 777), 2)
                                .convertToFormat(QImage::Format_Grayscale8);
        const QImage whole = strokeMask(page);
        for (const std::vector<int> &cuts : {std::vector<int>{0, 388, 777}, std::vector<int>{0, 1, 250, 700, 777}}) {
            QImage banded(page.size(), QImage::Format_Grayscale8);
            banded.fill(0x7f); // no value of a mask: a row left unwritten shows
            for (size_t i = 0; i + 1 < cuts.size(); ++i)
                strokeMaskRows(page, cuts[i], cuts[i + 1], banded.bits(), banded.bytesPerLine());
            int differing = 0;
            for (int y = 0; y < page.height(); ++y) {
                for (int x = 0; x < page.width(); ++x)
                    differing += whole.constScanLine(y)[x] != banded.constScanLine(y)[x];
            }
            EXPECT_EQ(differing, 0) << "width " << width << ", " << cuts.size() - 1 << " bands";
        }
    }
}
