/*
 * Lays out and paints a long plain text piece by piece, treating all rows as equally high so that
 * pixels, row numbers and pieces convert into each other by arithmetic. The text is cut once, in
 * the constructor. After that prepareVisible() lays out what is in view before a paint, and a
 * timer drives measureSlice() to replace the remaining estimates. Both record row counts in
 * m_lines, whose running sum is rebuilt on demand. A change of font or spacing must save the
 * reader's place through invalidateLayout() while the old layouts still exist.
 */
#include "overlay/AnswerTextView.h"

#include "base/Text.h"
#include "overlay/LongLines.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace scryline {

namespace {

// Pieces kept laid out for drawing: more than a screenful.
constexpr size_t keptPieces = 12;
// Idle layout works in slices this short, so input and timers are never held up.
constexpr qint64 sliceNanoseconds = 4'000'000;
// A line of the answer counts this much beside its characters when lines are
// gathered into pieces, so that a piece of many empty lines stays small too.
constexpr qsizetype lineWeight = 32;

} // namespace

// The exact layout of one piece, with one QTextLayout per line of the answer. firstLines runs
// parallel to paragraphs and ascends from 0, which the binary searches in place() and rowAt()
// depend on. Positions are relative to the top of the piece.
struct AnswerTextView::Layout {
    std::vector<std::unique_ptr<QTextLayout>> paragraphs;
    // The first line of each paragraph within the piece.
    std::vector<int> firstLines;
    int lines = 0;
};

// The text as given serves text() and the accessible name; layout works on m_shown, and the
// offsets in pieces and rows refer to that string.
AnswerTextView::AnswerTextView(const QString &text, QWidget *parent)
    : QAbstractScrollArea(parent), m_text(text), m_shown(withoutDirectionalFormatting(text))
{
    ensureKitAccessibility();
    setAccessibleName(text);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::NoFocus);
    verticalScrollBar()->setSingleStep(20);
    cutIntoPieces();
    // A zero interval fires whenever the event loop has no events waiting, which makes the
    // measuring idle work.
    m_measuring.setInterval(0);
    connect(&m_measuring, &QTimer::timeout, this, &AnswerTextView::measureSlice);
}

AnswerTextView::~AnswerTextView() = default;

void AnswerTextView::setColor(const QColor &color)
{
    m_color = color;
    viewport()->update();
}

void AnswerTextView::setExtraLineSpacing(double pixels)
{
    // Must come before the spacing changes, because place() turns pixels into rows with the old
    // pitch.
    invalidateLayout();
    m_extraLineSpacing = std::max(0.0, pixels);
    m_firstLinesStale = true;
    viewport()->update();
}

// Gathers short lines into shared pieces and splits long ones, in text order. The newline between
// two pieces belongs to neither, while those inside a piece count in its length: "ab\n" becomes
// one piece of length 3 with two paragraphs, the second empty. An empty text still yields one
// piece with one empty line.
void AnswerTextView::cutIntoPieces()
{
    const QStringView shown(m_shown);
    Piece gathering{0, -1, 0};
    qsizetype weight = 0;
    const auto close = [&] {
        if (gathering.paragraphs > 0)
            m_pieces.push_back(gathering);
        gathering = Piece{0, -1, 0};
        weight = 0;
    };
    qsizetype start = 0;
    while (true) {
        qsizetype end = shown.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = shown.size();
        const qsizetype length = end - start;
        if (length > longLinePieceLength) {
            // The gathered lines come earlier in the text, so they must be stored before the parts
            // of this line.
            close();
            // Decided from the whole line, since a later part may begin with text of the other
            // direction and would otherwise flip.
            const bool rightToLeft = shown.sliced(start, length).isRightToLeft();
            for (qsizetype at = start; at < end;) {
                const qsizetype taken = longLinePieceEnd(shown.sliced(at, end - at), longLinePieceLength);
                m_pieces.push_back(Piece{at, taken, 1, true, rightToLeft});
                at += taken;
            }
        } else {
            // A line whose length plus the weight exceeds the limit on its own ends up alone in a
            // piece: it closes the one before it, and the next line closes its own.
            if (weight + length + lineWeight > longLinePieceLength)
                close();
            if (gathering.paragraphs == 0)
                gathering.start = start;
            gathering.length = end - gathering.start;
            ++gathering.paragraphs;
            weight += length + lineWeight;
        }
        // A text ending in a newline does not stop at that newline; one more round starts at the
        // end and adds the empty last line.
        if (end == shown.size())
            break;
        start = end + 1;
    }
    close();
    m_lines.assign(m_pieces.size(), 0);
    m_measured.assign(m_pieces.size(), false);
}

