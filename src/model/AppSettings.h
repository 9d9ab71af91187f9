#pragma once

#include "base/StrictJson.h"
#include "model/HotKey.h"
#include "model/Options.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace scryline {

// Every user setting as one value. Default member values are the first-run
// settings, so `AppSettings{}` equals `AppSettings::defaults()`; designated
// initialisers serve as the memberwise initialiser.
struct AppSettings {
    bool configured = false;
    bool paused = false;
    ActivationMode activationMode = ActivationMode::corner;
    ScreenCorner corner = ScreenCorner::bottomRight;
    HotKey hotKey{.command = true, .option = true, .control = false, .shift = false, .key = QStringLiteral("E")};
    Preset preset = Preset::summary;
    QString customPrompt = QStringLiteral("Summarise the screen in two lines, then list any deadlines.");
    bool launchAtLogin = true;
    bool showInMenuBar = true;
    bool useDarkAppearance = true;
    bool showProcessingOverlay = true;
    double cornerSize = 6.0;
    double dwellSeconds = 0.4;
    double pollSeconds = 0.1;
    // Stored and compared only; the analysis client uses fixed time-outs.
    double requestTimeoutSeconds = 20.0;
    DeliveryMode deliveryMode = DeliveryMode::both;
    OverlayPosition overlayPosition = OverlayPosition::bottomRight;
    double resultSeconds = 6.0;
    bool keepUntilDismissed = false;
    bool extendOnHover = true;
    OverlayBackgroundStyle overlayBackground = OverlayBackgroundStyle::graphite;
    double backgroundOpacity = 90.0;
    OverlayTextColor overlayTextColor = OverlayTextColor::white;
    OverlayTextSize overlayTextSize = OverlayTextSize::medium;
    bool dismissWithEscape = true;
    bool soundWhenReady = false;
    bool includePromptWhenCopying = false;
    bool notifyOnCopy = false;
    // Not offered yet: always false after normalized().
    bool streamText = false;
    AnalysisMode analysisMode = AnalysisMode::hyperPrivate;
    bool saveLeetCodeNotes = true;

    bool operator==(const AppSettings &) const = default;

    // The first-run settings.
    static const AppSettings &defaults();

    // A copy with dwellSeconds in [0, 2], resultSeconds in [1, 20],
    // backgroundOpacity in [0, 100] and streamText off; nothing else changes.
    AppSettings normalized() const;

    // The dwell the hot corner waits and the panes show: the stored dwellSeconds,
    // which a hand-edited file may hold out of the slider's range. Mended only where
    // it cannot be waited: not a number gives the default, a negative time waits
    // nothing, and one past the longest wait the clock can time (about 292 years),
    // an infinite one as any huge one, is that longest wait: practically never.
    double usableDwellSeconds() const;

    // Checks a value before it is committed and returns its normalised copy.
    // Throws SettingsValidationError: missingCustomPrompt first, then
    // invalidHotKey (only while the hot key is the armed trigger).
    AppSettings validated() const;

    // False only for the custom preset with a blank prompt.
    bool hasValidCustomPrompt() const;

    // The text put on the clipboard for an analysis result.
    QString clipboardValue(const QString &result) const;

    // The JSON form: one object with the 31 field names as keys.
    QJsonObject toJson() const;
    // Compact JSON bytes; absent when a number is not finite (JSON has no
    // spelling for it).
    std::optional<QByteArray> encoded() const;
    // Strict: all 31 keys required with their exact types and enum spellings;
    // unknown keys ignored; values taken as stored. Throws JsonDecodeError.
    static AppSettings fromJson(const QJsonObject &object);
    static AppSettings decode(const QByteArray &bytes);
};

} // namespace scryline
