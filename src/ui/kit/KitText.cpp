#include "ui/kit/KitText.h"

#include "ui/kit/KitStyle.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace scryline {

namespace {

constexpr int wrapFlags = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop;

} // namespace

KitText::KitText(const QString &text, const QFont &font, ScrylineTheme::Role color, Lines lines, QWidget *parent)
    : QWidget(parent), m_text(text), m_color(color), m_lines(lines)
{
    ensureKitAccessibility();
    setFont(font);
    setAccessibleName(text);
    // A wrapped text grows with its lines: its height is not fixed to one line.
    QSizePolicy policy(QSizePolicy::Preferred, lines == Lines::wrap ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    policy.setHeightForWidth(lines == Lines::wrap);
    setSizePolicy(policy);
}

void KitText::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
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

bool KitText::isElided() const
{
    if (m_lines != Lines::one)
        return false;
    const QFontMetricsF metrics(font());
    return metrics.horizontalAdvance(m_text) > width() + 0.5;
}

QSize KitText::sizeHint() const
{
    const QFontMetricsF metrics(font());
    return {int(std::ceil(metrics.horizontalAdvance(m_text))), int(std::ceil(metrics.height()))};
}

QSize KitText::minimumSizeHint() const
{
    const QFontMetricsF metrics(font());
    if (m_lines == Lines::one)
        return {0, int(std::ceil(metrics.height()))};
    // A wrapped text may become as narrow as its longest word.
    double widest = 0;
    for (const QString &word : m_text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        widest = std::max(widest, metrics.horizontalAdvance(word));
    return {int(std::ceil(widest)), int(std::ceil(metrics.height()))};
}

int KitText::heightForWidth(int width) const
{
    const QFontMetricsF metrics(font());
    if (m_lines == Lines::one)
        return int(std::ceil(metrics.height()));
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, std::max(1, width), 1e6), wrapFlags, m_text);
    return std::max(int(std::ceil(metrics.height())), int(std::ceil(bounds.height())));
}

void KitText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setPen(kitColor(this, m_color));
    painter.setFont(font());
    if (m_lines == Lines::wrap) {
        painter.drawText(QRectF(rect()), wrapFlags, m_text);
        return;
    }
    const QFontMetricsF metrics(font());
    const QString shown = metrics.elidedText(m_text, Qt::ElideRight, width());
    const Qt::Alignment horizontal = layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    painter.drawText(QRectF(rect()), int(horizontal | Qt::AlignVCenter | Qt::TextSingleLine), shown);
}

void KitText::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

} // namespace scryline
