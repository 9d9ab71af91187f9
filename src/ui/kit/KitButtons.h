#pragma once

#include "ui/kit/KitAccessibility.h"
#include "ui/kit/ScrylineTheme.h"

#include <QAbstractButton>

#include <functional>
#include <optional>

namespace scryline {

// The look of one kind of kit button.
struct KitButtonStyle {
    double fontSize;
    QFont::Weight weight;
    ScrylineTheme::Role textEnabled;
    ScrylineTheme::Role textDisabled;
    double paddingHorizontal;
    double paddingVertical;
    std::optional<ScrylineTheme::Role> backgroundEnabled;
    std::optional<ScrylineTheme::Role> backgroundDisabled;
    double cornerRadius; // 0: a plain rectangle
    std::optional<ScrylineTheme::Role> outlineEnabled;
    std::optional<ScrylineTheme::Role> outlineDisabled;
};

// A push button of the kit: the title as given, padded, on its style's background
// and outline. The whole padded shape takes clicks. No hover state; a disabled
// button delivers no clicks or key presses, so its action is never reached. Space
// presses it when it has the keyboard focus. Assistive technologies read its title
// as it stands now, also after the title changed, unless a separate label was given
// (an accessible name set on the button).
class KitButton : public QAbstractButton, public KitAccessible {
    Q_OBJECT
public:
    const KitButtonStyle &buttonStyle() const { return m_style; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The shape that takes clicks, in the button's coordinates.
    QPainterPath hitShape() const;
    // The colours shown now.
    QColor textColor() const;
    std::optional<QColor> backgroundColor() const;
    std::optional<QColor> outlineColor() const;

    QAccessible::Role kitAccessibleRole() const override { return QAccessible::Button; }
    QString kitAccessibleName() const override;
    void kitAccessibleState(QAccessible::State &state) const override { state.pressed = isDown(); }

protected:
    KitButton(const QString &title, const QString &identifier, bool isEnabled, std::function<void()> action,
              KitButtonStyle style, QWidget *parent);
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    KitButtonStyle m_style;
};

// Accent-filled: the main action of a card or step.
class PrimaryButton : public KitButton {
    Q_OBJECT
public:
    PrimaryButton(const QString &title, const QString &identifier = {}, bool isEnabled = true,
                  std::function<void()> action = {}, QWidget *parent = nullptr);
};

// Neutral and bordered. `label`, when given, is what assistive technologies read
// instead of the title.
class SecondaryButton : public KitButton {
    Q_OBJECT
public:
    SecondaryButton(const QString &title, const QString &identifier = {}, const std::optional<QString> &label = {},
                    bool isEnabled = true, std::function<void()> action = {}, QWidget *parent = nullptr);
};

// Filled in the destructive colour; looks the same when disabled.
class DestructiveButton : public KitButton {
    Q_OBJECT
public:
    DestructiveButton(const QString &title, const QString &identifier = {}, bool isEnabled = true,
                      std::function<void()> action = {}, QWidget *parent = nullptr);
};

// A link-like text action in the accent colour, or `textSecondary` when quiet.
class TextButton : public KitButton {
    Q_OBJECT
public:
    TextButton(const QString &title, const QString &identifier = {}, bool isEnabled = true, bool isQuiet = false,
               std::function<void()> action = {}, QWidget *parent = nullptr);
};

} // namespace scryline
