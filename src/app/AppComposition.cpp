#include "app/AppComposition.h"

#include "account/AuthClient.h"
#include "account/AuthenticationCoordinator.h"
#include "base/Log.h"
#include "capture/ScreenCaptureService.h"
#include "capture/ScreenCaptureWarmUp.h"
#include "capture/ScreenImageReducer.h"
#include "capture/ScreenTextExtractor.h"
#include "capture/TriggerController.h"
#include "model/SettingsStore.h"
#include "overlay/AccessibleAnnouncer.h"
#include "overlay/OverlayCaptureHiding.h"
#include "overlay/OverlayCoordinator.h"
#include "overlay/OverlayPasteboard.h"
#include "overlay/OverlayScreens.h"
#include "platform/BrowserWebAuthenticator.h"
#include "platform/CanberraEventSound.h"
#include "platform/FreedesktopNotifications.h"
#include "platform/ProcessRelauncher.h"
#include "capture/ScreenLookup.h"
#include "platform/SecretServiceCredentialStore.h"
#include "platform/SingleInstanceService.h"
#include "platform/SystemDeviceIdentity.h"
#include "platform/SystemScrylinePasteboard.h"
#include "platform/SystemTrayStatusBar.h"
#include "platform/TrayIconCaptureHiding.h"
#include "platform/UserDefaults.h"
#include "platform/VisibleWindowHider.h"
#include "platform/X11OverlayLeaving.h"
#include "platform/X11WindowLeaving.h"
#include "platform/X11HotKeyHub.h"
#include "platform/X11KeyboardLayout.h"
#include "platform/X11PointerLocator.h"
#include "platform/X11RepaintWatcher.h"
#include "platform/X11ScreenGrabber.h"
#include "platform/X11ScreenPermission.h"
#include "platform/XdgAutostart.h"
#include "app/AppLaunch.h"
#include "service/AnalysisClient.h"
#include "service/NotesFolderService.h"
#include "ui/kit/ScrylineTheme.h"
#include "ui/settings/WindowCoordinator.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHostAddress>
#include <QScreen>

