#pragma once

#include <QColor>
#include <QRgb>
#include <QString>
#include <QStringList>

#include <array>

class QWidget;

namespace scryline {

// The application's two looks. The settings choose one; the palette resolves every
// role for it.
enum class ScrylineAppearance { light, dark };

// The named colour roles of the settings window, the setup wizard, the popover and
// the overlays, as one table: role, asset name, light value, dark value.
// Translucent values carry their alpha in the top byte (0xAARRGGBB).
#define SCRYLINE_THEME_ROLES(X)                                                    \
    X(surfaceWindow, "SurfaceWindow", 0xFFF3F4F6, 0xFF16181C)                      \
    X(surfaceTitlebar, "SurfaceTitlebar", 0xFFEBEDF0, 0xFF1D2025)                  \
    X(surfaceCard, "SurfaceCard", 0xFFFFFFFF, 0xFF22252B)                          \
    X(surfaceCardBorder, "SurfaceCardBorder", 0xFFDFE2E7, 0xFF33373F)              \
    X(surfaceCardShadow, "SurfaceCardShadow", 0x1F101828, 0x73000000)              \
    X(surfaceInset, "SurfaceInset", 0xFFEDEFF2, 0xFF1A1C21)                        \
    X(surfaceInsetBorder, "SurfaceInsetBorder", 0xFFD3D7DE, 0xFF3B4049)            \
    X(surfaceControl, "SurfaceControl", 0xFFFFFFFF, 0xFF2A2E35)                    \
    X(surfaceControlBorder, "SurfaceControlBorder", 0xFFCBD0D8, 0xFF40454F)        \
    X(surfaceControlHover, "SurfaceControlHover", 0xFFF1F3F6, 0xFF30343C)          \
    X(surfaceSegmentIdle, "SurfaceSegmentIdle", 0xFFEAECEF, 0xFF2A2D33)            \
    X(surfaceActivationCellIdle, "SurfaceActivationCellIdle", 0xFFE5E8EC, 0xFF2D3138) \
    X(surfaceSliderTrack, "SurfaceSliderTrack", 0xFFD8DCE2, 0xFF3A3F47)            \
    X(accentFill, "AccentFill", 0xFF00707A, 0xFF6CD9D8)                            \
    X(accentFillHover, "AccentFillHover", 0xFF005E66, 0xFF8CE3E2)                  \
    X(accentOnFill, "AccentOnFill", 0xFFFFFFFF, 0xFF08292C)                        \
    X(accentControl, "AccentControl", 0xFF00808B, 0xFF4FC6C5)                      \
    X(accentKnob, "AccentKnob", 0xFFFFFFFF, 0xFFF3F7F8)                            \
    X(accentStatusText, "AccentStatusText", 0xFF005E67, 0xFF82E1E0)                \
    X(accentStatusBackground, "AccentStatusBackground", 0xFFE2F3F4, 0xFF15383B)    \
    X(accentStatusBorder, "AccentStatusBorder", 0xFFA6D8DB, 0xFF2B6468)            \
    X(accentDot, "AccentDot", 0xFF008C95, 0xFF6CD9D8)                              \
    X(selectLine, "SelectLine", 0xFF00707A, 0xFF6CD9D8)                            \
    X(selectFill, "SelectFill", 0x1C00707A, 0x0F6CD9D8)                            \
    X(selectCell, "SelectCell", 0xFFD6EDEF, 0xFF204649)                            \
    X(selectValueText, "SelectValueText", 0xFF00626B, 0xFF8DE2E1)                  \
    X(selectIdleRing, "SelectIdleRing", 0xFFC2C8D0, 0xFF4A505A)                    \
    X(textPrimary, "TextPrimary", 0xFF181B21, 0xFFECEEF1)                          \
    X(textSecondary, "TextSecondary", 0xFF474E59, 0xFFB8BEC7)                      \
    X(textTertiary, "TextTertiary", 0xFF656C78, 0xFF8E95A0)                        \
    X(warning, "Warning", 0xFF9A5300, 0xFFF0B45C)                                  \
    X(warningBackground, "WarningBackground", 0xFFFFF3E1, 0xFF372812)              \
    X(warningBorder, "WarningBorder", 0xFFEEC584, 0xFF6A4A1D)                      \
    X(destructiveText, "DestructiveText", 0xFFB3261E, 0xFFFF8A80)                  \
    X(destructiveBackground, "DestructiveBackground", 0xFFFDECEA, 0xFF3A1A18)      \
    X(destructiveBorder, "DestructiveBorder", 0xFFF1B2AC, 0xFF7B302B)              \
    X(destructiveFill, "DestructiveFill", 0xFFC0362C, 0xFFB3332A)                  \
    X(destructiveOnFill, "DestructiveOnFill", 0xFFFFFFFF, 0xFFFFFFFF)              \
    X(overlayStatusOk, "OverlayStatusOk", 0xFF0B6B36, 0xFF62E096)                  \
    X(overlayStatusPending, "OverlayStatusPending", 0xFF7D5200, 0xFFF2C266)        \
    X(overlayStatusChip, "OverlayStatusChip", 0xFFE9F2EC, 0xFF26302A)              \
    X(overlayCodeBackground, "OverlayCodeBackground", 0xFFF2F3F5, 0xFF1B1E23)      \
    X(previewDesktopStart, "PreviewDesktopStart", 0xFF8DB6D6, 0xFF1D3950)          \
    X(previewDesktopEnd, "PreviewDesktopEnd", 0xFFC7A8D8, 0xFF3A264F)              \
    X(avatarStart, "AvatarStart", 0xFF38A5AF, 0xFF2B8B94)                          \
    X(avatarEnd, "AvatarEnd", 0xFF6B62D8, 0xFF5951BF)                              \
    X(markStem, "MarkStem", 0xFF00707A, 0xFF6CD9D8)                                \
    X(markPupil, "MarkPupil", 0xFF0A3A3F, 0xFFE6FAFA)

// One role: its light and dark values.
struct ScrylineThemeColor {
    QColor light;
    QColor dark;

