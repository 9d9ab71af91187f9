#pragma once

#include "capture/ScreenText.h"
#include "model/AnalysisRecords.h"

#include <QImage>
#include <QRect>

#include <vector>

namespace scryline {

// The window manager's title bars are read apart from the page they sit on. Read
// together, the recogniser takes a bar's title and the row right under it (a menu
// bar, bordered buttons, a tab strip) for one line, and whatever replaces the bar's
// words would take the row with it. So the bars' visible parts are painted over on
// the page before it is read, and read on their own, each on a ground of its own,
// one under the other. A window shown apart from the page (a menu, a tooltip, a
// notification), over a bar or anywhere else, is read apart the same way, on a grey
// ground whatever it stands on: on the page, a menu's items would join the page's
// lines on their rows, and a light menu close above a dark or a white ground would
// lose its last lines.
struct TitleBarStrips {
    // One bar's visible parts: where they lie on the page, and where in `image`.
    struct Strip {
        QRect onPage;   // the bounding box of the bar's visible parts, page pixels
        QPoint inImage; // where onPage's top-left corner lies in `image`
        QRect segment;  // the rows of `image` that are the strip's, with its ground around it
        int layer = 0;  // the layer of what is read on it: 0 for a bar, a number of its own for a popup
        std::vector<QRect> parts; // the visible parts, page pixels
    };

    // Grey; null when no bar shows on the page.
    QImage image;
    std::vector<Strip> strips;
    QSize pageSize;
    // A popup whose top stands inside a bar, over its title, leaves the upper parts of
    // the title's letters showing above it: the recogniser reads them as nothing, or
    // too unsure to keep, and a bar where nothing is read gives no title. For each bar
    // whose letters show so, cut through by a popup's top with enough of them above it
    // to be read, its title in the window manager's words (as a window's title,
    // confident, on the page's layer) over the letters that show, normalised to the
    // page; for the bars cut() was given. Letters cut so close to their tops that
    // only their tips show give none, nor does a bar with no title or one whose name
    // could not be decoded.
    std::vector<TextFragment> cutTitles;

    // Cuts the visible parts of the bars of `titleBars` out of `page` (the
    // recognition copy, Format_Grayscale8; any other gives no strips); with `popups`,
    // those of the popups among them instead. The two are read apart: a pale tooltip
    // beside a dark bar in one image would move the threshold the bar's faint title
    // is read with.
    static TitleBarStrips cut(const QImage &page, const std::vector<WindowTitleBar> &titleBars, bool popups = false);

    // Paints the visible parts of `titleBars` on `page` (grey) in the colour of what
    // lies right under each, so that nothing of a bar is read with the page and no
    // edge is left where the bar met the row below; then, of each bar's window whose
    // frame and own area the record tells, what of the frame shows beside and below
    // the window's own area in the colour of the window's pixels nearest to it, so
    // that no edge of a frame is read as a stroke of the rows beside it; popups last,
    // each in the colour most of what lies around it has once the frames are painted.
    static void paintOver(QImage &page, const std::vector<WindowTitleBar> &titleBars);

    // The fragments read in `image`, placed where their bars lie on the page and
    // normalised to it, each with its strip's layer; each keeps only what of it lies
    // over its bar's visible parts, and one that lies outside every strip or over
    // none of them (read where the bar runs on under a popup) is dropped.
    std::vector<TextFragment> onPage(const std::vector<TextFragment> &read) const;

    // A bar part, normalised to the page, as the page's pixels it touches.
    static QRect pixelsOf(const QRectF &part, QSize pageSize);
};

} // namespace scryline
