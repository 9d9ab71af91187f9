#pragma once

// Screens drawn with QPainter for text-recognition tests and benchmarks: known text in
// the fonts Debian always has (DejaVu, through fontconfig), at the size text has in a
// recognition copy (about 1.5 pixels per point).

#include "model/AnalysisRecords.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QRegion>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace scryline::test {

// The words of a transcript, lower-cased, with punctuation stripped from their ends:
// the form in which drawn text and recognised text are compared.
inline QStringList wordsOf(const QString &text)
{
    static const QRegularExpression edges(QStringLiteral("^\\W+|\\W+$"));
    QStringList words;
    for (QString word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        word = word.remove(edges).toLower();
        if (!word.isEmpty())
            words.append(word);
    }
    return words;
}

inline QStringList wordsOf(const QStringList &lines)
{
    return wordsOf(lines.join(QLatin1Char(' ')));
}

// The lines sent of one window with a popup over it, parted as the transcript gives
// them: the window's first `headingLines` (its title, or none where none shows), its
// page, then the popup's last `popupLines`.
struct WindowAndPopupLines {
    QStringList heading;
    QStringList page;
    QStringList popup;
};

inline WindowAndPopupLines windowAndPopupLines(const QStringList &lines, qsizetype headingLines, qsizetype popupLines)
{
    const qsizetype heading = std::min(headingLines, lines.size());
    const qsizetype pageEnd = std::max(heading, lines.size() - popupLines);
    return {lines.mid(0, heading), lines.mid(heading, pageEnd - heading), lines.mid(pageEnd)};
}

