#pragma once

#include <QLineEdit>
#include <QPushButton>
#include <QRect>
#include <QVBoxLayout>
#include <QWidget>

namespace scryline::test {

// Another window of ours beside a popup a test closes: a field to type into and a
// "Continue" button that counts its clicks, shown at `geometry` and asked to be
// active.
struct FieldAndButtonWindow {
    explicit FieldAndButtonWindow(const QRect &geometry)
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(edit);
        layout->addWidget(button);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        window.setGeometry(geometry);
        window.show();
        window.activateWindow();
    }
    FieldAndButtonWindow(const FieldAndButtonWindow &) = delete;
    FieldAndButtonWindow &operator=(const FieldAndButtonWindow &) = delete;

    QWidget window;
    QLineEdit *edit = new QLineEdit(&window);
    QPushButton *button = new QPushButton(QStringLiteral("Continue"), &window);
    int clicks = 0;
};

} // namespace scryline::test
