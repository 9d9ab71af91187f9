/*
 * Lays out the bottom row of a result overlay and carries out a press of its Copy button. The
 * constructor reads the copy state once and ends the row with either a plain note or a button, so
 * one of the two pointers stays null for the footer's whole life. A click runs
 * ResultFooter::copy(), which goes to the pasteboard first and changes the button, the flag and
 * the announcement only if that succeeds. The button paints itself from its text and copied flag,
 * and its width follows the text.
 */
#include "overlay/ResultFooter.h"

#include "base/Log.h"
#include "overlay/OverlayFonts.h"
#include "ui/kit/StackSpacer.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

namespace scryline {

namespace {
constexpr double footerFontSize = 10;
constexpr double symbolSize = 9;
} // namespace

FooterCopyButton::FooterCopyButton(const QColor &tint, QWidget *parent) : QAbstractButton(parent), m_tint(tint)
{
    setFont(OverlayFonts::mono(footerFontSize));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // Fixed width makes the layout hold the button to sizeHint(), while the height may grow to
    // fill the row.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // Gives the new button its first text, tooltip and accessible name, which are set nowhere
    // else.
    setCopied(false);
}

void FooterCopyButton::setCopied(bool copied)
{
    m_copied = copied;
    setText(copied ? ResultOverlayCopy::copied() : ResultOverlayCopy::copy());
    const QString help = copied ? ResultOverlayCopy::copiedToClipboard() : ResultOverlayCopy::copyHelp();
    setToolTip(help);
    setAccessibleName(help);
    // sizeHint() measures the text just set, so the layout has to ask again; otherwise the new
    // word would be squeezed into the old word's width.
    updateGeometry();
    update();
}

QSize FooterCopyButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // Side padding, symbol, gap, text and side padding: 32 plus the text's advance. A word 40 wide
    // gives 72, while one 30 or narrower is held at the minimum of 62.
    const double width = 9 + symbolSize + 5 + metrics.horizontalAdvance(text()) + 9;
    return {std::max(62, int(std::ceil(width))), 24};
}

void FooterCopyButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards puts the 1-wide pen on pixel centres, so the outline stays sharp and
    // inside the widget.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (isDown())
        painter.fillRect(frame, Qt::transparent);
    painter.setPen(QPen(withOpacity(m_tint, isDown() ? 0.6 : 0.35), 1));
    painter.setBrush(isDown() ? withOpacity(m_tint, 0.12) : QColor(Qt::transparent));
    painter.drawRoundedRect(frame, 6, 6);

    const QFontMetricsF metrics(font());
    const double contentWidth = symbolSize + 5 + metrics.horizontalAdvance(text());
    // Symbol, gap and text are centred as one group. At width 80 with text 36 wide the group is
    // 50, so the symbol starts at 15 and the text at 29.
    double x = (width() - contentWidth) / 2;
    const double middle = height() / 2.0;
    paintOverlaySymbol(painter, QRectF(x, middle - symbolSize / 2, symbolSize, symbolSize),
                       m_copied ? OverlaySymbol::checkmark : OverlaySymbol::copy, m_tint);
    x += symbolSize + 5;
    painter.setPen(m_tint);
    painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     text());
}

ResultFooter::ResultFooter(const QString &hint, ResultCopyState copyState, const QString &answer, const QColor &tint,
                           const AppSettings &settings, OverlayPasteboard &pasteboard, Announcer &announcer,
                           QWidget *parent)
    : QWidget(parent), m_answer(answer), m_settings(settings), m_pasteboard(pasteboard), m_announcer(announcer)
{
    ensureKitAccessibility();
    setFixedHeight(int(ResultOverlayLayout::footerHeight));
    const QFont font = OverlayFonts::mono(footerFontSize);
    setFont(font);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_hint = new FittedLabel(hint, this);
    m_hint->setFont(font);
    m_hint->setColor(withOpacity(tint, quietOpacity));
    m_hint->setMaximumLines(1);
    m_hint->setMinimumScale(0.8);
    m_hint->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Ignored drops the label's own width from the layout's sums, so a long hint cannot widen the
    // overlay; it has to fit the room that is left.
    m_hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_hint, 1);
    // The hint takes the free width; the copy button or note keeps its size.
    addStackSpacer(row, 8, 0);

    if (copyState == ResultCopyState::alreadyCopied) {
        m_copiedNote = new FittedLabel(ResultOverlayCopy::copiedToClipboard(), this);
        m_copiedNote->setFont(font);
        m_copiedNote->setColor(withOpacity(tint, quietOpacity));
        m_copiedNote->setMaximumLines(1);
        m_copiedNote->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_copiedNote->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        row->addWidget(m_copiedNote);
    } else {
        m_copyButton = new FooterCopyButton(tint, this);
        connect(m_copyButton, &QAbstractButton::clicked, this, &ResultFooter::copy);
        row->addWidget(m_copyButton);
    }
}

// Runs only from the button's clicked signal, so m_copyButton is set here even though it is null
// in a footer that shows the note.
void ResultFooter::copy()
{
    // A refused copy keeps the button as it was, to be pressed again.
    if (!m_pasteboard.copy(m_answer, m_settings)) {
        logError(ScrylineLog::overlay(), QStringLiteral("Copying the result from the overlay footer failed"));
        return;
    }
    // Never reset: a later press that fails still leaves didCopy() true and the button on
    // "Copied".
    m_didCopy = true;
    m_copyButton->setCopied(true);
    m_announcer.announce(ResultOverlayCopy::copiedToClipboard(), AnnouncementPriority::medium, m_copyButton);
    logInfo(ScrylineLog::overlay(), QStringLiteral("Copied the result from the overlay footer"));
}

} // namespace scryline
