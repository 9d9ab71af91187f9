#include "capture/ScreenTextLayout.h"

#include "base/Text.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringView>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <map>
#include <optional>

namespace scryline::ScreenTextLayout {

namespace {

// Union of two rectangles by their edges. QRectF::united treats a zero-sized
// rectangle as "no rectangle" and would drop a zero-height box from a line's extent.
QRectF unite(const QRectF &a, const QRectF &b)
{
    return QRectF(QPointF(std::min(a.left(), b.left()), std::min(a.top(), b.top())),
                  QPointF(std::max(a.right(), b.right()), std::max(a.bottom(), b.bottom())));
}

template <typename Item, typename BoxOf>
QRectF unionOf(const std::vector<Item> &items, BoxOf boxOf)
{
    QRectF result = boxOf(items.front());
    for (const Item &item : items)
        result = unite(result, boxOf(item));
    return result;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    if (values.size() % 2 == 1)
        return values[middle];
    return (values[middle - 1] + values[middle]) / 2;
}

// Calls `visit` with each grapheme cluster of `text`, in order, until it returns false.
template <typename Visit>
bool allGraphemes(const QString &text, Visit visit)
{
    GraphemeBoundaries finder(text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNext(); end != -1; end = finder.toNext()) {
        if (!visit(QStringView(text).sliced(start, end - start)))
            return false;
        start = end;
    }
    return true;
}

bool isWhiteSpace(QStringView grapheme)
{
    const QList<uint> scalars = grapheme.toUcs4();
    return std::all_of(scalars.begin(), scalars.end(), [](uint scalar) { return QChar::isSpace(char32_t(scalar)); });
}

bool isStandalonePunctuation(QStringView grapheme)
{
    return grapheme.size() == 1 && QStringView(standalonePunctuation).contains(grapheme.front());
}

bool isFiniteBox(const QRectF &box)
{
    return std::isfinite(box.left()) && std::isfinite(box.top()) && std::isfinite(box.right())
        && std::isfinite(box.bottom()) && std::isfinite(box.width()) && std::isfinite(box.height());
}

// The callers guarantee finite arguments; a quotient that still overflows clamps to
// the last bin, and anything not a number falls into the first rather than becoming
// an undefined integer.
int binIndex(double x, const QRectF &content, double binWidth)
{
    const double bin = std::floor((x - content.left()) / binWidth);
    if (std::isnan(bin))
        return 0;
    return int(std::clamp(bin, 0.0, double(projectionBins - 1)));
}

double unionLength(std::vector<std::pair<double, double>> intervals)
{
    if (intervals.empty())
        return 0;
    std::stable_sort(intervals.begin(), intervals.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    double total = 0;
    auto current = intervals.front();
    for (size_t i = 1; i < intervals.size(); ++i) {
        const auto &next = intervals[i];
        if (next.first <= current.second) {
            current.second = std::max(current.second, next.second);
        } else {
            total += current.second - current.first;
            current = next;
        }
    }
    return total + (current.second - current.first);
}

int columnIndex(double x, const std::vector<double> &cuts)
{
    int index = 0;
    for (double cut : cuts) {
        if (!(cut < x))
            break;
        ++index;
    }
    return index;
}

// The part shared by the split on fragments and the split on lines, once the caller's
// minimum of rows or lines is met: cuts from the projection, then one column per cut.
template <typename Item, typename BoxOf>
std::vector<std::vector<Item>> splitByCuts(const std::vector<Item> &items, BoxOf boxOf)
{
    std::vector<QRectF> boxes;
    boxes.reserve(items.size());
    for (const Item &item : items)
        boxes.push_back(boxOf(item));
    const std::vector<double> cuts = detail::columnCuts(boxes);
    if (cuts.empty())
        return {items};
    std::vector<std::vector<Item>> columns(cuts.size() + 1);
    for (const Item &item : items)
        columns[size_t(columnIndex(boxOf(item).center().x(), cuts))].push_back(item);
    std::erase_if(columns, [](const std::vector<Item> &column) { return column.empty(); });
    if (columns.size() < 2)
        return {items};
    return columns;
}

double medianLineHeight(const std::vector<LayoutLine> &lines)
{
    std::vector<double> heights;
    for (const LayoutLine &line : lines) {
        if (line.box.height() > 0)
            heights.push_back(line.box.height());
    }
    return median(std::move(heights));
}

QString collapseWideRuns(const QString &line)
{
    static const QRegularExpression wideRun(QStringLiteral("[ ]{4,}"));
    return QString(line).replace(wideRun, QString::fromUtf16(wideGap));
}

// Trailing blanks of a line. Also those before a carriage return that ends the line:
// a lone CR still counts as a line end for "end of line" matching.
QString removeTrailingBlanks(const QString &line)
{
    static const QRegularExpression trailing(QStringLiteral("[ \\t]+(?=\\r?\\z)"));
    return QString(line).remove(trailing);
}

void appendColumns(std::vector<std::vector<LayoutLine>> &columns, std::vector<std::vector<LayoutLine>> more)
{
    columns.insert(columns.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

// Whether most of `box` lies over `parts` (which do not overlap), not its middle:
// where the parts meet in an L (a popup's corner in a bar, a higher window's corner
// over a page), what lies over both has its middle in neither. A box without area
// goes by its middle.
bool mostlyOver(const QRectF &box, const std::vector<QRectF> &parts)
{
    if (box.isEmpty())
        return std::any_of(parts.begin(), parts.end(), [&](const QRectF &part) { return part.contains(box.center()); });
    double over = 0;
    for (const QRectF &part : parts) {
        const QRectF shared = box.intersected(part);
        over += shared.width() * shared.height();
    }
    return over >= box.width() * box.height() / 2;
}

// The letters and digits of `text`, case folded.
QString lettersOf(const QString &text)
{
    QString letters;
    for (const QChar c : text) {
        if (c.isLetterOrNumber())
            letters.append(c.toCaseFolded());
    }
    return letters;
}

// Whether what was read shows letters of `title`: three of its letters and digits in
// a row (all of them, for a shorter title) stand in the title. An icon or the
// buttons beside a title read as a letter or two do not.
bool showsLettersOf(const std::vector<QString> &read, const QString &title)
{
    const QString titleLetters = lettersOf(title);
    const qsizetype run = std::min<qsizetype>(3, titleLetters.size());
    if (run == 0)
        return false;
    return std::any_of(read.begin(), read.end(), [&](const QString &text) {
        const QString letters = lettersOf(text);
        for (qsizetype start = 0; start + run <= letters.size(); ++start) {
            if (titleLetters.contains(QStringView(letters).sliced(start, run)))
                return true;
        }
        return false;
    });
}

} // namespace

namespace detail {

bool carriesContent(const QString &text)
{
    bool letterOrNumber = false;
    allGraphemes(text, [&](QStringView grapheme) {
        letterOrNumber = isLetterOrNumber(grapheme);
        return !letterOrNumber;
    });
    if (letterOrNumber)
        return true;
    return allGraphemes(text, [](QStringView grapheme) {
        return isStandalonePunctuation(grapheme) || isWhiteSpace(grapheme);
    });
}

bool sharesLine(const QRectF &a, const QRectF &b)
{
    const double overlap = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top());
    if (!(overlap > 0))
        return false;
    const double base = std::min(a.height(), b.height());
    if (!(base > 0))
        return false;
    return overlap > lineOverlapFraction * base;
}

double medianCharacterWidth(const std::vector<TextFragment> &fragments)
{
    std::vector<double> widths;
    for (const TextFragment &fragment : fragments) {
        const qsizetype characters = graphemeCount(fragment.text);
        if (characters >= 1 && fragment.box.width() > 0)
            widths.push_back(fragment.box.width() / double(characters));
    }
    return median(std::move(widths));
}

int distinctRowCount(const std::vector<TextFragment> &fragments)
{
    std::vector<QRectF> boxes;
    boxes.reserve(fragments.size());
    for (const TextFragment &fragment : fragments)
        boxes.push_back(fragment.box);
    std::stable_sort(boxes.begin(), boxes.end(), [](const QRectF &a, const QRectF &b) { return a.top() < b.top(); });
    int rows = 0;
    QRectF row;
    for (const QRectF &box : boxes) {
        if (rows == 0 || !sharesLine(row, box)) {
            ++rows;
            row = box;
        } else {
            row = unite(row, box);
        }
    }
    return rows;
}

std::vector<double> columnCuts(const std::vector<QRectF> &boxes)
{
    // Bins are indexed by position: a box without finite edges, or an extent too
    // wide to divide, has no bin to fall into.
    if (boxes.empty() || !std::all_of(boxes.begin(), boxes.end(), isFiniteBox))
        return {};
    const QRectF content = unionOf(boxes, [](const QRectF &box) { return box; });
    if (!isFiniteBox(content) || !(content.width() > 0) || !(content.height() > 0))
        return {};
    const double binWidth = content.width() / projectionBins;
    if (!std::isfinite(binWidth) || !(binWidth > 0))
        return {};

    std::vector<std::vector<std::pair<double, double>>> bins(projectionBins);
    for (const QRectF &box : boxes) {
        const int first = binIndex(box.left(), content, binWidth);
        const int last = binIndex(box.right(), content, binWidth);
        for (int bin = first; bin <= last; ++bin)
            bins[size_t(bin)].emplace_back(box.top(), box.bottom());
    }

    const double threshold = valleyCoverageCeiling * content.height();
    std::vector<std::pair<int, int>> valleys;
    int runStart = -1;
    for (int bin = 0; bin < projectionBins; ++bin) {
        const bool covered = unionLength(bins[size_t(bin)]) > threshold;
        if (covered && runStart >= 0) {
            valleys.emplace_back(runStart, bin - 1);
            runStart = -1;
        } else if (!covered && runStart < 0) {
            runStart = bin;
        }
    }
    if (runStart >= 0)
        valleys.emplace_back(runStart, projectionBins - 1);

    const int minimumWidth = int(std::ceil(projectionBins * valleyMinimumWidthFraction));
    std::vector<double> cuts;
    for (const auto &[first, last] : valleys) {
        if (first > 0 && last < projectionBins - 1 && last - first + 1 > minimumWidth)
            cuts.push_back(content.left() + binWidth * double(first + last + 1) / 2);
    }
    if (cuts.size() > size_t(maximumSplittableValleys))
        return {};
    return cuts;
}

QString marker(qsizetype omitted)
{
    return QStringLiteral("\n[\u2026 ") + QString::number(omitted) + QStringLiteral(" characters omitted \u2026]\n");
}

bool isDiscardable(char32_t scalar)
{
    return (scalar >= 0x200B && scalar <= 0x200F) || (scalar >= 0x2028 && scalar <= 0x202E)
        || (scalar >= 0x2060 && scalar <= 0x2064) || scalar == 0xFEFF || scalar <= 0x0008 || scalar == 0x000B
        || scalar == 0x000C || (scalar >= 0x000E && scalar <= 0x001F) || (scalar >= 0x007F && scalar <= 0x009F);
}

} // namespace detail

std::vector<TextFragment> accepted(const std::vector<TextFragment> &fragments)
{
    std::vector<TextFragment> kept;
    for (const TextFragment &fragment : fragments) {
        if (!(fragment.confidence >= confidenceFloor) || !isFiniteBox(fragment.box))
            continue;
        const QString text = fragment.text.trimmed();
        if (text.isEmpty() || !detail::carriesContent(text))
            continue;
        kept.push_back(TextFragment{text, fragment.confidence, fragment.box, fragment.windowTitle, fragment.layer});
    }
    return kept;
}

std::vector<LayoutLine> groupIntoLines(const std::vector<TextFragment> &fragments)
{
    // A window's title shares its line with nothing: beside it lies another window's
    // page, or the bar's own ends. The other fragments form their lines as if it were
    // not there, and each title comes in among them by its top.
    std::vector<TextFragment> sorted;
    std::vector<LayoutLine> titleLines;
    for (const TextFragment &fragment : fragments) {
        if (fragment.windowTitle)
            titleLines.push_back(LayoutLine{fragment.text, fragment.box});
        else
            sorted.push_back(fragment);
    }
    std::stable_sort(sorted.begin(), sorted.end(), [](const TextFragment &a, const TextFragment &b) {
        if (a.box.top() != b.box.top())
            return a.box.top() < b.box.top();
        return a.box.left() < b.box.left();
    });

    std::vector<LayoutLine> lines;
    std::vector<TextFragment> current;
    QRectF currentBox;
    const auto close = [&] {
        if (!current.empty())
            lines.push_back(LayoutLine{join(current), currentBox});
        current.clear();
    };
    for (const TextFragment &fragment : sorted) {
        if (!current.empty() && detail::sharesLine(currentBox, fragment.box)) {
            current.push_back(fragment);
            currentBox = unite(currentBox, fragment.box);
        } else {
            close();
            current.push_back(fragment);
            currentBox = fragment.box;
        }
    }
    close();
    if (titleLines.empty())
        return lines;
    const auto byTop = [](const LayoutLine &a, const LayoutLine &b) {
        if (a.box.top() != b.box.top())
            return a.box.top() < b.box.top();
        return a.box.left() < b.box.left();
    };
    std::stable_sort(titleLines.begin(), titleLines.end(), byTop);
    std::vector<LayoutLine> merged;
    merged.reserve(lines.size() + titleLines.size());
    std::merge(lines.begin(), lines.end(), titleLines.begin(), titleLines.end(), std::back_inserter(merged), byTop);
    return merged;
}

QString join(const std::vector<TextFragment> &fragments)
{
    if (fragments.empty())
        return {};
    std::vector<TextFragment> sorted = fragments;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TextFragment &a, const TextFragment &b) { return a.box.left() < b.box.left(); });
    const double characterWidth = detail::medianCharacterWidth(sorted);
    QString text = sorted.front().text;
    for (size_t i = 1; i < sorted.size(); ++i) {
        const double gap = sorted[i].box.left() - sorted[i - 1].box.right();
        const bool wide = characterWidth > 0 && gap > wideGapCharWidths * characterWidth;
        text += wide ? QString::fromUtf16(wideGap) : QStringLiteral(" ");
        text += sorted[i].text;
    }
    return text;
}

std::vector<std::optional<TextFragment>> placeTitleBars(std::vector<TextFragment> &fragments,
                                                        const std::vector<WindowTitleBar> &titleBars)
{
    std::vector<std::optional<TextFragment>> titles(titleBars.size());
    if (titleBars.empty())
        return titles;
    std::vector<bool> taken(fragments.size(), false);
    for (size_t bar = 0; bar < titleBars.size(); ++bar) {
        // No title can stand for what was read in the bar of a window whose name could
        // not be decoded: that stays as read.
        if (!titleBars[bar].titleReadable || titleBars[bar].popup)
            continue;
        std::optional<QRectF> where;
        std::vector<QString> read;
        for (size_t i = 0; i < fragments.size(); ++i) {
            // What was read on a popup is the popup's, wherever its box reaches.
            if (taken[i] || fragments[i].layer != 0)
                continue;
            // Most of it over the bar's visible parts: around a popup's corner in the
            // bar, a title's upper halves beside its whole last letters lie over both.
            const QRectF &box = fragments[i].box;
            if (box.isEmpty() || !mostlyOver(box, titleBars[bar].visibleParts))
                continue;
            taken[i] = true;
            where = where ? unite(*where, fragments[i].box) : fragments[i].box;
            read.push_back(fragments[i].text);
        }
        // A title is one line of plain words, whatever line breaks or tabs a window
        // put into its name.
        const QString title = titleBars[bar].title.simplified();
        // A bar that runs on past the frame's edge, or one that a higher window or a
        // popup hides somewhere down most of its height, may show only its icon or its
        // buttons, its letters elsewhere or under what hides them: the title stands
        // only where some of them were read. Where the theme puts the letters (at the
        // bar's left end, in its middle) and how its buttons look changes nothing of
        // that.
        if ((titleBars[bar].runsPastFrame || titleBars[bar].hiddenInPart) && !showsLettersOf(read, title))
            where.reset();
        if (where && !title.isEmpty())
            titles[bar] = TextFragment{title, 1.0, *where, true};
    }
    size_t remaining = 0;
    for (size_t i = 0; i < fragments.size(); ++i) {
        if (!taken[i])
            fragments[remaining++] = std::move(fragments[i]);
    }
    fragments.erase(fragments.begin() + ptrdiff_t(remaining), fragments.end());
    return titles;
}

std::vector<TextFragment> takeTitleBand(std::vector<TextFragment> &fragments)
{
    if (fragments.size() < 2)
        return {};
    // The first row, formed as the row count forms rows.
    std::vector<size_t> order(fragments.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return fragments[a].box.top() < fragments[b].box.top(); });
    std::vector<bool> inRow(fragments.size(), false);
    QRectF row = fragments[order.front()].box;
    inRow[order.front()] = true;
    size_t rowSize = 1;
    for (; rowSize < order.size() && detail::sharesLine(row, fragments[order[rowSize]].box); ++rowSize) {
        row = unite(row, fragments[order[rowSize]].box);
        inRow[order[rowSize]] = true;
    }
    if (rowSize == fragments.size())
        return {};

