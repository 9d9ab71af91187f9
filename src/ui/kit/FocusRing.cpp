#include "ui/kit/FocusRing.h"

#include "ui/kit/KitStyle.h"

#include <QAbstractScrollArea>
#include <QEvent>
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
    delete m_painter.data();
}

FocusRing *FocusRing::attach(QWidget *control, Shape shape)
{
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
    if (m_pending)
        return;
    m_pending = true;
    QMetaObject::invokeMethod(this, [this] { apply(); }, Qt::QueuedConnection);
}

QWidget *FocusRing::host() const
{
    for (QWidget *widget = m_control->parentWidget(); widget; widget = widget->parentWidget()) {
        const auto *area = qobject_cast<const QAbstractScrollArea *>(widget->parentWidget());
        if ((area && area->viewport() == widget) || widget->isWindow())
            return widget;
    }
    return nullptr;
}

void FocusRing::apply()
{
    m_pending = false;
    QWidget *target = host();
    const bool shows = target && m_control->isVisible() && m_control->isEnabled()
        && (m_shape.shows ? m_shape.shows() : m_control->hasFocus());
    if (!shows) {
        if (m_painter)
            m_painter->hide();
        watchAncestors(false);
        return;
    }
    if (!m_painter || m_painter->parentWidget() != target) {
        delete m_painter.data();
        m_painter = new Painter(this, target);
    }
    watchAncestors(true);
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
    m_painter->shapeRect = shape.translated(-QPointF(bounds.topLeft()));
    m_painter->update();
}

void FocusRing::watchAncestors(bool watch)
{
    for (const QPointer<QWidget> &widget : std::as_const(m_watched)) {
        if (widget)
            widget->removeEventFilter(this);
    }
    m_watched.clear();
    if (!watch || !m_painter)
        return;
    // Scrolling or a layout moves an ancestor rather than the control itself.
    for (QWidget *widget = m_control->parentWidget(); widget && widget != m_painter->parentWidget();
         widget = widget->parentWidget()) {
        widget->installEventFilter(this);
        m_watched.append(widget);
    }
}

bool FocusRing::eventFilter(QObject *watched, QEvent *event)
{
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
        if (watched == m_control || m_watched.contains(qobject_cast<QWidget *>(watched)))
            place();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace scryline
