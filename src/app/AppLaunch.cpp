/*
 * Reads a command line into a LaunchArguments and decides, from the settings and the kind of
 * launch, whether Settings opens. Parsing reports no errors: an unknown switch simply sets
 * nothing. The two window rules demand opposite values of both showInMenuBar and
 * launchedAsLoginItem, so at most one holds for the same input.
 */
#include "app/AppLaunch.h"

#include "base/BuildConfig.h"
#include "platform/XdgAutostart.h"

namespace scryline {

LaunchArguments LaunchArguments::parse(const QStringList &arguments)
{
    LaunchArguments launch;
    launch.unregisterLoginItem = arguments.contains(QLatin1String(unregisterLoginItemSwitch));
    launch.resetSettings = !launch.unregisterLoginItem && arguments.contains(QLatin1String(resetSettingsSwitch));
    launch.launchedAsLoginItem = arguments.contains(QLatin1String(XdgAutostart::loginLaunchArgument));
    launch.replacesInstance = arguments.contains(QLatin1String(replaceInstanceSwitch));
    for (const QString &argument : arguments) {
#if SCRYLINE_TESTING_HOOKS
        // sizeof counts the closing NUL, hence the minus one. Only the text after "=" is kept,
        // even if empty, and a repeated switch overwrites the earlier value.
        if (argument.startsWith(QLatin1String(testingServiceSwitch)))
            launch.testingService = argument.mid(qsizetype(sizeof(testingServiceSwitch) - 1));
        if (argument.startsWith(QLatin1String(testingRecognitionIdleSwitch))) {
            bool ok = false;
            const int seconds = argument.mid(qsizetype(sizeof(testingRecognitionIdleSwitch) - 1)).toInt(&ok);
            // "5" gives five seconds and "0" is accepted; "1.5", "-1" or no text leaves the value
            // as it was.
            if (ok && seconds >= 0)
                launch.testingRecognitionIdleTime = std::chrono::seconds(seconds);
        }
#endif
        if (!argument.startsWith(QLatin1String("--")))
            launch.uris.append(argument);
    }
    return launch;
}

QStringList LaunchArguments::withoutTestHostSwitches(const QStringList &arguments)
{
    QStringList kept;
    for (const QString &argument : arguments) {
        if (!argument.startsWith(QLatin1String("--ui-testing")) && !argument.startsWith(QLatin1String("--testing-")))
            kept.append(argument);
    }
    return kept;
}

bool AppLaunchBehavior::shouldPresentSettingsAfterLaunch(const AppSettings &settings, bool launchedAsLoginItem)
{
    // AppDelegate passes showInMenuBar as false where no tray shows the icon, so a manual launch
    // there meets this rule too.
    return settings.configured && !settings.showInMenuBar && !launchedAsLoginItem;
}

bool AppLaunchBehavior::shouldPresentSettingsWithoutTray(const AppSettings &settings, bool launchedAsLoginItem)
{
    return settings.configured && settings.showInMenuBar && launchedAsLoginItem;
}

} // namespace scryline
