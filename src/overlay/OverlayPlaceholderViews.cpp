/*
 * Paints two simple rounded cards and forwards user input to callbacks handed over at
 * construction. The first draws its title and text by hand in paintEvent, so a new text needs only
 * a repaint, and it passes on presses and pointer crossings. The second is laid out from real
 * widgets; its keyboard shortcuts click the buttons, so that keys and mouse end in the same
 * callbacks.
 */
#include "overlay/OverlayPlaceholderViews.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace scryline {

PlaceholderOverlayView::PlaceholderOverlayView(const QString &title, const QString &text, const QColor &fill,
    std::function<void()> onClick, std::function<void(bool)> onHover, QWidget *parent)
    : QWidget(parent), m_title(title), m_text(text), m_fill(fill), m_onClick(std::move(onClick)),
      m_onHover(std::move(onHover))
{
    setAttribute(Qt::WA_Hover);
}

void PlaceholderOverlayView::setText(const QString &text)
{
    m_text = text;
    update();
}

void PlaceholderOverlayView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 11, 11);
    painter.fillPath(path, m_fill);
    painter.setPen(Qt::white);
    const QRect inner = rect().adjusted(18, 16, -18, -16);
    QFont font = painter.font();
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(inner, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_title);
    font.setBold(false);
    painter.setFont(font);
    // The message starts at y = 16 + 24 = 40, below the single title line, and wraps between the
    // 18 pixel side margins.
    painter.drawText(inner.adjusted(0, 24, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_text);
}

void PlaceholderOverlayView::mousePressEvent(QMouseEvent *event)
{
    // Accepting keeps the press from travelling on to the parent widget. The callback runs on the
    // press, not the release, and for whichever mouse button went down.
    event->accept();
    if (m_onClick)
        m_onClick();
}

void PlaceholderOverlayView::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    if (m_onHover)
        m_onHover(true);
}

void PlaceholderOverlayView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    if (m_onHover)
        m_onHover(false);
}

PlaceholderCardView::PlaceholderCardView(const QString &title, const QString &primaryTitle, const QString &identifier,
    std::function<void()> onPrimary, std::function<void()> onDismiss, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(identifier);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 22, 22, 22);
    auto *label = new QLabel(title, this);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: white;"));
    layout->addWidget(label);
    layout->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *dismiss = new QPushButton(QStringLiteral("Not now"), this);
    auto *primary = new QPushButton(primaryTitle, this);
    primary->setDefault(true);
    primary->setAutoDefault(true);
    buttons->addWidget(dismiss);
    buttons->addWidget(primary);
    layout->addLayout(buttons);
    // Both callbacks must be set: unlike those of the other view they are called unchecked, and an
    // empty std::function throws when called.
    connect(dismiss, &QPushButton::clicked, this, [onDismiss] { onDismiss(); });
    connect(primary, &QPushButton::clicked, this, [onPrimary] { onPrimary(); });
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, dismiss, &QPushButton::click);
    // A default button answers Return only inside a QDialog, which this view is not, so the key
    // gets a shortcut of its own.
    auto *enter = new QShortcut(QKeySequence(Qt::Key_Return), this);
    connect(enter, &QShortcut::activated, primary, &QPushButton::click);
    primary->setFocus();
}

void PlaceholderCardView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 14, 14);
    painter.fillPath(path, QColor::fromRgbF(0.08f, 0.09f, 0.12f));
}

} // namespace scryline
