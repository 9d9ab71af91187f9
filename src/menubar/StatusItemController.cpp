#include "menubar/StatusItemController.h"

#include "base/Log.h"
#include "menubar/MenuBarPopoverState.h"
#include "menubar/MenuBarPopoverView.h"
#include "model/Options.h"
#include "ui/kit/ShortcutText.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QWindow>

#include <chrono>
#include <cmath>
#include <utility>

namespace scryline {

namespace {
using namespace std::chrono_literals;
constexpr int pupilAnimationSteps = 11;
constexpr Duration pupilAnimationStepInterval = 16ms;
} // namespace

ScrylineStatusMenuState::ScrylineStatusMenuState(const AppSettings &settings, bool hasLastResult)
    : analyzeEnabled(!settings.paused && settings.configured),
      pauseTitle(settings.paused ? QStringLiteral("Resume Scryline") : QStringLiteral("Pause Scryline")),
      presetTitle(QStringLiteral("Preset: ") + label(settings.preset)),
      activationTitle(settings.activationMode == ActivationMode::corner
              ? QStringLiteral("Activation: ") + label(settings.corner) + QStringLiteral(" Corner")
              : QStringLiteral("Activation: ") + shortcutDisplayText(settings.hotKey)),
      copyEnabled(hasLastResult)
{
}

ScrylineStatusItemController::ScrylineStatusItemController(AppModel &model,
    std::shared_ptr<ScrylineStatusBarProviding> statusBar, PopoverContentFactory makePopoverContent, Clock &clock,
    QObject *parent)
    : QObject(parent),
      m_model(&model),
      m_statusBar(std::move(statusBar)),
      m_settings(model.settings()),
      m_analysisState(model.state()),
      m_hasScreenRecording(model.hasScreenRecording()),
      m_makePopoverContent(std::move(makePopoverContent)),
      m_clock(clock)
{
    connect(&m_secondaryMenu, &QMenu::aboutToShow, this, &ScrylineStatusItemController::menuWillOpen);
    buildMenu();
    observeModel();
    synchronizeStatusItem();
}

ScrylineStatusItemController::~ScrylineStatusItemController()
{
    invalidate();
}

void ScrylineStatusItemController::setPopoverWindowing(std::shared_ptr<PopoverWindowing> windowing)
{
    removeDismissMonitors();
    m_popoverWindowing = std::move(windowing);
    if (isPopoverShown())
        installDismissMonitors();
}

void ScrylineStatusItemController::setMenuLeaving(std::shared_ptr<WindowLeaving> leaving)
{
    m_leaving = std::move(leaving);
    m_secondaryMenu.setLeaving(m_leaving);
    if (m_popover)
        m_popover->setLeaving(m_leaving);
}

void ScrylineStatusItemController::post(std::function<void()> work)
{
    QMetaObject::invokeMethod(
        this,
        [this, work = std::move(work)] {
            if (!m_invalidated)
                work();
        },
        Qt::QueuedConnection);
}

void ScrylineStatusItemController::observeModel()
{
    // Each change is acted on in a task of its own, with the value it carried. A
    // signal does not replay the current value on connection, so the current values
    // are posted once as well.
    AppModel *model = m_model.data();
    const auto onSettings = [this, model] {
        const AppSettings value = model->settings();
        post([this, value] {
            m_settings = value;
            synchronizeStatusItem();
        });
    };
    const auto onState = [this, model] {
        const AnalysisState value = model->state();
        post([this, value] {
            m_analysisState = value;
            synchronizeStatusItem();
        });
    };
    const auto onScreenRecording = [this, model] {
        const bool value = model->screenRecordingGranted();
        post([this, value] {
            m_hasScreenRecording = value;
            synchronizeStatusItem();
        });
    };
    m_subscriptions << connect(model, &AppModel::settingsChanged, this, onSettings);
    m_subscriptions << connect(model, &AppModel::stateChanged, this, onState);
    m_subscriptions << connect(model, &AppModel::screenRecordingGrantedChanged, this, onScreenRecording);
    onSettings();
    onState();
    onScreenRecording();
    // Palette changes (the application's appearance, the desktop's colours) redraw
    // the icon.
    qApp->installEventFilter(this);
}

bool ScrylineStatusItemController::eventFilter(QObject *watched, QEvent *event)
{
    if (m_invalidated)
        return false;
    if (event->type() == QEvent::ApplicationPaletteChange && watched == qApp) {
        post([this] { refreshImage(); });
        return false;
    }
    if (event->type() == QEvent::KeyPress && m_keyMonitorInstalled && isPopoverShown() && watched->isWidgetType()
        && static_cast<QWidget *>(watched)->window() == m_popover) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (MenuBarPopoverActions::handleDropdownKey && MenuBarPopoverActions::handleDropdownKey(key))
            return true;
        if (key == Qt::Key_Escape) {
            closePopover();
            return true;
        }
    }
    return false;
}

