/*
 * Resolves colour roles to values for the light or dark look and keeps the application's current
 * look. The role table is expanded into static entries, from which the colours, the asset names
 * and the Qt palettes are derived. A widget's look is found by walking up its parents for an
 * override and falls back to the shared current value. Changing the look stores that value and
 * then replaces the application palette.
 */
#include "ui/kit/ScrylineTheme.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QVariant>
#include <QWidget>

#include <atomic>
#include <cmath>

namespace scryline {

namespace {

struct RoleEntry {
    const char *assetName;
    QRgb light;
    QRgb dark;
};

// Expands the same macro as the Role enum, so the row at index i belongs to Role(i); color() and
// assetName() index by that.
constexpr RoleEntry roleEntries[] = {
#define SCRYLINE_THEME_ENTRY(role, asset, lightValue, darkValue) {asset, lightValue, darkValue},
    SCRYLINE_THEME_ROLES(SCRYLINE_THEME_ENTRY)
#undef SCRYLINE_THEME_ENTRY
};
// A row added to or removed from the table without a matching change of roleCount stops the build
// here.
static_assert(std::size(roleEntries) == ScrylineTheme::roleCount);

std::atomic<ScrylineAppearance> currentAppearance{ScrylineAppearance::dark};

// QColor's constructor from a QRgb ignores the alpha; fromRgba keeps it, so 0x1F101828 stays at
// alpha 31 of 255.
QColor fromArgb(QRgb value) { return QColor::fromRgba(value); }

// The palette of standard Qt widgets (line edits, scroll areas, menus) taken from
// the roles, so that they match the kit's own painting in either appearance.
QPalette paletteFor(ScrylineAppearance appearance)
{
    const auto role = [appearance](ScrylineTheme::Role r) { return ScrylineTheme::color(r, appearance); };
    using R = ScrylineTheme::Role;
    QPalette palette;
    palette.setColor(QPalette::Window, role(R::surfaceWindow));
    palette.setColor(QPalette::WindowText, role(R::textPrimary));
    palette.setColor(QPalette::Base, role(R::surfaceCard));
    palette.setColor(QPalette::AlternateBase, role(R::surfaceInset));
    palette.setColor(QPalette::Text, role(R::textPrimary));
    palette.setColor(QPalette::PlaceholderText, role(R::textTertiary));
    palette.setColor(QPalette::Button, role(R::surfaceSegmentIdle));
    palette.setColor(QPalette::ButtonText, role(R::textPrimary));
    palette.setColor(QPalette::Highlight, role(R::accentFill));
    palette.setColor(QPalette::HighlightedText, role(R::accentOnFill));
    palette.setColor(QPalette::ToolTipBase, role(R::surfaceCard));
    palette.setColor(QPalette::ToolTipText, role(R::textSecondary));
    palette.setColor(QPalette::Link, role(R::accentFill));
    palette.setColor(QPalette::Mid, role(R::surfaceCardBorder));
    // setColor without a group writes all colour groups, so the disabled colours must come after
    // the general ones or they would be overwritten.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, role(R::textTertiary));
    palette.setColor(QPalette::Disabled, QPalette::Text, role(R::textTertiary));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, role(R::textTertiary));
    // The style etches disabled menu text with the Light colour, which the dark look
    // would show as a bright ghost: no etching.
    palette.setColor(QPalette::Disabled, QPalette::Light, QColor(Qt::transparent));
    return palette;
}

} // namespace

QColor ScrylineThemeColor::resolved(const QWidget *widget) const
{
    return resolved(ScrylineTheme::appearanceOf(widget));
}

const ScrylineThemeColor &ScrylineTheme::color(Role role)
{
    // Built once, on first use, under the guard of a function-local static; shared
    // read-only afterwards.
    static const std::array<ScrylineThemeColor, roleCount> colors = [] {
        std::array<ScrylineThemeColor, roleCount> built;
        for (int i = 0; i < roleCount; ++i)
            built[size_t(i)] = {fromArgb(roleEntries[i].light), fromArgb(roleEntries[i].dark)};
        return built;
    }();
    return colors[size_t(role)];
}

QString ScrylineTheme::assetName(Role role)
{
    return QString::fromLatin1(roleEntries[int(role)].assetName);
}

const QStringList &ScrylineTheme::requiredAssetNames()
{
    static const QStringList names = [] {
        const Role overlayRoles[] = {Role::overlayStatusOk, Role::overlayStatusPending, Role::overlayStatusChip,
                                     Role::overlayCodeBackground};
        QStringList list;
        for (int i = 0; i < roleCount; ++i) {
            // The overlay roles are skipped in this pass and added by the next loop, so no name
            // appears twice.
            if (std::find(std::begin(overlayRoles), std::end(overlayRoles), Role(i)) == std::end(overlayRoles))
                list << assetName(Role(i));
        }
        for (Role role : overlayRoles)
            list << assetName(role);
        return list;
    }();
    return names;
}

ScrylineAppearance ScrylineTheme::appearance()
{
    return currentAppearance.load();
}

void ScrylineTheme::setAppearance(ScrylineAppearance appearance)
{
    // Stored before the palette is set, so that widgets reacting to the palette change already
    // read the new appearance. Without a QApplication only the value is stored.
    currentAppearance.store(appearance);
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::setPalette(paletteFor(appearance));
}

ScrylineAppearance ScrylineTheme::appearanceOf(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant value = w->property(appearancePropertyName);
        // The nearest widget with the property decides, starting with the widget itself. A value
        // other than "dark" counts as light, and a null widget gets the application's appearance.
        if (value.isValid())
            return value.toString() == QLatin1String("dark") ? ScrylineAppearance::dark : ScrylineAppearance::light;
    }
    return appearance();
}

void ScrylineTheme::setAppearanceOverride(QWidget *widget, ScrylineAppearance appearance)
{
    widget->setProperty(appearancePropertyName,
                        appearance == ScrylineAppearance::dark ? QStringLiteral("dark") : QStringLiteral("light"));
    widget->setPalette(paletteFor(appearance));
}

double contrastRatio(const QColor &foreground, const QColor &background)
{
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double a = luminance(foreground);
    const double b = luminance(background);
    // The lighter colour goes on top, so the order of the arguments does not matter: white and
    // black give 1.05 / 0.05 = 21, equal colours 1. Alpha is not read.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor composited(const QColor &over, const QColor &under)
{
    const double alpha = over.alphaF();
    // Black at alpha 115 of 255 (0x73000000) covers about 0.45, so over white each channel becomes
    // about 0.55, or 140 of 255.
    const auto mix = [alpha](double top, double bottom) { return top * alpha + bottom * (1 - alpha); };
    return QColor::fromRgbF(float(mix(over.redF(), under.redF())), float(mix(over.greenF(), under.greenF())),
                            float(mix(over.blueF(), under.blueF())));
}

} // namespace scryline
