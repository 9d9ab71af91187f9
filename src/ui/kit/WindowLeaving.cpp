#include "ui/kit/WindowLeaving.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>

#include <algorithm>

namespace scryline {

bool standsOnAMonitor(const QRect &frame)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    return std::ranges::any_of(screens, [&frame](const QScreen *screen) { return screen->geometry().intersects(frame); });
}

LeavingOnHide::LeavingOnHide(QWidget &window, std::function<void(bool)> setVisible)
    : m_window(window), m_setVisible(std::move(setVisible))
{
}

void LeavingOnHide::setVisible(bool visible)
{
    if (visible) {
        // Shown again on its way out: it stays, back where it stood.
        if (std::exchange(m_isLeaving, false)) {
            m_whenHidden = nullptr;
            m_leaving->stay(m_window);
        }
        m_setVisible(true);
        return;
    }
    if (m_isLeaving)
        return;
    if (!m_leaving || !m_window.isVisible() || !m_window.windowHandle() || !standsOnAMonitor(m_window.frameGeometry())) {
        m_setVisible(false);
        return;
    }
    // Set before the call, which may hide the window before it returns.
    m_isLeaving = true;
    const bool leaving = m_leaving->leave(m_window, [this, alive = std::weak_ptr<const bool>(m_alive)] {
        if (!alive.expired() && m_isLeaving)
            hidden();
    });
    if (!leaving && m_isLeaving) {
        m_isLeaving = false;
        m_setVisible(false);
    }
}

void LeavingOnHide::closing(QCloseEvent *event)
{
    if (!m_leaving || !event->isAccepted())
        return;
    event->ignore();
    m_window.hide();
}

void LeavingOnHide::hidden()
{
    m_isLeaving = false;
    m_setVisible(false);
    if (const std::function<void()> done = std::exchange(m_whenHidden, nullptr))
        done();
}

void LeavingOnHide::whenHidden(std::function<void()> done)
{
    if (m_isLeaving)
        m_whenHidden = std::move(done);
    else if (done)
        done();
}

LeavingMenu::LeavingMenu(QWidget *parent)
    : QMenu(parent), m_hiding(*this, [this](bool visible) { QMenu::setVisible(visible); })
{
}

void LeavingMenu::setVisible(bool visible)
{
    m_hiding.setVisible(visible);
}

bool LeavingMenu::event(QEvent *event)
{
    if (m_hiding.isLeaving() && passOn(event))
        return true;
    if (!m_hiding.isLeaving())
        m_pressed = nullptr;
    const bool userInput = dynamic_cast<QInputEvent *>(event) != nullptr;
    const bool outer = std::exchange(m_handlingInput, m_handlingInput || userInput);
    const bool handled = QMenu::event(event);
    m_handlingInput = outer;
    return handled;
}

bool LeavingMenu::passOn(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QPointF global = mouse->globalPosition();
        const bool press = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
        QPointer<QWidget> target = m_pressed;
        if (press || !target) {
            // The menu stands beyond every monitor by now: nothing of it is under the
            // pointer.
            QWidget *under = QApplication::widgetAt(global.toPoint());
            target = under && under->window() != this ? under : nullptr;
        }
        if (press)
            m_pressed = target;
        if (event->type() == QEvent::MouseButtonRelease && mouse->buttons() == Qt::NoButton)
            m_pressed = nullptr;
        // A move with no button held only hovers: the widget below hears of it from the
        // window system once the menu has gone.
        if (!target || (event->type() == QEvent::MouseMove && mouse->buttons() == Qt::NoButton))
            return true;
        if (press && !target->isActiveWindow())
            target->activateWindow();
        QMouseEvent passed(event->type(), target->mapFromGlobal(global), global, mouse->button(), mouse->buttons(),
            mouse->modifiers(), mouse->pointingDevice());
        passed.setTimestamp(mouse->timestamp());
        QCoreApplication::sendEvent(target, &passed);
        return true;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride: {
        QWidget *active = QApplication::activeWindow();
        if (!active || active == this)
            return true;
        QWidget *target = active->focusWidget() ? active->focusWidget() : active;
        const auto *key = static_cast<QKeyEvent *>(event);
        QKeyEvent passed(event->type(), key->key(), key->modifiers(), key->nativeScanCode(), key->nativeVirtualKey(),
            key->nativeModifiers(), key->text(), key->isAutoRepeat(), quint16(key->count()), key->device());
        passed.setTimestamp(key->timestamp());
        QCoreApplication::sendEvent(target, &passed);
        // A shortcut override taken by the widget keeps the key from the shortcuts.
        event->setAccepted(passed.isAccepted());
        return true;
    }
    case QEvent::ContextMenu:
        // The press it comes from was passed on already.
    case QEvent::Wheel:
        // It would scroll a menu nobody sees.
        return true;
    default:
        return false;
    }
}

void LeavingMenu::closeEvent(QCloseEvent *event)
{
    // The toolkit closes every popup when the application stops being active. While the
    // menu holds the keyboard nobody can make another program active by a key, and a
    // click elsewhere closes the menu by itself: the application stops being active
    // only because a window of ours that had the focus went away (the settings window,
    // closed just before the menu was opened, once its place was drawn). The menu the
    // user just opened stays; its own keys and clicks still close it.
    if (isVisible() && !isLeaving() && !m_handlingInput
        && QGuiApplication::applicationState() != Qt::ApplicationActive) {
        event->ignore();
        return;
    }
    QMenu::closeEvent(event);
    m_hiding.closing(event);
}

} // namespace scryline
