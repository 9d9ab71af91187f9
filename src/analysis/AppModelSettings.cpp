/*
 * Carries settings changes to the trigger controller, the login service, the store and the
 * appearance. Ordinary edits go through updateSettings, which arms and registers first and
 * publishes only once both have succeeded; the wizard's saveSettings publishes first and arms
 * last. Pausing has its own path, because updateSettings keeps the pause state it finds.
 */
#include "analysis/AppModel.h"

#include "base/Log.h"
#include "capture/TriggerController.h"
#include "model/HotKey.h"
#include "model/LaunchAtLoginServing.h"
#include "model/NotificationServing.h"
#include "model/SettingsStore.h"
#include "service/NotesService.h"

#include <QScopeGuard>
#include <QTimer>

namespace scryline {

namespace {

// An edit of the preset alone compares equal here, so updateSettings leaves the armed trigger
// untouched. A new field that arming depends on must be added, or its change would be stored
// without reaching the controller.
bool triggerFieldsDiffer(const AppSettings &a, const AppSettings &b)
{
    return a.activationMode != b.activationMode || a.corner != b.corner || a.hotKey != b.hotKey
        || a.dwellSeconds != b.dwellSeconds || a.cornerSize != b.cornerSize || a.pollSeconds != b.pollSeconds;
}

// The saving switch can stay on under another preset and counts as inactive there.
bool leetCodeSavingActive(const AppSettings &settings)
{
    return settings.preset == Preset::leetCode && settings.saveLeetCodeNotes;
}

} // namespace

// Throws when the hot key, the trigger or the login service refuses. Each of these comes before
// setSettings and save, so the settings in effect and the stored ones are then still the old ones.
void AppModel::updateSettings(const AppSettings &edited)
{
    // Whichever way this ends, the recognition's standby follows the armed trigger and
    // the settings in effect.
    const auto standby = qScopeGuard([this] { updateTextStandby(); });
    // A copy, because setSettings replaces m_settings while the roll-back and the comparisons
    // below still need the former values.
    const AppSettings old = m_settings;
    AppSettings next = edited.normalized();
    // Setup completion and pausing belong to the model, whatever the caller passes.
    next.configured = old.configured;
    next.paused = old.paused;
    if (next.activationMode == ActivationMode::hotkey)
        HotKey::parse(next.hotKey.displayValue()); // throws SettingsValidationError

    const bool triggersChanged = triggerFieldsDiffer(old, next);
    // Before setup is finished or while paused, new trigger values are only stored; saveSettings
    // or togglePaused arms them later.
    if (triggersChanged && next.configured && !next.paused) {
        try {
            m_triggerController->configure(next);
        } catch (...) {
            try {
                m_triggerController->configure(old);
            } catch (...) {
                // The first error is the one the caller hears about.
            }
            // The inner handler has ended by now, so this rethrows the error from configuring
            // `next`, not one from the roll-back.
            throw;
        }
    }
    if (old.launchAtLogin != next.launchAtLogin) {
        try {
            m_loginService->setEnabled(next.launchAtLogin);
        } catch (...) {
            // The trigger may already run on the new values, so a refused login change takes it
            // back to the old ones.
            if (triggersChanged) {
                try {
                    m_triggerController->configure(old);
                } catch (...) {
                }
            }
            throw;
        }
    }

    setSettings(next);
    m_settingsStore->save(next);
    if (old.useDarkAppearance != next.useDarkAppearance)
        applyAppearance(next.useDarkAppearance);
    prepareNotesIfLeetCodeSavingBecameActive(old, next);
    logDefault(ScrylineLog::settings(), QStringLiteral("Applied settings change"));
}

void AppModel::saveSettings(const AppSettings &draft)
{
    logDefault(ScrylineLog::settings(), QStringLiteral("Saving wizard settings; activation=%1 preset=%2 launchAtLogin=%3")
                                            .arg(rawValue(draft.activationMode), rawValue(draft.preset),
                                                logBool(draft.launchAtLogin)));
    const auto standby = qScopeGuard([this] { updateTextStandby(); });
    AppSettings next = draft.validated();
    next.configured = true;
    next.paused = false;
    // Comes before anything is published: if this throws, the setup stays incomplete and nothing
    // is saved.
    m_loginService->setEnabled(next.launchAtLogin);

    const AppSettings old = m_settings;
    setSettings(next);
    m_settingsStore->save(next);
    applyAppearance(next.useDarkAppearance);
    // No roll-back: the wizard's choices stand and the wizard shows the error.
    m_triggerController->configure(next);
    prepareNotesIfLeetCodeSavingBecameActive(old, next);
    logDefault(ScrylineLog::settings(), QStringLiteral("Wizard settings applied"));
    // Reached only when arming succeeded too; after an error there, the settings are already saved
    // but no finish is announced.
    emit setupFinished();
}

void AppModel::cancelSetup()
{
    // terminate() sets this flag first, so a wizard closed by quitting is not reported as a
    // cancelled setup.
    if (m_terminating)
        return;
    logDefault(ScrylineLog::settings(), QStringLiteral("Setup wizard closed without Finish"));
    emit setupCancelled();
}

// Reacts to the change, not the state: going from the custom to the leetCode preset with saving
// already on prepares the notes, while a later edit with both still on does nothing.
void AppModel::prepareNotesIfLeetCodeSavingBecameActive(const AppSettings &from, const AppSettings &to)
{
    if (m_hostMode.isTesting())
        return;
    if (!leetCodeSavingActive(to) || leetCodeSavingActive(from))
        return;
    // Asked now, when the user switches saving on, rather than during the first save.
    QTimer::singleShot(0, this, [notes = m_notesService] {
        QCoro::Task<void> preparing = notes->prepareForLeetCodeSaving();
        Q_UNUSED(preparing);
    });
}

void AppModel::setCaptureShortcutSuspended(bool suspended)
{
    m_triggerController->setHotKeySuspended(suspended);
}

// The new state is published first, because both the save and applyTriggers read m_settings. An
// arming error is shown by applyTriggers and does not undo the toggle.
void AppModel::togglePaused()
{
    AppSettings next = m_settings;
    next.paused = !next.paused;
    setSettings(next);
    logDefault(ScrylineLog::lifecycle(), QStringLiteral("Pause state changed; paused=") + logBool(next.paused));
    m_settingsStore->save(m_settings);
    applyTriggers();
}

// True means the setting was applied. A refused authorization, a model that went during the wait
// or an error from updateSettings all give false. Switching off asks for nothing and never
// suspends.
QCoro::Task<bool> AppModel::setCopyNotificationsEnabled(bool enabled)
{
    if (enabled) {
        QPointer<AppModel> self(this);
        const CancelToken lifetime = m_lifetime;
        const std::shared_ptr<NotificationServing> notifications = m_notificationService;
        QCoro::Task<bool> asking = notifications->requestAuthorization();
        const bool allowed = co_await std::move(asking);
        if (!allowed || !self || lifetime.isCancelled())
            co_return false;
    }
    // Taken after the wait, so changes made meanwhile are kept.
    AppSettings next = m_settings;
    next.notifyOnCopy = enabled;
    try {
        updateSettings(next);
    } catch (...) {
        co_return false;
    }
    co_return true;
}

} // namespace scryline
