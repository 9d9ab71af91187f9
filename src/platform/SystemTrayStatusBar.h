#pragma once

#include "menubar/ScrylineStatusBarProviding.h"
#include "platform/TrayIconCaptureHiding.h"

#include <QSystemTrayIcon>

#include <memory>
#include <optional>
#include <vector>

namespace scryline {

// The tray item over QSystemTrayIcon, shown from its first image on: a StatusNotifierItem when the session bus has
// a StatusNotifierWatcher (KDE, GNOME with an indicator extension), an XEmbed icon in
// the tray host's system tray otherwise.
class SystemTrayStatusItem final : public ScrylineStatusItem, public CaptureTrayIcon {
    Q_OBJECT

public:
    SystemTrayStatusItem();
    ~SystemTrayStatusItem() override;

    // Every item of this process, for a capture to keep out of its frame.
    static std::vector<CaptureTrayIcon *> all();

    void setImage(const QIcon &image) override;
    void setToolTip(const QString &text) override;
    QRect geometry() const override;
    ScrylineAppearance effectiveAppearance() const override;
    void popUpMenu(QMenu &menu) override;
    void hide();

    QSystemTrayIcon &trayIcon() { return m_icon; }
    // Whether the icon went to a StatusNotifierItem host rather than an XEmbed tray.
    bool usesStatusNotifier() const { return m_statusNotifier; }

    Drawing drawing() const override;
    WId window() const override;
    void blankForCapture() override;
    void showAfterCapture() override;

private:
    void activated(QSystemTrayIcon::ActivationReason reason);
    // An image of `image`'s sizes with nothing in it, where the tray's ground shows
    // through. Made once for those sizes: the tray's painting keeps a scaled copy of
    // every image it is given in the toolkit's pixmap cache, so a blank made anew for
    // each capture would add one more there every time.
    const QIcon &blankLike(const QIcon &image);

    // Whether the icon goes to a StatusNotifierItem host rather than an XEmbed tray.
    bool m_statusNotifier = false;
    QSystemTrayIcon m_icon;
    bool m_removed = false;
    // The image last set; shown unless a capture blanks the icon.
    QIcon m_image;
    int m_blankDepth = 0;
    QIcon m_blank;
    QList<QSize> m_blankSizes;
};

class TrayHostWatcher;

// The desktop's tray, followed as tray hosts come and go. An icon shown while there
// was no XEmbed tray goes to one that comes later by the toolkit's own doing. But the
// toolkit settles on StatusNotifierItem or XEmbed once per process, at its first
// icon, and never shows an icon in the other kind of host: once an item was made,
// only a host of its kind counts as a tray.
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
    TrayHostWatcher *m_hosts;
    // The kind of host the items go to, once the first was made.
    std::optional<bool> m_itemsUseStatusNotifier;
};

} // namespace scryline
