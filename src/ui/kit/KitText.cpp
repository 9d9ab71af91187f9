/*
 * A text widget that shows its text either on one line, cut with an ellipsis, or wrapped at words.
 * `layOutLines` serves both `heightForWidth` and painting, so the height a layout reserves comes
 * from the same line breaks that are drawn. Setters that affect size call `updateGeometry`, while
 * those that affect only the look just repaint. The cross-fade and the tooltip for cut text belong
 * to the one-line mode.
 */
#include "ui/kit/KitText.h"

#include "ui/kit/KitStyle.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QTextDocument>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace scryline {

KitText::KitText(const QString &text, const QFont &font, ScrylineTheme::Role color, Lines lines, QWidget *parent)
    : QWidget(parent), m_text(text), m_color(color), m_lines(lines)
{
    ensureKitAccessibility();
    setFont(font);
    setAccessibleName(text);
    applySizePolicy();
}

void KitText::applySizePolicy()
{
    // A wrapped text grows with its lines: its height is not fixed to one line.
    QSizePolicy policy(QSizePolicy::Preferred, m_lines == Lines::wrap ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    // Without this flag, layouts would not ask `heightForWidth`, and a wrapped text would keep the
    // height of its size hint however narrow it became.
    policy.setHeightForWidth(m_lines == Lines::wrap);
    setSizePolicy(policy);
}

void KitText::setLines(Lines lines)
{
    if (lines == m_lines)
        return;
    m_lines = lines;
    applySizePolicy();
    updateGeometry();
    update();
}

void KitText::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    // The accessible name must follow the text, or a screen reader would keep reading the old one.
    setAccessibleName(text);
    updateGeometry();
    update();
}

