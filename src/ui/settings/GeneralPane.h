#pragma once

#include "model/Options.h"
#include "ui/settings/SettingsPanes.h"

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace scryline {

class AnalysisModeCard;
class AttentionBlink;
class KitButton;
class KitText;
class PrivacyGroup;
class StartupTile;
class AppearanceIconButton;

// The General tab: the Startup group (the appearance button and the launch-at-login
// and tray-icon switches), the Analysis mode group and the Privacy group, stacked
// 26 apart. It keeps no settings of its own: it shows the settings of its context
// and writes every change back through it; only whether the privacy details are
// open is its own, and that starts closed each time the pane is built.
class GeneralPane final : public QWidget {
    Q_OBJECT

public:
    GeneralPane(const SettingsPaneContext &context, QWidget *parent = nullptr);
    ~GeneralPane() override;

    // The appearance button's action: fades the window out, applies and stores the
    // appearance after the swap delay, and fades back in; at once under Reduce
    // Motion; nothing when the appearance is already the stored one.
    void setDarkAppearance(bool isDark);
    // The analysis-mode rows' action; nothing when `mode` is already stored.
    void select(AnalysisMode mode);
    bool privacyDetailsShown() const;
    void setPrivacyDetailsShown(bool shown);

    // Texts that follow the stored settings.
    static QString effectiveAnalysisMode(const AppSettings &settings);
    static QString privacySummary(const AppSettings &settings);
    static QString analysisModeAccessibilityValue(const AppSettings &settings);
    static QString analysisModeHelp(const AppSettings &settings);

private:
    void refresh();
    // Stores the appearance through the model; a refusal goes to the caption.
    static void applyDarkAppearance(QPointer<AppModel> model, Binding<std::optional<QString>> errorMessage, bool isDark);

    SettingsPaneContext m_context;
    AppearanceIconButton *m_appearanceButton;
    StartupTile *m_launchTile;
    StartupTile *m_menuBarTile;
    AnalysisModeCard *m_modeCard;
    PrivacyGroup *m_privacy;
    bool m_selecting = false;
};

} // namespace scryline
