#pragma once

#include "model/AnalysisRecords.h"

#include <QtGlobal>

#include <memory>
#include <optional>

namespace scryline {

class AppModel;

// The pane the configuration window opens on.
enum class SettingsDestination { general, capture, output, account };

// What the tray icon shows.
enum class ScrylineDisplayState { resting, capturing, paused };

// Paused while paused or without screen access; capturing while a run captures or
// waits for the service; resting otherwise.
ScrylineDisplayState resolveDisplayState(bool isPaused, bool hasScreenRecording, AnalysisState analysisState);

// The screens as the model asks about them.
class DisplayLocating {
public:
    virtual ~DisplayLocating() = default;
    // The display under the pointer; absent when the pointer is over none or the
    // screen has no display ID.
    virtual std::optional<DisplayID> displayUnderPointer() const = 0;
    // The primary display; absent when there is none with a display ID.
    virtual std::optional<DisplayID> mainDisplay() const = 0;
};

// The application's appearance: every window, the popover and the overlays follow it.
class AppearanceApplying {
public:
    virtual ~AppearanceApplying() = default;
    virtual void apply(bool dark) = 0;
};

// The one configuration window: the setup wizard while setup is incomplete, the
// settings window afterwards. An open window is only brought forward.
class ConfigurationWindowPresenting {
public:
    virtual ~ConfigurationWindowPresenting() = default;
    virtual void show(AppModel &model, SettingsDestination destination) = 0;
};

} // namespace scryline
