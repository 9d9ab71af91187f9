#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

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
// the popover does not also reopen it).
class MenuBarPopoverWindow : public QWidget {
    Q_OBJECT

public:
    explicit MenuBarPopoverWindow(QWidget *content);

    QWidget *content() const { return m_content; }
    // Shows the window next to `anchor` (global; empty: the pointer).
    void popUp(const QRect &anchor);

    // Where a window of `size` goes for an icon at `anchor` (global; empty: a point
    // at `pointer`) on a screen whose free area is `available`.
    static QPoint placement(const QSize &size, const QRect &anchor, const QPoint &pointer, const QRect &available);

signals:
    // After every close, whoever closed it.
    void closed();
    // After every showing, whoever showed it (also the window system bringing it
    // back after taking it away).
    void shown();

protected:
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    QPointer<QWidget> m_content;
    // Where the popover was opened from: its icon, or the pointer when that is empty.
    QRect m_anchor;
    QPoint m_pointer;
};

} // namespace scryline
