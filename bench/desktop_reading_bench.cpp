// How the running application reads a desktop as users arrange theirs: each line that
// shows sent once, whole and in order, wherever windows and popups stand over each
// other, and headings of every size read word for word. The application runs on a
// desktop of this program's own (two 1280 × 800 monitors side by side, openbox in the
// theme asked for, trayer, a session bus with an unlocked keyring, the development
// service in this process keeping every text sent, a stand-in browser for the
// sign-in); the pages are Tk's, the popups Tk's and GTK's.
//
// Run it with a case on its command line:
//
//     bench_desktop_reading_bench seam480 [THEME ...]
//         Three cascaded Tk pages 480 × 240, their frames at (140, 170), (370, 250) and
//         (600, 330) of the second monitor, five lines each in DejaVu Sans 11, 22 px
//         apart from 130 px down the page; Tk's tooltip (192 × 27, one line) across
//         the seam of the second and third page, at x = 590 and 599, its top at
//         y = 404 … 440 every 4 px: 20 places a theme.
//     bench_desktop_reading_bench seam640 [THEME ...]
//         The same pages at 640 × 300, their frames 290 px right of and 90 px below
//         each other from (140, 170); across the seam of the second and third page:
//         Tk's tooltip at (719, 454), Tk's menu at (700, 450) and (700, 454), GTK's
//         menu at (700, 454) and a small framed window at (700, 450): 5 places a theme.
//     bench_desktop_reading_bench headings
//         A white Tk page filling most of a 1920 × 1080 second monitor with
//         "Harbor Freight Log" in DejaVu Sans bold at 60, 72, 96 and 120 px, in DejaVu
//         Serif bold and DejaVu Sans Mono bold at 72 px, each over a line of small
//         print, one page each, then all six on one page (each heading and its small
//         print numbered there). Every text sent is printed.
//
// THEME is any of openbox's themes; Clearlooks, Onyx, Natura and Bear2 when none is
// named. Built with the tests (scripts/bench desktop_reading CASE runs it too), it runs
// the test build of `scryline`; with SCRYLINE_HOSTED_PROGRAM=PATH it runs that program,
// an installed build, whose service address is a fixed loopback port: one such run at
// a time on a machine. Not part of scripts/test: each theme of seam480 takes a few
// minutes.
//
// What it prints: for each place whether every line came right, and for each one that
// did not, what was wrong (a line joined with another on one sent line, lost, sent
// twice, split over two, out of order, words lost from it, or text of nothing on the
// screen in it) with the sent lines concerned, the whole text sent, and a screenshot
// kept beside it (reading-CASE-THEME-PLACE.png); with SCRYLINE_READING_VERBOSE set, the
// text sent of the right ones too. Then a table: the case, the build,
// the theme, the places, how many came right and wrong, and the first wrong text. A
// line that something stands over counts whole as far as it shows: the words under the
// popup or window may be missing, or read in part where they are cut. The exit code
// is 0 when every place came right.

#include "support/Async.h"
#include "support/CascadeLines.h"
#include "support/DesktopHost.h"
#include "support/DesktopWindows.h"
#include "support/ScreenTextFixtures.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QHash>
#include <QJsonObject>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

using namespace scryline;
using test::DesktopHost;
using test::HostedApp;
using test::spinUntil;

