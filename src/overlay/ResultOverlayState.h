#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace scryline {

// The live part of a result or error overlay: its countdown and a Notes failure
// reported while it is open. The coordinator makes a fresh state for every overlay
// and drives it; the views observe it. Main thread only.
//
// The countdown publishes whole seconds and pause changes only when they change, so
// a view is not redrawn ten times a second; preciseRemaining() is a plain value that
// a smoothly animated bar reads when it needs it.
class ResultOverlayState final : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<QString> notesFailure READ notesFailure WRITE setNotesFailure NOTIFY notesFailureChanged)
    Q_PROPERTY(std::optional<int> secondsRemaining READ secondsRemaining NOTIFY secondsRemainingChanged)
    Q_PROPERTY(bool isPaused READ isPaused NOTIFY isPausedChanged)

public:
    explicit ResultOverlayState(QObject *parent = nullptr);

    // The message of a failed Notes save, shown as a banner inside a LeetCode
    // result; absent when there is none. The banner's close action clears it.
    const std::optional<QString> &notesFailure() const { return m_notesFailure; }
    void setNotesFailure(const std::optional<QString> &message);

    // Whole seconds left, rounded up; absent while no countdown runs.
    std::optional<int> secondsRemaining() const { return m_secondsRemaining; }
    // The countdown stands still because the pointer rests on the overlay.
    bool isPaused() const { return m_isPaused; }
    // Seconds left, with fractions.
    double preciseRemaining() const { return m_preciseRemaining; }
    // The countdown's full length in seconds; 0 when there is none.
    double countdownTotal() const { return m_countdownTotal; }

    // secondsRemaining / countdownTotal (absent seconds count as 0), in [0, 1];
    // 0 without a countdown.
    double steppedFraction() const;
    // preciseRemaining / countdownTotal, in [0, 1]; 0 without a countdown.
    double preciseFraction() const;

    // Starts a countdown of `total` seconds: remaining = total, whole seconds
    // rounded up.
    void beginCountdown(double total);
    // One step of the countdown: `remaining` seconds left, paused or running.
    void tick(double remaining, bool paused);

signals:
    void notesFailureChanged(const std::optional<QString> &message);
    void secondsRemainingChanged(std::optional<int> seconds);
    void isPausedChanged(bool paused);

private:
    void publishSeconds(double remaining);

    std::optional<QString> m_notesFailure;
    std::optional<int> m_secondsRemaining;
    bool m_isPaused = false;
    double m_preciseRemaining = 0;
    double m_countdownTotal = 0;
};

} // namespace scryline
