/*
 * Maps each option enum to what the interface needs: label, result kind, grid cell, colour, text
 * size or corner test. The functions are pure and keep no state, so they can be called in any
 * order. Most switch over the enumerators without a default case, which lets the compiler warn
 * when a new one is not handled. Colours pass from a 24-bit hex number through
 * OverlayPalette::color() to a QColor.
 */
#include "model/Options.h"

namespace scryline {

namespace {

// The raw value with its first letter upper-cased ("graphite" → "Graphite").
template <typename E>
QString capitalised(E value)
{
    QString text = rawValue(value);
    // Indexing the first character of an empty string would be out of range.
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

} // namespace

// Besides being shown, this label is the prompt text that AppSettings::clipboardValue() copies for
// a preset other than custom.
QString label(Preset preset)
{
    switch (preset) {
    case Preset::mcq:
        return QStringLiteral("Multiple Choice");
    case Preset::summary:
        return QStringLiteral("Screen Summary");
    case Preset::custom:
        return QStringLiteral("Custom Prompt");
    case Preset::leetCode:
        return QStringLiteral("LeetCode");
    }
    // Reached only if the enum holds a value outside its enumerators, which is undefined behaviour
    // in a release build. Convert stored text through the raw-value table, not by casting an
    // integer. The return after it merely gives the function a value on every path. The other
    // switches here end the same way.
    Q_UNREACHABLE();
    return {};
}

QString label(LeetCodeAnswerStatus status)
{
    switch (status) {
    case LeetCodeAnswerStatus::memoryValidated:
        return QStringLiteral("Locally checked");
    case LeetCodeAnswerStatus::liveUnvalidated:
        return QStringLiteral("Live / Unvalidated");
    }
    Q_UNREACHABLE();
    return {};
}

QString label(AnalysisMode mode)
{
    switch (mode) {
    case AnalysisMode::hyperPrivate:
        return QStringLiteral("Hyper Private");
    case AnalysisMode::hyperAccurate:
        return QStringLiteral("Hyper Accurate");
    }
    Q_UNREACHABLE();
    return {};
}

QString label(ActivationMode mode)
{
    switch (mode) {
    case ActivationMode::corner:
        return QStringLiteral("Hot Corner");
    case ActivationMode::hotkey:
        return QStringLiteral("Keyboard Shortcut");
    }
    Q_UNREACHABLE();
    return {};
}

QString label(DeliveryMode mode)
{
    switch (mode) {
    case DeliveryMode::screen:
        return QStringLiteral("Show on screen");
    case DeliveryMode::clipboard:
        return QStringLiteral("Copy to clipboard");
    case DeliveryMode::both:
        return QStringLiteral("Both");
    }
    Q_UNREACHABLE();
    return {};
}

// Two styles have labels that differ from their raw values, "Paper" for light and "No background"
// for none. The rest derive theirs, so renaming such a raw value also changes the visible label.
QString label(OverlayBackgroundStyle style)
{
    switch (style) {
    case OverlayBackgroundStyle::light:
        return QStringLiteral("Paper");
    case OverlayBackgroundStyle::none:
        return QStringLiteral("No background");
    case OverlayBackgroundStyle::graphite:
    case OverlayBackgroundStyle::slate:
    case OverlayBackgroundStyle::blue:
        return capitalised(style);
    }
    Q_UNREACHABLE();
    return {};
}

// With no switch here, a new colour gets its label from its raw value: "mint" becomes "Mint".
QString label(OverlayTextColor color)
{
    return capitalised(color);
}

QString label(OverlayTextSize size)
{
    return capitalised(size);
}

QString label(ScreenCorner corner)
{
    switch (corner) {
    case ScreenCorner::topLeft:
        return QStringLiteral("Top Left");
    case ScreenCorner::topRight:
        return QStringLiteral("Top Right");
    case ScreenCorner::bottomLeft:
        return QStringLiteral("Bottom Left");
    case ScreenCorner::bottomRight:
        return QStringLiteral("Bottom Right");
    }
    Q_UNREACHABLE();
    return {};
}

// Summary and custom share the plain text layout. No preset maps to ResultKind::answers.
ResultKind resultKind(Preset preset)
{
    switch (preset) {
    case Preset::mcq:
        return ResultKind::choice;
    case Preset::summary:
    case Preset::custom:
        return ResultKind::text;
    case Preset::leetCode:
        return ResultKind::leetCode;
    }
    Q_UNREACHABLE();
    return ResultKind::text;
}

// Tests for the one mode that excludes the screen, so `both` counts here and in
// copiesToClipboard(). A new delivery mode would count as true in both until these tests are
// revised.
bool showsOnScreen(DeliveryMode mode)
{
    return mode != DeliveryMode::clipboard;
}

bool copiesToClipboard(DeliveryMode mode)
{
    return mode != DeliveryMode::screen;
}

// Relies on the enumerators being declared row by row, three to a row, starting at 0. middleRight
// is 5, so its column is 5 % 3 = 2 and its row is 5 / 3 = 1. Reordering the enum would move the
// overlays.
int horizontalIndex(OverlayPosition position)
{
    return int(position) % 3;
}

int verticalIndex(OverlayPosition position)
{
    return int(position) / 3;
}

// Each byte is shifted down, masked and divided by 255. For 0x2F6FDB the parts are 47, 111 and
// 219, or about 0.18, 0.44 and 0.86.
QColor OverlayPalette::color(quint32 hex)
{
    return QColor::fromRgbF(float(((hex >> 16) & 0xFF) / 255.0), float(((hex >> 8) & 0xFF) / 255.0),
        float((hex & 0xFF) / 255.0), 1.0f);
}

std::optional<quint32> fillHex(OverlayBackgroundStyle style)
{
    switch (style) {
    case OverlayBackgroundStyle::graphite:
        return 0x1C1D1F;
    case OverlayBackgroundStyle::slate:
        return 0x9A9EA3;
    case OverlayBackgroundStyle::blue:
        return 0x2F6FDB;
    case OverlayBackgroundStyle::light:
        return 0xF2F2F4;
    case OverlayBackgroundStyle::none:
        return std::nullopt;
    }
    Q_UNREACHABLE();
    return std::nullopt;
}

// Passes on the absent value for `none`, so a caller must test the result before painting.
std::optional<QColor> fill(OverlayBackgroundStyle style)
{
    if (const auto hex = fillHex(style))
        return OverlayPalette::color(*hex);
    return std::nullopt;
}

// Has to agree with fillHex(): the style without chrome is the one without a fill.
bool drawsPanelChrome(OverlayBackgroundStyle style)
{
    return style != OverlayBackgroundStyle::none;
}

// Unlike fillHex() this needs no optional, as every text colour has a value.
quint32 colorHex(OverlayTextColor color)
{
    switch (color) {
    case OverlayTextColor::white:
        return 0xFFFFFF;
    case OverlayTextColor::black:
        return 0x111111;
    case OverlayTextColor::mint:
        return 0x8FF0C2;
    case OverlayTextColor::amber:
        return 0xF5C469;
    }
    Q_UNREACHABLE();
    return 0;
}

QColor color(OverlayTextColor textColor)
{
    return OverlayPalette::color(colorHex(textColor));
}

double pointSize(OverlayTextSize size)
{
    switch (size) {
    case OverlayTextSize::small:
        return 11.0;
    case OverlayTextSize::medium:
        return 12.5;
    case OverlayTextSize::large:
        return 15.0;
    }
    Q_UNREACHABLE();
    return 12.5;
}

// With a frame from (0, 0) to (1920, 1080) and size 6, bottomRight needs x >= 1914 and y >= 1074,
// so (1914, 1074) counts and (1913, 1080) does not. QRectF::right() and bottom() are the true
// edges, left + width and top + height, without the one-pixel offset of QRect.
bool contains(ScreenCorner corner, QPointF point, const QRectF &frame, double size)
{
    const bool nearLeft = point.x() <= frame.left() + size;
    const bool nearRight = frame.right() - size <= point.x();
    const bool nearTop = point.y() <= frame.top() + size;
    const bool nearBottom = frame.bottom() - size <= point.y();
    switch (corner) {
    case ScreenCorner::topLeft:
        return nearLeft && nearTop;
    case ScreenCorner::topRight:
        return nearRight && nearTop;
    case ScreenCorner::bottomLeft:
        return nearLeft && nearBottom;
    case ScreenCorner::bottomRight:
        return nearRight && nearBottom;
    }
    Q_UNREACHABLE();
    return false;
}

} // namespace scryline
