#pragma once

#include "ui/settings/SettingsAttention.h"
#include "ui/settings/SettingsNavigation.h"
#include "ui/settings/SettingsPanes.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace scryline {

class AppModel;
class KitText;
class ReadinessControl;
class SlidingSegmentedControl;
class ThemeFade;
class TitleBand;

// The settings window's root once setup is complete: the title band, the tab strip
// with the readiness control, the selected pane in a scrolling column, and the
// error caption. It owns what the panes share (the caption, the appearance fade,
// the attention pulse) and the one settings binding through which the panes change
// the settings: reading gives the model's settings, writing applies them through
// AppModel::updateSettings and puts a refusal's text into the caption.
class SettingsView final : public QWidget {
    Q_OBJECT

public:
    SettingsView(AppModel &model, SettingsNavigation *navigation, SettingsPanes panes, Clock &clock = Clock::system(),
                 QWidget *parent = nullptr);
    ~SettingsView() override;

    SettingsDestination selectedTab() const { return m_selectedTab; }
    void selectTab(SettingsDestination tab);
    QWidget *pane() const { return m_pane; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    void setErrorMessage(const std::optional<QString> &message);
    Binding<AppSettings> settingsBinding() const;
    SettingsAttention &attention() { return m_attention; }
    ThemeFade &themeFade() { return *m_themeFade; }
    int trafficLightClearance() const { return m_trafficLightClearance; }
    // The readiness control's action: selects the tab of what keeps Scryline from
    // being ready and starts the attention pulse on its control.
    void showRelevantAttentionTarget();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void buildPane(bool animated);
    void refreshReadiness();

    QPointer<AppModel> m_model;
    QPointer<SettingsNavigation> m_navigation;
    SettingsPanes m_panes;
    Clock &m_clock;
    SettingsDestination m_selectedTab;
    KitState<SettingsTab> m_tabState;
    std::optional<QString> m_errorMessage;
    SettingsAttention m_attention;
    ThemeFade *m_themeFade;
    int m_trafficLightClearance;
    bool m_started = false;

    TitleBand *m_titleBand;
    SlidingSegmentedControl *m_tabs;
    ReadinessControl *m_readiness;
    QWidget *m_tabStrip;
    QScrollArea *m_scroll;
    QVBoxLayout *m_column;
    QWidget *m_pane = nullptr;
    KitText *m_caption;
    QWidget *m_trayNotice;
    QWidget *m_fadeCover;
};

} // namespace scryline