    // Edges, not a rectangle: a rectangle's right edge is its left plus its width, which
    // loses the right edge of an extent too wide for the precision of either.
    constexpr double infinity = std::numeric_limits<double>::infinity();
    double rowLeft = infinity, rowRight = -infinity, rowBottom = -infinity;
    double restLeft = infinity, restRight = -infinity, restTop = infinity;
    for (size_t i = 0; i < fragments.size(); ++i) {
        const QRectF &box = fragments[i].box;
        if (inRow[i]) {
            rowLeft = std::min(rowLeft, box.left());
            rowRight = std::max(rowRight, box.right());
            rowBottom = std::max(rowBottom, box.bottom());
        } else {
            restLeft = std::min(restLeft, box.left());
            restRight = std::max(restRight, box.right());
            restTop = std::min(restTop, box.top());
        }
    }
    // The row must lie wholly above, no other fragment reaching up into it, and show
    // it by its extent too. Most first rows lie within the text below, and are settled
    // without measuring it.
    const auto rowIsBand = [&] {
        if (!(rowBottom <= restTop))
            return false;
        if (rowLeft >= restLeft && rowRight <= restRight)
            return false;
        // A box edge moves by a pixel or two with the glyph that makes it: reaching
        // past takes more than half a character of the text below, measured by its
        // code units (a whole page's graphemes would cost more than the rest of the
        // layout).
        std::vector<double> widths;
        for (size_t i = 0; i < fragments.size(); ++i) {
            if (!inRow[i] && !fragments[i].text.isEmpty() && fragments[i].box.width() > 0)
                widths.push_back(fragments[i].box.width() / double(fragments[i].text.size()));
        }
        const double slack = median(std::move(widths)) / 2;
        const bool pastLeft = rowLeft < restLeft - slack;
        const bool pastRight = rowRight > restRight + slack;
        return (pastLeft && pastRight) || ((pastLeft || pastRight) && rowRight - rowLeft < restRight - restLeft);
    };
    if (!rowIsBand())
        return {};

