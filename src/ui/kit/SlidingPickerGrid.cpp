/*
 * Shows a set of options as rows of cells in a rounded well, with a highlight that moves to the
 * chosen one. The options form one flat list, and the row lengths turn an index into a row and
 * column. A click writes the choice to the model and then slides the highlight, while a change
 * reported by the model makes it jump. The grid paints the well, the cells paint their plain fill
 * over it, and an overlay on top paints the highlight and the focus ring.
 */
#include "ui/kit/SlidingPickerGrid.h"

#include "ui/kit/DesktopPreferences.h"
#include "ui/kit/KitModifiers.h"
#include "ui/kit/KitStyle.h"

#include <QApplication>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace scryline {

using Role = ScrylineTheme::Role;

// Draws the highlight over the cells; clicks go through it to the cell below.
class SlidingPickerGrid::Overlay : public SlidingHighlightLayer {
public:
    explicit Overlay(SlidingPickerGrid *grid) : SlidingHighlightLayer(grid), m_grid(grid) {}

protected:
    // The overlay starts at the grid's origin, so highlight positions and cell geometries can be
    // used here without conversion.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        const QPainterPath well = continuousRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8);
        // The same shape as the well's outline in the grid's own `paintEvent`, so a highlight in a
        // corner cell cannot stick out past the rounded edge.
        painter.setClipPath(well);
        const QSizeF cell = m_grid->cellSize();
        for (const SlidingHighlight::Layer &layer : m_grid->m_highlight->layers()) {
            const QPainterPath shape = continuousRoundedRect(
                QRectF(layer.position, cell).adjusted(0.5, 0.5, -0.5, -0.5), m_grid->cellCornerRadius());
            painter.setOpacity(layer.opacity);
            painter.fillPath(shape, kitColor(this, Role::selectFill));
            strokeCentred(painter, shape, kitColor(this, Role::accentFill));
        }
        // Without this reset the ring would take on the opacity of the last layer, which may be
        // partly faded.
        painter.setOpacity(1.0);
        // The keyboard focus ring of a cell stays visible above the highlight.
        for (KitOptionButton *button : m_grid->cells()) {
            if (button->hasFocus()) {
                paintFocusRing(painter,
                               continuousRoundedRect(QRectF(button->geometry()).adjusted(1, 1, -1, -1),
                                                     m_grid->cellCornerRadius()),
                               this);
            }
        }
    }

private:
    SlidingPickerGrid *m_grid;
};

SlidingPickerGrid::SlidingPickerGrid(KitOptionsModel model, QList<int> rowLengths, QSizeF cellSize,
                                     const QString &identifierPrefix, const QString &accessibilityName, double spacing,
                                     double cellCornerRadius, QWidget *parent)
    : QWidget(parent), m_model(std::move(model)), m_rowLengths(std::move(rowLengths)), m_cellSize(cellSize),
      m_spacing(spacing), m_cornerRadius(cellCornerRadius), m_highlight(new SlidingHighlight(this))
{
    ensureKitAccessibility();
    setAccessibleName(accessibilityName);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    scrylinePinnedToRowTop(this);
    // The cells keep a pointer to `m_model`, so they must be given the member, not the
    // constructor's parameter, which has been moved from by now.
    for (int i = 0; i < m_model.count(); ++i) {
        auto *cell = new KitOptionButton(
            &m_model, i, identifierPrefix, cellCornerRadius,
            [cellCornerRadius](QPainter &painter, const KitOptionButton *button) {
                // Every cell looks the same, chosen or not: only the highlight shows the choice.
                painter.fillPath(continuousRoundedRect(QRectF(button->rect()), cellCornerRadius),
                                 kitColor(button, Role::surfaceSegmentIdle));
            },
            this);
        const auto [row, column] = placeOf(i);
        // No layout manages the cells. They are placed once, which is enough because the cell size
        // and row lengths do not change afterwards.
        cell->setGeometry(QRectF(cellOrigin(row, column) + QPointF(wellPadding, wellPadding), cellSize).toRect());
        connect(cell, &QAbstractButton::clicked, this, [this, i] { select(i); });
        m_cells << cell;
    }
    m_overlay = new Overlay(this);
    m_overlay->setGeometry(QRect(QPoint(0, 0), sizeHint()));
    // Must stay above the cells, or their fills would hide the highlight.
    m_overlay->raise();
    m_highlight->jumpTo(highlightPosition());
    connect(m_highlight->animation(), &QVariantAnimation::valueChanged, m_overlay, qOverload<>(&QWidget::update));
    // The overlay draws the focus ring, so it has to repaint when focus moves, even though the
    // cells are the ones that gain or lose it.
    connect(qApp, &QApplication::focusChanged, m_overlay, qOverload<>(&QWidget::update));
    m_model.subscribe(this, [this] { refresh(); });
}

