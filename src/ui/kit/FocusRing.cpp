/*
 * Shows a focus ring around a control by painting it in a separate widget on an ancestor, so that
 * it can reach beyond the control's own rectangle. An event filter on the control and the
 * ancestors below that host drives it. Changes of focus, visibility, parent or enabled state queue
 * one apply, which chooses the host and shows or hides the painter, while moves and resizes call
 * place at once. A property on the control leads back to its ring.
 */
#include "ui/kit/FocusRing.h"

#include "ui/kit/KitStyle.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QFocusEvent>
#include <QPainter>
#include <QWidget>

#include <cmath>

namespace scryline {

namespace {
constexpr char ringProperty[] = "scrylineFocusRing";
// The ring's stroke is centred this far outside the shape, so its 2-pixel line
// covers 1 to 3 pixels beyond it.
constexpr double strokeOffset = 2.0;
} // namespace

// Returns the nearest ancestor that is a scroll area's viewport or a window. Stopping at the
// viewport lets it clip the ring along with the scrolled content. The result is null for a null
// widget or one without a parent.
QWidget *outsideHost(const QWidget *widget)
{
    for (QWidget *ancestor = widget ? widget->parentWidget() : nullptr; ancestor; ancestor = ancestor->parentWidget()) {
        const auto *area = qobject_cast<const QAbstractScrollArea *>(ancestor->parentWidget());
        if ((area && area->viewport() == ancestor) || ancestor->isWindow())
            return ancestor;
    }
    return nullptr;
}

void AncestorWatch::watch(QWidget *widget, const QWidget *host, QObject *filter)
{
    clear();
    m_filter = filter;
    // An ancestor that moves sends the control no move event of its own, so each one below the
    // host is watched. The host is left out because the painter, its child, moves with it.
    for (QWidget *ancestor = widget->parentWidget(); ancestor && ancestor != host; ancestor = ancestor->parentWidget()) {
        ancestor->installEventFilter(filter);
        m_watched.append(ancestor);
    }
}

void AncestorWatch::clear()
{
    for (const QPointer<QWidget> &ancestor : std::as_const(m_watched)) {
        if (ancestor && m_filter)
            ancestor->removeEventFilter(m_filter);
    }
    m_watched.clear();
}

bool AncestorWatch::contains(const QObject *object) const
{
    for (const QPointer<QWidget> &ancestor : m_watched) {
        if (ancestor == object)
            return true;
    }
    return false;
}

void FocusReasonMemory::focusIn(Qt::FocusReason reason)
{
    // When its window becomes active again, the control gets back the answer it had on leaving;
    // focus given for another reason counts as the user's.
    m_userGiven = reason == Qt::ActiveWindowFocusReason ? m_keptWhileInactive : true;
    m_keptWhileInactive = false;
}

void FocusReasonMemory::focusOut(Qt::FocusReason reason)
{
    m_keptWhileInactive = reason == Qt::ActiveWindowFocusReason && m_userGiven;
}

class FocusRing::Painter : public QWidget {
public:
    Painter(FocusRing *ring, QWidget *host) : QWidget(host), m_ring(ring)
    {
        setObjectName(QStringLiteral("kitFocusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

    // The control's shape in this widget's coordinates.
    QRectF shapeRect;

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_ring || !m_ring->m_control)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        // The radius grows by the same offset as the rectangle, so a corner of 8 is stroked at 10
        // and stays parallel to the shape. A negative radius asks for a capsule.
        const QRectF around = shapeRect.adjusted(-strokeOffset, -strokeOffset, strokeOffset, strokeOffset);
        const double radius = m_ring->m_shape.radius;
        paintFocusRing(painter, radius < 0 ? capsule(around) : continuousRoundedRect(around, radius + strokeOffset),
                       m_ring->m_control);
    }

private:
    QPointer<FocusRing> m_ring;
};

FocusRing::FocusRing(QWidget *control, Shape shape) : QObject(control), m_control(control), m_shape(std::move(shape))
{
    control->setProperty(ringProperty, QVariant::fromValue(static_cast<QObject *>(this)));
    control->installEventFilter(this);
}

FocusRing::~FocusRing()
{
    // The painter is a child of the host, not of this object, so it would outlive the control.
    delete m_painter.data();
}

FocusRing *FocusRing::attach(QWidget *control, Shape shape)
{
    // A control keeps one ring; attaching again only replaces its shape.
    if (FocusRing *existing = of(control)) {
        existing->m_shape = std::move(shape);
        existing->refresh();
        return existing;
    }
    return new FocusRing(control, std::move(shape));
}

FocusRing *FocusRing::of(const QWidget *control)
{
    return control ? qobject_cast<FocusRing *>(control->property(ringProperty).value<QObject *>()) : nullptr;
}

QWidget *FocusRing::ringWidget() const
{
    return m_painter && !m_painter->isHidden() ? m_painter.data() : nullptr;
}

void FocusRing::refresh()
{
    // Several events in a row lead to a single apply. It is queued because the filter sees an
    // event before the control does, when its state may not have settled.
    if (m_pending)
        return;
    m_pending = true;
    QMetaObject::invokeMethod(this, [this] { apply(); }, Qt::QueuedConnection);
}

void FocusRing::apply()
{
    m_pending = false;
    QWidget *target = outsideHost(m_control);
    // A shows function in the shape replaces the focus test, but the control must still be visible
    // and enabled.
    const bool shows = target && m_control->isVisible() && m_control->isEnabled()
        && (m_shape.shows ? m_shape.shows() : m_control->hasFocus() && m_reason.userGiven());
    if (!shows) {
        if (m_painter)
            m_painter->hide();
        m_ancestors.clear();
        return;
    }
    // After a change of parent the host may be another widget, which needs a painter of its own.
    if (!m_painter || m_painter->parentWidget() != target) {
        if (m_painter) {
            m_painter->hide();
            m_painter->deleteLater();
        }
        m_painter = new Painter(this, target);
    }
    m_ancestors.watch(m_control, target, this);
    place();
    m_painter->show();
    m_painter->raise();
}

void FocusRing::place()
{
    if (!m_painter)
        return;
    const QRectF area = m_shape.area ? m_shape.area() : QRectF(m_control->rect());
    const QPointF origin = QPointF(m_control->mapTo(m_painter->parentWidget(), QPoint(0, 0)));
    const QRectF shape = area.translated(origin);
    const int reach = int(std::ceil(outset)) + 1;
    const QRect bounds = shape.toAlignedRect().adjusted(-reach, -reach, reach, reach);
    m_painter->setGeometry(bounds);
    // The bounds are whole pixels, so the painter keeps the fraction: a shape starting at 100.5
    // lies at reach + 0.5 inside it.
    m_painter->shapeRect = shape.translated(-QPointF(bounds.topLeft()));
    m_painter->update();
}

bool FocusRing::eventFilter(QObject *watched, QEvent *event)
{
    // Ancestors share this filter, so only the control's own focus events may change the
    // remembered reason.
    if (watched == m_control && event->type() == QEvent::FocusIn)
        m_reason.focusIn(static_cast<QFocusEvent *>(event)->reason());
    else if (watched == m_control && event->type() == QEvent::FocusOut)
        m_reason.focusOut(static_cast<QFocusEvent *>(event)->reason());
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
    case QEvent::EnabledChange:
        refresh();
        break;
    case QEvent::Move:
    case QEvent::Resize:
        // Placed at once, not queued, so the ring keeps up with the control.
        if (watched == m_control || m_ancestors.contains(watched))
            place();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace scryline