namespace {

const QRect firstMonitor(0, 0, 1280, 800);

void say(const QString &text)
{
    std::fprintf(stdout, "%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

// A line that shows on the screen: its words, the pixels each covers (root
// coordinates), the window it belongs to and that window's place in the stack.
struct ShownLine {
    QString text;
    QStringList words;
    std::vector<QRect> boxes;
    int window = 0;
    // The words its own window cuts short, if any (a label's end past its box).
    std::vector<char> cutShort = {};
};

// A window or popup on the screen, bottom first: all it covers, frame and all.
struct StackedWindow {
    QString name;
    QRect area;
};

// What the screen shows: every window and popup, bottom first, and their lines, each
// window's in the order they are read.
struct Screen {
    std::vector<StackedWindow> stack;
    std::vector<ShownLine> lines;

    // Adds `window` on top; its index in the stack.
    int push(const QString &name, const QRect &area)
    {
        stack.push_back({name, area});
        return int(stack.size()) - 1;
    }
    // `line` of the window at `window`, each of its words over all of `area`: a line
    // whose words' places are not known, on top of everything under it.
    void addLine(int window, const QString &line, const QRect &area)
    {
        ShownLine shown{line, test::wordsOf(line), {}, window};
        shown.boxes.assign(size_t(shown.words.size()), area);
        lines.push_back(std::move(shown));
    }
    // Whether `box` of a line of the window at `window` lies under a window higher up.
    bool covered(const QRect &box, int window) const
    {
        for (size_t higher = size_t(window) + 1; higher < stack.size(); ++higher) {
            if (stack[higher].area.intersects(box))
                return true;
        }
        return false;
    }
};

// What came wrong with a text sent of `screen`: one line of description each, and the
// first text concerned.
struct Reading {
    QStringList faults;
    QString firstWrongText;

    bool right() const { return faults.isEmpty(); }
    void fault(const QString &kind, const QString &text)
    {
        const QString line = kind + QStringLiteral(": \"") + text + QLatin1Char('"');
        if (faults.contains(line))
            return;
        faults << line;
        if (firstWrongText.isEmpty())
            firstWrongText = text;
    }
};

// Sets `sent` beside `screen`: every line with a word that shows whole is sent on one
// line of its own, its words that show whole all there in order, nothing of another
// line with them, no word twice, and each window's lines in their order. Where a
// higher window or popup covers words of a line, they may be missing or read in
// part: any word in their place, or what shows of one stuck to the word beside it.
Reading readingOf(const Screen &screen, const QString &sent)
{
    Reading reading;
    // Which words of each line something higher covers, in part or whole.
    std::vector<std::vector<char>> coveredWords;
    for (const ShownLine &line : screen.lines) {
        std::vector<char> covered;
        for (size_t w = 0; w < line.boxes.size(); ++w)
            covered.push_back(screen.covered(line.boxes[w], line.window) || (w < line.cutShort.size() && line.cutShort[w]));
        coveredWords.push_back(std::move(covered));
    }
    const auto showsWhole = [&](int l) {
        return std::ranges::find(coveredWords[size_t(l)], char(false)) != coveredWords[size_t(l)].end();
    };
    // Where each word sent stands on the screen, if anywhere.
    struct Place {
        int line;
        int word;
    };
    QHash<QString, Place> placeOf;
    for (int l = 0; l < int(screen.lines.size()); ++l) {
        for (int w = 0; w < int(screen.lines[size_t(l)].words.size()); ++w)
            placeOf.insert(screen.lines[size_t(l)].words[w], {l, w});
    }
    const auto placeOfRead = [&](const QString &read) -> std::optional<Place> {
        if (const auto exact = placeOf.constFind(read); exact != placeOf.constEnd())
            return *exact;
        for (int l = 0; l < int(screen.lines.size()); ++l) {
            const QStringList &words = screen.lines[size_t(l)].words;
            const std::vector<char> &covered = coveredWords[size_t(l)];
            for (int w = 0; w < int(words.size()); ++w) {
                const bool cutAfter = w + 1 < int(words.size()) && covered[size_t(w + 1)];
                const bool cutBefore = w > 0 && covered[size_t(w - 1)];
                if ((cutAfter && read.startsWith(words[w])) || (cutBefore && read.endsWith(words[w])))
                    return Place{l, w};
            }
        }
        return std::nullopt;
    };
    const QStringList sentLines = sent.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    std::vector<std::vector<std::optional<Place>>> sentPlaces;
    for (const QString &line : sentLines) {
        std::vector<std::optional<Place>> places;
        for (const QString &word : test::wordsOf(line))
            places.push_back(placeOfRead(word));
        sentPlaces.push_back(std::move(places));
    }
    const auto sentLine = [&](size_t s) { return sentLines[qsizetype(s)]; };

    // Words of the screen sent more often than it shows them.
    std::map<std::pair<int, int>, std::set<size_t>> sentIn;
    std::map<std::pair<int, int>, int> times;
    for (size_t s = 0; s < sentPlaces.size(); ++s) {
        for (const std::optional<Place> &place : sentPlaces[s]) {
            if (place) {
                ++times[{place->line, place->word}];
                sentIn[{place->line, place->word}].insert(s);
            }
        }
    }
    for (const auto &[word, count] : times) {
        if (count > 1) {
            for (const size_t s : sentIn[word])
                reading.fault(QStringLiteral("sent twice"), sentLine(s));
        }
    }
    for (size_t s = 0; s < sentPlaces.size(); ++s) {
        // Words of two lines that each show a word whole.
        std::set<int> linesIn;
        for (const std::optional<Place> &place : sentPlaces[s]) {
            if (place && showsWhole(place->line))
                linesIn.insert(place->line);
        }
        if (linesIn.size() > 1)
            reading.fault(QStringLiteral("joined"), sentLine(s));
        // Words where nothing shows any.
        if (!sentPlaces[s].empty() && std::ranges::none_of(sentPlaces[s], [](const auto &place) { return place.has_value(); }))
            reading.fault(QStringLiteral("text of nothing shown"), sentLine(s));
    }

    // Each line on its own, and where it was sent.
    std::vector<std::optional<size_t>> sentAt(screen.lines.size());
    for (int l = 0; l < int(screen.lines.size()); ++l) {
        const ShownLine &line = screen.lines[size_t(l)];
        const std::vector<char> &covered = coveredWords[size_t(l)];
        if (!showsWhole(l))
            continue;
        std::vector<size_t> holding;
        for (size_t s = 0; s < sentPlaces.size(); ++s) {
            if (std::ranges::any_of(sentPlaces[s], [&](const auto &place) { return place && place->line == l; }))
                holding.push_back(s);
        }
        if (holding.empty()) {
            reading.fault(QStringLiteral("lost"), line.text);
            continue;
        }
        if (holding.size() > 1) {
            for (const size_t s : holding)
                reading.fault(QStringLiteral("split or sent twice"), sentLine(s));
            continue;
        }
        const size_t s = holding.front();
        sentAt[size_t(l)] = s;
        // Its words in the order sent, and words of nothing shown among them.
        std::vector<int> order;
        int strangers = 0;
        for (const std::optional<Place> &place : sentPlaces[s]) {
            if (!place)
                ++strangers;
            else if (place->line == l)
                order.push_back(place->word);
        }
        if (!std::ranges::is_sorted(order) || std::ranges::adjacent_find(order) != order.end())
            reading.fault(QStringLiteral("its words out of order"), sentLine(s));
        QStringList lostWords;
        for (int w = 0; w < int(line.words.size()); ++w) {
            if (!covered[size_t(w)] && std::ranges::find(order, w) == order.end())
                lostWords << line.words[w];
        }
        if (!lostWords.isEmpty())
            reading.fault(QStringLiteral("lost ") + lostWords.join(QLatin1Char(' ')) + QStringLiteral(" of"), sentLine(s));
        // A word read in part only where one is cut.
        if (strangers > int(std::ranges::count(covered, char(true))))
            reading.fault(QStringLiteral("text of nothing shown in"), sentLine(s));
    }
    // Each window's lines in their order.
    std::optional<size_t> previous;
    int previousWindow = -1;
    for (size_t l = 0; l < screen.lines.size(); ++l) {
        if (screen.lines[l].window != previousWindow) {
            previous.reset();
            previousWindow = screen.lines[l].window;
        }
        if (!sentAt[l])
            continue;
        if (previous && *sentAt[l] < *previous)
            reading.fault(QStringLiteral("out of order"), sentLine(*sentAt[l]));
        previous = sentAt[l];
    }
    return reading;
}

// A Tk page in a window titled by the script's first argument, placed at the next two,
// of the lines after them as tkLinesPage() sets them; once shown, it prints where each
// line's words lie on the page: "line TOP HEIGHT LEFT RIGHT LEFT RIGHT …", then
// "shown".
QByteArray tkLinesPageTellingWords(QSize size, QPoint firstLine, int pointSize)
{
    return test::tkLinesPage(size, firstLine, pointSize)
        + "tkwait visibility .c\n"
          "update idletasks\n"
          "foreach item [.c find all] {\n"
          "    set text [.c itemcget $item -text]\n"
          "    set font [.c itemcget $item -font]\n"
          "    lassign [.c coords $item] x y\n"
          "    set ends {}\n"
          "    set at 0\n"
          "    foreach word [split $text { }] {\n"
          "        set start [string first $word $text $at]\n"
          "        set end [expr {$start + [string length $word]}]\n"
          "        lappend ends [expr {round($x + [font measure $font [string range $text 0 [expr {$start - 1}]]])}]\n"
          "        lappend ends [expr {round($x + [font measure $font [string range $text 0 [expr {$end - 1}]]])}]\n"
          "        set at $end\n"
          "    }\n"
          "    puts \"line [expr {round($y)}] [font metrics $font -linespace] $ends\"\n"
          "}\n"
          "puts shown\n"
          "flush stdout\n";
}

// One Tk page of the cascade, once shown where it was put.
struct ShownPage {
    QString title;
    std::unique_ptr<QProcess> process;
    QRect client;
    QRect frame;
};

// Shows `lines` on a Tk page of `size` titled `title` with its frame's corner at
// `frameAt`, and adds it and its lines to `screen`; false with the reason in `error`.
bool showPage(const DesktopHost &host, const QString &title, QPoint frameAt, QSize size, const QStringList &lines,
              Screen &screen, std::vector<ShownPage> &pages, QString &error)
{
    ShownPage page{title, std::make_unique<QProcess>(), {}, {}};
    page.process->setProcessEnvironment(host.environment());
    if (!test::startWish(host, *page.process, title.simplified().replace(QLatin1Char(' '), QLatin1Char('-')) + QStringLiteral(".tcl"),
                         tkLinesPageTellingWords(size, QPoint(10, 130), 11),
                         QStringList{title, QString::number(frameAt.x()), QString::number(frameAt.y())} + lines)) {
        error = QStringLiteral("the page script could not be saved");
        return false;
    }
    QByteArray output;
    spinUntil([&] {
        output += page.process->readAllStandardOutput();
        return output.contains("shown\n") || page.process->state() == QProcess::NotRunning;
    }, 20000);
    // The window manager puts it where it asked: the frame's corner at `frameAt`, the
    // page inside the frame's side and below its bar.
    const bool placed = output.contains("shown\n") && spinUntil([&] {
        page.client = test::clientGeometry(host, title);
        return page.client.left() >= frameAt.x() && page.client.left() < frameAt.x() + 20
            && page.client.top() > frameAt.y() && page.client.top() < frameAt.y() + 60;
    }, 20000);
    if (!placed) {
        error = QStringLiteral("%1 was not placed at %2,%3").arg(title).arg(frameAt.x()).arg(frameAt.y());
        return false;
    }
    page.frame = page.client.marginsAdded(test::frameExtents(host, title));
    const int window = screen.push(title, page.frame);
    screen.addLine(window, title, QRect(page.frame.topLeft(), QPoint(page.frame.right(), page.client.top() - 1)));
    qsizetype next = 0;
    for (const QByteArray &told : output.split('\n')) {
        const QList<QByteArray> fields = told.split(' ');
        if (fields.front() != "line" || fields.size() < 3 || next >= lines.size())
            continue;
        ShownLine line{lines.at(next), test::wordsOf(lines.at(next)), {}, window};
        ++next;
        const int top = fields.at(1).toInt();
        const int height = fields.at(2).toInt();
        for (qsizetype at = 3; at + 1 < fields.size(); at += 2) {
            line.boxes.emplace_back(page.client.topLeft() + QPoint(fields.at(at).toInt(), top),
                                    page.client.topLeft() + QPoint(fields.at(at + 1).toInt() - 1, top + height - 1));
        }
        if (line.boxes.size() != size_t(line.words.size())) {
            error = QStringLiteral("the words of \"%1\" were not told").arg(line.text);
            return false;
        }
        screen.lines.push_back(std::move(line));
    }
    if (next != lines.size()) {
        error = QStringLiteral("%1 told %2 of its lines").arg(title).arg(next);
        return false;
    }
    pages.push_back(std::move(page));
    return true;
}

// Ends `process` and waits until no window titled `title` shows.
void closeWindow(const DesktopHost &host, QProcess &process, const QString &title)
{
    process.kill();
    process.waitForFinished();
    spinUntil([&] { return host.windowIds({QStringLiteral("--name"), title}).isEmpty(); }, 10000);
}

// A page in a window the window manager frames: `lines` 26 pixels apart on white,
// 13 px text from 8 px in.
QImage drawnPage(QSize size, const QStringList &lines, std::vector<QRect> &areas)
{
    QImage page(size, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.setPen(Qt::black);
    painter.setFont(test::fixtureFont(13));
    const QFontMetrics metrics(painter.font());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int baseline = 24 + 26 * int(i);
        painter.drawText(8, baseline, lines.at(i));
        areas.emplace_back(8, baseline - metrics.ascent(), metrics.horizontalAdvance(lines.at(i)), metrics.height());
    }
    return page;
}

// The application on a desktop of its own, signed in, its shortcut armed.
class Session {
public:
    Session(std::vector<DesktopHost::Monitor> monitors, const QString &theme) : host(std::move(monitors))
    {
        host.setWindowManagerTheme(theme);
    }
    ~Session()
    {
        if (focusHolder)
            closeWindow(host, *focusHolder, focusHolderTitle);
    }

    bool start(QString &error)
    {
        if (!host.start(error))
            return false;
        const QString signIn = host.signInThroughBrowser();
        if (!signIn.isEmpty()) {
            error = QStringLiteral("sign-in: ") + signIn;
            return false;
        }
        host.storeSettings(test::finishedSetup());
        app = std::make_unique<HostedApp>(host, QStringList{});
        if (!app->waitForLine(QStringLiteral("Registered global shortcut"), 30000)) {
            error = QStringLiteral("not armed:\n") + app->log();
            return false;
        }
        if (!spinUntil([&] { return host.requestLog().contains(QStringLiteral("POST /v1/auth/refresh")); }, 30000)) {
            error = QStringLiteral("the session was not restored:\n") + host.requestLog();
            return false;
        }
        return true;
    }

    // Gives the focus to a small window of its own on the first monitor, once the
    // windows to read are shown (each takes the focus as it comes): a theme may draw a
    // focused window's bar apart from the others. False when it did not show.
    bool focusElsewhere()
    {
        std::vector<QRect> areas;
        if (!focusHolder)
            focusHolder = host.showImage(drawnPage(QSize(200, 60), {QStringLiteral("Elsewhere")}, areas),
                                         firstMonitor.topLeft() + QPoint(100, 100), focusHolderTitle);
        return focusHolder && spinUntil([&] {
            return host.tool(QStringLiteral("wmctrl"), {QStringLiteral("-a"), focusHolderTitle}).exitCode == 0;
        }, 10000);
    }

    // Captures the monitor under the pointer with the shortcut once `monitor` has
    // settled, and closes the answer; the screen text sent, or nothing (with what went
    // wrong in `error`).
    std::optional<QString> capture(const QRect &monitor, QString &error)
    {
        if (test::settledLook(host, monitor).isNull()) {
            error = QStringLiteral("the screen did not settle");
            return std::nullopt;
        }
        const size_t before = host.analyzeRequests().size();
        const qsizetype mark = app->log().size();
        bool fired = false;
        for (int attempt = 0; attempt < 5 && !fired; ++attempt) {
            host.tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("super+alt+e")});
            fired = spinUntil([&] { return app->logSince(mark).contains(QStringLiteral("Global shortcut fired")); }, 3000);
        }
        if (!fired || !spinUntil([&] {
                return app->logSince(mark).contains(QStringLiteral("Analysis completed"))
                    && host.analyzeRequests().size() > before;
            }, 30000)) {
            error = QStringLiteral("no analysis:\n") + app->logSince(mark);
            return std::nullopt;
        }
        const QJsonObject request = host.analyzeRequests().back();
        host.tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
        spinUntil([&] { return host.applicationWindows().empty(); }, 10000);
        if (request.contains(QStringLiteral("image_data_url")))
            return QStringLiteral("(the screenshot was sent instead of text)");
        return request.value(QStringLiteral("screen_text")).toString();
    }

    DesktopHost host;
    std::unique_ptr<HostedApp> app;
    std::unique_ptr<QProcess> focusHolder;
    const QString focusHolderTitle = QStringLiteral("Focus Holder");
};

// One row of the table at the end.
struct Row {
    QString caseName;
    QString theme;
    int places = 0;
    int right = 0;
    QString firstWrong;
};

// Prints the result of one place: right, or what was wrong with the whole text sent,
// and keeps a screenshot of a wrong one.
void report(Session &session, const QString &caseName, const QString &theme, const QString &place,
            const std::optional<QString> &sent, const QString &error, const Reading &reading, Row &row)
{
    ++row.places;
    if (sent && reading.right()) {
        ++row.right;
        say(QStringLiteral("  %1: right").arg(place));
        if (qEnvironmentVariableIsSet("SCRYLINE_READING_VERBOSE")) {
            for (const QString &line : sent->split(QLatin1Char('\n')))
                say(QStringLiteral("    | ") + line);
        }
        return;
    }
    say(QStringLiteral("  %1: WRONG").arg(place));
    if (!sent) {
        say(QStringLiteral("    no text: ") + error);
        if (row.firstWrong.isEmpty())
            row.firstWrong = QStringLiteral("(no analysis)");
        return;
    }
    for (const QString &fault : reading.faults)
        say(QStringLiteral("    ") + fault);
    say(QStringLiteral("    sent:"));
    for (const QString &line : sent->split(QLatin1Char('\n')))
        say(QStringLiteral("    | ") + line);
    if (row.firstWrong.isEmpty())
        row.firstWrong = reading.firstWrongText;
    QString name = QStringLiteral("reading-%1-%2-%3.png").arg(caseName, theme, place);
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9.-]+")), QStringLiteral("-"));
    const QString shot = QDir::current().filePath(name);
    if (session.host.saveScreen(shot))
        say(QStringLiteral("    screen: ") + shot);
}

