/*
 * Builds the rows that present a device: a symbol, its name over a secondary line, and optional
 * controls at the end. Both kinds of row get their common part from deviceLayout; DeviceRow then
 * appends the badge, switch and Remove button to the layout it returns, so the order of those
 * calls is the order on screen. The rows never change the device themselves. They pass the user's
 * actions to the callbacks given at construction, and the owner decides what follows.
 */
#include "ui/kit/DeviceRows.h"

#include "ui/kit/KitButtons.h"
#include "ui/kit/KitModifiers.h"
#include "ui/kit/KitStyle.h"
#include "ui/kit/KitText.h"
#include "ui/kit/StackSpacer.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace scryline {

using Role = ScrylineTheme::Role;

namespace {

// Smaller than the 22 by 22 widget it is painted in.
constexpr double iconSize = 18;

// The badge of the current device.
class CurrentBadge : public QWidget, public KitAccessible {
public:
    explicit CurrentBadge(QWidget *parent) : QWidget(parent)
    {
        ensureKitAccessibility();
        setObjectName(QStringLiteral("deviceCurrentBadge"));
        m_text = QCoreApplication::translate("ScrylineKit", "THIS COMPUTER");
        setAccessibleName(m_text);
        // Set on the widget so that sizeHint measures with the same font that paintEvent draws
        // with.
        setFont(kitFont(10.5, QFont::Medium, true, 0.735));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        // The centred text gets 8 on either side and 3 above and below. Rounding up keeps
        // fractional widths from being cut: an advance of 80.2 gives 96.2, hence 97.
        return {int(std::ceil(metrics.horizontalAdvance(m_text) + 16)), int(std::ceil(metrics.height() + 6))};
    }
    QAccessible::Role kitAccessibleRole() const override { return QAccessible::StaticText; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintAccentCapsule(painter, this);
        painter.setPen(kitColor(this, Role::accentStatusText));
        painter.setFont(font());
        painter.drawText(QRectF(rect()), Qt::AlignCenter | Qt::TextSingleLine, m_text);
    }

private:
    QString m_text;
};

// Symbol, name over secondary line, and the free space after them.
QHBoxLayout *deviceLayout(QWidget *row, DeviceKindSymbol *symbol, KitText *name, KitText *secondary)
{
    // The caller may append trailing controls to the returned layout; they land after the spacer
    // and so sit at the row's far end.
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 13, 16, 13);
    layout->setSpacing(12);
    layout->addWidget(symbol, 0, Qt::AlignVCenter);
    auto *column = new QVBoxLayout;
    column->setSpacing(3);
    column->addWidget(name);
    column->addWidget(secondary);
    layout->addLayout(column, 1);
    // The free space of at least 16 before the badge, switch or button, which the
    // lines take up first.
    addStackSpacer(layout, 16, 0);
    row->setMinimumHeight(DeviceRow::minimumHeight);
    return layout;
}

} // namespace

QString symbolName(DeviceKind kind)
{
    // With no default label, compilers can warn when a new kind is left out. Desktop and unknown
    // break out to the shared fallback below.
    switch (kind) {
    case DeviceKind::laptop:
        return QStringLiteral("laptopcomputer");
    case DeviceKind::phone:
        return QStringLiteral("iphone");
    case DeviceKind::tablet:
        return QStringLiteral("ipad");
    case DeviceKind::desktop:
    case DeviceKind::unknown:
        break;
    }
    return QStringLiteral("desktopcomputer");
}

DeviceKindSymbol::DeviceKindSymbol(DeviceKind kind, ScrylineTheme::Role color, QWidget *parent)
    : QWidget(parent), m_kind(kind), m_color(color)
{
    ensureKitAccessibility();
    setFixedSize(22, 22);
}

