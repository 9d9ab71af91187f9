// Another program's menu for the end-to-end tests: a QMenu of the items named on the
// command line, in the widget style named there, shown with QMenu::popup at a global
// position, as a toolkit shows a context menu.
//
//   scryline_test_menu STYLE X Y ITEM...
//
// Prints "shown X Y WIDTH HEIGHT" (where the menu's window lies, root coordinates)
// once the window is on the screen, and stays until it is ended. It never grabs the
// pointer or the keyboard (a popup's grab would keep the capture shortcut from the
// application under test); exit 2 on bad arguments or an unknown style.
#include <QApplication>
#include <QMenu>
#include <QStyle>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    // A menu that grabbed would take every key press of the desktop for itself.
    std::vector<char *> arguments(argv, argv + argc);
    char noGrab[] = "-nograb";
    arguments.push_back(noGrab);
    int count = int(arguments.size());
    QApplication app(count, arguments.data());
    const QStringList given = app.arguments().mid(1);
    bool xValid = false;
    bool yValid = false;
    const int x = given.value(1).toInt(&xValid);
    const int y = given.value(2).toInt(&yValid);
    if (given.size() < 4 || !xValid || !yValid || !QApplication::setStyle(given.at(0)))
        return 2;

    QMenu menu;
    for (const QString &item : given.mid(3))
        menu.addAction(item);
    menu.popup(QPoint(x, y));

    // The window is on the screen once it is exposed; the test reads each line as it comes.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const QWindow *window = menu.windowHandle();
        if (!window || !window->isExposed())
            return;
        poll.stop();
        const QRect area = menu.geometry();
        std::printf("shown %d %d %d %d\n", area.x(), area.y(), area.width(), area.height());
        std::fflush(stdout);
    });
    poll.start(10);
    return app.exec();
}