void ScrylineStatusItemController::synchronizeStatusItem()
{
    if (!m_settings.showInMenuBar) {
        removeStatusItem();
        return;
    }
    ensureStatusItem();
    transition(resolveDisplayState(m_settings.paused, m_hasScreenRecording, m_analysisState));
    rebuildMenu();
}

void ScrylineStatusItemController::ensureStatusItem()
{
    if (m_statusItem)
        return;
    m_statusItem = m_statusBar->statusItem();
    if (!m_statusItem)
        return;
    m_statusItem->setToolTip(QStringLiteral("Scryline"));
    connect(m_statusItem.get(), &ScrylineStatusItem::clicked, this, &ScrylineStatusItemController::statusItemClicked);
    // The panel under the icon turned light or dark: redrawn, later, like every
    // change of the system's colours.
    connect(m_statusItem.get(), &ScrylineStatusItem::effectiveAppearanceChanged, this,
        [this] { post([this] { refreshImage(); }); });
}

void ScrylineStatusItemController::removeStatusItem()
{
    cancelAnimation();
    m_displayedState.reset();
    closePopover();
    if (!m_statusItem)
        return;
    m_statusBar->removeStatusItem(*m_statusItem);
    m_statusItem->disconnect(this);
    // Later: the removal may come from inside one of the item's own signals.
    m_statusItem.release()->deleteLater();
}

void ScrylineStatusItemController::cancelAnimation()
{
    if (m_animationTask)
        m_animationTask->cancel();
    m_animationTask.reset();
}

void ScrylineStatusItemController::transition(ScrylineDisplayState state)
{
    if (!m_statusItem)
        return;
    const std::optional<ScrylineDisplayState> previous = m_displayedState;
    m_displayedState = state;
    m_statusItem->setToolTip(QStringLiteral("Scryline \u2014 ") + accessibilityValue(state));
    cancelAnimation();

    if (state == ScrylineDisplayState::paused) {
        // A pause shows at once.
        m_currentPupilRadius = ScrylineStatusIconRenderer::restingPupilRadius;
        refreshImage();
        return;
    }
    const double target = state == ScrylineDisplayState::capturing ? ScrylineStatusIconRenderer::capturingPupilRadius
                                                                   : ScrylineStatusIconRenderer::restingPupilRadius;
    if (!previous || m_currentPupilRadius == target) {
        m_currentPupilRadius = target;
        refreshImage();
        return;
    }
    const CancelToken token;
    m_animationTask = token;
    QCoro::Task<void> animation = animatePupil(m_currentPupilRadius, target - m_currentPupilRadius, token);
    Q_UNUSED(animation);
}

QCoro::Task<void> ScrylineStatusItemController::animatePupil(double start, double delta, CancelToken token)
{
    QPointer<ScrylineStatusItemController> self(this);
    Clock &clock = m_clock;
    for (int step = 1; step <= pupilAnimationSteps; ++step) {
        if (!self || token.isCancelled())
            co_return;
        const double progress = double(step) / pupilAnimationSteps;
        const double eased = 1 - std::pow(1 - progress, 3); // ease-out cubic
        m_currentPupilRadius = start + delta * eased;
        refreshImage();
        if (step < pupilAnimationSteps) {
            try {
                QCoro::Task<void> sleeping = clock.sleep(pupilAnimationStepInterval, token);
                co_await std::move(sleeping);
            } catch (const CancellationError &) {
                // The next step's checks end the loop.
            }
        }
    }
}

