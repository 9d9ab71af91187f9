#pragma once

#include <QSize>

#include <optional>

namespace scryline {

// Sizes of the configuration window and the constants its two roots share, in
// logical pixels.
namespace ConfigurationWindowLayout {
inline constexpr QSize settingsContentSize{880, 681};
inline constexpr QSize onboardingContentSize{760, 720};
inline constexpr int pageHorizontalPadding = 28;
inline constexpr int settingsHeaderTopPadding = 6;
inline constexpr int settingsHeaderBottomPadding = 7;
inline constexpr int onboardingFooterVerticalPadding = 24;
inline constexpr int settingsHeaderHeight = 45;
inline constexpr int onboardingFooterHeight = 88;
inline constexpr int settingsTitleBandHeight = 32;
inline constexpr int settingsTitleBandLeadingClearance = 78;
// The frame a window manager adds above and below the content, assumed until the
// window's real frame is known.
inline constexpr int assumedFrameHeight = 32;

// The requested content size made to fit a screen whose usable height (less its
// panels) is `availableHeight`, once the window frame's `frameHeight` is taken off:
// the width never changes and the height only ever shrinks. Without a screen, or
// when no room is left at all, the size stays as requested.
QSize fitting(QSize requested, std::optional<int> availableHeight, int frameHeight);
} // namespace ConfigurationWindowLayout

} // namespace scryline
