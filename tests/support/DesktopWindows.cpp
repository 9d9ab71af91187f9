/*
 * Puts test pages, menus and tooltips of several toolkits on a host's desktop and reads windows
 * back from it by running command-line tools and parsing what they print. Every xwininfo lookup
 * goes through windowInfo, and the geometry, root child and popup functions build on it. For a
 * popup, showMenu waits for the program to report its corner and finds the root's child there;
 * closePopup later watches that same corner until it is free. Lookups that time out give an empty
 * value, so callers test the result.
 */
#include "support/DesktopWindows.h"

#include "support/Async.h"
#include "support/ScreenTextFixtures.h"

#include <QFile>
#include <QProcessEnvironment>

namespace scryline::test {

// True means the script was written and the start was asked for, not that wish is running. The
// caller must have given `process` the desktop's environment beforehand. A second script under the
// same name overwrites the first.
bool startWish(const DesktopHost &host, QProcess &process, const QString &name, const QByteArray &script,
               const QStringList &arguments)
{
    const QString path = host.homePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(script) != script.size())
        return false;
    file.close();
    // The "--" ends wish's own options, so an argument that begins with a dash still reaches the
    // script's argv.
    process.start(QStringLiteral("wish"), QStringList{path, QStringLiteral("--")} + arguments);
    return true;
}

// The script takes a title, x, y and then the lines as arguments; size, text position and font are
// written into it. `firstLine` is the top left corner of the first line, and the step is 22 pixels
// whatever `pointSize` is: from y 30 the third line starts at 74.
QByteArray tkLinesPage(QSize size, QPoint firstLine, int pointSize)
{
    return QByteArray("lassign $argv title x y\n"
                      "wm title . $title\n"
                      ". configure -background white\n"
                      "canvas .c -width ")
        + QByteArray::number(size.width()) + " -height " + QByteArray::number(size.height())
        + " -background white -highlightthickness 0\n"
          "pack .c\n"
          "set top "
        + QByteArray::number(firstLine.y())
        + "\n"
          "foreach line [lrange $argv 3 end] {\n"
          "    .c create text "
        + QByteArray::number(firstLine.x()) + " $top -anchor nw -text $line -font {{DejaVu Sans} "
        + QByteArray::number(pointSize)
        + "} -fill black\n"
          "    incr top 22\n"
          "}\n"
          "wm geometry . +$x+$y\n";
}

QString windowInfo(const DesktopHost &host, const QStringList &arguments)
{
    DesktopHost::ToolRun run;
    for (int attempt = 0; attempt < 50; ++attempt) {
        run = host.tool(QStringLiteral("xwininfo"), arguments);
        // "No window" is a final answer; other failures, such as a window that went while the tool
        // looked, are worth another run. Either way the caller gets an empty string.
        if (run.exitCode == 0 || run.errors.contains(QLatin1String("No window")))
            break;
    }
    return run.exitCode == 0 ? run.output : QString();
}

QRect windowGeometry(const DesktopHost &host, const QStringList &selector, bool withBorder)
{
    const QString info = windowInfo(host, selector);
    QRect geometry;
    int border = 0;
    for (QString line : info.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        // Takes what follows the first colon; a line without a number there gives 0, which matters
        // only if its label is one of those below. Moving keeps the size and sizing keeps the
        // corner, so the order of the lines doesn't matter.
        const int value = line.section(QLatin1Char(':'), 1).trimmed().toInt();
        if (line.startsWith(QLatin1String("Absolute upper-left X:")))
            geometry.moveLeft(value);
        else if (line.startsWith(QLatin1String("Absolute upper-left Y:")))
            geometry.moveTop(value);
        else if (line.startsWith(QLatin1String("Width:")))
            geometry.setWidth(value);
        else if (line.startsWith(QLatin1String("Height:")))
            geometry.setHeight(value);
        else if (line.startsWith(QLatin1String("Border width:")))
            border = value;
    }
    // xwininfo's corner is the border's outer corner; its size is the inside's.
    return withBorder && !geometry.isEmpty() ? geometry.adjusted(0, 0, 2 * border, 2 * border) : geometry;
}

QRect clientGeometry(const DesktopHost &host, const QString &title)
{
    return windowGeometry(host, {QStringLiteral("-name"), title});
}

QRect shownClientGeometry(const DesktopHost &host, const QString &title, int timeoutMs)
{
    QRect client;
    // Viewability and geometry come from two separate runs. If the window goes between them, the
    // second gives an empty rectangle and the wait continues.
    spinUntil([&] {
        const bool shown =
            windowInfo(host, {QStringLiteral("-name"), title}).contains(QLatin1String("Map State: IsViewable"));
        client = shown ? clientGeometry(host, title) : QRect();
        return !client.isEmpty();
    }, timeoutMs);
    return client;
}