void ScrylineStatusItemController::refreshImage()
{
    if (!m_statusItem || !m_displayedState)
        return;
    const std::optional<double> radius =
        *m_displayedState == ScrylineDisplayState::paused ? std::nullopt : std::optional<double>(m_currentPupilRadius);
    m_statusItem->setImage(
        ScrylineStatusIconRenderer::image(*m_displayedState, radius, m_statusItem->effectiveAppearance()));
}

void ScrylineStatusItemController::buildMenu()
{
    const auto actionItem = [this](void (ScrylineStatusItemController::*command)()) {
        QAction *action = m_secondaryMenu.addAction(QString());
        connect(action, &QAction::triggered, this, command);
        return action;
    };
    const auto informationalItem = [this] {
        QAction *action = m_secondaryMenu.addAction(QString());
        action->setEnabled(false);
        return action;
    };
    m_menuItems.analyze = actionItem(&ScrylineStatusItemController::analyzeCurrentDisplay);
    m_menuItems.analyze->setText(QStringLiteral("Analyze Current Display"));
    m_menuItems.pause = actionItem(&ScrylineStatusItemController::togglePaused);
    m_secondaryMenu.addSeparator();
    m_menuItems.preset = informationalItem();
    m_menuItems.activation = informationalItem();
    m_secondaryMenu.addSeparator();
    actionItem(&ScrylineStatusItemController::presentSettings)->setText(QStringLiteral("Settings\u2026"));
    actionItem(&ScrylineStatusItemController::showTestOverlay)->setText(QStringLiteral("Show Test Overlay"));
    m_menuItems.copy = actionItem(&ScrylineStatusItemController::copyLastResult);
    m_menuItems.copy->setText(QStringLiteral("Copy Last Result"));
    m_menuItems.showAgain = actionItem(&ScrylineStatusItemController::showLastResultAgain);
    m_menuItems.showAgain->setText(QStringLiteral("Show Last Result Again"));
    actionItem(&ScrylineStatusItemController::runDiagnostics)->setText(QStringLiteral("Run Diagnostics"));
    m_secondaryMenu.addSeparator();
    actionItem(&ScrylineStatusItemController::terminate)->setText(QStringLiteral("Quit Scryline"));
}

void ScrylineStatusItemController::rebuildMenu()
{
    // The items are brought up to date where they stand, never taken out and put
    // back: the model changes while the menu is open (becoming active re-reads the
    // screen access), and a shown menu emptied for a moment shrinks to nothing,
    // which unmaps its window and with it the menu's hold on the keyboard and
    // pointer; the toolkit then takes the application for inactive and closes it.
    const bool hasLastResult = m_model && m_model->lastResult().has_value();
    const ScrylineStatusMenuState state(m_settings, hasLastResult);
    m_menuItems.analyze->setEnabled(state.analyzeEnabled);
    m_menuItems.pause->setText(state.pauseTitle);
    m_menuItems.preset->setText(state.presetTitle);
    m_menuItems.activation->setText(state.activationTitle);
    m_menuItems.copy->setEnabled(state.copyEnabled);
    m_menuItems.showAgain->setEnabled(state.copyEnabled);
}

void ScrylineStatusItemController::menuWillOpen()
{
    if (m_invalidated)
        return;
    rebuildMenu();
    refreshImage();
}

void ScrylineStatusItemController::analyzeCurrentDisplay()
{
    if (m_model)
        m_model->analyzeCurrentDisplay();
}

void ScrylineStatusItemController::togglePaused()
{
    if (m_model)
        m_model->togglePaused();
}

void ScrylineStatusItemController::presentSettings()
{
    if (m_model)
        m_model->presentSettings(SettingsDestination::general);
}

void ScrylineStatusItemController::showTestOverlay()
{
    if (m_model)
        m_model->showTestOverlay();
}

void ScrylineStatusItemController::copyLastResult()
{
    if (m_model)
        m_model->copyLastResult();
}

void ScrylineStatusItemController::showLastResultAgain()
{
    if (m_model)
        m_model->showLastResultAgain();
}

