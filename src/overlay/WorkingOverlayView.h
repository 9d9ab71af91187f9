#pragma once

#include "model/AppSettings.h"
#include "overlay/OverlayWidgets.h"
#include "overlay/WorkingOverlayState.h"

#include <QPointer>
#include <QWidget>

class QVariantAnimation;

namespace scryline {

// The spinning indicator of the working overlay: an open arc turning once a
// second for as long as it is shown. Decoration only.
class ActivitySpinner final : public QWidget, public KitAccessible {
    Q_OBJECT

public:
    ActivitySpinner(const QColor &color, QWidget *parent = nullptr);

    QSize sizeHint() const override { return {16, 16}; }
    bool isSpinning() const;
    QAccessible::Role kitAccessibleRole() const override { return QAccessible::Animation; }
    bool kitAccessibleHidden() const override { return true; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QColor m_color;
    double m_angle = 0;
    QVariantAnimation *m_turn;
};

// The card that says an analysis is under way: a spinner beside "SCRYLINE IS
// ANALYZING" and a status line that turns to the slow-response text when the state
// says so, with no transition. Colours, text size and background follow the
// settings, like the result card that replaces it.
//
// Hosting: make it the whole content of the 400 × 112 working panel (it takes no
// clicks or keys); it observes `state` until either goes.
class WorkingOverlayView final : public QWidget, public KitAccessible {
    Q_OBJECT

public:
    WorkingOverlayView(const AppSettings &settings, WorkingOverlayState &state, QWidget *parent = nullptr);

    QString status() const;
    double statusOpacity() const;
    FittedLabel *statusLabel() const { return m_status; }

    QAccessible::Role kitAccessibleRole() const override { return QAccessible::StaticText; }
    QString kitAccessibleValue() const override { return status(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    AppSettings m_settings;
    QPointer<WorkingOverlayState> m_state;
    FittedLabel *m_status;
};

} // namespace scryline