inline QFont fixtureFont(int pixelSize, bool monospace = false, bool bold = false)
{
    QFont font(monospace ? QStringLiteral("DejaVu Sans Mono") : QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// Draws `words` word-wrapped into `area`, one line per `lineHeight`; returns the lines
// that fitted.
inline QStringList drawWrapped(QPainter &painter, const QRect &area, const QStringList &words, int lineHeight)
{
    const QFontMetrics metrics(painter.font());
    QStringList lines;
    QString current;
    for (const QString &word : words) {
        const QString candidate = current.isEmpty() ? word : current + QLatin1Char(' ') + word;
        if (!current.isEmpty() && metrics.horizontalAdvance(candidate) > area.width()) {
            lines.append(current);
            current = word;
        } else {
            current = candidate;
        }
    }
    if (!current.isEmpty())
        lines.append(current);
    QStringList drawn;
    int y = area.top() + metrics.ascent();
    for (const QString &line : lines) {
        if (y > area.bottom())
            break;
        painter.drawText(area.left(), y, line);
        drawn.append(line);
        y += lineHeight;
    }
    return drawn;
}

// Deterministic prose from a small vocabulary, `count` words long.
inline QStringList proseWords(int count, uint32_t seed = 7)
{
    static const QStringList vocabulary = {
        QStringLiteral("array"),    QStringLiteral("integer"), QStringLiteral("return"),  QStringLiteral("given"),
        QStringLiteral("string"),   QStringLiteral("number"),  QStringLiteral("output"),  QStringLiteral("example"),
        QStringLiteral("constraint"), QStringLiteral("length"), QStringLiteral("value"),  QStringLiteral("target"),
        QStringLiteral("index"),    QStringLiteral("window"),  QStringLiteral("sorted"),  QStringLiteral("unique"),
        QStringLiteral("element"),  QStringLiteral("maximum"), QStringLiteral("minimum"), QStringLiteral("subarray"),
        QStringLiteral("between"),  QStringLiteral("the"),     QStringLiteral("and"),     QStringLiteral("each"),
        QStringLiteral("where"),    QStringLiteral("must"),    QStringLiteral("distinct"), QStringLiteral("order"),
        QStringLiteral("query"),    QStringLiteral("result"),  QStringLiteral("pairs"),   QStringLiteral("count"),
    };
    QStringList words;
    uint32_t state = seed;
    for (int i = 0; i < count; ++i) {
        state = state * 1664525u + 1013904223u;
        words.append(vocabulary.at(int((state >> 16) % uint32_t(vocabulary.size()))));
    }
    return words;
}

inline const QStringList &paragraphLines()
{
    static const QStringList lines = {
        QStringLiteral("The quick brown fox jumps over the lazy dog."),
        QStringLiteral("Every morning the river carried small boats past the mill."),
        QStringLiteral("Seven bright lanterns hung above the quiet harbour."),
    };
    return lines;
}

inline QImage paragraphScreen()
{
    QImage image(1200, 300, QImage::Format_RGB32);
    image.fill(QColor(0xfa, 0xfa, 0xfa));
    QPainter painter(&image);
    painter.setPen(QColor(0x20, 0x20, 0x20));
    painter.setFont(fixtureFont(22));
    for (int i = 0; i < paragraphLines().size(); ++i)
        painter.drawText(60, 80 + i * 40, paragraphLines().at(i));
    return image;
}

// Two columns whose rows line up, with a clear gutter between them.
inline const QStringList &leftColumnLines()
{
    static const QStringList lines = {
        QStringLiteral("apples grow on trees"),   QStringLiteral("bread needs warm ovens"),
        QStringLiteral("cherries ripen in June"), QStringLiteral("dates come from palms"),
        QStringLiteral("eggs are sold by dozens"), QStringLiteral("figs taste very sweet"),
        QStringLiteral("grapes hang in clusters"), QStringLiteral("honey comes from bees"),
        QStringLiteral("ice cream melts quickly"), QStringLiteral("jam fills the jars"),
    };
    return lines;
}

inline const QStringList &rightColumnLines()
{
    static const QStringList lines = {
        QStringLiteral("mountains rise to the north"), QStringLiteral("rivers flow into the sea"),
        QStringLiteral("forests cover the valleys"),   QStringLiteral("deserts stretch for miles"),
        QStringLiteral("glaciers carve deep fjords"),  QStringLiteral("islands dot the ocean"),
        QStringLiteral("volcanoes smoke at dawn"),     QStringLiteral("canyons echo with wind"),
        QStringLiteral("meadows bloom in spring"),     QStringLiteral("lakes freeze in winter"),
    };
    return lines;
}

// A second page in two columns, sharing no word with the first.
inline const QStringList &otherLeftColumnLines()
{
    static const QStringList lines = {
        QStringLiteral("copper wires carry current"), QStringLiteral("silver spoons need polish"),
        QStringLiteral("wooden chairs creak loudly"), QStringLiteral("paper kites drift upward"),
        QStringLiteral("glass bottles hold cider"),   QStringLiteral("woollen socks keep feet warm"),
        QStringLiteral("brass bells ring at noon"),   QStringLiteral("leather boots last for years"),
        QStringLiteral("marble floors feel cold"),    QStringLiteral("velvet curtains block light"),
    };
    return lines;
}

inline const QStringList &otherRightColumnLines()
{
    static const QStringList lines = {
        QStringLiteral("trains depart at seven"),      QStringLiteral("buses stop near banks"),
        QStringLiteral("ferries cross a bay"),         QStringLiteral("bicycles lean on fences"),
        QStringLiteral("taxis wait by hotels"),        QStringLiteral("planes land after midnight"),
        QStringLiteral("trucks haul heavy loads"),     QStringLiteral("scooters zip through traffic"),
        QStringLiteral("tractors plough wide fields"), QStringLiteral("sailboats race on weekends"),
    };
    return lines;
}

// `gutter` is the empty width between the longest left line and the right column.
inline QImage twoColumnScreen(int gutter = 60, const QStringList &left = leftColumnLines(),
                              const QStringList &right = rightColumnLines())
{
    QImage image(1100, 560, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    painter.setFont(fixtureFont(22));
    const QFontMetrics metrics(painter.font());
    int leftWidth = 0;
    for (const QString &line : left)
        leftWidth = std::max(leftWidth, metrics.horizontalAdvance(line));
    for (int i = 0; i < left.size(); ++i) {
        painter.drawText(60, 60 + i * 46, left.at(i));
        painter.drawText(60 + leftWidth + gutter, 60 + i * 46, right.at(i));
    }
    return image;
}

// A report in two columns with room at its left and its first rows right under its
// top, `rows` of each: items' states on the left (from x = 60), a sentence each on
// the right (from `rightColumn`). The left column's lines, then the right column's,
// in `drawn`.
inline QImage twoColumnReportPage(int rows, int rightColumn, QStringList &drawn)
{
    static const QStringList left = {
        QStringLiteral("Item 13 status ready"), QStringLiteral("Item 14 status ready"),
        QStringLiteral("Item 15 status ready"), QStringLiteral("Item 16 status ready"),
        QStringLiteral("Item 17 status ready"), QStringLiteral("Item 18 status ready"),
        QStringLiteral("Item 19 status ready"), QStringLiteral("Item 20 status ready"),
    };
    static const QStringList right = {
        QStringLiteral("Engineering shipped four features"), QStringLiteral("Support answered tickets quickly"),
        QStringLiteral("Sales opened three new regions"),    QStringLiteral("Finance closed the quarter early"),
        QStringLiteral("Design drew the new icons"),         QStringLiteral("Legal signed the contracts"),
        QStringLiteral("Marketing booked two events"),       QStringLiteral("Operations moved the servers"),
    };
    rows = std::clamp(rows, 1, int(left.size()));
    QImage page(rightColumn + 280, 30 + rows * 26, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.setPen(QColor(0x1f2328));
    painter.setFont(fixtureFont(14));
    for (int i = 0; i < rows; ++i) {
        painter.drawText(60, 18 + i * 26, left.at(i));
        painter.drawText(rightColumn, 18 + i * 26, right.at(i));
    }
    drawn = left.mid(0, rows) + right.mid(0, rows);
    return page;
}

// A problem statement with a ragged right margin whose first sentence is its longest
// line: the lines, top to bottom, and the page drawn at 1x.
inline const QStringList &raggedPageLines()
{
    static const QStringList lines = {
        QStringLiteral("Given an array of integers and a target, return the indices of the two numbers"),
        QStringLiteral("that add up to the target."),
        QStringLiteral("Each input has exactly one solution, and you"),
        QStringLiteral("may not use the same element twice."),
        QStringLiteral("You can return the answer in any order."),
        QStringLiteral("Example one"),
        QStringLiteral("Input: numbers 2 7 11 15 and target 9"),
        QStringLiteral("Output: 0 and 1"),
        QStringLiteral("Because the first two numbers add up to 9."),
        QStringLiteral("Example two"),
        QStringLiteral("Input: numbers 3 2 4 and target 6"),
        QStringLiteral("Output: 1 and 2"),
        QStringLiteral("Only one valid answer exists."),
        QStringLiteral("Can you find an answer faster than quadratic time?"),
    };
    return lines;
}

inline QImage raggedPageScreen(bool dark = false)
{
    QImage image(1280, 660, QImage::Format_RGB32);
    image.fill(dark ? QColor(0x1e1e1e) : Qt::white);
    QPainter painter(&image);
    painter.setPen(dark ? QColor(0xd4d4d4) : QColor(0x1f2328));
    painter.setFont(fixtureFont(17));
    for (int i = 0; i < raggedPageLines().size(); ++i)
        painter.drawText(40, 40 + i * 44, raggedPageLines().at(i));
    return image;
}

// The ragged page's lines from the page's very left, the first reaching its very
// right: in a window, text under both ends of its title bar.
inline QImage edgeToEdgePageScreen(bool dark = false)
{
    const QFont font = fixtureFont(17);
    const int width = int(QFontMetrics(font).horizontalAdvance(raggedPageLines().front())) + 6;
    QImage image(width, 660, QImage::Format_RGB32);
    image.fill(dark ? QColor(0x1e1e1e) : Qt::white);
    QPainter painter(&image);
    painter.setPen(dark ? QColor(0xd4d4d4) : QColor(0x1f2328));
    painter.setFont(font);
    for (int i = 0; i < raggedPageLines().size(); ++i)
        painter.drawText(3, 40 + i * 44, raggedPageLines().at(i));
    return image;
}

inline const QStringList &codeLines()
{
    static const QStringList lines = {
        QStringLiteral("class Solution:"),
        QStringLiteral("    def maxProfit(self, prices):"),
        QStringLiteral("        best = 0"),
        QStringLiteral("        lowest = prices[0]"),
        QStringLiteral("        for price in prices:"),
        QStringLiteral("            lowest = min(lowest, price)"),
        QStringLiteral("            best = max(best, price - lowest)"),
        QStringLiteral("        return best"),
    };
    return lines;
}

inline const QStringList &statementTitleWords()
{
    static const QStringList words = {QStringLiteral("Best"), QStringLiteral("Time"), QStringLiteral("to"),
                                      QStringLiteral("Buy"), QStringLiteral("and"), QStringLiteral("Sell"),
                                      QStringLiteral("Stock")};
    return words;
}

// A dark-theme code editor on the left beside a light problem statement on the right.
// `codeRepeats` repeats the code listing down the editor and `statementWords` sets how much prose the statement holds; `drawn`
// receives every line that fitted on the screen.
inline QImage editorAndStatementScreen(QSize size = QSize(1600, 900), int codeRepeats = 1, int statementWords = 60,
                                       QStringList *drawn = nullptr)
{
    QStringList lines;
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0xff, 0xff, 0xff));
    QPainter painter(&image);
    const int split = size.width() * 11 / 20;
    painter.fillRect(QRect(0, 0, split, size.height()), QColor(0x1e, 0x1e, 0x1e));

    const QColor codeColours[] = {QColor(0xd4, 0xd4, 0xd4), QColor(0x56, 0x9c, 0xd6), QColor(0xce, 0x91, 0x78),
                                  QColor(0xdc, 0xdc, 0xaa)};
    painter.setFont(fixtureFont(20, true));
    int lineNumber = 1;
    for (int repeat = 0; repeat < codeRepeats; ++repeat) {
        for (int i = 0; i < codeLines().size(); ++i, ++lineNumber) {
            const int y = 50 + (lineNumber - 1) * 30;
            if (y > size.height() - 20)
                break;
            painter.setPen(QColor(0x85, 0x85, 0x85));
            painter.drawText(20, y, QString::number(lineNumber).rightJustified(3));
            painter.setPen(codeColours[(lineNumber - 1) % 4]);
            // Later copies carry a numbered comment, so that no two lines are equal.
            const QString code = codeLines().at(i) + (repeat > 0 ? QStringLiteral("  # step %1").arg(lineNumber) : QString());
            painter.drawText(90, y, code);
            lines.append(QString::number(lineNumber) + QLatin1Char(' ') + code);
        }
    }

    const QRect statement(split + 50, 40, size.width() - split - 90, size.height() - 60);
    painter.setPen(QColor(0x26, 0x26, 0x26));
    painter.setFont(fixtureFont(28, false, true));
    painter.drawText(statement.left(), statement.top() + 30, statementTitleWords().join(QLatin1Char(' ')));
    painter.setFont(fixtureFont(20));
    lines.append(statementTitleWords().join(QLatin1Char(' ')));
    lines += drawWrapped(painter, statement.adjusted(0, 70, 0, 0), proseWords(statementWords), 32);
    if (drawn)
        *drawn = lines;
    return image;
}

// A dialog-like screen: a menu bar, a question, two buttons (one white on blue) and
// a status line, with much empty space.
inline QImage sparseScreen(QSize size = QSize(1600, 1000))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0xec, 0xec, 0xec));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(fixtureFont(20));
    painter.setPen(QColor(0x30, 0x30, 0x30));
    painter.drawText(30, 34, QStringLiteral("File"));
    painter.drawText(110, 34, QStringLiteral("Edit"));
    painter.drawText(190, 34, QStringLiteral("View"));

    const QRect dialog(size.width() / 2 - 330, size.height() / 2 - 140, 660, 280);
    painter.fillRect(dialog, Qt::white);
    painter.setFont(fixtureFont(24, false, true));
    painter.drawText(dialog.left() + 40, dialog.top() + 70, QStringLiteral("Save changes before closing?"));

    painter.setFont(fixtureFont(22));
    const QRect cancel(dialog.right() - 330, dialog.bottom() - 90, 140, 50);
    painter.setBrush(QColor(0xe0, 0xe0, 0xe0));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(cancel, 8, 8);
    painter.setPen(QColor(0x20, 0x20, 0x20));
    painter.drawText(cancel, Qt::AlignCenter, QStringLiteral("Cancel"));
    const QRect save(dialog.right() - 170, dialog.bottom() - 90, 140, 50);
    painter.setBrush(QColor(0x1a, 0x73, 0xe8));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(save, 8, 8);
    painter.setPen(Qt::white);
    painter.drawText(save, Qt::AlignCenter, QStringLiteral("Save"));

    painter.setFont(fixtureFont(18));
    painter.setPen(QColor(0x50, 0x50, 0x50));
    painter.drawText(30, size.height() - 20, QStringLiteral("Ready"));
    return image;
}

