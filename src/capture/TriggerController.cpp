#include "capture/TriggerController.h"

#include "base/EnumRaw.h"
#include "base/Log.h"
#include "capture/CaptureHotKey.h"
#include "capture/ScreenLookup.h"
#include "model/ScrylineError.h"

#include <QCursor>
#include <QPointer>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <limits>

namespace scryline {

namespace {

const QLoggingCategory &log() { return ScrylineLog::trigger(); }

// A corrupted or migrated store can hold any number, and the stored values stay as
// they are. The watcher mends only what it could not work with: an interval that is
// not a positive number of the timer's milliseconds (zero would spin the main
// thread; a negative one or not a number means nothing; one past the timer's range
// would wrap, so an infinite one, like any huge one, is the timer's longest: both
// mean practically never), and a corner that no pointer can reach (under one point,
// or not a number). Any other value is used as stored.
std::chrono::milliseconds usablePollInterval(double pollSeconds)
{
    if (std::isnan(pollSeconds) || pollSeconds <= 0)
        pollSeconds = AppSettings::defaults().pollSeconds;
    constexpr double longest = std::numeric_limits<int>::max();
    const double milliseconds = std::clamp(std::round(pollSeconds * 1000), 1.0, longest);
    return std::chrono::milliseconds(qint64(milliseconds));
}

double usableCornerSize(double cornerSize)
{
    if (std::isnan(cornerSize))
        return AppSettings::defaults().cornerSize;
    // The pointer stops on the screen's last pixel, one point inside its edge.
    return std::max(cornerSize, 1.0);
}

} // namespace

TriggerError::TriggerError(Kind kind) : m_kind(kind), m_what(message().toStdString()) {}

QString TriggerError::message() const
{
    switch (m_kind) {
    case Kind::unavailableHotKey:
        return QStringLiteral("That keyboard shortcut is already used by the desktop or another app.");
    }
    Q_UNREACHABLE();
    return {};
}

std::optional<PointerLocation> SystemPointerLocator::locate() const
{
    // One read of the pointer serves both the screen lookup and the corner test.
    const QPoint position = QCursor::pos();
    const QScreen *screen = ScreenLookup::containing(position);
    if (!screen)
        return std::nullopt;
    return PointerLocation{QPointF(position), QRectF(screen->geometry()),
        [screen = QPointer<const QScreen>(screen)] { return ScreenLookup::displayID(screen.data()); }};
}

TriggerController::TriggerController(GlobalHotKeyServing &hotKeys, std::shared_ptr<const PointerLocating> pointer, Clock &clock)
    : m_hotKeys(hotKeys), m_pointer(std::move(pointer)), m_clock(clock), m_settings(AppSettings::defaults())
{
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        // The owner's callbacks run inside the tick; nothing may escape into Qt.
        try {
            tickCorner();
        } catch (...) {
            logError(log(), QStringLiteral("Hot-corner sample failed; the sample was dropped"));
        }
    });

    const auto installed = m_hotKeys.installHandler([this](HotKeyIdentity identity) { return handleHotKey(identity); });
    if (installed.status == HotKeyStatus::ok && installed.token != 0) {
        m_eventHandler = installed.token;
        logDebug(log(), QStringLiteral("Installed X11 hot-key event handler"));
    } else {
        logError(log(), QStringLiteral("Could not install X11 event handler; status=%1").arg(installed.status));
    }
}

TriggerController::~TriggerController()
{
    if (m_configuredHotKey)
        m_hotKeys.unregisterHotKey(*m_configuredHotKey);
    if (m_eventHandler)
        m_hotKeys.removeHandler(*m_eventHandler);
}

void TriggerController::configure(const AppSettings &settings)
{
    stop();
    m_settings = settings;
    if (!settings.configured) {
        logInfo(log(), QStringLiteral("Triggers disabled because setup is incomplete"));
        return;
    }
    if (settings.paused) {
        logInfo(log(), QStringLiteral("Triggers disabled because Scryline is paused"));
        return;
    }
    if (settings.activationMode == ActivationMode::hotkey) {
        registerConfiguredHotKey(settings.hotKey);
        m_hotKeyArmed = true;
        return;
    }
    // The settings as loaded may hold a dwell out of the slider's range (a file edited
    // by hand): the watcher waits it as stored, as the panes show it.
    m_dwellSeconds = settings.usableDwellSeconds();
    logDefault(log(), QStringLiteral("Starting hot-corner watcher; corner=%1 dwellSeconds=%2")
                          .arg(rawValue(settings.corner), logFloat(m_dwellSeconds)));
    m_cornerSize = usableCornerSize(settings.cornerSize);
    m_timer.setInterval(usablePollInterval(settings.pollSeconds));
    m_timer.start();
}

void TriggerController::invalidate()
{
    stop();
    if (m_eventHandler) {
        m_hotKeys.removeHandler(*m_eventHandler);
        m_eventHandler.reset();
    }
    logDebug(log(), QStringLiteral("Invalidated trigger controller"));
}

