/*
 * Loads, saves and resets the settings through the defaults storage, with one key per format
 * version. load() tries the current key, then the older ones from newest to oldest, then version
 * 1, and ends with the defaults. An upgraded value is written under the current key before its old
 * key is removed, so a failure in between loses nothing. Both save() and the upgrades go through
 * write(), which logs its own failures.
 */
#include "model/SettingsStore.h"

#include "base/Log.h"
#include "model/SettingsMigration.h"

namespace scryline {

namespace {

const QString keyPrefix = QStringLiteral("Scryline.native.settings.v");

// Stops at 2 because version 1 needs a different decoder and is handled apart. The descending
// order is what makes load() prefer the newest value.
QStringList olderVersionKeys()
{
    QStringList keys;
    for (int version = 9; version >= 2; --version)
        keys << keyPrefix + QString::number(version);
    return keys;
}

// Puts just these two flags in the log; the rest, such as the custom prompt, stays out of it.
QString stateFields(const AppSettings &settings)
{
    return QStringLiteral("configured=") + logBool(settings.configured) + QStringLiteral(" paused=")
        + logBool(settings.paused);
}

} // namespace

// The "10" in the key and m_version must change together: the number appears in the migration log
// lines, the key decides where the value is stored. A new version also needs 10 added to
// olderVersionKeys().
SettingsStore::SettingsStore(std::shared_ptr<DefaultsStoring> defaults)
    : m_defaults(std::move(defaults))
    , m_key(keyPrefix + QStringLiteral("10"))
    , m_legacyKeys(olderVersionKeys())
    , m_legacyKey(keyPrefix + QStringLiteral("1"))
    , m_version(10)
{
}

AppSettings SettingsStore::load()
{
    if (const auto bytes = m_defaults->data(m_key)) {
        try {
            const AppSettings settings = AppSettings::decode(*bytes);
            logInfo(ScrylineLog::settings(), QStringLiteral("Loaded settings; ") + stateFields(settings));
            return settings;
        } catch (const JsonDecodeError &) {
            // Left stored; an older value or the defaults follow.
        }
    }

    // The first value that can be upgraded wins. One that cannot is skipped and left stored, and
    // the search goes on with the next older key.
    for (const QString &legacyKey : m_legacyKeys) {
        const auto bytes = m_defaults->data(legacyKey);
        if (!bytes)
            continue;
        const auto upgraded = migrateAddingCurrentDefaults(*bytes);
        if (!upgraded)
            continue;
        // The old value goes only once the upgraded one is safely stored; otherwise
        // the next launch tries again.
        if (write(*upgraded) && m_defaults->remove(legacyKey)) {
            logDefault(ScrylineLog::settings(), QStringLiteral("Migrated settings; from=%1 to=%2")
                                                    .arg(legacyKey, QString::number(m_version)));
        }
        // Returned even when the write failed, so this session still runs with the user's
        // settings.
        return *upgraded;
    }

    if (const auto bytes = m_defaults->data(m_legacyKey)) {
        try {
            // decode() throws before anything is written, so an unreadable record leaves the
            // storage as it was.
            const AppSettings upgraded = LegacyAppSettings::decode(*bytes).migrated();
            if (write(upgraded) && m_defaults->remove(m_legacyKey)) {
                logDefault(ScrylineLog::settings(),
                    QStringLiteral("Migrated legacy settings; to=") + QString::number(m_version));
            }
            return upgraded;
        } catch (const JsonDecodeError &) {
            // Left stored.
        }
    }

    logInfo(ScrylineLog::settings(), QStringLiteral("No valid saved settings; using defaults"));
    return AppSettings::defaults();
}

void SettingsStore::save(const AppSettings &settings)
{
    // The result is dropped because the interface reports no failure; write() has logged it by
    // then.
    write(settings);
}

// True only once the storage has accepted the value. load() relies on this before it removes an
// older key.
bool SettingsStore::write(const AppSettings &settings)
{
    const auto bytes = settings.encoded();
    if (!bytes) {
        logError(ScrylineLog::settings(), QStringLiteral("Could not encode settings"));
        return false;
    }
    if (!m_defaults->setData(m_key, *bytes)) {
        logError(ScrylineLog::settings(), QStringLiteral("Could not write settings"));
        return false;
    }
    logInfo(ScrylineLog::settings(), QStringLiteral("Saved settings; ") + stateFields(settings));
    return true;
}

void SettingsStore::reset()
{
    // All versions must go. With the current key alone removed, the next load() would find an
    // older value and bring it back.
    m_defaults->remove(m_key);
    for (const QString &legacyKey : m_legacyKeys)
        m_defaults->remove(legacyKey);
    m_defaults->remove(m_legacyKey);
    logDefault(ScrylineLog::settings(), QStringLiteral("Reset settings"));
}

} // namespace scryline
