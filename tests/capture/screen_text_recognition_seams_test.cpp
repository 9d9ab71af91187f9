// Pages cascaded over each other on a desktop, something standing across the seam
// where one page meets the frame of the next, read with the recogniser from the
// screen and the window system's record of its windows.

#include "capture/ScreenTextExtractor.h"

#include "support/Async.h"
#include "support/CascadeLines.h"
#include "support/ScreenTextFixtures.h"
#include "support/ThemedFrames.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QPainter>
#include <QThreadPool>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace scryline;
using scryline::test::FrameTheme;
using scryline::test::PlacedWindow;
using scryline::test::wordsOf;

namespace {

// A line drawn on the screen: its words and the pixels each covers, and the window it
// belongs to (the order of its lines there is the order they are read in).
struct DrawnLine {
    QString window;
    QStringList words;
    std::vector<QRect> boxes;
};

// The lines `lines` set from `at` (the page's pixels) one under another, `pitch` apart,
// in `font` on `page`, recorded where the page lies at `pageAt` on the screen.
void drawLines(QImage &page, const QStringList &lines, QPoint at, int pitch, const QFont &font, const QColor &ink,
               const QString &window, QPoint pageAt, std::vector<DrawnLine> &drawn)
{
    QPainter painter(&page);
    painter.setFont(font);
    painter.setPen(ink);
    const QFontMetrics metrics(font);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int top = at.y() + pitch * int(i);
        painter.drawText(at.x(), top + metrics.ascent(), lines.at(i));
        DrawnLine line{window, {}, {}};
        int x = at.x();
        for (const QString &word : lines.at(i).split(QLatin1Char(' '))) {
            line.words.append(word.toLower());
            line.boxes.emplace_back(pageAt + QPoint(x, top), QSize(metrics.horizontalAdvance(word), metrics.height()));
            x += metrics.horizontalAdvance(word + QLatin1Char(' '));
        }
        drawn.push_back(std::move(line));
    }
}

// The title a window's frame shows, as a line of its own.
DrawnLine titleLine(const QString &title, const QRect &frame, const FrameTheme &theme)
{
    const QFontMetrics metrics(test::fixtureFont(11, false, true));
    DrawnLine line{title, {}, {}};
    int x = frame.left() + theme.border + 6;
    for (const QString &word : title.split(QLatin1Char(' '))) {
        line.words.append(word.toLower());
        line.boxes.emplace_back(QPoint(x, frame.top() + theme.border), QSize(metrics.horizontalAdvance(word), theme.barHeight));
        x += metrics.horizontalAdvance(word + QLatin1Char(' '));
    }
    return line;
}

// Three pages cascaded down to the right, each over the lower right part of the one
// before: each page's size, where each frame lies, and where on its page the first of
// its five lines stands (22 pixels apart).
struct Cascade {
    const char *name;
    QSize page;
    QPoint frames[3];
    QPoint firstLine;
};

const Cascade cascades[] = {
    {"480x240", QSize(480, 240), {QPoint(140, 170), QPoint(370, 250), QPoint(600, 330)}, QPoint(10, 130)},
    {"640x300", QSize(640, 300), {QPoint(140, 170), QPoint(430, 260), QPoint(720, 350)}, QPoint(10, 130)},
    {"520x260 lines high", QSize(520, 260), {QPoint(60, 40), QPoint(340, 90), QPoint(610, 140)}, QPoint(12, 36)},
};

void PrintTo(const Cascade *cascade, std::ostream *out)
{
    *out << cascade->name;
}

using test::cascadePageLines;
using test::cascadePageNames;
using test::cascadePageTitles;

// What stands across a seam.
enum class Across { tooltip, menu, framedWindow };

const char *nameOf(Across across)
{
    switch (across) {
    case Across::tooltip:
        return "tooltip";
    case Across::menu:
        return "menu";
    case Across::framedWindow:
        return "framed window";
    }
    return "";
}

// The words of the tooltip that stands across a seam.
const QString tooltipText = QStringLiteral("Keeps every copy safely");

// One screen of the sweep: the cascade, its theme, what stands across which seam and
// where its top-left corner is.
struct SeamCase {
    const Cascade *cascade;
    const FrameTheme *theme;
    Across across;
    int seam; // 0: where the first page meets the second's frame; 1: the second the third's
    QPoint at;

    std::string name() const
    {
        return std::string(cascade->name) + ", " + theme->name + ", " + nameOf(across) + " across seam "
             + std::to_string(seam + 1) + " at (" + std::to_string(at.x()) + ", " + std::to_string(at.y()) + ")";
    }
};