void ScrylineStatusItemController::runDiagnostics()
{
    if (m_model)
        m_model->runDiagnostics();
}

void ScrylineStatusItemController::terminate()
{
    if (m_model)
        m_model->terminate();
}

void ScrylineStatusItemController::statusItemClicked(ScrylineStatusClick click)
{
    if (m_invalidated)
        return;
    if (click.secondary || click.control)
        showSecondaryMenu();
    else
        togglePopover();
}

void ScrylineStatusItemController::showSecondaryMenu()
{
    if (!m_statusItem)
        return;
    closePopover();
    rebuildMenu();
    m_statusItem->popUpMenu(m_secondaryMenu);
}

void ScrylineStatusItemController::togglePopover()
{
    if (isPopoverShown())
        closePopover();
    else
        showPopover();
}

MenuBarPopoverWindow &ScrylineStatusItemController::ensurePopover()
{
    if (!m_popover) {
        QWidget *content = nullptr;
        if (m_model && m_makePopoverContent) {
            content = m_makePopoverContent(*m_model);
        } else if (m_model) {
            auto *view = new MenuBarPopoverView(*m_model, m_popoverDropdowns, m_clock);
            // The view has asked to be closed by then; the analysis waits until the
            // popover is off the screen.
            QPointer<ScrylineStatusItemController> self(this);
            view->commands().analyze = [self] {
                if (self)
                    self->analyzeFromPopover();
            };
            content = view;
        }
        m_popover = new MenuBarPopoverWindow(content);
        m_popover->setLeaving(m_leaving);
        connect(m_popover, &MenuBarPopoverWindow::closed, this, &ScrylineStatusItemController::popoverDidClose);
        connect(m_popover, &MenuBarPopoverWindow::shown, this, &ScrylineStatusItemController::popoverShownAgain);
    }
    return *m_popover;
}

void ScrylineStatusItemController::showPopover()
{
    if (m_invalidated)
        return;
    MenuBarPopoverWindow &popover = ensurePopover();
    m_appWasActiveWhenPopoverOpened = QGuiApplication::applicationState() == Qt::ApplicationActive;
    setPopoverActions();
    if (m_model)
        m_model->refreshSystemState();
    if (m_popoverWindowing)
        m_popoverWindowing->popoverWillOpen();
    m_openingPopover = true;
    popover.popUp(m_statusItem ? m_statusItem->geometry() : QRect());
    m_openingPopover = false;
    installKeyMonitor();
    installDismissMonitors();
    logInfo(ScrylineLog::lifecycle(), QStringLiteral("Menu bar popover opened"));
}

void ScrylineStatusItemController::setPopoverActions()
{
    QPointer<ScrylineStatusItemController> self(this);
    MenuBarPopoverActions::dismiss = [self] {
        if (self)
            self->closePopover();
    };
    MenuBarPopoverActions::dismissRestoringFocus = [self] {
        if (self)
            self->closePopoverRestoringFocus();
    };
    m_popoverDropdowns.closeImmediately();
    MenuBarPopoverActions::handleDropdownKey = [self](int key) {
        return self && self->m_popoverDropdowns.handleKey(key);
    };
}

void ScrylineStatusItemController::popoverShownAgain()
{
    // A capture takes every window of ours off the screen and brings back the ones it
    // took, the popover among them. The toolkit shows it again as the popup it was,
    // with its hold on the keyboard and pointer, but taking it away was a close, which
    // cleared its hooks: they are set again, as an opening sets them. Hiding and
    // showing it once more would give the keyboard up again, and the toolkit waits
    // only a moment for the keyboard to come back before it closes every popup: on a
    // busy machine it hears of the return too late.
    if (m_invalidated || m_openingPopover || m_keyMonitorInstalled || !isPopoverShown())
        return;
    setPopoverActions();
    installKeyMonitor();
    installDismissMonitors();
}

void ScrylineStatusItemController::installKeyMonitor()
{
    // Keys reach the popover through the application's event filter (installed with
    // the observation of the model); this switch lets it look at them.
    m_keyMonitorInstalled = true;
}