// A page whose first row touches its top edge, as an application's menu bar, tool bar
// or tab strip touches the bottom of its window's title bar: the row's words, then
// the page's lines below it.
struct TopRowPage {
    const char *name;
    QStringList rowWords;
    QStringList lines;
    QImage (*draw)(bool dark);
};

inline const QStringList &topRowPageLines()
{
    static const QStringList lines = {
        QStringLiteral("Bring the printed drafts to the second meeting."),
        QStringLiteral("Ask the printer for a quote on three hundred copies."),
        QStringLiteral("Send the final list of speakers before Friday."),
        QStringLiteral("Book the small hall for the evening rehearsal."),
    };
    return lines;
}

// The page's lines below its top row, which is `rowHeight` pixels tall.
inline void drawTopRowPageLines(QPainter &painter, int rowHeight, bool dark)
{
    painter.setPen(dark ? QColor(0xd4d4d4) : QColor(0x1f2328));
    painter.setFont(fixtureFont(15));
    for (int i = 0; i < topRowPageLines().size(); ++i)
        painter.drawText(12, rowHeight + 34 + i * 32, topRowPageLines().at(i));
}

inline const std::vector<TopRowPage> &topRowPages()
{
    static const std::vector<TopRowPage> pages = {
        // Command buttons from the page's very top, parted by their borders, and a file
        // name beside them; a rule under the row.
        {"bordered buttons", {"Quit", "Save", "Load", "notes.txt"}, topRowPageLines(),
         [](bool dark) {
             QImage page(760, 200, QImage::Format_RGB32);
             const QColor ink = dark ? QColor(0xe0e0e0) : QColor(0x111111);
             page.fill(dark ? QColor(0x1e1e1e) : Qt::white);
             QPainter painter(&page);
             painter.setPen(ink);
             painter.setFont(fixtureFont(16));
             const int rowHeight = 24;
             int x = 0;
             for (const char *label : {"Quit", "Save", "Load"}) {
                 const QRect button(x, 0, painter.fontMetrics().horizontalAdvance(QString::fromLatin1(label)) + 10,
                                    rowHeight);
                 painter.drawText(button, Qt::AlignCenter, QString::fromLatin1(label));
                 painter.drawLine(button.right() + 1, 0, button.right() + 1, rowHeight);
                 x = button.right() + 2;
             }
             painter.drawText(QRect(x + 2, 0, 200, rowHeight), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("notes.txt"));
             painter.drawLine(0, rowHeight, page.width(), rowHeight);
             drawTopRowPageLines(painter, rowHeight, dark);
             return page;
         }},
        // A menu bar whose words stand a few pixels below the page's top.
        {"menu bar", {"File", "Edit", "View", "Help"}, topRowPageLines(),
         [](bool dark) {
             QImage page(760, 200, QImage::Format_RGB32);
             page.fill(dark ? QColor(0x1e1e1e) : Qt::white);
             QPainter painter(&page);
             painter.fillRect(QRect(0, 0, page.width(), 24), dark ? QColor(0x333333) : QColor(0xf0f0f0));
             painter.setPen(dark ? QColor(0xe6e6e6) : QColor(0x202020));
             painter.setFont(fixtureFont(14));
             int x = 8;
             for (const char *label : {"File", "Edit", "View", "Help"}) {
                 painter.drawText(QRect(x, 1, 80, 22), Qt::AlignLeft | Qt::AlignVCenter, QString::fromLatin1(label));
                 x += painter.fontMetrics().horizontalAdvance(QString::fromLatin1(label)) + 22;
             }
             drawTopRowPageLines(painter, 24, dark);
             return page;
         }},
        // Tabs whose frames start at the page's top, the first one selected.
        {"tab strip", {"notes.txt", "todo.md", "README"}, topRowPageLines(),
         [](bool dark) {
             QImage page(760, 200, QImage::Format_RGB32);
             const QColor strip = dark ? QColor(0x252525) : QColor(0xdadada);
             page.fill(dark ? QColor(0x1e1e1e) : Qt::white);
             QPainter painter(&page);
             painter.fillRect(QRect(0, 0, page.width(), 28), strip);
             painter.setFont(fixtureFont(13));
             int x = 0;
             bool first = true;
             for (const char *label : {"notes.txt", "todo.md", "README"}) {
                 const QRect tab(x, 0, painter.fontMetrics().horizontalAdvance(QString::fromLatin1(label)) + 36, 28);
                 painter.fillRect(tab, first ? (dark ? QColor(0x1e1e1e) : QColor(Qt::white)) : strip);
                 painter.setPen(dark ? QColor(0x555555) : QColor(0x9a9a9a));
                 painter.drawRect(tab.adjusted(0, 0, 0, first ? 0 : -1));
                 painter.setPen(dark ? QColor(0xe6e6e6) : QColor(0x202020));
                 painter.drawText(tab, Qt::AlignCenter, QString::fromLatin1(label));
                 x = tab.right() + 1;
                 first = false;
             }
             drawTopRowPageLines(painter, 28, dark);
             return page;
         }},
    };
    return pages;
}

