#pragma once

#include "base/Clock.h"

#include <QByteArray>
#include <QImage>
#include <QJsonObject>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

namespace scryline {

// A display, named by its RandR output ID.
using DisplayID = quint32;

// How ready Scryline is, as the settings window, the popover and the readiness pill
// show it.
enum class ReadinessState { checking, ready, needsPermission, needsService, invalidSettings };

// "ready" for ready, "needs attention" for every other state.
QString label(ReadinessState state);

// The colour family of a readiness pill.
enum class ReadinessPillMood { ready, paused, attention };

// Paused or ready when the state is ready, attention for every other state.
ReadinessPillMood readinessPillMood(ReadinessState state, bool isPaused);

// The phase of the current run.
enum class AnalysisState { idle, capturing, analyzing, showingResult };

// A window's title bar as the window manager drew it on a captured frame: the
// window's own title, and the parts of the bar that no other window covered,
// normalised to the frame (origin top-left, y downwards, 1.0 = its full width or
// height).
struct WindowTitleBar {
    QString title;
    std::vector<QRectF> visibleParts;
    // False when the window has a name that could not be decoded: what is read in
    // its bar then stands as read, since no title can take its place.
    bool titleReadable = true;
    // Not a bar but a window that the window manager does not list (a menu, a tooltip,
    // a notification, an overlay as large as a page), wherever it shows, with the parts
    // of it that show. It is read apart from the page as a bar is, and its words are
    // laid out as they would be on a page alone.
    bool popup = false;
    // A popup's see-through margin (a toolkit's shadow under a compositor): the box it
    // draws inside it and the parts of the margin that show, through which the page
    // shows, darkened by the shadow. Empty when it names none.
    QRectF box;
    std::vector<QRectF> throughMargin;
    // A bar's window: the parts of its frame (bar, page and sides) that no higher
    // window covers, popups aside; empty when the window manager's record did not say.
    // A window whose bar does not show on the frame (higher windows hide it wholly)
    // has these and no `visibleParts`.
    std::vector<QRectF> windowParts;
    // The bar runs on past the frame's edge (onto another monitor): where its letters
    // stand, the frame may show none of them.
    bool runsPastFrame = false;
    // Something higher (a window, a popup) hides the bar somewhere down more than half
    // its height: all its letters may stand there, and what shows of the bar may hold
    // only its icon or its buttons.
    bool hiddenInPart = false;
    // A bar's window: its whole frame and the window's own area inside it, wherever
    // they lie (past the captured frame's edge too); empty when the window manager's
    // record did not say. Between the two lies what the window manager draws round
    // the window: the bar, the border, a handle along the foot.
    QRectF frame;
    QRectF client;

    bool operator==(const WindowTitleBar &) const = default;
};

// One captured display.
struct CapturedScreen {
    // The frame in device pixels.
    QImage image;
    // Device pixels per point of the captured display.
    double pointPixelScale = 1.0;
    // The area the frame covers, in points, in the display's own coordinates
    // (origin top-left, y downwards): the chrome crop when one was applied.
    QRectF contentRect;
    DisplayID displayID = 0;
    // The title bars the window manager drew on the frame, bottom window first.
    std::vector<WindowTitleBar> titleBars;
};

// The request's copy of the timings, capped.
struct ClientMetrics {
    qint64 captureMS = 0;
    qint64 ocrMS = 0;
    qint64 encodeMS = 0;
    qint64 clientMS = 0;
    std::optional<qint64> imagePixelWidth;
    std::optional<qint64> imagePixelHeight;

    bool operator==(const ClientMetrics &) const = default;

    // "capture_ms", "ocr_ms", "encode_ms", "client_ms" always; the pixel sizes
    // only when present.
    QJsonObject toJson() const;
};

// The measurements of one run, in whole milliseconds and pixels.
struct AnalysisTimings {
    static constexpr qint64 timingLimit = 60000;
    static constexpr qint64 pixelLimit = 20000;

    qint64 captureMS = 0;
    qint64 ocrMS = 0;
    qint64 encodeMS = 0;
    qint64 clientMS = 0;
    qint64 imagePixelWidth = 0;
    qint64 imagePixelHeight = 0;
    // A text-first run had to send the image instead.
    bool ocrFallback = false;

    bool operator==(const AnalysisTimings &) const = default;

    // Times clamped to [0, timingLimit]; a pixel size that is 0 or negative is
    // absent, any other is capped at pixelLimit.
    ClientMetrics clientMetrics() const;

    // Whole milliseconds of a monotonic duration, rounded down; never negative.
    static qint64 milliseconds(Duration duration);
    // min(upperBound, max(0, value)).
    static qint64 clamp(qint64 value, qint64 upperBound);
};

// What an analysis run hands to the analysis client.
struct AnalysisPayload {
    // The encoded JPEG, when the input mode sends the image.
    std::optional<QByteArray> jpeg;
    // The recognised transcript, when the input mode sends text.
    std::optional<QString> screenText;
    std::optional<AnalysisTimings> timings;
};

} // namespace scryline
