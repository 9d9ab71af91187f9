/*
 * Checks the palette as data and as behaviour. The first tests hold the list of asset names, the
 * roles and the shared colour objects together; the next ones measure contrast in both
 * appearances, laying translucent colours over the card before comparing. composited and
 * contrastRatio, on which those measurements rest, are checked on their own against values that
 * can be worked out by hand. The last test switches the look of the whole application, state
 * shared by the process, and has to put it back.
 */
#include "ui/kit/ScrylineTheme.h"

#include <gmock/gmock.h>

#include <QApplication>
#include <QSet>
#include <QWidget>

using namespace scryline;
using Role = ScrylineTheme::Role;

namespace {

QString roleName(Role role)
{
    // The macro turns each entry of the role list into its name as text. The name is found by
    // int(role), so the list has to be in the order of the enum, and a role at or beyond the end
    // would read past the array.
    static const char *const names[] = {
#define SCRYLINE_THEME_NAME(role, asset, lightValue, darkValue) #role,
        SCRYLINE_THEME_ROLES(SCRYLINE_THEME_NAME)
#undef SCRYLINE_THEME_NAME
    };
    return QString::fromLatin1(names[int(role)]);
}

TEST(ScrylineTheme, AssetNamesAreTheRoleNamesCapitalisedWithTheOverlayNamesLast)
{
    const QStringList &names = ScrylineTheme::requiredAssetNames();
    ASSERT_EQ(names.size(), 48);
    // A set drops repeats, so a name entered twice would make it smaller than 48.
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), 48) << "duplicates";
    EXPECT_EQ(names.mid(0, 3), (QStringList{"SurfaceWindow", "SurfaceTitlebar", "SurfaceCard"}));
    EXPECT_EQ(names.mid(38, 6), (QStringList{"PreviewDesktopStart", "PreviewDesktopEnd", "AvatarStart", "AvatarEnd",
                                              "MarkStem", "MarkPupil"}));
    // The four overlay names fill places 44 to 47. A role added ahead of them shifts these places,
    // so the counts and indexes here have to change with the list.
    EXPECT_EQ(names.mid(44),
              (QStringList{"OverlayStatusOk", "OverlayStatusPending", "OverlayStatusChip", "OverlayCodeBackground"}));
    EXPECT_EQ(names.at(37), "DestructiveOnFill");

    for (int i = 0; i < ScrylineTheme::roleCount; ++i) {
        // Asset names are not free to choose: each is the role's name with its first letter
        // raised, so surfaceWindow must be SurfaceWindow.
        QString expected = roleName(Role(i));
        expected[0] = expected[0].toUpper();
        EXPECT_EQ(ScrylineTheme::assetName(Role(i)), expected);
        EXPECT_TRUE(names.contains(ScrylineTheme::assetName(Role(i)))) << qPrintable(expected);
    }
}

TEST(ScrylineTheme, EveryRoleHasOneSharedValueForEachAppearance)
{
    for (int i = 0; i < ScrylineTheme::roleCount; ++i) {
        const ScrylineThemeColor &first = ScrylineTheme::color(Role(i));
        // Compares addresses, not values: color hands out a reference to one lasting object for
        // each role, and the named accessors must lead to that same object.
        EXPECT_EQ(&first, &ScrylineTheme::color(Role(i))) << "the second read makes a new colour";
        EXPECT_TRUE(first.light.isValid() && first.dark.isValid()) << qPrintable(roleName(Role(i)));
    }
    EXPECT_EQ(&ScrylineTheme::overlayStatusChip(), &ScrylineTheme::color(Role::overlayStatusChip));
    EXPECT_EQ(ScrylineTheme::markPupil().resolved(ScrylineAppearance::dark), ScrylineTheme::markPupil().dark);
    EXPECT_EQ(ScrylineTheme::markPupil().resolved(ScrylineAppearance::light), ScrylineTheme::markPupil().light);
}

