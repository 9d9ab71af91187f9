/*
 * Paints small capsules that show a status as a marker and a short text. Setters store the new
 * state, renew the accessible name and ask for layout and repaint; text, colours and size are
 * worked out from that state whenever they are needed. The widths in each sizeHint() and the
 * offsets in the matching paintEvent() are the same sums written twice, so they must change
 * together. StatusPill also runs a timer for its spinner, but only while it is both checking and
 * visible.
 */
#include "ui/kit/StatusPills.h"

#include "ui/kit/KitStyle.h"
#include "ui/kit/KitSymbols.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTimerEvent>

#include <cmath>

namespace scryline {

using Role = ScrylineTheme::Role;

ReadinessPillColors readinessPillColors(ReadinessPillMood mood)
{
    switch (mood) {
    case ReadinessPillMood::ready:
        return {Role::accentStatusText, Role::accentStatusBackground, Role::accentStatusBorder};
    case ReadinessPillMood::paused:
        return {Role::textSecondary, Role::surfaceSegmentIdle, Role::surfaceControlBorder};
    case ReadinessPillMood::attention:
        // Leaves the switch for the return below, so a value that matches no case also gets the
        // warning colours.
        break;
    }
    return {Role::warning, Role::warningBackground, Role::warningBorder};
}

namespace {

void paintCapsule(QPainter &painter, const QWidget *widget, const QRectF &rect, Role fill, Role stroke)
{
    // The outline is stroked centred on the edge of the shape. Without the half-unit inset its
    // outer half would fall outside the widget and be clipped.
    const QPainterPath shape = capsule(rect.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.fillPath(shape, kitColor(widget, fill));
    strokeCentred(painter, shape, kitColor(widget, stroke));
}

} // namespace

// ReadinessPill

ReadinessPill::ReadinessPill(ReadinessState state, bool isPaused, QWidget *parent)
    : QWidget(parent), m_state(state), m_isPaused(isPaused)
{
    ensureKitAccessibility();
    setFont(kitFont(11, QFont::Normal, true));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(label());
}

void ReadinessPill::setState(ReadinessState state, bool isPaused)
{
    m_state = state;
    m_isPaused = isPaused;
    setAccessibleName(label());
    // The size policy is fixed, so the layout must ask sizeHint() again or a longer label would be
    // cut off.
    updateGeometry();
    update();
}

QString ReadinessPill::label() const
{
    // The mood decides here as it does for the marker in paintEvent(), so the word and the pause
    // symbol appear together.
    if (mood() == ReadinessPillMood::paused)
        return QStringLiteral("paused");
    // The qualifier is needed: inside the class, the member label() hides the free function.
    return scryline::label(m_state);
}

QSize ReadinessPill::sizeHint() const
{
    const QFontMetricsF metrics(font());
    return {int(std::ceil(10 + indicatorSize + 6 + metrics.horizontalAdvance(label()) + 10)), 24};
}

void ReadinessPill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const ReadinessPillColors c = colors();
    paintCapsule(painter, this, QRectF(rect()), c.fill, c.stroke);
    const QRectF indicator(10, (height() - indicatorSize) / 2.0, indicatorSize, indicatorSize);
    switch (mood()) {
    case ReadinessPillMood::ready:
    case ReadinessPillMood::attention:
        painter.setPen(Qt::NoPen);
        painter.setBrush(kitColor(this, mood() == ReadinessPillMood::ready ? Role::accentDot : Role::warning));
        painter.drawEllipse(indicator);
        break;
    case ReadinessPillMood::paused:
        paintKitSymbol(painter, KitSymbol::pauseFill, indicator, kitColor(this, Role::textTertiary), 6, QFont::Bold);
        break;
    }
    // The dot is painted with no pen, and text drawn that way would not show, so the pen is set
    // again here.
    painter.setPen(kitColor(this, c.foreground));
    painter.setFont(font());
    painter.drawText(QRectF(10 + indicatorSize + 6, 0, width() - 10 - indicatorSize - 6 - 10, height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label());
}

// StatusPill

StatusPill::StatusPill(bool ready, bool checking, const QString &readyLabel, const QString &attentionLabel,
                       QWidget *parent)
    : StatusPill(ready, checking, readyLabel, attentionLabel, QStringLiteral("Checking"), false, parent)
{
}

StatusPill::StatusPill(bool ready, bool checking, const QString &readyLabel, const QString &attentionLabel,
                       const QString &checkingLabel, bool isNew, QWidget *parent)
    : QWidget(parent), m_ready(ready), m_checking(checking), m_readyLabel(readyLabel), m_attentionLabel(attentionLabel),
      m_checkingLabel(checkingLabel), m_isNew(isNew)
{
    ensureKitAccessibility();
    // The caption style at medium weight (the New variant: 11 pt monospaced).
    setFont(isNew ? kitFont(11, QFont::Medium, true) : kitFont(KitTextStyle::caption, QFont::Medium));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // No spinner is started here, since the pill is not visible yet; showEvent() does that for a
    // pill created while checking.
    setAccessibleName(text());
}

void StatusPill::setStatus(bool ready, bool checking)
{
    m_ready = ready;
    m_checking = checking;
    setAccessibleName(text());
    // Covers a check that begins or ends while the pill is on screen. On a hidden pill no timer
    // starts until it is shown.
    updateSpinner();
    updateGeometry();
    update();
}

QString StatusPill::text() const
{
    // Checking outranks the result: the text says so whatever m_ready holds, while the colours
    // below still follow m_ready.
    if (m_checking)
        return m_checkingLabel;
    return m_ready ? m_readyLabel : m_attentionLabel;
}

Role StatusPill::foreground() const { return m_ready ? Role::accentStatusText : Role::warning; }
Role StatusPill::background() const { return m_ready ? Role::accentStatusBackground : Role::warningBackground; }
Role StatusPill::border() const { return m_ready ? Role::accentStatusBorder : Role::warningBorder; }

QSize StatusPill::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // The same marker widths as in paintEvent(). A plain dot with text 40.2 wide needs 11 + 7 + 6
    // + 40.2 + 11 = 75.2, rounded up to 76; the text then starts at 24 and has 41 to fit in.
    const double marker = m_checking ? 12 : (m_isNew ? 6 : 7);
    return {int(std::ceil(11 + marker + 6 + metrics.horizontalAdvance(text()) + 11)), pillHeight()};
}

void StatusPill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    paintCapsule(painter, this, QRectF(rect()), background(), border());
    double x = 11;
    const double middle = height() / 2.0;
    if (m_checking) {
        // The small indeterminate spinner: a ring with one bright arc turning.
        const QRectF spinner(x, middle - 6, 12, 12);
        QColor track = kitColor(this, foreground());
        track.setAlphaF(0.25);
        painter.setPen(QPen(track, 1.6));
        painter.setBrush(Qt::NoBrush);
        // The pen is 1.6 wide and reaches 0.8 beyond the circle, so an inset of 1 keeps the ring
        // within its 12 by 12 square.
        painter.drawEllipse(spinner.adjusted(1, 1, -1, -1));
        painter.setPen(QPen(kitColor(this, foreground()), 1.6, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock, so
        // the minus sign turns the arc clockwise. A phase of 0.25 starts it at -1440, which is -90
        // degrees; the arc spans 100 degrees.
        painter.drawArc(spinner.adjusted(1, 1, -1, -1), int(-m_phase * 360 * 16), 100 * 16);
        x += 12;
    } else {
        const double dot = m_isNew ? 6 : 7;
        painter.setPen(Qt::NoPen);
        // The two variants differ in dot colour only when ready, because foreground() is the
        // warning colour otherwise.
        Role dotRole = m_isNew ? foreground() : (m_ready ? Role::accentDot : Role::warning);
        painter.setBrush(kitColor(this, dotRole));
        painter.drawEllipse(QRectF(x, middle - dot / 2, dot, dot));
        x += dot;
    }
    x += 6;
    painter.setPen(kitColor(this, foreground()));
    painter.setFont(font());
    painter.drawText(QRectF(x, 0, width() - x - 11, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     text());
}

void StatusPill::updateSpinner()
{
    const bool spin = m_checking && isVisible();
    // Zero in m_timer means no timer runs, so repeated calls neither start a second one nor kill
    // one twice.
    if (spin && !m_timer)
        m_timer = startTimer(50);
    else if (!spin && m_timer) {
        killTimer(m_timer);
        m_timer = 0;
    }
}

void StatusPill::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer)
        return QWidget::timerEvent(event);
    // Twenty ticks of 50 ms make one turn, about a second. The phase wraps below 1 and is kept
    // when the timer stops, so a later check goes on from the same angle.
    m_phase = std::fmod(m_phase + 0.05, 1.0);
    update();
}

void StatusPill::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Qt has already marked the widget visible when this event arrives, so isVisible() is true in
    // the call.
    updateSpinner();
}

void StatusPill::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updateSpinner();
}

StatusPillNew::StatusPillNew(bool ready, bool checking, const QString &readyLabel, const QString &attentionLabel,
                             const QString &checkingLabel, const QString &identifier, QWidget *parent)
    : StatusPill(ready, checking, readyLabel, attentionLabel, checkingLabel, true, parent)
{
    // The object name is all this variant adds; its font, dot size and dot colour follow from the
    // true passed to the base as isNew.
    setObjectName(identifier);
}

} // namespace scryline
