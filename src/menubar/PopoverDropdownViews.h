#pragma once

#include "menubar/PopoverDropdowns.h"
#include "ui/kit/KitAccessibility.h"

#include <QAbstractButton>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace scryline {

// The button of a quick-settings row that opens its dropdown: the current value
// (12 medium, `textPrimary`) and a chevron that turns over while the list is open
// (swaps at once under Reduce Motion). Takes the keyboard focus; Space opens and
// closes the list.
class PopoverDropdownTrigger : public QAbstractButton, public KitAccessible {
    Q_OBJECT
public:
    // Room around the label for the focus ring; a row takes it out of its own insets
    // so the label lines up with the other rows' values.
    static constexpr int ringRoomH = 4;
    static constexpr int ringRoomV = 2;

    PopoverDropdownTrigger(const PopoverDropdownSpec &spec, const QString &value, const QString &spokenValue,
        const QString &identifier, PopoverDropdownController &controller, QWidget *parent = nullptr);

    // The popover rebuilds the spec and texts from the settings at every render.
    void setContent(const PopoverDropdownSpec &spec, const QString &value, const QString &spokenValue);
    const PopoverDropdownSpec &spec() const { return m_spec; }
    QString value() const { return text(); }
    bool isOpen() const { return m_controller->open() == m_spec.id; }
    // The chevron's turn: 0 closed, 180 open (in between while turning).
    double chevronAngle() const { return m_angle; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    QAccessible::Role kitAccessibleRole() const override { return QAccessible::Button; }
    QString kitAccessibleValue() const override { return m_spokenValue; }
    QString kitAccessibleHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }

private:
    void openChanged();

    PopoverDropdownSpec m_spec;
    QString m_spokenValue;
    QPointer<PopoverDropdownController> m_controller;
    double m_angle = 0;
    // The focus ring shows only for focus that came by the keyboard.
    bool m_keyboardFocus = false;
    QVariantAnimation *m_turn;
};

// The open dropdown's list, a raised child of the popover drawn over its sections:
// optional section headers, one row per item with a checkmark on the stored choice,
// and the highlight of the row that Return would choose, which follows the pointer
// and the arrow keys. Fades in and out with the controller's open state. The widget
// is larger than the list itself by the room its shadow needs.
class PopoverDropdownList : public QWidget, public KitAccessible {
    Q_OBJECT
public:
    // The shadow's room around the list's frame.
    static constexpr QMargins shadowMargins{10, 4, 10, 14};

    explicit PopoverDropdownList(PopoverDropdownController &controller, QWidget *parent = nullptr);

    // Shows `spec`'s items. Rows of the same items are updated in place, so a choice
    // that changes the settings from inside a row's click does not delete that row.
    void setSpec(const PopoverDropdownSpec &spec);
    const PopoverDropdownSpec &spec() const { return m_spec; }
    // Puts the list's frame (not its shadow) at `frame`, in the parent's coordinates.
    void setFrame(const QRect &frame);
    QRect frame() const { return geometry().marginsRemoved(shadowMargins); }
    // Fades in (open) or out; without animation when `animated` is false.
    void setShown(bool shown, bool animated);
    // Whether it is shown or fading in, not on its way out.
    bool isShown() const { return m_shown; }
    double opacity() const { return m_opacity; }
    // The row widgets, one per item (the headers are not rows).
    QList<QAbstractButton *> rows() const { return m_rows; }
    // Where a row draws its title (as far as it shows: a long one is cut at the end)
    // and, on the chosen item, its checkmark, in the row's coordinates: the title at
    // least 8 + 6 + 8 before the checkmark, or 8 + 6 before the row's inset end.
    struct RowAreas {
        QRectF title;
        std::optional<QRectF> checkmark;
    };
    static RowAreas rowAreas(const QAbstractButton *row); // one of rows()

    QAccessible::Role kitAccessibleRole() const override { return QAccessible::List; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    class Row;
    class Header;
    void rebuild();

    QPointer<PopoverDropdownController> m_controller;
    PopoverDropdownSpec m_spec;
    QList<QAbstractButton *> m_rows;
    QList<QWidget *> m_children;
    double m_opacity = 0;
    bool m_shown = false;
    QVariantAnimation *m_fade;
};

} // namespace scryline
