#pragma once

#include "model/AnalysisRecords.h"

#include <QImage>

#include <vector>

namespace scryline {

// Under a compositor, toolkits draw a menu's or a tooltip's shadow in a see-through
// margin around it: what lies below shows through, darkened most next to the popup
// and less and less further out. Read so, a line of the page half under the shadow
// stands on two grounds, and the shadow's steepest part, next to the popup, is an edge
// the line finder takes for ink: words there are misread, and rows are joined.
//
// Evens out the shadows of the popups of `titleBars` that name such a margin on
// `page` (the recognition copy, Format_Grayscale8; any other is left as it is): each
// pixel of what shows through a margin is lightened by as much as the shadow darkened
// it there. A shadow darkens in proportion to the light below it and by the distance
// from the popup's box alone, so its strength at each distance is measured, side by
// side, as the ratio between the levels one pixel apart along the way out, over the
// whole side; text and the edges of what lies below break that ratio at a few places
// only, and an edge that runs along a side is no steeper on the other sides. A
// shadow that falls (downwards, or sideways) is stronger on the side it falls to than
// on the side across, and lies round the box it falls from, shifted by half that
// difference: beside the box's ends, and round its corners, as far from that box as
// it lies there.
void evenOutMarginShadows(QImage &page, const std::vector<WindowTitleBar> &titleBars);

} // namespace scryline