// Subtracts whole rows until the rest fits in one. With rows of 3 and 2, index 4 leaves 1 after
// the first row and gives row 1, column 1. Empty rows are skipped, and an index past the last cell
// gives a row equal to the number of rows.
std::pair<int, int> SlidingPickerGrid::placeOf(int index) const
{
    int row = 0;
    int remaining = index;
    while (row < m_rowLengths.size() && remaining >= m_rowLengths.at(row)) {
        remaining -= m_rowLengths.at(row);
        ++row;
    }
    return {row, remaining};
}

// Three columns and two rows of 20 by 10 cells with a spacing of 4 give 3 * 20 + 2 * 4 + 10 = 78
// by 2 * 10 + 4 + 10 = 34. The lower bound of 0 avoids a negative gap when there are no cells,
// leaving just the padding.
QSizeF SlidingPickerGrid::wellSize() const
{
    const int columns = m_rowLengths.isEmpty() ? 0 : *std::max_element(m_rowLengths.begin(), m_rowLengths.end());
    const int rows = int(m_rowLengths.size());
    return {columns * m_cellSize.width() + std::max(columns - 1, 0) * m_spacing + 2 * wellPadding,
            rows * m_cellSize.height() + std::max(rows - 1, 0) * m_spacing + 2 * wellPadding};
}

QPointF SlidingPickerGrid::cellOrigin(int row, int column) const
{
    // The padding is not included; callers add `wellPadding` themselves.
    return {column * (m_cellSize.width() + m_spacing), row * (m_cellSize.height() + m_spacing)};
}

std::pair<int, int> SlidingPickerGrid::selectedCell() const
{
    // The first place of the selection, rows from the top, cells from the left.
    for (int i = 0; i < m_model.count(); ++i) {
        if (m_model.isSelected(i))
            return placeOf(i);
    }
    return {0, 0};
}

// Reads the selection from the model, so after a choice it gives the new place only once the model
// has been written.
QPointF SlidingPickerGrid::highlightPosition() const
{
    const auto [row, column] = selectedCell();
    return cellOrigin(row, column) + QPointF(wellPadding, wellPadding);
}

QSize SlidingPickerGrid::sizeHint() const
{
    const QSizeF well = wellSize();
    return {int(std::ceil(well.width())), int(std::ceil(well.height()))};
}

void SlidingPickerGrid::select(int index)
{
    if (m_model.isSelected(index))
        return;
    const bool reduceMotion = DesktopPreferences::shared().reduceMotion();
    // If the model notifies during the write, `refresh` returns early; otherwise it would make the
    // highlight jump and there would be nothing left to slide.
    m_writing = true;
    m_model.write(index);
    m_writing = false;
    m_highlight->moveTo(highlightPosition(), ScrylineMotion::selection(reduceMotion), reduceMotion);
    m_overlay->update();
    // Sent after the write so that assistive technologies get the new value.
    QAccessibleValueChangeEvent change(this, kitAccessibleValue());
    QAccessible::updateAccessibility(&change);
}

// Handles changes made elsewhere: the highlight goes straight to its new place without sliding.
void SlidingPickerGrid::refresh()
{
    if (m_writing)
        return;
    m_highlight->jumpTo(highlightPosition());
    m_overlay->update();
}

void SlidingPickerGrid::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF well(QPointF(0, 0), wellSize());
    const QPainterPath shape = continuousRoundedRect(well.adjusted(0.5, 0.5, -0.5, -0.5), 8);
    painter.fillPath(shape, kitColor(this, Role::surfaceWindow));
    strokeCentred(painter, shape, kitColor(this, Role::surfaceInsetBorder));
}

} // namespace scryline
