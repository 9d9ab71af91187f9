#pragma once

#include "ui/kit/SlidingSupport.h"

#include <QWidget>

namespace scryline {

// A choice laid out as a small map: one plain cell per value, in rows inside a
// rounded well, and one highlight on the chosen cell that slides from cell to cell
// (cross-fades under Reduce Motion). A value listed twice is highlighted at its
// first place, rows from the top, cells from the left; a selection in no row puts
// the highlight on the top-left cell. Cells are buttons (Tab, Space) named by
// `spokenName`; the grid is one container named `accessibilityName`.
class SlidingPickerGrid : public QWidget, public KitAccessible {
    Q_OBJECT
public:
    static constexpr double wellPadding = 5;

    template <typename T>
    SlidingPickerGrid(const QList<QList<T>> &rows, Binding<T> selection, QSizeF cellSize,
                      const QString &identifierPrefix, const QString &accessibilityName,
                      std::function<QString(const T &)> spokenName, double spacing = 4, double cellCornerRadius = 4,
                      QWidget *parent = nullptr)
        : SlidingPickerGrid(flatten(rows), rowShape(rows), selection, cellSize, identifierPrefix, accessibilityName,
                            spokenName, spacing, cellCornerRadius, parent)
    {
    }

    QSizeF cellSize() const { return m_cellSize; }
    double spacing() const { return m_spacing; }
    double cellCornerRadius() const { return m_cornerRadius; }
    // The well's outer size: the longest row's cells and gaps, plus 5 on each side.
    QSizeF wellSize() const;
    // A cell's top-left corner from the grid's top-left corner (inside the padding).
    QPointF cellOrigin(int row, int column) const;
    // Row and column of the highlight for the selection as it stands.
    std::pair<int, int> selectedCell() const;
    QList<KitOptionButton *> cells() const { return m_cells; }
    const SlidingHighlight *highlight() const { return m_highlight; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    QAccessible::Role kitAccessibleRole() const override { return QAccessible::Grouping; }
    QString kitAccessibleValue() const override { return m_model.selectionLabel(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    class Overlay;

    template <typename T>
    static QList<T> flatten(const QList<QList<T>> &rows)
    {
        QList<T> all;
        for (const QList<T> &row : rows)
            all << row;
        return all;
    }
    template <typename T>
    static QList<int> rowShape(const QList<QList<T>> &rows)
    {
        QList<int> lengths;
        for (const QList<T> &row : rows)
            lengths << int(row.size());
        return lengths;
    }

    template <typename T>
    SlidingPickerGrid(const QList<T> &values, const QList<int> &rowLengths, Binding<T> selection, QSizeF cellSize,
                      const QString &identifierPrefix, const QString &accessibilityName,
                      std::function<QString(const T &)> spokenName, double spacing, double cellCornerRadius,
                      QWidget *parent)
        : SlidingPickerGrid(makeKitOptionsModel(values, selection, spokenName), rowLengths, cellSize, identifierPrefix,
                            accessibilityName, spacing, cellCornerRadius, parent)
    {
    }

    SlidingPickerGrid(KitOptionsModel model, QList<int> rowLengths, QSizeF cellSize, const QString &identifierPrefix,
                      const QString &accessibilityName, double spacing, double cellCornerRadius, QWidget *parent);

    void select(int index);
    void refresh();
    QPointF highlightPosition() const;
    std::pair<int, int> placeOf(int index) const;

    KitOptionsModel m_model;
    QList<int> m_rowLengths;
    QSizeF m_cellSize;
    double m_spacing;
    double m_cornerRadius;
    QList<KitOptionButton *> m_cells;
    SlidingHighlight *m_highlight;
    Overlay *m_overlay;
    bool m_writing = false;
};

} // namespace scryline
