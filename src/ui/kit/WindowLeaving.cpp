#include "ui/kit/WindowLeaving.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QShortcut>

#include <algorithm>
#include <vector>

namespace scryline {

bool standsOnAMonitor(const QRect &frame)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    return std::ranges::any_of(screens, [&frame](const QScreen *screen) { return screen->geometry().intersects(frame); });
}

class LeavingOnHide::InputPassing final : public QObject {
public:
    explicit InputPassing(const LeavingOnHide &hiding) : m_hiding(hiding) { qApp->installEventFilter(this); }

    // A new leaving: no press passed on is followed yet.
    void begin() { m_pressed = nullptr; }

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        if (!receiver->isWidgetType() || static_cast<QWidget *>(receiver)->window() != &m_hiding.m_window
            || !m_hiding.isLeaving())
            return false;
        return passOn(event);
    }

private:
    // Passes on an input event that the toolkit handed the leaving window; whether it
    // was an input event (passed on or dropped). The event is left accepted, so that
    // the toolkit does not offer it to the widget's parents in the leaving window too.
    bool passOn(QEvent *event)
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
            passOnMouse(static_cast<QMouseEvent *>(event));
            return true;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
            passOnKey(static_cast<QKeyEvent *>(event));
            return true;
        case QEvent::ContextMenu:
            // The press it comes from was passed on already.
        case QEvent::Wheel:
            // The application drops a turn of the wheel for any widget outside the open
            // popup, which the leaving window still is.
            event->accept();
            return true;
        default:
            return false;
        }
    }

    // The widget of ours under `global`, but none of the leaving window: it stands
    // beyond every monitor by now, so nothing of it should be under the pointer.
    QWidget *widgetUnder(const QPointF &global) const
    {
        QWidget *under = QApplication::widgetAt(global.toPoint());
        return under && under->window() != &m_hiding.m_window ? under : nullptr;
    }

    void passOnMouse(QMouseEvent *mouse)
    {
        mouse->accept();
        const QEvent::Type type = mouse->type();
        const QPointF global = mouse->globalPosition();
        const bool press = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
        QPointer<QWidget> target = m_pressed;
        if (press || !target)
            target = widgetUnder(global);
        if (press)
            m_pressed = target;
        if (type == QEvent::MouseButtonRelease && mouse->buttons() == Qt::NoButton)
            m_pressed = nullptr;
        if (!target)
            return;
        if (press && !target->isActiveWindow())
            target->activateWindow();
        // A move with no button held reaches only a widget that follows the mouse:
        // the application drops it for any other, as it would without the popup.
        QMouseEvent passed(type, target->mapFromGlobal(global), global, mouse->button(), mouse->buttons(),
            mouse->modifiers(), mouse->pointingDevice());
        passed.setTimestamp(mouse->timestamp());
        QCoreApplication::sendEvent(target, &passed);
    }

    void passOnKey(QKeyEvent *key)
    {
        const QEvent::Type type = key->type();
        // Nothing of ours that could take a key: the key is dropped, as a popup that
        // has gone would not have had it either.
        key->setAccepted(type != QEvent::ShortcutOverride);
        QWidget *active = QApplication::activeWindow();
        if (!active || active == &m_hiding.m_window)
            return;
        QWidget *target = active->focusWidget() ? active->focusWidget() : active;
        const auto passed = [&](QEvent::Type as) {
            QKeyEvent copy(as, key->key(), key->modifiers(), key->nativeScanCode(), key->nativeVirtualKey(),
                key->nativeModifiers(), key->text(), key->isAutoRepeat(), quint16(key->count()), key->device());
            copy.setTimestamp(key->timestamp());
            QCoreApplication::sendEvent(target, &copy);
            return copy.isAccepted();
        };
        if (type == QEvent::ShortcutOverride) {
            // A shortcut override taken by the widget keeps the key from the shortcuts.
            key->setAccepted(passed(QEvent::ShortcutOverride));
            return;
        }
        // The toolkit matches no shortcut of another window while a popup is open: the
        // key is offered to the widget first, as the toolkit would, then to the
        // shortcut it calls.
        if (type == QEvent::KeyPress && !passed(QEvent::ShortcutOverride) && triggerShortcut(*active, *target, *key))
            return;
        passed(type);
    }

    // Fires the one enabled shortcut of our windows that `key` calls where `active` is
    // the active window and `focus` its focused widget, as the toolkit would without
    // the popup (which holds the application's focus now); false where none or several
    // are called (the key then goes to the focused widget).
    static bool triggerShortcut(const QWidget &active, const QWidget &focus, const QKeyEvent &key)
    {
        const QKeyCombination pressed = key.keyCombination();
        const QKeyCombination unpadded(pressed.keyboardModifiers() & ~Qt::KeypadModifier, pressed.key());
        std::vector<QShortcut *> called;
        for (QWidget *top : QApplication::topLevelWidgets()) {
            for (QShortcut *shortcut : top->findChildren<QShortcut *>()) {
                auto *owner = qobject_cast<QWidget *>(shortcut->parent());
                if (!owner || !shortcut->isEnabled() || !owner->isVisible() || !owner->isEnabled()
                    || (key.isAutoRepeat() && !shortcut->autoRepeat()))
                    continue;
                const QList<QKeySequence> keys = shortcut->keys();
                if (!std::ranges::any_of(keys, [&](const QKeySequence &each) {
                        return each.count() == 1 && (each[0] == pressed || each[0] == unpadded);
                    }))
                    continue;
                if (reachedFrom(*shortcut, *owner, active, focus))
                    called.push_back(shortcut);
            }
        }
        if (called.size() != 1)
            return false;
        emit called.front()->activated();
        return true;
    }

    static bool reachedFrom(const QShortcut &shortcut, const QWidget &owner, const QWidget &active, const QWidget &focus)
    {
        switch (shortcut.context()) {
        case Qt::ApplicationShortcut:
            return true;
        case Qt::WindowShortcut:
            return owner.window() == &active;
        case Qt::WidgetShortcut:
            return &focus == &owner;
        case Qt::WidgetWithChildrenShortcut:
            return &focus == &owner || owner.isAncestorOf(&focus);
        }
        return false;
    }

    const LeavingOnHide &m_hiding;
    // The widget a button press was passed on to, which gets the moves and the release
    // that follow it.
    QPointer<QWidget> m_pressed;
};

