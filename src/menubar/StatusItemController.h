#pragma once

#include "analysis/AppModel.h"
#include "base/Cancellation.h"
#include "base/Clock.h"
#include "menubar/MenuBarPopoverWindow.h"
#include "menubar/PopoverDropdowns.h"
#include "menubar/PopoverWindowing.h"
#include "menubar/ScrylineIdentity.h"
#include "menubar/ScrylineStatusBarProviding.h"
#include "ui/kit/WindowLeaving.h"

#include <QMenu>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace scryline {

// The status menu's variable texts and switches.
struct ScrylineStatusMenuState {
    bool analyzeEnabled = false;
    QString pauseTitle;
    QString presetTitle;
    QString activationTitle;
    bool copyEnabled = false;

    ScrylineStatusMenuState(const AppSettings &settings, bool hasLastResult);
    bool operator==(const ScrylineStatusMenuState &) const = default;
};

// Scryline's presence in the tray: the icon, which follows the model's settings,
// analysis state and screen access (and animates its pupil between resting and
// capturing), the context menu and the popover. Keeps its own copy of the three
// model values; each change of the model reaches it as a posted task. Main thread.
class ScrylineStatusItemController final : public QObject {
    Q_OBJECT

public:
    // Builds the popover's content for the model (the controller's dropdowns are
    // popoverDropdowns()); parent is the popover window. Called once, at the first
    // opening. Without one the popover shows MenuBarPopoverView.
    using PopoverContentFactory = std::function<QWidget *(AppModel &model)>;

    ScrylineStatusItemController(AppModel &model, std::shared_ptr<ScrylineStatusBarProviding> statusBar,
        PopoverContentFactory makePopoverContent = {}, Clock &clock = Clock::system(), QObject *parent = nullptr);
    ~ScrylineStatusItemController() override;

    // The window system's side of the popover: how it leaves the screen before an
    // analysis started from it, and when another application becomes active. Without
    // one the popover is hidden with no wait and only its own outside click closes it.
    void setPopoverWindowing(std::shared_ptr<PopoverWindowing> windowing);
    // How the context menu and the popover leave the screen when they close; without
    // one they are simply unmapped.
    void setMenuLeaving(std::shared_ptr<WindowLeaving> leaving);

    // Takes everything down: the item, its menu and popover, the observation of the
    // model. Afterwards the controller reacts to nothing.
    void invalidate();

    // --- What it shows (read by tests and the application) ------------------------
    ScrylineStatusItem *statusItem() const { return m_statusItem.get(); }
    std::optional<ScrylineDisplayState> displayedState() const { return m_displayedState; }
    double currentPupilRadius() const { return m_currentPupilRadius; }
    LeavingMenu &secondaryMenu() { return m_secondaryMenu; }
    MenuBarPopoverWindow *popover() const { return m_popover; }
    // Not while it leaves the screen, closed.
    bool isPopoverShown() const { return m_popover && m_popover->isVisible() && !m_popover->isLeaving(); }
    // Which popover dropdown is open; shared with the popover's view.
    PopoverDropdownController &popoverDropdowns() { return m_popoverDropdowns; }
    // Whether the key and dismiss monitors are installed (only while shown).
    bool popoverMonitorsInstalled() const { return m_keyMonitorInstalled || m_dismissMonitorsInstalled; }

    // --- Commands of the menu -------------------------------------------------------
    void analyzeCurrentDisplay();
    void togglePaused();
    void presentSettings();
    void showTestOverlay();
    void copyLastResult();
    void showLastResultAgain();
    void runDiagnostics();
    void terminate();

    // --- The item's clicks ------------------------------------------------------------
    void statusItemClicked(ScrylineStatusClick click);
    void showSecondaryMenu();
    void togglePopover();
    void showPopover();
    void closePopover();
    void closePopoverRestoringFocus();
    // The popover's analyse command (after the view's dismissRestoringFocus, or on
    // its own): closes the popover, giving the focus back, and starts the analysis
    // once the popover is off the screen, so that the capture never contains it.
    void analyzeFromPopover();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void observeModel();
    void synchronizeStatusItem();
    void ensureStatusItem();
    void removeStatusItem();
    void transition(ScrylineDisplayState state);
    void refreshImage();
    void buildMenu();
    void rebuildMenu();
    void menuWillOpen();
    QCoro::Task<void> animatePupil(double start, double delta, CancelToken token);
    void cancelAnimation();
    MenuBarPopoverWindow &ensurePopover();
    void installKeyMonitor();
    void removeKeyMonitor();
    void installDismissMonitors();
    void removeDismissMonitors();
    void setPopoverActions();
    void popoverShownAgain();
    void startWithdrawal();
    QCoro::Task<void> withdrawPopover();
    void popoverDidClose();
    // Posts `work` to run later on the main thread unless the controller is gone or
    // invalidated by then.
    void post(std::function<void()> work);

    QPointer<AppModel> m_model;
    std::shared_ptr<ScrylineStatusBarProviding> m_statusBar;
    LeavingMenu m_secondaryMenu;
    // The menu's items whose title or state follows the model.
    struct MenuItems {
        QAction *analyze = nullptr;
        QAction *pause = nullptr;
        QAction *preset = nullptr;
        QAction *activation = nullptr;
        QAction *copy = nullptr;
        QAction *showAgain = nullptr;
    } m_menuItems;
    std::unique_ptr<ScrylineStatusItem> m_statusItem;
    QPointer<MenuBarPopoverWindow> m_popover;
    bool m_keyMonitorInstalled = false;
    bool m_dismissMonitorsInstalled = false;
    bool m_appWasActiveWhenPopoverOpened = false;
    AppSettings m_settings;
    AnalysisState m_analysisState = AnalysisState::idle;
    bool m_hasScreenRecording = false;
    std::optional<ScrylineDisplayState> m_displayedState;
    double m_currentPupilRadius = ScrylineStatusIconRenderer::restingPupilRadius;
    std::optional<CancelToken> m_animationTask;
    QList<QMetaObject::Connection> m_subscriptions;
    PopoverContentFactory m_makePopoverContent;
    Clock &m_clock;
    std::shared_ptr<PopoverWindowing> m_popoverWindowing;
    std::shared_ptr<WindowLeaving> m_leaving;
    QMetaObject::Connection m_activationMonitor;
    // A close followed until the popover is off the screen is under way, and an
    // analysis waits for its end.
    bool m_withdrawing = false;
    bool m_openingPopover = false;
    bool m_analyzeAfterWithdrawal = false;
    bool m_invalidated = false;
    // Last: lives as long as the controller and is shared with the popover's view.
    PopoverDropdownController m_popoverDropdowns;
};

} // namespace scryline