    std::vector<TextFragment> band;
    size_t remaining = 0;
    for (size_t i = 0; i < fragments.size(); ++i) {
        if (inRow[i])
            band.push_back(std::move(fragments[i]));
        else
            fragments[remaining++] = std::move(fragments[i]);
    }
    fragments.erase(fragments.begin() + ptrdiff_t(remaining), fragments.end());
    std::stable_sort(band.begin(), band.end(),
                     [](const TextFragment &a, const TextFragment &b) { return a.box.left() < b.box.left(); });
    return band;
}

std::vector<std::vector<TextFragment>> splitFragmentsIntoColumns(const std::vector<TextFragment> &fragments)
{
    if (detail::distinctRowCount(fragments) < minimumRowsForFragmentColumnSplit)
        return {fragments};
    return splitByCuts(fragments, [](const TextFragment &fragment) { return fragment.box; });
}

std::vector<std::vector<LayoutLine>> splitIntoColumns(const std::vector<LayoutLine> &lines)
{
    if (lines.size() < size_t(minimumLinesForColumnSplit))
        return {lines};
    return splitByCuts(lines, [](const LayoutLine &line) { return line.box; });
}

QString renderBlocks(const std::vector<LayoutLine> &lines)
{
    if (lines.empty())
        return {};
    const double threshold = blockGapLineHeights * medianLineHeight(lines);
    QString text = lines.front().text;
    for (size_t i = 1; i < lines.size(); ++i) {
        const double gap = lines[i].box.top() - lines[i - 1].box.bottom();
        text += (threshold > 0 && gap > threshold) ? QStringLiteral("\n\n") : QStringLiteral("\n");
        text += lines[i].text;
    }
    return text;
}

