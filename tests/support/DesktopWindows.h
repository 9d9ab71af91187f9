#pragma once

// Other programs' windows on a host's desktop: Tk pages and popups, menus and
// tooltips of other toolkits, and where the X server and the window manager put
// them, for the end-to-end tests and the benchmarks that read a desktop back.

#include "support/DesktopHost.h"

#include <QByteArray>
#include <QImage>
#include <QMargins>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>

namespace scryline::test {

// Starts `process` as wish running `script`, saved in the host's home as `name`, with
// `arguments`; false when the script could not be saved.
bool startWish(const DesktopHost &host, QProcess &process, const QString &name, const QByteArray &script,
               const QStringList &arguments);

// A Tk page of plain lines: a white canvas of the given size that sets the lines after
// its title and place (the script's arguments) one under another, 22 pixels apart
// from `firstLine`, in DejaVu Sans of `pointSize` points.
QByteArray tkLinesPage(QSize size, QPoint firstLine = QPoint(16, 16), int pointSize = 10);

// What xwininfo says of the windows `arguments` name. It walks the window tree and
// fails on a window that goes meanwhile: only a whole answer or its own "no such
// window" counts, anything else is asked again.
QString windowInfo(const DesktopHost &host, const QStringList &arguments);

// Where the window that `selector` names to xwininfo lies (root coordinates), its
// inside from the border's outer corner, or all of it with its border.
QRect windowGeometry(const DesktopHost &host, const QStringList &selector, bool withBorder = false);

// Where the window manager put the client window titled `title` (root coordinates).
QRect clientGeometry(const DesktopHost &host, const QString &title);

// The same once the window manager shows the window; empty when it did not within
// `timeoutMs`. Before, the window found by its title may not have its place yet: Tk
// names its window while it is one pixel at the root's corner, and sizes and places
// it afterwards.
QRect shownClientGeometry(const DesktopHost &host, const QString &title, int timeoutMs = 20000);

// What the window manager's frame adds round the window titled `title` on each side
// (its _NET_FRAME_EXTENTS), once it names them; null margins when it did not within
// `timeoutMs`.
QMargins frameExtents(const DesktopHost &host, const QString &title, int timeoutMs = 10000);

// The root's child whose outer corner lies at `at`, as xwininfo names it; empty when
// there is none.
QString rootChildAt(const DesktopHost &host, QPoint at);

// Where the root's child whose outer corner lies at `at` lies with its border, once
// there is one (within `timeoutMs`); empty when none came.
QRect rootChildArea(const DesktopHost &host, QPoint at, int timeoutMs);

// How `area` of the screen looks once it has drawn: two screens alike, and more than
// the desktop's ground alone. Null when it never settled.
QImage settledLook(const DesktopHost &host, const QRect &area);

// A window of another program that the window manager never sees (a tooltip, a menu),
// and where it lies once shown (nothing when it never showed).
struct Popup {
    std::unique_ptr<QProcess> process;
    QRect area;
};

// The menus of other programs: Qt's in two of its widget styles (Fusion, a 1 px frame;
// Windows, a 2 px raised frame), Tk's (a raised relief; posted, or popped up as a
// program pops one up on a right click) and GTK's (a 1 px frame around room of its
// own), and GTK's tooltip (light words on a black box), each an override-redirect
// window shown without a grab, so that the capture shortcut still reaches the
// application. The tooltip's lines are its items. Tk's tooltip is one line on a pale
// yellow box with a thin black frame, 192 × 27.
enum class MenuLook { qtFusion, qtWindows, tk, tkPopup, gtk, gtkTooltip, tkTooltip };
QString menuName(MenuLook look);

// The four items of every menu shown.
QStringList popupMenuItems();

// What a popup in `look` shows unless told otherwise, one line each. GTK's tooltip
// says a sentence in two lines: alone on the desktop, fewer words than a menu's are
// sent as the screenshot instead of as text.
QStringList itemsOf(MenuLook look);

// Shows a menu of `items` (itemsOf() unless told; Qt's menus show what follows a tab
// as the item's shortcut) in `look` with its outer corner at `at`, once its program
// says it is on the screen.
Popup showMenu(const DesktopHost &host, MenuLook look, QPoint at, QStringList items = {});

// Ends the popup's program; true once the popup is gone.
bool closePopup(const DesktopHost &host, Popup &popup);

} // namespace scryline::test
