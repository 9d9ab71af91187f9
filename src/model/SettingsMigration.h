#pragma once

#include "model/AppSettings.h"

#include <QByteArray>

#include <optional>

namespace scryline {

// Upgrades the JSON object that versions 2 to 9 stored: renames and re-spells what
// changed since, adds the fields that came later with their first values, then
// decodes the result strictly. Nothing when the bytes are not a JSON object or the
// upgraded object still lacks a current field. Pure: no logging, no storage.
std::optional<AppSettings> migrateAddingCurrentDefaults(const QByteArray &data);

// The settings record of version 1. Only ever read.
struct LegacyAppSettings {
    bool configured = false;
    bool paused = false;
    ActivationMode activationMode = ActivationMode::corner;
    ScreenCorner corner = ScreenCorner::bottomRight;
    HotKey hotKey;
    Preset preset = Preset::summary;
    QString customPrompt;
    bool launchAtLogin = false;
    double cornerSize = 0;
    double dwellSeconds = 0;
    double countdownSeconds = 0;
    double pollSeconds = 0;
    double requestTimeoutSeconds = 0;
    double resultSeconds = 0;

    // Strict: all 14 keys required, current enum spellings only, unknown keys
    // ignored. Throws JsonDecodeError.
    static LegacyAppSettings decode(const QByteArray &bytes);

    // The current settings: the defaults with this record's fields over them, the
    // old countdown folded into the dwell, and the overlays at the top right
    // where version 1 showed them.
    AppSettings migrated() const;
};

} // namespace scryline
