#pragma once

#include <QString>

namespace scryline {

// How a hot-corner dwell time reads wherever it is shown (the Capture pane, the
// popover): one decimal rounded as printf's "%.1f" rounds, a full stop in every
// locale, then "s" ("0.4s", "2.0s"). A time that is not a number reads "0.0s".
QString dwellText(double seconds);

} // namespace scryline
