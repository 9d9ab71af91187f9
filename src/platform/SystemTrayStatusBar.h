#pragma once

#include "menubar/ScrylineStatusBarProviding.h"

#include <QList>
#include <QPointer>
#include <QSystemTrayIcon>

#include <memory>

namespace scryline {

// The tray item over QSystemTrayIcon, shown from its first image on: a StatusNotifierItem when the session bus has
// a StatusNotifierWatcher (KDE, GNOME with an indicator extension), an XEmbed icon in
// the tray host's system tray otherwise. A QSystemTrayIcon settles on one of the two
// when it is made and does not look again, so the item makes a new one whenever a
// tray host comes or goes.
class SystemTrayStatusItem final : public ScrylineStatusItem {
    Q_OBJECT

public:
    SystemTrayStatusItem();
    ~SystemTrayStatusItem() override;

    void setImage(const QIcon &image) override;
    void setToolTip(const QString &text) override;
    QRect geometry() const override;
    ScrylineAppearance effectiveAppearance() const override;
    void popUpMenu(QMenu &menu) override;
    void hide();
    // A tray host came or went: the icon goes to the tray there is now, if any.
    void trayHostsChanged(bool available);

    QSystemTrayIcon &trayIcon() { return *m_icon; }

private:
    void makeIcon();
    void activated(QSystemTrayIcon::ActivationReason reason);

    // Whether the icon goes to a StatusNotifierItem host rather than an XEmbed tray.
    bool m_statusNotifier = false;
    std::unique_ptr<QSystemTrayIcon> m_icon;
    QIcon m_image;
    QString m_toolTip;
    bool m_removed = false;
};

class TrayHostWatcher;

// The desktop's tray, followed as tray hosts come and go.
class SystemTrayStatusBar final : public ScrylineStatusBarProviding {
    Q_OBJECT

public:
    SystemTrayStatusBar();
    ~SystemTrayStatusBar() override;

    std::unique_ptr<ScrylineStatusItem> statusItem() override;
    void removeStatusItem(ScrylineStatusItem &item) override;
    bool isAvailable() const override;

    // Where the menu of an icon at `icon` (global; empty: unknown) opens for a menu
    // of `menuSize`: under the icon, above it when the icon is at the bottom of
    // `available`, at `pointer` when the icon's place is unknown.
    static QPoint menuPosition(const QRect &icon, const QSize &menuSize, const QPoint &pointer, const QRect &available);

private:
    void trayHostsChanged();

    TrayHostWatcher *m_hosts;
    QList<QPointer<SystemTrayStatusItem>> m_items;
};

} // namespace scryline
