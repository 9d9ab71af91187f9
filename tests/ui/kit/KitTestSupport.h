#pragma once

#include "ui/kit/ContentFade.h"
#include "ui/kit/DesktopPreferences.h"

#include <QAccessible>
#include <QApplication>
#include <QPropertyAnimation>
#include <QWidget>

#include <gtest/gtest.h>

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

// The panels' fade with and without Reduce Motion.
struct PanelFadeTiming {
    bool reduceMotion;
    int milliseconds;
};
inline constexpr PanelFadeTiming panelFadeTimings[] = {{false, 220}, {true, 160}};

// The content fade running on the widget or on the nearest of its holders that fades.
inline QPropertyAnimation *contentFadeAround(QWidget *widget)
{
    for (QWidget *holder = widget; holder; holder = holder->parentWidget())
        if (QPropertyAnimation *fade = contentFade(holder))
            return fade;
    return nullptr;
}

// Expects a fade of `milliseconds` running around the widget towards `endValue`:
// 1 for one fading in, 0 for one fading out.
inline void expectContentFade(QWidget *widget, int milliseconds, double endValue)
{
    QPropertyAnimation *fade = contentFadeAround(widget);
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->duration(), milliseconds);
    EXPECT_EQ(fade->endValue().toDouble(), endValue);
    EXPECT_EQ(fade->state(), QAbstractAnimation::Running);
}

// Lets every layout take in a change of size: each nested layout hands the change
// to the one around it through an event of its own, one level per round.
inline void settleLayouts()
{
    for (int round = 0; round < 16; ++round)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

// Runs the fade around the widget to its end, as the animation timer would.
inline void finishContentFade(QWidget *widget)
{
    if (QPropertyAnimation *fade = contentFadeAround(widget))
        fade->setCurrentTime(fade->duration());
}

} // namespace scryline::test
