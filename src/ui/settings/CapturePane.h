#pragma once

#include "model/AppSettings.h"
#include "ui/kit/Binding.h"
#include "ui/kit/ScrylineMotion.h"
#include "ui/settings/HotKeyRecorder.h"
#include "ui/settings/ShortcutRow.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace scryline {

class AttentionBlink;
class CapturePresetGrid;
class KitSlider;
class KitSwitch;
class KitText;
class SettingsBinding;
class PromptEditor;
class ValueText;

// The pane's layout constants, in points.
struct CaptureLayout {
    CaptureLayout() = delete;
    static constexpr int sectionGap = 26;
    static constexpr int eyebrowGap = 9;
    static constexpr int tileGap = 10;
    static constexpr int panelGap = 10;
    static constexpr double tileCornerRadius = 11;
    static constexpr int tileMinHeight = 72;
    static constexpr int tileVerticalPadding = 14;
    static constexpr int tileHorizontalPadding = 15;
    static constexpr int radioSize = 16;
    static constexpr int radioTitleGap = 10;
    static constexpr int rowVerticalPadding = 13;
    static constexpr int triggerDetailPadding = 16;
    static constexpr int triggerDetailGap = 22;
    static constexpr double segmentOptionWidth = 92;
    static constexpr double cornerCellWidth = 42;
    static constexpr double cornerCellHeight = 30;
    static constexpr double cornerCellGap = 5;
    static constexpr int cornerCaptionGap = 7;
    static constexpr double highlightDuration = 0.32;
    static constexpr double panelFadeDuration = 0.22;
};

// The Capture page: the preset tiles with the custom prompt or the LeetCode notice
// under them, the trigger (hot corner with its dwell, or the keyboard shortcut) and,
// in the settings window, the Advanced group. It stores nothing: every control
// writes its one field through the host's binding and shows what the host stored.
// Built anew each time its page is shown, so the Advanced group starts closed and
// the tile highlight starts on the chosen tile without travelling.
class CapturePane : public QWidget {
    Q_OBJECT

public:
    struct Inputs {
        Binding<AppSettings> settings;
        // The host's caption under the pane; the shortcut row writes it.
        Binding<std::optional<QString>> errorMessage;
        bool highlightCustomPrompt = false;
        // Off in the setup wizard.
        bool showsAdvanced = true;
        HotKeyRecorder::Services recorder;
    };

    explicit CapturePane(Inputs inputs, QWidget *parent = nullptr);
    ~CapturePane() override;

    // The texts of the pane's own.
    static QString activationLabel(ActivationMode mode);
    static QString cornerCaption(ScreenCorner corner);
    static QString footnote(const AppSettings &settings);
    static QString summary(Preset preset);

    // Turns the Custom Prompt tile's ring on or off, cross-fading with the host's
    // pulse when it passes its animation.
    void setHighlightCustomPrompt(bool highlighted, std::optional<ScrylineAnimation> animation = std::nullopt);
    // The ring around the Custom Prompt tile, for the host's attention pulse.
    AttentionBlink *customPromptAttention() const;

    SettingsBinding *binding() const { return m_binding; }
    CapturePresetGrid *presetGrid() const { return m_grid; }
    ShortcutRow *shortcutRow() const { return m_shortcutRow; }
    bool isAdvancedExpanded() const { return m_advancedExpanded; }

private:
    QWidget *makePresetGroup();
    QWidget *makeCustomPromptPanel();
    QWidget *makeLeetCodeCallout();
    QWidget *makeTriggerGroup();
    QWidget *makeCornerRow();
    QWidget *makeAdvancedGroup();
    void select(Preset preset);
    void sync();
    void syncPanel(bool animated);
    void syncTriggerDetail();
    void setAdvancedExpanded(bool expanded);

    Inputs m_inputs;
    SettingsBinding *m_binding;
    CapturePresetGrid *m_grid = nullptr;
    QWidget *m_promptPanel = nullptr;
    PromptEditor *m_promptEditor = nullptr;
    KitText *m_footnote = nullptr;
    QWidget *m_leetCodePanel = nullptr;
    QWidget *m_triggerDetail = nullptr;
    QVBoxLayout *m_triggerDetailLayout = nullptr;
    std::optional<ActivationMode> m_detailMode;
    QPointer<QWidget> m_cornerRow;
    KitText *m_cornerCaption = nullptr;
    ValueText *m_dwellValue = nullptr;
    KitSlider *m_dwellSlider = nullptr;
    QPointer<ShortcutRow> m_shortcutRow;
    QWidget *m_advancedCard = nullptr;
    ValueText *m_processingValue = nullptr;
    KitSwitch *m_processingSwitch = nullptr;
    bool m_advancedExpanded = false;
    bool m_selecting = false;
    bool m_built = false;
    std::optional<Preset> m_shownPanelPreset;
};

} // namespace scryline
