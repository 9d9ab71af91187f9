#pragma once

#include "analysis/AppModel.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace scryline {

// The tray item of the model, as the delegate owns it.
class StatusItemControlling {
public:
    virtual ~StatusItemControlling() = default;
    // Removes the item from the tray, with its menu and popover.
    virtual void invalidate() = 0;
    // Whether the desktop has a tray that can show the item. Without one the launch
    // treats the item as hidden.
    virtual bool trayAvailable() const = 0;
    // Calls `changed` each time a tray comes or goes (a panel started or ended), for
    // as long as the item lives.
    virtual void onTrayAvailabilityChanged(std::function<void()> changed) = 0;
};

// Answers the application's life-cycle events: the launch (tray item, start-up,
// Settings › General when nothing else would show), a second launch (reopen),
// activation (the permission re-read) and the end of the process. Main thread.
class AppDelegate final : public QObject {
    Q_OBJECT
public:
    // Makes the tray item for the model; absent where the tray item is not built.
    using StatusItemFactory = std::function<std::unique_ptr<StatusItemControlling>(AppModel &)>;

    AppDelegate(AppModel &model, StatusItemFactory makeStatusItem, Clock &clock = Clock::system(),
        QObject *parent = nullptr);
    ~AppDelegate() override;

    // How long a login launch on a desktop without a tray waits for one (a panel may
    // start after Scryline) before it opens Settings › General with the notice.
    static constexpr Duration trayWaitAtLogin = std::chrono::seconds(5);

    // The launch: tray item, model start, and after 250 ms Settings › General when
    // the launch rule asks for it (after trayWaitAtLogin, at a login launch on a
    // desktop that still has no tray). Runs once. From then on the model follows the
    // tray as it comes and goes, and the end of setup is met as a launch would be; a
    // setup cancelled where no tray icon shows ends Scryline.
    void launch(bool launchedAsLoginItem);
    // Another launch while this instance runs.
    void reopen();
    // The application became active.
    void becameActive();
    // The application is about to end.
    void willTerminate();

private:
    // Opens Settings › General after 250 ms when the launch rule asks for it, the
    // icon counting as hidden while the desktop shows no tray. Whether it does.
    bool presentSettingsWhereNoIconShows(bool launchedAsLoginItem);
    // Opens Settings › General after `delay`; with `onlyWithoutTray`, only if the
    // desktop still has no tray then and the user still wants the icon.
    QCoro::Task<void> presentSettingsLater(Duration delay, bool onlyWithoutTray);
    void trayAvailabilityChanged();
    void setupFinished();
    void setupCancelled();
    // Whether the icon shows in a tray: one is there and the user keeps the icon.
    bool iconShows() const;

    QPointer<AppModel> m_model;
    StatusItemFactory m_makeStatusItem;
    Clock &m_clock;
    std::unique_ptr<StatusItemControlling> m_statusItem;
    CancelToken m_lifetime;
};

} // namespace scryline
