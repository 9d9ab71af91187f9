#pragma once

#include "support/AppModelFakes.h"
#include "support/FakeWindowLeaving.h"
#include "ui/settings/WindowCoordinator.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace scryline::test {

// The configuration windows (setup wizard or settings) on screen now.
inline QList<ConfigurationWindow *> openConfigurationWindows()
{
    QList<ConfigurationWindow *> result;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<ConfigurationWindow *>(widget); window && window->isVisible())
            result << window;
    }
    return result;
}

// Lets closed windows go and posted work run, a few rounds deep.
inline void settleWindows()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// The settings window of a configured application over fakes, shown by a coordinator
// whose windows leave the screen only as far as `leaving` is told.
struct LeavingSettingsWindow {
    AppModelFakes fakes;
    std::unique_ptr<AppModel> model;
    std::shared_ptr<FakeWindowLeaving> leaving = std::make_shared<FakeWindowLeaving>();
    WindowCoordinator coordinator{fakes.clock, SettingsPanes::standard(), leaving};
    QPointer<ConfigurationWindow> window;

    LeavingSettingsWindow()
    {
        fakes.store->stored.configured = true;
        model = fakes.makeModel();
        coordinator.show(*model);
        window = coordinator.window();
    }
};

} // namespace scryline::test
