/*
 * Holds the numbers behind an overlay's countdown and its Notes failure message, and signals
 * observers when a published value changes. beginCountdown() sets the length and each tick() the
 * time left; both store the precise value before publishSeconds() rounds it, so a slot that reads
 * back sees fresh numbers.
 */
#include "overlay/ResultOverlayState.h"

#include "base/Published.h"
#include "base/SaturatingCast.h"

#include <algorithm>
#include <cmath>

namespace scryline {

namespace {

// Whole seconds, rounded up; values beyond an int's range are held at its bounds so
// a countdown of absurd length still shows a number.
int wholeSecondsUp(double seconds)
{
    return saturatingCast<int>(std::ceil(seconds));
}

double fraction(double part, double total)
{
    // Written as a negated test so that a NaN total gives 0 as well.
    if (!(total > 0))
        return 0;
    const double value = part / total;
    // std::clamp would hand a NaN on, as infinity over infinity gives; 12 of 10 becomes 1.
    return std::isnan(value) ? 0 : std::clamp(value, 0.0, 1.0);
}

} // namespace

ResultOverlayState::ResultOverlayState(QObject *parent) : QObject(parent) {}

void ResultOverlayState::setNotesFailure(const std::optional<QString> &message)
{
    if (assignIfChanged(m_notesFailure, message))
        emit notesFailureChanged(m_notesFailure);
}

double ResultOverlayState::steppedFraction() const
{
    // Works on the rounded-up seconds: 9.2 left of 10 counts as 10 and gives 1, where
    // preciseFraction() gives 0.92.
    return fraction(m_secondsRemaining.value_or(0), m_countdownTotal);
}

double ResultOverlayState::preciseFraction() const
{
    return fraction(m_preciseRemaining, m_countdownTotal);
}

void ResultOverlayState::beginCountdown(double total)
{
    m_countdownTotal = total;
    m_preciseRemaining = total;
    publishSeconds(total);
}

void ResultOverlayState::tick(double remaining, bool paused)
{
    m_preciseRemaining = remaining;
    publishSeconds(remaining);
    if (assignIfChanged(m_isPaused, paused))
        emit isPausedChanged(paused);
}

void ResultOverlayState::publishSeconds(double remaining)
{
    // Ticks of 4.7 and 4.6 both round up to 5, so the second one signals nothing.
    const int seconds = wholeSecondsUp(remaining);
    if (assignIfChanged(m_secondsRemaining, seconds))
        emit secondsRemainingChanged(m_secondsRemaining);
}

} // namespace scryline