// Marks the words of `line`, the line of Tk's tooltip at `area` (as showMenu() shows
// it: DejaVu Sans 9 from 4 pixels inside a 1 pixel frame), that run past the box, as Tk
// sets them on this desktop.
void cutAtTooltipsEnd(const DesktopHost &host, ShownLine &line, const QRect &area)
{
    const QString path = host.homePath(QStringLiteral("measure.tcl"));
    QFile script(path);
    const QByteArray measure = "set font {{DejaVu Sans} 9}\n"
                               "set text [lindex $argv 0]\n"
                               "set at 0\n"
                               "foreach word [split $text { }] {\n"
                               "    set end [expr {[string first $word $text $at] + [string length $word]}]\n"
                               "    puts [font measure $font [string range $text 0 [expr {$end - 1}]]]\n"
                               "    set at $end\n"
                               "}\n"
                               "exit\n";
    if (!script.open(QIODevice::WriteOnly) || script.write(measure) != measure.size())
        return;
    script.close();
    const QStringList ends =
        host.tool(QStringLiteral("wish"), {path, QStringLiteral("--"), line.text}).output.split(QLatin1Char('\n'));
    line.cutShort.assign(line.boxes.size(), char(false));
    constexpr int inset = 1 + 4 + 1; // the frame, the padding and the label's border
    for (size_t w = 0; w < line.boxes.size(); ++w) {
        const int end = w < size_t(ends.size()) ? ends[qsizetype(w)].toInt() : area.width();
        line.cutShort[w] = char(inset + end > area.width() - inset);
    }
}

