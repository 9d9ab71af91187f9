/*
 * Checks the pure functions that decide how an overlay looks and what it says: fill and opacity,
 * text size and colour, labels, hints, copy state and account messages. Each test calls a function
 * directly and compares the result with a literal or a small rule restated in the test, so no
 * window is created. The tests share nothing but constant lists and a printer, and can run in any
 * order. Texts are compared exactly, so a change of wording or punctuation in the overlay code has
 * to be made here too.
 */
#include "overlay/OverlaySurfaceStyle.h"
#include "overlay/OverlayTexts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace scryline;

// GoogleTest finds this by argument-dependent lookup, so it sits in the global namespace with
// QString; inside the unnamed namespace below it would not be found. It makes a failed comparison
// print readable text instead of a list of characters.
void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Written out by hand: a new style is not covered by the sweep below until it is added here.
const OverlayBackgroundStyle allStyles[] = {OverlayBackgroundStyle::graphite, OverlayBackgroundStyle::slate,
                                            OverlayBackgroundStyle::blue, OverlayBackgroundStyle::light,
                                            OverlayBackgroundStyle::none};
const ResultKind allKinds[] = {ResultKind::choice, ResultKind::answers, ResultKind::text, ResultKind::leetCode};

} // namespace

// Walks 2 error states × 5 styles × 2 transparency settings × 5 opacities, 100 combinations. The
// branches show the precedence: an error overrides the style, and the style "none" overrides the
// opacity.
TEST(OverlaySurfaceStyle, ResolvesEveryStyleErrorTransparencyAndOpacity)
{
    // The values -5 and 150 lie outside the percentage range and exercise the clamping at each
    // end.
    const double opacities[] = {-5, 0, 37, 100, 150};
    for (const bool isError : {false, true}) {
        for (const OverlayBackgroundStyle style : allStyles) {
            for (const bool reduceTransparency : {false, true}) {
                for (const double opacity : opacities) {
                    SCOPED_TRACE(testing::Message() << "error=" << isError << " style=" << rawValue(style).toStdString()
                                                    << " reduce=" << reduceTransparency << " opacity=" << opacity);
                    const OverlaySurfaceStyle resolved =
                        OverlaySurfaceStyle::resolve(style, isError, opacity, reduceTransparency);
                    if (isError) {
                        EXPECT_EQ(resolved.fillHex, std::optional<quint32>(0x520F0A));
                        // The error panel ignores the requested percentage; only reduced
                        // transparency changes its opacity, from 0.96 to 1.
                        EXPECT_DOUBLE_EQ(resolved.opacity, reduceTransparency ? 1.0 : 0.96);
                    } else if (style == OverlayBackgroundStyle::none) {
                        // With no background there is normally no fill at all, but reduced
                        // transparency substitutes a solid one. The opacity stays 1 in both cases,
                        // whatever percentage was asked for.
                        EXPECT_EQ(resolved.fillHex,
                                  reduceTransparency ? std::optional<quint32>(0x1C1D1F) : std::nullopt);
                        EXPECT_DOUBLE_EQ(resolved.opacity, 1.0);
                    } else {
                        // This only shows that resolve passes the style's own fill through; the
                        // literal values for blue and slate are pinned in the next test.
                        EXPECT_EQ(resolved.fillHex, fillHex(style));
                        // A percentage becomes a fraction and is then clamped: 37 gives 0.37, -5
                        // gives 0 and 150 gives 1. The formula would hand NaN straight back, so
                        // that input is checked separately below.
                        const double expected = reduceTransparency ? 1.0 : std::clamp(opacity / 100.0, 0.0, 1.0);
                        EXPECT_DOUBLE_EQ(resolved.opacity, expected);
                    }
                }
            }
        }
    }
}

