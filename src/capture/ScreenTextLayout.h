#pragma once

#include "capture/ScreenText.h"
#include "model/AnalysisRecords.h"

#include <QList>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

namespace scryline {

// The transcript of one screen and whether it was cut to the length limit.
struct ScreenTextLayoutResult {
    QString text;
    bool truncated = false;

    bool operator==(const ScreenTextLayoutResult &) const = default;
};

// Turns recognised fragments into one plain-text transcript in reading order:
// acceptance, lines, columns, paragraph blocks, repeat removal, clean-up and a length
// bound that gives up the middle. Pure functions of their arguments; callable from
// any thread. Character counts are grapheme clusters throughout.
namespace ScreenTextLayout {

// A text line: its fragments joined left to right, and the union of their boxes.
struct LayoutLine {
    QString text;
    QRectF box;

    bool operator==(const LayoutLine &other) const { return text == other.text && sameRect(box, other.box); }
};

// Fragments and lines.
inline constexpr double confidenceFloor = 0.3;
inline constexpr char16_t standalonePunctuation[] = u"?.,:;()[]{}+-=/*<>%$#@&";
inline constexpr double lineOverlapFraction = 0.5;
inline constexpr double wideGapCharWidths = 1.5;
inline constexpr char16_t wideGap[] = u"   ";

// Transcript rendering.
inline constexpr double blockGapLineHeights = 1.6;
inline constexpr int repeatedLineCap = 3;
inline constexpr qsizetype maximumCharacters = 12000;
inline constexpr double headFraction = 0.6;

// Column detection.
inline constexpr int projectionBins = 200;
inline constexpr double valleyCoverageCeiling = 0.1;
inline constexpr double valleyMinimumWidthFraction = 0.04;
inline constexpr int maximumSplittableValleys = 2;
inline constexpr int minimumLinesForColumnSplit = 4;
inline constexpr int minimumRowsForFragmentColumnSplit = 8;
// A popup's columns whose lines are shorter than this, in the median, are a list of
// items read across (a menu's labels and shortcuts).
inline constexpr int listCellCharacters = 16;

// The whole pipeline, from every fragment the recogniser found (unfiltered) and the
// title bars the window manager drew on the same image, popups among them (what was
// read on the n-th popup has layer n; a popup is any window the window manager does
// not list, wherever it shows). What was read on a popup over no window (on the
// desktop) comes first, each laid out alone, the highest first. Then each window with
// a bar, top first, then left first: its title, then its page laid out alone (the
// text most of which lies over what shows of the window, its bar's `windowParts`),
// then what was read on each popup over its bar or over its page laid out alone, the
// highest first: a popup never comes between a window's title and its page, wherever
// it stands. A window whose bar does not show (higher windows hide it wholly) is
// a window all the same, without a title, placed by the top of what shows of it. A
// popup goes with the window below it along most of its top row, the one it hangs
// from; one whose top row runs along no window goes with the highest window whose
// bar it stands over, else with the window under most of it. Of a bar that runs past
// the frame or that something higher hides somewhere down most of its height, the
// title is given only where three of its letters in a row were read. Without the window's parts, its page
// is guessed: the text below its bar, across the bar's width and that of the popups
// over its ends, down to a lower window's bar showing within it, where no higher
// window holds it. The text that stands in no window comes in bands between the
// windows' tops, each laid out alone: what stands above every window before them,
// what stands beside a window from its top down after that window.
ScreenTextLayoutResult transcript(const std::vector<TextFragment> &fragments,
                                  const std::vector<WindowTitleBar> &titleBars = {});

// Accepted fragments laid out as a page alone: its first row when takeTitleBand()
// takes it, then its columns (split on fragments, else on lines), left first, each
// column's lines top first. Nothing for no fragments. A `popup` whose fragment columns
// all hold short lines (listCellCharacters) is a list of items: not split on fragments.
std::vector<std::vector<LayoutLine>> layOutAlone(std::vector<TextFragment> fragments, bool popup = false);

// Fragments confident enough, with a finite box and carrying content, in input
// order, texts trimmed.
std::vector<TextFragment> accepted(const std::vector<TextFragment> &fragments);
// Lines by vertical overlap, top line first; a window's title is a line of its own.
std::vector<LayoutLine> groupIntoLines(const std::vector<TextFragment> &fragments);
// The text of one line, left to right, wide gaps as three spaces.
QString join(const std::vector<TextFragment> &fragments);

// The window manager's title bars in their own words: the fragments most of which lie
// over a bar's visible parts (its title read with the icon and the buttons beside it
// as letters) are taken out of `fragments` (the others keep their order), and one
// fragment holding the bar's title, where the recognised ones lay, as confident as the
// window manager's own text can be, stands for them. A bar with no title only takes
// its fragments away; one where nothing was read gives no title, nor does one that
// runs past the frame, or that a higher window or a popup hides somewhere down most
// of its height, where what was read shows no three of the title's letters and
// digits in a row (its icon or buttons only, the letters beyond or hidden); one whose
// window's name could not be decoded leaves what was read in it. A popup takes nothing, and
// what was read on one (a layer other than the page's) is never taken. Returns each
// bar's title, in the bars' order; nothing for a bar that gives none.
std::vector<std::optional<TextFragment>> placeTitleBars(std::vector<TextFragment> &fragments,
                                                        const std::vector<WindowTitleBar> &titleBars);

// A bar across the top of a page (a title bar the window manager does not tell of, a
// navigation bar, a desktop's top bar), taken off before the columns are sought: the
// first row, when it lies wholly above every other fragment and reaches past the rest
// of the text on both sides, or on one side while it is narrower than that text. The
// first row of a page set in columns starts at the columns' left edge and stays. A row
// taken is removed from `fragments` (the others keep their order) and returned left to
// right. Returns nothing when no row is taken.
std::vector<TextFragment> takeTitleBand(std::vector<TextFragment> &fragments);

// Side-by-side columns, left first; one column holding the input when none split.
std::vector<std::vector<TextFragment>> splitFragmentsIntoColumns(const std::vector<TextFragment> &fragments);
std::vector<std::vector<LayoutLine>> splitIntoColumns(const std::vector<LayoutLine> &lines);

// One column's lines, with a blank line where the vertical gap is wide.
QString renderBlocks(const std::vector<LayoutLine> &lines);
// Drops a line equal to the one before it and any line already output three times.
QString collapseRepeats(const QString &text);
// NFC, invisible and control characters removed, spaces and blank lines tidied.
QString normalize(const QString &text);
// Cuts the middle out of a text longer than maximumCharacters.
ScreenTextLayoutResult truncateMiddleOut(const QString &text);

// Building blocks, exposed for their tests.
namespace detail {
bool carriesContent(const QString &text);
bool sharesLine(const QRectF &a, const QRectF &b);
double medianCharacterWidth(const std::vector<TextFragment> &fragments);
int distinctRowCount(const std::vector<TextFragment> &fragments);
std::vector<double> columnCuts(const std::vector<QRectF> &boxes);
QString marker(qsizetype omitted);
bool isDiscardable(char32_t scalar);
} // namespace detail

} // namespace ScreenTextLayout
} // namespace scryline