// Command buttons from the page's very top and left edge, parted by their borders, the
// first one's left border too, so that in a window it stands against the window's
// frame; a file name beside them and a rule under the row; the page's lines below.
inline const TopRowPage &boxedButtonsPage()
{
    static const TopRowPage page{"boxed buttons", {"Quit", "Save", "Load", "notes.txt"}, topRowPageLines(), [](bool dark) {
        QImage image(760, 200, QImage::Format_RGB32);
        image.fill(dark ? QColor(0x1e1e1e) : Qt::white);
        QPainter painter(&image);
        painter.setPen(dark ? QColor(0xe0e0e0) : QColor(0x111111));
        painter.setFont(fixtureFont(16));
        painter.drawLine(0, 0, 0, 24);
        int x = 1;
        for (const char *label : {"Quit", "Save", "Load"}) {
            const QRect button(x, 0, painter.fontMetrics().horizontalAdvance(QString::fromLatin1(label)) + 10, 24);
            painter.drawText(button, Qt::AlignCenter, QString::fromLatin1(label));
            painter.drawLine(button.right() + 1, 0, button.right() + 1, 24);
            x = button.right() + 2;
        }
        painter.drawText(QRect(x + 2, 0, 200, 24), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("notes.txt"));
        painter.drawLine(0, 24, image.width(), 24);
        drawTopRowPageLines(painter, 24, dark);
        return image;
    }};
    return page;
}

// The cells of tablePage(): each cell's words and the part of its row they are drawn
// in (from the cell's left edge to its text's end, the row's whole height).
struct TableCell {
    QString text;
    QRect area;
    bool header = false;
};

inline const std::vector<TableCell> &tablePageCells()
{
    static const std::vector<TableCell> cells = [] {
        const int columns[] = {12, 70, 420};
        const QStringList headers = {QStringLiteral("No"), QStringLiteral("Item"), QStringLiteral("Status")};
        const QStringList rows[] = {
            {"1", "Printer paper", "Open"}, {"2", "Toner cartridge", "Closed"}, {"3", "Stapler refill", "Open"},
            {"4", "Label tape", "Waiting"}, {"5", "Desk lamp", "Returned"},
        };
        std::vector<TableCell> all;
        const QFontMetrics headerMetrics(fixtureFont(14, false, true));
        for (int column = 0; column < 3; ++column)
            all.push_back({headers.at(column),
                           QRect(columns[column], 0, headerMetrics.horizontalAdvance(headers.at(column)), 26), true});
        const QFontMetrics metrics(fixtureFont(15));
        int top = 26;
        for (const QStringList &row : rows) {
            for (int column = 0; column < 3; ++column)
                all.push_back({row.at(column), QRect(columns[column], top, metrics.horizontalAdvance(row.at(column)), 30)});
            top += 30;
        }
        return all;
    }();
    return cells;
}

// A table whose header row (on a grey ground) starts right at the page's top, as in
// most applications the first row lies right under the window's title bar; its words
// stand a few pixels below the page's top.
inline const TopRowPage &tablePage()
{
    static const TopRowPage page = {
        "table",
        {"No", "Item", "Status"},
        {QStringLiteral("1 Printer paper Open"), QStringLiteral("2 Toner cartridge Closed"),
         QStringLiteral("3 Stapler refill Open"), QStringLiteral("4 Label tape Waiting"),
         QStringLiteral("5 Desk lamp Returned")},
        [](bool dark) {
            QImage image(640, 210, QImage::Format_RGB32);
            const QColor ink = dark ? QColor(0xe0e0e0) : QColor(0x1f2328);
            const QColor rule = dark ? QColor(0x3c3c3c) : QColor(0xd0d7de);
            image.fill(dark ? QColor(0x1e1e1e) : Qt::white);
            QPainter painter(&image);
            painter.fillRect(QRect(0, 0, image.width(), 26), dark ? QColor(0x2d2d2d) : QColor(0xeef0f2));
            for (const TableCell &cell : tablePageCells()) {
                if (!cell.header && cell.area.left() < 20) {
                    painter.setPen(rule);
                    painter.drawLine(0, cell.area.top(), image.width(), cell.area.top());
                }
                painter.setPen(ink);
                painter.setFont(cell.header ? fixtureFont(14, false, true) : fixtureFont(15));
                painter.drawText(QRect(cell.area.left(), cell.area.top(), 300, cell.area.height()),
                                 Qt::AlignLeft | Qt::AlignVCenter, cell.text);
            }
            return image;
        }};
    return page;
}

// An inventory: a header and eight rows in three columns of short cells set wide
// apart, which a page alone reads column by column. Each cell's words and where they
// are drawn on inventoryTablePage().
inline const std::vector<TableCell> &inventoryTableCells()
{
    static const std::vector<TableCell> cells = [] {
        const int columns[] = {16, 240, 400};
        const char *rows[][3] = {
            {"Item name", "Quantity", "Shelf place"}, {"Copper wire", "120", "Top left"}, {"Brass screws", "800", "Back row"},
            {"Steel nails", "950", "Lower bin"},      {"Cable ties", "300", "Front"},     {"Wood glue", "14", "Middle"},
            {"Sandpaper", "60", "Corner"},            {"Paint brush", "25", "Upper bin"}, {"Masking tape", "40", "Door side"},
        };
        const QFontMetrics metrics(fixtureFont(15));
        std::vector<TableCell> all;
        for (int row = 0; row < 9; ++row) {
            for (int column = 0; column < 3; ++column) {
                const QString text = QString::fromLatin1(rows[row][column]);
                all.push_back({text, QRect(columns[column], 12 + row * 30, metrics.horizontalAdvance(text), 30), row == 0});
            }
        }
        return all;
    }();
    return cells;
}