TriggerController::Armed TriggerController::armed() const
{
    if (m_timer.isActive())
        return Armed::corner;
    return m_hotKeyArmed ? Armed::hotKey : Armed::nothing;
}

std::chrono::milliseconds TriggerController::pollInterval() const
{
    return m_timer.isActive() ? m_timer.intervalAsDuration() : std::chrono::milliseconds(0);
}

void TriggerController::stop()
{
    m_timer.stop();
    if (m_configuredHotKey) {
        m_hotKeys.unregisterHotKey(*m_configuredHotKey);
        m_configuredHotKey.reset();
    }
    m_hotKeyArmed = false;
    resetCorner();
    logDebug(log(), QStringLiteral("Stopped active triggers"));
}

void TriggerController::tickCorner()
{
    // A timeout already queued when stop() ran must not sample, let alone fire.
    if (!m_timer.isActive())
        return;
    const Clock::Instant now = m_clock.now();
    const std::optional<PointerLocation> pointer = m_pointer->locate();
    if (!pointer || !contains(m_settings.corner, pointer->position, pointer->screenFrame, m_cornerSize)) {
        resetCorner();
        return;
    }
    const std::optional<quint32> resolved = pointer->displayID();
    if (!resolved) {
        resetCorner();
        return;
    }
    const quint32 displayID = *resolved;

    if (!m_enteredAt) {
        m_enteredAt = now;
        logDebug(log(), QStringLiteral("Pointer entered configured hot corner; corner=%1 display=%2")
                            .arg(rawValue(m_settings.corner))
                            .arg(displayID));
        if (onDwellStart)
            onDwellStart();
        if (!m_timer.isActive() || !m_enteredAt)
            return; // the callback reconfigured the controller
    }

    const double elapsedSeconds = std::chrono::duration<double>(now - *m_enteredAt).count();
    if (!m_firedForEntry && elapsedSeconds >= m_dwellSeconds) {
        m_firedForEntry = true;
        logDefault(log(), QStringLiteral("Hot-corner trigger fired; display=%1").arg(displayID));
        if (onTrigger)
            onTrigger(displayID);
    }
}

void TriggerController::resetCorner()
{
    const bool hadEntry = m_enteredAt.has_value();
    m_enteredAt.reset();
    m_firedForEntry = false;
    if (hadEntry)
        logDebug(log(), QStringLiteral("Pointer left configured hot corner; state reset"));
}

void TriggerController::registerConfiguredHotKey(const HotKey &hotKey)
{
    const std::optional<quint32> keysym = CaptureHotKey::keysym(hotKey.key);
    if (!keysym)
        throw SettingsValidationError::invalidHotKey();
    const auto registered = m_hotKeys.registerHotKey(*keysym, CaptureHotKey::modifiers(hotKey), CaptureHotKey::identity);
    if (registered.status == HotKeyStatus::ok && registered.token != 0) {
        m_configuredHotKey = registered.token;
        logDefault(log(), QStringLiteral("Registered global shortcut; shortcut=%1").arg(hotKey.displayValue()));
        if (m_hotKeySuspended) {
            // The desktop accepted it; the recorder still needs the keys.
            m_hotKeys.unregisterHotKey(registered.token);
            m_configuredHotKey.reset();
        }
        return;
    }
    logError(log(), QStringLiteral("Global shortcut registration failed; status=%1").arg(registered.status));
    throw TriggerError::unavailableHotKey();
}

void TriggerController::setHotKeySuspended(bool suspended)
{
    if (suspended == m_hotKeySuspended)
        return;
    m_hotKeySuspended = suspended;
    if (suspended) {
        if (m_configuredHotKey) {
            m_hotKeys.unregisterHotKey(*m_configuredHotKey);
            m_configuredHotKey.reset();
            logDefault(log(), QStringLiteral("Global shortcut released while a new one is recorded"));
        }
        return;
    }
    if (!m_hotKeyArmed || m_configuredHotKey)
        return;
    try {
        registerConfiguredHotKey(m_settings.hotKey);
    } catch (const std::exception &) {
        // Another client took the keys meanwhile; the next configure() reports it.
        logError(log(), QStringLiteral("Global shortcut could not be taken back after recording"));
    }
}

bool TriggerController::handleHotKey(HotKeyIdentity identity)
{
    if (identity != CaptureHotKey::identity)
        return false; // another owner's key: pass it on
    const std::optional<PointerLocation> pointer = m_pointer->locate();
    const std::optional<quint32> displayID = pointer ? pointer->displayID() : std::nullopt;
    if (!displayID) {
        logError(log(), QStringLiteral("Global shortcut fired but no display was resolved"));
        return true;
    }
    logDefault(log(), QStringLiteral("Global shortcut fired; display=%1").arg(*displayID));
    if (onTrigger)
        onTrigger(*displayID);
    return true;
}

} // namespace scryline