// Text and glyphs stay readable on the surfaces they are painted on, in both looks:
// 4.5:1 for text, 3:1 for glyphs and disabled text.
TEST(ScrylineTheme, TextAndGlyphPairsAreReadableInBothAppearances)
{
    // One foreground on one background with the lowest ratio allowed. The same text can have two
    // limits: textTertiary needs 4.5 on the card but only 3.0 on the inset surface.
    struct Pair {
        Role foreground;
        Role background;
        double minimum;
    };
    const Pair pairs[] = {
        {Role::textPrimary, Role::surfaceWindow, 4.5},
        {Role::textPrimary, Role::surfaceCard, 4.5},
        {Role::textSecondary, Role::surfaceCard, 4.5},
        {Role::textSecondary, Role::surfaceSegmentIdle, 4.5},
        {Role::textTertiary, Role::surfaceCard, 4.5},
        {Role::textTertiary, Role::surfaceWindow, 4.5},
        {Role::textPrimary, Role::surfaceSegmentIdle, 4.5},
        {Role::textTertiary, Role::surfaceSegmentIdle, 3.0},
        {Role::textTertiary, Role::surfaceInset, 3.0},
        {Role::accentFill, Role::surfaceCard, 4.5},
        {Role::accentFill, Role::surfaceWindow, 4.5},
        {Role::accentFill, Role::selectFill, 4.5},
        {Role::accentOnFill, Role::accentFill, 4.5},
        {Role::accentStatusText, Role::accentStatusBackground, 4.5},
        {Role::accentDot, Role::accentStatusBackground, 3.0},
        {Role::warning, Role::warningBackground, 4.5},
        {Role::warning, Role::surfaceCard, 4.5},
        {Role::destructiveText, Role::surfaceCard, 4.5},
        {Role::destructiveOnFill, Role::destructiveFill, 4.5},
        {Role::selectValueText, Role::surfaceCard, 4.5},
        {Role::overlayStatusOk, Role::overlayStatusChip, 4.5},
        {Role::overlayStatusPending, Role::overlayStatusChip, 4.5},
        {Role::accentStatusText, Role::surfaceCard, 4.5},
    };
    for (ScrylineAppearance appearance : {ScrylineAppearance::light, ScrylineAppearance::dark}) {
        // An opaque background comes out of composited unchanged, so all pairs can take the same
        // path. The foreground is not laid over anything first; its colour is measured as it is.
        for (const Pair &pair : pairs) {
            // A translucent surface is seen on the card it is painted on.
            const QColor background = composited(ScrylineTheme::color(pair.background, appearance),
                                                 ScrylineTheme::color(Role::surfaceCard, appearance));
            const double ratio = contrastRatio(ScrylineTheme::color(pair.foreground, appearance), background);
            EXPECT_GE(ratio, pair.minimum)
                << qPrintable(roleName(pair.foreground)) << " on " << qPrintable(roleName(pair.background))
                << (appearance == ScrylineAppearance::dark ? " (dark)" : " (light)");
        }
    }
}

// The selection fill of the preset grid lies over the chosen tile's radio mark,
// title and summary: seen through it, on the card under it, they stay readable in
// both looks.
TEST(ScrylineTheme, TextSeenThroughTheSelectionFillStaysReadable)
{
    // Title and summary need the limit for text, 4.5; the radio mark in the accent colour is a
    // glyph and gets by with 3.0.
    const struct {
        Role text;
        double minimum;
    } seen[] = {{Role::textPrimary, 4.5}, {Role::textTertiary, 4.5}, {Role::accentFill, 3.0}};
    for (ScrylineAppearance appearance : {ScrylineAppearance::light, ScrylineAppearance::dark}) {
        const QColor fill = ScrylineTheme::color(Role::selectFill, appearance);
        const QColor card = ScrylineTheme::color(Role::surfaceCard, appearance);
        // If the fill had no visible effect, the ratios below would only measure plain text on the
        // card.
        EXPECT_NE(composited(fill, card), card) << "the fill shows on the card";
        for (const auto &s : seen) {
            // The fill lies on top, so it tints text and card alike. Laying it over the card alone
            // would give a ratio that is never seen on screen.
            const double ratio =
                contrastRatio(composited(fill, ScrylineTheme::color(s.text, appearance)), composited(fill, card));
            EXPECT_GE(ratio, s.minimum) << qPrintable(roleName(s.text))
                                        << (appearance == ScrylineAppearance::dark ? " (dark)" : " (light)");
        }
    }
}

