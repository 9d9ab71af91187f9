#pragma once

// Waiting in X11 tests without blocking the event loop: windows, timers and peers in
// this process keep running while a condition is awaited.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>

#include <functional>

namespace scryline::test {

// Processes events until `condition` holds, or false after `milliseconds`: a bound
// for a condition that never comes, generous since a machine busy with parallel
// builds and tests may take seconds to carry a click or a window to the server and
// back. Only a failing wait spends it.
inline bool waitUntil(const std::function<bool()> &condition, int milliseconds = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Processes events for `milliseconds`: for checks that something does NOT happen.
inline void settle(int milliseconds = 300)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

inline bool xdotool(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

} // namespace scryline::test