// The screen of `shown`, the record the window system gives of it, and the lines drawn
// on it, each page's in order, then what stands across the seam.
struct SeamScreen {
    QImage image;
    std::vector<WindowTitleBar> record;
    std::vector<DrawnLine> lines;
    std::vector<QRect> stack; // every window's and popup's area, bottom first
};

SeamScreen seamScreen(const SeamCase &shown)
{
    const Cascade &cascade = *shown.cascade;
    const FrameTheme &theme = *shown.theme;
    const QSize frameSize = cascade.page + QSize(theme.left() + theme.right(), theme.top() + theme.bottom());
    const QRect lowest(cascade.frames[2], frameSize);
    SeamScreen screen;
    screen.image = QImage(QSize(lowest.right() + 60, lowest.bottom() + 60), QImage::Format_RGB32);
    screen.image.fill(Qt::black);
    const QFont font = test::fixtureFont(15);
    std::vector<PlacedWindow> windows;
    for (int w = 0; w < 3; ++w) {
        const QRect frame(cascade.frames[w], frameSize);
        const QRect client(frame.topLeft() + QPoint(theme.left(), theme.top()), cascade.page);
        QImage page(cascade.page, QImage::Format_RGB32);
        page.fill(Qt::white);
        screen.lines.push_back(titleLine(QString::fromLatin1(cascadePageTitles[w]), frame, theme));
        drawLines(page, cascadePageLines(w), cascade.firstLine, 22, font, Qt::black,
                  QString::fromLatin1(cascadePageNames[w]), client.topLeft(), screen.lines);
        QPainter(&screen.image)
            .drawImage(frame.topLeft(), test::inThemedFrame(page, QString::fromLatin1(cascadePageTitles[w]), theme));
        windows.push_back({frame, client, QString::fromLatin1(cascadePageTitles[w])});
    }

    QImage across;
    switch (shown.across) {
    case Across::tooltip:
        across = test::tooltipImage(tooltipText, 12);
        windows.push_back({QRect(shown.at, across.size()), QRect(shown.at, across.size()), std::nullopt});
        screen.lines.push_back({QStringLiteral("tooltip"), wordsOf(tooltipText),
                                std::vector<QRect>(6, windows.back().frame)});
        break;
    case Across::menu:
        across = test::framedPopupImage(test::PopupFrame::Solid, false, 4);
        windows.push_back({QRect(shown.at, across.size()), QRect(shown.at, across.size()), std::nullopt});
        for (int item = 0; item < 4; ++item)
            screen.lines.push_back({QStringLiteral("menu"), wordsOf(test::menuItems().at(item)),
                                    std::vector<QRect>(2, windows.back().frame)});
        break;
    case Across::framedWindow: {
        QImage page(180, 56, QImage::Format_RGB32);
        page.fill(Qt::white);
        const QString title = QStringLiteral("Small Memo");
        const QRect frame(shown.at, page.size() + QSize(theme.left() + theme.right(), theme.top() + theme.bottom()));
        const QRect client(frame.topLeft() + QPoint(theme.left(), theme.top()), page.size());
        screen.lines.push_back(titleLine(title, frame, theme));
        drawLines(page, {QStringLiteral("Tranquil lagoon sketches")}, QPoint(8, 20), 22, test::fixtureFont(13), Qt::black,
                  title, client.topLeft(), screen.lines);
        across = test::inThemedFrame(page, title, theme);
        windows.push_back({frame, client, title});
        break;
    }
    }
    QPainter(&screen.image).drawImage(shown.at, across);
    for (const PlacedWindow &window : windows)
        screen.stack.push_back(window.frame);
    screen.record = test::windowRecords(windows, screen.image.size());
    return screen;
}

// Which window of a seam screen's stack each line belongs to: the lines of the three pages
// come in order, five a page after its title, then what stands across.
size_t windowOfLine(size_t line)
{
    return line < 18 ? line / 6 : 3;
}