void ScrylineStatusItemController::removeKeyMonitor()
{
    m_keyMonitorInstalled = false;
}

void ScrylineStatusItemController::installDismissMonitors()
{
    removeDismissMonitors();
    // A click outside the popover closes it by itself: the popup holds the pointer
    // while it is shown. Another application becoming active is the window system's
    // to report.
    m_dismissMonitorsInstalled = true;
    if (!m_popoverWindowing)
        return;
    m_activationMonitor = connect(m_popoverWindowing.get(), &PopoverWindowing::otherApplicationActivated, this,
        // After the event that reported it has been handled.
        [this] { post([this] { closePopover(); }); });
}

void ScrylineStatusItemController::removeDismissMonitors()
{
    if (m_activationMonitor)
        disconnect(m_activationMonitor);
    m_activationMonitor = {};
    m_dismissMonitorsInstalled = false;
}

void ScrylineStatusItemController::closePopover()
{
    removeKeyMonitor();
    removeDismissMonitors();
    MenuBarPopoverActions::clear();
    m_popoverDropdowns.closeImmediately();
    if (m_popover && m_popover->isVisible())
        m_popover->close();
}

void ScrylineStatusItemController::closePopoverRestoringFocus()
{
    // The popup never takes the desktop's focus from the window that had it (it
    // only grabs the keyboard while open), so closing it gives the focus back.
    // This close comes before an analysis: the window system is followed until the
    // popover is off the screen.
    if (m_popoverWindowing && !m_withdrawing && isPopoverShown() && m_popover->windowHandle())
        startWithdrawal();
    else
        closePopover();
}

void ScrylineStatusItemController::analyzeFromPopover()
{
    if (m_invalidated)
        return;
    if (!m_withdrawing)
        closePopoverRestoringFocus();
    // Closed already without being followed: the server still has to be seen to
    // have unmapped it.
    if (!m_withdrawing && m_popoverWindowing && m_popover && m_popover->windowHandle())
        startWithdrawal();
    if (m_withdrawing) {
        m_analyzeAfterWithdrawal = true;
        return;
    }
    if (m_model)
        m_model->analyzeCurrentDisplay();
}

void ScrylineStatusItemController::startWithdrawal()
{
    QCoro::Task<void> withdrawal = withdrawPopover();
    Q_UNUSED(withdrawal);
}

QCoro::Task<void> ScrylineStatusItemController::withdrawPopover()
{
    QPointer<ScrylineStatusItemController> self(this);
    const std::shared_ptr<PopoverWindowing> windowing = m_popoverWindowing;
    QPointer<QWindow> window = m_popover->windowHandle();
    const std::function<void()> hide = [self] {
        if (self)
            self->closePopover();
    };
    m_withdrawing = true;
    QCoro::Task<void> withdrawing = windowing->withdraw(window, hide);
    co_await std::move(withdrawing);
    if (!self)
        co_return;
    self->m_withdrawing = false;
    const bool analyze = std::exchange(self->m_analyzeAfterWithdrawal, false);
    if (analyze && !self->m_invalidated && self->m_model)
        self->m_model->analyzeCurrentDisplay();
}

void ScrylineStatusItemController::popoverDidClose()
{
    removeKeyMonitor();
    removeDismissMonitors();
    MenuBarPopoverActions::clear();
    m_popoverDropdowns.closeImmediately();
    logDebug(ScrylineLog::lifecycle(), QStringLiteral("Menu bar popover closed"));
}

void ScrylineStatusItemController::invalidate()
{
    if (m_invalidated)
        return;
    cancelAnimation();
    for (const QMetaObject::Connection &connection : std::as_const(m_subscriptions))
        disconnect(connection);
    m_subscriptions.clear();
    if (qApp)
        qApp->removeEventFilter(this);
    closePopover();
    delete m_popover.data();
    removeDismissMonitors();
    removeKeyMonitor();
    if (m_statusItem) {
        m_statusBar->removeStatusItem(*m_statusItem);
        m_statusItem->disconnect(this);
        m_statusItem.release()->deleteLater();
    }
    m_displayedState.reset();
    m_invalidated = true;
}

} // namespace scryline
