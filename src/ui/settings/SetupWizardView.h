#pragma once

#include "model/AppSettings.h"
#include "ui/settings/SettingsPanes.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace scryline {

class AppModel;
class KitText;
class PrimaryButton;
class StatusPill;

// The first-run setup wizard: privacy and the screen permission, what to capture
// (the Capture pane on a draft), then the start-up option and the service check.
// Everything the user edits goes into a draft taken from the model's settings when
// the wizard is created; Finish hands it once to AppModel::saveSettings, Cancel
// drops it and tells AppModel::cancelSetup. Return presses the primary button while
// it is enabled.
class SetupWizardView final : public QWidget {
    Q_OBJECT

public:
    // `close` closes the configuration window (Cancel, and Finish once saved).
    SetupWizardView(AppModel &model, SettingsPanes panes, std::function<void()> close, Clock &clock = Clock::system(),
                    QWidget *parent = nullptr);
    ~SetupWizardView() override;

    int step() const { return m_step; }
    const AppSettings &draft() const { return m_draft; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    bool privacyDetailsShown() const { return m_privacyDetailsShown; }
    bool canAdvance() const;
    QString subtitle() const;

    // The footer's actions.
    void advance();
    void back();
    void cancel();
    void setPrivacyDetailsShown(bool shown);
    void setLaunchAtLogin(bool on);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void setErrorMessage(const std::optional<QString> &message);
    void setStep(int step);
    void showStep();
    void refresh();
    QWidget *privacyStep();
    QWidget *captureStep();
    QWidget *readyStep();

    QPointer<AppModel> m_model;
    SettingsPanes m_panes;
    std::function<void()> m_close;
    Clock &m_clock;
    AppSettings m_draft;
    int m_step = 0;
    std::optional<QString> m_errorMessage;
    bool m_privacyDetailsShown = false;
    // Bumped by every arrival at a step: a check started for an earlier arrival is
    // not this one's.
    int m_stepGeneration = 0;

    KitText *m_subtitle;
    KitText *m_counter;
    QScrollArea *m_scroll;
    QWidget *m_content = nullptr;
    KitText *m_caption;
    QPushButton *m_backButton;
    PrimaryButton *m_primary;
    // The parts of the step on show that follow the model.
    std::function<void()> m_refreshStep;
    // Told when the draft changes (the Capture pane's binding).
    KitStateSignal m_draftChanged;
};

} // namespace scryline
