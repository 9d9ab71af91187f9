#pragma once

#include "ui/kit/KitAccessibility.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QList>
#include <QTimer>

#include <memory>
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

    void cutIntoPieces();
    double pitch() const;
    int estimatedLines(const Piece &piece, double advance) const;
    // Lays a piece out at the current width and records its exact line count; the
    // layout is kept for drawing (and returned) when `keep` is set.
    const Layout *layOut(qsizetype index, bool keep);
    void resetMeasurements();
    qint64 firstLine(qsizetype piece) const;
    qsizetype pieceAtLine(qint64 line) const;
    Anchor anchor() const;
    void restore(const Anchor &anchor);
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
