#pragma once

// How the configuration window hosts its panes.
//
// The settings window shows one pane per destination (General, Capture, Output,
// Account) and the setup wizard shows the Capture pane as its second step. Neither
// names a pane class: both ask a SettingsPanes table for the pane of a destination,
// handing it a SettingsPaneContext. A destination without a pane shows an empty
// page.
//
// To plug a pane in:
//   1. Give it a constructor (or a function) that takes `const SettingsPaneContext &`
//      and a parent, and returns the pane's widget. The pane reads and writes the
//      settings only through `context.settings` (the settings window applies each
//      write at once through AppModel::updateSettings and shows a refusal in its
//      caption; the wizard writes its draft), reports its own errors through
//      `context.errorMessage`, and, for a control the readiness button can lead to,
//      calls `context.attention->follow(ring, target)` when `context.attention` is
//      set (the wizard sets none).
//   2. Add one line for its destination to SettingsPanes::standard() in
//      SettingsPanes.cpp.
// A pane is built anew each time its tab is shown, so it keeps its view state only
// while it is on screen.

#include "analysis/AppPresentation.h"
#include "base/Clock.h"
#include "model/AppSettings.h"
#include "ui/kit/Binding.h"
#include "ui/settings/HotKeyRecorder.h"

#include <QString>

#include <functional>
#include <map>
#include <optional>

class QWidget;

namespace scryline {

class AppModel;
class SettingsAttention;
class ThemeFade;

struct SettingsPaneContext {
    AppModel *model = nullptr;
    // The settings the pane edits: the model's settings in the settings window, the
    // draft in the setup wizard. Notified when they change from elsewhere.
    Binding<AppSettings> settings;
    // The host's error caption, which the pane may set or clear.
    Binding<std::optional<QString>> errorMessage;
    // The settings window's attention pulse; none in the setup wizard.
    SettingsAttention *attention = nullptr;
    // The settings window's whole-content fade (the appearance switch); none in the
    // setup wizard.
    ThemeFade *themeFade = nullptr;
    // Whether the Capture pane shows its Advanced group (not in the setup wizard).
    bool showsAdvanced = true;
    // Timed view sequences sleep on it.
    Clock *clock = &Clock::system();
};

class SettingsPanes {
public:
    using Factory = std::function<QWidget *(const SettingsPaneContext &context, QWidget *parent)>;

    // Every pane the application has. `recorder` serves the Capture pane's shortcut
    // recorder (the keyboard layout and the refusal beep come from the platform);
    // the recorder releases the model's capture shortcut while it listens.
    static SettingsPanes standard(HotKeyRecorder::Services recorder = {});

    void add(SettingsDestination destination, Factory factory);
    bool has(SettingsDestination destination) const { return m_factories.count(destination) > 0; }
    // The destination's pane, or an empty page while it has none.
    QWidget *make(SettingsDestination destination, const SettingsPaneContext &context, QWidget *parent) const;

private:
    std::map<SettingsDestination, Factory> m_factories;
};

} // namespace scryline
