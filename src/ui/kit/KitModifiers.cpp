/*
 * Gives Qt's sliders and scroll bars the kit's colours, marks and aligns views in rows, and
 * implements a switch, a slider and an attention ring. The recolouring is done by small event
 * filters, children of the widget they serve, which apply their look again when the palette
 * changes. The ring is painted by a companion widget in an outer host, because the control's own
 * edges would cut it. AttentionBlink keeps the two together: it follows moves of the control and
 * of the ancestors up to the host, and its animation sets an intensity that the companion reads as
 * it paints.
 */
#include "ui/kit/KitModifiers.h"

#include "ui/kit/FocusRing.h"
#include "ui/kit/KitStyle.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSlider>
#include <QVariantAnimation>

#include <cmath>

namespace scryline {

namespace {

constexpr char pinnedProperty[] = "scrylinePinnedToRowTop";

// Applies a look again whenever the palette it was made from is rebuilt for another
// appearance; its own changes to the widget are not taken for a new palette.
class PaletteFollower : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject *, QEvent *event) override
    {
        // Setting a palette or style sheet in apply() sends a palette change back here at once;
        // without the flag it would call itself again.
        if (!m_applying && (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange))
            reapply();
        // The event is only observed and still reaches the widget.
        return false;
    }

protected:
    // Derived constructors call this after setting their own members. From this class's
    // constructor the virtual apply() would not reach theirs.
    void reapply()
    {
        m_applying = true;
        apply();
        m_applying = false;
    }
    virtual void apply() = 0;

private:
    bool m_applying = false;
};

// Re-tints a slider whenever its palette is rebuilt for another appearance.
class AccentTint final : public PaletteFollower {
public:
    explicit AccentTint(QSlider *slider) : PaletteFollower(slider), m_slider(slider)
    {
        slider->installEventFilter(this);
        reapply();
    }

private:
    void apply() override
    {
        const QColor accent = kitColor(m_slider, ScrylineTheme::Role::accentControl);
        // Stopping when the colour is already right spares the slider a needless palette change.
        if (m_slider->palette().color(QPalette::Highlight) == accent)
            return;
        // Starts from a copy of the slider's palette so that its other colours are kept.
        QPalette palette = m_slider->palette();
        palette.setColor(QPalette::Highlight, accent);
        m_slider->setPalette(palette);
    }

    QSlider *m_slider;
};

// Styles a vertical scroll bar by a style sheet. The colours are written into the sheet as text,
// so a new appearance means composing the sheet again.
class KitScrollBarLook final : public PaletteFollower {
public:
    explicit KitScrollBarLook(QScrollBar *bar) : PaletteFollower(bar), m_bar(bar)
    {
        // A widget with a style sheet keeps the palette the sheet gave it, so a new
        // appearance reaches the bar only through its parent.
        bar->installEventFilter(this);
        if (QWidget *parent = bar->parentWidget())
            parent->installEventFilter(this);
        reapply();
    }

private:
    void apply() override
    {
        // The alpha goes into the sheet on the 0 to 255 scale: 0.45 becomes 115.
        const auto rgba = [this](double alpha) {
            QColor color = kitColor(m_bar, ScrylineTheme::Role::textTertiary);
            color.setAlphaF(alpha);
            return QStringLiteral("rgba(%1, %2, %3, %4)")
                .arg(color.red())
                .arg(color.green())
                .arg(color.blue())
                .arg(color.alpha());
        };
        // The handle is 11 - 2 - 3 = 6 pixels wide, so its radius of 3 rounds the ends fully. The
        // margins are part of the 11 pixels, which leaves the handle nearer the left side.
        const QString sheet = QStringLiteral(
            "QScrollBar:vertical { background: transparent; border: none; width: 11px; margin: 0; }"
            "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 28px; margin: 2px 3px 2px 2px; }"
            "QScrollBar::handle:vertical:hover, QScrollBar::handle:vertical:pressed { background: %2; }"
            "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none; background: none; }"
            "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
                                  .arg(rgba(0.45), rgba(0.75));
        // The filter also hears the parent's palette changes, which may leave the bar's colours as
        // they were; setting an equal sheet would restyle it for nothing.
        if (m_bar->styleSheet() == sheet)
            return;
        m_bar->setStyleSheet(sheet);
    }

    QScrollBar *m_bar;
};

} // namespace

void scrylineScrollBar(QScrollBar *bar)
{
    // The bar owns the new object and deletes it with itself. Each call adds another filter, so
    // one call per bar is enough.
    new KitScrollBarLook(bar);
}

void scrylinePinnedToRowTop(QWidget *view)
{
    view->setProperty(pinnedProperty, true);
}

