#pragma once

#include "ui/kit/KitAccessibility.h"

#include <QAbstractButton>
#include <QColor>
#include <QLabel>
#include <QWidget>

#include <optional>
#include <utility>

class QPainter;

namespace scryline {

// The symbols the overlays draw. Each comes from the desktop's icon theme (its
// symbolic variant, recoloured) and, where the theme lacks it, from a drawing of our
// own, so a bare system still shows every one.
enum class OverlaySymbol {
    warning,        // a triangle with an exclamation mark
    closeCircle,    // a filled circle with a cross cut out
    copy,           // two overlapping sheets
    checkmark,
    personAlert,    // a person with an exclamation badge
    laptopSlash,    // a computer struck through
    noteBadge,      // a note with a plus badge
};

// Draws `symbol` in `color`, fitted to the largest centred square of `rect`.
void paintOverlaySymbol(QPainter &painter, const QRectF &rect, OverlaySymbol symbol, const QColor &color);

// A symbol as a fixed-size widget; decoration unless given an accessible name.
class OverlaySymbolView final : public QWidget, public KitAccessible {
    Q_OBJECT

public:
    OverlaySymbolView(OverlaySymbol symbol, const QColor &color, double size, QWidget *parent = nullptr);

    OverlaySymbol symbol() const { return m_symbol; }
    QColor color() const { return m_color; }
    void setAccessibilityHidden(bool hidden) { m_hidden = hidden; }

    QSize sizeHint() const override;
    QAccessible::Role kitAccessibleRole() const override { return QAccessible::Graphic; }
    bool kitAccessibleHidden() const override { return m_hidden; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    OverlaySymbol m_symbol;
    QColor m_color;
    double m_size;
    bool m_hidden = true;
};

// Plain text drawn in one colour. It wraps within its width; with a line limit it
// first shrinks the font (down to `minimumScale` of its size) and only then cuts
// the last line with an ellipsis. Extra line spacing is added between lines. The
// text is never interpreted: markup shows as written, and directional overrides,
// embeddings and isolates are left out of what is drawn. Its accessible name is its
// text unless set otherwise.
class FittedLabel final : public QLabel, public KitAccessible {
    Q_OBJECT

public:
    explicit FittedLabel(const QString &text = {}, QWidget *parent = nullptr);

    void setText(const QString &text);
    void setColor(const QColor &color);
    QColor color() const { return m_color; }
    // 0: as many lines as the text needs.
    void setMaximumLines(int lines);
    void setMinimumScale(double scale);
    void setExtraLineSpacing(double pixels);
    void setAccessibilityHidden(bool hidden) { m_hidden = hidden; }
    // Replaces the text as the accessible name.
    void setSpokenText(const QString &text);

    // The scale the font is drawn at for the current width (1 = its full size).
    double fittedScale() const;
    // The number of lines drawn for the current width.
    int drawnLineCount() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    QAccessible::Role kitAccessibleRole() const override { return QAccessible::StaticText; }
    bool kitAccessibleHidden() const override { return m_hidden; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Fit {
        double scale = 1;
        QList<QString> lines; // the drawn lines, the last one elided when cut
        double lineHeight = 0;
        double height = 0;
    };
    Fit fit(double width) const;
    Fit computeFit(double width) const;
    void invalidate();
    double naturalWidth() const;

    // The last fit, kept because layout and painting ask for the same width
    // again and again (a long answer would otherwise be laid out on every paint).
    mutable std::optional<std::pair<double, Fit>> m_cachedFit;

    QColor m_color = Qt::white;
    int m_maximumLines = 0;
    double m_minimumScale = 1;
    double m_extraLineSpacing = 0;
    bool m_hidden = false;
    bool m_spokenSet = false;
};

// The round close button of the LeetCode overlay and the Notes reports: the
// closeCircle symbol (14 px) in a 24 × 24 square that takes clicks everywhere.
class OverlayCloseButton final : public QAbstractButton {
    Q_OBJECT

public:
    OverlayCloseButton(const QString &accessibleName, const QColor &color, QWidget *parent = nullptr);

    QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
};

// A colour with its alpha multiplied by `opacity`.
QColor withOpacity(QColor color, double opacity);

} // namespace scryline
