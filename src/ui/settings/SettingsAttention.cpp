/*
 * Runs a timed highlight sequence as a detached coroutine and lets rings mirror it. start()
 * cancels the previous token, raises the generation and launches run(), which waits, then awaits
 * pulse() or hold(); both write through setHighlighted(), which emits changed(). The token ends
 * sleeps early, the generation mutes superseded sequences, and the lifetime token together with a
 * QPointer keeps a resumed coroutine away from a destroyed object.
 */
#include "ui/settings/SettingsAttention.h"

#include "ui/kit/DesktopPreferences.h"
#include "ui/kit/KitModifiers.h"

#include <QPointer>

namespace scryline {

namespace A = SettingsAttentionAnimation;

std::optional<SettingsAttentionTarget> attentionTarget(ReadinessState readiness)
{
    switch (readiness) {
    case ReadinessState::checking:
    case ReadinessState::needsService:
        return SettingsAttentionTarget::serviceConnection;
    case ReadinessState::ready:
        return std::nullopt;
    case ReadinessState::needsPermission:
        return SettingsAttentionTarget::screenRecording;
    case ReadinessState::invalidSettings:
        return SettingsAttentionTarget::customPrompt;
    }
    return std::nullopt;
}

SettingsDestination destinationOf(SettingsAttentionTarget target)
{
    return target == SettingsAttentionTarget::customPrompt ? SettingsDestination::capture
                                                           : SettingsDestination::general;
}

SettingsAttention::SettingsAttention(Clock &clock, std::function<bool()> reduceMotion, QObject *parent)
    : QObject(parent), m_clock(clock), m_reduceMotion(std::move(reduceMotion))
{
    if (!m_reduceMotion)
        m_reduceMotion = [] { return DesktopPreferences::shared().reduceMotion(); };
}

SettingsAttention::~SettingsAttention()
{
    // The lifetime token goes first: if cancelling m_task resumes a sleeping coroutine right here,
    // its QPointer is still set, because QObject's destructor has not run yet, and only this token
    // tells it to stop.
    m_lifetime.cancel();
    if (m_task)
        m_task->cancel();
}

void SettingsAttention::start(SettingsAttentionTarget target)
{
    if (m_task)
        m_task->cancel();
    const int generation = ++m_generation;
    m_highlighted = false;
    m_lastAnimation.reset();
    m_target = target;
    m_running = true;
    emit changed();
    CancelToken token;
    m_task = token;
    // A QCoro task starts at once, so run() executes up to its first suspension inside this call.
    // Dropping the handle detaches the sequence and does not end it; stopping it takes the token.
    QCoro::Task<void> sequence = run(token, generation);
    Q_UNUSED(sequence);
}

void SettingsAttention::cancel()
{
    if (m_task)
        m_task->cancel();
    m_task.reset();
    // Any sequence still unwinding now holds an old generation, so its later setHighlighted()
    // calls do nothing.
    ++m_generation;
    m_running = false;
    if (m_highlighted) {
        m_highlighted = false;
        m_lastAnimation.reset();
        emit changed();
    }
}

QCoro::Task<void> SettingsAttention::pause(int milliseconds, CancelToken token)
{
    // A cancelled sleep returns just like a finished one, so callers have to test their tokens
    // after the await.
    try {
        QCoro::Task<void> sleeping = m_clock.sleep(std::chrono::milliseconds(milliseconds), token);
        co_await std::move(sleeping);
    } catch (const CancellationError &) {
    }
}

QCoro::Task<void> SettingsAttention::run(CancelToken token, int generation)
{
    // Both locals live in the coroutine frame and outlast the object. After each co_await they are
    // tested before any member is touched.
    QPointer<SettingsAttention> self(this);
    const CancelToken lifetime = m_lifetime;
    QCoro::Task<void> leadIn = pause(A::leadInMilliseconds, token);
    co_await std::move(leadIn);
    if (!self || lifetime.isCancelled() || token.isCancelled())
        co_return;
    // Read now, not at the press: a change during the lead-in counts.
    if (m_reduceMotion()) {
        QCoro::Task<void> holding = hold(token, generation);
        co_await std::move(holding);
    } else {
        QCoro::Task<void> pulsing = pulse(token, generation);
        co_await std::move(pulsing);
    }
    // pulse() and hold() also return normally after a cancellation, so the tokens are tested
    // again. m_generation comes last because reading it needs a living object.
    if (!self || lifetime.isCancelled() || token.isCancelled() || generation != m_generation)
        co_return;
    m_running = false;
    m_target.reset();
    emit changed();
}

QCoro::Task<void> SettingsAttention::pulse(CancelToken token, int generation)
{
    QPointer<SettingsAttention> self(this);
    const CancelToken lifetime = m_lifetime;
    const ScrylineAnimation crossFade{A::crossFadeDuration, ScrylineAnimation::Curve::easeInOut};
    for (int i = 0; i < A::pulseCount; ++i) {
        if (token.isCancelled())
            co_return;
        setHighlighted(true, crossFade, generation);
        QCoro::Task<void> on = pause(A::onMilliseconds, token);
        co_await std::move(on);
        if (!self || lifetime.isCancelled())
            co_return;
        // Also after a cancellation during the on-phase: the highlight never stays on.
        setHighlighted(false, crossFade, generation);
        QCoro::Task<void> off = pause(A::offMilliseconds, token);
        co_await std::move(off);
        if (!self || lifetime.isCancelled())
            co_return;
    }
}

QCoro::Task<void> SettingsAttention::hold(CancelToken token, int generation)
{
    QPointer<SettingsAttention> self(this);
    const CancelToken lifetime = m_lifetime;
    setHighlighted(true, std::nullopt, generation);
    // This lasts 3 * (220 + 160) = 1140 ms, the same as the full pulse loop.
    QCoro::Task<void> holding = pause(A::reducedHoldMilliseconds, token);
    co_await std::move(holding);
    if (!self || lifetime.isCancelled())
        co_return;
    setHighlighted(false, std::nullopt, generation);
}

void SettingsAttention::setHighlighted(bool highlighted, std::optional<ScrylineAnimation> animation, int generation)
{
    // A superseded sequence writes nothing: the newer one owns the highlight.
    if (generation != m_generation || highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    m_lastAnimation = animation;
    emit changed();
}

void SettingsAttention::follow(AttentionBlink *blink, SettingsAttentionTarget target)
{
    QPointer<AttentionBlink> ring(blink);
    auto sync = [this, ring, target] {
        // changed() also reports new targets and finished sequences, so the ring is touched only
        // when its own state differs.
        if (ring && ring->isActive() != highlights(target))
            ring->setActive(highlights(target), m_lastAnimation);
    };
    connect(this, &SettingsAttention::changed, blink, sync);
    // A ring attached in the middle of a sequence picks up the current highlight without waiting
    // for the next change.
    sync();
}

} // namespace scryline
