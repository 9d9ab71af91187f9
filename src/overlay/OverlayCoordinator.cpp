#include "overlay/OverlayCoordinator.h"

#include "base/Log.h"
#include "capture/GlobalHotKeyServing.h"
#include "overlay/OverlayDisplayServing.h"
#include "overlay/OverlayPanel.h"
#include "overlay/OverlayPasteboard.h"
#include "overlay/AccountOverlayViews.h"
#include "overlay/NotesStatusViews.h"
#include "overlay/OverlayPlacement.h"
#include "overlay/OverlaySurfaceStyle.h"
#include "overlay/OverlayTexts.h"
#include "overlay/ResultOverlayView.h"
#include "overlay/WorkingOverlayView.h"

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace scryline {

namespace {

constexpr HotKeyIdentity escapeIdentity{fourCharCode("SCOV"), 1};
constexpr quint32 escapeKeysym = 0xff1b; // XK_Escape

const QColor cardFill = QColor::fromRgbF(0.08f, 0.09f, 0.12f);
const QColor notesFill = QColor::fromRgbF(0.25f, 0.12f, 0.04f);

const QString leetCodeAnnouncement = QStringLiteral("LeetCode solution ready. Review the selectable solution on screen");
const QString deviceEvictedAnnouncement = QStringLiteral("Scryline is signed in on another computer.");

// The opaque colour of an overlay's surface, for panels that cannot be translucent:
// the surface as drawn under the desktop's high contrast (graphite for a panel without a
// background of its own).
QColor surfaceFill(const AppSettings &settings, bool isError)
{
    return OverlaySurfaceStyle::resolve(settings, isError, true).color().value_or(QColor(0x1c, 0x1d, 0x1f));
}

// A countdown's length: not a number counts as none; beyond a century (an infinite
// time included) it is held at a century, which no overlay outlives.
Duration countdownDuration(double seconds)
{
    constexpr double century = 100.0 * 365 * 24 * 3600;
    if (!(seconds > 0))
        return Duration::zero();
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(std::min(seconds, century)));
}

// The countdown of a result or error overlay: wakes every tick, subtracts the time
// that really passed since the previous wake (so late wakes and suspends do not
// stretch it), stands still while hovered when asked to, and clears the overlay
// when its time is up. A cancelled countdown ends without touching anything: a newer
// overlay is always preceded by the clearing that cancelled it.
QCoro::Task<void> runCountdown(QPointer<OverlayCoordinator> coordinator, Clock &clock, CancelToken token,
    double seconds, bool extendOnHover)
{
    // Counted in whole nanoseconds: repeated subtraction of tenths in floating point
    // would leave a countdown of 6 s at 5.000000000000001 after one second.
    Duration remaining = countdownDuration(seconds);
    Clock::Instant lastTick = clock.now();
    do {
        try {
            const Duration step = remaining > Duration::zero() ? Duration(OverlayCoordinator::tickInterval) : Duration::zero();
            co_await clock.sleep(step, token);
        } catch (const CancellationError &) {
        }
        if (token.isCancelled() || !coordinator)
            co_return;
        if (remaining <= Duration::zero())
            break;
        const Clock::Instant now = clock.now();
        const Duration elapsed = now - lastTick;
        lastTick = now;
        const bool paused = extendOnHover && coordinator->resultHovered();
        if (!paused)
            remaining -= std::min(elapsed, remaining);
        if (ResultOverlayState *state = coordinator->resultState())
            state->tick(std::chrono::duration<double>(remaining).count(), paused);
    } while (remaining > Duration::zero());
    if (!token.isCancelled() && coordinator)
        coordinator->clearResult();
}

// Closes a Notes-status panel after its time, unless a newer one or a dismissal
// cancelled it first. It waits in the countdown's short steps, so that a cancelled
// timer leaves nothing pending for long when panels come and go quickly.
QCoro::Task<void> runNotesTimer(QPointer<OverlayCoordinator> coordinator, Clock &clock, CancelToken token, Duration after,
    std::function<void()> onElapse)
{
    const Clock::Instant deadline = clock.now() + after;
    for (Clock::Instant now = clock.now(); now < deadline; now = clock.now()) {
        try {
            const Duration step = std::min<Duration>(OverlayCoordinator::tickInterval, deadline - now);
            co_await clock.sleep(step, token);
        } catch (const CancellationError &) {
            co_return;
        }
        if (token.isCancelled() || !coordinator)
            co_return;
    }
    if (token.isCancelled() || !coordinator)
        co_return;
    onElapse();
}

// Stands in when the application gives no announcer.
class SilentAnnouncer final : public Announcer {
public:
    void announce(const QString &, AnnouncementPriority, QObject *) override {}
};

} // namespace

