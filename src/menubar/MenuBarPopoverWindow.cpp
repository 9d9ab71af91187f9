/*
 * Puts a popup beside a screen rectangle or the pointer and tells its owner when it opens and
 * closes. popUp() records where it was opened from, then sizes, places and shows the window; a
 * later resize places it again from that same record. Showing and hiding go through m_hiding, so a
 * close can be told either as the window begins to leave or once it is hidden, and m_closeTold
 * keeps the two from both emitting closed().
 */
#include "menubar/MenuBarPopoverWindow.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace scryline {

namespace {
// The space between the icon and the popover.
constexpr int anchorGap = 4;
} // namespace

MenuBarPopoverWindow::MenuBarPopoverWindow(QWidget *content)
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint), m_content(content),
      m_hiding(*this, [this](bool visible) { QWidget::setVisible(visible); })
{
    setAttribute(Qt::WA_NoMouseReplay);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Ties the window to its content's size hint, so changed content resizes it and resizeEvent()
    // places it again.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    if (content)
        layout->addWidget(content);
}

QPoint MenuBarPopoverWindow::placement(const QSize &size, const QRect &anchor, const QPoint &pointer, const QRect &available)
{
    const QRect icon = anchor.isEmpty() ? QRect(pointer, QSize(1, 1)) : anchor;
    int x = icon.center().x() - size.width() / 2;
    // Below the icon, unless the icon is in the lower half (a bottom panel): then above.
    int y = icon.center().y() > available.center().y() ? icon.top() - anchorGap - size.height()
                                                        : icon.bottom() + 1 + anchorGap;
    // A window 320 wide centred on 1890, with 0 to 1919 free, moves from 1730 to 1600. The +1 is
    // needed because QRect::right() is left + width - 1. The inner max keeps the clamp's bounds in
    // order when the window is wider than the area, which pins it to the left edge.
    x = std::clamp(x, available.left(), std::max(available.left(), available.right() + 1 - size.width()));
    y = std::clamp(y, available.top(), std::max(available.top(), available.bottom() + 1 - size.height()));
    return {x, y};
}

void MenuBarPopoverWindow::popUp(const QRect &anchor)
{
    m_anchor = anchor;
    m_pointer = QCursor::pos();
    // Must come before place(), which reads size().
    adjustSize();
    place();
    show();
}

void MenuBarPopoverWindow::place()
{
    const QPoint probe = m_anchor.isEmpty() ? m_pointer : m_anchor.center();
    QScreen *screen = QGuiApplication::screenAt(probe);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), size());
    move(placement(size(), m_anchor, m_pointer, available));
}

void MenuBarPopoverWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    emit shown();
}

void MenuBarPopoverWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Later: a move from inside the resize is overwritten by the rest of the resize.
    if (isVisible())
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Asked again because the window may have been hidden before the queued call runs.
                if (isVisible())
                    place();
            },
            Qt::QueuedConnection);
}

void MenuBarPopoverWindow::setVisible(bool visible)
{
    m_hiding.setVisible(visible);
    if (visible) {
        m_closeTold = false;
        return;
    }
    // Closed for its owner from the moment it begins to leave.
    if (m_hiding.isLeaving() && !std::exchange(m_closeTold, true))
        emit closed();
}

void MenuBarPopoverWindow::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    m_hiding.closing(event);
}

// Takes the flag back: a close already told as leaving began stays silent here, while a plain hide
// emits.
void MenuBarPopoverWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!std::exchange(m_closeTold, false))
        emit closed();
}

} // namespace scryline
