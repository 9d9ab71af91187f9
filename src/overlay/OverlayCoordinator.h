#pragma once

#include "base/Cancellation.h"
#include "base/Clock.h"
#include "model/AppSettings.h"
#include "model/Options.h"
#include "overlay/Announcer.h"
#include "overlay/DeviceEvictedOrigin.h"
#include "overlay/OverlayLeaving.h"
#include "overlay/OverlayScreens.h"
#include "overlay/ResultOverlayState.h"
#include "overlay/WorkingOverlayState.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWindow>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QWidget;

namespace scryline {

class GlobalHotKeyServing;
class OverlayPanel;
class OverlayPasteboard;

// Every floating panel Scryline shows above other applications: the working
// overlay while a run captures and waits, the result overlay with its countdown,
// and the error, Notes-status, sign-in-required and device-evicted overlays.
//
// It shows what it is told, on the display it is told, with the settings handed to
// that call, and keeps no settings between calls. Each overlay has one slot; a show
// replaces what its slot holds, and every way out of the result slot (countdown,
// click, Escape, a newer result or error, clearAll) goes through one clearing path,
// which also releases the Escape key. Main thread only; no operation fails.
//
// Escape is a global hot key of its own (owner "SCOV", number 1) held only while a
// result overlay that takes it, or an error overlay, is on screen; every other
// press on the process's hot-key hub is passed on.
class OverlayCoordinator final : public QObject {
    Q_OBJECT

public:
    using Action = std::function<void()>;

    // LeetCode answers close by themselves after 3 to 15 minutes; errors after 20 s.
    static constexpr double leetCodeMinimumSeconds = 180;
    static constexpr double leetCodeMaximumSeconds = 900;
    static constexpr double errorSeconds = 20;
    static constexpr double notesStatusSeconds = 20;
    // The countdown's step.
    static constexpr std::chrono::milliseconds tickInterval{100};

    // `hotKeys` and `pasteboard` must outlive the coordinator.
    OverlayCoordinator(GlobalHotKeyServing &hotKeys, std::shared_ptr<const OverlayScreens> screens,
        std::shared_ptr<Announcer> announcer, OverlayPasteboard &pasteboard, Clock &clock = Clock::system(),
        QObject *parent = nullptr);
    // Does what invalidate() does: no panel, key grab or hot-key handler outlives the
    // coordinator.
    ~OverlayCoordinator() override;
    OverlayCoordinator(const OverlayCoordinator &) = delete;
    OverlayCoordinator &operator=(const OverlayCoordinator &) = delete;

    // How the panels it closes leave the screen. With `leaving`, a closed panel outside
    // the window manager's hands leaves the screen as a grab takes it away: moved
    // beyond every monitor, so that a compositing manager draws its place anew at once
    // instead of fading the window out there; every capture waits for that place, and
    // the window is unmapped only once it has been drawn anew (or is no longer
    // followed): unmapped before the compositor has drawn a frame that took in the
    // move, it may still be faded out where it stood. Without (as made), a closed panel
    // is hidden at once. Once, before the first panel is shown.
    void setLeaving(std::shared_ptr<OverlayLeaving> leaving) { m_leaving = std::move(leaving); }

    // How long a result stays (none: until dismissed) and the countdown its view
    // shows (none: no countdown bar).
    static std::optional<double> dismissalSeconds(ResultKind kind, const AppSettings &settings);
    static std::optional<double> countdownSeconds(ResultKind kind, const AppSettings &settings);

public slots:
    // The working overlay (not clickable, never focused) until clearWorking(). Not
    // shown, and logged, when the display is not attached; a working overlay
    // already on screen then stays.
    void showWorking(quint32 displayID, const AppSettings &settings);
    // Switches the working overlay to the slow-response text and announces it, once.
    void markWorkingSlow();
    void clearWorking();

    // The answer in the result overlay, replacing any result or error overlay.
    // `copiedToClipboard` absent lets the settings' delivery mode say whether the
    // answer is already on the clipboard. Not shown, and logged, when the display is
    // not attached; an overlay already on screen then stays.
    void showResult(const QString &text, ResultKind kind, const std::optional<QString> &questionTitle,
        std::optional<LeetCodeAnswerStatus> answerStatus, quint32 displayID, const AppSettings &settings,
        std::optional<bool> copiedToClipboard = std::nullopt);
    // Closes the result or error overlay with its countdown and Escape key.
    void clearResult();

    // An error (already sanitised) in the result slot: 20 s, Escape, a click and a
    // pause while hovered, whatever the settings say. On the primary screen when the
    // display is absent or not attached. The message is never logged.
    void showError(const QString &message, std::optional<quint32> displayID, const AppSettings &settings);

    // A failed Notes save: inside an open LeetCode result, else in a panel of its own
    // at the top centre of the display for 20 s (nothing when the display is gone).
    void showNotesStatus(const QString &message, quint32 displayID, const AppSettings &settings);