TEST(ScrylineTheme, ACompositedColourMixesByTheUpperColoursOpacity)
{
    EXPECT_EQ(composited(QColor(Qt::red), QColor(Qt::blue)), QColor(Qt::red));
    EXPECT_EQ(composited(QColor(255, 0, 0, 0), QColor(Qt::blue)), QColor(Qt::blue));
    // An alpha of 51 is 51 / 255 = 0.2, so white over black gives 0.2 * 255 = 51 in each channel.
    // The two lines before fix the ends: full opacity hides the lower colour, none leaves it as it
    // was.
    EXPECT_EQ(composited(QColor(255, 255, 255, 51), QColor(Qt::black)), QColor(51, 51, 51));
}

TEST(ScrylineTheme, ContrastRatioSpansOneToTwentyOne)
{
    // White has luminance 1 and black 0, and the formula adds 0.05 to both: 1.05 / 0.05 = 21.
    // Swapping the colours must not turn the ratio over, and equal colours give 1.
    EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(Qt::white, Qt::black), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(QColor(0x77, 0x77, 0x77), QColor(0x77, 0x77, 0x77)), 1.0, 1e-9);
}

TEST(ScrylineTheme, AWindowMayShowAnotherAppearanceThanTheApplication)
{
    // The appearance belongs to the whole application, so it is saved here and restored in the
    // last line. The checks in between are EXPECTs, which carry on after a failure; an ASSERT
    // would return early and leave later tests with the wrong look.
    const ScrylineAppearance before = ScrylineTheme::appearance();
    ScrylineTheme::setAppearance(ScrylineAppearance::light);

    QWidget window;
    QWidget child(&window);
    QWidget other;
    other.ensurePolished(); // an application palette change reaches polished widgets
    EXPECT_EQ(ScrylineTheme::appearanceOf(&child), ScrylineAppearance::light);
    EXPECT_EQ(ScrylineTheme::surfaceCard().resolved(&child), ScrylineTheme::surfaceCard().light);

    // An override set on the window reaches its children, both through appearanceOf and through
    // the palette they inherit, and leaves other windows with the application's look.
    ScrylineTheme::setAppearanceOverride(&window, ScrylineAppearance::dark);
    EXPECT_EQ(ScrylineTheme::appearanceOf(&child), ScrylineAppearance::dark);
    EXPECT_EQ(ScrylineTheme::surfaceCard().resolved(&child), ScrylineTheme::surfaceCard().dark);
    EXPECT_EQ(child.palette().color(QPalette::Window), ScrylineTheme::surfaceWindow().dark);
    EXPECT_EQ(ScrylineTheme::appearanceOf(&other), ScrylineAppearance::light);

    ScrylineTheme::setAppearance(ScrylineAppearance::dark);
    EXPECT_EQ(ScrylineTheme::appearanceOf(&other), ScrylineAppearance::dark);
    EXPECT_EQ(QApplication::palette().color(QPalette::WindowText), ScrylineTheme::textPrimary().dark);
    // The application's palette changes at once, but widgets hear of it through posted events. No
    // event loop runs here, so these have to be delivered before the widget's palette is read.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(other.palette().color(QPalette::WindowText), ScrylineTheme::textPrimary().dark);
    ScrylineTheme::setAppearance(before);
}

} // namespace
