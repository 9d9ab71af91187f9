/*
 * Builds the kit's push buttons from a style record. The base class does the work: its constructor
 * sets up title, font, focus ring and action, and its size, colour, hit and paint methods read the
 * style whenever they are called. Colours are picked from the enabled or disabled entry at that
 * moment, so a change of state leaves nothing stored to update. The subclasses fill in the style,
 * and a corner radius of 0 in it marks a button without a shape of its own.
 */
#include "ui/kit/KitButtons.h"

#include "ui/kit/FocusRing.h"
#include "ui/kit/KitModifiers.h"
#include "ui/kit/KitStyle.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace scryline {

using Role = ScrylineTheme::Role;

KitButton::KitButton(const QString &title, const QString &identifier, bool isEnabled, std::function<void()> action,
                     KitButtonStyle style, QWidget *parent)
    : QAbstractButton(parent), m_style(style)
{
    ensureKitAccessibility();
    setText(title);
    // Has to follow setText, which itself derives a shortcut from an ampersand in the title.
    setShortcut(QKeySequence()); // an ampersand in a title is text, not a mnemonic
    setObjectName(identifier);
    setEnabled(isEnabled);
    setFont(kitFont(style.fontSize, style.weight));
    // Reached by the Tab key; a click presses the button without moving the keyboard focus to it.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    scrylinePinnedToRowTop(this);
    // A text button has no shape of its own: its ring rounds the padded rectangle.
    FocusRing::attach(this, {style.cornerRadius > 0 ? style.cornerRadius : 4, {}, {}});
    // Calling an empty std::function throws, so without an action nothing is connected.
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

namespace {

// Bordered buttons stand side by side in footers and action rows (Cancel beside
// Continue, Sign out beside Delete account) although their types differ by half a
// point: they all take the line height of the larger type, so their edges line up.
double borderedLineHeight()
{
    return std::max(QFontMetricsF(kitFont(12.5, QFont::DemiBold)).height(),
                    QFontMetricsF(kitFont(12, QFont::Medium)).height());
}

} // namespace

QString KitButton::kitAccessibleName() const
{
    // The title as shown, ampersands included; a label given instead stays.
    return accessibleName().isEmpty() ? text() : accessibleName();
}

QSize KitButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // The shared height applies to buttons with a radius. If the two fonts are 16 and 15 high, a
    // primary and a secondary button both come to 16 + 2 * 7 = 30.
    const double lineHeight =
        m_style.cornerRadius > 0 ? std::max(metrics.height(), borderedLineHeight()) : metrics.height();
    // Rounded up so that the text is not cut: 50.3 wide with padding 14 makes 78.3, hence 79.
    return {int(std::ceil(metrics.horizontalAdvance(text()) + 2 * m_style.paddingHorizontal)),
            int(std::ceil(lineHeight + 2 * m_style.paddingVertical))};
}

QPainterPath KitButton::hitShape() const
{
    // Uses the full rectangle, while paintEvent insets its shape by half a pixel; the rounded-off
    // corners take no clicks.
    const QRectF area = QRectF(rect());
    if (m_style.cornerRadius <= 0) {
        QPainterPath path;
        path.addRect(area);
        return path;
    }
    return continuousRoundedRect(area, m_style.cornerRadius);
}

QColor KitButton::textColor() const
{
    return kitColor(this, isEnabled() ? m_style.textEnabled : m_style.textDisabled);
}

std::optional<QColor> KitButton::backgroundColor() const
{
    // An absent role yields no colour, and paintEvent then skips that layer altogether.
    const auto role = isEnabled() ? m_style.backgroundEnabled : m_style.backgroundDisabled;
    return role ? std::optional<QColor>(kitColor(this, *role)) : std::nullopt;
}

std::optional<QColor> KitButton::outlineColor() const
{
    const auto role = isEnabled() ? m_style.outlineEnabled : m_style.outlineDisabled;
    return role ? std::optional<QColor>(kitColor(this, *role)) : std::nullopt;
}

bool KitButton::hitButton(const QPoint &pos) const
{
    // A QPoint names a pixel's top-left corner, so its centre is tested. In a button 80 wide the
    // first and last pixels are tested at 0.5 and 79.5, equally far from their edges.
    return hitShape().contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void KitButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The plain style's pressed feedback: the whole label dims while held.
    if (isDown())
        painter.setOpacity(0.7);
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Without a radius the path stays empty and a background or outline would paint nothing;
    // TextButton, the style with radius 0, gives neither.
    const QPainterPath shape = m_style.cornerRadius > 0 ? continuousRoundedRect(area, m_style.cornerRadius) : QPainterPath();
    if (const auto background = backgroundColor())
        painter.fillPath(shape, *background);
    if (const auto outline = outlineColor())
        strokeCentred(painter, shape, *outline);
    painter.setPen(textColor());
    painter.setFont(font());
    // Without the Qt::TextShowMnemonic flag an ampersand is drawn as it stands.
    painter.drawText(QRectF(rect()), Qt::AlignCenter | Qt::TextSingleLine, text());
}

// The outline appears in the disabled state alone, where the accent fill gives way to the idle
// surface.
PrimaryButton::PrimaryButton(const QString &title, const QString &identifier, bool isEnabled,
                             std::function<void()> action, QWidget *parent)
    : KitButton(title, identifier, isEnabled, std::move(action),
                {12.5, QFont::DemiBold, Role::accentOnFill, Role::textTertiary, 14, 7, Role::accentFill,
                 Role::surfaceSegmentIdle, 8, std::nullopt, Role::surfaceInsetBorder},
                parent)
{
}

// Fill and outline are the same in both states, so the text colour alone tells a disabled button
// apart.
SecondaryButton::SecondaryButton(const QString &title, const QString &identifier, const std::optional<QString> &label,
                                 bool isEnabled, std::function<void()> action, QWidget *parent)
    : KitButton(title, identifier, isEnabled, std::move(action),
                {12, QFont::Medium, Role::textPrimary, Role::textTertiary, 13, 7, Role::surfaceSegmentIdle,
                 Role::surfaceSegmentIdle, 7, Role::surfaceInsetBorder, Role::surfaceInsetBorder},
                parent)
{
    // kitAccessibleName prefers this name to the title, so it stays when the title changes. An
    // empty label counts as none.
    if (label)
        setAccessibleName(*label);
}

DestructiveButton::DestructiveButton(const QString &title, const QString &identifier, bool isEnabled,
                                     std::function<void()> action, QWidget *parent)
    : KitButton(title, identifier, isEnabled, std::move(action),
                {12.5, QFont::DemiBold, Role::destructiveOnFill, Role::destructiveOnFill, 14, 7, Role::destructiveFill,
                 Role::destructiveFill, 8, std::nullopt, std::nullopt},
                parent)
{
}

// Enabled and disabled share one text role, so disabling the button does not change its look.
TextButton::TextButton(const QString &title, const QString &identifier, bool isEnabled, bool isQuiet,
                       std::function<void()> action, QWidget *parent)
    : KitButton(title, identifier, isEnabled, std::move(action),
                {12, QFont::Medium, isQuiet ? Role::textSecondary : Role::accentFill,
                 isQuiet ? Role::textSecondary : Role::accentFill, 4, 4, std::nullopt, std::nullopt, 0, std::nullopt,
                 std::nullopt},
                parent)
{
}

} // namespace scryline