bool isPinnedToRowTop(const QWidget *view)
{
    // A view that was never marked has no such property, which reads as false; so does a null
    // view.
    return view && view->property(pinnedProperty).toBool();
}

void addToRow(QBoxLayout *row, QWidget *view, int stretch)
{
    // The mark is read once, here, so a view has to be marked before it is added to the row.
    row->addWidget(view, stretch, isPinnedToRowTop(view) ? Qt::AlignTop : Qt::AlignVCenter);
}

void scrylineAccentControl(QSlider *slider)
{
    // Owned by the slider, which deletes it with itself.
    new AccentTint(slider);
}

// KitSwitch

KitSwitch::KitSwitch(QWidget *parent) : QAbstractButton(parent)
{
    ensureKitAccessibility();
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The negative radius asks for a capsule. The area is the same 1-pixel inset as the track in
    // paintEvent, so the two must change together; being a function, it follows a resize.
    FocusRing::attach(this, {-1, [this] { return QRectF(rect()).adjusted(1, 1, -1, -1); }, {}});
}

QString KitSwitch::kitAccessibleValue() const
{
    return isChecked() ? QStringLiteral("On") : QStringLiteral("Off");
}

void KitSwitch::kitAccessibleState(QAccessible::State &state) const
{
    state.checkable = true;
    state.checked = isChecked();
}

void KitSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const QPainterPath trackShape = capsule(track);
    const bool on = isChecked();
    painter.setOpacity(isEnabled() ? 1.0 : 0.45);
    painter.fillPath(trackShape, kitColor(this, on ? ScrylineTheme::Role::accentControl : ScrylineTheme::Role::surfaceSliderTrack));
    strokeCentred(painter, trackShape, kitColor(this, ScrylineTheme::Role::surfaceControlBorder), 0.5);
    // The knob keeps 2 pixels from the track on its sides. In a switch of 40 by 24 the track is 38
    // by 22 and the knob 22 - 4 = 18; it starts at x 1 + 2 = 3 when off and at 39 - 2 - 18 = 19
    // when on.
    const double knob = track.height() - 4;
    const double x = on ? track.right() - 2 - knob : track.left() + 2;
    const QRectF knobRect(x, track.top() + 2, knob, knob);
    QColor shadow = kitColor(this, ScrylineTheme::Role::surfaceCardShadow);
    painter.setPen(Qt::NoPen);
    painter.setBrush(shadow);
    // Drawn before the knob, which covers all but a thin rim at the bottom.
    painter.drawEllipse(knobRect.translated(0, 0.75));
    painter.setBrush(kitColor(this, ScrylineTheme::Role::accentKnob));
    painter.drawEllipse(knobRect);
}

// KitSlider

KitSlider::KitSlider(QWidget *parent) : QSlider(Qt::Horizontal, parent)
{
    ensureKitAccessibility();
    scrylineAccentControl(this);
}

void KitSlider::setValueText(const QString &text)
{
    m_valueText = text;
}

// AttentionBlink

class AttentionBlink::Ring : public QWidget {
public:
    // Both paintEvent and placeRing use this: one insets the ring by the room the other adds for
    // the glow.
    static constexpr double glowRadius = 5.0;

    Ring(AttentionBlink *owner, QWidget *host) : QWidget(host), m_owner(owner)
    {
        setObjectName(QStringLiteral("attentionRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_owner || m_owner->intensity() <= 0.0)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        const QRectF ring = QRectF(rect()).adjusted(glowRadius, glowRadius, -glowRadius, -glowRadius);
        const double radius = m_owner->shape().radius;
        const QPainterPath shape = continuousRoundedRect(ring, radius);
        QColor warning = kitColor(m_owner->control(), ScrylineTheme::Role::warning);
        // The glow: the warning colour at 0.65, fading out over the radius.
        for (int step = int(glowRadius); step >= 1; --step) {
            QColor glow = warning;
            // A stroke `step` wide, centred step / 2 outside the ring, covers from the ring line
            // out to `step` pixels. Next to the ring all five overlap; the outermost pixel gets
            // the widest alone. At full intensity their alphas run from 0.65 * 1/6 * 0.4, about
            // 0.04, at step 5 to about 0.22 at step 1.
            glow.setAlphaF(0.65 * m_owner->intensity() * (1.0 - double(step) / (glowRadius + 1)) / glowRadius * 2);
            strokeCentred(painter,
                          continuousRoundedRect(ring.adjusted(-step / 2.0, -step / 2.0, step / 2.0, step / 2.0),
                                                radius + step / 2.0),
                          glow, step);
        }
        warning.setAlphaF(m_owner->intensity());
        strokeCentred(painter, shape, warning, 2.0);
    }

private:
    // Guarded because dropRing defers the deletion, so the ring widget may outlive its owner for a
    // while.
    QPointer<AttentionBlink> m_owner;
};

// Being a child of the control, the object is found by of() and deleted along with the control.
AttentionBlink::AttentionBlink(QWidget *control, Shape shape) : QObject(control), m_control(control), m_shape(shape)
{
    ensureKitAccessibility();
    m_animation = new QVariantAnimation(this);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        // Kept here rather than in the ring widget, so a ring rebuilt in another host goes on at
        // the same intensity.
        m_intensity = value.toDouble();
        if (m_ring)
            m_ring->update();
    });
    control->installEventFilter(this);
    placeRing();
}