struct OverlayCoordinator::PanelLayout {
    QSize size;
    OverlayPosition position;
    OverlayPanel::Options options;
};

OverlayCoordinator::OverlayCoordinator(GlobalHotKeyServing &hotKeys, std::shared_ptr<const OverlayScreens> screens,
    std::shared_ptr<Announcer> announcer, OverlayPasteboard &pasteboard, Clock &clock, QObject *parent)
    : QObject(parent), m_hotKeys(hotKeys), m_screens(std::move(screens)), m_announcer(std::move(announcer)),
      m_pasteboard(pasteboard), m_clock(clock)
{
    if (!m_announcer)
        m_announcer = std::make_shared<SilentAnnouncer>();
    const GlobalHotKeyServing::Result installed
        = m_hotKeys.installHandler([this](HotKeyIdentity identity) { return handleHotKey(identity.signature, identity.id); });
    if (installed.status == HotKeyStatus::ok && installed.token != 0)
        m_eventHandler = installed.token;
}

OverlayCoordinator::~OverlayCoordinator()
{
    m_destroying = true;
    invalidate();
    for (const QPointer<OverlayPanel> &panel : std::exchange(m_closedPanels, {}))
        delete panel.data();
}

// The settings as loaded may hold a result time out of its range (a file edited by
// hand); an overlay lasts the bounded time, which is also what the Output pane shows.
std::optional<double> OverlayCoordinator::dismissalSeconds(ResultKind kind, const AppSettings &settings)
{
    const double resultSeconds = settings.normalized().resultSeconds;
    if (kind == ResultKind::leetCode) {
        if (settings.keepUntilDismissed)
            return leetCodeMaximumSeconds;
        return std::max(resultSeconds, leetCodeMinimumSeconds);
    }
    if (settings.keepUntilDismissed)
        return std::nullopt;
    return resultSeconds;
}

std::optional<double> OverlayCoordinator::countdownSeconds(ResultKind kind, const AppSettings &settings)
{
    if (kind == ResultKind::leetCode || settings.keepUntilDismissed)
        return std::nullopt;
    return settings.normalized().resultSeconds;
}

QWidget *OverlayCoordinator::workingPanel() const { return m_workingPanel; }
QWidget *OverlayCoordinator::resultPanel() const { return m_resultPanel; }
QWidget *OverlayCoordinator::notesPanel() const { return m_notesPanel; }
QWidget *OverlayCoordinator::authenticationPanel() const { return m_authenticationPanel; }
QWidget *OverlayCoordinator::deviceEvictedPanel() const { return m_deviceEvictedPanel; }

// --- Panels ------------------------------------------------------------------------

OverlayPanel *OverlayCoordinator::makePanel(const QRect &visibleFrame, const PanelLayout &layout, QWidget *content)
{
    auto *panel = new OverlayPanel(content, layout.options);
    const QRect frame = OverlayPlacement::frame(layout.size, layout.position, visibleFrame);
    if (m_captureDepth > 0) {
        // Shown when the screen grab under way is over, so that it stays out of it.
        panel->setFixedSize(frame.size());
        panel->setGeometry(frame);
        panel->setProperty("scrylinePendingFrame", frame);
    } else {
        panel->present(frame);
    }
    return panel;
}

