#pragma once

#include "ui/settings/WindowCoordinator.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QList>
#include <QWidget>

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

} // namespace scryline::test