// The distance from one row to the next. It has no useful value until resetMeasurements() has read
// the font, so code that divides by it runs only after a layout.
double AnswerTextView::pitch() const
{
    return m_lineHeight + m_extraLineSpacing;
}

// Guesses from the average character width: at a width of 400 and an advance of 8, a row holds 50
// characters, so a line of 120 counts as 1 + 2 = 3 rows and an empty one as 1. The lower bounds
// avoid dividing by zero in a view without width.
int AnswerTextView::estimatedLines(const Piece &piece, double advance) const
{
    const QStringView text = QStringView(m_shown).sliced(piece.start, piece.length);
    const double perLine = std::max(1.0, double(m_width) / std::max(0.1, advance));
    int lines = 0;
    for (qsizetype start = 0; start <= text.size();) {
        qsizetype end = piece.partOfLine ? -1 : text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        lines += 1 + int(double(end - start) / perLine);
        start = end + 1;
    }
    return lines;
}

// Needs m_width to be set already, because the estimates use it, and any place worth keeping to be
// taken already, because the kept layouts are dropped here.
void AnswerTextView::resetMeasurements()
{
    m_lineHeight = QFontMetricsF(font()).lineSpacing();
    m_kept.clear();
    const double advance = QFontMetricsF(font()).averageCharWidth();
    for (size_t i = 0; i < m_pieces.size(); ++i)
        m_lines[i] = estimatedLines(m_pieces[i], advance);
    m_measured.assign(m_pieces.size(), false);
    m_unmeasured = qsizetype(m_pieces.size());
    m_nextToMeasure = 0;
    m_firstLinesStale = true;
}