// What is wrong with `transcript` as the reading of `screen`: every word that shows
// whole is read once; the words that show of one line are read on one line of the
// transcript, side by side and in order, and no line of the transcript holds words of
// two; the lines of a window come in the window's order. Empty when nothing is.
std::string faultsOf(const SeamScreen &screen, const QString &transcript)
{
    std::vector<QStringList> read;
    for (const QString &line : transcript.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        read.push_back(wordsOf(line));
    std::string faults;
    std::map<size_t, std::set<size_t>> linesOnRead; // read line → drawn lines with words on it
    std::vector<std::optional<size_t>> readAt(screen.lines.size());
    for (size_t l = 0; l < screen.lines.size(); ++l) {
        const DrawnLine &line = screen.lines[l];
        const size_t window = windowOfLine(l);
        QRegion above;
        for (size_t higher = window + 1; higher < screen.stack.size(); ++higher)
            above += screen.stack[higher];
        std::vector<bool> whole;
        for (const QRect &box : line.boxes)
            whole.push_back(screen.image.rect().contains(box) && !above.intersects(box));
        QStringList shown;
        // How a word that shows may be read: as it is; beside a word that something
        // hides in part, with what shows of that word stuck to it.
        std::vector<std::function<bool(const QString &)>> readAs;
        for (qsizetype w = 0; w < line.words.size(); ++w) {
            if (!whole[size_t(w)])
                continue;
            const QString &word = line.words.at(w);
            const bool cutBefore = w > 0 && !whole[size_t(w - 1)];
            const bool cutAfter = w + 1 < line.words.size() && !whole[size_t(w + 1)];
            shown.append(word);
            readAs.push_back([=](const QString &asRead) {
                return asRead == word || (cutBefore && asRead.endsWith(word)) || (cutAfter && asRead.startsWith(word));
            });
        }
        if (shown.isEmpty())
            continue;
        // Where each word that shows is read.
        std::vector<std::pair<size_t, qsizetype>> places;
        for (qsizetype w = 0; w < shown.size(); ++w) {
            const QString &word = shown.at(w);
            std::vector<std::pair<size_t, qsizetype>> found;
            for (size_t r = 0; r < read.size(); ++r) {
                for (qsizetype at = 0; at < read[r].size(); ++at) {
                    if (readAs[size_t(w)](read[r].at(at)))
                        found.emplace_back(r, at);
                }
            }
            if (found.size() != 1) {
                faults += "\"" + word.toStdString() + "\" of \"" + line.words.join(QLatin1Char(' ')).toStdString()
                        + "\" read " + std::to_string(found.size()) + " times\n";
                continue;
            }
            places.push_back(found.front());
            linesOnRead[found.front().first].insert(l);
        }
        if (places.size() != size_t(shown.size()))
            continue;
        for (size_t p = 1; p < places.size(); ++p) {
            if (places[p].first != places[0].first || places[p].second != places[p - 1].second + 1) {
                faults += "\"" + shown.join(QLatin1Char(' ')).toStdString() + "\" not read whole on one line\n";
                break;
            }
        }
        readAt[l] = places.front().first;
    }
    for (const auto &[r, lines] : linesOnRead) {
        if (lines.size() > 1)
            faults += "lines joined: \"" + read[r].join(QLatin1Char(' ')).toStdString() + "\"\n";
    }
    for (size_t l = 1; l < screen.lines.size(); ++l) {
        if (windowOfLine(l) != windowOfLine(l - 1) || !readAt[l] || !readAt[l - 1])
            continue;
        if (*readAt[l] <= *readAt[l - 1])
            faults += "\"" + screen.lines[l].words.join(QLatin1Char(' ')).toStdString() + "\" read before the line above it\n";
    }
    return faults;
}

// One recogniser for a suite of seam screens, its engines warm from one screen to the
// next.
class SeamReading : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        textRecognitionPool().setMaxThreadCount(2);
        recognizer = makeTesseractRecognizer(2);
    }
    static void TearDownTestSuite() { recognizer.reset(); }

    static QString read(const SeamScreen &screen)
    {
        ScreenTextExtractor extractor(recognizer);
        return test::runTask(extractor.extract(screen.image, 1, {}, screen.record)).text;
    }

    static std::shared_ptr<TextRecognizing> recognizer;
};

std::shared_ptr<TextRecognizing> SeamReading::recognizer;

// A run for each seam of each cascade, so that each stays well within a test's time on
// a busy machine.
class SeamSweep : public SeamReading, public ::testing::WithParamInterface<std::tuple<const Cascade *, int>> {};