AttentionBlink::~AttentionBlink()
{
    // The ring is the host's child, not this object's; if the host has already destroyed it, the
    // pointer is null.
    delete m_ring.data();
}

AttentionBlink *AttentionBlink::of(const QWidget *control)
{
    // Looks at direct children only, so that the blink of a control nested inside is not taken for
    // this one's.
    return control ? control->findChild<AttentionBlink *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void AttentionBlink::setActive(bool active, std::optional<ScrylineAnimation> animation)
{
    if (active == m_active)
        return;
    m_active = active;
    // Needed for the immediate change too: an animation still running would overwrite the
    // intensity set below.
    m_animation->stop();
    const double target = active ? 1.0 : 0.0;
    if (animation && animation->duration > 0) {
        // Starts from the intensity now shown, so switching off at 0.3 fades from 0.3 to 0.
        m_animation->setStartValue(m_intensity);
        m_animation->setEndValue(target);
        m_animation->setDuration(animation->durationMilliseconds());
        m_animation->setEasingCurve(animation->easingCurve());
        m_animation->start();
    } else {
        m_intensity = target;
        if (m_ring)
            m_ring->update();
    }
    // Sent when the state flips, not when the fade ends. accessibleValue reads m_active, which is
    // why that is set first.
    if (m_shape.announced) {
        QAccessibleValueChangeEvent change(m_control, accessibleValue());
        QAccessible::updateAccessibility(&change);
    }
}

QRectF AttentionBlink::ringRect() const
{
    const double outset = m_shape.outset;
    // In the coordinates of the control's parent; placeRing maps to the host's instead.
    return QRectF(m_control->geometry()).adjusted(-outset, -outset, outset, outset);
}

QString AttentionBlink::accessibleValue() const
{
    if (!m_shape.announced)
        return {};
    return m_active ? QCoreApplication::translate("ScrylineKit", "Highlighted")
                    : QCoreApplication::translate("ScrylineKit", "Idle");
}

void AttentionBlink::placeRing()
{
    // The ring and its glow reach past the control and past its parent's edge: they
    // live where neither cuts them.
    QWidget *host = outsideHost(m_control);
    if (!host) {
        dropRing();
        return;
    }
    // The pointer is also null when an old host was deleted and took the ring with it. dropRing
    // clears the watched ancestors, so it has to run before watch() records the new chain.
    if (!m_ring || m_ring->parentWidget() != host) {
        dropRing();
        m_ring = new Ring(this, host);
        m_ancestors.watch(m_control, host, this);
    }
    // With an outset of 3 the widget grows by 3 + 5 = 8, and paintEvent's inset of 5 puts the ring
    // 3 beyond the control. A fraction is rounded up: 2.5 also grows by 8.
    const int grow = int(std::ceil(m_shape.outset + Ring::glowRadius));
    const QRect inHost(m_control->mapTo(host, QPoint(0, 0)), m_control->size());
    m_ring->setGeometry(inHost.adjusted(-grow, -grow, grow, grow));
    // The ring does not share the control's parent, so its visibility has to be copied; Show and
    // Hide events bring control back here.
    m_ring->setVisible(m_control->isVisible());
    m_ring->raise();
}

void AttentionBlink::dropRing()
{
    // Called while the toolkit may be walking the old host's children (showing or
    // hiding them): the old ring goes once that walk is over, hidden till then.
    if (m_ring) {
        m_ring->hide();
        m_ring->deleteLater();
        // Cleared at once, although the widget lives a little longer, so that placeRing makes a
        // new ring instead of reusing this one.
        m_ring = nullptr;
    }
    m_ancestors.clear();
}

bool AttentionBlink::eventFilter(QObject *watched, QEvent *event)
{
    // Ancestors count as well because the ring's place is in host coordinates: a scrolled
    // container moves the control there without a Move event of its own.
    if (watched == m_control || m_ancestors.contains(watched)) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            placeRing();
            break;
        case QEvent::ParentChange:
            // The control's own new parent is a new chain of ancestors, perhaps a
            // new host: start the ring afresh.
            if (watched == m_control)
                dropRing();
            placeRing();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace scryline
