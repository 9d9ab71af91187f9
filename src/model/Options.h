#pragma once

#include "base/EnumRaw.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

namespace scryline {

// The closed vocabularies of the settings and of the analysis service's answers.
// Each enum's raw value (rawValue / enumFromRaw) is its stored and wire text; the
// order of the raw-value table is the order of allCases(), which the settings panes
// show. A view's identity for a case is its raw value.

// The kind of analysis the service is asked for.
enum class Preset { mcq, summary, custom, leetCode };
// The kind of answer the service returns; it picks the layout of the result overlay.
enum class ResultKind { choice, answers, text, leetCode };
// How the service vouches for a LeetCode answer.
enum class LeetCodeAnswerStatus { memoryValidated, liveUnvalidated };
// Whether a run prefers recognised text or always sends the image.
enum class AnalysisMode { hyperPrivate, hyperAccurate };
// Which trigger is armed.
enum class ActivationMode { corner, hotkey };
// Where a result goes.
enum class DeliveryMode { screen, clipboard, both };
// Anchor of the result overlays on a 3 × 3 grid of the display, row-major.
enum class OverlayPosition {
    topLeft,
    topCenter,
    topRight,
    middleLeft,
    middleCenter,
    middleRight,
    bottomLeft,
    bottomCenter,
    bottomRight,
};
// The fill behind overlay text.
enum class OverlayBackgroundStyle { graphite, slate, blue, light, none };
// The colour of overlay text.
enum class OverlayTextColor { white, black, mint, amber };
// The size of overlay body text.
enum class OverlayTextSize { small, medium, large };
// The hot corner.
enum class ScreenCorner { topLeft, topRight, bottomLeft, bottomRight };

} // namespace scryline

SCRYLINE_ENUM_RAW_VALUES(scryline::Preset, {scryline::Preset::mcq, "mcq"}, {scryline::Preset::summary, "summary"},
    {scryline::Preset::custom, "custom"}, {scryline::Preset::leetCode, "leetcode"})
SCRYLINE_ENUM_RAW_VALUES(scryline::ResultKind, {scryline::ResultKind::choice, "choice"},
    {scryline::ResultKind::answers, "answers"}, {scryline::ResultKind::text, "text"},
    {scryline::ResultKind::leetCode, "leetcode"})
SCRYLINE_ENUM_RAW_VALUES(scryline::LeetCodeAnswerStatus,
    {scryline::LeetCodeAnswerStatus::memoryValidated, "memory_validated"},
    {scryline::LeetCodeAnswerStatus::liveUnvalidated, "live_unvalidated"})
SCRYLINE_ENUM_RAW_VALUES(scryline::AnalysisMode, {scryline::AnalysisMode::hyperPrivate, "hyperPrivate"},
    {scryline::AnalysisMode::hyperAccurate, "hyperAccurate"})
SCRYLINE_ENUM_RAW_VALUES(scryline::ActivationMode, {scryline::ActivationMode::corner, "corner"},
    {scryline::ActivationMode::hotkey, "hotkey"})
SCRYLINE_ENUM_RAW_VALUES(scryline::DeliveryMode, {scryline::DeliveryMode::screen, "screen"},
    {scryline::DeliveryMode::clipboard, "clipboard"}, {scryline::DeliveryMode::both, "both"})
SCRYLINE_ENUM_RAW_VALUES(scryline::OverlayPosition, {scryline::OverlayPosition::topLeft, "topLeft"},
    {scryline::OverlayPosition::topCenter, "topCenter"}, {scryline::OverlayPosition::topRight, "topRight"},
    {scryline::OverlayPosition::middleLeft, "middleLeft"}, {scryline::OverlayPosition::middleCenter, "middleCenter"},
    {scryline::OverlayPosition::middleRight, "middleRight"}, {scryline::OverlayPosition::bottomLeft, "bottomLeft"},
    {scryline::OverlayPosition::bottomCenter, "bottomCenter"},
    {scryline::OverlayPosition::bottomRight, "bottomRight"})
SCRYLINE_ENUM_RAW_VALUES(scryline::OverlayBackgroundStyle,
    {scryline::OverlayBackgroundStyle::graphite, "graphite"}, {scryline::OverlayBackgroundStyle::slate, "slate"},
    {scryline::OverlayBackgroundStyle::blue, "blue"}, {scryline::OverlayBackgroundStyle::light, "light"},
    {scryline::OverlayBackgroundStyle::none, "none"})
SCRYLINE_ENUM_RAW_VALUES(scryline::OverlayTextColor, {scryline::OverlayTextColor::white, "white"},
    {scryline::OverlayTextColor::black, "black"}, {scryline::OverlayTextColor::mint, "mint"},
    {scryline::OverlayTextColor::amber, "amber"})
SCRYLINE_ENUM_RAW_VALUES(scryline::OverlayTextSize, {scryline::OverlayTextSize::small, "small"},
    {scryline::OverlayTextSize::medium, "medium"}, {scryline::OverlayTextSize::large, "large"})
SCRYLINE_ENUM_RAW_VALUES(scryline::ScreenCorner, {scryline::ScreenCorner::topLeft, "topLeft"},
    {scryline::ScreenCorner::topRight, "topRight"}, {scryline::ScreenCorner::bottomLeft, "bottomLeft"},
    {scryline::ScreenCorner::bottomRight, "bottomRight"})

namespace scryline {

// Labels shown to the user.
QString label(Preset preset);
QString label(LeetCodeAnswerStatus status);
QString label(AnalysisMode mode);
QString label(ActivationMode mode);
QString label(DeliveryMode mode);
QString label(OverlayBackgroundStyle style);
QString label(OverlayTextColor color);
QString label(OverlayTextSize size);
QString label(ScreenCorner corner);

ResultKind resultKind(Preset preset);

bool showsOnScreen(DeliveryMode mode);
bool copiesToClipboard(DeliveryMode mode);

// Column (0 left … 2 right) and row (0 top … 2 bottom) of the grid cell.
int horizontalIndex(OverlayPosition position);
int verticalIndex(OverlayPosition position);

namespace OverlayPalette {
// 0xRRGGBB to an opaque sRGB colour; bits above the low 24 are ignored.
QColor color(quint32 hex);
} // namespace OverlayPalette

// Absent for `none`, which draws no fill.
std::optional<quint32> fillHex(OverlayBackgroundStyle style);
std::optional<QColor> fill(OverlayBackgroundStyle style);
// False only for `none`: the overlay panels then draw no fill, border or shadow.
bool drawsPanelChrome(OverlayBackgroundStyle style);

quint32 colorHex(OverlayTextColor color);
QColor color(OverlayTextColor color);

double pointSize(OverlayTextSize size);

// Whether `point` lies in this corner's square of side `size` within `frame`. Both
// are in Qt's global space (origin top-left, y downwards): the top edge is
// frame.top(), the bottom edge frame.bottom(). Every bound is inclusive, and the
// point need not lie inside the frame: a location beyond the frame's edge on the
// corner's side still counts.
bool contains(ScreenCorner corner, QPointF point, const QRectF &frame, double size);

} // namespace scryline