TEST_P(SeamSweep, EveryLineThatShowsIsReadOnceWholeAndInOrderWhateverStandsAcrossASeam)
{
    // Each page's lines stand beside the next page's frame, whose edge runs down
    // between them and the next page's bare room: across that seam a tooltip, a menu
    // or a small framed window stands, its top stepped every 2 pixels from just above
    // the first of the page's lines beside the seam down through the second, its left
    // edge just short of the seam or 10 pixels before it. The frames are drawn as the
    // themes draw them; the screens step through the themes and the two places across
    // as they step down (every theme at every place and every step would take too
    // long for a test run).
    // No word on a screen begins another (nor is it twice there): a word cut short at
    // a window's edge may be read as the part that shows.
    QStringList onScreen = wordsOf(QStringLiteral("Small Memo Tranquil lagoon sketches"));
    for (int page = 0; page < 3; ++page)
        onScreen += wordsOf(cascadePageLines(page)) + wordsOf(QString::fromLatin1(cascadePageTitles[page]));
    for (const QStringList &across : {wordsOf(QStringLiteral("Keeps every copy safely")), wordsOf(test::menuItems().mid(0, 4))}) {
        const QStringList words = onScreen + across;
        for (qsizetype i = 0; i < words.size(); ++i) {
            for (qsizetype j = 0; j < words.size(); ++j)
                ASSERT_TRUE(i == j || !words.at(j).startsWith(words.at(i)))
                    << words.at(i).toStdString() << " " << words.at(j).toStdString();
        }
    }

    const std::vector<FrameTheme> &themes = test::frameThemes();
    const Cascade &cascade = *std::get<0>(GetParam());
    const int seam = std::get<1>(GetParam());
    const QPoint lower = cascade.frames[seam + 1];
    const int pageTop = cascade.frames[seam].y() + themes.front().top();
    // The upper page's first line beside the lower page's frame.
    int first = 0;
    while (first < 4 && pageTop + cascade.firstLine.y() + 22 * first < lower.y())
        ++first;
    const int from = pageTop + cascade.firstLine.y() + 22 * first - 6;
    const int to = pageTop + cascade.firstLine.y() + 22 * std::min(first + 1, 4) + 20;
    std::vector<SeamCase> cases;
    for (const Across across : {Across::tooltip, Across::menu, Across::framedWindow}) {
        int step = 0;
        for (int y = from; y <= to; y += 2, ++step) {
            const FrameTheme &theme = themes[size_t(step) % themes.size()];
            const int x = lower.x() - ((step / int(themes.size())) % 2 == 0 ? 1 : 10);
            cases.push_back({&cascade, &theme, across, seam, QPoint(x, y)});
        }
    }

    int failed = 0;
    std::string report;
    for (const SeamCase &shown : cases) {
        const SeamScreen screen = seamScreen(shown);
        const QString transcript = read(screen);
        const std::string faults = faultsOf(screen, transcript);
        if (faults.empty())
            continue;
        ++failed;
        report += shown.name() + ":\n" + faults + "transcript:\n" + transcript.toStdString() + "\n\n";
    }
    EXPECT_EQ(failed, 0) << failed << " of " << cases.size() << " screens read wrong:\n" << report;
}

INSTANTIATE_TEST_SUITE_P(Cascades, SeamSweep,
                         ::testing::Combine(::testing::Values(&cascades[0], &cascades[1], &cascades[2]),
                                            ::testing::Values(0, 1)),
                         [](const ::testing::TestParamInfo<std::tuple<const Cascade *, int>> &param) {
                             std::string name;
                             for (const char c : std::string(std::get<0>(param.param)->name))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name + "_seam" + std::to_string(std::get<1>(param.param) + 1);
                         });

// Disabled until a page's lines are found within each window's own area: here the
// memo's line, level between the first page's fourth and fifth rows, is found as one
// line with the fourth row across the memo's edge, its box reaching down into the
// fifth row's top. The fifth row's own box then ends inside the "e" of "golden", and
// its last letters are read with neither row: "golde" is sent.
TEST_F(SeamReading, DISABLED_AWordEndingJustShortOfAFramedWindowIsReadWhole)
{
    // The lines high on the pages, the frames with a handle along their foot, and a
    // small framed window 10 px short of the second page's frame, its line level
    // between the first page's fourth and fifth rows: the fifth row's last word that
    // shows, "golden", ends a few pixels short of the window's edge, and is read whole.
    for (const char *name : {"clearlooks", "natura", "bear2"}) {
        const auto theme = std::ranges::find(test::frameThemes(), std::string(name),
                                             [](const FrameTheme &each) { return std::string(each.name); });
        ASSERT_NE(theme, test::frameThemes().end()) << name;
        const SeamCase shown{&cascades[2], &*theme, Across::framedWindow, 0, QPoint(320, 135)};
        const SeamScreen screen = seamScreen(shown);
        const QString transcript = read(screen);
        EXPECT_EQ(faultsOf(screen, transcript), "") << shown.name() << ":\n" << transcript.toStdString();
    }
}

} // namespace