QMargins frameExtents(const DesktopHost &host, const QString &title, int timeoutMs)
{
    QMargins extents;
    spinUntil([&] {
        const QString named =
            host.tool(QStringLiteral("xprop"), {QStringLiteral("-name"), title, QStringLiteral("_NET_FRAME_EXTENTS")})
                .output;
        // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom"
        const QStringList sides = named.section(QLatin1Char('='), 1).split(QLatin1Char(','));
        // Until the property is set there is no "=" and so no four parts to read.
        if (sides.size() != 4)
            return false;
        // QMargins takes left, top, right, bottom, hence the swapped indices: "1, 1, 24, 5"
        // becomes a top of 24 and a right of 1.
        extents = QMargins(sides[0].trimmed().toInt(), sides[2].trimmed().toInt(), sides[1].trimmed().toInt(),
                           sides[3].trimmed().toInt());
        // A top of 0 counts as not framed yet, so a window without a title bar uses up the whole
        // timeout.
        return extents.top() > 0;
    }, timeoutMs);
    return extents;
}

QString rootChildAt(const DesktopHost &host, QPoint at)
{
    // The root's children are listed with their relative corner, two spaces and their absolute
    // corner. The two spaces and the plus end the number: a search for y 20 doesn't match a window
    // at y 200.
    const QString corner = QStringLiteral("+%1+%2  +").arg(at.x()).arg(at.y());
    const QString children = windowInfo(host, {QStringLiteral("-root"), QStringLiteral("-children")});
    for (const QString &line : children.split(QLatin1Char('\n'))) {
        if (line.contains(corner))
            return line.trimmed().section(QLatin1Char(' '), 0, 0);
    }
    return {};
}

// Looks the window up by its id, since a popup need not have a name to search for. The border is
// included because the corner matched is the border's outer one.
QRect rootChildArea(const DesktopHost &host, QPoint at, int timeoutMs)
{
    QRect area;
    spinUntil([&] {
        const QString id = rootChildAt(host, at);
        area = id.isEmpty() ? QRect() : windowGeometry(host, {QStringLiteral("-id"), id}, true);
        return !area.isEmpty();
    }, timeoutMs);
    return area;
}

QImage settledLook(const DesktopHost &host, const QRect &area)
{
    QImage look;
    const bool settled = spinUntil([&] {
        const QImage now = host.screenImage().copy(area);
        // The first capture has nothing to be compared with, so at least two equal ones in a row
        // are needed.
        const bool same = !look.isNull() && now == look;
        look = now;
        if (!same)
            return false;
        // An area of a single colour is taken as not painted yet, even when it stays the same; one
        // pixel unlike the first is enough.
        for (int y = 0; y < look.height(); ++y) {
            for (int x = 0; x < look.width(); ++x) {
                if (look.pixel(x, y) != look.pixel(0, 0))
                    return true;
            }
        }
        return false;
    }, 10000);
    return settled ? look : QImage();
}

QString menuName(MenuLook look)
{
    switch (look) {
    case MenuLook::qtFusion:
        return QStringLiteral("fusion");
    case MenuLook::qtWindows:
        return QStringLiteral("windows");
    case MenuLook::tk:
        return QStringLiteral("tk");
    case MenuLook::tkPopup:
        return QStringLiteral("tk-popup");
    case MenuLook::gtk:
        return QStringLiteral("gtk");
    case MenuLook::gtkTooltip:
        return QStringLiteral("gtk-tooltip");
    case MenuLook::tkTooltip:
        return QStringLiteral("tk-tooltip");
    }
    return {};
}

QStringList popupMenuItems()
{
    return menuItems().mid(0, 4);
}

// The Tk tooltip joins its items with spaces into one label, so it gets a single text; the GTK one
// is given two.
QStringList itemsOf(MenuLook look)
{
    if (look == MenuLook::tkTooltip)
        return {QStringLiteral("Keeps a copy under another name")};
    return look == MenuLook::gtkTooltip
             ? QStringList{QStringLiteral("Keeps a copy of the file"), QStringLiteral("under another name")}
             : popupMenuItems();
}