void OverlayCoordinator::closePanel(QPointer<OverlayPanel> &slot)
{
    OverlayPanel *panel = slot;
    slot = nullptr;
    if (!panel)
        return;
    std::erase_if(m_closedPanels, [](const QPointer<OverlayPanel> &closed) { return closed.isNull(); });
    if (m_captureDepth > 0 && !m_destroying && panel->isVisible()
        && panel->property("scrylinePendingFrame").isValid()) {
        // Moved off the screen for the grab under way. Unmapped or destroyed before a
        // compositing manager has drawn its place anew, it would be faded out there,
        // in sight of the grab: it goes once the grab is over, and does not return.
        panel->setProperty("scrylinePendingFrame", QVariant());
        m_closedPanels.emplace_back(panel);
        m_closedWhileAway.emplace_back(panel);
        return;
    }
    if (!m_destroying && m_captureDepth == 0 && leaveTheScreen(panel)) {
        m_closedPanels.emplace_back(panel);
        return;
    }
    panel->hide();
    if (m_destroying) {
        // No event loop may run again (the coordinator goes at quit).
        delete panel;
        return;
    }
    // Later: the close may come from an event handler of the panel's own content.
    panel->deleteLater();
    m_closedPanels.emplace_back(panel);
}

bool OverlayCoordinator::leaveTheScreen(OverlayPanel *panel)
{
    // A card that takes the keyboard is its window manager's to place: it is hidden at
    // once.
    if (!m_leaving || !panel->isVisible() || !panel->windowHandle() || panel->options().acceptsKeyboard)
        return false;
    const auto afterMove = [panel = QPointer<OverlayPanel>(panel)] {
        // The panel's own geometry takes its window's new place at once, as a grab's
        // moving it does, not once the window system reports the move; then the move is
        // waited for on the display's connection.
        if (panel)
            panel->leaveScreen();
        if (OverlayDisplayServing *display = OverlayPanel::displayServing())
            display->roundTrip();
    };
    // A closed panel never comes back: it goes whether or not it still stands away. One
    // that went with the coordinator meanwhile is left alone; the event loop deletes the
    // others.
    const auto goes = [closed = QPointer<OverlayPanel>(panel)] {
        if (!closed)
            return;
        closed->hide();
        closed->deleteLater();
    };
    return m_leaving->leave(*panel->windowHandle(), afterMove, goes);
}

// --- Escape ------------------------------------------------------------------------

void OverlayCoordinator::registerEscape()
{
    if (m_escapeHotKey || m_invalidated)
        return;
    const GlobalHotKeyServing::Result result = m_hotKeys.registerHotKey(escapeKeysym, 0, escapeIdentity);
    if (result.status != HotKeyStatus::ok || result.token == 0) {
        logError(ScrylineLog::overlay(),
            QStringLiteral("Could not register result dismissal shortcut; status=%1").arg(result.status));
        return;
    }
    m_escapeHotKey = result.token;
}

void OverlayCoordinator::unregisterEscape()
{
    if (const auto token = std::exchange(m_escapeHotKey, std::nullopt))
        m_hotKeys.unregisterHotKey(*token);
}

bool OverlayCoordinator::handleHotKey(quint32 signature, quint32 id)
{
    if (signature != escapeIdentity.signature || id != escapeIdentity.id)
        return false;
    clearResult();
    return true;
}

// --- Working overlay ---------------------------------------------------------------

void OverlayCoordinator::showWorking(quint32 displayID, const AppSettings &settings)
{
    const std::optional<QRect> frame = m_screens->availableGeometry(displayID);
    if (!frame) {
        logError(ScrylineLog::overlay(), QStringLiteral("Could not show working overlay because the display is unavailable"));
        return;
    }
    closePanel(m_workingPanel);
    if (m_workingState)
        m_workingState->deleteLater();
    m_workingState = new WorkingOverlayState(this);

    auto *content = new WorkingOverlayView(settings, *m_workingState);
    PanelLayout layout{OverlayPlacement::workingSize, settings.overlayPosition, {}};
    layout.options.interactive = false;
    layout.options.hasShadow = drawsPanelChrome(settings.overlayBackground);
    layout.options.opaqueFill = surfaceFill(settings, false);
    layout.options.cornerRadius = 13;
    layout.options.accessibleName = WorkingOverlayCopy::accessibilityLabel();
    m_workingPanel = makePanel(*frame, layout, content);
    logDebug(ScrylineLog::overlay(), QStringLiteral("Showing working overlay; display=%1").arg(displayID));
}

