/*
 * Draws the card shown while an analysis runs and keeps its status line in step with a shared
 * state object. The view builds its layout once, in the constructor; after that the state's change
 * signal leads to refresh(), which reads text and opacity anew, while a change of the
 * reduced-transparency preference only repaints. The spinner runs apart from this: its animation
 * stores an angle and asks for a repaint, and showing or hiding the widget starts or stops it.
 */
#include "overlay/WorkingOverlayView.h"

#include "overlay/OverlayFonts.h"
#include "overlay/OverlaySurfaceStyle.h"
#include "overlay/OverlayTexts.h"
#include "ui/kit/DesktopPreferences.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace scryline {

ActivitySpinner::ActivitySpinner(const QColor &color, QWidget *parent)
    : QWidget(parent), m_color(color), m_turn(new QVariantAnimation(this))
{
    ensureKitAccessibility();
    setFixedSize(sizeHint());
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(360.0);
    m_turn->setDuration(1000);
    // Repeats until stop(). The end value of 360 draws the same arc as 0, so the wrap shows no
    // jump.
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_angle = value.toDouble();
        update();
    });
}

bool ActivitySpinner::isSpinning() const
{
    return m_turn->state() == QAbstractAnimation::Running;
}

void ActivitySpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_turn->start();
}

void ActivitySpinner::hideEvent(QHideEvent *event)
{
    m_turn->stop();
    QWidget::hideEvent(event);
}

void ActivitySpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is 2 wide and centred on its path, so the inset keeps the stroke inside the widget:
    // 16 × 16 leaves a 12 × 12 ring.
    const QRectF ring = QRectF(rect()).adjusted(2, 2, -2, -2);
    painter.setPen(QPen(withOpacity(m_color, 0.25), 2));
    painter.drawEllipse(ring);
    // The arc starts at the top and moves clockwise: at an angle of 90 the start is 0, three
    // o'clock, and the negative span runs 100° on from there.
    painter.setPen(QPen(m_color, 2, Qt::SolidLine, Qt::RoundCap));
    // Qt counts angles in sixteenths of a degree, anticlockwise.
    painter.drawArc(ring, int(-m_angle * 16) + 90 * 16, -100 * 16);
}

WorkingOverlayView::WorkingOverlayView(const AppSettings &settings, WorkingOverlayState &state, QWidget *parent)
    : QWidget(parent), m_settings(settings), m_state(&state)
{
    ensureKitAccessibility();
    setAccessibleName(WorkingOverlayCopy::accessibilityLabel());
    const QColor foreground = overlayForeground(settings);
    const QFont font = OverlayFonts::system(pointSize(settings.overlayTextSize), QFont::DemiBold);

    auto *card = new QVBoxLayout(this);
    card->setContentsMargins(0, 0, 0, 0);
    card->setSpacing(8);
    card->addStretch(1);

    auto *heading = new QHBoxLayout;
    heading->setSpacing(12);
    heading->addStretch(1);
    heading->addWidget(new ActivitySpinner(foreground, this), 0, Qt::AlignVCenter);
    auto *title = new FittedLabel(WorkingOverlayCopy::heading(), this);
    title->setFont(font);
    title->setColor(foreground);
    title->setMaximumLines(1);
    // The view itself reports a name and status() as its value, so exposing the labels too would
    // repeat them.
    title->setAccessibilityHidden(true);
    heading->addWidget(title, 0, Qt::AlignVCenter);
    heading->addStretch(1);
    card->addLayout(heading);

    m_status = new FittedLabel(QString(), this);
    m_status->setFont(font);
    m_status->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_status->setMaximumLines(2);
    m_status->setMinimumScale(0.85);
    m_status->setContentsMargins(14, 0, 14, 0);
    m_status->setAccessibilityHidden(true);
    card->addWidget(m_status);
    card->addStretch(1);

    connect(&state, &WorkingOverlayState::isSlowChanged, this, &WorkingOverlayView::refresh);
    connect(&DesktopPreferences::shared(), &DesktopPreferences::reduceTransparencyChanged, this,
            qOverload<>(&QWidget::update));
    // The signal comes only on a change, so the first text and colour are set here.
    refresh();
}

QString WorkingOverlayView::status() const
{
    // The pointer turns null when the state is destroyed; the normal text then applies.
    return m_state && m_state->isSlow() ? WorkingOverlayCopy::slow() : WorkingOverlayCopy::normal();
}

double WorkingOverlayView::statusOpacity() const
{
    return m_state && m_state->isSlow() ? 1.0 : 0.75;
}

void WorkingOverlayView::refresh()
{
    m_status->setText(status());
    m_status->setColor(withOpacity(overlayForeground(m_settings), statusOpacity()));
}

void WorkingOverlayView::paintEvent(QPaintEvent *)
{
    const OverlaySurfaceStyle surface =
        OverlaySurfaceStyle::resolve(m_settings, false, DesktopPreferences::shared().reduceTransparency());
    const std::optional<QColor> fill = surface.color();
    if (!fill)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 13, 13);
    painter.fillPath(path, withOpacity(*fill, surface.opacity));
}

} // namespace scryline
