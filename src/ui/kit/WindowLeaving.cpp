#include "ui/kit/WindowLeaving.h"

#include <QGuiApplication>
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

void LeavingMenu::closeEvent(QCloseEvent *event)
{
    QMenu::closeEvent(event);
    m_hiding.closing(event);
}

} // namespace scryline
