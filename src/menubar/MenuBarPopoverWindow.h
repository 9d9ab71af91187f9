#pragma once

#include "ui/kit/WindowLeaving.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>

namespace scryline {

// The popover's three hooks, set while it is shown and cleared at every close: the
// popover's views close it and hand keys to its dropdowns through them, without
// holding the tray item's controller.
struct MenuBarPopoverActions {
    static inline std::function<void()> dismiss;
    static inline std::function<void()> dismissRestoringFocus;
    // Offers a key to the open dropdown list; true when it took the key.
    static inline std::function<bool(int key)> handleDropdownKey;

    static void clear()
    {
        dismiss = nullptr;
        dismissRestoringFocus = nullptr;
        handleDropdownKey = nullptr;
    }
};

// The window the popover lives in: a frameless popup of the content's own size,
// placed under the tray icon (above it when the icon sits at the bottom of the
// screen), or at the pointer when the tray does not say where the icon is, always
// inside the screen's available area; when its content grows or shrinks while it is
// shown, it is placed again, so that above a bottom panel it grows upwards. A click
// outside it closes it, and that click
// does not reach the window under it again (so a click on the tray icon that closes
// the popover does not also reopen it). Every close (its keys, a click outside, its
// owner's) leaves the screen through the WindowLeaving it is given, where it has one:
// closed for its owner at once, it is unmapped once its place has been drawn anew.
class MenuBarPopoverWindow : public QWidget {
    Q_OBJECT

public:
    explicit MenuBarPopoverWindow(QWidget *content);

    QWidget *content() const { return m_content; }
    // Shows the window next to `anchor` (global; empty: the pointer).
    void popUp(const QRect &anchor);
    void setLeaving(std::shared_ptr<WindowLeaving> leaving) { m_hiding.setLeaving(std::move(leaving)); }
    // Whether it is on its way off the screen, closed: still shown to the toolkit.
    bool isLeaving() const { return m_hiding.isLeaving(); }
    void setVisible(bool visible) override;

    // Where a window of `size` goes for an icon at `anchor` (global; empty: a point
    // at `pointer`) on a screen whose free area is `available`.
    static QPoint placement(const QSize &size, const QRect &anchor, const QPoint &pointer, const QRect &available);

signals:
    // After every close, whoever closed it: once it is hidden, or once it has begun to
    // leave the screen.
    void closed();
    // After every showing, whoever showed it (also the window system bringing it
    // back after taking it away).
    void shown();

protected:
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    QPointer<QWidget> m_content;
    // Where the popover was opened from: its icon, or the pointer when that is empty.
    QRect m_anchor;
    QPoint m_pointer;
    LeavingOnHide m_hiding;
    // Whether closed() has been emitted for the leaving under way.
    bool m_closeTold = false;
};

} // namespace scryline
