#pragma once

#include "base/Clock.h"
#include "capture/GlobalHotKeyServing.h"
#include "capture/PointerLocating.h"
#include "model/AppSettings.h"

#include <QPointF>
#include <QRectF>
#include <QTimer>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace scryline {

// The trigger controller's one error: the desktop refused the capture shortcut.
class TriggerError : public std::exception {
public:
    enum class Kind { unavailableHotKey };

    explicit TriggerError(Kind kind);
    static TriggerError unavailableHotKey() { return TriggerError(Kind::unavailableHotKey); }

    Kind kind() const { return m_kind; }
    // The user-facing text.
    QString message() const;
    const char *what() const noexcept override { return m_what.c_str(); }

    bool operator==(const TriggerError &other) const { return m_kind == other.m_kind; }
    friend size_t qHash(const TriggerError &error, size_t seed = 0) noexcept { return ::qHash(int(error.m_kind), seed); }

private:
    Kind m_kind;
    std::string m_what;
};

// The pointer as the window system reports it, with the screen lookup's idea of the
// screen under it.
class SystemPointerLocator final : public PointerLocating {
public:
    std::optional<PointerLocation> locate() const override;
};

// Turns a gesture into one call of onTrigger with the display to capture: the pointer
// resting in the configured corner of a screen for the dwell time, or a press of the
// global capture shortcut. The activation mode arms one of the two; neither is armed
// while setup is incomplete or Scryline is paused. Main thread only.
class TriggerController {
public:
    enum class Armed { nothing, corner, hotKey };

    explicit TriggerController(GlobalHotKeyServing &hotKeys,
        std::shared_ptr<const PointerLocating> pointer = std::make_shared<SystemPointerLocator>(),
        Clock &clock = Clock::system());
    // Releases the shortcut and the hot-key handler, so no press can reach a
    // controller that is gone.
    ~TriggerController();
    TriggerController(const TriggerController &) = delete;
    TriggerController &operator=(const TriggerController &) = delete;

    // The display under the pointer when a trigger fires.
    std::function<void(quint32 displayID)> onTrigger;
    // For the owner's use; the controller reports configuration failures by throwing.
    std::function<void(const std::exception &error)> onError;
    // The pointer entered the hot corner.
    std::function<void()> onDwellStart;

    // Stops whatever was armed, keeps `settings` and arms the trigger they select.
    // Throws SettingsValidationError::invalidHotKey when the shortcut's key cannot be
    // registered and TriggerError::unavailableHotKey when the desktop refuses it; the
    // controller is then disarmed with the new settings kept.
    void configure(const AppSettings &settings);
    // Stops everything and removes the hot-key handler. Called once, at quit.
    void invalidate();

    // Releases the capture shortcut for a while (the shortcut recorder listens for
    // it) and takes it back afterwards. configure() still checks a new shortcut with
    // the desktop while suspended, then lets it go again until resumed.
    void setHotKeySuspended(bool suspended);
    bool isHotKeySuspended() const { return m_hotKeySuspended; }

    // One sample of the hot corner; the watcher's timer calls it every poll
    // interval. Does nothing unless the corner is being watched.
    void tickCorner();

    // A suspended shortcut still counts as armed.
    Armed armed() const;
    // The watcher's sampling interval; zero while the corner is not watched.
    std::chrono::milliseconds pollInterval() const;
    // The settings of the last configure().
    const AppSettings &settings() const { return m_settings; }

private:
    void stop();
    void resetCorner();
    void registerConfiguredHotKey(const HotKey &hotKey);
    // Acts on a press of the capture shortcut; returns false for any other hot key.
    bool handleHotKey(HotKeyIdentity identity);

    GlobalHotKeyServing &m_hotKeys;
    std::shared_ptr<const PointerLocating> m_pointer;
    Clock &m_clock;
    std::optional<quint64> m_eventHandler;
    std::optional<quint64> m_configuredHotKey;
    QTimer m_timer;
    AppSettings m_settings;
    // The settings' cornerSize as the watcher uses it (mended when unreachable), in
    // effect while the corner is watched.
    double m_cornerSize = 0;
    // The settings' dwellSeconds as the watcher waits it (mended when it means no
    // time), likewise.
    double m_dwellSeconds = 0;
    std::optional<Clock::Instant> m_enteredAt;
    bool m_firedForEntry = false;
    // Armed with the shortcut (it may be released for the recorder meanwhile).
    bool m_hotKeyArmed = false;
    bool m_hotKeySuspended = false;
};

} // namespace scryline
