#pragma once

#include "ui/kit/DesktopPreferences.h"

#include <QAccessible>
#include <QApplication>
#include <QWidget>

namespace scryline::test {

inline QString accessibleText(QWidget *widget, QAccessible::Text text)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(text) : QStringLiteral("<none>");
}

inline QAccessible::State accessibleState(QWidget *widget)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->state() : QAccessible::State();
}

// Pins Reduce Motion through the environment override for the life of the object.
class ReduceMotion {
public:
    explicit ReduceMotion(bool on)
    {
        qputenv(DesktopPreferences::reduceMotionVariable, on ? "1" : "0");
        DesktopPreferences::shared().reloadOverrides();
    }
    ~ReduceMotion()
    {
        qunsetenv(DesktopPreferences::reduceMotionVariable);
        DesktopPreferences::shared().reloadOverrides();
    }
    ReduceMotion(const ReduceMotion &) = delete;
    ReduceMotion &operator=(const ReduceMotion &) = delete;
};

// Shows a window and makes it the active one, so that keyboard focus works.
inline void showActive(QWidget &window)
{
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
}

} // namespace scryline::test