// The cells of inventoryTableCells() as a page alone reads them: column by column.
inline QStringList inventoryTableByColumns()
{
    QStringList words;
    for (int column = 0; column < 3; ++column) {
        for (size_t cell = size_t(column); cell < inventoryTableCells().size(); cell += 3)
            words.append(inventoryTableCells()[cell].text);
    }
    return words;
}

inline QImage inventoryTablePage(bool dark = false)
{
    QImage image(560, 300, QImage::Format_RGB32);
    image.fill(dark ? QColor(0x1e1e1e) : Qt::white);
    QPainter painter(&image);
    painter.setPen(dark ? QColor(0xe0e0e0) : QColor(0x1f2328));
    painter.setFont(fixtureFont(15));
    for (const TableCell &cell : inventoryTableCells())
        painter.drawText(QRect(cell.area.left(), cell.area.top(), 300, cell.area.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         cell.text);
    return image;
}

// What a panel shows at the screen's top right without reserving room for it: tray
// icons (an application's letter on a tile, a ring, a speaker) and a clock, light on
// the desktop's `ground`, at `scale` pixels per unit. The clock's words first.
inline const QString &panelClockText()
{
    static const QString text = QStringLiteral("Wed 10:42");
    return text;
}

inline QImage panelIconsImage(QColor ground, double scale = 1)
{
    QImage image(QSize(200, 24) * scale, QImage::Format_RGB32);
    image.fill(ground);
    QPainter painter(&image);
    painter.scale(scale, scale);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x3b82f6));
    painter.drawRoundedRect(QRectF(4, 4, 16, 16), 3, 3);
    painter.setPen(Qt::white);
    QFont letter(QStringLiteral("DejaVu Sans"));
    letter.setPixelSize(12);
    letter.setBold(true);
    painter.setFont(letter);
    painter.drawText(QRectF(4, 4, 16, 16), Qt::AlignCenter, QStringLiteral("a"));
    painter.setPen(QPen(QColor(0xe8590c), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(30, 5, 14, 14));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xdddddd));
    painter.drawPolygon(QPolygonF({QPointF(54, 9), QPointF(58, 9), QPointF(64, 4), QPointF(64, 20), QPointF(58, 15),
                                   QPointF(54, 15)}));
    painter.setPen(QColor(0xf0f0f0));
    painter.setFont(fixtureFont(14));
    painter.drawText(QRectF(80, 0, 116, 24), Qt::AlignRight | Qt::AlignVCenter, panelClockText());
    return image;
}

// A tooltip, a window the window manager does not list, as toolkits draw one: dark
// words on a pale yellow ground inside a thin border, at `scale` pixels per unit.
inline const QString &tooltipText()
{
    static const QString text = QStringLiteral("Tooltip says hello");
    return text;
}

inline QImage tooltipImage(double scale = 1)
{
    QImage image(QSize(160, 28) * scale, QImage::Format_RGB32);
    image.fill(QColor(0xffffe1));
    QPainter painter(&image);
    painter.scale(scale, scale);
    painter.setPen(QColor(0x202020));
    painter.drawRect(QRectF(0, 0, 160, 28).adjusted(0.5, 0.5, -0.5, -0.5));
    painter.setFont(fixtureFont(13));
    painter.drawText(QRectF(0, 0, 160, 28), Qt::AlignCenter, tooltipText());
    return image;
}

// A toolkit's tooltip of one line, 192 × 27, as it stands over a desktop's windows:
// `text` in DejaVu Sans of `pixelSize` pixels, black on a pale yellow ground inside a
// thin black frame, from a few pixels inside its left edge.
inline QImage tooltipImage(const QString &text, int pixelSize)
{
    QImage image(192, 27, QImage::Format_RGB32);
    image.fill(QColor(0xffffe1));
    QPainter painter(&image);
    painter.setPen(Qt::black);
    painter.drawRect(0, 0, 191, 26);
    painter.setFont(fixtureFont(pixelSize));
    painter.drawText(6, pixelSize + 6, text);
    return image;
}

// How a toolkit draws a popup's shadow in the see-through margin around it under a
// compositor: black, `strength` (0 … 1) of the light taken right next to the box and
// less and less further out, none `reach` pixels away; the box it falls from lies
// `offset` from the popup's box (shadows fall downwards).
struct MarginShadow {
    int reach = 16;
    double strength = 0.3;
    QPoint offset = QPoint(0, 2);
};

// `box` (a popup as drawn) inside a see-through margin `margin` pixels wide all round,
// the shadow drawn there, as the popup's window holds it (premultiplied alpha).
inline QImage shadowedPopupImage(const QImage &box, int margin, const MarginShadow &shadow)
{
    QImage popup(box.size() + QSize(2 * margin, 2 * margin), QImage::Format_ARGB32_Premultiplied);
    popup.fill(Qt::transparent);
    const QRect falling(QPoint(margin, margin) + shadow.offset, box.size());
    for (int y = 0; y < popup.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(popup.scanLine(y));
        for (int x = 0; x < popup.width(); ++x) {
            const int dx = std::max({falling.left() - x, 0, x - falling.right()});
            const int dy = std::max({falling.top() - y, 0, y - falling.bottom()});
            const double fading = std::max(0.0, 1.0 - std::hypot(dx, dy) / shadow.reach);
            row[x] = qRgba(0, 0, 0, int(std::lround(shadow.strength * fading * fading * 255)));
        }
    }
    QPainter(&popup).drawImage(margin, margin, box);
    return popup;
}

// How a compositor draws a window's shadow on the screen around it, whatever the
// window names: the window's box shifted by `offset` and blurred (a Gaussian of
// `deviation` pixels), black at `opacity`; none of it shows where the window is. The
// defaults give what picom draws by its own (a shadow radius of 12 and offsets of
// -15): the shadow reaches 20 pixels out on the right and below, 15 on the left and
// above, where it is weaker.
struct CompositorShadow {
    double deviation = 6;
    QPoint offset = QPoint(3, 3);
    double opacity = 0.75;
};