// Returns a kept layout if there is one, whatever `keep` says; otherwise lays the piece out and
// corrects its row count. The returned pointer survives reordering of m_kept, since the layout is
// held through a unique_ptr, but not its eviction or a reset.
const AnswerTextView::Layout *AnswerTextView::layOut(qsizetype index, bool keep)
{
    for (auto it = m_kept.begin(); it != m_kept.end(); ++it) {
        if (it->first == index) {
            // Most recently used last.
            std::rotate(it, it + 1, m_kept.end());
            return m_kept.back().second.get();
        }
    }
    const Piece &piece = m_pieces[size_t(index)];
    auto layout = std::make_unique<Layout>();
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(Qt::AlignLeft);
    // Pieces of whole lines leave the direction automatic, so it is found for each paragraph
    // separately.
    if (piece.partOfLine)
        option.setTextDirection(piece.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    const QFont shownFont = font();
    const double width = std::max(1, m_width);
    const QStringView text = QStringView(m_shown).sliced(piece.start, piece.length);
    qsizetype start = 0;
    for (int paragraph = 0; paragraph < piece.paragraphs; ++paragraph) {
        qsizetype end = piece.partOfLine ? text.size() : text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        auto lines = std::make_unique<QTextLayout>(text.sliced(start, end - start).toString(), shownFont);
        lines->setTextOption(option);
        // Keeps the shaped text after endLayout(), so repainting a kept piece does not shape it
        // again.
        lines->setCacheEnabled(true);
        layout->firstLines.push_back(layout->lines);
        lines->beginLayout();
        while (true) {
            QTextLine line = lines->createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            // Centred in its line box, as a single line of this font is drawn.
            line.setPosition(QPointF(0, layout->lines * pitch() + (m_lineHeight - line.height()) / 2));
            ++layout->lines;
        }
        lines->endLayout();
        // A paragraph takes at least one row even if its layout produced no line, so that later
        // paragraphs keep distinct row numbers.
        layout->lines = std::max(layout->lines, layout->firstLines.back() + 1);
        layout->paragraphs.push_back(std::move(lines));
        start = end + 1;
    }

    // A piece evicted from m_kept may be laid out again; the flag keeps it from being subtracted
    // twice.
    if (!m_measured[size_t(index)]) {
        m_measured[size_t(index)] = true;
        --m_unmeasured;
    }
    if (m_lines[size_t(index)] != layout->lines) {
        m_lines[size_t(index)] = layout->lines;
        m_firstLinesStale = true;
    }
    if (!keep)
        return nullptr;
    // Hits are moved to the back, so the front is the layout unused for longest.
    if (m_kept.size() >= keptPieces)
        m_kept.erase(m_kept.begin());
    m_kept.emplace_back(index, std::move(layout));
    return m_kept.back().second.get();
}

// Holds one entry more than there are pieces: row counts 3, 1, 4 give 0, 3, 4, 8, and the last
// entry is the total that contentHeight() asks for. The sum is rebuilt only after a count has
// changed.
qint64 AnswerTextView::firstLine(qsizetype piece) const
{
    if (m_firstLinesStale) {
        m_firstLines.resize(m_pieces.size() + 1);
        qint64 sum = 0;
        for (size_t i = 0; i < m_pieces.size(); ++i) {
            m_firstLines[i] = sum;
            sum += m_lines[i];
        }
        m_firstLines[m_pieces.size()] = sum;
        m_firstLinesStale = false;
    }
    return m_firstLines[size_t(piece)];
}

qsizetype AnswerTextView::pieceAtLine(qint64 line) const
{
    // Called for its side effect of refreshing the sums searched below.
    firstLine(0);
    // The last piece whose first line is at or before `line`.
    const auto end = m_firstLines.begin() + qsizetype(m_pieces.size());
    // The total is left out of the search, so a row past the end falls into the last piece. With
    // first rows 0, 3, 4, row 3 finds piece 1 and row 100 finds piece 2.
    const auto after = std::upper_bound(m_firstLines.begin(), end, line);
    return std::max<qsizetype>(0, (after - m_firstLines.begin()) - 1);
}

double AnswerTextView::contentHeight() const
{
    const qint64 lines = firstLine(qsizetype(m_pieces.size()));
    // No spacing follows the last row: 8 rows of 20 with a spacing of 4 make 8 × 24 − 4 = 188.
    return double(lines) * (m_lineHeight + m_extraLineSpacing) - m_extraLineSpacing;
}

bool AnswerTextView::isMeasured() const
{
    return m_width >= 0 && m_unmeasured == 0;
}

double AnswerTextView::topEdge() const
{
    const int value = verticalScrollBar()->value();
    // After restore() rounds 100.4 to 100, a bar still at 100 means 100.4; once the user moves it
    // to 101, the bar's own value counts.
    return value == m_roundedTop ? m_exactTop : double(value);
}

// Measured from the piece's own top, so corrected row counts in earlier pieces do not alter it.
AnswerTextView::Anchor AnswerTextView::anchor() const
{
    const double top = topEdge();
    const qsizetype piece = pieceAtLine(qint64(top / pitch()));
    return {piece, top - double(firstLine(piece)) * pitch()};
}

void AnswerTextView::restore(const Anchor &anchor)
{
    QScrollBar *bar = verticalScrollBar();
    const int viewHeight = viewport()->height();
    const int range = std::max(0, int(std::ceil(contentHeight())) - viewHeight);
    const double pieceHeight = double(m_lines[size_t(anchor.piece)]) * pitch();
    // A piece that turned out shorter than estimated limits the offset, so the top lands no
    // further than its end.
    const double top = double(firstLine(anchor.piece)) * pitch() + std::min(anchor.offset, pieceHeight);
    const bool wasPreparing = m_preparing;
    // Setting the range or value calls scrollContentsBy() at once, which would start another
    // layout from half-updated state. The previous flag is put back because prepareVisible() calls
    // this with it already set.
    m_preparing = true;
    bar->setPageStep(std::max(1, viewHeight));
    bar->setRange(0, range);
    // The scroll bar counts whole pixels; the rows are drawn from the exact top, so
    // that corrections above the view never move what it shows by a fraction of one.
    m_exactTop = std::clamp(top, 0.0, double(range));
    m_roundedTop = int(std::lround(m_exactTop));
    bar->setValue(m_roundedTop);
    m_preparing = wasPreparing;
}

// Records the fraction of the piece first, as a fallback, and adds the exact character only if the
// piece's layout is still kept. That character is counted from the start of the piece, not of the
// text.
AnswerTextView::Place AnswerTextView::place() const
{
    const Anchor top = anchor();
    Place found{top.piece};
    const double pieceHeight = double(m_lines[size_t(top.piece)]) * pitch();
    found.fraction = pieceHeight > 0 ? std::clamp(top.offset / pieceHeight, 0.0, 1.0) : 0.0;
    for (const auto &[index, layout] : m_kept) {
        if (index != top.piece)
            continue;
        // The kept layout is the one on screen: the piece's lines as they are drawn.
        const int line = std::clamp(int(top.offset / pitch()), 0, layout->lines - 1);
        const auto paragraph = std::upper_bound(layout->firstLines.begin(), layout->firstLines.end(), line) - 1;
        const size_t at = size_t(paragraph - layout->firstLines.begin());
        QTextLayout &lines = *layout->paragraphs[at];
        const int inParagraph = std::min(line - *paragraph, lines.lineCount() - 1);
        qsizetype start = 0;
        const Piece &piece = m_pieces[size_t(top.piece)];
        const QStringView text = QStringView(m_shown).sliced(piece.start, piece.length);
        for (size_t p = 0; p < at; ++p)
            start = text.indexOf(QLatin1Char('\n'), start) + 1;
        found.character = start + (inParagraph >= 0 ? lines.lineAt(inParagraph).textStart() : 0);
        // Stored as a share of a row, so a top edge halfway into a row stays halfway when the row
        // height changes.
        found.intoLine = std::clamp(top.offset / pitch() - line, 0.0, 1.0);
        break;
    }
    return found;
}

// Expects the new width and line height to be in place. A character heading row 3 at 40 characters
// a row is number 120; at 60 a row it is found in row 2, which becomes the top.
AnswerTextView::Anchor AnswerTextView::anchorAt(const Place &place)
{
    const qsizetype index = std::min(place.piece, qsizetype(m_pieces.size()) - 1);
    if (place.character < 0)
        return {index, place.fraction * double(m_lines[size_t(index)]) * pitch()};
    // Laid out at the new width and font, the line holding that character.
    const Layout &layout = *layOut(index, true);
    const Piece &piece = m_pieces[size_t(index)];
    const QStringView text = QStringView(m_shown).sliced(piece.start, piece.length);
    qsizetype start = 0;
    for (size_t p = 0; p < layout.paragraphs.size(); ++p) {
        const qsizetype end = piece.partOfLine ? text.size() : text.indexOf(QLatin1Char('\n'), start);
        // The last paragraph takes whatever is left, so a character beyond the text still finds a
        // row.
        if (end < 0 || place.character <= end || p + 1 == layout.paragraphs.size()) {
            const QTextLine line = layout.paragraphs[p]->lineForTextPosition(int(place.character - start));
            const int number = layout.firstLines[p] + (line.isValid() ? line.lineNumber() : 0);
            return {index, (double(number) + place.intoLine) * pitch()};
        }
        start = end + 1;
    }
    return {index, 0};
}

void AnswerTextView::invalidateLayout()
{
    // Only the first of several changes before the next layout records a place; afterwards the
    // width of -1 says that the old geometry no longer applies.
    if (m_width >= 0 && !m_place && !m_pieces.empty())
        m_place = place();
    m_width = -1;
}

void AnswerTextView::prepareVisible()
{
    if (m_preparing || m_pieces.empty())
        return;
    m_preparing = true;
    if (m_width < 0 || viewport()->width() != m_width || m_lineHeight != QFontMetricsF(font()).lineSpacing()) {
        // A new width, font or spacing: the old lines tell where the top was, not
        // where it is now.
        const std::optional<Place> kept = m_place ? m_place : m_width >= 0 ? std::optional(place()) : std::nullopt;
        m_place.reset();
        // The order matters: place() needed the old layouts, the estimates need the new width, and
        // anchorAt() needs both the width and the fresh estimates.
        m_width = viewport()->width();
        resetMeasurements();
        restore(kept ? anchorAt(*kept) : Anchor{});
    }
    // Laying out what is in view may change heights and with them what is in view;
    // a few rounds settle it.
    for (int round = 0; round < 4; ++round) {
        const Anchor top = anchor();
        const qint64 lastLine = qint64((topEdge() + viewport()->height()) / pitch());
        const qsizetype last = pieceAtLine(lastLine);
        bool changed = false;
        for (qsizetype piece = top.piece; piece <= last; ++piece) {
            // If an estimate of 5 rows turns out to be 3, the pieces below move up and another may
            // come into view, which the next round then lays out.
            const int before = m_lines[size_t(piece)];
            layOut(piece, true);
            changed = changed || before != m_lines[size_t(piece)];
        }
        restore(top);
        if (!changed)
            break;
    }
    m_preparing = false;
    if (m_unmeasured > 0 && !m_measuring.isActive())
        m_measuring.start();
}

void AnswerTextView::measureSlice()
{
    if (m_width < 0 || m_unmeasured == 0) {
        m_measuring.stop();
        return;
    }
    const Anchor top = anchor();
    QElapsedTimer slice;
    slice.start();
    while (m_unmeasured > 0 && slice.nsecsElapsed() < sliceNanoseconds) {
        // Terminates because m_unmeasured above zero means some flag is still false; the index
        // wraps round to find it.
        while (m_measured[size_t(m_nextToMeasure)])
            m_nextToMeasure = (m_nextToMeasure + 1) % qsizetype(m_pieces.size());
        // Not kept, so that measuring distant pieces does not evict the layouts on screen. The
        // time is checked between pieces, so a slice may run over by one piece.
        layOut(m_nextToMeasure, false);
    }
    m_preparing = true;
    restore(top);
    m_preparing = false;
    if (m_unmeasured == 0)
        m_measuring.stop();
}

std::optional<AnswerTextView::Row> AnswerTextView::rowAt(double y)
{
    prepareVisible();
    // Adding the spacing back makes the last row as high as the others: with 8 rows of 24, a
    // height of 191 is in row 7 and 192 is outside.
    if (m_pieces.empty() || y < 0 || y >= contentHeight() + m_extraLineSpacing)
        return std::nullopt;
    const qint64 line = qint64(y / pitch());
    const qsizetype index = pieceAtLine(line);
    const Layout &layout = *layOut(index, true);
    // Read after layOut(), which may have changed the counts; the clamp covers a piece that proved
    // shorter than its estimate.
    const int inPiece = int(std::clamp<qint64>(line - firstLine(index), 0, layout.lines - 1));
    const auto paragraph = std::upper_bound(layout.firstLines.begin(), layout.firstLines.end(), inPiece) - 1;
    const size_t at = size_t(paragraph - layout.firstLines.begin());
    const Piece &piece = m_pieces[size_t(index)];
    qsizetype start = piece.start;
    for (size_t p = 0; p < at; ++p)
        start = m_shown.indexOf(QLatin1Char('\n'), start) + 1;
    const QTextLayout &lines = *layout.paragraphs[at];
    const int row = std::min(inPiece - *paragraph, lines.lineCount() - 1);
    if (row >= 0)
        start += lines.lineAt(row).textStart();
    return Row{start, double(firstLine(index) + inPiece) * pitch()};
}

// One row is enough as a hint, because taller text scrolls.
QSize AnswerTextView::sizeHint() const
{
    return {480, int(std::ceil(QFontMetricsF(font()).lineSpacing()))};
}

void AnswerTextView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    prepareVisible();
}

