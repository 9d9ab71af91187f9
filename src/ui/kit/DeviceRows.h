#pragma once

#include "ui/kit/KitAccessibility.h"
#include "ui/kit/KitSymbols.h"
#include "ui/kit/ScrylineTheme.h"

#include "account/AuthenticationRecords.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace scryline {

class KitSwitch;
class KitText;
class SecondaryButton;

// The symbol name of a kind of device; an unknown kind shows the desktop.
QString symbolName(DeviceKind kind);

// The kind symbol of a device row: 18 points in a 22-point column; decoration,
// hidden from assistive technologies.
class DeviceKindSymbol : public QWidget, public KitAccessible {
    Q_OBJECT
public:
    DeviceKindSymbol(DeviceKind kind, ScrylineTheme::Role color, QWidget *parent = nullptr);

    QString symbol() const { return symbolName(m_kind); }
    QSize sizeHint() const override { return {22, 22}; }
    QAccessible::Role kitAccessibleRole() const override { return QAccessible::Graphic; }
    bool kitAccessibleHidden() const override { return true; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DeviceKind m_kind;
    ScrylineTheme::Role m_color;
};

// One device of the account in a card: its kind symbol, its name (plain text, one
// line) over the caller's secondary line, and, as asked, the "THIS COMPUTER" badge
// for the current device, a switch and a Remove button. The switch always reads
// on: turning it off tells the owner, who changes or removes the row.
class DeviceRow : public QWidget, public KitAccessible {
    Q_OBJECT
public:
    static constexpr int minimumHeight = 56;

    DeviceRow(const LinkedDevice &device, const QString &secondary, const QString &rowIdentifier = {},
              const std::optional<QString> &toggleIdentifier = {}, const std::optional<QString> &removeIdentifier = {},
              bool showsCurrentBadge = true, bool isBusy = false, std::function<void(bool)> onToggle = {},
              std::function<void()> onRemove = {}, QWidget *parent = nullptr);

    KitText *nameText() const { return m_name; }
    KitText *secondaryText() const { return m_secondary; }
    QWidget *badge() const { return m_badge; }
    KitSwitch *toggle() const { return m_toggle; }
    SecondaryButton *removeButton() const { return m_remove; }
    DeviceKindSymbol *kindSymbol() const { return m_symbol; }

    QAccessible::Role kitAccessibleRole() const override { return QAccessible::Grouping; }

private:
    KitText *m_name;
    KitText *m_secondary;
    DeviceKindSymbol *m_symbol;
    QWidget *m_badge = nullptr;
    KitSwitch *m_toggle = nullptr;
    SecondaryButton *m_remove = nullptr;
};

// The read-only row of the computer that holds the account, in the takeover
// confirmation: one accessibility element ("takeoverDeviceRow") reading the name
// and the secondary line together.
class TakeoverDeviceRow : public QWidget, public KitAccessible {
    Q_OBJECT
public:
    TakeoverDeviceRow(const TakeoverDevice &device, const QString &secondary, QWidget *parent = nullptr);

    KitText *nameText() const { return m_name; }
    KitText *secondaryText() const { return m_secondary; }
    DeviceKindSymbol *kindSymbol() const { return m_symbol; }

    QAccessible::Role kitAccessibleRole() const override { return QAccessible::StaticText; }
    bool kitAccessibleCombinesChildren() const override { return true; }

private:
    KitText *m_name;
    KitText *m_secondary;
    DeviceKindSymbol *m_symbol;
};

} // namespace scryline
