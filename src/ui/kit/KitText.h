#pragma once

#include "ui/kit/KitAccessibility.h"
#include "ui/kit/ScrylineTheme.h"

#include <QFont>
#include <QTextLayout>
#include <QWidget>

#include <optional>

namespace scryline {

// A text of the kit: painted as plain text (never interpreted as markup), in a kit
// font and a colour role, on one line cut at its end or wrapped onto as many lines
// as it needs, inside the widget's contents margins. Assistive technologies read it
// as static text.
class KitText : public QWidget, public KitAccessible {
    Q_OBJECT

public:
    enum class Lines { one, wrap };

    KitText(const QString &text, const QFont &font, ScrylineTheme::Role color, Lines lines = Lines::one,
            QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    ScrylineTheme::Role colorRole() const { return m_color; }
    void setColorRole(ScrylineTheme::Role color);
    Lines lines() const { return m_lines; }
    void setLines(Lines lines);
    // Whether the shown text is cut (one line only). A cut text shows the whole of
    // it, as plain text, in a tool tip when the widget has no tool tip of its own.
    bool isElided() const;
    // The horizontal alignment of the lines; by default the leading edge.
    void setAlignment(Qt::Alignment horizontal);
    // The widest the text may be; it wraps or is cut beyond. 0: as wide as it is.
    void setMaximumTextWidth(int width);
    // The extra space between two wrapped lines, beyond the font's own line height,
    // in points; 0 by default. A text on one line has no second line to space.
    void setLineSpacing(double spacing);
    double lineSpacing() const { return m_lineSpacing; }
    // A text on one line that takes the place of another within an animation: the
    // previous text fades out while the current one fades in, `progress` running
    // from 0 (only the previous text) to 1 (only the current one, the cross-fade
    // over). Assistive technologies read the current text throughout.
    void setCrossFade(const QString &previous, double progress);
    QString crossFadePrevious() const { return m_fadeProgress < 1.0 ? m_previousText : QString(); }
    double crossFadeProgress() const { return m_fadeProgress; }
    // Kept from assistive technologies (a text another element already reads out).
    void setAccessibleHidden(bool hidden) { m_accessibleHidden = hidden; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_lines == Lines::wrap; }
    int heightForWidth(int width) const override;

    QAccessible::Role kitAccessibleRole() const override { return QAccessible::StaticText; }
    bool kitAccessibleHidden() const override { return m_accessibleHidden; }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applySizePolicy();
    Qt::Alignment wrapAlignment() const;
    Qt::Alignment oneLineAlignment() const;
    // The wrapped lines at an inner width; returns the height they take.
    double layOutLines(QTextLayout &layout, double width) const;

    QString m_text;
    ScrylineTheme::Role m_color;
    Lines m_lines;
    std::optional<Qt::Alignment> m_alignment;
    int m_maximumTextWidth = 0;
    double m_lineSpacing = 0;
    QString m_previousText;
    double m_fadeProgress = 1.0;
    bool m_accessibleHidden = false;
};

} // namespace scryline