void AnswerTextView::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // The lines still stand as the old font laid them out, which is what tells
        // where the reader is.
        invalidateLayout();
        viewport()->update();
    }
}

void AnswerTextView::scrollContentsBy(int, int)
{
    // While the flag is set, the move comes from restore() itself and needs only a repaint.
    if (!m_preparing)
        prepareVisible();
    viewport()->update();
}

void AnswerTextView::paintEvent(QPaintEvent *event)
{
    prepareVisible();
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(m_color);
    painter.setFont(font());

    const QRect exposed = event->rect();
    const double top = topEdge();
    const double step = pitch();
    const qint64 firstShown = std::max<qint64>(0, qint64((top + exposed.top()) / step));
    // QRect::bottom() is the last pixel inside, hence the added 1. With a top of 100.4, exposed
    // pixels 0 to 49 and a step of 24, rows 4 to 6 are drawn.
    const qint64 lastShown = qint64((top + exposed.bottom() + 1) / step);
    int painted = 0;
    for (qsizetype piece = pieceAtLine(firstShown); piece < qsizetype(m_pieces.size()); ++piece) {
        const qint64 pieceLine = firstLine(piece);
        if (pieceLine > lastShown)
            break;
        const Layout &layout = *layOut(piece, true);
        const QPointF origin(0, double(pieceLine) * step - top);
        for (size_t paragraph = 0; paragraph < layout.paragraphs.size(); ++paragraph) {
            QTextLayout &lines = *layout.paragraphs[paragraph];
            const qint64 paragraphLine = pieceLine + layout.firstLines[paragraph];
            const int count = lines.lineCount();
            // Both ends are clamped to the paragraph's rows, so a paragraph wholly above or below
            // the exposed area gets an empty range.
            const int from = int(std::clamp<qint64>(firstShown - paragraphLine, 0, count));
            const int to = int(std::clamp<qint64>(lastShown - paragraphLine + 1, 0, count));
            for (int i = from; i < to; ++i) {
                lines.lineAt(i).draw(&painter, origin);
                ++painted;
            }
        }
    }
    m_lastPaintedLines = painted;
}

} // namespace scryline
