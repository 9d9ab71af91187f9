#pragma once

#include "ui/kit/KitAccessibility.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QList>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

class QTextLayout;

namespace scryline {

// The answer of a text result or an error: plain text in one colour, wrapped to
// the view's width at word boundaries (anywhere in a word wider than the view),
// scrolled vertically. Every line is the font's line spacing high, with the extra
// spacing between lines. The text is never interpreted; each of its lines takes its
// own direction, and directional overrides, embeddings and isolates are left out,
// so that no character reorders what follows it. Its accessible name is its text.
//
// An answer may be megabytes long. The view cuts it into pieces of whole lines (a
// line longer than longLinePieceLength into pieces of its own, each starting a new
// line) and lays out only the pieces on screen before drawing them; a paint draws
// only the lines it exposes. The height of the pieces not yet laid out is
// estimated from their length, and idle time lays them out a slice at a time until
// the scroll range is exact; the line at the top of the view stays where it is
// while the estimates above it are corrected. A piece is laid out once per width.
class AnswerTextView final : public QAbstractScrollArea, public KitAccessible {
    Q_OBJECT

public:
    explicit AnswerTextView(const QString &text, QWidget *parent = nullptr);
    ~AnswerTextView() override;

    QString text() const { return m_text; }
    void setColor(const QColor &color);
    QColor color() const { return m_color; }
    void setExtraLineSpacing(double pixels);

    // The answer's height at the current width, in pixels; estimated while
    // isMeasured() is false.
    double contentHeight() const;
    // Whether every piece has been laid out at the current width.
    bool isMeasured() const;
    // The lines the last paint drew.
    int lastPaintedLineCount() const { return m_lastPaintedLines; }

    // A row of the answer as it is laid out now: where it starts in the shown text
    // (the text without directional controls) and the height of its top edge in the
    // answer (0 is the top of the first row).
    struct Row {
        qsizetype start = 0;
        double top = 0;
        bool operator==(const Row &) const = default;
    };
    // The row across height `y` of the answer (the scroll bar's value is the height
    // at the view's top edge); absent outside the answer.
    std::optional<Row> rowAt(double y);

    QSize sizeHint() const override;
    QAccessible::Role kitAccessibleRole() const override { return QAccessible::StaticText; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // Whole lines of the shown text, or a part of one long line.
    struct Piece {
        qsizetype start = 0;
        qsizetype length = 0;
        int paragraphs = 1;
        // A part of a longer line: laid out in that line's direction.
        bool partOfLine = false;
        bool rightToLeft = false;
    };
    struct Layout;
    // Where the view's top edge is: a piece and how far into it.
    struct Anchor {
        qsizetype piece = 0;
        double offset = 0;
    };
    // Where the reader is, in terms that outlive a new layout: the first character
    // of the top line and how far into that line the top edge is (in lines), or,
    // where that line is not at hand, how far into its piece (a fraction).
    struct Place {
        qsizetype piece = 0;
        qsizetype character = -1;
        double intoLine = 0;
        double fraction = 0;
    };

    void cutIntoPieces();
    double pitch() const;
    int estimatedLines(const Piece &piece, double advance) const;
    // Lays a piece out at the current width and records its exact line count; the
    // layout is kept for drawing (and returned) when `keep` is set.
    const Layout *layOut(qsizetype index, bool keep);
    void resetMeasurements();
    qint64 firstLine(qsizetype piece) const;
    qsizetype pieceAtLine(qint64 line) const;
    // The height in the answer at the view's top edge: the scroll bar's value, or the
    // exact height it was rounded from while it holds that rounding.
    double topEdge() const;
    Anchor anchor() const;
    void restore(const Anchor &anchor);
    Place place() const;
    Anchor anchorAt(const Place &place);
    // The next layout starts afresh, at the reader's place.
    void invalidateLayout();
    // Lays out the pieces in view, then keeps the top line in place and the scroll
    // range right.
    void prepareVisible();
    void measureSlice();

    QString m_text;
    QString m_shown;
    QColor m_color = Qt::white;
    double m_extraLineSpacing = 0;
    double m_lineHeight = 0;
    int m_width = -1;
    double m_exactTop = 0;
    int m_roundedTop = 0;
    // Where the reader was when the layout was last thrown away.
    std::optional<Place> m_place;

    std::vector<Piece> m_pieces;
    std::vector<int> m_lines;
    std::vector<bool> m_measured;
    qsizetype m_unmeasured = 0;
    qsizetype m_nextToMeasure = 0;
    mutable std::vector<qint64> m_firstLines;
    mutable bool m_firstLinesStale = true;

    // The pieces laid out most recently, kept for drawing; the oldest goes first.
    std::vector<std::pair<qsizetype, std::unique_ptr<Layout>>> m_kept;
    QTimer m_measuring;
    bool m_preparing = false;
    int m_lastPaintedLines = 0;
};

} // namespace scryline
