#pragma once

#include "model/AppSettings.h"
#include "ui/kit/Binding.h"
#include "ui/settings/OverlayContrast.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace scryline {

class KitSlider;
class KitSwitch;
class KitText;
class SettingsBinding;
class ValueText;
class DisclosureHeader;

// The pane's layout constants, in points.
struct OutputLayout {
    OutputLayout() = delete;
    static constexpr int sectionGap = 26;
    static constexpr int eyebrowGap = 9;
    static constexpr int columnGap = 22;
    static constexpr int leftColumnWidth = 478;
    static constexpr int rightColumnWidth = 300;
    static constexpr int previewToBehaviourGap = 14;
    static constexpr int rowHorizontalPadding = 16;
    static constexpr int rowVerticalPadding = 13;
    static constexpr int panelPadding = 16;
    static constexpr int appearanceColumnGap = 30;
    static constexpr int placementGap = 22;
    static constexpr double deliveryOptionWidth = 78;
    static constexpr double textSizeOptionWidth = 44;
    static constexpr double positionCellWidth = 32;
    static constexpr double positionCellHeight = 24;
    static constexpr double positionCellGap = 4;
    static constexpr double positionCellCornerRadius = 3;
    static constexpr int positionCaptionGap = 7;
    static constexpr int positionLabelGap = 9;
    static constexpr double swatchSize = 26;
    static constexpr double swatchGap = 7;
    static constexpr int previewDesktopHeight = 184;
    static constexpr int previewCardPadding = 14;
    static constexpr int previewDesktopPadding = 10;
    static constexpr double previewDesktopCornerRadius = 8;
    static constexpr double overlayCardMaxWidth = 196;
    static constexpr double overlayCardCornerRadius = 7;
    static constexpr double minimumOpacity = 20;
    static constexpr int opacityStep = 5; // percent
    static constexpr double panelFadeDuration = 0.22;
};

// The live preview of a result: a miniature desktop with the overlay card at the
// chosen place and look (or the clipboard pill when nothing shows on screen) and a
// footer line on how long a result stays. It only reads the settings it is given.
// Assistive technologies meet the desktop as one element, "Preview", whose value
// is the spoken state, and the footer's summary as an element of its own.
class OutputPreview : public QWidget {
    Q_OBJECT
public:
    static constexpr char sampleAnswer[] = "Three unread threads. The top one asks for the Q3 numbers by Friday.";

    explicit OutputPreview(QWidget *parent = nullptr);

    void setSettings(const AppSettings &settings);
    const AppSettings &settings() const { return m_settings; }

    static double previewTextSize(OverlayTextSize size);
    static QString previewSummary(const AppSettings &settings);
    static QString previewSpokenState(const AppSettings &settings);
    // Where the overlay card (or the pill) is drawn inside `desktop`.
    QRectF contentRect(const QRectF &desktop) const;
    QRectF desktopRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The desktop's accessible element and the footer's texts.
    QWidget *desktopElement() const { return m_desktop; }
    KitText *resultText() const { return m_result; }
    KitText *summaryText() const { return m_summary; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QSizeF overlayCardSize(double maxWidth) const;
    QSizeF pillSize() const;
    void placeChildren();

    AppSettings m_settings;
    QWidget *m_desktop;
    KitText *m_result;
    KitText *m_summary;
};

// The Output page: delivery and LeetCode notes, the on-screen overlay's placement,
// timing and appearance with the contrast check, the behaviour switches and a live
// preview. Every control writes its one field through the host's binding and
// shows what the host stored; the notification switch goes through the model,
// which asks the desktop for permission first.
class OutputPane : public QWidget {
    Q_OBJECT

public:
    // Asks for copy notifications to be switched on or off; true when stored.
    using CopyNotificationsSwitch = std::function<QCoro::Task<bool>(bool enabled)>;

    struct Inputs {
        Binding<AppSettings> settings;
        Binding<std::optional<QString>> errorMessage;
        CopyNotificationsSwitch setCopyNotificationsEnabled;
    };

    static constexpr char notificationsRefused[] = "Notifications are not allowed for Scryline.";

    explicit OutputPane(Inputs inputs, QWidget *parent = nullptr);
    ~OutputPane() override;

    static QString deliveryLabel(DeliveryMode mode);
    static QString positionName(OverlayPosition position);
    static QString positionNameForSpeech(OverlayPosition position) { return positionName(position); }
    static QString resultSecondsValue(const AppSettings &settings);
    static QString appearanceSummary(const AppSettings &settings);
    static QString opacityValue(double percent);
    static std::pair<double, double> opacityRange(double percent);
    // The step of the opacity slider nearest `percent`, within low…high.
    static double snappedOpacity(double percent, double low, double high);
    static QString textSizeLabel(OverlayTextSize size);
    static QString ratio(double value);
    static QString list(const QStringList &items);
    static QString contrastMessage(const OverlayContrast::Reading &reading, const AppSettings &settings);
    static QString behaviourSummary(const AppSettings &settings);

    SettingsBinding *binding() const { return m_binding; }
    OutputPreview *preview() const { return m_preview; }

private:
    QWidget *makeLeftColumn();
    QWidget *makeRightColumn();
    QWidget *makeDeliveryGroup();
    QWidget *makeOverlayGroup();
    QWidget *makePlacementSection();
    QWidget *makeAppearancePanel();
    QWidget *makeBehaviourGroup();
    void setAppearanceExpanded(bool expanded);
    void setBehaviourExpanded(bool expanded);
    void requestCopyNotifications(bool enabled);
    static QCoro::Task<void> copyNotificationsTask(QPointer<OutputPane> self,
                                                   Binding<std::optional<QString>> errorMessage,
                                                   CopyNotificationsSwitch change, bool enabled);
    void sync();

    Inputs m_inputs;
    SettingsBinding *m_binding;
    OutputPreview *m_preview = nullptr;
    QWidget *m_overlayCard = nullptr;
    QWidget *m_overlayOffCard = nullptr;
    DisclosureHeader *m_appearanceHeader = nullptr;
    QWidget *m_appearanceDivider = nullptr;
    QWidget *m_appearancePanel = nullptr;
    ValueText *m_resultSecondsValue = nullptr;
    KitSlider *m_resultSecondsSlider = nullptr;
    KitSwitch *m_keepSwitch = nullptr;
    KitSwitch *m_leetCodeSwitch = nullptr;
    ValueText *m_opacityValue = nullptr;
    KitSlider *m_opacitySlider = nullptr;
    KitText *m_contrastNote = nullptr;
    DisclosureHeader *m_behaviourHeader = nullptr;
    QWidget *m_behaviourRows = nullptr;
    struct BehaviourRow;
    QList<BehaviourRow *> m_rows;
    std::optional<bool> m_shownOnScreen;
    bool m_appearanceExpanded = false;
    bool m_behaviourExpanded = false;
};

} // namespace scryline
