/*
 * Supplies the overlays' wording as functions that keep no state and build a fresh QString from
 * their arguments. Most return one literal; the others choose by result kind, error flag, eviction
 * origin or remaining seconds. The error flag is tested before the kind or the delivery mode
 * wherever both are passed, so an error looks the same for each kind of result. Both account cards
 * draw on reassurance, which keeps their claims about the screenshot in step.
 */
#include "overlay/OverlayTexts.h"

#include <algorithm>

namespace scryline {

QString reassurance(DeviceEvictedOrigin origin)
{
    switch (origin) {
    case DeviceEvictedOrigin::beforeCapture:
        return QStringLiteral("Nothing was captured.");
    case DeviceEvictedOrigin::afterUpload:
        return QStringLiteral("The screenshot was not analysed and was not stored.");
    }
    // The switch has no default, which lets the compiler warn when an origin without a text is
    // added. Q_UNREACHABLE makes any other value undefined behaviour, so the return after it is no
    // fallback.
    Q_UNREACHABLE();
    return {};
}

namespace WorkingOverlayCopy {
QString heading() { return QStringLiteral("SCRYLINE IS ANALYZING"); }
QString accessibilityLabel() { return QStringLiteral("Scryline is analyzing"); }
QString normal() { return QStringLiteral("Processing\u2026"); }
QString slow() { return QStringLiteral("Still thinking \u2014 this one is taking a while."); }
} // namespace WorkingOverlayCopy

namespace ResultOverlayCopy {

QString error() { return QStringLiteral("SCRYLINE ERROR"); }
QString copy() { return QStringLiteral("Copy"); }
QString copied() { return QStringLiteral("Copied"); }
QString copiedToClipboard() { return QStringLiteral("Copied to clipboard"); }
QString copyHelp() { return QStringLiteral("Copy the answer to the clipboard"); }
QString closeLeetCode() { return QStringLiteral("Close LeetCode solution"); }
QString leetCodeFallbackHeading() { return QStringLiteral("LeetCode solution"); }

QString title(ResultKind kind, bool isError)
{
    if (isError)
        return error();
    switch (kind) {
    case ResultKind::choice:
        return QStringLiteral("ANSWER");
    case ResultKind::answers:
        return QStringLiteral("ANSWERS");
    case ResultKind::text:
        return QStringLiteral("SCREEN SUMMARY");
    case ResultKind::leetCode:
        return QStringLiteral("LEETCODE");
    }
    Q_UNREACHABLE();
    return {};
}

// Must cover the same kinds as title. It is a separate table because lower-casing title's capitals
// would spoil a name such as LeetCode.
QString spokenTitle(ResultKind kind, bool isError)
{
    if (isError)
        return QStringLiteral("Scryline error");
    switch (kind) {
    case ResultKind::choice:
        return QStringLiteral("Answer");
    case ResultKind::answers:
        return QStringLiteral("Answers");
    case ResultKind::text:
        return QStringLiteral("Screen summary");
    case ResultKind::leetCode:
        return QStringLiteral("LeetCode");
    }
    Q_UNREACHABLE();
    return {};
}

QString dismissalHint(ResultKind kind, bool isError, bool dismissWithEscape)
{
    // An error overlay always takes Escape and a click, whatever the setting.
    if (isError)
        return QStringLiteral("Esc or click to dismiss");
    // The LeetCode hint does not mention clicking the overlay, because its text can be scrolled
    // and selected; the close button takes that place.
    if (kind == ResultKind::leetCode)
        return dismissWithEscape ? QStringLiteral("Esc or the close button") : QStringLiteral("Use the close button");
    return dismissWithEscape ? QStringLiteral("Esc or click to dismiss") : QStringLiteral("Click to dismiss");
}

QString accessibilityHint(ResultKind kind, bool dismissWithEscape)
{
    // Other kinds get an empty string, which callers can take as having no hint.
    if (kind != ResultKind::leetCode)
        return {};
    return dismissWithEscape ? QStringLiteral("Scrollable and selectable. Press Escape, or use the close button, to close.")
                             : QStringLiteral("Scrollable and selectable. Use the close button to close.");
}

QString remainingLabel(std::optional<int> seconds)
{
    if (!seconds)
        return QStringLiteral("Until dismissed");
    const int s = std::max(*seconds, 0);
    // The seconds are padded to two digits, so 65 gives "1:05" rather than "1:5". Minutes are not
    // split into hours: 3600 gives "60:00".
    if (s >= 60)
        return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
    return QString::number(s) + QLatin1Char('s');
}

QString remainingAccessibilityLabel(std::optional<int> seconds)
{
    if (!seconds)
        return QStringLiteral("Stays until you dismiss it");
    // Clamped as in remainingLabel, so -3 is spoken as "Dismisses in 0 seconds".
    const int s = std::max(*seconds, 0);
    if (s == 1)
        return QStringLiteral("Dismisses in 1 second");
    if (s >= 60) {
        // Integer division drops the spare seconds, hence "about": 119 is spoken as 1 minute and
        // 120 as 2 minutes.
        const int minutes = s / 60;
        return QStringLiteral("Dismisses in about ") + QString::number(minutes) + QStringLiteral(" minute")
            + (minutes == 1 ? QString() : QStringLiteral("s"));
    }
    return QStringLiteral("Dismisses in ") + QString::number(s) + QStringLiteral(" seconds");
}

} // namespace ResultOverlayCopy

ResultCopyState resolveCopyState(DeliveryMode deliveryMode, bool isError)
{
    // The error test stands first, so even a delivery mode that copies to the clipboard leaves an
    // error offering its Copy button.
    if (isError || !copiesToClipboard(deliveryMode))
        return ResultCopyState::offersCopy;
    return ResultCopyState::alreadyCopied;
}

namespace AccountOverlayCopy {

QString notNow() { return QStringLiteral("Not now"); }

QString signInEyebrow() { return QStringLiteral("LOGIN REQUIRED"); }
QString signInTitle() { return QStringLiteral("Log in to Scryline to analyze this screen."); }
QString signInBody(DeviceEvictedOrigin origin)
{
    // After an upload something was sent, so "nothing was sent" would be untrue.
    if (origin == DeviceEvictedOrigin::afterUpload)
        return reassurance(origin);
    return QStringLiteral("Nothing was captured or sent.");
}
QString signInButton() { return QStringLiteral("Log in"); }

QString evictedEyebrow() { return QStringLiteral("SIGNED IN ELSEWHERE"); }
QString evictedTitle() { return QStringLiteral("You signed in on another computer."); }
QString evictedBody(DeviceEvictedOrigin origin)
{
    // The first part ends with a space because reassurance starts a new sentence directly after
    // it. Only that last sentence depends on the origin.
    return QStringLiteral("Scryline is signed in there now, so this computer has been signed out. "
                          "Log in again here to move it back. ")
        + reassurance(origin);
}
QString evictedButton() { return QStringLiteral("Log in again"); }

} // namespace AccountOverlayCopy

namespace NotesStatusCopy {
QString eyebrow() { return QStringLiteral("SOLUTION NOT SAVED TO THE NOTES FOLDER"); }
QString accessibilityLabel() { return QStringLiteral("LeetCode solution was not saved to the notes folder"); }
QString dismiss() { return QStringLiteral("Dismiss notes status"); }
} // namespace NotesStatusCopy

} // namespace scryline
