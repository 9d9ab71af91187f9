#pragma once

#include "analysis/AppHostMode.h"
#include "analysis/AppModel.h"
#include "base/Clock.h"

#include <QUrl>

#include <memory>
#include <optional>

namespace scryline {

class SingleInstanceService;
class WindowLeaving;

// The one place that names the Linux layers: builds the application's model with
// the production services. A test host keeps its settings in the testing suite.
// `serviceBaseURL` replaces the build-time service address (an end-to-end host's
// development service); absent: the build-time address. `idleTime` replaces how
// long the capture path stays ready without use (a benchmark's shortened idle time);
// absent: the recognition engines' idle time. The settings window leaves the screen
// through `windowLeaving`.
std::unique_ptr<AppModel> makeAppModel(const AppHostMode &mode, SingleInstanceService &instance,
    std::shared_ptr<WindowLeaving> windowLeaving, const std::optional<QUrl> &serviceBaseURL = std::nullopt, std::optional<Duration> idleTime = std::nullopt);

// How the application's windows leave the screen: one for all of them, made once.
std::shared_ptr<WindowLeaving> makeWindowLeaving();

// Ends the application's event loop at once, whatever its windows are doing: what the
// model calls to quit.
void quitApplicationNow();

// Test hosts sign in with fixture accounts and placeholder tokens, which must never
// travel to a real service: they run only against a service on this computer.
bool allowsTestHost(const std::optional<QUrl> &serviceBaseURL);

} // namespace scryline
