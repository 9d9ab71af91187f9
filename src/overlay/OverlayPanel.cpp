#include "overlay/OverlayPanel.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QVBoxLayout>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <vector>

namespace scryline {

namespace {

xcb_connection_t *x11Connection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t internAtom(xcb_connection_t *connection, const QByteArray &name)
{
    xcb_intern_atom_reply_t *reply
        = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, quint16(name.size()), name.constData()), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

struct DefaultScreen {
    int number = 0;
    xcb_window_t root = XCB_WINDOW_NONE;
};

DefaultScreen defaultScreen(xcb_connection_t *connection)
{
    DefaultScreen screen;
    int displayNumber = 0;
    char *host = nullptr;
    if (xcb_parse_display(nullptr, &host, &displayNumber, &screen.number) == 0)
        screen.number = 0;
    std::free(host);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screen.number && it.rem > 1; ++i)
        xcb_screen_next(&it);
    if (it.data)
        screen.root = it.data->root;
    return screen;
}

// A client message to the root window, the way EWMH asks clients to change the
// state of a window the window manager already manages.
void sendToRoot(xcb_connection_t *connection, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
    const std::vector<quint32> &data)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    for (size_t i = 0; i < data.size() && i < 5; ++i)
        event.data.data32[i] = data[i];
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char *>(&event));
}

constexpr quint32 allDesktops = 0xFFFFFFFF;
constexpr quint32 netWmStateAdd = 1;
constexpr quint32 sourceApplication = 1;

} // namespace

OverlayPanel::OverlayPanel(QWidget *content, const Options &options)
    : QWidget(nullptr), m_options(options), m_content(content), m_translucent(compositorRunning())
{
    Qt::WindowFlags flags = Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    if (options.acceptsKeyboard) {
        flags |= Qt::Dialog;
        setAttribute(Qt::WA_X11NetWmWindowTypeDialog);
    } else {
        // Outside the window manager's stacking: its layers put a focused full-screen
        // window above every window that only asks to stay above, and an overlay must
        // show over a full-screen application without taking its focus. Such a window
        // is on every desktop and in no task bar by nature; it still carries the
        // hints for the pagers and compositors that read them.
        flags |= Qt::Tool | Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint;
        if (!options.interactive)
            flags |= Qt::WindowTransparentForInput;
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_X11NetWmWindowTypeNotification);
    }
    setWindowFlags(flags);
    if (!options.interactive)
        setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAttribute(Qt::WA_QuitOnClose, false);
    if (m_translucent) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    setWindowTitle(QStringLiteral("Scryline"));
    if (!options.accessibleName.isEmpty())
        setAccessibleName(options.accessibleName);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (m_content) {
        m_content->setParent(this);
        layout->addWidget(m_content);
    }
}

OverlayPanel::~OverlayPanel() = default;

void OverlayPanel::present(const QRect &frame)
{
    setFixedSize(frame.size());
    setGeometry(frame);
    updateShape();
    applyDesktopHints();
    show();
    raise();
    if (!m_options.acceptsKeyboard)
        return;
    activateWindow();
    if (QWindow *window = windowHandle())
        window->requestActivate();
    if (xcb_connection_t *connection = x11Connection()) {
        // Window managers that only read the hints at mapping time have them already;
        // these messages reach those that manage states of mapped windows only.
        const DefaultScreen screen = defaultScreen(connection);
        const xcb_window_t window = xcb_window_t(winId());
        const xcb_atom_t state = internAtom(connection, "_NET_WM_STATE");
        sendToRoot(connection, screen.root, window, state,
            {netWmStateAdd, internAtom(connection, "_NET_WM_STATE_ABOVE"), internAtom(connection, "_NET_WM_STATE_STICKY"),
                sourceApplication});
        sendToRoot(connection, screen.root, window, state,
            {netWmStateAdd, internAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                internAtom(connection, "_NET_WM_STATE_SKIP_PAGER"), sourceApplication});
        sendToRoot(connection, screen.root, window, internAtom(connection, "_NET_WM_DESKTOP"),
            {allDesktops, sourceApplication});
        xcb_flush(connection);
    }
}

void OverlayPanel::applyDesktopHints()
{
    xcb_connection_t *connection = x11Connection();
    if (!connection)
        return;
    const xcb_window_t window = xcb_window_t(winId()); // creates the native window, still unmapped
    const xcb_atom_t state = internAtom(connection, "_NET_WM_STATE");
    std::vector<xcb_atom_t> states;
    for (const char *name :
        {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
        states.push_back(internAtom(connection, name));
    // The toolkit merges its own states into this list when it maps the window.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32, quint32(states.size()),
        states.data());
    // Shadows are the compositing manager's to draw (there is none to draw without
    // one); compositors of the compton family read this per-window switch.
    const quint32 shadow = m_options.hasShadow ? 1 : 0;
    xcb_change_property(
        connection, XCB_PROP_MODE_REPLACE, window, internAtom(connection, "_COMPTON_SHADOW"), XCB_ATOM_CARDINAL, 32, 1, &shadow);
    const quint32 desktop = allDesktops;
    xcb_change_property(
        connection, XCB_PROP_MODE_REPLACE, window, internAtom(connection, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1, &desktop);
    xcb_flush(connection);
}

void OverlayPanel::updateShape()
{
    if (m_translucent) {
        clearMask();
        return;
    }
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_options.cornerRadius, m_options.cornerRadius);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void OverlayPanel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        emit activated();
}

void OverlayPanel::stackBelow(const QWidget *other)
{
    xcb_connection_t *connection = x11Connection();
    if (!connection || !other || !isVisible())
        return;
    // The child of the root that holds the other window.
    xcb_window_t sibling = xcb_window_t(other->winId());
    for (;;) {
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, sibling), nullptr);
        if (!tree)
            return;
        const xcb_window_t parent = tree->parent;
        const xcb_window_t root = tree->root;
        std::free(tree);
        if (parent == root || parent == XCB_WINDOW_NONE)
            break;
        sibling = parent;
    }
    const quint32 values[] = {sibling, XCB_STACK_MODE_BELOW};
    xcb_configure_window(connection, xcb_window_t(winId()), XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
    xcb_flush(connection);
}

void OverlayPanel::paintEvent(QPaintEvent *)
{
    if (m_translucent)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), m_options.opaqueFill);
}

void OverlayPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateShape();
}

bool OverlayPanel::compositorRunning()
{
    xcb_connection_t *connection = x11Connection();
    if (!connection)
        return false;
    const DefaultScreen screen = defaultScreen(connection);
    const xcb_atom_t selection = internAtom(connection, QByteArray("_NET_WM_CM_S") + QByteArray::number(screen.number));
    if (selection == XCB_ATOM_NONE)
        return false;
    xcb_get_selection_owner_reply_t *reply
        = xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    const bool owned = reply && reply->owner != XCB_WINDOW_NONE;
    std::free(reply);
    return owned;
}

bool OverlayPanel::paintsOpaquely(const QWidget *widget)
{
    const auto *panel = widget ? qobject_cast<const OverlayPanel *>(widget->window()) : nullptr;
    return panel && !panel->isTranslucent();
}

} // namespace scryline
