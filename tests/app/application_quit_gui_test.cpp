// Quitting ends the application whatever its windows are doing: the menu's Quit, a
// logout's signal and a replacement instance all come here.

#include "app/AppComposition.h"
#include "support/ConfigurationWindows.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace scryline;

namespace {

// Runs the application's event loop, quits from inside it as a menu item's handler
// would, and returns the loop's exit code; none when the loop was still running
// once `bound` ms had passed (the quit was refused).
std::optional<int> quitFromTheEventLoop(int bound = 10000)
{
    bool refused = false;
    QTimer::singleShot(0, qApp, [] { quitApplicationNow(); });
    QTimer stillRunning;
    stillRunning.setSingleShot(true);
    QObject::connect(&stillRunning, &QTimer::timeout, qApp, [&refused] {
        refused = true;
        QCoreApplication::exit(1);
    });
    stillRunning.start(bound);
    const int code = QApplication::exec();
    if (refused)
        return std::nullopt;
    return code;
}

} // namespace

TEST(ApplicationQuit, EndsTheEventLoopWithTheSettingsWindowOnItsWayOffTheScreen)
{
    const test::LeavingSettingsWindow shown;
    ASSERT_TRUE(shown.window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown.window));

    // The window's place is never drawn anew here: closed, it goes on showing.
    EXPECT_EQ(quitFromTheEventLoop(), 0) << "the application ran on after its quit";
}
