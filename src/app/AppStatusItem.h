#pragma once

#include "app/AppDelegate.h"

#include <memory>

namespace scryline {

class ScrylineStatusBarProviding;

// The model's tray item as the delegate owns it: the status item controller on
// `statusBar` (the desktop's tray when absent).
std::unique_ptr<StatusItemControlling> makeTrayStatusItem(
    AppModel &model, std::shared_ptr<ScrylineStatusBarProviding> statusBar = {}, Clock &clock = Clock::system());

} // namespace scryline