QString collapseRepeats(const QString &text)
{
    QStringList output;
    QHash<QString, int> counts;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (line.isEmpty()) {
            output.append(line);
            continue;
        }
        if (!output.isEmpty() && output.constLast() == line)
            continue;
        int &count = counts[line];
        if (count < repeatedLineCap) {
            output.append(line);
            ++count;
        }
    }
    return output.join(QLatin1Char('\n'));
}

QString normalize(const QString &text)
{
    const QString composed = text.normalized(QString::NormalizationForm_C);
    QString kept;
    kept.reserve(composed.size());
    // Every discardable scalar lies in the Basic Multilingual Plane and outside the
    // surrogate range, so UTF-16 units can be tested one by one.
    for (QChar unit : composed) {
        if (!detail::isDiscardable(unit.unicode()))
            kept.append(unit);
    }

    QStringList lines;
    int blankRun = 0;
    for (const QString &rawLine : kept.split(QLatin1Char('\n'))) {
        QString line = rawLine;
        line.replace(QLatin1Char('\t'), QLatin1Char(' '));
        line = removeTrailingBlanks(collapseWideRuns(line));
        if (line.isEmpty()) {
            if (++blankRun > 2)
                continue;
        } else {
            blankRun = 0;
        }
        lines.append(line);
    }

    QString joined = lines.join(QLatin1Char('\n'));
    const auto isBreak = [](QChar c) { return c == QLatin1Char('\n') || c == QLatin1Char('\r'); };
    qsizetype start = 0;
    qsizetype end = joined.size();
    while (start < end && isBreak(joined.at(start)))
        ++start;
    while (end > start && isBreak(joined.at(end - 1)))
        --end;
    return joined.sliced(start, end - start);
}

