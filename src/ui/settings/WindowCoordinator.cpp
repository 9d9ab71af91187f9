#include "ui/settings/WindowCoordinator.h"

#include "analysis/AppModel.h"
#include "base/Log.h"
#include "capture/PointerLocating.h"
#include "capture/ScreenLookup.h"
#include "capture/TriggerController.h"
#include "ui/settings/ConfigurationWindowLayout.h"
#include "ui/settings/SettingsWindowView.h"
#include "ui/settings/SetupWizardView.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace scryline {

namespace L = ConfigurationWindowLayout;

// --- ConfigurationWindow -------------------------------------------------------

ConfigurationWindow::ConfigurationWindow(Kind kind, QWidget *root, QScreen *screen)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_kind(kind),
      m_root(root),
      m_placement(screen),
      m_frameCheck(new QTimer(this)),
      m_hiding(*this, [this](bool visible) { QWidget::setVisible(visible); })
{
    m_frameCheck->setSingleShot(true);
    connect(m_frameCheck, &QTimer::timeout, this, &ConfigurationWindow::awaitFrame);
    setObjectName(kind == Kind::settings ? QStringLiteral("settingsWindow") : QStringLiteral("setupWizardWindow"));
    setWindowTitle(kind == Kind::settings ? QStringLiteral("Scryline Settings") : QStringLiteral("Welcome to Scryline"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The root fills the window whatever its size; on a short screen only its
    // scrolling middle gives way.
    layout->addWidget(root);
    if (screen)
        setScreen(screen);
    fitToScreen();
}

QSize ConfigurationWindow::requestedContentSize() const
{
    return m_kind == Kind::settings ? L::settingsContentSize : L::onboardingContentSize;
}

int ConfigurationWindow::frameHeight() const
{
    if (const std::optional<QMargins> margins = knownFrame())
        return margins->top() + margins->bottom();
    return L::assumedFrameHeight;
}

std::optional<QMargins> ConfigurationWindow::knownFrame() const
{
    // Where the window manager does not state the frame, the toolkit measures it from
    // the window manager's frame window, and caught while that frame is still being
    // built (it starts as a speck) the measure does not surround the window: that is
    // no frame yet, and neither is none at all.
    const QWindow *handle = windowHandle();
    if (!handle)
        return std::nullopt;
    const QMargins margins = handle->frameMargins();
    if (margins.isNull() || margins.left() < 0 || margins.top() < 0 || margins.right() < 0 || margins.bottom() < 0)
        return std::nullopt;
    return margins;
}

QScreen *ConfigurationWindow::monitor() const
{
    if (m_placing) {
        if (m_placement)
            return m_placement;
        return screen() ? screen() : QGuiApplication::primaryScreen();
    }
    // Once placed, the window is on the monitor that holds the centre of its frame, as
    // the window manager counts it: a window across two monitors belongs to one of
    // them, and a drag from one to the other changes it at one point only.
    QRect frame = geometry();
    if (const std::optional<QMargins> margins = knownFrame())
        frame = frame.marginsAdded(*margins);
    if (QScreen *holding = ScreenLookup::containing(frame.center()))
        return holding;
    return screen() ? screen() : QGuiApplication::primaryScreen();
}

void ConfigurationWindow::fitToScreen()
{
    QScreen *screen = monitor();
    const std::optional<int> available = screen ? std::optional<int>(screen->availableGeometry().height()) : std::nullopt;
    const QSize fitted = L::fitting(requestedContentSize(), available, frameHeight());
    if (fitted != size() || minimumSize() != fitted || maximumSize() != fitted)
        setFixedSize(fitted);
    // Once the real frame is known, a window centred with an assumed one is moved
    // back inside the monitor's free area if its frame reaches past it. That happens
    // once, when the window is first placed: afterwards it goes wherever the user or
    // the window manager puts it, across monitors too. The frame is taken as it
    // stands now: the widget's own copy of it dates from its last move, which may
    // have seen the speck.
    const std::optional<QMargins> margins = knownFrame();
    if (!m_placing || !screen || !isVisible() || !margins)
        return;
    m_placing = false;
    const QRect area = screen->availableGeometry();
    const QRect frame = geometry().marginsAdded(*margins);
    if (area.contains(frame) || frame.height() > area.height())
        return;
    const int y = std::clamp(frame.y(), area.y(), area.bottom() + 1 - frame.height());
    const int x = std::clamp(frame.x(), area.x(), std::max(area.x(), area.right() + 1 - frame.width()));
    if (QPoint(x, y) != frame.topLeft())
        setGeometry(QRect(QPoint(x + margins->left(), y + margins->top()), size()));
}

void ConfigurationWindow::bringForward()
{
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void ConfigurationWindow::setVisible(bool visible)
{
    m_hiding.setVisible(visible);
}

void ConfigurationWindow::deleteOnceHidden()
{
    m_hiding.whenHidden([window = QPointer<ConfigurationWindow>(this)] {
        if (window)
            window->deleteLater();
    });
}

void ConfigurationWindow::closeEvent(QCloseEvent *event)
{
    m_closed = true;
    QWidget::closeEvent(event);
    emit closed(this);
    m_hiding.closing(event);
}

void ConfigurationWindow::showEvent(QShowEvent *event)
{
    m_closed = false;
    QWidget::showEvent(event);
    // A window manager that frames and maps the window exposes it then: the frame is
    // looked at again at once.
    if (QWindow *handle = windowHandle())
        handle->installEventFilter(this);
    m_frameChecks = 0;
    m_frameCheck->start(0);
    if (!m_centred) {
        m_centred = true;
        if (QScreen *screen = monitor()) {
            // Centred with its frame; until the window manager has framed the window,
            // the frame is assumed to sit above the content.
            const QRect area = screen->availableGeometry();
            const int frame = frameHeight();
            const int top = area.y() + std::max(0, (area.height() - height() - frame) / 2) + frame;
            setGeometry(area.x() + (area.width() - width()) / 2, top, width(), height());
        }
    }
}

void ConfigurationWindow::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    fitToScreen();
}

bool ConfigurationWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Expose && watched == windowHandle() && m_frameCheck->isActive() && knownFrame()) {
        m_frameCheck->stop();
        fitToScreen();
    }
    return QWidget::eventFilter(watched, event);
}

