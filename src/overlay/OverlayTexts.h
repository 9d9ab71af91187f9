#pragma once

#include "model/Options.h"
#include "overlay/DeviceEvictedOrigin.h"

#include <QString>

#include <optional>

namespace scryline {

// Every fixed text that the overlays show or speak. Pure: each depends only on its
// arguments.

namespace WorkingOverlayCopy {
QString heading();              // "SCRYLINE IS ANALYZING"
QString accessibilityLabel();   // "Scryline is analyzing"
QString normal();               // "Processing…"
QString slow();                 // "Still thinking — this one is taking a while."
} // namespace WorkingOverlayCopy

namespace ResultOverlayCopy {
QString error();               // the error overlay's header
QString copy();                // the footer button's word
QString copied();              // … after it copied
QString copiedToClipboard();   // the footer's note, and what a copy announces
QString copyHelp();            // tool tip and accessible name of the Copy button
QString closeLeetCode();       // tool tip and accessible name of the LeetCode close button
QString leetCodeFallbackHeading();

// The header's eyebrow; an error wins over the kind.
QString title(ResultKind kind, bool isError);
// The same in sentence case, for assistive technologies.
QString spokenTitle(ResultKind kind, bool isError);
// The footer's hint on how the overlay goes away.
QString dismissalHint(ResultKind kind, bool isError, bool dismissWithEscape);
// The hint for assistive technologies: only a LeetCode result has one.
QString accessibilityHint(ResultKind kind, bool dismissWithEscape);

// The countdown label: absent → "Until dismissed"; negative counts as 0; under a
// minute "59s", from a minute "1:00", "59:59", "60:00".
QString remainingLabel(std::optional<int> seconds);
// Its spoken form: "Stays until you dismiss it", "Dismisses in 1 second",
// "Dismisses in 59 seconds", "Dismisses in about 2 minutes".
QString remainingAccessibilityLabel(std::optional<int> seconds);
} // namespace ResultOverlayCopy

// Whether the result footer says the answer is already on the clipboard or offers
// to copy it.
enum class ResultCopyState { alreadyCopied, offersCopy };

// The result overlay passes `both` when the answer was copied as it opened and
// `screen` when it was not; an error always offers to copy.
ResultCopyState resolveCopyState(DeliveryMode deliveryMode, bool isError);

// Metrics of the result overlay, in logical pixels.
namespace ResultOverlayLayout {
inline constexpr double cornerRadius = 11;
inline constexpr double verticalPadding = 16;
inline constexpr double horizontalPadding = 18;
inline constexpr double headerHeight = 24;
inline constexpr double answerTopMargin = 9;
inline constexpr double countdownTopMargin = 14;
inline constexpr double countdownHeight = 2;
inline constexpr double footerTopMargin = 9;
inline constexpr double footerHeight = 26;
} // namespace ResultOverlayLayout

// The two account cards. Both take an origin: before a capture nothing was taken;
// after an upload the screenshot reached the service but was neither analysed nor
// kept.
namespace AccountOverlayCopy {
QString notNow();

QString signInEyebrow();   // "LOGIN REQUIRED"
QString signInTitle();
QString signInBody(DeviceEvictedOrigin origin);
QString signInButton();    // "Log in"

QString evictedEyebrow();  // "SIGNED IN ELSEWHERE"
QString evictedTitle();
QString evictedBody(DeviceEvictedOrigin origin);
QString evictedButton();   // "Log in again"
} // namespace AccountOverlayCopy

// The report of a solution that could not be saved to the notes folder.
namespace NotesStatusCopy {
QString eyebrow();
QString accessibilityLabel();
QString dismiss();   // the close button's accessible name (and the banner's tool tip)
} // namespace NotesStatusCopy

} // namespace scryline
