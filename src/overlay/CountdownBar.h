#pragma once

#include "base/Clock.h"
#include "overlay/OverlayWidgets.h"
#include "overlay/ResultOverlayState.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>

namespace scryline {

// The thin bar of a result overlay that empties as its countdown runs out. With
// motion allowed it runs one linear animation from the exact fraction left to empty
// over the seconds left, snaps to the exact fraction while the countdown is paused
// and runs again from there; under Reduce Motion it follows the whole seconds
// without animating. The animation is timed on `clock`; frames only repaint, and
// only while the bar is shown.
//
// Hosting: built by ResultOverlayView when the overlay has a visible countdown.
class CountdownBar final : public QWidget, public KitAccessible {
    Q_OBJECT

public:
    CountdownBar(double total, const QColor &tint, ResultOverlayState &state, Clock &clock = Clock::system(),
                 QWidget *parent = nullptr);

    // The fill drawn now: 1 full, 0 empty.
    double displayedFraction() const;
    bool isAnimating() const { return m_animation.has_value(); }
    // Whether frames are being drawn: while animating and shown.
    bool isDrawingFrames() const { return m_frames.isActive(); }

    QSize sizeHint() const override { return {100, 2}; }
    QAccessible::Role kitAccessibleRole() const override { return QAccessible::ProgressBar; }
    bool kitAccessibleHidden() const override { return true; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct Animation {
        Clock::Instant start;
        double from;
        double seconds;
    };
    void run();
    void hold();
    bool reduceMotion() const;

    double m_total;
    QColor m_tint;
    QPointer<ResultOverlayState> m_state;
    Clock &m_clock;
    double m_fraction = 1.0;
    std::optional<Animation> m_animation;
    bool m_started = false;
    QTimer m_frames;
};

} // namespace scryline
