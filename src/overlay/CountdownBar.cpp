/*
 * Paints a tinted track with a fill whose width is worked out from the clock at each paint, so
 * late or skipped timer ticks never shift the countdown. The state's pause signal switches between
 * hold(), which drops the animation and stores the exact fraction, and run(), which starts a new
 * one from that fraction. The first show calls run(); later shows and hides only switch the frame
 * timer.
 */
#include "overlay/CountdownBar.h"

#include "overlay/OverlayTexts.h"
#include "ui/kit/DesktopPreferences.h"

#include <QPainter>

#include <algorithm>
#include <chrono>

namespace scryline {

CountdownBar::CountdownBar(double total, const QColor &tint, ResultOverlayState &state, Clock &clock,
                           QWidget *parent)
    : QWidget(parent), m_total(total), m_tint(tint), m_state(&state), m_clock(clock)
{
    ensureKitAccessibility();
    setFixedHeight(int(ResultOverlayLayout::countdownHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_frames.setInterval(16);
    connect(&m_frames, &QTimer::timeout, this, [this] {
        if (m_animation && displayedFraction() <= 0) {
            m_fraction = 0;
            m_animation.reset();
            m_frames.stop();
        }
        update();
    });
    connect(&state, &ResultOverlayState::isPausedChanged, this, [this](bool paused) {
        if (paused)
            hold();
        else
            run();
    });
    connect(&state, &ResultOverlayState::secondsRemainingChanged, this, qOverload<>(&QWidget::update));
}

bool CountdownBar::reduceMotion() const
{
    return DesktopPreferences::shared().reduceMotion();
}

double CountdownBar::displayedFraction() const
{
    if (reduceMotion())
        return m_state ? m_state->steppedFraction() : 0.0;
    if (!m_animation)
        return m_fraction;
    const double elapsed = std::chrono::duration<double>(m_clock.now() - m_animation->start).count();
    // With from = 0.5 and seconds = 10, 4 seconds in gives 0.5 * (1 - 0.4) = 0.3. The clamp covers
    // a call that comes after the end, where the product is negative.
    return std::clamp(m_animation->from * (1.0 - elapsed / m_animation->seconds), 0.0, 1.0);
}

void CountdownBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_started) {
        m_started = true;
        run();
    } else if (m_animation) {
        m_frames.start();
    }
}

void CountdownBar::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A hidden bar draws nothing; the animation's place stays on the clock.
    m_frames.stop();
}

void CountdownBar::hold()
{
    if (reduceMotion())
        return;
    m_animation.reset();
    m_frames.stop();
    m_fraction = m_state ? m_state->preciseFraction() : 0.0;
    update();
}

void CountdownBar::run()
{
    if (reduceMotion())
        return;
    // hold() refreshes m_fraction, which becomes the new animation's starting point, and leaves
    // the bar at rest there if no time remains.
    const double remaining = m_state ? m_state->preciseRemaining() : 0.0;
    hold();
    // A positive remaining time also keeps the division in displayedFraction() valid.
    if (m_total > 0 && remaining > 0) {
        m_animation = Animation{m_clock.now(), m_fraction, remaining};
        // While the bar is hidden only the start is recorded; showEvent() starts the timer.
        if (isVisible())
            m_frames.start();
    }
}

void CountdownBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF track(rect());
    painter.setBrush(withOpacity(m_tint, 0.18));
    painter.drawRoundedRect(track, 1, 1);
    const double fraction = displayedFraction();
    if (fraction <= 0)
        return;
    painter.setBrush(withOpacity(m_tint, 0.5));
    painter.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * fraction, track.height()), 1, 1);
}

} // namespace scryline