void KitText::setColorRole(ScrylineTheme::Role color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void KitText::setAlignment(Qt::Alignment horizontal)
{
    // Vertical flags are dropped, since one line is always centred vertically. Once a value is
    // stored, it replaces the default taken from the layout direction.
    m_alignment = horizontal & Qt::AlignHorizontal_Mask;
    update();
}

void KitText::setMaximumTextWidth(int width)
{
    m_maximumTextWidth = std::max(0, width);
    if (m_maximumTextWidth > 0)
        setMaximumWidth(m_maximumTextWidth);
    updateGeometry();
}

void KitText::setLineSpacing(double spacing)
{
    spacing = std::max(0.0, spacing);
    if (spacing == m_lineSpacing)
        return;
    m_lineSpacing = spacing;
    updateGeometry();
    update();
}

// The caller drives the fade by calling this with rising progress; `previous` is the outgoing text
// and `m_text` the incoming one. At 0.25 the old text is painted at 0.75 opacity and the new at
// 0.25. At 1 the old text is released.
void KitText::setCrossFade(const QString &previous, double progress)
{
    progress = std::clamp(progress, 0.0, 1.0);
    if (progress >= 1.0)
        m_previousText.clear();
    else
        m_previousText = previous;
    m_fadeProgress = progress;
    update();
}

Qt::Alignment KitText::wrapAlignment() const { return m_alignment.value_or(Qt::AlignLeft); }

double KitText::layOutLines(QTextLayout &layout, double width) const
{
    // Line breaks in the text end a line, as they do in a painted paragraph.
    QString text = m_text;
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout.setText(text);
    layout.setFont(font());
    QTextOption option(wrapAlignment());
    option.setWrapMode(QTextOption::WordWrap);
    option.setTextDirection(layoutDirection());
    layout.setTextOption(option);
    const double leading = QFontMetricsF(font()).leading();
    double y = 0;
    layout.beginLayout();
    for (int index = 0;; ++index) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width has to be set before the height is read or the next line created, because it
        // decides which words this line takes.
        line.setLineWidth(width);
        if (index > 0)
            y += m_lineSpacing;
        // Each line starts on a whole pixel, so its glyphs stay crisp.
        y = std::ceil(y + leading);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

Qt::Alignment KitText::oneLineAlignment() const
{
    if (m_alignment)
        return *m_alignment;
    return layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
}

bool KitText::isElided() const
{
    if (m_lines != Lines::one)
        return false;
    const QFontMetricsF metrics(font());
    // Half a pixel of tolerance absorbs fractional advances: 100.4 in a width of 100 counts as
    // fitting, 100.6 as cut.
    return metrics.horizontalAdvance(m_text) > contentsRect().width() + 0.5;
}

QSize KitText::sizeHint() const
{
    const QFontMetricsF metrics(font());
    double width = metrics.horizontalAdvance(m_text);
    if (m_maximumTextWidth > 0)
        width = std::min<double>(width, m_maximumTextWidth);
    const QMargins margins = contentsMargins();
    // Rounding up keeps a text of 80.2 from being cut in a widget 80 wide.
    const int w = int(std::ceil(width)) + margins.left() + margins.right();
    if (m_lines == Lines::wrap)
        return {w, heightForWidth(w)};
    return {w, int(std::ceil(metrics.height())) + margins.top() + margins.bottom()};
}

QSize KitText::minimumSizeHint() const
{
    const QFontMetricsF metrics(font());
    const QMargins margins = contentsMargins();
    const int height = int(std::ceil(metrics.height())) + margins.top() + margins.bottom();
    // One line can shrink to nothing in width, because painting elides whatever does not fit.
    if (m_lines == Lines::one)
        return {0, height};
    // A wrapped text may become as narrow as its longest word.
    double widest = 0;
    for (const QString &word : m_text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        widest = std::max(widest, metrics.horizontalAdvance(word));
    if (m_maximumTextWidth > 0)
        widest = std::min<double>(widest, m_maximumTextWidth);
    return {int(std::ceil(widest)) + margins.left() + margins.right(), height};
}

int KitText::heightForWidth(int width) const
{
    const QFontMetricsF metrics(font());
    const QMargins margins = contentsMargins();
    const int vertical = margins.top() + margins.bottom();
    if (m_lines == Lines::one)
        return int(std::ceil(metrics.height())) + vertical;
    // A layout may ask at a width the text never gets (its column, when the text is
    // capped and aligned in it): the lines are those at the width it will have.
    width = std::min(width, maximumWidth());
    // At least 1 is left for the text even when the margins take up the whole width.
    const int inner = std::max(1, width - margins.left() - margins.right());
    QTextLayout layout;
    const double height = layOutLines(layout, inner);
    // The result is never less than one line's height.
    return std::max(int(std::ceil(metrics.height())), int(std::ceil(height))) + vertical;
}

void KitText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setPen(kitColor(this, m_color));
    painter.setFont(font());
    const QRectF area(contentsRect());
    if (m_lines == Lines::wrap) {
        QTextLayout layout;
        layOutLines(layout, area.width());
        layout.draw(&painter, area.topLeft());
        // Wrapped text is finished here, so a fade in progress does not affect it.
        return;
    }
    const QFontMetricsF metrics(font());
    const int flags = int(oneLineAlignment() | Qt::AlignVCenter | Qt::TextSingleLine);
    if (m_fadeProgress < 1.0) {
        // The outgoing text goes first at the remaining opacity, and the opacity set after it
        // applies to the current text below. Without a fade, that text is drawn at the painter's
        // full opacity.
        painter.setOpacity(1.0 - m_fadeProgress);
        painter.drawText(area, flags, metrics.elidedText(m_previousText, Qt::ElideRight, area.width()));
        painter.setOpacity(m_fadeProgress);
    }
    painter.drawText(area, flags, metrics.elidedText(m_text, Qt::ElideRight, area.width()));
}

bool KitText::event(QEvent *event)
{
    // A tooltip set on the widget itself takes precedence and is left to `QWidget`.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        // Nothing of a cut line is lost: the pointer finds the rest of it. The text
        // may come from outside, so it is escaped rather than read as markup.
        const auto *help = static_cast<QHelpEvent *>(event);
        if (isElided())
            QToolTip::showText(help->globalPos(), Qt::convertFromPlainText(m_text, Qt::WhiteSpaceNormal), this);
        else
            QToolTip::hideText();
        // The event counts as handled even when nothing is shown, so the base class does not
        // process it as well.
        return true;
    }
    return QWidget::event(event);
}

void KitText::changeEvent(QEvent *event)
{
    // Every size hint is measured with the widget's font, so a new font makes the layout ask
    // again.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

} // namespace scryline