// What stands across the seam of the second and third page.
enum class Across { tkTooltip, tkMenu, gtkMenu, framedWindow };

struct Place {
    Across across;
    QPoint at; // its outer corner on the second monitor
};

QString nameOf(const Place &place)
{
    static const char *const names[] = {"tooltip", "tk-menu", "gtk-menu", "framed-window"};
    return QStringLiteral("%1 at (%2, %3)").arg(QLatin1String(names[int(place.across)])).arg(place.at.x()).arg(place.at.y());
}

// The cascade of `pageSize` with its frames at `frames` of the second monitor, each of
// `places` across its seam in turn, read in `theme`.
Row seamTrial(const QString &caseName, const QString &theme, QSize pageSize, const std::vector<QPoint> &frames,
              const std::vector<Place> &places)
{
    const QRect secondMonitor(1280, 0, 1280, 800);
    Row row{caseName, theme, 0, 0, {}};
    say(QStringLiteral("%1 in %2 with %3").arg(caseName, theme, test::hostedProgram()));
    Session session({{QStringLiteral("First"), firstMonitor}, {QStringLiteral("Second"), secondMonitor}}, theme);
    QString error;
    Screen pagesAlone;
    std::vector<ShownPage> pages;
    bool ready = session.start(error);
    for (int p = 0; ready && p < 3; ++p) {
        ready = showPage(session.host, QString::fromLatin1(test::cascadePageTitles[p]), secondMonitor.topLeft() + frames[size_t(p)],
                         pageSize, test::cascadePageLines(p), pagesAlone, pages, error);
    }
    if (ready && !session.focusElsewhere()) {
        error = QStringLiteral("the window holding the focus did not show");
        ready = false;
    }
    if (!ready) {
        say(QStringLiteral("  not run: ") + error);
        row.firstWrong = QStringLiteral("(not run)");
        return row;
    }
    // Away from every popup, which would light the item under it.
    session.host.pointAt(secondMonitor.topLeft() + QPoint(60, 780));

    // The pages alone first, for what the places are set beside (not counted).
    {
        const std::optional<QString> sent = session.capture(secondMonitor, error);
        const Reading reading = sent ? readingOf(pagesAlone, *sent) : Reading{};
        Row alone;
        report(session, caseName, theme, QStringLiteral("nothing across"), sent, error, reading, alone);
    }
    for (const Place &place : places) {
        Screen screen = pagesAlone;
        const QPoint at = secondMonitor.topLeft() + place.at;
        test::Popup popup;
        std::unique_ptr<QProcess> framed;
        const QString framedTitle = QStringLiteral("Small Memo");
        if (place.across == Across::framedWindow) {
            std::vector<QRect> areas;
            const QStringList lines{QStringLiteral("Tranquil lagoon sketches")};
            framed = session.host.showImage(drawnPage(QSize(190, 130), lines, areas), at, framedTitle);
            const QRect client = framed ? test::shownClientGeometry(session.host, framedTitle) : QRect();
            if (client.isEmpty()) {
                say(QStringLiteral("  %1: not shown").arg(nameOf(place)));
                continue;
            }
            const QRect frame = client.marginsAdded(test::frameExtents(session.host, framedTitle));
            const int window = screen.push(framedTitle, frame);
            screen.addLine(window, framedTitle, QRect(frame.topLeft(), QPoint(frame.right(), client.top() - 1)));
            screen.addLine(window, lines.front(), areas.front().translated(client.topLeft()));
        } else {
            const test::MenuLook look = place.across == Across::tkTooltip ? test::MenuLook::tkTooltip
                                      : place.across == Across::tkMenu    ? test::MenuLook::tk
                                                                          : test::MenuLook::gtk;
            const QStringList items = test::itemsOf(look);
            popup = test::showMenu(session.host, look, at, items);
            if (popup.area.isEmpty()) {
                say(QStringLiteral("  %1: not shown").arg(nameOf(place)));
                continue;
            }
            const int window = screen.push(test::menuName(look), popup.area);
            for (const QString &item : items)
                screen.addLine(window, item, popup.area);
            // The tooltip's line runs on past its box: what the box cuts short is the
            // box's frame's to hide.
            if (look == test::MenuLook::tkTooltip)
                cutAtTooltipsEnd(session.host, screen.lines.back(), popup.area);
        }
        const std::optional<QString> sent = session.capture(secondMonitor, error);
        const Reading reading = sent ? readingOf(screen, *sent) : Reading{};
        report(session, caseName, theme, nameOf(place), sent, error, reading, row);
        if (framed)
            closeWindow(session.host, *framed, framedTitle);
        else
            test::closePopup(session.host, popup);
    }
    for (size_t p = pages.size(); p-- > 0;)
        closeWindow(session.host, *pages[p].process, pages[p].title);
    return row;
}