// The process is returned in every case and has to stay alive for the popup to stay up. An empty
// area is the sign that it failed to start, to report itself or to be found.
Popup showMenu(const DesktopHost &host, MenuLook look, QPoint at, QStringList items)
{
    if (items.isEmpty())
        items = itemsOf(look);
    Popup menu{std::make_unique<QProcess>(), {}};
    menu.process->setProcessEnvironment(host.environment());
    const QStringList position{QString::number(at.x()), QString::number(at.y())};
    if (look == MenuLook::gtk || look == MenuLook::gtkTooltip) {
        // GTK's own theme, named so that no setting of the desktop's changes it; no
        // accessibility bus to wait for.
        QProcessEnvironment environment = host.environment();
        environment.insert(QStringLiteral("GTK_THEME"), QStringLiteral("Adwaita"));
        environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        menu.process->setProcessEnvironment(environment);
        const QString kind = look == MenuLook::gtk ? QStringLiteral("menu") : QStringLiteral("tooltip");
        menu.process->start(QStringLiteral(SCRYLINE_TEST_GTK_POPUP_BINARY), QStringList{kind} + position + items);
    } else if (look == MenuLook::tkTooltip) {
        // With overrideredirect the window manager leaves the tooltip alone, so it remains a
        // direct child of the root, where the lookup at the end searches. The line is printed only
        // once the window is mapped, and its size is fixed at 192x27 whatever the text.
        const QByteArray script("wm withdraw .\n"
                                "toplevel .t -background black\n"
                                "wm overrideredirect .t 1\n"
                                "label .t.l -text [join [lrange $argv 2 end]] -background #ffffe1 -foreground black"
                                " -font {{DejaVu Sans} 9} -anchor w -padx 4\n"
                                "pack .t.l -fill both -expand 1 -padx 1 -pady 1\n"
                                "wm geometry .t 192x27+[lindex $argv 0]+[lindex $argv 1]\n"
                                "while {![winfo ismapped .t]} { update; after 10 }\n"
                                "update idletasks\n"
                                "puts \"shown [winfo rootx .t] [winfo rooty .t] [winfo width .t] [winfo height .t]\"\n"
                                "flush stdout\n");
        if (!startWish(host, *menu.process, QStringLiteral("tooltip.tcl"), script, position + items))
            return menu;
    } else if (look == MenuLook::tk || look == MenuLook::tkPopup) {
        // Posted, or popped up and its grab of the pointer and the keyboard let go
        // at once: held, it would keep the shortcut from the application.
        const QByteArray show = look == MenuLook::tk ? ".m post [lindex $argv 0] [lindex $argv 1]\n"
                                                     : "tk_popup .m [lindex $argv 0] [lindex $argv 1]\n"
                                                       "grab release .m\n";
        // Without "-tearoff 0" Tk would put a tear-off entry above the items. The loop runs update
        // so that the events that map the menu are handled before its place is printed.
        const QByteArray script("wm withdraw .\n"
                                "menu .m -tearoff 0\n"
                                "foreach label [lrange $argv 2 end] { .m add command -label $label }\n"
                                + show
                                + "while {![winfo ismapped .m]} { update; after 10 }\n"
                                  "update idletasks\n"
                                  "puts \"shown [winfo rootx .m] [winfo rooty .m] [winfo width .m] [winfo height .m]\"\n"
                                  "flush stdout\n");
        if (!startWish(host, *menu.process, QStringLiteral("menu.tcl"), script, position + items))
            return menu;
    } else {
        const QString style = look == MenuLook::qtFusion ? QStringLiteral("Fusion") : QStringLiteral("Windows");
        menu.process->start(QStringLiteral(SCRYLINE_TEST_MENU_BINARY), QStringList{style} + position + items);
    }
    // "shown X Y WIDTH HEIGHT"; the window itself is the root's child at that corner.
    QByteArray output;
    QStringList shown;
    // Output may arrive in pieces, so it is collected until a newline: "shown 100 200 192 2"
    // already has five words, but its last number may be cut short. A program that ended or never
    // started stops the wait early.
    spinUntil([&] {
        output += menu.process->readAllStandardOutput();
        shown = QString::fromUtf8(output).section(QLatin1Char('\n'), 0, 0).split(QLatin1Char(' '));
        return (output.contains('\n') && shown.size() == 5) || menu.process->state() == QProcess::NotRunning;
    }, 20000);
    if (shown.size() != 5 || shown.front() != QLatin1String("shown"))
        return menu;
    // Only the reported corner is used; the size comes from the X server, border included.
    menu.area = rootChildArea(host, QPoint(shown.at(1).toInt(), shown.at(2).toInt()), 10000);
    return menu;
}

// `popup` must come from a showMenu that found its area, as that corner is what is watched. The
// server removes a killed program's windows only after it notices the closed connection, so the
// end of the process alone doesn't prove the popup is gone. Another root child at the same corner
// would count as still open.
bool closePopup(const DesktopHost &host, Popup &popup)
{
    popup.process->kill();
    popup.process->waitForFinished();
    return spinUntil([&] { return rootChildAt(host, popup.area.topLeft()).isEmpty(); }, 10000);
}

} // namespace scryline::test
