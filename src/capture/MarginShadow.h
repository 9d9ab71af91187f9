#pragma once

#include "model/AnalysisRecords.h"

#include <QImage>

#include <vector>

namespace scryline {

// Under a compositor, toolkits draw a menu's or a tooltip's shadow in a see-through
// margin around it, and the compositor draws one of its own round every window,
// whatever the window names (picom's by default: 15 to 20 pixels out, taking half the
// light next to the window): what lies below shows through, darkened most next to the
// popup and less and less further out. Read so, a line of the page half under the
// shadow stands on two grounds, and the shadow's steepest part, next to the popup, is
// an edge the line finder takes for ink: words there are misread, rows are joined,
// and the box, painted over in the ground round it, becomes a grey block on a
// gradient.
//
// Evens out the shadows round the popups of `titleBars` on `page` (the recognition
// copy, Format_Grayscale8; any other is left as it is): each pixel of what shows
// through a popup's margin, and of what lies as far out round the window as a
// compositor's shadow reaches (but another popup), is lightened by as much as a
// shadow darkened it there. A shadow darkens in proportion to the light below it and
// by the distance from the popup's box alone, so its strength at each distance is
// measured, side by side, as the ratio between the levels one pixel apart along the
// way out, over the whole side; text and the edges of what lies below break that
// ratio at a few places only, and an edge that runs along a side is no steeper on the
// other sides, unless it runs along the box alone: a sharp shadow that falls lies as
// an even band along the side it falls to, with a step steeper there than on any
// other side, and ends with the box, where an edge of what lies below runs on. Where
// no shadow lies, that ratio is 1: nothing changes. A shadow that
// falls (downwards, or sideways as picom's does) is stronger on the side it falls to
// than on the side across, and lies round the box it falls from, shifted by half
// that difference: beside the box's ends, and round its corners, as far from that
// box as it lies there.
void evenOutMarginShadows(QImage &page, const std::vector<WindowTitleBar> &titleBars);

} // namespace scryline
