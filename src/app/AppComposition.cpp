#include "app/AppComposition.h"

#include "base/Log.h"
#include "capture/ScreenCaptureService.h"
#include "capture/ScreenCaptureWarmUp.h"
#include "capture/ScreenImageReducer.h"
#include "capture/ScreenTextExtractor.h"
#include "capture/TriggerController.h"
#include "model/SettingsStore.h"
#include "platform/FreedesktopNotifications.h"
#include "platform/ProcessRelauncher.h"
#include "capture/ScreenLookup.h"
#include "platform/SingleInstanceService.h"
#include "platform/SystemScrylinePasteboard.h"
#include "platform/X11HotKeyHub.h"
#include "platform/X11ScreenPermission.h"
#include "platform/XdgAutostart.h"
#include "app/AppLaunch.h"
#include "service/AnalysisClient.h"
#include "service/NotesFolderService.h"
#include "ui/kit/ScrylineTheme.h"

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
        return std::make_shared<SettingsStore>(UserDefaults::suite(QString::fromLatin1(testingSettingsSuite)));
    return std::make_shared<SettingsStore>();
}

} // namespace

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

std::unique_ptr<AppModel> makeAppModel(const AppHostMode &mode, SingleInstanceService &instance)
{
    Q_UNUSED(instance);
    auto permission = std::make_shared<X11ScreenPermission>();

    AppModel::Services services;
    services.settingsStore = makeSettingsStore(mode);
    services.analysisService = std::make_shared<AnalysisClient>();
    services.captureService = std::make_shared<ScreenCaptureService>(permission);
    services.captureWarmUp = std::make_shared<ScreenCaptureWarmUp>(permission);
    services.imageReducer = std::make_shared<ScreenImageReducer>();
    services.textExtractor = std::make_shared<ScreenTextExtractor>();
    services.permissionService = permission;
    services.loginService = std::make_shared<XdgAutostart>();
    services.notificationService = std::make_shared<FreedesktopNotifications>();
    services.notesService = std::make_shared<NotesFolderService>();
    // The replacement waits for this instance to release the bus name and the key
    // grabs before it takes them.
    services.relaunchService = std::make_shared<ProcessRelauncher>(
        QString(), QStringList{QString::fromLatin1(LaunchArguments::replaceInstanceSwitch)});
    services.triggerController = std::make_shared<TriggerController>(X11HotKeyHub::instance());
    services.pasteboard = std::make_shared<SystemScrylinePasteboard>(QGuiApplication::clipboard());
    services.displays = std::make_shared<ScreenLookupDisplays>();
    services.appearance = std::make_shared<ThemeAppearance>();
    services.quitApplication = [] { QCoreApplication::quit(); };
    return std::make_unique<AppModel>(std::move(services), mode);
}

} // namespace scryline