void DeviceKindSymbol::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // A name without a matching symbol falls back to the desktop computer, so there is a symbol to
    // paint in either case.
    const KitSymbol symbol = kitSymbolNamed(symbolName(m_kind)).value_or(KitSymbol::desktopComputer);
    paintKitSymbol(painter, symbol, QRectF(rect()), kitColor(this, m_color), iconSize);
}

DeviceRow::DeviceRow(const LinkedDevice &device, const QString &secondary, const QString &rowIdentifier,
                     const std::optional<QString> &toggleIdentifier, const std::optional<QString> &removeIdentifier,
                     bool showsCurrentBadge, bool isBusy, std::function<void(bool)> onToggle,
                     std::function<void()> onRemove, QWidget *parent)
    : QWidget(parent)
{
    ensureKitAccessibility();
    setObjectName(rowIdentifier);
    m_symbol = new DeviceKindSymbol(device.kind, Role::accentStatusText, this);
    m_name = new KitText(device.name, kitFont(13.5, QFont::Medium), Role::textPrimary, KitText::Lines::one, this);
    m_secondary = new KitText(secondary, kitFont(12), Role::textTertiary, KitText::Lines::one, this);
    QHBoxLayout *layout = deviceLayout(this, m_symbol, m_name, m_secondary);

    // Being the current device is not enough: the caller must also ask for the badge.
    if (device.isCurrent && showsCurrentBadge) {
        m_badge = new CurrentBadge(this);
        layout->addWidget(m_badge, 0, Qt::AlignVCenter);
    }
    // The switch and the Remove button each exist only when their identifier is given. A busy row
    // still shows them, but disabled.
    if (toggleIdentifier) {
        m_toggle = new KitSwitch(this);
        m_toggle->setObjectName(*toggleIdentifier);
        // The device's name is included so that a screen reader can tell the switches of several
        // rows apart, as in "Scryline on Laptop".
        m_toggle->setAccessibleName(QStringLiteral("Scryline on ") + device.name);
        // Set before the signal is connected, so building the row does not call onToggle.
        m_toggle->setChecked(true);
        m_toggle->setEnabled(!isBusy);
        scrylinePinnedToRowTop(m_toggle);
        connect(m_toggle, &QAbstractButton::toggled, this, [this, onToggle](bool on) {
            // The row keeps showing the switch on; its owner reacts to the change.
            if (!on) {
                // Without the blocker, turning the switch back on would emit toggled(true) and
                // call onToggle(true) ahead of onToggle(false). Its scope ends before the
                // callback, so the switch signals normally again by the time the owner reacts.
                const QSignalBlocker blocker(m_toggle);
                m_toggle->setChecked(true);
            }
            if (onToggle)
                onToggle(on);
        });
        addToRow(layout, m_toggle);
    }
    if (removeIdentifier) {
        // onRemove is moved into the button, so it must not be used in this constructor after this
        // point.
        m_remove = new SecondaryButton(QCoreApplication::translate("ScrylineKit", "Remove"), *removeIdentifier,
                                       QStringLiteral("Remove ") + device.name, !isBusy, std::move(onRemove), this);
        addToRow(layout, m_remove);
    }
}

TakeoverDeviceRow::TakeoverDeviceRow(const TakeoverDevice &device, const QString &secondary, QWidget *parent)
    : QWidget(parent)
{
    ensureKitAccessibility();
    setObjectName(QStringLiteral("takeoverDeviceRow"));
    m_symbol = new DeviceKindSymbol(device.kind, Role::textTertiary, this);
    m_name = new KitText(device.name, kitFont(13.5, QFont::Medium), Role::textPrimary, KitText::Lines::one, this);
    m_secondary = new KitText(secondary, kitFont(12), Role::textTertiary, KitText::Lines::one, this);
    // The returned layout is not needed, since this row has no badge, switch or button to append.
    deviceLayout(this, m_symbol, m_name, m_secondary);
    // One element: the name and the secondary line read together.
    setAccessibleName(device.name + QStringLiteral(", ") + secondary);
}

} // namespace scryline