ScreenTextLayoutResult truncateMiddleOut(const QString &text)
{
    const qsizetype count = graphemeCount(text);
    if (count <= maximumCharacters)
        return {text, false};

    qsizetype budget = maximumCharacters - graphemeCount(detail::marker(count - maximumCharacters));
    for (int attempt = 0; attempt < 4; ++attempt) {
        const qsizetype next = maximumCharacters - graphemeCount(detail::marker(count - budget));
        if (next == budget)
            break;
        budget = next;
    }
    budget = std::max<qsizetype>(2, budget);
    const auto head = qsizetype(double(budget) * headFraction);
    const qsizetype tail = budget - head;
    return {graphemePrefix(text, head) + detail::marker(count - budget) + graphemeSuffix(text, tail), true};
}

std::vector<std::vector<LayoutLine>> layOutAlone(std::vector<TextFragment> fragments, bool popup)
{
    std::vector<std::vector<LayoutLine>> columns;
    if (fragments.empty())
        return columns;
    const std::vector<TextFragment> band = takeTitleBand(fragments);
    if (!band.empty())
        columns.push_back(groupIntoLines(band));
    std::vector<std::vector<TextFragment>> fragmentColumns = splitFragmentsIntoColumns(fragments);
    // A popup's columns of short cells are a list of items, a menu's labels beside its
    // shortcuts: each item is read across, its shortcut on its line. Columns of a
    // popup as large as a page hold lines of running text, and stay apart.
    if (popup && fragmentColumns.size() >= 2
        && std::all_of(fragmentColumns.begin(), fragmentColumns.end(), [](const std::vector<TextFragment> &column) {
               std::vector<double> lengths;
               for (const LayoutLine &line : groupIntoLines(column))
                   lengths.push_back(double(graphemeCount(line.text)));
               return median(std::move(lengths)) < double(listCellCharacters);
           }))
        fragmentColumns = {fragments};
    if (fragmentColumns.size() < 2) {
        appendColumns(columns, splitIntoColumns(groupIntoLines(fragments)));
    } else {
        for (const auto &column : fragmentColumns)
            columns.push_back(groupIntoLines(column));
    }
    return columns;
}

