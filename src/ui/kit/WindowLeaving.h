#pragma once

#include <QCloseEvent>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace scryline {

// Whether any of a window's `frame` (global) stands on a monitor: a window beyond every
// monitor has nothing to leave, and nothing a capture could show.
bool standsOnAMonitor(const QRect &frame);

// Takes a window of ours off the screen without the fade a compositing manager may
// give a window that is unmapped in sight: a capture that begins meanwhile would show
// the fading window, or wait for it and paint its place over, losing what is below.
// Main thread.
class WindowLeaving {
public:
    virtual ~WindowLeaving() = default;

    // Takes `window`, a top-level widget shown on a monitor, off the screen at once
    // without unmapping it, and calls `hide` (which unmaps it) once what it covered
    // has been drawn anew, or once that is no longer followed; every capture that
    // begins meanwhile waits for that place and leaves the window alone. `hide` may run
    // before the call returns. False where that cannot be done (nothing shows of an
    // unmapped window without a compositing manager, or its place cannot be
    // followed): nothing is done, and the caller hides the window at once.
    virtual bool leave(QWidget &window, std::function<void()> hide) = 0;
    // `window`, handed to leave() and not hidden yet, is shown again: it is put back
    // on the screen as it stood, and its `hide` is not called.
    virtual void stay(QWidget &window) = 0;
    // Whether `window` is on its way off the screen now by its owner's hand, whoever
    // took it that way (leave(), or its owner withdrawing it): shown to the toolkit,
    // hidden once its place is drawn anew. The window system's one answer, which every
    // owner of the window asks.
    virtual bool isLeaving(const QWidget &window) const = 0;
};

// The hiding of one top-level widget through a WindowLeaving, where there is one: the
// widget's setVisible() override hands every show and hide here, and a hide (hide(),
// an accepted close, a popup closed by its keys or a click outside) becomes a leaving.
//
// A popup on its way off the screen is closed for the user, but the toolkit counts it
// as the open popup until it is hidden and hands it every click, key and wheel turn
// meant for any window of ours. While the window leaves, what the toolkit hands it or
// any widget in it is passed on to where it was meant to go, so that nothing right
// after the close is lost: a click to the widget under the pointer (a move with no
// button held to one that follows the mouse), a key to the focused widget of the
// active window or, where that widget does not take it as its own, to the one
// shortcut of our windows it calls. A turn of the wheel is lost: the application
// drops it for every widget outside the open popup.
class LeavingOnHide {
public:
    // `setVisible` is the widget's base implementation.
    LeavingOnHide(QWidget &window, std::function<void(bool)> setVisible);
    ~LeavingOnHide();
    LeavingOnHide(const LeavingOnHide &) = delete;
    LeavingOnHide &operator=(const LeavingOnHide &) = delete;

    void setLeaving(std::shared_ptr<WindowLeaving> leaving) { m_leaving = std::move(leaving); }
    // Whether the window is on its way off the screen (WindowLeaving::isLeaving()): still
    // shown to the toolkit, hidden once what it covered is drawn anew. A window on its
    // way is neither hidden nor handed to the leaving again; shown, it stays.
    bool isLeaving() const;
    // What the widget's setVisible() does.
    void setVisible(bool visible);
    // Called at the end of the widget's closeEvent(). An accepted close of a top-level
    // window destroys its native window at once, which unmaps it in sight: the window
    // is hidden instead, through the leaving, and keeps its native window.
    void closing(QCloseEvent *event);
    // Calls `done` once the window is hidden: now, or once it has left the screen.
    void whenHidden(std::function<void()> done);

private:
    class InputPassing;

    // A leaving begins here: what the toolkit hands the window is passed on from now.
    void passInputOn();
    // Hides the window now, and runs what waits for that.
    void hidden();

    QWidget &m_window;
    std::function<void(bool)> m_setVisible;
    std::shared_ptr<WindowLeaving> m_leaving;
    std::function<void()> m_whenHidden;
    // Watches the application's events from the first leaving on.
    std::unique_ptr<InputPassing> m_passing;
    // Expires with this object: a hide that comes after it is gone does nothing.
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
};

// A menu that leaves the screen through a WindowLeaving when it closes, passing on
// what the toolkit hands it meanwhile (see LeavingOnHide). Nor does the open menu
// close when the application stops being active while it holds the keyboard.
class LeavingMenu final : public QMenu {
public:
    explicit LeavingMenu(QWidget *parent = nullptr);

    void setLeaving(std::shared_ptr<WindowLeaving> leaving) { m_hiding.setLeaving(std::move(leaving)); }
    bool isLeaving() const { return m_hiding.isLeaving(); }
    void setVisible(bool visible) override;

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    LeavingOnHide m_hiding;
    // Whether the menu is handling a key or a click of the user's now.
    bool m_handlingInput = false;
};

} // namespace scryline