TEST(OverlaySurfaceStyle, SpotValuesEqualityAndColour)
{
    const auto blue = [](double opacity) {
        return OverlaySurfaceStyle::resolve(OverlayBackgroundStyle::blue, false, opacity, false);
    };
    EXPECT_DOUBLE_EQ(blue(0).opacity, 0.0);
    EXPECT_DOUBLE_EQ(blue(37).opacity, 0.37);
    EXPECT_DOUBLE_EQ(blue(250).opacity, 1.0);
    // A percentage that is not a number must not reach the painter as NaN.
    EXPECT_DOUBLE_EQ(blue(std::numeric_limits<double>::quiet_NaN()).opacity, 0.0);

    EXPECT_EQ(blue(50), (OverlaySurfaceStyle{0x2F6FDB, 0.5}));
    // No fill and a black fill are different surfaces, so an empty optional must not compare equal
    // to zero.
    EXPECT_NE((OverlaySurfaceStyle{std::nullopt, 1.0}), (OverlaySurfaceStyle{0x000000, 1.0}));
    EXPECT_EQ((OverlaySurfaceStyle{std::nullopt, 1.0}), (OverlaySurfaceStyle{std::nullopt, 1.0}));

    EXPECT_EQ(OverlaySurfaceStyle{}.color(), std::nullopt);
    const std::optional<QColor> error = OverlaySurfaceStyle{OverlaySurfaceStyle::errorFillHex, 0.2}.color();
    // Stops the test here when there is no colour, because the next lines dereference the
    // optional.
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, QColor(0x52, 0x0F, 0x0A));
    EXPECT_EQ(error->alpha(), 255) << "the opacity is applied by the surface, not the colour";

    AppSettings settings;
    settings.overlayBackground = OverlayBackgroundStyle::slate;
    settings.backgroundOpacity = 40;
    // The overload taking settings must read both style and percentage from them: slate at 40
    // gives slate's fill at 0.4.
    EXPECT_EQ(OverlaySurfaceStyle::resolve(settings, false, false), (OverlaySurfaceStyle{0x9A9EA3, 0.4}));
}

TEST(OverlayMetrics, AnswerSizeAndForeground)
{
    EXPECT_DOUBLE_EQ(answerPointSize(OverlayTextSize::small), 15);
    EXPECT_DOUBLE_EQ(answerPointSize(OverlayTextSize::medium), 18);
    EXPECT_DOUBLE_EQ(answerPointSize(OverlayTextSize::large), 22);

    AppSettings settings;
    settings.overlayTextColor = OverlayTextColor::amber;
    // QColor equality includes alpha, so this also requires the text colour to be fully opaque.
    EXPECT_EQ(overlayForeground(settings), QColor(0xF5, 0xC4, 0x69));
}

TEST(ResultOverlayCopy, RemainingLabels)
{
    struct Case {
        std::optional<int> seconds;
        QString label;
        QString spoken;
    };
    // Below 60 the label counts seconds, with negatives shown as 0; from 60 on it is minutes and
    // zero-padded seconds, so 125 gives 2:05. Minutes never roll over into hours: 12345 is 205 ×
    // 60 + 45, hence 205:45. The spoken form drops the leftover seconds, so 119 is still about 1
    // minute, and uses the singular for 1.
    const Case cases[] = {
        {std::nullopt, "Until dismissed", "Stays until you dismiss it"},
        {-5, "0s", "Dismisses in 0 seconds"},
        {0, "0s", "Dismisses in 0 seconds"},
        {1, "1s", "Dismisses in 1 second"},
        {2, "2s", "Dismisses in 2 seconds"},
        {59, "59s", "Dismisses in 59 seconds"},
        {60, "1:00", "Dismisses in about 1 minute"},
        {61, "1:01", "Dismisses in about 1 minute"},
        {119, "1:59", "Dismisses in about 1 minute"},
        {120, "2:00", "Dismisses in about 2 minutes"},
        {125, "2:05", "Dismisses in about 2 minutes"},
        {3599, "59:59", "Dismisses in about 59 minutes"},
        {3600, "60:00", "Dismisses in about 60 minutes"},
        {12345, "205:45", "Dismisses in about 205 minutes"},
    };
    for (const Case &c : cases) {
        // -999 marks the row without a time limit in failure output; no row uses it as a real
        // value.
        SCOPED_TRACE(c.seconds ? *c.seconds : -999);
        EXPECT_EQ(ResultOverlayCopy::remainingLabel(c.seconds), c.label);
        EXPECT_EQ(ResultOverlayCopy::remainingAccessibilityLabel(c.seconds), c.spoken);
    }
}