void OverlayCoordinator::markWorkingSlow()
{
    if (!m_workingState || m_workingState->isSlow())
        return;
    m_workingState->setSlow(true);
    announce(WorkingOverlayCopy::slow(), AnnouncementPriority::medium, m_workingPanel);
    logDefault(ScrylineLog::overlay(), QStringLiteral("Working overlay switched to the slow-response copy"));
}

void OverlayCoordinator::clearWorking()
{
    closePanel(m_workingPanel);
    if (WorkingOverlayState *state = m_workingState) {
        m_workingState = nullptr;
        state->deleteLater();
    }
}

// --- Result and error overlays -----------------------------------------------------

void OverlayCoordinator::showResult(const QString &text, ResultKind kind, const std::optional<QString> &questionTitle,
    std::optional<LeetCodeAnswerStatus> answerStatus, quint32 displayID, const AppSettings &settings,
    std::optional<bool> copiedToClipboard)
{
    const std::optional<QRect> frame = m_screens->availableGeometry(displayID);
    if (!frame) {
        logError(ScrylineLog::overlay(), QStringLiteral("Could not show result overlay because the display is unavailable"));
        return;
    }
    clearResult();

    const QSize size = OverlayPlacement::resultSize(kind, *frame);
    auto *state = new ResultOverlayState(this);
    const std::optional<double> dismissal = dismissalSeconds(kind, settings);
    if (dismissal)
        state->beginCountdown(*dismissal);
    m_resultState = state;
    m_resultKind = kind;

    ResultOverlayContent view;
    view.text = text;
    view.kind = kind;
    view.questionTitle = questionTitle;
    view.answerStatus = answerStatus;
    view.isError = false;
    view.settings = settings;
    view.countdownSeconds = countdownSeconds(kind, settings);
    view.copiedToClipboard = copiedToClipboard.value_or(copiesToClipboard(settings.deliveryMode));
    // The view reports a click anywhere on a result that is not a LeetCode answer, and
    // the LeetCode close button. Either closes the overlay, whatever the Escape
    // setting: the footer of such a result says "Click to dismiss".
    auto [onDismiss, onHover] = resultReports(state);
    auto *content = new ResultOverlayView(view, *state, m_pasteboard, *m_announcer, onDismiss, onHover, m_clock);

    PanelLayout layout{size, settings.overlayPosition, {}};
    layout.options.interactive = true;
    layout.options.hasShadow = drawsPanelChrome(settings.overlayBackground);
    layout.options.opaqueFill = surfaceFill(settings, false);
    layout.options.accessibleName = ResultOverlayCopy::spokenTitle(kind, false);
    m_resultPanel = makePanel(*frame, layout, content);

    if (settings.dismissWithEscape)
        registerEscape();
    if (dismissal)
        startResultTimer(*dismissal, settings.extendOnHover);
    announceResult(text, kind, false);
    logDefault(ScrylineLog::overlay(),
        QStringLiteral("Showing result overlay; kind=%1 display=%2 dismissalSeconds=%3 escapeHeld=%4")
            .arg(rawValue(kind))
            .arg(displayID)
            .arg(logFloat(dismissal.value_or(0)))
            .arg(logBool(settings.dismissWithEscape)));
}

void OverlayCoordinator::clearResult()
{
    if (const auto task = std::exchange(m_resultTask, std::nullopt))
        task->cancel();
    unregisterEscape();
    m_resultHovered = false;
    closePanel(m_resultPanel);
    if (ResultOverlayState *state = m_resultState) {
        m_resultState = nullptr;
        state->deleteLater();
    }
    m_resultKind.reset();
}

