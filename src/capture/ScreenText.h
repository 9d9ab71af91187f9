#pragma once

#include <QRectF>
#include <QString>

namespace scryline {

// Exact equality of two rectangles. QRectF's own operator== compares fuzzily, which
// would let two different recognised boxes pass as the same one.
inline bool sameRect(const QRectF &a, const QRectF &b)
{
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

// One piece of recognised text. `box` is normalised to the recognised image: origin at
// its top-left corner, x to the right, y downwards, 1.0 = the full width or height.
struct TextFragment {
    QString text;
    double confidence = 0; // 0 … 1
    QRectF box;
    // A window's title in the window manager's words, standing where its bar showed
    // text: a line of its own, whatever lies beside it.
    bool windowTitle = false;
    // 0 for the page; what was read apart on a window shown over a title bar (a
    // tooltip, a menu) has that window's number, and is laid out apart from the page.
    int layer = 0;

    bool operator==(const TextFragment &other) const
    {
        return text == other.text && confidence == other.confidence && sameRect(box, other.box)
            && windowTitle == other.windowTitle && layer == other.layer;
    }
};

// How good one reading of the screen is.
struct ScreenTextSignals {
    qsizetype charCount = 0;   // grapheme clusters of the finished transcript
    double meanConfidence = 0; // per character over the accepted fragments, 0 … 1
    double textCoverage = 0;   // share of the ink grid under accepted text boxes, 0 … 1
    double nonTextEnergy = 0;  // share of the ink grid outside text with strong contrast, 0 … 1

    bool operator==(const ScreenTextSignals &) const = default;
};

// The text read from one captured display.
struct ScreenText {
    QString text; // reading-order transcript, possibly empty
    bool truncated = false;
    // Named so because `signals` is a Qt keyword macro.
    ScreenTextSignals textSignals;
    qint64 durationMS = 0;

    qsizetype charCount() const { return textSignals.charCount; }
    double meanConfidence() const { return textSignals.meanConfidence; }
    double textCoverage() const { return textSignals.textCoverage; }
    double nonTextEnergy() const { return textSignals.nonTextEnergy; }

    bool operator==(const ScreenText &) const = default;
};

} // namespace scryline