TEST(ResultOverlayCopy, TitlesAndSpokenTitles)
{
    struct Case {
        ResultKind kind;
        QString title;
        QString spoken;
    };
    // The spoken title cannot be derived by lowercasing the shown one, as "LeetCode" keeps its
    // inner capital.
    const Case cases[] = {
        {ResultKind::choice, "ANSWER", "Answer"},
        {ResultKind::answers, "ANSWERS", "Answers"},
        {ResultKind::text, "SCREEN SUMMARY", "Screen summary"},
        {ResultKind::leetCode, "LEETCODE", "LeetCode"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(rawValue(c.kind).toStdString());
        EXPECT_EQ(ResultOverlayCopy::title(c.kind, false), c.title);
        EXPECT_EQ(ResultOverlayCopy::spokenTitle(c.kind, false), c.spoken);
        // An error replaces the title of every kind, so the kind has no effect here.
        EXPECT_EQ(ResultOverlayCopy::title(c.kind, true), "SCRYLINE ERROR");
        EXPECT_EQ(ResultOverlayCopy::spokenTitle(c.kind, true), "Scryline error");
    }
    EXPECT_EQ(ResultOverlayCopy::error(), "SCRYLINE ERROR");
}

TEST(ResultOverlayCopy, DismissalAndAccessibilityHints)
{
    for (const ResultKind kind : allKinds) {
        for (const bool escape : {false, true}) {
            SCOPED_TRACE(testing::Message() << rawValue(kind).toStdString() << " escape=" << escape);
            const bool leetCode = kind == ResultKind::leetCode;
            const QString expected = leetCode ? (escape ? "Esc or the close button" : "Use the close button")
                                              : (escape ? "Esc or click to dismiss" : "Click to dismiss");
            EXPECT_EQ(ResultOverlayCopy::dismissalHint(kind, false, escape), expected);
            // For an error the hint is the same for every kind and does not depend on the escape
            // flag.
            EXPECT_EQ(ResultOverlayCopy::dismissalHint(kind, true, escape), "Esc or click to dismiss");
            const QString hint = ResultOverlayCopy::accessibilityHint(kind, escape);
            if (!leetCode)
                EXPECT_EQ(hint, QString());
            else if (escape)
                EXPECT_EQ(hint, "Scrollable and selectable. Press Escape, or use the close button, to close.");
            else
                EXPECT_EQ(hint, "Scrollable and selectable. Use the close button to close.");
        }
    }
}

TEST(ResultOverlayCopy, FixedTexts)
{
    EXPECT_EQ(ResultOverlayCopy::copy(), "Copy");
    EXPECT_EQ(ResultOverlayCopy::copied(), "Copied");
    EXPECT_EQ(ResultOverlayCopy::copiedToClipboard(), "Copied to clipboard");
    // The escape is stored in a narrow literal, so this relies on the compiler encoding such
    // literals as UTF-8.
    EXPECT_EQ(WorkingOverlayCopy::normal(), QString::fromUtf8("Processing\u2026"));
    EXPECT_EQ(WorkingOverlayCopy::slow(), QString::fromUtf8("Still thinking \u2014 this one is taking a while."));
}

TEST(ResultCopyState, OnlyAnUncopiedAnswerOrAnErrorOffersCopy)
{
    struct Case {
        DeliveryMode mode;
        bool isError;
        ResultCopyState expected;
    };
    // Without an error the mode decides: both modes that include the clipboard count as already
    // copied. With an error the mode no longer matters.
    const Case cases[] = {
        {DeliveryMode::both, false, ResultCopyState::alreadyCopied},
        {DeliveryMode::clipboard, false, ResultCopyState::alreadyCopied},
        {DeliveryMode::screen, false, ResultCopyState::offersCopy},
        {DeliveryMode::both, true, ResultCopyState::offersCopy},
        {DeliveryMode::clipboard, true, ResultCopyState::offersCopy},
        {DeliveryMode::screen, true, ResultCopyState::offersCopy},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << rawValue(c.mode).toStdString() << " error=" << c.isError);
        EXPECT_EQ(resolveCopyState(c.mode, c.isError), c.expected);
    }
}

TEST(AccountOverlayCopy, BodiesFollowTheOrigin)
{
    EXPECT_EQ(AccountOverlayCopy::signInBody(DeviceEvictedOrigin::beforeCapture), "Nothing was captured or sent.");
    // After an upload the screen did leave the computer: the card must not deny it.
    EXPECT_EQ(AccountOverlayCopy::signInBody(DeviceEvictedOrigin::afterUpload),
              "The screenshot was not analysed and was not stored.");

    // The trailing space separates this shared paragraph from the sentence that depends on the
    // origin.
    const QString paragraph = "Scryline is signed in there now, so this computer has been signed out. "
                              "Log in again here to move it back. ";
    // Before a capture this ending is shorter than the sign-in text, which also says nothing was
    // sent; after an upload the two cards use the same sentence.
    EXPECT_EQ(AccountOverlayCopy::evictedBody(DeviceEvictedOrigin::beforeCapture), paragraph + "Nothing was captured.");
    EXPECT_EQ(AccountOverlayCopy::evictedBody(DeviceEvictedOrigin::afterUpload),
              paragraph + "The screenshot was not analysed and was not stored.");
    EXPECT_EQ(AccountOverlayCopy::evictedTitle(), "You signed in on another computer.");
}