std::pair<OverlayCoordinator::Action, std::function<void(bool)>> OverlayCoordinator::resultReports(
    ResultOverlayState *state)
{
    QPointer<OverlayCoordinator> self(this);
    const auto shown = [self, mine = QPointer<ResultOverlayState>(state)] {
        return self && mine && self->m_resultState == mine;
    };
    return {[self, shown] {
                if (shown())
                    self->clearResult();
            },
        [self, shown](bool hovering) {
            if (shown())
                self->setResultHovered(hovering);
        }};
}

void OverlayCoordinator::setResultHovered(bool hovering)
{
    m_resultHovered = hovering;
}

void OverlayCoordinator::startResultTimer(double seconds, bool extendOnHover)
{
    CancelToken token;
    m_resultTask = token;
    // Detached: the countdown ends by itself, at its time or when cancelled.
    auto task = runCountdown(QPointer<OverlayCoordinator>(this), m_clock, token, seconds, extendOnHover);
}

void OverlayCoordinator::announceResult(const QString &text, ResultKind kind, bool isError)
{
    const QString sentence = kind == ResultKind::leetCode && !isError
        ? leetCodeAnnouncement
        : ResultOverlayCopy::spokenTitle(kind, isError) + QStringLiteral(": ") + text;
    announce(sentence, AnnouncementPriority::high, m_resultPanel);
}

void OverlayCoordinator::announce(const QString &text, AnnouncementPriority priority, QObject *source)
{
    if (m_announcer)
        m_announcer->announce(text, priority, source);
}

void OverlayCoordinator::showError(const QString &message, std::optional<quint32> displayID, const AppSettings &settings)
{
    std::optional<QRect> frame = displayID ? m_screens->availableGeometry(*displayID) : std::nullopt;
    if (!frame)
        frame = m_screens->primaryAvailableGeometry();
    if (!frame) {
        logError(ScrylineLog::overlay(), QStringLiteral("Could not show error overlay because no display is available"));
        return;
    }
    clearResult();

    auto *state = new ResultOverlayState(this);
    state->beginCountdown(errorSeconds);
    m_resultState = state;
    m_resultKind = ResultKind::text;

    auto [onDismiss, onHover] = resultReports(state);
    ResultOverlayContent view;
    view.text = message;
    view.kind = ResultKind::text;
    view.isError = true;
    view.settings = settings;
    view.countdownSeconds = errorSeconds;
    view.copiedToClipboard = false;
    auto *content = new ResultOverlayView(view, *state, m_pasteboard, *m_announcer, onDismiss, onHover, m_clock);
    PanelLayout layout{OverlayPlacement::errorSize, settings.overlayPosition, {}};
    layout.options.interactive = true;
    layout.options.hasShadow = true;
    layout.options.opaqueFill = surfaceFill(settings, true);
    layout.options.accessibleName = ResultOverlayCopy::spokenTitle(ResultKind::text, true);
    m_resultPanel = makePanel(*frame, layout, content);

    registerEscape();
    startResultTimer(errorSeconds, true);
    announceResult(message, ResultKind::text, true);
    logDefault(ScrylineLog::overlay(), QStringLiteral("Showing error overlay"));
}

// --- Notes status ------------------------------------------------------------------

