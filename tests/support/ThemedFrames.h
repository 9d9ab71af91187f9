#pragma once

// Windows framed as a stacking window manager's themes frame them, put on a screen
// with the record the window system gives of them: what the text extractor is
// handed on a desktop.

#include "model/AnalysisRecords.h"
#include "support/ScreenTextFixtures.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRect>
#include <QRegion>
#include <QString>

#include <optional>
#include <vector>

namespace scryline::test {

// How a theme frames a window: a border round the whole frame, a title bar inside
// its top with a border line under it, padding round the window's own area in a
// colour of its own, and a handle along the foot with a border line above it (grips
// at its ends set off by border lines).
struct FrameTheme {
    const char *name;
    int border;
    QColor borderColour;
    int barHeight;
    QColor barTop;
    QColor barBottom;
    QColor titleInk;
    int padding;
    QColor paddingColour;
    int handle; // 0: none
    QColor handleColour;

    // What the frame adds round the window's own area on each side.
    int left() const { return border + padding; }
    int right() const { return border + padding; }
    int top() const { return border + barHeight + border + padding; }
    int bottom() const { return padding + (handle > 0 ? border + handle : 0) + border; }
};

// Frames as four window manager themes draw an unfocused window (a light bar, 1 px
// border lines; one with padding of its own round the window, three with handles of
// different heights), one focused (a dark bar), and one with a 3 px border.
inline const std::vector<FrameTheme> &frameThemes()
{
    static const std::vector<FrameTheme> themes = {
        {"clearlooks", 1, QColor(0x585a5d), 19, QColor(0xe3e2e0), QColor(0xd5d3d1), QColor(0x70747d), 0, {}, 3,
         QColor(0xeaebec)},
        {"onyx", 1, QColor(0x404040), 18, QColor(0xdee0d8), QColor(0xe0e0d8), QColor(0x747474), 1, QColor(0xcacab6), 0,
         {}},
        {"natura", 1, QColor(0, 0, 0), 18, QColor(0xf0ece3), QColor(0xf8f7f2), QColor(0x919191), 0, {}, 2,
         QColor(0xf9f7f3)},
        {"bear2", 1, QColor(0x4e4e4e), 20, QColor(0xdcdcdc), QColor(0xeeeeec), QColor(0x888a85), 0, {}, 4,
         QColor(0xe7e7e7)},
        {"onyx focused", 1, QColor(0x181818), 18, QColor(0x414141), QColor(0x202020), QColor(0xffffff), 1,
         QColor(0x181818), 0, {}},
        {"thick border", 3, QColor(0x6b6b6b), 22, QColor(0x2f4f7f), QColor(0x24406a), QColor(0xf2f2f2), 0, {}, 0, {}},
    };
    return themes;
}

// `page` framed as `theme` frames it, titled `title`; the page lies at
// (theme.left(), theme.top()) in it.
inline QImage inThemedFrame(const QImage &page, const QString &title, const FrameTheme &theme)
{
    const QSize size(page.width() + theme.left() + theme.right(), page.height() + theme.top() + theme.bottom());
    QImage frame(size, QImage::Format_RGB32);
    frame.fill(theme.borderColour);
    QPainter painter(&frame);
    const QRect bar(theme.border, theme.border, size.width() - 2 * theme.border, theme.barHeight);
    QLinearGradient shade(bar.topLeft(), bar.bottomLeft());
    shade.setColorAt(0, theme.barTop);
    shade.setColorAt(1, theme.barBottom);
    painter.fillRect(bar, shade);
    QFont font = fixtureFont(11, false, true);
    painter.setFont(font);
    painter.setPen(theme.titleInk);
    painter.drawText(bar.adjusted(6, 0, -60, 0), Qt::AlignLeft | Qt::AlignVCenter, title);
    // The close button at the right end of the bar.
    painter.setPen(QPen(theme.titleInk, 1.5));
    const QRect close(bar.right() - 16, bar.top() + (bar.height() - 10) / 2, 10, 10);
    painter.drawLine(close.topLeft(), close.bottomRight());
    painter.drawLine(close.topRight(), close.bottomLeft());
    if (theme.padding > 0)
        painter.fillRect(QRect(theme.border, theme.border + theme.barHeight + theme.border, size.width() - 2 * theme.border,
                               page.height() + 2 * theme.padding),
                         theme.paddingColour);
    painter.drawImage(theme.left(), theme.top(), page);
    if (theme.handle > 0) {
        const QRect handle(theme.border, size.height() - theme.border - theme.handle, size.width() - 2 * theme.border,
                           theme.handle);
        painter.fillRect(handle, theme.handleColour);
        // The grips at its ends.
        painter.fillRect(QRect(handle.left() + 24, handle.top(), theme.border, handle.height()), theme.borderColour);
        painter.fillRect(QRect(handle.right() - 24, handle.top(), theme.border, handle.height()), theme.borderColour);
    }
    return frame;
}

// A window on a screen: where its frame and its own area lie, in screen pixels, and
// its title; none for a popup (a window the window manager does not list).
struct PlacedWindow {
    QRect frame;
    QRect client;
    std::optional<QString> title;
};

// What the window system tells of `windows` on a screen of `size` pixels, bottom
// window first, as the extractor is given it: for each listed window its title, the
// parts of its bar (the frame's top down to its own area) that nothing higher covers,
// the parts of its frame that no higher listed window covers, its frame and its own
// area; for each popup, the parts of it that show.
inline std::vector<WindowTitleBar> windowRecords(const std::vector<PlacedWindow> &windows, QSize size)
{
    const QRect screen(QPoint(), size);
    const auto normalised = [&](const QRect &rect) {
        return QRectF(double(rect.x()) / size.width(), double(rect.y()) / size.height(),
                      double(rect.width()) / size.width(), double(rect.height()) / size.height());
    };
    std::vector<WindowTitleBar> records;
    for (size_t w = 0; w < windows.size(); ++w) {
        const PlacedWindow &window = windows[w];
        QRegion above;
        QRegion aboveListed;
        for (size_t higher = w + 1; higher < windows.size(); ++higher) {
            above += windows[higher].frame;
            if (windows[higher].title)
                aboveListed += windows[higher].frame;
        }
        if (!window.title) {
            WindowTitleBar popup{QString(), {}, true, true};
            for (const QRect &part : QRegion(window.frame & screen).subtracted(above))
                popup.visibleParts.push_back(normalised(part));
            if (!popup.visibleParts.empty())
                records.push_back(popup);
            continue;
        }
        WindowTitleBar bar{*window.title, {}};
        const QRect strip(window.frame.topLeft(), QPoint(window.frame.right(), window.client.top() - 1));
        for (const QRect &part : QRegion(strip & screen).subtracted(above))
            bar.visibleParts.push_back(normalised(part));
        for (const QRect &part : QRegion(window.frame & screen).subtracted(aboveListed))
            bar.windowParts.push_back(normalised(part));
        bar.frame = normalised(window.frame);
        bar.client = normalised(window.client);
        if (!bar.visibleParts.empty() || !bar.windowParts.empty())
            records.push_back(bar);
    }
    return records;
}

} // namespace scryline::test