namespace scryline {

namespace {

// The screens through the toolkit and the X server's monitors.
class ScreenLookupDisplays final : public DisplayLocating {
public:
    std::optional<DisplayID> displayUnderPointer() const override
    {
        QScreen *screen = ScreenLookup::containingMouse();
        return screen ? ScreenLookup::displayID(screen) : std::nullopt;
    }
    std::optional<DisplayID> mainDisplay() const override
    {
        QScreen *screen = QGuiApplication::primaryScreen();
        return screen ? ScreenLookup::displayID(screen) : std::nullopt;
    }
};

// The application palette of the kit, which every window and overlay paints with.
class ThemeAppearance final : public AppearanceApplying {
public:
    void apply(bool dark) override
    {
        ScrylineTheme::setAppearance(dark ? ScrylineAppearance::dark : ScrylineAppearance::light);
    }
};

std::shared_ptr<SettingsStoring> makeSettingsStore(const AppHostMode &mode)
{
    if (mode.isTesting())
        return std::make_shared<SettingsStore>(
            std::make_shared<UserDefaults>(UserDefaults::suite(QString::fromLatin1(testingSettingsSuite))));
    return std::make_shared<SettingsStore>(std::make_shared<UserDefaults>(UserDefaults::standard()));
}

// The account coordinator the host mode asks for: in production one that restores
// the stored session; in a test host one seeded with the host's fixtures.
std::shared_ptr<AuthenticationCoordinator> makeAuthentication(const AppHostMode &mode, SingleInstanceService &instance,
    const std::optional<QUrl> &serviceBaseURL)
{
    const AuthenticationSeed seed = authenticationSeed(mode, QDateTime::currentDateTimeUtc());
    auto web = std::make_shared<BrowserWebAuthenticator>(instance);
#if SCRYLINE_TESTING_HOOKS
    AuthenticationTestingSeeds seeds;
    seeds.user = seed.testingUser;
    seeds.enabledProviders = seed.enabledProviders;
    seeds.devices = seed.devices;
    seeds.deviceListState = seed.deviceListState;
    seeds.handle = seed.handle;
    seeds.takeover = seed.takeover;
    return std::make_shared<AuthenticationCoordinator>(std::make_shared<AuthClient>(serviceBaseURL),
        std::make_shared<KeychainCredentialStore>(), web, std::make_shared<SystemDeviceIdentity>(), nullptr,
        Clock::system(), seed.initiallySignedOut, seeds);
#else
    return std::make_shared<AuthenticationCoordinator>(std::make_shared<AuthClient>(serviceBaseURL),
        std::make_shared<KeychainCredentialStore>(), web, std::make_shared<SystemDeviceIdentity>(), nullptr,
        Clock::system(), seed.initiallySignedOut);
#endif
}

} // namespace

void quitApplicationNow()
{
    // Not QCoreApplication::quit(): the toolkit's quit first asks every window to
    // close and gives up while one still shows. A window of ours on its way off the
    // screen turns its close into that leaving and shows a moment longer, so the
    // application would run on after Quit, a logout or a replacement instance.
    QCoreApplication::exit(0);
}

bool allowsTestHost(const std::optional<QUrl> &serviceBaseURL)
{
    if (!serviceBaseURL)
        return false;
    const QString host = serviceBaseURL->host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

std::shared_ptr<WindowLeaving> makeWindowLeaving()
{
    return std::make_shared<X11WindowLeaving>();
}

std::unique_ptr<AppModel> makeAppModel(const AppHostMode &mode, SingleInstanceService &instance,
    std::shared_ptr<WindowLeaving> windowLeaving, const std::optional<QUrl> &serviceBaseURL, std::optional<Duration> idleTime)
{
    auto permission = std::make_shared<X11ScreenPermission>();
    auto pasteboard = std::make_shared<SystemScrylinePasteboard>(QGuiApplication::clipboard());
    auto overlayPasteboard = std::make_shared<OverlayPasteboard>(*pasteboard);
    auto overlays = std::make_shared<OverlayCoordinator>(X11HotKeyHub::instance(),
        std::make_shared<ToolkitOverlayScreens>(&ScreenLookup::withDisplayID), std::make_shared<AccessibleAnnouncer>(),
        *overlayPasteboard);
    // A closed overlay leaves the screen without a fade, and every capture waits for
    // its place until the desktop has drawn it anew.
    overlays->setLeaving(std::make_shared<X11OverlayLeaving>(VisibleWindowHider::shared()));
    // A grab takes the overlays off the screen itself, so that one dismissed meanwhile
    // does not come back. Our tray icon stays in the tray with a blank image.
    auto trayIcons = std::make_shared<TrayIconCaptureHiding>(
        VisibleWindowHider::shared(), &SystemTrayStatusItem::all, X11RepaintWatcher::shared());
    auto windows = std::make_shared<OverlayCaptureHiding>(overlays.get(), trayIcons,
        CaptureWindowHiding::defaultSettleTime, Clock::system(), X11RepaintWatcher::shared());

    AppModel::Services services;
    services.settingsStore = makeSettingsStore(mode);
    AnalysisClientConfiguration analysis;
    analysis.baseURL = serviceBaseURL;
    services.analysisService = std::make_shared<AnalysisClient>(analysis);
    services.captureService = std::make_shared<ScreenCaptureService>(permission, X11ScreenGrabber::shared(), windows);
    services.captureWindows = windows;
    auto captureWarmUp = std::make_shared<ScreenCaptureWarmUp>(permission, X11ScreenGrabber::shared());
    if (idleTime)
        captureWarmUp->setIdleTime(*idleTime);
    services.captureWarmUp = captureWarmUp;
    services.imageReducer = std::make_shared<ScreenImageReducer>();
    auto extractor = std::make_shared<ScreenTextExtractor>();
    services.textExtractor = extractor;
    services.textWarmUp = extractor;
    services.permissionService = permission;
    services.loginService = std::make_shared<XdgAutostart>();
    services.notificationService = std::make_shared<FreedesktopNotifications>();
    services.notesService = std::make_shared<NotesFolderService>();
    // The replacement waits for this instance to release the bus name and the key
    // grabs before it takes them.
    services.relaunchService = std::make_shared<ProcessRelauncher>(
        QString(), QStringList{QString::fromLatin1(LaunchArguments::replaceInstanceSwitch)});
    const auto pointer = std::make_shared<X11PointerLocator>();
    services.triggerController = std::make_shared<TriggerController>(X11HotKeyHub::instance(), pointer);
    services.overlays = overlays;
    services.authentication = makeAuthentication(mode, instance, serviceBaseURL);
    services.pasteboard = pasteboard;
    services.overlayPasteboard = overlayPasteboard;
    services.readySound = CanberraEventSound::ready();
    services.displays = std::make_shared<ScreenLookupDisplays>();
    services.appearance = std::make_shared<ThemeAppearance>();
    services.quitApplication = quitApplicationNow;
    auto model = std::make_unique<AppModel>(std::move(services), mode);
    HotKeyRecorder::Services recorder;
    recorder.keyboard = std::make_shared<X11KeyboardLayout>();
    recorder.bell = CanberraEventSound::bell();
    // A closed settings window leaves the screen without a fade, as the overlays do,
    // and a new one opens on the monitor under the pointer.
    model->setConfigurationWindow(std::make_shared<WindowCoordinator>(
        Clock::system(), SettingsPanes::standard(recorder), std::move(windowLeaving), pointer));
    return model;
}

} // namespace scryline
