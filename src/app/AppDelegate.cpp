#include "app/AppDelegate.h"

#include "app/AppLaunch.h"
#include "base/Log.h"

#include <QTimer>

namespace scryline {

namespace {
using namespace std::chrono_literals;
constexpr Duration settingsAfterLaunchDelay = 250ms;
} // namespace

AppDelegate::AppDelegate(AppModel &model, StatusItemFactory makeStatusItem, Clock &clock, QObject *parent)
    : QObject(parent), m_model(&model), m_makeStatusItem(std::move(makeStatusItem)), m_clock(clock)
{
}

AppDelegate::~AppDelegate()
{
    m_lifetime.cancel();
}

void AppDelegate::launch(bool launchedAsLoginItem)
{
    // Posted, so that it runs in the event loop like the rest of the application.
    QTimer::singleShot(0, this, [this, launchedAsLoginItem] {
        if (!m_model)
            return;
        if (m_makeStatusItem)
            m_statusItem = m_makeStatusItem(*m_model);
        else
            logDefault(ScrylineLog::lifecycle(), QStringLiteral("Running without a tray icon"));
        if (m_statusItem)
            m_statusItem->onTrayAvailabilityChanged([this] { trayAvailabilityChanged(); });
        m_model->start();
        const bool tray = !m_statusItem || m_statusItem->trayAvailable();
        if (!tray) {
            logDefault(ScrylineLog::lifecycle(), QStringLiteral("No system tray available; the tray icon cannot be shown"));
            // The settings window says so, where the user looks for the missing icon.
            m_model->setTrayAvailable(false);
        }
        // The wizard's Finish closes its window: the user is then left what a start
        // of the finished setup leaves, so that Scryline never vanishes from a desktop
        // without a tray.
        connect(m_model.data(), &AppModel::setupFinished, this, &AppDelegate::setupFinished);
        connect(m_model.data(), &AppModel::setupCancelled, this, &AppDelegate::setupCancelled);
        if (!presentSettingsWhereNoIconShows(launchedAsLoginItem) && !tray
            && AppLaunchBehavior::shouldPresentSettingsWithoutTray(m_model->settings(), launchedAsLoginItem)) {
            QCoro::Task<void> presenting = presentSettingsLater(trayWaitAtLogin, true);
            Q_UNUSED(presenting);
        }
    });
}

bool AppDelegate::iconShows() const
{
    return m_model->trayAvailable() && m_model->settings().showInMenuBar;
}

bool AppDelegate::presentSettingsWhereNoIconShows(bool launchedAsLoginItem)
{
    // Without a tray the icon cannot be seen: Settings must be reachable all the
    // same, as with an icon the user hid.
    AppSettings seen = m_model->settings();
    seen.showInMenuBar = iconShows();
    if (!AppLaunchBehavior::shouldPresentSettingsAfterLaunch(seen, launchedAsLoginItem))
        return false;
    QCoro::Task<void> presenting = presentSettingsLater(settingsAfterLaunchDelay, false);
    Q_UNUSED(presenting);
    return true;
}

QCoro::Task<void> AppDelegate::presentSettingsLater(Duration delay, bool onlyWithoutTray)
{
    QPointer<AppDelegate> self(this);
    const CancelToken lifetime = m_lifetime;
    try {
        QCoro::Task<void> sleeping = m_clock.sleep(delay, m_lifetime);
        co_await std::move(sleeping);
    } catch (const CancellationError &) {
        // Opened all the same, unless the delegate is gone.
    }
    if (!self || lifetime.isCancelled() || !m_model)
        co_return;
    // A tray that came meanwhile shows the icon, and an icon the user hid meanwhile
    // was a choice for no window.
    if (onlyWithoutTray
        && (m_model->trayAvailable()
            || !AppLaunchBehavior::shouldPresentSettingsWithoutTray(m_model->settings(), true)))
        co_return;
    m_model->presentSettings(SettingsDestination::general);
}

void AppDelegate::trayAvailabilityChanged()
{
    if (!m_model || !m_statusItem)
        return;
    const bool available = m_statusItem->trayAvailable();
    if (available == m_model->trayAvailable())
        return;
    logInfo(ScrylineLog::lifecycle(),
        available ? QStringLiteral("System tray appeared") : QStringLiteral("System tray went away"));
    m_model->setTrayAvailable(available);
}

void AppDelegate::setupFinished()
{
    // Finish is the user's own act, whatever started this run.
    if (m_model)
        presentSettingsWhereNoIconShows(false);
}

void AppDelegate::setupCancelled()
{
    // With an icon in a tray, Scryline waits there for the user to come back to
    // setup. Without one nothing of it would be left to see or reach: it quits as the
    // no-tray notice's "Quit Scryline" does, and the next launch brings the wizard
    // back, setup being still incomplete. Later, once the wizard's window has gone.
    if (!m_model || iconShows())
        return;
    logDefault(ScrylineLog::lifecycle(), QStringLiteral("Setup cancelled with no tray icon to come back through"));
    QTimer::singleShot(0, this, [this] {
        if (m_model)
            m_model->terminate();
    });
}

void AppDelegate::reopen()
{
    QTimer::singleShot(0, this, [this] {
        if (m_model)
            m_model->presentSettings(SettingsDestination::general);
    });
}

void AppDelegate::becameActive()
{
    QTimer::singleShot(0, this, [this] {
        if (m_model)
            m_model->refreshSystemState();
    });
}

void AppDelegate::willTerminate()
{
    if (m_statusItem)
        m_statusItem->invalidate();
    logDefault(ScrylineLog::lifecycle(), QStringLiteral("Scryline terminating"));
}

} // namespace scryline