void ConfigurationWindow::awaitFrame()
{
    // The window manager frames the window some time after it is shown, a busy one
    // seconds later, and the toolkit learns the frame without an event of its own: the
    // size is fitted again once the frame is known. Until then the window looks again
    // for as long as it is shown, less often as time goes by (a desktop without a
    // window manager never frames it).
    if (!isVisible())
        return;
    if (knownFrame()) {
        fitToScreen();
        return;
    }
    const int delay = std::min(50 << std::min(m_frameChecks, 5), 1000);
    ++m_frameChecks;
    m_frameCheck->start(delay);
}

// --- WindowCoordinator ---------------------------------------------------------

WindowCoordinator::WindowCoordinator(Clock &clock, SettingsPanes panes, std::shared_ptr<WindowLeaving> leaving,
                                     std::shared_ptr<const PointerLocating> pointer, QObject *parent)
    : QObject(parent),
      m_clock(clock),
      m_panes(std::move(panes)),
      m_leaving(std::move(leaving)),
      m_pointer(pointer ? std::move(pointer) : std::make_shared<SystemPointerLocator>())
{
}

WindowCoordinator::~WindowCoordinator()
{
    delete m_window.data();
}

void WindowCoordinator::show(AppModel &model, SettingsDestination destination)
{
    m_navigation.setDestination(destination);
    // A window that closed but is not forgotten yet is as good as gone: a new one is
    // built, centred again.
    if (m_window && m_window->hasClosed())
        forget();
    if (m_window) {
        logDebug(ScrylineLog::settings(), QStringLiteral("Bringing existing settings wizard forward"));
        m_window->bringForward();
        return;
    }
    logDefault(ScrylineLog::settings(), QStringLiteral("Creating Scryline configuration window"));
    build(model);
    m_window->bringForward();
}

void WindowCoordinator::build(AppModel &model)
{
    QWidget *root = nullptr;
    ConfigurationWindow::Kind kind;
    if (model.settings().configured) {
        kind = ConfigurationWindow::Kind::settings;
        root = new SettingsView(model, &m_navigation, m_panes, m_clock);
    } else {
        kind = ConfigurationWindow::Kind::setupWizard;
        QPointer<WindowCoordinator> self(this);
        root = new SetupWizardView(model, m_panes, [self] {
            if (self)
                self->close();
        }, m_clock);
    }
    auto *window = new ConfigurationWindow(kind, root, screenUnderPointer());
    window->setLeaving(m_leaving);
    // The keys of a Linux application's window: Ctrl+Q quits as the tray menu's Quit
    // does (the only way out on a desktop without a tray), Ctrl+W closes the settings.
    // The wizard is closed only by its Cancel or the window's button, which drop the
    // choices made so far.
    QPointer<AppModel> target(&model);
    auto *quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), window);
    connect(quit, &QShortcut::activated, window, [target] {
        if (target)
            target->terminate();
    });
    if (kind == ConfigurationWindow::Kind::settings) {
        auto *close = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), window);
        connect(close, &QShortcut::activated, window, &QWidget::close);
    }
    connect(window, &ConfigurationWindow::closed, this, [this, kind, target](ConfigurationWindow *closed) {
        QPointer<ConfigurationWindow> which(closed);
        // Later, not inside the close itself. The wizard's own Cancel and Finish close
        // through close(), which has forgotten the window by then: a wizard still held
        // was closed with the window's button, which drops the draft as Cancel does.
        QTimer::singleShot(0, this, [this, which, kind, target] {
            if (windowDidClose(which) && kind == ConfigurationWindow::Kind::setupWizard && target)
                target->cancelSetup();
        });
    });
    m_window = window;
}

QScreen *WindowCoordinator::screenUnderPointer() const
{
    if (const std::optional<PointerLocation> pointer = m_pointer->locate()) {
        const QList<QScreen *> screens = QGuiApplication::screens();
        for (QScreen *screen : screens) {
            if (QRectF(screen->geometry()) == pointer->screenFrame)
                return screen;
        }
    }
    return QGuiApplication::primaryScreen();
}

void WindowCoordinator::close()
{
    logInfo(ScrylineLog::settings(), QStringLiteral("Closing settings wizard"));
    if (m_window) {
        QPointer<ConfigurationWindow> window = m_window;
        window->close();
        forget();
    }
}

bool WindowCoordinator::windowDidClose(QPointer<ConfigurationWindow> closed)
{
    if (!closed || closed != m_window || !m_window->hasClosed())
        return false;
    forget();
    return true;
}

void WindowCoordinator::forget()
{
    if (!m_window)
        return;
    ConfigurationWindow *window = m_window;
    m_window = nullptr;
    window->hide();
    window->deleteOnceHidden();
}

} // namespace scryline
