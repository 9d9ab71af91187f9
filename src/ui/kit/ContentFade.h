#pragma once

class QWidget;

namespace scryline {

// Fades `widget` in from transparent over `duration` seconds (shorter under Reduce
// Motion), then drops the effect so that it paints plainly again. For content that
// has just been shown: a panel that opens, a card that takes another's place.
void fadeInContent(QWidget *widget, double duration);

} // namespace scryline
