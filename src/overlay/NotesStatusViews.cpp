/*
 * Draws the LeetCode status capsule and the two reports of a failed save to the notes. The capsule
 * has no child widgets: it paints its own text and takes its size from the same text and font.
 * Each report hands its message and callback to the shared base, then lays out a symbol, the
 * message and a close button as children, so its paint event only has to draw the card behind
 * them.
 */
#include "overlay/NotesStatusViews.h"

#include "overlay/OverlayFonts.h"
#include "overlay/OverlayTexts.h"
#include "ui/kit/KitStyle.h"
#include "ui/kit/ScrylineTheme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace scryline {

namespace {

constexpr double captionSize = KitTextStyle::caption;
constexpr double calloutSize = KitTextStyle::callout;
constexpr double title2Size = KitTextStyle::title2;

// The same red, green and blue as the coordinator's notesFill, the opaque colour it gives the
// Notes panel; change the two together.
const QColor cardFill = QColor::fromRgbF(0.25f, 0.12f, 0.04f, 0.98f);

void paintNotesCard(QWidget &widget, double radius)
{
    QPainter painter(&widget);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline is centred on its path, so half its width falls outside. With the half-unit
    // inset, a card 100 wide has its path from 0.5 to 99.5 and its stroke from 0 to 100, none of
    // it clipped.
    const QRectF shape = QRectF(widget.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(shape, radius, radius);
    painter.fillPath(path, cardFill);
    painter.setPen(QPen(withOpacity(notesOrange(), 0.7), 1));
    painter.drawPath(path);
}

FittedLabel *notesMessage(const QString &message, QWidget *parent)
{
    auto *label = new FittedLabel(message, parent);
    label->setFont(OverlayFonts::system(calloutSize));
    label->setColor(Qt::white);
    return label;
}

OverlayCloseButton *notesCloseButton(const std::function<void()> &onDismiss, QWidget *parent)
{
    auto *button = new OverlayCloseButton(NotesStatusCopy::dismiss(), Qt::white, parent);
    // The lambda holds its own copy of the callback, and the connection ends with `parent`. An
    // empty callback makes the click do nothing.
    QObject::connect(button, &QAbstractButton::clicked, parent, [onDismiss] {
        if (onDismiss)
            onDismiss();
    });
    return button;
}

} // namespace

QColor notesOrange()
{
    return QColor(0xFF, 0x9F, 0x0A);
}

LeetCodeStatusChip::LeetCodeStatusChip(LeetCodeAnswerStatus status, QWidget *parent)
    : QWidget(parent), m_status(status)
{
    ensureKitAccessibility();
    setFont(OverlayFonts::system(captionSize, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString LeetCodeStatusChip::text() const
{
    return label(m_status);
}

QColor LeetCodeStatusChip::textColor() const
{
    // Any status other than memoryValidated, one added later included, falls to the pending
    // colour.
    const ScrylineThemeColor &role = m_status == LeetCodeAnswerStatus::memoryValidated
        ? ScrylineTheme::overlayStatusOk()
        : ScrylineTheme::overlayStatusPending();
    return role.resolved(this);
}

QColor LeetCodeStatusChip::fillColor() const
{
    return ScrylineTheme::overlayStatusChip().resolved(this);
}

QSize LeetCodeStatusChip::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // The 16 and 6 are twice the insets of 8 and 3 in paintEvent, so change them together.
    // Rounding up keeps the text whole: an advance of 83.2 gives 99.2, hence 100.
    return {int(std::ceil(metrics.horizontalAdvance(text()) + 16)), int(std::ceil(metrics.height() + 6))};
}

void LeetCodeStatusChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(fillColor());
    // A radius of half the height makes the ends semicircles: 10 for a chip 20 high.
    painter.drawRoundedRect(shape, shape.height() / 2, shape.height() / 2);
    painter.setPen(textColor());
    painter.drawText(shape.adjusted(8, 3, -8, -3), Qt::AlignCenter | Qt::TextSingleLine, text());
}

NotesReport::NotesReport(const QString &message, std::function<void()> onDismiss, QWidget *parent)
    : QWidget(parent), m_message(message), m_onDismiss(std::move(onDismiss))
{
    ensureKitAccessibility();
    setAccessibleName(NotesStatusCopy::accessibilityLabel());
}

NotesFailureBanner::NotesFailureBanner(const QString &message, std::function<void()> onDismiss, QWidget *parent)
    : NotesReport(message, std::move(onDismiss), parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    auto *symbol = new OverlaySymbolView(OverlaySymbol::noteBadge, notesOrange(), 15, this);
    row->addWidget(symbol, 0, Qt::AlignTop);
    auto *text = notesMessage(message, this);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    row->addWidget(text, 1, Qt::AlignTop);
    // Takes the member, since the parameter was moved into the base and may be empty by now.
    auto *close = notesCloseButton(m_onDismiss, this);
    close->setToolTip(NotesStatusCopy::dismiss());
    row->addWidget(close, 0, Qt::AlignTop);
    // The size hint is the least height here, so a crowded column cannot squeeze the banner below
    // it.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
}

void NotesFailureBanner::paintEvent(QPaintEvent *)
{
    paintNotesCard(*this, 9);
}

NotesStatusOverlay::NotesStatusOverlay(const QString &message, std::function<void()> onDismiss, QWidget *parent)
    : NotesReport(message, std::move(onDismiss), parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(18, 18, 18, 18);
    row->setSpacing(12);
    auto *symbol = new OverlaySymbolView(OverlaySymbol::noteBadge, notesOrange(), title2Size + 5, this);
    symbol->setAccessibilityHidden(false);
    row->addWidget(symbol, 0, Qt::AlignVCenter);

    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    auto *eyebrow = new FittedLabel(NotesStatusCopy::eyebrow(), this);
    eyebrow->setFont(OverlayFonts::mono(11, QFont::DemiBold));
    eyebrow->setColor(Qt::white);
    eyebrow->setMaximumLines(1);
    column->addWidget(eyebrow);
    auto *text = notesMessage(message, this);
    // The coordinator sizes this panel from the screen, not from the message, so the text has to
    // be bounded.
    text->setMaximumLines(3);
    text->setMinimumScale(0.75);
    column->addWidget(text);
    row->addLayout(column, 1);
    // Works only after addLayout, because the row looks the column up among its own items.
    row->setAlignment(column, Qt::AlignVCenter);

    row->addWidget(notesCloseButton(m_onDismiss, this), 0, Qt::AlignVCenter);
}

void NotesStatusOverlay::paintEvent(QPaintEvent *)
{
    // Matches the corner radius the coordinator gives the Notes panel.
    paintNotesCard(*this, 13);
}

} // namespace scryline
