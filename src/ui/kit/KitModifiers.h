#pragma once

#include "ui/kit/FocusRing.h"
#include "ui/kit/KitAccessibility.h"
#include "ui/kit/ScrylineMotion.h"

#include <QAbstractButton>
#include <QPointer>
#include <QSlider>
#include <QWidget>

#include <optional>

class QBoxLayout;
class QScrollBar;
class QVariantAnimation;

namespace scryline {

// Marks a view to sit at the top of the height its row offers instead of in its
// middle. The kit's rows honour it; other layouts place it with addToRow.
void scrylinePinnedToRowTop(QWidget *view);
bool isPinnedToRowTop(const QWidget *view);
// Adds a view to a horizontal row: at the top when pinned, centred otherwise.
void addToRow(QBoxLayout *row, QWidget *view, int stretch = 0);

// Tints a slider with `accentControl` in the appearance it shows, and keeps doing so
// when the appearance changes.
void scrylineAccentControl(QSlider *slider);

// Draws a vertical scroll bar the kit's way: a slim rounded thumb in `textTertiary`
// on no trough and without step arrows, in the appearance the bar shows, following
// it when the appearance changes.
void scrylineScrollBar(QScrollBar *bar);

// The settings' switch, tinted `accentControl` when on. A checkable button: Space
// toggles it, assistive technologies read it as a check box whose value is "On" or
// "Off"; its accessible description is read as its hint.
class KitSwitch : public QAbstractButton, public KitAccessible {
    Q_OBJECT

public:
    explicit KitSwitch(QWidget *parent = nullptr);

    QSize sizeHint() const override { return {38, 22}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

    QAccessible::Role kitAccessibleRole() const override { return QAccessible::CheckBox; }
    QString kitAccessibleValue() const override;
    QString kitAccessibleHint() const override { return accessibleDescription(); }
    void kitAccessibleState(QAccessible::State &state) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
};

// A horizontal slider of the settings: assistive technologies read `valueText` as
// its value (for example "0.4s" or "90%") instead of the bare position.
class KitSlider : public QSlider, public KitAccessible {
    Q_OBJECT

public:
    explicit KitSlider(QWidget *parent = nullptr);

    void setValueText(const QString &text);
    QString valueText() const { return m_valueText; }

    QAccessible::Role kitAccessibleRole() const override { return QAccessible::Slider; }
    QString kitAccessibleValue() const override { return m_valueText.isEmpty() ? QString::number(value()) : m_valueText; }

private:
    QString m_valueText;
};

// The switch style of the settings toggles: a KitSwitch.
inline KitSwitch *scrylineToggleStyle(QWidget *parent = nullptr) { return new KitSwitch(parent); }

// The attention ring around a control: a rounded ring of radius 8, 2 wide, 3 outside
// the control on every side, with a soft glow, in `warning` while active and clear
// otherwise. It wraps nothing and takes no layout space: it is drawn by a companion
// above the control's siblings, so toggling it moves nothing. The control itself
// reads "Highlighted" or "Idle" to assistive technologies as its value, in place of
// a value of its own, and keeps its name, role and state; the kit's accessibility
// reads it, so the control is a kit control.
class AttentionBlink : public QObject {
    Q_OBJECT

public:
    // Where the ring runs and whether it is announced. A view that draws its own
    // rounded card can take the ring on the card's edge with the card's radius
    // (outset 0), as a mark of the card itself that a screen reader does not meet.
    struct Shape {
        double outset = 3;
        double radius = 8;
        bool announced = true;
    };

    // Rings `control` from now on; the ring goes with it.
    explicit AttentionBlink(QWidget *control) : AttentionBlink(control, Shape()) {}
    AttentionBlink(QWidget *control, Shape shape);
    ~AttentionBlink() override;
    // The ring of `control`, if it has one.
    static AttentionBlink *of(const QWidget *control);

    QWidget *control() const { return m_control; }
    const Shape &shape() const { return m_shape; }

    bool isActive() const { return m_active; }
    // Flips the ring. The blink itself has no animation: a caller that wants the
    // colours to cross-fade passes its animation.
    void setActive(bool active, std::optional<ScrylineAnimation> animation = std::nullopt);

    // The ring's rectangle in the control's parent's coordinates (the shape's outset
    // outside the control).
    QRectF ringRect() const;
    // How strongly the ring shows now: 0 clear, 1 active.
    double intensity() const { return m_intensity; }
    QVariantAnimation *animation() const { return m_animation; }
    // "Highlighted" or "Idle"; empty when the ring is not announced.
    QString accessibleValue() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Ring;
    void placeRing();
    void dropRing();

    QWidget *m_control;
    Shape m_shape;
    bool m_active = false;
    double m_intensity = 0.0;
    QPointer<Ring> m_ring;
    AncestorWatch m_ancestors;
    QVariantAnimation *m_animation = nullptr;
};

} // namespace scryline
