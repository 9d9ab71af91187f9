#pragma once

#include "model/AppSettings.h"

#include <QStringList>
#include <QUrl>

#include <chrono>
#include <optional>

namespace scryline {

// What the command line asks of this launch. Switches are whole arguments; anything
// else that does not start with "--" is a URI handed over by the desktop (the
// sign-in callback).
struct LaunchArguments {
    static constexpr char unregisterLoginItemSwitch[] = "--unregister-login-item";
    static constexpr char resetSettingsSwitch[] = "--reset-settings";
    // Given by a relaunch: the new instance waits for the old one to let go.
    static constexpr char replaceInstanceSwitch[] = "--replace-instance";
    // Only in builds with the testing hooks: the address of a development service on
    // this computer, for an end-to-end host that runs one on a free port.
    static constexpr char testingServiceSwitch[] = "--testing-service=";
    // Only in builds with the testing hooks: how many seconds the text recognition's
    // engines and the capture path's frame memory stay warm without use, for a
    // benchmark that cannot wait minutes.
    static constexpr char testingRecognitionIdleSwitch[] = "--testing-recognition-idle-seconds=";

    // When both maintenance switches are given only the unregistering acts.
    bool unregisterLoginItem = false;
    bool resetSettings = false;
    bool launchedAsLoginItem = false;
    bool replacesInstance = false;
    QStringList uris;
    // The text after the testing service switch (as given; checked by the entry).
    std::optional<QString> testingService;
    // The idle time that switch gives, when it gives a whole number of seconds.
    std::optional<std::chrono::seconds> testingRecognitionIdleTime;

    // `arguments` without the program name.
    static LaunchArguments parse(const QStringList &arguments);
    // `arguments` without the test hosts' switches ("--ui-testing…", "--testing-…"):
    // what the installed program reads, whatever the build.
    static QStringList withoutTestHostSwitches(const QStringList &arguments);
};

namespace AppLaunchBehavior {
// Settings › General opens after launch only when setup is complete, the tray icon
// is hidden and the session did not start Scryline at login: otherwise the user has
// either the tray icon or the setup wizard, or did not ask for a window.
bool shouldPresentSettingsAfterLaunch(const AppSettings &settings, bool launchedAsLoginItem);
// On a desktop without a tray, where the launch above opens nothing: a login launch
// of a complete setup whose icon the user wants shown opens Settings › General once
// the desktop has had time to bring its tray, if there is still none, so that the
// user is not left without a way in. An icon the user hid asks for no window.
bool shouldPresentSettingsWithoutTray(const AppSettings &settings, bool launchedAsLoginItem);
} // namespace AppLaunchBehavior

} // namespace scryline