// A heading to read: its face, weight and size.
struct Heading {
    const char *family;
    int pixelSize;
};

// The headings in DejaVu faces, bold, each on a page of its own over a line of small
// print, then all on one page.
std::vector<Row> headingsTrial()
{
    const QRect secondMonitor(1280, 0, 1920, 1080);
    const Heading headings[] = {{"DejaVu Sans", 60}, {"DejaVu Sans", 72}, {"DejaVu Sans", 96}, {"DejaVu Sans", 120},
                                {"DejaVu Serif", 72}, {"DejaVu Sans Mono", 72}};
    const QString heading = QStringLiteral("Harbor Freight Log");
    const QString smallPrint = QStringLiteral("Cargo manifests for the northern route, updated weekly");
    Row row{QStringLiteral("headings"), QStringLiteral("openbox default"), 0, 0, {}};
    say(QStringLiteral("headings with %1").arg(test::hostedProgram()));
    Session session({{QStringLiteral("First"), firstMonitor}, {QStringLiteral("Second"), secondMonitor}}, {});
    QString error;
    if (!session.start(error)) {
        say(QStringLiteral("  not run: ") + error);
        row.firstWrong = QStringLiteral("(not run)");
        return {row};
    }
    session.host.pointAt(secondMonitor.topLeft() + QPoint(20, 1060));
    // A white page of the script's headings (each "FAMILY SIZE"), each over the small
    // print, titled "Slide". With more than one, each heading and its small print end
    // in its number: the transcript keeps no more than a few copies of one line.
    const QByteArray script = "lassign $argv x y heading small\n"
                              "wm title . Slide\n"
                              "canvas .c -width 1820 -height 960 -background white -highlightthickness 0\n"
                              "pack .c\n"
                              "set top 30\n"
                              "set headings [lrange $argv 4 end]\n"
                              "set number 0\n"
                              "foreach {family size} $headings {\n"
                              "    set suffix {}\n"
                              "    if {[llength $headings] > 2} { set suffix \" [incr number]\" }\n"
                              "    set font [list $family -$size bold]\n"
                              "    .c create text 40 $top -anchor nw -text $heading$suffix -font $font -fill #1f2328\n"
                              "    incr top [font metrics $font -linespace]\n"
                              "    incr top 12\n"
                              "    .c create text 40 $top -anchor nw -text $small$suffix -font {{DejaVu Sans} -15}"
                              " -fill #57606a\n"
                              "    incr top 40\n"
                              "}\n"
                              "wm geometry . +$x+$y\n"
                              "tkwait visibility .c\n"
                              "update\n"
                              "puts shown\n"
                              "flush stdout\n";
    std::vector<std::vector<Heading>> pages;
    for (const Heading &each : headings)
        pages.push_back({each});
    pages.push_back(std::vector<Heading>(std::begin(headings), std::end(headings)));
    for (const std::vector<Heading> &page : pages) {
        QStringList arguments{QString::number(secondMonitor.left() + 20), QString::number(secondMonitor.top() + 40),
                              heading, smallPrint};
        QString name;
        // The lines the page shows, in order.
        QStringList lines;
        for (const Heading &each : page) {
            arguments << QString::fromLatin1(each.family) << QString::number(each.pixelSize);
            name += (name.isEmpty() ? QString() : QStringLiteral(", "))
                  + QStringLiteral("%1 bold %2 px").arg(QLatin1String(each.family)).arg(each.pixelSize);
            const QString suffix = page.size() > 1 ? QStringLiteral(" %1").arg(lines.size() / 2 + 1) : QString();
            lines << heading + suffix << smallPrint + suffix;
        }
        if (page.size() > 1)
            name = QStringLiteral("all six");
        QProcess process;
        process.setProcessEnvironment(session.host.environment());
        QByteArray output;
        const bool shown = test::startWish(session.host, process, QStringLiteral("slide.tcl"), script, arguments)
                        && spinUntil([&] {
                               output += process.readAllStandardOutput();
                               return output.contains("shown\n") || process.state() == QProcess::NotRunning;
                           }, 20000)
                        && output.contains("shown\n");
        std::optional<QString> sent;
        if (shown)
            sent = session.capture(secondMonitor, error);
        else
            error = QStringLiteral("the page did not show");
        // Every heading and every line of small print, each a line of its own, word for
        // word, in order.
        Reading reading;
        if (sent) {
            QStringList sentLines;
            for (const QString &line : sent->split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                sentLines << test::wordsOf(line).join(QLatin1Char(' '));
            qsizetype from = 0;
            for (const QString &line : lines) {
                const QString words = test::wordsOf(line).join(QLatin1Char(' '));
                const qsizetype at = sentLines.indexOf(words, from);
                if (at < 0)
                    reading.fault(QStringLiteral("not read whole, or not in order"), line);
                else
                    from = at + 1;
            }
        }
        report(session, row.caseName, QStringLiteral("default"), name, sent, error, reading, row);
        if (sent && reading.right() && !qEnvironmentVariableIsSet("SCRYLINE_READING_VERBOSE")) {
            for (const QString &line : sent->split(QLatin1Char('\n')))
                say(QStringLiteral("    | ") + line);
        }
        closeWindow(session.host, process, QStringLiteral("Slide"));
    }
    return {row};
}

} // namespace

