// Another program's page for the end-to-end tests: lines of text in a window without a
// background, so that the server fills nothing where it is uncovered and whatever was
// there stays until the program paints, and whose event loop is blocked BUSY ms in
// every BUSY + 10, as a busy program's is.
//
//   scryline_test_page X Y WIDTH HEIGHT BUSY LINE...
//
// Prints "shown" once the window is on the screen and has painted, and stays until it
// is ended; exit 2 on bad arguments.
#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

class Page final : public QWidget {
public:
    explicit Page(QStringList lines) : m_lines(std::move(lines))
    {
        // The toolkit makes its windows without a background of the server's.
        setWindowTitle(QStringLiteral("Busy page"));
    }

    bool painted = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.setPen(Qt::black);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(19);
        painter.setFont(font);
        int y = 30;
        for (const QString &line : m_lines) {
            painter.drawText(14, y, line);
            y += 27;
        }
        painted = true;
    }

private:
    QStringList m_lines;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList given = app.arguments().mid(1);
    bool valid = given.size() >= 6;
    int numbers[5] = {};
    for (int i = 0; valid && i < 5; ++i)
        numbers[i] = given.at(i).toInt(&valid);
    if (!valid)
        return 2;

    Page page(given.mid(5));
    page.setGeometry(numbers[0], numbers[1], numbers[2], numbers[3]);
    page.show();

    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const QWindow *window = page.windowHandle();
        if (!window || !window->isExposed() || !page.painted)
            return;
        poll.stop();
        std::printf("shown\n");
        std::fflush(stdout);
        // Busy from now on: blocked, then 10 ms for its events, and blocked again.
        const int busy = numbers[4];
        auto *blocking = new QTimer(&app);
        QObject::connect(blocking, &QTimer::timeout, [busy] {
            std::this_thread::sleep_for(std::chrono::milliseconds(busy));
        });
        blocking->start(10);
    });
    poll.start(10);
    return app.exec();
}
