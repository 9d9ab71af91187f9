#include "platform/X11KeyboardFocus.h"

#include "platform/X11Support.h"

#include <QGuiApplication>
#include <QPointer>
#include <QWindow>

namespace scryline {

namespace {

// Watches the hiding of every window that has had the focus. The toolkit says a window
// is hidden before it unmaps it.
class FocusHandOver final : public QObject {
public:
    using QObject::QObject;

    void watch(QWindow *window)
    {
        if (window)
            connect(window, &QWindow::visibleChanged, this, &FocusHandOver::visibilityChanged, Qt::UniqueConnection);
    }

private:
    void visibilityChanged(bool visible)
    {
        if (auto *window = qobject_cast<QWindow *>(sender()); window && !visible)
            x11HandOnTheFocus(*window);
    }
};

} // namespace

void x11HandOnTheFocus(QWindow &window)
{
    xcb_connection_t *connection = x11ToolkitConnection();
    if (!connection || !window.handle())
        return;
    const auto focus
        = xcbReply(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    if (!focus || focus->focus != xcb_window_t(window.winId()))
        return;
    // Sent on the toolkit's connection, ahead of the unmapping that follows on it.
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_CURRENT_TIME);
    xcb_flush(connection);
}

void x11HandOnTheFocusOnEveryHide()
{
    static QPointer<FocusHandOver> handOver;
    auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (handOver || !application || !x11ToolkitConnection())
        return;
    handOver = new FocusHandOver(application);
    QObject::connect(application, &QGuiApplication::focusWindowChanged, handOver, &FocusHandOver::watch);
    handOver->watch(QGuiApplication::focusWindow());
}

} // namespace scryline