int main(int argc, char **argv)
{
    // This program draws nothing of its own; the application gets the desktop's display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    const QString caseName = arguments.value(0);
    QStringList themes = arguments.mid(1);
    if (themes.isEmpty())
        themes = {QStringLiteral("Clearlooks"), QStringLiteral("Onyx"), QStringLiteral("Natura"), QStringLiteral("Bear2")};

    std::vector<Row> rows;
    if (caseName == QLatin1String("seam480")) {
        std::vector<Place> places;
        for (const int x : {590, 599}) {
            for (int y = 404; y <= 440; y += 4)
                places.push_back({Across::tkTooltip, QPoint(x, y)});
        }
        for (const QString &theme : themes)
            rows.push_back(seamTrial(caseName, theme, QSize(480, 240), {{140, 170}, {370, 250}, {600, 330}}, places));
    } else if (caseName == QLatin1String("seam640")) {
        const std::vector<Place> places = {{Across::tkTooltip, QPoint(719, 454)}, {Across::tkMenu, QPoint(700, 450)},
                                           {Across::tkMenu, QPoint(700, 454)},    {Across::gtkMenu, QPoint(700, 454)},
                                           {Across::framedWindow, QPoint(700, 450)}};
        for (const QString &theme : themes)
            rows.push_back(seamTrial(caseName, theme, QSize(640, 300), {{140, 170}, {430, 260}, {720, 350}}, places));
    } else if (caseName == QLatin1String("headings")) {
        rows = headingsTrial();
    } else {
        std::fprintf(stderr, "usage: %s seam480|seam640 [THEME ...] | headings\n", argv[0]);
        return 2;
    }

    say(QStringLiteral("\ncase | build | theme | places | right | wrong | first wrong text"));
    bool allRight = true;
    for (const Row &row : rows) {
        say(QStringLiteral("%1 | %2 | %3 | %4 | %5 | %6 | %7")
                .arg(row.caseName, test::hostedProgram(), row.theme)
                .arg(row.places)
                .arg(row.right)
                .arg(row.places - row.right)
                .arg(row.firstWrong));
        allRight = allRight && row.places > 0 && row.right == row.places;
    }
    return allRight ? 0 : 1;
}
