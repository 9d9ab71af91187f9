#include "overlay/OverlayPanel.h"

#include "capture/CaptureWindowHiding.h"
#include "overlay/OverlayDisplayServing.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace scryline {

namespace {

std::shared_ptr<OverlayDisplayServing> &installedDisplay()
{
    static std::shared_ptr<OverlayDisplayServing> display;
    return display;
}

// Every pixel of `size` that a rounded rectangle filling it, corners of `radius`,
// covers at least about half of: its centre lies inside the rounding.
QRegion mostlyInsideRoundedRect(QSize size, double radius)
{
    const int width = size.width();
    const int height = size.height();
    const double r = std::clamp(radius, 0.0, std::min(width, height) / 2.0);
    const int cornerRows = int(std::ceil(r));
    QRegion region(0, cornerRows, width, std::max(0, height - 2 * cornerRows));
    for (int row = 0; row < cornerRows; ++row) {
        // The first pixel of the row whose centre the arc takes in.
        const double dy = r - (row + 0.5);
        const double reach = std::sqrt(std::max(0.0, r * r - dy * dy));
        const int inset = std::max(0, int(std::ceil(r - reach - 0.5)));
        if (2 * inset >= width)
            continue;
        const QRect line(inset, row, width - 2 * inset, 1);
        region += line;
        region += line.translated(0, height - 1 - 2 * row);
    }
    return region;
}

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
    if (m_translucent && !m_options.acceptsKeyboard) {
        // The toolkit raises a tool window before it maps it, a restacking whenever a
        // window was made above it meanwhile (the toolkit's own first one is). A
        // compositing manager told of that restacking before the mapping may go on
        // treating the window as an opaque one (xcompmgr then draws a shadow inside
        // its rectangle, behind the translucent surface and in the corners). Mapped
        // first, the window is raised as a mapped window.
        if (OverlayDisplayServing *display = displayServing())
            display->map(winId());
    }
    show();
    raise();
    if (!m_options.acceptsKeyboard)
        return;
    activateWindow();
    if (QWindow *window = windowHandle())
        window->requestActivate();
    // Window managers that only read the hints at mapping time have them already;
    // this reaches those that manage states of mapped windows only.
    if (OverlayDisplayServing *display = displayServing())
        display->requestDesktopStates(winId());
}

void OverlayPanel::leaveScreen()
{
    if (m_options.acceptsKeyboard) {
        hide();
        return;
    }
    move(CaptureWindowHiding::awayFromTheScreen(size()));
}

void OverlayPanel::applyDesktopHints()
{
    if (OverlayDisplayServing *display = displayServing())
        display->setDesktopHints(winId(), m_options.hasShadow); // creates the native window, still unmapped
}

void OverlayPanel::updateShape()
{
    if (m_translucent) {
        // A compositing manager that draws shadows draws one round the window's shape
        // and leaves the window's own area out of it, the see-through corners too:
        // they would show the desktop unshaded, light notches in the shadow. Where
        // the content's rounded surface covers a pixel only in part, the rest of it
        // shows the desktop unshaded as well, a light arc along the rounding in the
        // shadow. So the shape keeps the pixels the surface covers at least about
        // half of (mostly the surface, blended with the desktop by the compositor)
        // and leaves the others to the shadow.
        setMask(mostlyInsideRoundedRect(size(), m_options.cornerRadius));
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
    OverlayDisplayServing *display = displayServing();
    if (!display || !other || !isVisible())
        return;
    display->stackBelow(winId(), other->winId());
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
    OverlayDisplayServing *display = displayServing();
    return display && display->compositorRunning();
}

void OverlayPanel::setDisplayServing(std::shared_ptr<OverlayDisplayServing> display)
{
    installedDisplay() = std::move(display);
}

OverlayDisplayServing *OverlayPanel::displayServing()
{
    return installedDisplay().get();
}

bool OverlayPanel::paintsOpaquely(const QWidget *widget)
{
    const auto *panel = widget ? qobject_cast<const OverlayPanel *>(widget->window()) : nullptr;
    return panel && !panel->isTranslucent();
}

} // namespace scryline