// `screen` with the compositor's shadow of the window at `window` drawn on it.
inline void drawCompositorShadow(QImage &screen, const QRect &window, const CompositorShadow &shadow = {})
{
    const QRect falls = window.translated(shadow.offset);
    const double spread = shadow.deviation * std::sqrt(2.0);
    // How much of a pixel's width or height the blurred box covers at `at`.
    const auto cover = [&](int at, int first, int last) {
        return 0.5 * (std::erf((last + 0.5 - at) / spread) - std::erf((first - 0.5 - at) / spread));
    };
    const int reach = int(std::ceil(4 * shadow.deviation));
    const QRect around = falls.adjusted(-reach, -reach, reach, reach) & screen.rect();
    for (int y = around.top(); y <= around.bottom(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(screen.scanLine(y));
        const double down = cover(y, falls.top(), falls.bottom());
        for (int x = around.left(); x <= around.right(); ++x) {
            if (window.contains(x, y))
                continue;
            const double kept = 1 - shadow.opacity * down * cover(x, falls.left(), falls.right());
            const QRgb pixel = row[x];
            row[x] = qRgb(int(std::lround(qRed(pixel) * kept)), int(std::lround(qGreen(pixel) * kept)),
                          int(std::lround(qBlue(pixel) * kept)));
        }
    }
}

// A popup at `box` on a screen of `size` pixels, inside a see-through margin `margin`
// pixels wide, as the window system tells of it: what shows of its box, the box, and
// what shows of its margin, on the screen and not `covered` by a window above.
inline WindowTitleBar popupWithMargin(QSize size, const QRect &box, int margin, const QRect &covered = {})
{
    const auto normalised = [size](const QRect &rect) {
        return QRectF(double(rect.x()) / size.width(), double(rect.y()) / size.height(),
                      double(rect.width()) / size.width(), double(rect.height()) / size.height());
    };
    const QRect screen(QPoint(), size);
    WindowTitleBar popup{{}, {normalised(box & screen)}, true, true};
    popup.box = normalised(box);
    const QRegion shows = QRegion(box.adjusted(-margin, -margin, margin, margin) & screen)
                              .subtracted(QRegion(box))
                              .subtracted(QRegion(covered));
    for (const QRect &part : shows)
        popup.throughMargin.push_back(normalised(part));
    return popup;
}

// A tooltip of one line drawn tight around its words, as some toolkits draw one: dark
// words on a pale yellow ground inside a grey line one unit wide, `room` units between
// the line and the words' ink on every side, at `scale` pixels per unit. A letter's
// stem there (I, l, d, a bracket) stands over most of the tooltip's height, a few
// pixels from its side.
inline QImage tightTooltipImage(const QString &text, double scale = 1, int room = 2)
{
    const QFont font = fixtureFont(13);
    const QRect ink = QFontMetrics(font).tightBoundingRect(text);
    const QSizeF size = QSizeF(ink.size() + QSize(2 * (room + 1), 2 * (room + 1))) * scale;
    QImage image(QSize(int(std::ceil(size.width())), int(std::ceil(size.height()))), QImage::Format_RGB32);
    image.fill(QColor(0xffffdc));
    QPainter painter(&image);
    painter.scale(scale, scale);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(0x767676));
    painter.drawRect(QRectF(QPointF(0, 0), size / scale).adjusted(0.5, 0.5, -0.5, -0.5));
    painter.setPen(QColor(0x1f1f1f));
    painter.setFont(font);
    painter.drawText(QPointF(room + 1 - ink.left(), room + 1 - ink.top()), text);
    return image;
}

// A menu or label that a toolkit shows over other windows, framed as toolkits frame
// them: a solid line, a relief of one light and one dark line, a raised frame of two
// such lines, or a solid line with rounded corners.
enum class PopupFrame { Solid, Relief, Raised, Rounded };

// The items such a menu shows, top first; a popup shows the first few of them.
inline const QStringList &menuItems()
{
    static const QStringList items = {
        QStringLiteral("Open File"),    QStringLiteral("Save Copy"),     QStringLiteral("Print Page"),
        QStringLiteral("Close Window"), QStringLiteral("Export Notes"),  QStringLiteral("Rename Folder"),
        QStringLiteral("Share Link"),   QStringLiteral("Show Details"),
    };
    return items;
}

// A popup of the first `lines` menu items, one under the other, dark words on a grey
// ground or on a pale one inside `frame`, at `scale` pixels per unit. As toolkits draw
// them, the frame lies close around the words: a few pixels above the first and below
// the last, and as little as a few pixels beside them.
inline QImage framedPopupImage(PopupFrame frame, bool pale, int lines, double scale = 1)
{
    const int itemHeight = 21;
    const QSize size(140, 4 + lines * itemHeight);
    QImage image(size * scale, QImage::Format_RGB32);
    const QColor ground = pale ? QColor(0xffffff) : QColor(0xd9d9d9);
    image.fill(ground);
    QPainter painter(&image);
    painter.scale(scale, scale);
    const QRectF outer = QRectF(QPointF(0, 0), size).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor light = pale ? QColor(0xf0f0f0) : QColor(0xffffff);
    const QColor dark = QColor(0x6e6e6e);
    const auto relief = [&](const QRectF &box, const QColor &topLeft, const QColor &bottomRight) {
        painter.setPen(topLeft);
        painter.drawLine(box.topLeft(), box.topRight());
        painter.drawLine(box.topLeft(), box.bottomLeft());
        painter.setPen(bottomRight);
        painter.drawLine(box.bottomLeft(), box.bottomRight());
        painter.drawLine(box.topRight(), box.bottomRight());
    };
    int textLeft = 6;
    switch (frame) {
    case PopupFrame::Solid:
        painter.setPen(QColor(0x8a8a8a));
        painter.drawRect(outer);
        textLeft = 27;
        break;
    case PopupFrame::Relief:
        relief(outer, light, dark);
        break;
    case PopupFrame::Raised:
        relief(outer, QColor(0xe3e3e3), QColor(0x404040));
        relief(outer.adjusted(1, 1, -1, -1), light, QColor(0xa0a0a0));
        textLeft = 20;
        break;
    case PopupFrame::Rounded:
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QColor(0x8a8a8a));
        painter.drawRoundedRect(outer, 5, 5);
        textLeft = 10;
        break;
    }
    painter.setPen(QColor(0x1f1f1f));
    painter.setFont(fixtureFont(13));
    for (int i = 0; i < lines; ++i)
        painter.drawText(QRectF(textLeft, 2 + i * itemHeight, size.width() - textLeft - 4, itemHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, menuItems().at(i % menuItems().size()));
    return image;
}

// The shortcuts of menuItems(), one each, as a menu shows them beside its items.
// (The recogniser reads "Ctrl+" in these fonts as "Ctri+" wherever it stands.)
inline const QStringList &menuShortcuts()
{
    static const QStringList shortcuts = {
        QStringLiteral("Alt+O"), QStringLiteral("Alt+S"), QStringLiteral("Shift+P"), QStringLiteral("Alt+W"),
        QStringLiteral("Alt+X"), QStringLiteral("F2"),    QStringLiteral("Shift+L"), QStringLiteral("Alt+Enter"),
    };
    return shortcuts;
}

// Each of menuItems() with its shortcut after it, `between` them.
inline QStringList menuItemsWithShortcuts(QChar between)
{
    QStringList items;
    for (qsizetype i = 0; i < menuItems().size(); ++i)
        items.append(menuItems().at(i) + between + menuShortcuts().at(i));
    return items;
}

