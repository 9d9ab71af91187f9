#include "ui/settings/WindowCoordinator.h"

#include "analysis/AppModel.h"
#include "base/Log.h"
#include "ui/settings/ConfigurationWindowLayout.h"
#include "ui/settings/SettingsWindowView.h"
#include "ui/settings/SetupWizardView.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace scryline {

namespace L = ConfigurationWindowLayout;

// --- ConfigurationWindow -------------------------------------------------------

ConfigurationWindow::ConfigurationWindow(Kind kind, QWidget *root)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_kind(kind),
      m_root(root)
{
    setObjectName(kind == Kind::settings ? QStringLiteral("settingsWindow") : QStringLiteral("setupWizardWindow"));
    setWindowTitle(kind == Kind::settings ? QStringLiteral("Scryline Settings") : QStringLiteral("Welcome to Scryline"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The root fills the window whatever its size; on a short screen only its
    // scrolling middle gives way.
    layout->addWidget(root);
    fitToScreen();
}

QSize ConfigurationWindow::requestedContentSize() const
{
    return m_kind == Kind::settings ? L::settingsContentSize : L::onboardingContentSize;
}

int ConfigurationWindow::frameHeight() const
{
    if (const QWindow *handle = windowHandle()) {
        const QMargins margins = handle->frameMargins();
        if (!margins.isNull())
            return margins.top() + margins.bottom();
    }
    return L::assumedFrameHeight;
}

void ConfigurationWindow::fitToScreen()
{
    QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const std::optional<int> available = screen ? std::optional<int>(screen->availableGeometry().height()) : std::nullopt;
    const QSize fitted = L::fitting(requestedContentSize(), available, frameHeight());
    if (fitted != size() || minimumSize() != fitted || maximumSize() != fitted)
        setFixedSize(fitted);
    // Once the real frame is known, a window centred with an assumed one is moved
    // back inside the free area if its frame reaches past it.
    const QWindow *handle = windowHandle();
    if (!screen || !isVisible() || !handle || handle->frameMargins().isNull())
        return;
    const QRect area = screen->availableGeometry();
    const QRect frame = frameGeometry();
    if (area.contains(frame) || frame.height() > area.height())
        return;
    const int y = std::clamp(frame.y(), area.y(), area.bottom() + 1 - frame.height());
    const int x = std::clamp(frame.x(), area.x(), std::max(area.x(), area.right() + 1 - frame.width()));
    if (QPoint(x, y) != frame.topLeft())
        move(x, y);
}

void ConfigurationWindow::bringForward()
{
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void ConfigurationWindow::closeEvent(QCloseEvent *event)
{
    m_closed = true;
    QWidget::closeEvent(event);
    emit closed(this);
}

void ConfigurationWindow::showEvent(QShowEvent *event)
{
    m_closed = false;
    QWidget::showEvent(event);
    m_frameChecks = 0;
    QTimer::singleShot(0, this, [this] { awaitFrame(); });
    if (!m_centred) {
        m_centred = true;
        if (QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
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

void ConfigurationWindow::awaitFrame()
{
    // The window manager frames the window some time after it is shown, and nothing
    // announces it: the size is fitted again once the frame is known.
    if (!isVisible() || m_frameChecks >= 40)
        return;
    ++m_frameChecks;
    const QWindow *handle = windowHandle();
    if (handle && !handle->frameMargins().isNull()) {
        fitToScreen();
        return;
    }
    QTimer::singleShot(50, this, [this] { awaitFrame(); });
}

// --- WindowCoordinator ---------------------------------------------------------

WindowCoordinator::WindowCoordinator(Clock &clock, SettingsPanes panes, QObject *parent)
    : QObject(parent), m_clock(clock), m_panes(std::move(panes))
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
    auto *window = new ConfigurationWindow(kind, root);
    connect(window, &ConfigurationWindow::closed, this, [this](ConfigurationWindow *closed) {
        QPointer<ConfigurationWindow> which(closed);
        // Later, not inside the close itself.
        QTimer::singleShot(0, this, [this, which] { windowDidClose(which); });
    });
    m_window = window;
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

void WindowCoordinator::windowDidClose(QPointer<ConfigurationWindow> closed)
{
    if (closed && closed == m_window && m_window->hasClosed())
        forget();
}

void WindowCoordinator::forget()
{
    if (!m_window)
        return;
    ConfigurationWindow *window = m_window;
    m_window = nullptr;
    window->hide();
    window->deleteLater();
}

} // namespace scryline