void OverlayCoordinator::showNotesStatus(const QString &message, quint32 displayID, const AppSettings &settings)
{
    Q_UNUSED(settings);
    if (m_resultState && m_resultKind == ResultKind::leetCode) {
        m_resultState->setNotesFailure(message);
        announce(message, AnnouncementPriority::high, m_resultPanel);
        logDefault(ScrylineLog::overlay(), QStringLiteral("Reported a Notes failure inside the LeetCode panel"));
        return;
    }
    const std::optional<QRect> frame = m_screens->availableGeometry(displayID);
    if (!frame)
        return;
    clearNotesStatus();

    QPointer<OverlayCoordinator> self(this);
    auto onDismiss = [self] {
        if (self)
            self->clearNotesStatus();
    };
    auto *content = new NotesStatusOverlay(message, onDismiss);
    PanelLayout layout{OverlayPlacement::notesStatusSize(*frame), OverlayPosition::topCenter, {}};
    layout.options.interactive = true;
    layout.options.hasShadow = true;
    layout.options.opaqueFill = notesFill;
    layout.options.cornerRadius = 13;
    layout.options.accessibleName = NotesStatusCopy::accessibilityLabel();
    m_notesPanel = makePanel(*frame, layout, content);

    CancelToken token;
    m_notesTask = token;
    auto task = runNotesTimer(QPointer<OverlayCoordinator>(this), m_clock, token,
        std::chrono::duration_cast<Duration>(std::chrono::duration<double>(notesStatusSeconds)), [self] {
            if (self)
                self->clearNotesStatus();
        });
    announce(message, AnnouncementPriority::high, m_notesPanel);
}

void OverlayCoordinator::clearNotesStatus()
{
    if (const auto task = std::exchange(m_notesTask, std::nullopt))
        task->cancel();
    closePanel(m_notesPanel);
}

// --- Account cards -----------------------------------------------------------------

void OverlayCoordinator::showAuthenticationRequired(quint32 displayID, const AppSettings &settings, Action onLogin,
    DeviceEvictedOrigin origin)
{
    if (m_authenticationPanel)
        return;
    announce(AccountOverlayCopy::signInTitle(), AnnouncementPriority::high, nullptr);
    const std::optional<QRect> frame = accountCardFrame(displayID);
    if (!frame)
        return;

    QPointer<OverlayCoordinator> self(this);
    auto login = [self, onLogin = std::move(onLogin)] {
        if (self)
            self->clearAuthenticationRequired();
        if (onLogin)
            onLogin();
    };
    auto dismiss = [self] {
        if (self)
            self->clearAuthenticationRequired();
    };
    auto *content = new AuthenticationRequiredOverlay(origin, login, dismiss);
    showAccountCard(m_authenticationPanel, *frame,
        {OverlayPlacement::authenticationRequiredSize, settings.overlayPosition, {}},
        AccountOverlayCopy::signInTitle(), content);
}

void OverlayCoordinator::clearAuthenticationRequired()
{
    closeAccountCard(m_authenticationPanel);
}

void OverlayCoordinator::showDeviceEvicted(quint32 displayID, DeviceEvictedOrigin origin, const AppSettings &settings,
    Action onOpenAccount)
{
    if (m_deviceEvictedPanel)
        return;
    announce(deviceEvictedAnnouncement, AnnouncementPriority::high, nullptr);
    const std::optional<QRect> frame = accountCardFrame(displayID);
    if (!frame)
        return;

    QPointer<OverlayCoordinator> self(this);
    auto openAccount = [self, onOpenAccount = std::move(onOpenAccount)] {
        if (self)
            self->clearDeviceEvicted();
        if (onOpenAccount)
            onOpenAccount();
    };
    auto dismiss = [self] {
        if (self)
            self->clearDeviceEvicted();
    };
    auto *content = new DeviceEvictedOverlay(origin, openAccount, dismiss);
    showAccountCard(m_deviceEvictedPanel, *frame,
        {OverlayPlacement::deviceEvictedSize, settings.overlayPosition, {}},
        AccountOverlayCopy::evictedTitle(), content);
}

void OverlayCoordinator::clearDeviceEvicted()
{
    closeAccountCard(m_deviceEvictedPanel);
}

// An account card goes to the trigger's display, or the primary one when that display
// is gone: the user must see it to sign in again.
std::optional<QRect> OverlayCoordinator::accountCardFrame(quint32 displayID) const
{
    std::optional<QRect> frame = m_screens->availableGeometry(displayID);
    if (!frame)
        frame = m_screens->primaryAvailableGeometry();
    return frame;
}