    // The sign-in card; ignored while one is shown. `onLogin` runs after the card has
    // closed, also when the coordinator is gone by then.
    void showAuthenticationRequired(quint32 displayID, const AppSettings &settings, Action onLogin,
        DeviceEvictedOrigin origin = DeviceEvictedOrigin::beforeCapture);
    void clearAuthenticationRequired();
    // The signed-in-elsewhere card; ignored while one is shown.
    void showDeviceEvicted(quint32 displayID, DeviceEvictedOrigin origin, const AppSettings &settings,
        Action onOpenAccount);
    void clearDeviceEvicted();

    // Clears the working, result, Notes-status and both account overlays.
    void clearAll();
    // clearAll(), then removes the hot-key handler. Once, at quit; later calls do
    // nothing further.
    void invalidate();

public:
    // What is on screen, for the application's tests and the diagnostics.
    QWidget *workingPanel() const;
    QWidget *resultPanel() const;
    QWidget *notesPanel() const;
    QWidget *authenticationPanel() const;
    QWidget *deviceEvictedPanel() const;
    WorkingOverlayState *workingState() const { return m_workingState; }
    ResultOverlayState *resultState() const { return m_resultState; }
    std::optional<ResultKind> resultKind() const { return m_resultKind; }
    bool resultHovered() const { return m_resultHovered; }
    bool isEscapeRegistered() const { return m_escapeHotKey.has_value(); }
    bool isInvalidated() const { return m_invalidated; }

    // Takes every visible panel off the screen for a screen grab and returns them
    // afterwards; a panel closed or replaced meanwhile stays away, and a panel shown
    // meanwhile appears only when the grab is over. Calls nest.
    // hidePanelsForCapture() returns whether it took a panel off the screen.
    bool hidePanelsForCapture();
    void showPanelsAfterCapture();
    // The native windows of the panels on the screen now.
    std::vector<WId> panelsOnScreen() const;
    bool isHiddenForCapture() const { return m_captureDepth > 0; }

private:
    struct PanelLayout;
    OverlayPanel *makePanel(const QRect &visibleFrame, const PanelLayout &layout, QWidget *content);
    void closePanel(QPointer<OverlayPanel> &slot);
    // Hands the closed `panel` to the leaving: moved off every monitor, hidden once its
    // place is drawn anew; whether it took that way (its place can be followed).
    bool leaveTheScreen(OverlayPanel *panel);
    void registerEscape();
    void unregisterEscape();
    bool handleHotKey(quint32 signature, quint32 id);
    void startResultTimer(double seconds, bool extendOnHover);
    void announceResult(const QString &text, ResultKind kind, bool isError);
    void announce(const QString &text, AnnouncementPriority priority, QObject *source);
    void clearNotesStatus();
    void setResultHovered(bool hovering);
    // What the view of the result `state` reports, a dismissal and the pointer over it:
    // each counts only while that result is the one shown. A closed panel still hears
    // the pointer leave it as it moves away, maybe once a newer result shows.
    std::pair<Action, std::function<void(bool)>> resultReports(ResultOverlayState *state);
    // Keeps the account cards above the other overlays while they are shown.
    void tuckOverlaysUnder(OverlayPanel *card);
    void raiseOverlays();
    std::optional<QRect> accountCardFrame(quint32 displayID) const;
    void showAccountCard(QPointer<OverlayPanel> &slot, const QRect &frame, PanelLayout layout,
        const QString &accessibleName, QWidget *content);
    void closeAccountCard(QPointer<OverlayPanel> &slot);

    GlobalHotKeyServing &m_hotKeys;
    std::shared_ptr<const OverlayScreens> m_screens;
    std::shared_ptr<Announcer> m_announcer;
    OverlayPasteboard &m_pasteboard;
    Clock &m_clock;
    std::shared_ptr<OverlayLeaving> m_leaving;

    std::optional<quint64> m_eventHandler;
    std::optional<quint64> m_escapeHotKey;
    QPointer<OverlayPanel> m_workingPanel;
    QPointer<WorkingOverlayState> m_workingState;
    QPointer<OverlayPanel> m_resultPanel;
    std::optional<CancelToken> m_resultTask;
    bool m_resultHovered = false;
    std::optional<ResultKind> m_resultKind;
    QPointer<ResultOverlayState> m_resultState;
    QPointer<OverlayPanel> m_notesPanel;
    std::optional<CancelToken> m_notesTask;
    QPointer<OverlayPanel> m_authenticationPanel;
    QPointer<OverlayPanel> m_deviceEvictedPanel;
    // Closed panels waiting for the event loop to delete them, or beyond every monitor
    // for their place to be drawn anew: they go with the coordinator at the latest, as
    // their contents use its clock.
    std::vector<QPointer<OverlayPanel>> m_closedPanels;
    // Closed while away for a grab: hidden when the grab is over.
    std::vector<QPointer<OverlayPanel>> m_closedWhileAway;
    int m_captureDepth = 0;
    bool m_invalidated = false;
    bool m_destroying = false;
};

} // namespace scryline
