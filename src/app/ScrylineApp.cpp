#include "app/ScrylineApp.h"

#include "analysis/AppHostMode.h"
#include "analysis/AppModel.h"
#include "app/AppComposition.h"
#include "app/AppDelegate.h"
#include "app/AppLaunch.h"
#include "app/AppStatusItem.h"
#include "app/TerminationSignals.h"
#include "base/BuildConfig.h"
#include "base/Log.h"
#include "capture/ScreenLookup.h"
#include "capture/TesseractRecognizer.h"
#include "overlay/OverlayPanel.h"
#include "platform/PortalDesktopPreferences.h"
#include "platform/SingleInstanceService.h"
#include "platform/UserDefaults.h"
#include "platform/X11DisplayIdentifier.h"
#include "platform/X11OverlayDisplay.h"
#include "platform/XdgAutostart.h"
#include "service/ScrylineEndpointPolicy.h"
#include "ui/kit/DesktopPreferences.h"
#include "ui/kit/ScrylineAssets.h"
#include "ui/kit/WindowLeaving.h"

#include <QApplication>
#include <QFile>
#include <QThreadPool>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

namespace scryline {

namespace {

int unregisterLoginItem()
{
    logInfo(ScrylineLog::lifecycle(), QStringLiteral("Unregistering launch at login from command line"));
    try {
        XdgAutostart().setEnabled(false);
    } catch (...) {
        // Quits as after a success: there is nobody to tell.
    }
    return 0;
}

int resetSettings()
{
    logInfo(ScrylineLog::lifecycle(), QStringLiteral("Resetting settings from command line"));
    // The whole domain goes: the file, not just the keys the current version knows.
    QFile::remove(UserDefaults::standard().filePath());
    return 0;
}

void logLaunched()
{
    logDefault(ScrylineLog::lifecycle(), QStringLiteral("Scryline launched; version=") + QStringLiteral(SCRYLINE_VERSION));
}

// Acts on a maintenance switch of the command line and returns the exit code; none
// when there is none. Runs before any GUI object exists, so the switches also work
// on a console or over SSH, where there is no display to connect to.
std::optional<int> runMaintenanceSwitch(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const LaunchArguments launch = LaunchArguments::parse(arguments);
    if (!launch.unregisterLoginItem && !launch.resetSettings)
        return std::nullopt;
    logLaunched();
    const int code = launch.unregisterLoginItem ? unregisterLoginItem() : resetSettings();
    logDefault(ScrylineLog::lifecycle(), QStringLiteral("Scryline terminating"));
    return code;
}

// Runs the application until it quits: everything it made is gone when this returns,
// the application object itself excepted.
int runApplication(QApplication &app, bool takesTestHostSwitches)
{
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    if (!takesTestHostSwitches)
        arguments = LaunchArguments::withoutTestHostSwitches(arguments);
    const LaunchArguments launch = LaunchArguments::parse(arguments);

    ScreenLookup::setDisplayIdentifying(std::make_shared<X11DisplayIdentifier>());
    OverlayPanel::setDisplayServing(std::make_shared<X11OverlayDisplay>());

    logLaunched();

    SingleInstanceService instance;
    const SingleInstanceService::Launch started =
        launch.replacesInstance ? instance.startReplacing(launch.uris) : instance.startOrForward(launch.uris);
    if (started == SingleInstanceService::Launch::forwarded)
        return 0;
    if (started == SingleInstanceService::Launch::unavailable)
        logError(ScrylineLog::lifecycle(), QStringLiteral("Single-instance check unavailable; running on its own"));

    const AppHostMode mode = AppHostMode::fromArguments(arguments);
    if (mode.isUITesting() && !allowsTestHost(ScrylineEndpointPolicy::configuredBaseURL())) {
        logError(ScrylineLog::lifecycle(), QStringLiteral("UI testing refused because the service address is not on this computer"));
        return 2;
    }

    // The windows follow the desktop's animation and high-contrast settings, the tray
    // icon its colour scheme.
    PortalDesktopPreferences desktopPreferences(DesktopPreferences::shared());
    desktopPreferences.start();

    std::optional<QUrl> serviceBaseURL;
    if (launch.testingService) {
        // Only a service on this computer: a test host never sends anything further.
        serviceBaseURL = ScrylineEndpointPolicy::validate(QUrl(*launch.testingService));
        if (!allowsTestHost(serviceBaseURL)) {
            logError(ScrylineLog::lifecycle(), QStringLiteral("Testing service refused because it is not on this computer"));
            return 2;
        }
    }
    // The engines and the capture path's frame memory go after the same idle time.
    std::optional<Duration> idleTime;
    if (launch.testingRecognitionIdleTime) {
        idleTime = *launch.testingRecognitionIdleTime;
        setRecognitionEngineIdleTime(*idleTime);
    }
    // The settings window and the tray's menu leave the screen through one leaving.
    const std::shared_ptr<WindowLeaving> windowLeaving = makeWindowLeaving();
    std::unique_ptr<AppModel> model = makeAppModel(mode, instance, windowLeaving, serviceBaseURL, idleTime);
    AppDelegate delegate(*model, [windowLeaving](AppModel &shown) { return makeTrayStatusItem(shown, windowLeaving); });
    QObject::connect(&instance, &SingleInstanceService::activateRequested, &delegate, &AppDelegate::reopen);
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &delegate, [&delegate](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            delegate.becameActive();
    });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, [&delegate, &model] {
        delegate.willTerminate();
        // Whatever ended the loop, Scryline's own copy leaves the clipboard before the
        // toolkit hands the clipboard to a clipboard manager on its way out.
        model->releaseBeforeExit();
    });
    // A logout or `kill` quits the way the menu's Quit does.
    TerminationSignals quitOnSignal([&model](int) { model->terminate(); });
    delegate.launch(launch.launchedAsLoginItem);
    return app.exec();
}

// Ends the process at once where text engines are still being made for a capture that
// will not run (or a cancelled reading still winds down): making one cannot be stopped,
// takes seconds on a busy machine, and the toolkit's teardown would wait for it (the
// engine library's static data must outlive it). Everything of ours is gone by now:
// the bus name and our copy on the clipboard are given back, the settings written; the
// key grabs and the windows go with the connection to the display. Files written off
// the main thread (a note) are finished first.
void endWithoutWaitingForEngines(int code)
{
    if (!textRecognitionBusy())
        return;
    QThreadPool::globalInstance()->waitForDone();
    std::fflush(nullptr);
    std::_Exit(code);
}

} // namespace

int runScrylineApp(int argc, char **argv, bool takesTestHostSwitches)
{
    installLogMessageHandler();
    // The maintenance switches act even while another instance runs: they are not
    // launches of the application.
    if (const std::optional<int> code = runMaintenanceSwitch(argc, argv))
        return *code;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Scryline"));
    QApplication::setApplicationVersion(QStringLiteral(SCRYLINE_VERSION));
    QApplication::setOrganizationDomain(QStringLiteral("vellmar.com"));
    QApplication::setDesktopFileName(QStringLiteral("com.vellmar.Scryline"));
    // Every window of ours (settings, wizard, dialogs) carries the installed icon's
    // image, also where the desktop does not look the icon up by the entry's name.
    QApplication::setWindowIcon(ScrylineAssets::applicationIcon());
    // A tray application: closing the configuration window or an overlay never ends it.
    QApplication::setQuitOnLastWindowClosed(false);

    const int code = runApplication(app, takesTestHostSwitches);
    endWithoutWaitingForEngines(code);
    return code;
}

} // namespace scryline
