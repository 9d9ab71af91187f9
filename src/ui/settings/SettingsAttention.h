#pragma once

#include "analysis/AppPresentation.h"
#include "base/Cancellation.h"
#include "base/Clock.h"
#include "model/AnalysisRecords.h"
#include "ui/kit/ScrylineMotion.h"

#include <qcoro/qcorotask.h>

#include <QObject>

#include <functional>
#include <optional>

namespace scryline {

class AttentionBlink;

// The control the settings window's readiness button leads the user to.
enum class SettingsAttentionTarget { customPrompt, screenRecording, serviceConnection };

// What fixes a readiness state; none while ready.
std::optional<SettingsAttentionTarget> attentionTarget(ReadinessState readiness);
// The tab that holds the control.
SettingsDestination destinationOf(SettingsAttentionTarget target);

namespace SettingsAttentionAnimation {
inline constexpr int leadInMilliseconds = 180;
inline constexpr int pulseCount = 3;
inline constexpr int onMilliseconds = 220;
inline constexpr int offMilliseconds = 160;
inline constexpr double crossFadeDuration = 0.16;
inline constexpr int reducedHoldMilliseconds = pulseCount * (onMilliseconds + offMilliseconds);
} // namespace SettingsAttentionAnimation

// The attention pulse of the settings window: after a short lead-in the target's
// control pulses three times (or, under Reduce Motion as read when the lead-in
// ends, holds one steady highlight as long), and the target is then forgotten.
// A new start() or cancel() stops the running sequence; a stopped sequence always
// leaves the highlight off and never clears a target that a newer start() set.
// Main thread; timed on the given clock.
class SettingsAttention final : public QObject {
    Q_OBJECT

public:
    explicit SettingsAttention(Clock &clock, std::function<bool()> reduceMotion = {}, QObject *parent = nullptr);
    ~SettingsAttention() override;

    std::optional<SettingsAttentionTarget> target() const { return m_target; }
    bool isHighlighted() const { return m_highlighted; }
    // Whether `target`'s control shows its highlight now.
    bool highlights(SettingsAttentionTarget target) const { return m_highlighted && m_target == target; }
    // How the last change of the highlight is to be shown: a cross-fade while
    // pulsing, at once otherwise.
    std::optional<ScrylineAnimation> lastAnimation() const { return m_lastAnimation; }
    bool isRunning() const { return m_running; }

    void start(SettingsAttentionTarget target);
    // The window goes away: the sequence stops where it is, the highlight off.
    void cancel();

    // Keeps `blink` in step with the highlight of `target` for as long as both live.
    void follow(AttentionBlink *blink, SettingsAttentionTarget target);

signals:
    void changed();

private:
    QCoro::Task<void> run(CancelToken token, int generation);
    QCoro::Task<void> pulse(CancelToken token, int generation);
    QCoro::Task<void> hold(CancelToken token, int generation);
    // Sleeps; a cancellation ends the sleep early and is dropped.
    QCoro::Task<void> pause(int milliseconds, CancelToken token);
    void setHighlighted(bool highlighted, std::optional<ScrylineAnimation> animation, int generation);

    Clock &m_clock;
    std::function<bool()> m_reduceMotion;
    std::optional<SettingsAttentionTarget> m_target;
    bool m_highlighted = false;
    std::optional<ScrylineAnimation> m_lastAnimation;
    std::optional<CancelToken> m_task;
    int m_generation = 0;
    bool m_running = false;
    CancelToken m_lifetime;
};

} // namespace scryline
