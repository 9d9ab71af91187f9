#pragma once

#include <QColor>
#include <QPainter>
#include <QRasterWindow>

namespace scryline::test {

// A window painted all in one colour, for reading its pixels back from the screen.
class SolidWindow : public QRasterWindow {
public:
    explicit SolidWindow(QColor color) : m_color(color) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(QPoint(), size()), m_color);
    }

private:
    QColor m_color;
};

} // namespace scryline::test