namespace {

// A window that the window manager draws a bar for, and what of the screen is its.
struct FramedWindow {
    // Where its bar shows, for the order windows are read in.
    double left = 0;
    double top = 0;
    // What of the window shows, as the window manager's record tells it. Without
    // that record, a guess: across the bar and down to where its page may end at the
    // latest, the screen's bottom or the top of the bar of a window below it in the
    // stacking that shows within its width, which it would hide if it reached over
    // it.
    std::vector<QRectF> parts;
    double right = 0;
    double bottom = std::numeric_limits<double>::infinity();
    std::optional<TextFragment> title;
    std::vector<std::vector<TextFragment>> popups; // what was read on each popup over its bar or page
    std::vector<TextFragment> page;

    bool standsOver(const QPointF &point) const
    {
        if (!parts.empty())
            return std::any_of(parts.begin(), parts.end(), [&](const QRectF &part) { return part.contains(point); });
        return point.y() >= top && point.y() < bottom && point.x() >= left && point.x() <= right;
    }
    // Text that lies mostly where the window shows. Without the record, a window's
    // text lies within its sides: a line that reaches past them (the page of a window
    // below, running on beside and under it) is not its own. A box's edge moves by a
    // pixel or two with what the recogniser reads beside its letters (a button's border
    // next to the window's frame): a line that reaches past a side by no more than half
    // its height is still within it.
    bool holds(const QRectF &box) const
    {
        if (!parts.empty())
            return mostlyOver(box, parts);
        const QPointF middle = box.center();
        const double slack = box.height() / 2;
        return middle.y() >= top && middle.y() < bottom && box.left() >= left - slack && box.right() <= right + slack;
    }
    // Whether a popup's `box` stands over the window's bar (`bar`, the bounds of what
    // shows of it): over the bar's rows where nothing but popups hides the window.
    // Without the record, over the bar or hiding one of its ends, touching what shows
    // of it.
    bool hidesOfItsBar(const QRectF &box, const QRectF &bar) const
    {
        if (parts.empty())
            return box.intersects(bar.adjusted(-bar.height(), 0, bar.height(), 0));
        return std::any_of(parts.begin(), parts.end(), [&](const QRectF &part) {
            return part.intersected(QRectF(part.left(), bar.top(), part.width(), bar.height())).intersects(box);
        });
    }
    // How much of a popup's `box` stands over what shows of the window: first along
    // its top row (where a menu hangs from what opened it), then over its whole area.
    std::pair<double, double> shareOf(const QRectF &box) const
    {
        if (parts.empty())
            return {0, standsOver(box.center()) ? 1 : 0};
        double along = 0;
        double over = 0;
        for (const QRectF &part : parts) {
            const QRectF shared = box.intersected(part);
            over += shared.width() * shared.height();
            if (part.top() <= box.top() && box.top() < part.bottom())
                along += std::max(0.0, std::min(part.right(), box.right()) - std::max(part.left(), box.left()));
        }
        return {along, over};
    }
};

// Popups, the highest first: the one whose first line stands highest.
void sortByTop(std::vector<std::vector<TextFragment>> &popups)
{
    const auto top = [](const std::vector<TextFragment> &popup) {
        double highest = std::numeric_limits<double>::infinity();
        for (const TextFragment &fragment : popup)
            highest = std::min(highest, fragment.box.top());
        return highest;
    };
    std::stable_sort(popups.begin(), popups.end(), [&](const auto &a, const auto &b) { return top(a) < top(b); });
}

QRectF boundsOf(const std::vector<QRectF> &parts)
{
    return parts.empty() ? QRectF() : unionOf(parts, [](const QRectF &part) { return part; });
}

} // namespace

