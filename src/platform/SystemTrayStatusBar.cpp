#include "platform/SystemTrayStatusBar.h"

#include "platform/TrayHostWatcher.h"
#include "ui/kit/DesktopPreferences.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace scryline {

namespace {

std::vector<SystemTrayStatusItem *> &liveItems()
{
    static std::vector<SystemTrayStatusItem *> items;
    return items;
}

QList<QSize> sizesOf(const QIcon &image)
{
    QList<QSize> sizes = image.availableSizes();
    if (sizes.isEmpty())
        sizes = {QSize(22, 22)};
    return sizes;
}

} // namespace

SystemTrayStatusItem::SystemTrayStatusItem() : m_statusNotifier(TrayHostWatcher::hasStatusNotifierWatcher())
{
    liveItems().push_back(this);
    connect(&m_icon, &QSystemTrayIcon::activated, this, &SystemTrayStatusItem::activated);
    connect(&DesktopPreferences::shared(), &DesktopPreferences::desktopAppearanceChanged, this,
        &ScrylineStatusItem::effectiveAppearanceChanged);
}

SystemTrayStatusItem::~SystemTrayStatusItem()
{
    std::erase(liveItems(), this);
    m_icon.hide();
}

std::vector<CaptureTrayIcon *> SystemTrayStatusItem::all()
{
    return {liveItems().begin(), liveItems().end()};
}

void SystemTrayStatusItem::setImage(const QIcon &image)
{
    m_image = image;
    // While a capture keeps the icon blank, a new image of the same sizes changes
    // nothing on the screen: the icon is not drawn again for it (each step of an
    // animation would hold the main thread while the capture reads the drawing there).
    const QIcon &shown = m_blankDepth > 0 ? blankLike(image) : image;
    if (m_blankDepth == 0 || shown.cacheKey() != m_icon.icon().cacheKey())
        m_icon.setIcon(shown);
    // The tray takes no icon without an image: it is shown with the first one.
    if (!m_icon.isVisible() && !m_removed)
        m_icon.show();
}

CaptureTrayIcon::Drawing SystemTrayStatusItem::drawing() const
{
    if (!m_icon.isVisible())
        return Drawing::nowhere;
    if (m_statusNotifier)
        return Drawing::trayHost;
    return window() ? Drawing::ownWindow : Drawing::nowhere;
}

WId SystemTrayStatusItem::window() const
{
    // The toolkit's XEmbed icon is a widget of its own, which it shows once a tray has
    // taken it in.
    if (m_statusNotifier || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return 0;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("QSystemTrayIconSys") && widget->isVisible())
            return widget->winId();
    }
    return 0;
}

void SystemTrayStatusItem::blankForCapture()
{
    if (m_blankDepth++ == 0 && !m_image.isNull())
        m_icon.setIcon(blankLike(m_image));
}

const QIcon &SystemTrayStatusItem::blankLike(const QIcon &image)
{
    const QList<QSize> sizes = sizesOf(image);
    if (m_blank.isNull() || m_blankSizes != sizes) {
        QIcon blank;
        for (const QSize &size : sizes) {
            QPixmap pixmap(size);
            pixmap.fill(Qt::transparent);
            blank.addPixmap(pixmap);
        }
        m_blank = blank;
        m_blankSizes = sizes;
    }
    return m_blank;
}

void SystemTrayStatusItem::showAfterCapture()
{
    if (m_blankDepth == 0 || --m_blankDepth > 0)
        return;
    if (!m_image.isNull())
        m_icon.setIcon(m_image);
}

void SystemTrayStatusItem::setToolTip(const QString &text)
{
    m_icon.setToolTip(text);
}

QRect SystemTrayStatusItem::geometry() const
{
    return m_icon.geometry();
}

ScrylineAppearance SystemTrayStatusItem::effectiveAppearance() const
{
    // A panel does not tell its background, but it follows the desktop's colour
    // scheme; Scryline's own appearance may be the other one (dark Scryline on a
    // light desktop) and would leave a pale icon on a pale panel.
    return DesktopPreferences::shared().desktopAppearance();
}

void SystemTrayStatusItem::activated(QSystemTrayIcon::ActivationReason reason)
{
    ScrylineStatusClick click;
    switch (reason) {
    case QSystemTrayIcon::Context:
        click.secondary = true;
        break;
    case QSystemTrayIcon::Trigger:
    case QSystemTrayIcon::DoubleClick:
        // An XEmbed icon is our own window: the click's own modifiers count (a quick
        // Control-click may have let go of Control by now). A StatusNotifierItem host
        // reports the click without them, so the keyboard is asked as it is now.
        click.control = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier)
            || (!m_statusNotifier && QGuiApplication::keyboardModifiers().testFlag(Qt::ControlModifier));
        break;
    default:
        return;
    }
    emit clicked(click);
}

void SystemTrayStatusItem::popUpMenu(QMenu &menu)
{
    QScreen *screen = QGuiApplication::screenAt(geometry().isEmpty() ? QCursor::pos() : geometry().center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    menu.popup(SystemTrayStatusBar::menuPosition(geometry(), menu.sizeHint(), QCursor::pos(), available));
}

void SystemTrayStatusItem::hide()
{
    m_removed = true;
    m_icon.hide();
}

QPoint SystemTrayStatusBar::menuPosition(const QRect &icon, const QSize &menuSize, const QPoint &pointer, const QRect &available)
{
    if (icon.isEmpty())
        return pointer;
    const bool atBottom = available.isValid() && icon.center().y() > available.center().y();
    const int y = atBottom ? icon.top() - menuSize.height() : icon.bottom() + 1;
    return {icon.left(), y};
}

SystemTrayStatusBar::SystemTrayStatusBar() : m_hosts(new TrayHostWatcher(this))
{
    connect(m_hosts, &TrayHostWatcher::changed, this, &ScrylineStatusBarProviding::availabilityChanged);
}

SystemTrayStatusBar::~SystemTrayStatusBar() = default;

std::unique_ptr<ScrylineStatusItem> SystemTrayStatusBar::statusItem()
{
    auto item = std::make_unique<SystemTrayStatusItem>();
    if (!m_itemsUseStatusNotifier)
        m_itemsUseStatusNotifier = item->usesStatusNotifier();
    return item;
}

void SystemTrayStatusBar::removeStatusItem(ScrylineStatusItem &item)
{
    if (auto *tray = qobject_cast<SystemTrayStatusItem *>(&item))
        tray->hide();
}

bool SystemTrayStatusBar::isAvailable() const
{
    // The toolkit keeps the XEmbed tray it found until it has read the tray's end:
    // where the display is followed, the selection's owner as the server last said
    // it is the answer.
    const auto xembed = [this] {
        return m_hosts->followsXEmbedTray() ? m_hosts->hasXEmbedTray() : QSystemTrayIcon::isSystemTrayAvailable();
    };
    if (m_itemsUseStatusNotifier)
        return *m_itemsUseStatusNotifier ? TrayHostWatcher::hasStatusNotifierWatcher() : xembed();
    return xembed() || TrayHostWatcher::hasStatusNotifierWatcher();
}

} // namespace scryline