    QColor resolved(ScrylineAppearance appearance) const { return appearance == ScrylineAppearance::dark ? dark : light; }
    // The value for the appearance the widget's window shows (see ScrylineTheme::appearanceOf).
    QColor resolved(const QWidget *widget) const;
    bool operator==(const ScrylineThemeColor &) const = default;
};

// The named palette. Views paint with roles, never with colour values: the values
// live only in the table above, so restyling the application edits that table.
class ScrylineTheme {
public:
    ScrylineTheme() = delete;

    enum class Role {
#define SCRYLINE_THEME_ENUM(role, asset, lightValue, darkValue) role,
        SCRYLINE_THEME_ROLES(SCRYLINE_THEME_ENUM)
#undef SCRYLINE_THEME_ENUM
    };
    static constexpr int roleCount = 48;

    // One accessor per role, in the table's order (ScrylineTheme::surfaceCard()).
#define SCRYLINE_THEME_ACCESSOR(role, asset, lightValue, darkValue) \
    static const ScrylineThemeColor &role() { return color(Role::role); }
    SCRYLINE_THEME_ROLES(SCRYLINE_THEME_ACCESSOR)
#undef SCRYLINE_THEME_ACCESSOR

    static const ScrylineThemeColor &color(Role role);
    static QColor color(Role role, ScrylineAppearance appearance) { return color(role).resolved(appearance); }
    // The role's name with its first letter upper-cased ("SurfaceWindow").
    static QString assetName(Role role);
    // The 48 asset names in declaration order, except that the four overlay names
    // come last. Kept for auditing the palette against the names the design lists.
    static const QStringList &requiredAssetNames();

    // The application-wide appearance. Setting it repaints every widget: the
    // application palette is rebuilt from the roles, which sends each widget a
    // palette change.
    static ScrylineAppearance appearance();
    static void setAppearance(ScrylineAppearance appearance);
    // A window may show another appearance than the application's (the kit's
    // gallery shows both side by side): the dynamic property "scrylineAppearance"
    // ("light" or "dark") on the widget or one of its ancestors wins.
    static ScrylineAppearance appearanceOf(const QWidget *widget);
    static constexpr char appearancePropertyName[] = "scrylineAppearance";
    static void setAppearanceOverride(QWidget *widget, ScrylineAppearance appearance);
};

// The WCAG contrast ratio of two opaque colours (1 … 21).
double contrastRatio(const QColor &foreground, const QColor &background);
// The opaque colour seen where `over`, translucent or not, is painted on the opaque
// colour `under`.
QColor composited(const QColor &over, const QColor &under);

} // namespace scryline