// The account cards are opaque and take the keyboard; activating one tucks the other
// overlays under it.
void OverlayCoordinator::showAccountCard(QPointer<OverlayPanel> &slot, const QRect &frame, PanelLayout layout,
    const QString &accessibleName, QWidget *content)
{
    layout.options.interactive = true;
    layout.options.acceptsKeyboard = true;
    layout.options.hasShadow = true;
    layout.options.opaqueFill = cardFill;
    layout.options.cornerRadius = 14;
    layout.options.accessibleName = accessibleName;
    slot = makePanel(frame, layout, content);
    connect(slot, &OverlayPanel::activated, this, [this, panel = slot] { tuckOverlaysUnder(panel); });
}

void OverlayCoordinator::closeAccountCard(QPointer<OverlayPanel> &slot)
{
    if (!slot)
        return;
    closePanel(slot);
    raiseOverlays();
}

void OverlayCoordinator::tuckOverlaysUnder(OverlayPanel *card)
{
    if (!card)
        return;
    for (OverlayPanel *panel : {m_workingPanel.data(), m_resultPanel.data(), m_notesPanel.data()}) {
        if (panel)
            panel->stackBelow(card);
    }
}

void OverlayCoordinator::raiseOverlays()
{
    // Back above everything, a focused full-screen window included, once no card
    // needs to be above them.
    for (OverlayPanel *panel : {m_workingPanel.data(), m_notesPanel.data(), m_resultPanel.data()}) {
        if (panel && panel->isVisible())
            panel->raise();
    }
}

// --- Everything --------------------------------------------------------------------

void OverlayCoordinator::clearAll()
{
    clearWorking();
    clearResult();
    clearNotesStatus();
    clearAuthenticationRequired();
    clearDeviceEvicted();
}

void OverlayCoordinator::invalidate()
{
    clearAll();
    if (const auto handler = std::exchange(m_eventHandler, std::nullopt))
        m_hotKeys.removeHandler(*handler);
    m_invalidated = true;
}

// --- Screen grabs ------------------------------------------------------------------

bool OverlayCoordinator::hidePanelsForCapture()
{
    if (m_captureDepth++ > 0)
        return false;
    bool hidSomething = false;
    for (OverlayPanel *panel : {m_workingPanel.data(), m_resultPanel.data(), m_notesPanel.data(),
             m_authenticationPanel.data(), m_deviceEvictedPanel.data()}) {
        if (panel && panel->isVisible()) {
            panel->setProperty("scrylinePendingFrame", panel->geometry());
            panel->leaveScreen();
            hidSomething = true;
        }
    }
    return hidSomething;
}

std::vector<WId> OverlayCoordinator::panelsOnScreen() const
{
    std::vector<WId> windows;
    for (OverlayPanel *panel : {m_workingPanel.data(), m_resultPanel.data(), m_notesPanel.data(),
             m_authenticationPanel.data(), m_deviceEvictedPanel.data()}) {
        if (panel && panel->isVisible())
            windows.push_back(panel->winId());
    }
    return windows;
}

void OverlayCoordinator::showPanelsAfterCapture()
{
    if (m_captureDepth == 0 || --m_captureDepth > 0)
        return;
    for (const QPointer<OverlayPanel> &panel : std::exchange(m_closedWhileAway, {})) {
        if (panel) {
            panel->hide();
            panel->deleteLater();
        }
    }
    // Only what the slots hold now: a panel closed or replaced during the grab is gone.
    for (OverlayPanel *panel : {m_workingPanel.data(), m_resultPanel.data(), m_notesPanel.data(),
             m_authenticationPanel.data(), m_deviceEvictedPanel.data()}) {
        if (!panel)
            continue;
        const QVariant frame = panel->property("scrylinePendingFrame");
        if (!frame.isValid())
            continue;
        panel->setProperty("scrylinePendingFrame", QVariant());
        panel->present(frame.toRect());
    }
}

} // namespace scryline