LeavingOnHide::LeavingOnHide(QWidget &window, std::function<void(bool)> setVisible)
    : m_window(window), m_setVisible(std::move(setVisible))
{
}

LeavingOnHide::~LeavingOnHide() = default;

bool LeavingOnHide::isLeaving() const
{
    return m_leaving && m_leaving->isLeaving(m_window);
}

void LeavingOnHide::passInputOn()
{
    if (!m_passing)
        m_passing = std::make_unique<InputPassing>(*this);
    m_passing->begin();
}

void LeavingOnHide::setVisible(bool visible)
{
    if (visible) {
        // Shown again on its way out: it stays, back where it stood.
        if (isLeaving()) {
            m_whenHidden = nullptr;
            m_leaving->stay(m_window);
        }
        m_setVisible(true);
        return;
    }
    // On its way off the screen already, which hides it.
    if (isLeaving())
        return;
    if (!m_leaving || !m_window.isVisible() || !m_window.windowHandle() || !standsOnAMonitor(m_window.frameGeometry())) {
        hidden();
        return;
    }
    // Before the call, which may hide the window before it returns.
    passInputOn();
    // The leaving hides the window only while it is under way: not once it stayed.
    const bool leaving = m_leaving->leave(m_window, [this, alive = std::weak_ptr<const bool>(m_alive)] {
        if (!alive.expired())
            hidden();
    });
    if (!leaving)
        hidden();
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
    m_setVisible(false);
    if (const std::function<void()> done = std::exchange(m_whenHidden, nullptr))
        done();
}

void LeavingOnHide::whenHidden(std::function<void()> done)
{
    if (isLeaving())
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
    const bool userInput = dynamic_cast<QInputEvent *>(event) != nullptr;
    const bool outer = std::exchange(m_handlingInput, m_handlingInput || userInput);
    const bool handled = QMenu::event(event);
    m_handlingInput = outer;
    return handled;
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
