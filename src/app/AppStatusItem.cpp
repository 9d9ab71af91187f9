/*
 * Joins the status item controller to a status bar and hands the pair to the delegate as one
 * StatusItemControlling. The factory supplies the desktop's tray when the caller gives no bar.
 * Removal goes to the controller and availability comes from the bar, while the X11 handling of
 * popover and menu is set only on the xcb platform.
 */
#include "app/AppStatusItem.h"

#include "menubar/StatusItemController.h"
#include "platform/SystemTrayStatusBar.h"
#include "platform/VisibleWindowHider.h"
#include "platform/X11PopoverWindowing.h"

#include <QGuiApplication>

namespace scryline {

namespace {

class TrayStatusItem final : public StatusItemControlling {
public:
    TrayStatusItem(AppModel &model, std::shared_ptr<WindowLeaving> menuLeaving,
        std::shared_ptr<ScrylineStatusBarProviding> statusBar, Clock &clock)
        : m_statusBar(std::move(statusBar)), m_controller(model, m_statusBar, {}, clock)
    {
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            m_controller.setPopoverWindowing(
                std::make_shared<X11PopoverWindowing>(VisibleWindowHider::shared()));
            // The context menu leaves the screen without a fade, as the popover does.
            m_controller.setMenuLeaving(std::move(menuLeaving));
        }
    }

    // The bar is shared and may outlive this item, so the callback is cut before the members go.
    ~TrayStatusItem() override { QObject::disconnect(m_availability); }

    void invalidate() override { m_controller.invalidate(); }
    bool trayAvailable() const override { return m_statusBar->isAvailable(); }
    void onTrayAvailabilityChanged(std::function<void()> changed) override
    {
        // A later call replaces the earlier callback; on the first call the handle is empty and
        // this does nothing.
        QObject::disconnect(m_availability);
        m_availability = QObject::connect(
            m_statusBar.get(), &ScrylineStatusBarProviding::availabilityChanged, &m_controller, std::move(changed));
    }

private:
    // Must stay declared before the controller, which is built from this member because the
    // constructor's parameter has already been moved from.
    std::shared_ptr<ScrylineStatusBarProviding> m_statusBar;
    ScrylineStatusItemController m_controller;
    QMetaObject::Connection m_availability;
};

} // namespace

std::unique_ptr<StatusItemControlling> makeTrayStatusItem(AppModel &model, std::shared_ptr<WindowLeaving> menuLeaving,
    std::shared_ptr<ScrylineStatusBarProviding> statusBar, Clock &clock)
{
    if (!statusBar)
        statusBar = std::make_shared<SystemTrayStatusBar>();
    return std::make_unique<TrayStatusItem>(model, std::move(menuLeaving), std::move(statusBar), clock);
}

} // namespace scryline