// A menu of all eight menuItems() with their shortcuts in a column of their own, as
// toolkits draw one: dark words on a grey ground inside a solid line.
inline QImage shortcutMenuImage(double scale = 1)
{
    const int itemHeight = 24;
    const QSize size(270, 4 + int(menuItems().size()) * itemHeight);
    QImage image(size * scale, QImage::Format_RGB32);
    image.fill(QColor(0xefefef));
    QPainter painter(&image);
    painter.scale(scale, scale);
    painter.setPen(QColor(0x8a8a8a));
    painter.drawRect(QRectF(QPointF(0, 0), size).adjusted(0.5, 0.5, -0.5, -0.5));
    painter.setPen(QColor(0x1f1f1f));
    painter.setFont(fixtureFont(15));
    for (int i = 0; i < menuItems().size(); ++i) {
        const QRectF item(24, 2 + i * itemHeight, size.width() - 36, itemHeight);
        painter.drawText(item, Qt::AlignLeft | Qt::AlignVCenter, menuItems().at(i));
        painter.drawText(item.adjusted(148, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, menuShortcuts().at(i));
    }
    return image;
}

// A word drawn on a page and the pixels it covers.
struct DrawnWord {
    QString text;
    QRect box;
};

// A document's page in two columns of short lines (leftColumnLines() beside
// rightColumnLines()), dark words on white or light words on a dark ground, with a
// gutter and a right margin wide enough for a menu, and where each word lies.
struct ColumnPage {
    QImage image;
    std::vector<std::vector<DrawnWord>> lines; // the left column's lines, then the right's
    QRect gutter;                              // the empty width between the columns, all the page's height
    QRect margin;                              // the empty width right of the right column
};

inline ColumnPage columnPage(bool dark)
{
    ColumnPage page;
    page.image = QImage(1000, 340, QImage::Format_RGB32);
    page.image.fill(dark ? QColor(0x1e1e1e) : Qt::white);
    QPainter painter(&page.image);
    painter.setPen(dark ? QColor(0xdcdcdc) : QColor(0x1f2328));
    painter.setFont(fixtureFont(15));
    const QFontMetrics metrics(painter.font());
    const auto widest = [&](const QStringList &lines) {
        int width = 0;
        for (const QString &line : lines)
            width = std::max(width, metrics.horizontalAdvance(line));
        return width;
    };
    const int leftX = 40;
    const int rightX = leftX + widest(leftColumnLines()) + 220;
    const int rightEnd = rightX + widest(rightColumnLines());
    page.gutter = QRect(QPoint(leftX + widest(leftColumnLines()), 0), QPoint(rightX - 1, page.image.height() - 1));
    page.margin = QRect(QPoint(rightEnd, 0), QPoint(page.image.width() - 1, page.image.height() - 1));
    for (const auto &[x, lines] : {std::pair{leftX, leftColumnLines()}, std::pair{rightX, rightColumnLines()}}) {
        for (int i = 0; i < lines.size(); ++i) {
            const int baseline = 40 + metrics.ascent() + i * 28;
            std::vector<DrawnWord> words;
            int wordX = x;
            for (const QString &word : lines.at(i).split(QLatin1Char(' '))) {
                painter.drawText(wordX, baseline, word);
                words.push_back({word, QRect(wordX, baseline - metrics.ascent(), metrics.horizontalAdvance(word),
                                             metrics.height())});
                wordX += metrics.horizontalAdvance(word + QLatin1Char(' '));
            }
            page.lines.push_back(std::move(words));
        }
    }
    return page;
}

// The words of `page` that `hidden` leaves whole, in reading order: the left column's
// lines, then the right's.
inline QStringList wordsLeftWhole(const ColumnPage &page, const QRect &hidden)
{
    QStringList words;
    for (const auto &line : page.lines) {
        for (const DrawnWord &word : line) {
            if (!word.box.intersects(hidden))
                words.append(word.text);
        }
    }
    return words;
}

// A list of 22 short lines ("Item 1 status ready" on), dark words on white or light
// words on a dark ground, `pitch` pixels from one baseline to the next: the lines, where
// each is drawn, and where line `n` (from 1) has its baseline.
struct StatusListPage {
    QImage image;
    QStringList lines;
    std::vector<QRect> drawn;

    static int baselineOf(int n, int pitch) { return 30 + (n - 1) * pitch; }
};

inline StatusListPage statusListPage(bool dark, int pitch)
{
    constexpr int count = 22;
    StatusListPage page{QImage(560, StatusListPage::baselineOf(count + 1, pitch), QImage::Format_RGB32), {}, {}};
    page.image.fill(dark ? QColor(0x1e1e1e) : Qt::white);
    QPainter painter(&page.image);
    painter.setPen(dark ? QColor(0xdcdcdc) : QColor(0x1f2328));
    painter.setFont(fixtureFont(15));
    const QFontMetrics metrics(painter.font());
    for (int n = 1; n <= count; ++n) {
        const QString line = QStringLiteral("Item %1 status ready").arg(n);
        const int baseline = StatusListPage::baselineOf(n, pitch);
        painter.drawText(14, baseline, line);
        page.lines.append(line);
        page.drawn.emplace_back(14, baseline - metrics.ascent(), metrics.horizontalAdvance(line), metrics.height());
    }
    return page;
}

// How a window manager decorates a window: the title's place, the icon's look and
// the theme. The icon and the buttons are drawn shapes, not text.
enum class TitlePlacement { Left, Centred };
enum class WindowIcon { Document, Ring, Frame };

// Height of a title bar in the units of the painter it is drawn with (pixels of a 1x
// screen): a roomy one, and a compact one whose small title stands close above the
// window's first row, as many window managers draw it.
inline constexpr int titleBarHeight = 26;
inline constexpr int compactTitleBarHeight = 18;

struct WindowDecoration {
    TitlePlacement title = TitlePlacement::Left;
    WindowIcon icon = WindowIcon::Document;
    bool dark = false;
    bool compact = false;

    int barHeight() const { return compact ? compactTitleBarHeight : titleBarHeight; }
};

// A window's title bar across `width` at the painter's origin, as window managers draw
// one: an application icon of 16 units at the far left, the title (left beside the
// icon, or centred in the bar) and the iconify, maximise and close buttons at the far
// right. Returns the title as drawn.
inline QString drawTitleBar(QPainter &painter, double width, const QString &title, const WindowDecoration &look)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor bar = look.dark ? QColor(0x2b2b2b) : QColor(0xe4e4e4);
    const QColor ink = look.dark ? QColor(0xe6e6e6) : QColor(0x202020);
    const int height = look.barHeight();
    const double cell = look.compact ? 12 : 16;
    painter.fillRect(QRectF(0, 0, width, height), bar);
    painter.fillRect(QRectF(0, height - 1, width, 1), look.dark ? QColor(0x111111) : QColor(0xb8b8b8));

    const QRectF icon(look.compact ? 3 : 6, (height - cell) / 2.0, cell, cell);
    switch (look.icon) {
    case WindowIcon::Document:
        // A page with folded lines on a coloured tile.
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x3b82f6));
        painter.drawRoundedRect(icon, 3, 3);
        painter.setPen(QPen(Qt::white, 1.5));
        for (int i = 0; i < 3; ++i)
            painter.drawLine(QPointF(icon.left() + 4, icon.top() + 5 + 3 * i), QPointF(icon.right() - 4, icon.top() + 5 + 3 * i));
        break;
    case WindowIcon::Ring:
        painter.setPen(QPen(QColor(0xe8590c), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(icon.adjusted(1, 1, -1, -1));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xe8590c));
        painter.drawEllipse(icon.center(), 3, 3);
        break;
    case WindowIcon::Frame:
        painter.setPen(QPen(ink, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(icon.adjusted(1.5, 1.5, -1.5, -1.5));
        painter.drawLine(QPointF(icon.left() + 1.5, icon.top() + 5), QPointF(icon.right() - 1.5, icon.top() + 5));
        break;
    }

    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(look.compact ? 11 : 13);
    font.setBold(!look.compact);
    font.setHintingPreference(QFont::PreferNoHinting);
    painter.setFont(font);
    painter.setPen(ink);
    const QRectF titleArea = look.title == TitlePlacement::Left ? QRectF(icon.right() + 8, 0, width - 120, height)
                                                                : QRectF(0, 0, width, height);
    painter.drawText(titleArea, (look.title == TitlePlacement::Left ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter,
                     title);

    // Iconify, maximise, close: line drawings in 16-unit cells at the right.
    painter.setPen(QPen(ink, 1.5));
    painter.setBrush(Qt::NoBrush);
    const double top = (height - cell) / 2.0;
    const double inset = cell / 4;
    const QRectF close(width - cell - 6, top, cell, cell);
    const QRectF maximise = close.translated(-cell - 6, 0);
    const QRectF iconify = maximise.translated(-cell - 6, 0);
    painter.drawLine(QPointF(iconify.left() + inset, iconify.bottom() - inset),
                     QPointF(iconify.right() - inset, iconify.bottom() - inset));
    painter.drawRect(maximise.adjusted(inset, inset, -inset, -inset));
    painter.drawLine(close.topLeft() + QPointF(inset, inset), close.bottomRight() - QPointF(inset, inset));
    painter.drawLine(close.topRight() + QPointF(-inset, inset), close.bottomLeft() + QPointF(inset, -inset));
    painter.restore();
    return title;
}

// `page` inside a decorated window: the title bar above it and a one-pixel frame
// around both, at `scale` pixels per unit of the page.
inline QImage inDecoratedWindow(const QImage &page, const QString &title, const WindowDecoration &look, double scale = 1)
{
    const QSize size(qRound(page.width() + 2 * scale), qRound(page.height() + (look.barHeight() + 1) * scale));
    QImage window(size, QImage::Format_RGB32);
    window.fill(look.dark ? QColor(0x111111) : QColor(0xb8b8b8));
    QPainter painter(&window);
    painter.drawImage(QPointF(scale, look.barHeight() * scale), page);
    painter.translate(scale, 0);
    painter.scale(scale, scale);
    drawTitleBar(painter, page.width() / scale, title, look);
    return window;
}

// The bar of a window from inDecoratedWindow() as the window manager tells of it: the
// title, and the frame's top extent across the whole window, normalised to `window`;
// the window shows whole.
inline WindowTitleBar decoratedWindowTitleBar(const QImage &window, const QString &title, const WindowDecoration &look,
                                              double scale = 1)
{
    WindowTitleBar bar{title, {QRectF(0, 0, 1, look.barHeight() * scale / window.height())}};
    bar.windowParts = {QRectF(0, 0, 1, 1)};
    return bar;
}

// The frames a toolkit draws round a label, as an X toolkit draws them: three pixels
// of bevel in two shades of the label's ground, or one line of black.
enum class LabelFrame { Ridge, Groove, Sunken, Line };

// The two shades of a bevel round `ground`: 60 % of it, and either 90 % of it (a ground
// nearly white in green) or lighter by 40 % and at least halfway to white.
inline std::pair<QColor, QColor> bevelShades(const QColor &ground)
{
    const auto lighter = [&](int channel) { return std::max(std::min(255, channel * 14 / 10), (255 + channel) / 2); };
    const bool pale = ground.green() > 255 * 95 / 100;
    const QColor dark(ground.red() * 6 / 10, ground.green() * 6 / 10, ground.blue() * 6 / 10);
    const QColor light = pale ? QColor(ground.red() * 9 / 10, ground.green() * 9 / 10, ground.blue() * 9 / 10)
                              : QColor(lighter(ground.red()), lighter(ground.green()), lighter(ground.blue()));
    return {dark, light};
}

// A note of `lines` in black 10 point sans (13 pixels) on `ground` in `frame`, with 6
// pixels across and 4 down between the frame and the words, as a toolkit's label
// shows one.
inline QImage framedNote(const QStringList &lines, const QColor &ground, LabelFrame frame)
{
    const QFont font = fixtureFont(13);
    const QFontMetrics metrics(font);
    const int border = frame == LabelFrame::Line ? 1 : 3;
    const QSize padding(6, 4);
    int width = 0;
    for (const QString &line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    QImage note(QSize(width, int(lines.size()) * metrics.height()) + 2 * (padding + QSize(border, border)),
                QImage::Format_RGB32);
    note.fill(ground);
    QPainter painter(&note);
    // One line of the frame `inset` pixels inside the note's edge.
    const auto edge = [&](int inset, const QColor &topLeft, const QColor &bottomRight) {
        const QRect line = note.rect().adjusted(inset, inset, -inset, -inset);
        painter.fillRect(QRect(line.topLeft(), QSize(line.width(), 1)), topLeft);
        painter.fillRect(QRect(line.topLeft(), QSize(1, line.height())), topLeft);
        painter.fillRect(QRect(line.left() + 1, line.bottom(), line.width() - 1, 1), bottomRight);
        painter.fillRect(QRect(line.right(), line.top() + 1, 1, line.height() - 1), bottomRight);
    };
    const auto [dark, light] = bevelShades(ground);
    switch (frame) {
    case LabelFrame::Ridge: // raised in its outer pixel, sunken in the two inside it
        edge(0, light, dark);
        edge(1, dark, light);
        edge(2, dark, light);
        break;
    case LabelFrame::Groove:
        edge(0, dark, light);
        edge(1, light, dark);
        edge(2, light, dark);
        break;
    case LabelFrame::Sunken:
        for (int inset = 0; inset < 3; ++inset)
            edge(inset, dark, light);
        break;
    case LabelFrame::Line:
        edge(0, Qt::black, Qt::black);
        break;
    }
    painter.setPen(Qt::black);
    painter.setFont(font);
    for (int i = 0; i < lines.size(); ++i)
        painter.drawText(border + padding.width(), border + padding.height() + i * metrics.height() + metrics.ascent(),
                         lines.at(i));
    return note;
}

} // namespace scryline::test
