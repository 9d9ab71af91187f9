#pragma once

#include "app/AppDelegate.h"

#include <memory>

namespace scryline {

class ScrylineStatusBarProviding;
class WindowLeaving;

// The model's tray item as the delegate owns it: the status item controller on
// `statusBar` (the desktop's tray when absent). Its context menu leaves the screen
// through `menuLeaving` on X11.
std::unique_ptr<StatusItemControlling> makeTrayStatusItem(AppModel &model, std::shared_ptr<WindowLeaving> menuLeaving,
    std::shared_ptr<ScrylineStatusBarProviding> statusBar = {}, Clock &clock = Clock::system());

} // namespace scryline
