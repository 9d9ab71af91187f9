#pragma once

#include "ui/kit/KitAccessibility.h"
#include "ui/kit/ScrylineTheme.h"

#include "model/AnalysisRecords.h"

#include <QWidget>

namespace scryline {

// The colours of a readiness mood: label, fill and outline.
struct ReadinessPillColors {
    ScrylineTheme::Role foreground;
    ScrylineTheme::Role fill;
    ScrylineTheme::Role stroke;
    bool operator==(const ReadinessPillColors &) const = default;
};
ReadinessPillColors readinessPillColors(ReadinessPillMood mood);

// The application's readiness as a capsule: a 6-point indicator and the lower-case
// label ("ready", "paused", "needs attention"), 11 pt monospaced, 24 high. It has no
// identifier and no name of its own: assistive technologies read its label.
class ReadinessPill : public QWidget, public KitAccessible {
    Q_OBJECT
public:
    static constexpr int indicatorSize = 6;

    explicit ReadinessPill(ReadinessState state, bool isPaused = false, QWidget *parent = nullptr);

    void setState(ReadinessState state, bool isPaused);
    ReadinessPillMood mood() const { return readinessPillMood(m_state, m_isPaused); }
    QString label() const;
    ReadinessPillColors colors() const { return readinessPillColors(mood()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    QAccessible::Role kitAccessibleRole() const override { return QAccessible::StaticText; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ReadinessState m_state;
    bool m_isPaused;
};

// A two-valued status with a checking phase, as a capsule: a spinner while
// checking, else a dot; "Checking", or the ready or attention label. Colours follow
// `ready` alone. StatusPill is 30 high with a 7-point dot in `accentDot` or
// `warning`; its New variant is 24 high, monospaced, with a configurable checking
// label, a 6-point dot in the text colour, and one accessibility element with an
// identifier.
class StatusPill : public QWidget, public KitAccessible {
    Q_OBJECT
public:
    StatusPill(bool ready, bool checking, const QString &readyLabel = QStringLiteral("Ready"),
               const QString &attentionLabel = QStringLiteral("Needs attention"), QWidget *parent = nullptr);

    void setStatus(bool ready, bool checking);
    bool isReady() const { return m_ready; }
    bool isChecking() const { return m_checking; }
    QString text() const;
    ScrylineTheme::Role foreground() const;
    ScrylineTheme::Role background() const;
    ScrylineTheme::Role border() const;
    int pillHeight() const { return m_isNew ? 24 : 30; }
    // The spinner's turn, 0…1 (advanced by a timer only while checking and shown).
    double spinnerPhase() const { return m_phase; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    QAccessible::Role kitAccessibleRole() const override { return QAccessible::StaticText; }

protected:
    StatusPill(bool ready, bool checking, const QString &readyLabel, const QString &attentionLabel,
               const QString &checkingLabel, bool isNew, QWidget *parent);
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateSpinner();

    bool m_ready;
    bool m_checking;
    QString m_readyLabel;
    QString m_attentionLabel;
    QString m_checkingLabel;
    bool m_isNew;
    int m_timer = 0;
    double m_phase = 0;
};

class StatusPillNew : public StatusPill {
    Q_OBJECT
public:
    StatusPillNew(bool ready, bool checking, const QString &readyLabel = QStringLiteral("Ready"),
                  const QString &attentionLabel = QStringLiteral("Needs attention"),
                  const QString &checkingLabel = QStringLiteral("Checking"), const QString &identifier = {},
                  QWidget *parent = nullptr);
};

} // namespace scryline