ScreenTextLayoutResult transcript(const std::vector<TextFragment> &fragments,
                                  const std::vector<WindowTitleBar> &titleBars)
{
    std::vector<TextFragment> kept = accepted(fragments);
    if (kept.empty())
        return {};

    // A window's title bar gives its title and nothing else, read before the window's
    // page: the bar's ends would otherwise widen the page and narrow its gutters, and
    // its title would add to the projection of the page's margin.
    std::vector<std::optional<TextFragment>> titles = placeTitleBars(kept, titleBars);
    // A window the window manager does not list (a tooltip, a menu, but as well a
    // full-screen overlay or a game), wherever it shows, was read apart from the page,
    // each popup on a layer numbered as it comes among the bars, and is laid out apart
    // too: as a page alone, right after the page of the window whose bar or page it
    // lies over, or first when it lies over no window.
    std::map<int, std::vector<TextFragment>> popups;
    const auto onPage = std::stable_partition(kept.begin(), kept.end(), [](const TextFragment &fragment) {
        return fragment.layer == 0;
    });
    for (auto fragment = onPage; fragment != kept.end(); ++fragment)
        popups[fragment->layer].push_back(std::move(*fragment));
    kept.erase(onPage, kept.end());

    // Each window holds its page: the text in its area, where no window above it in
    // the stacking holds it. Whatever stands elsewhere (a panel, a desktop's icons,
    // a window the manager does not frame) is laid out apart, as a page of its own:
    // it changes nothing of how a window's page is read.
    std::vector<FramedWindow> windows;
    std::vector<std::optional<size_t>> windowOfBar(titleBars.size());
    int popupLayer = 0;
    // Where each popup over no bar stands.
    std::map<int, QRectF> looseBoxes;
    for (size_t bar = 0; bar < titleBars.size(); ++bar) {
        const WindowTitleBar &titleBar = titleBars[bar];
        const QRectF box = boundsOf(titleBar.visibleParts);
        if (!titleBar.popup) {
            // A window whose bar higher windows hide wholly is read where what shows of
            // it begins: after the windows over its bar, its page one block.
            const QRectF place = box.isEmpty() ? boundsOf(titleBar.windowParts) : box;
            if (place.isEmpty())
                continue;
            windowOfBar[bar] = windows.size();
            FramedWindow window;
            window.left = place.left();
            window.top = place.top();
            window.parts = titleBar.windowParts;
            window.right = place.right();
            window.title = std::move(titles[bar]);
            windows.push_back(std::move(window));
            continue;
        }
        const auto found = popups.find(++popupLayer);
        if (found == popups.end() || box.isEmpty())
            continue;
        // A popup hangs from what opened it: a menu from the row it drops from, a
        // tooltip from what it tells of. One whose top row runs along what shows of a
        // window below it is that window's, whatever bars of other windows it hides on
        // its way down: its items never come between another window's title and page.
        // The highest window of equals.
        FramedWindow *hangsFrom = nullptr;
        double along = 0;
        for (auto window = windows.rbegin(); window != windows.rend(); ++window) {
            if (const double share = window->shareOf(box).first; share > along) {
                along = share;
                hangsFrom = &*window;
            }
        }
        if (hangsFrom) {
            hangsFrom->popups.push_back(std::move(found->second));
            popups.erase(found);
            continue;
        }
        // Else the window of the highest bar under the popup: the popup lies over its
        // bar, or hides one of its ends and touches what shows of it. The window
        // reaches as far as the popup does beside its bar: what the popup hides of the
        // bar is the bar's.
        bool overABar = false;
        for (size_t under = bar; under-- > 0 && !overABar;) {
            if (!windowOfBar[under])
                continue;
            FramedWindow &window = windows[*windowOfBar[under]];
            const QRectF barBox = boundsOf(titleBars[under].visibleParts);
            if (!window.hidesOfItsBar(box, barBox))
                continue;
            window.left = std::min(window.left, box.left());
            window.right = std::max(window.right, box.right());
            window.popups.push_back(std::move(found->second));
            popups.erase(found);
            overABar = true;
        }
        if (!overABar)
            looseBoxes[popupLayer] = box;
    }
    for (size_t bar = 0; bar < titleBars.size(); ++bar) {
        if (!windowOfBar[bar])
            continue;
        FramedWindow &window = windows[*windowOfBar[bar]];
        for (size_t below = 0; below < bar; ++below) {
            if (!windowOfBar[below])
                continue;
            for (const QRectF &part : titleBars[below].visibleParts) {
                if (part.top() > window.top && part.top() < window.bottom && part.left() < window.right
                    && part.right() > window.left)
                    window.bottom = part.top();
            }
        }
    }
    // A popup over no bar that stands over a window's page (a menu opened in it, a
    // tooltip over its text) is read with that window, after its page, like the
    // popups over its bar: the one along most of its top row, else under most of it,
    // the highest of equals.
    for (auto popup = popups.begin(); popup != popups.end();) {
        const auto box = looseBoxes.find(popup->first);
        FramedWindow *holder = nullptr;
        std::pair<double, double> most{0, 0};
        for (auto window = windows.rbegin(); window != windows.rend() && box != looseBoxes.end(); ++window) {
            if (const auto share = window->shareOf(box->second); share > most) {
                most = share;
                holder = &*window;
            }
        }
        if (!holder) {
            ++popup;
            continue;
        }
        holder->popups.push_back(std::move(popup->second));
        popup = popups.erase(popup);
    }

    std::vector<TextFragment> elsewhere;
    if (windows.empty()) {
        elsewhere = std::move(kept);
    } else {
        for (TextFragment &fragment : kept) {
            const auto holder = std::find_if(windows.rbegin(), windows.rend(),
                                             [&](const FramedWindow &window) { return window.holds(fragment.box); });
            (holder == windows.rend() ? elsewhere : holder->page).push_back(std::move(fragment));
        }
    }

    // What was read on a popup over no window (on the desktop) comes first, the highest
    // first.
    std::vector<std::vector<TextFragment>> loose;
    for (auto &[layer, popup] : popups)
        loose.push_back(std::move(popup));
    sortByTop(loose);
    std::vector<std::vector<LayoutLine>> columns;
    for (auto &popup : loose)
        appendColumns(columns, layOutAlone(std::move(popup), true));

    // Then each window, top first, then left first: its title, its page, then the
    // popups it holds (the highest first). A window's title and its page are one
    // block: a popup over them, wherever it stands, is a block of its own after it.
    // What stands in no window comes in bands between the windows' tops, each laid out
    // alone: what stands above every window first, what stands beside a window, from
    // its top down, after it.
    struct Part {
        double top;
        bool window;
        double left;
        std::vector<std::vector<LayoutLine>> columns;
    };
    std::vector<Part> parts;
    std::vector<double> windowTops;
    for (FramedWindow &window : windows) {
        windowTops.push_back(window.top);
        Part part{window.top, true, window.left, {}};
        if (window.title)
            part.columns.push_back({LayoutLine{window.title->text, window.title->box}});
        appendColumns(part.columns, layOutAlone(std::move(window.page)));
        sortByTop(window.popups);
        for (auto &popup : window.popups)
            appendColumns(part.columns, layOutAlone(std::move(popup), true));
        parts.push_back(std::move(part));
    }
    std::sort(windowTops.begin(), windowTops.end());
    std::vector<std::vector<TextFragment>> bands(windowTops.size() + 1);
    if (windowTops.empty()) {
        bands.front() = std::move(elsewhere);
    } else {
        for (TextFragment &fragment : elsewhere) {
            const auto band = std::upper_bound(windowTops.begin(), windowTops.end(), fragment.box.center().y());
            bands[size_t(band - windowTops.begin())].push_back(std::move(fragment));
        }
    }
    for (size_t band = 0; band < bands.size(); ++band) {
        if (!bands[band].empty())
            parts.push_back(Part{band == 0 ? -std::numeric_limits<double>::infinity() : windowTops[band - 1], false, 0,
                                 layOutAlone(std::move(bands[band]))});
    }
    std::stable_sort(parts.begin(), parts.end(), [](const Part &a, const Part &b) {
        if (a.top != b.top)
            return a.top < b.top;
        if (a.window != b.window)
            return a.window;
        return a.left < b.left;
    });
    for (Part &part : parts)
        appendColumns(columns, std::move(part.columns));

    QStringList rendered;
    for (const auto &column : columns) {
        QString columnText = renderBlocks(column);
        if (!columnText.isEmpty())
            rendered.append(std::move(columnText));
    }
    return truncateMiddleOut(normalize(collapseRepeats(rendered.join(QStringLiteral("\n\n")))));
}

} // namespace scryline::ScreenTextLayout
