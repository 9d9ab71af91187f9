#include "analysis/AppModel.h"

namespace scryline {

// The overlay coordinator's part of the model's operations.

void AppModel::clearAllOverlays() {}

void AppModel::invalidateOverlays() {}

void AppModel::showDiagnosticsPassed(DisplayID displayID)
{
    Q_UNUSED(displayID);
}

} // namespace scryline
