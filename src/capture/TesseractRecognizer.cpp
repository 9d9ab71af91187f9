#include "capture/TesseractRecognizer.h"

#include "base/Text.h"
#include "capture/EnginePool.h"
#include "capture/ScreenTextLayout.h"
#include "capture/StrokeMask.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <QTransform>

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <dlfcn.h>
#include <malloc.h>
#include <exception>
#include <functional>
#include <mutex>
#include <numeric>
#include <stdexcept>

// The engine library's parallel regions, run inline on the recognition threads.
//
// Our engines already run side by side, one per recognition thread, and each keeps
// to its thread (keepThisThreadSingleThreaded() below): the GNU OpenMP runtime the
// engine library is built with then gives every region a team of one. It still sets
// that team up and tears it down, and the teardown's barrier wakes its waiters with a
// system call whether any wait or not: the LSTM enters a region for every gate of
// every time step, hundreds of thousands a screen, and these calls cost about a
// sixth of a recognition's processor time. Defined here, in the program, the entry
// points the compiler emits for `parallel` and `parallel sections` take the place of
// the runtime's. On a recognition thread they run each region as the runtime runs a
// team of one: the body once, with thread number 0 of 1, and the sections one after
// another. On any other thread they hand the region to the runtime's own entry point.
namespace {
// Set on the threads that recognise (keepThisThreadSingleThreaded()).
thread_local bool regionsInline = false;
// The sections of the region this thread runs inline: the next to hand out and the
// number of sections.
thread_local unsigned nextSection = 0;
thread_local unsigned sectionCount = 0;

// The runtime's own definition of an entry point we take over.
template <typename Function>
Function runtimeEntry(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}
} // namespace

extern "C" {

void GOMP_parallel(void (*body)(void *), void *data, unsigned threads, unsigned flags)
{
    if (!regionsInline) {
        using Entry = void (*)(void (*)(void *), void *, unsigned, unsigned);
        static const auto entry = runtimeEntry<Entry>("GOMP_parallel");
        entry(body, data, threads, flags);
        return;
    }
    body(data);
}

void GOMP_parallel_sections(void (*body)(void *), void *data, unsigned threads, unsigned count, unsigned flags)
{
    if (!regionsInline) {
        using Entry = void (*)(void (*)(void *), void *, unsigned, unsigned, unsigned);
        static const auto entry = runtimeEntry<Entry>("GOMP_parallel_sections");
        entry(body, data, threads, count, flags);
        return;
    }
    // A region inside a section has sections of its own.
    const unsigned outerNext = nextSection;
    const unsigned outerCount = sectionCount;
    nextSection = 1;
    sectionCount = count;
    body(data);
    nextSection = outerNext;
    sectionCount = outerCount;
}

// The number of the next section to run (from 1), or 0 when all have been handed out.
unsigned GOMP_sections_next()
{
    if (!regionsInline) {
        static const auto entry = runtimeEntry<unsigned (*)()>("GOMP_sections_next");
        return entry();
    }
    return nextSection <= sectionCount ? nextSection++ : 0;
}

void GOMP_sections_end_nowait()
{
    if (!regionsInline) {
        static const auto entry = runtimeEntry<void (*)()>("GOMP_sections_end_nowait");
        entry();
    }
}

} // extern "C"

namespace scryline {

int recognitionEngineCount()
{
    return std::clamp(QThread::idealThreadCount(), 1, maximumRecognitionEngines);
}

QThreadPool &textRecognitionPool()
{
    static QThreadPool *pool = [] {
        auto *created = new QThreadPool;
        // One thread per engine: a thread more would only wait for one.
        created->setMaxThreadCount(recognitionEngineCount());
        // The pool is never deleted, so its threads would still be reading while the
        // program's static data, the engine library's among it, is destroyed around
        // them at exit: the application waits for them as it goes.
        if (QCoreApplication::instance())
            qAddPostRoutine([] { textRecognitionPool().waitForDone(); });
        return created;
    }();
    return *pool;
}

namespace {

// The threads that make engines ahead of use, apart from the recognition threads: a
// recognition that starts meanwhile finds every recognition thread free, and takes
// the engines that are ready without waiting for those still being made.
QThreadPool &engineMakingPool()
{
    static QThreadPool *pool = [] {
        auto *created = new QThreadPool;
        created->setMaxThreadCount(maximumRecognitionEngines);
        // A thread ends as soon as no engine is wanted: the idle application keeps
        // none for the next warm-up, which starts its own in a fraction of a
        // millisecond.
        created->setExpiryTimeout(0);
        // Never deleted either; an engine half made at exit is finished first.
        if (QCoreApplication::instance())
            qAddPostRoutine([] { engineMakingPool().waitForDone(); });
        return created;
    }();
    return *pool;
}

// Pixels per inch of the recognition copy: 1.5 pixels per point of a display whose
// point is about 1/96 inch.
constexpr int recognitionDotsPerInch = 144;
// Grey levels by which a pixel must differ from a line's background to count as ink
// when the polarity of the line's text is decided.
constexpr int inkContrast = 40;
// The darkest (or, for light text, the lightest) 1/inkPercentile of a line's pixels
// set its ink level: text strokes, not a stray pixel.
constexpr int inkPercentile = 100;
// Words of a recognised line further apart than this many median character widths
// become separate fragments. Two spaces of a monospaced font (code alignment) stay
// inside a fragment; the gutter between two columns, many times wider, never does.
constexpr double runBreakCharWidths = 3.0;
// Pieces of one row that the sparse segmentation found apart are read as one line
// when the gap between them is at most this many heights of the taller piece: a
// symbol found in slivers ("=") or a short word is then read in context. A narrow
// gutter bridged so is found again between the words (runBreakCharWidths).
constexpr double rowMergeLineHeights = 2.0;
// Lines less tall than this many pixels are enlarged to it before they are read, by
// at most maximumLineEnlargement.
constexpr int smallestReadLineHeight = 24;
constexpr double maximumLineEnlargement = 3.0;
// A line whose least confident word is below this is read a second way. Between
// 0.80 and 0.85 the second reading never changed a word of the evaluation screens.
constexpr double secondLookConfidence = 0.80;
// Two digits of one recognised word further apart than this many heights of the
// word belong to two numbers: a space between digit groups (a clock's "14 09") is
// sometimes read as none, but shows as a gap far wider than any inside one number.
constexpr double digitGroupGapHeights = 0.45;
// Letters whose strokes are wider than the stroke mask's window (strokeWindow) are
// fills to it, as a button is: a bold heading from about 56 pixels, a regular one
// from about 110. Such text is found, and read, on a copy of the page reduced by
// this factor, where the strokes of a bold title 180 pixels high still fit the window.
constexpr int largeTextReduction = 4;
// Lines of the reduced copy less tall than this many pixels of the page are left to
// the page itself: no letter so small has strokes that wide.
constexpr int largeTextLineHeight = 36;
// The share of a line's strokes on the reduced copy that the page's stroke mask may
// have nothing of before the line is read from the reduced copy instead. Where thick
// strokes meet, the page's mask has nothing of a few squares even in letters whose
// strokes fit its window: a fifth of a bold heading's at 48 pixels, which the page
// itself reads whole. From a quarter on, some letters are slivers to it (a third of a
// monospaced heading's at 72 pixels, read with a stray letter beside it; a half of a
// bold one's at 60, read without its capital), and the reduced copy reads the line.
constexpr double missedStrokeShare = 0.25;
// A line of large text is read from the reduced copy unless the page's own lines inside
// it read more than this many times as much (characters times confidence): a button's
// label, read whole on the page, against a stray mark where the reduced copy shows the
// button as a thick stroke. Slivers of a large letter's edges read as a letter or two.
constexpr double largeReadingMargin = 1.25;
// The side of the largest square of strokes, as a share of a line's height, from which
// a line of the reduced copy is a solid shape and no text (holdsSolidShape).
constexpr double solidShapeShare = 0.45;
// Rows shared by the two bands of the layout pass: more than the tallest line of text
// to be expected on a screen.
constexpr int layoutBandOverlap = 96;

// A found line, or a piece of one, and the columns of the page it may be read from:
// none beyond a side where it was cut from the rest of its line.
struct LinePiece {
    QRect line;
    QRect within;
};

struct Word {
    QString text;
    double confidence; // 0 … 1
    QRect box;         // pixels of the recognised image
};

// A text line cut out of the page as dark text on a light ground, at full contrast,
// which is what the recogniser reads best. Screens mix both polarities (light code
// in a dark editor, white labels on coloured buttons) and many contrasts (grey
// comments, coloured keywords). The line's background is its median grey level; the
// line is inverted when its ink is mostly lighter than that; then the span from the
// darkest ink to the background is stretched to black … white.
QImage darkOnLight(const QImage &page, const QRect &crop)
{
    QImage line = page.copy(crop);
    int histogram[256] = {};
    for (int y = 0; y < line.height(); ++y) {
        const uchar *row = line.constScanLine(y);
        for (int x = 0; x < line.width(); ++x)
            ++histogram[row[x]];
    }
    const int pixels = line.width() * line.height();
    const auto level = [&](int rank) {
        int seen = 0;
        for (int value = 0; value < 256; ++value) {
            seen += histogram[value];
            if (seen > rank)
                return value;
        }
        return 255;
    };
    const int background = level(pixels / 2);
    int darker = 0;
    int lighter = 0;
    for (int value = 0; value < 256; ++value) {
        if (value < background - inkContrast)
            darker += histogram[value];
        else if (value > background + inkContrast)
            lighter += histogram[value];
    }
    const bool invert = lighter > darker;
    const int ink = invert ? level(pixels - 1 - pixels / inkPercentile) : level(pixels / inkPercentile);
    const int span = std::abs(background - ink);
    if (span < inkContrast)
        return line; // no ink worth stretching: a blank strip stays as it is

    uchar map[256];
    for (int value = 0; value < 256; ++value) {
        const int distance = invert ? ink - value : value - ink; // 0 at the ink, span at the background
        map[value] = uchar(std::clamp(distance * 255 / span, 0, 255));
    }
    for (int y = 0; y < line.height(); ++y) {
        uchar *row = line.scanLine(y);
        for (int x = 0; x < line.width(); ++x)
            row[x] = map[row[x]];
    }
    return line;
}

// A text line cut out of the page as dark text on a white ground, at full contrast,
// whatever the colours of its parts: a row may hold dark text and a white label on a
// coloured chip side by side. The line's strokes (from the page's stroke mask) are
// taken in runs of one polarity, from left to right; each run is stretched on its
// own from its darkest (or lightest) ink to its ground, the median of the pixels that
// border its strokes, and inverted when its strokes are the lighter. Everything
// farther than strokeHalo pixels from a stroke (fill edges, frames, icons) is ground.
// The cut is padded with ground on every side, so that text at the page's edge has
// a margin like any other.
QImage strokesOnWhite(const QImage &page, const QImage &mask, const QRect &crop, int pad)
{
    constexpr int strokeHalo = 2;
    const int width = crop.width();
    const int height = crop.height();
    QImage line(width + 2 * pad, height + 2 * pad, QImage::Format_Grayscale8);
    line.fill(255);
    const auto stroke = [&](int x, int y) { return mask.constScanLine(crop.top() + y)[crop.left() + x] != noStroke; };
    const auto lighter = [&](int x, int y) {
        return mask.constScanLine(crop.top() + y)[crop.left() + x] == lighterStroke;
    };
    const auto grey = [&](int x, int y) { return int(page.constScanLine(crop.top() + y)[crop.left() + x]); };

    // Columns holding strokes, with their polarity count.
    std::vector<int> balance(size_t(width), 0); // lighter − darker strokes
    std::vector<bool> holds(size_t(width), false);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (stroke(x, y)) {
                holds[size_t(x)] = true;
                balance[size_t(x)] += lighter(x, y) ? 1 : -1;
            }
        }
    }
    // Pieces: columns with strokes, separated by empty ones; runs: pieces of one
    // polarity in a row.
    struct Run {
        int left, right;
        bool light;
    };
    std::vector<Run> runs;
    for (int x = 0; x < width;) {
        if (!holds[size_t(x)]) {
            ++x;
            continue;
        }
        int right = x;
        int sum = 0;
        while (right < width && holds[size_t(right)])
            sum += balance[size_t(right++)];
        const bool light = sum > 0;
        if (!runs.empty() && runs.back().light == light)
            runs.back().right = right - 1;
        else
            runs.push_back(Run{x, right - 1, light});
        x = right;
    }

    for (size_t r = 0; r < runs.size(); ++r) {
        // A run reaches halfway into the empty columns beside it.
        const int from = r == 0 ? 0 : (runs[r - 1].right + runs[r].left + 1) / 2;
        const int to = r + 1 == runs.size() ? width - 1 : (runs[r].right + runs[r + 1].left) / 2;
        const Run &run = runs[r];
        std::vector<int> inks;
        std::vector<int> grounds;
        std::vector<bool> nearStroke(size_t(to - from + 1) * size_t(height), false);
        for (int y = 0; y < height; ++y) {
            for (int x = from; x <= to; ++x) {
                if (!stroke(x, y))
                    continue;
                if (lighter(x, y) == run.light)
                    inks.push_back(grey(x, y));
                for (int ny = std::max(0, y - strokeHalo); ny <= std::min(height - 1, y + strokeHalo); ++ny) {
                    for (int nx = std::max(from, x - strokeHalo); nx <= std::min(to, x + strokeHalo); ++nx)
                        nearStroke[size_t(ny) * size_t(to - from + 1) + size_t(nx - from)] = true;
                }
            }
        }
        for (int y = 0; y < height; ++y) {
            for (int x = from; x <= to; ++x) {
                if (nearStroke[size_t(y) * size_t(to - from + 1) + size_t(x - from)] && !stroke(x, y))
                    grounds.push_back(grey(x, y));
            }
        }
        if (inks.empty() || grounds.empty())
            continue;
        const auto nth = [](std::vector<int> &values, size_t n) {
            std::nth_element(values.begin(), values.begin() + ptrdiff_t(n), values.end());
            return values[n];
        };
        const int ground = nth(grounds, grounds.size() / 2);
        const size_t extreme = inks.size() / 20;
        const int ink = run.light ? nth(inks, inks.size() - 1 - extreme) : nth(inks, extreme);
        const int span = run.light ? ink - ground : ground - ink;
        if (span < inkContrast)
            continue;
        for (int y = 0; y < height; ++y) {
            uchar *out = line.scanLine(y + pad) + pad;
            for (int x = from; x <= to; ++x) {
                if (!nearStroke[size_t(y) * size_t(to - from + 1) + size_t(x - from)])
                    continue;
                const int distance = run.light ? ink - grey(x, y) : grey(x, y) - ink; // 0 at the ink
                out[x] = uchar(std::clamp(distance * 255 / span, 0, 255));
            }
        }
    }
    return line;
}

// The engine finishes loading its models on its first recognition, which costs many
// times a line's recognition: done with three dark bars when the engine is made.
void prime(tesseract::TessBaseAPI &api)
{
    QImage bars(48, 24, QImage::Format_Grayscale8);
    bars.fill(255);
    for (int y = 6; y < 18; ++y) {
        for (int x : {12, 13, 20, 21, 28, 29})
            bars.scanLine(y)[x] = 0;
    }
    api.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
    api.SetImage(bars.constBits(), bars.width(), bars.height(), 1, int(bars.bytesPerLine()));
    api.SetSourceResolution(recognitionDotsPerInch);
    api.Recognize(nullptr);
    api.Clear();
}

// The order in which lines are handed to the recognition threads: the costliest
// first, so that the threads run out of work together, with short lines at the end,
// instead of one reading a long line while the other waits. A reading costs about a
// line's width in heights: the engine scales each line to one height and reads it
// column by column. Lines of one cost keep their order.
std::vector<size_t> costliestFirst(const std::vector<QRect> &lines)
{
    std::vector<size_t> order(lines.size());
    std::iota(order.begin(), order.end(), size_t(0));
    const auto cost = [&](size_t i) { return double(lines[i].width()) / std::max(1, lines[i].height()); };
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return cost(a) > cost(b); });
    return order;
}

// Whether two line pieces lie on one row: they overlap by more than half the height of
// the shorter one.
bool sameRow(const QRect &a, const QRect &b)
{
    const int overlap = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top()) + 1;
    return 2 * overlap > std::min(a.height(), b.height());
}

// Joins line pieces that lie on one row and close together (rowMergeLineHeights),
// taking them from left to right.
std::vector<QRect> mergeRows(std::vector<QRect> pieces)
{
    std::sort(pieces.begin(), pieces.end(), [](const QRect &a, const QRect &b) { return a.left() < b.left(); });
    std::vector<QRect> rows;
    for (const QRect &piece : pieces) {
        const auto joining = std::find_if(rows.begin(), rows.end(), [&](const QRect &row) {
            const int gap = piece.left() - row.right() - 1;
            return sameRow(row, piece) && gap <= rowMergeLineHeights * std::max(row.height(), piece.height());
        });
        if (joining != rows.end())
            *joining = joining->united(piece);
        else
            rows.push_back(piece);
    }
    return rows;
}

// Our engines already run side by side, one per pool thread. An engine library built
// with OpenMP would start a team of spinning threads inside every engine as well,
// and the machine drowns in threads: several times slower than one thread per
// engine. The entry points above run this thread's regions inline from now on; with
// the OpenMP runtime's active levels at 0 for this thread, any region that still
// reaches the runtime runs on the thread that reaches it too. Both settings belong
// to the calling thread; the runtime's is looked up at run time, since the runtime is
// there only when the engine library brought it.
void keepThisThreadSingleThreaded()
{
    using SetMaxActiveLevels = void (*)(int);
    static const auto set = reinterpret_cast<SetMaxActiveLevels>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"));
    if (set)
        set(0);
    regionsInline = true;
}

bool cancelRequested(void *flag, int)
{
    return static_cast<const std::atomic<bool> *>(flag)->load(std::memory_order_relaxed);
}

// Runs task(0) … task(count − 1) on the calling thread and on up to count − 1 helper
// jobs of the recognition pool, each thread taking the next task in turn. When the
// caller runs out of tasks it waits only for helpers already running: a helper still
// queued (the pool busy with other recognitions) then leaves without running any,
// so no recognition waits for another. The first exception of a task stops the
// handing out and is rethrown here.
void runSideBySide(int count, const std::function<void(int)> &task)
{
    struct Shared {
        const std::function<void(int)> *task;
        int count;
        std::atomic<int> next{0};
        std::mutex mutex;
        std::condition_variable idle;
        int running = 0;
        bool closed = false;
        std::exception_ptr error;

        void work()
        {
            for (int index = next++; index < count; index = next++) {
                try {
                    (*task)(index);
                } catch (...) {
                    std::lock_guard lock(mutex);
                    if (!error)
                        error = std::current_exception();
                    next = count;
                    return;
                }
            }
        }
    };
    auto shared = std::make_shared<Shared>();
    shared->task = &task;
    shared->count = count;

    const int helpers = std::min(count, textRecognitionPool().maxThreadCount()) - 1;
    for (int i = 0; i < helpers; ++i) {
        textRecognitionPool().start([shared] {
            {
                std::lock_guard lock(shared->mutex);
                if (shared->closed)
                    return;
                ++shared->running;
            }
            shared->work();
            std::lock_guard lock(shared->mutex);
            --shared->running;
            shared->idle.notify_all();
        });
    }
    shared->work();
    std::unique_lock lock(shared->mutex);
    shared->closed = true;
    shared->idle.wait(lock, [&] { return shared->running == 0; });
    if (shared->error)
        std::rethrow_exception(shared->error);
}

// What `part` makes of each of `items`, made side by side on the pool's threads (the
// passes over a line's box look at each of its pixels several times), put together in
// the items' order.
template <typename Item, typename Part>
auto eachPartedSideBySide(const std::vector<Item> &items, Part part)
{
    using Parts = decltype(part(items.front()));
    std::vector<Parts> each(items.size());
    runSideBySide(int(items.size()), [&](int index) { each[size_t(index)] = part(items[size_t(index)]); });
    Parts all;
    for (Parts &one : each)
        all.insert(all.end(), std::make_move_iterator(one.begin()), std::make_move_iterator(one.end()));
    return all;
}

// The page's stroke mask, its upper and lower half made side by side: the mask is
// made before anything else can start, so a second thread would otherwise wait.
QImage strokeMaskSideBySide(const QImage &page)
{
    QImage mask(page.size(), QImage::Format_Grayscale8);
    if (mask.isNull())
        return mask;
    uchar *bits = mask.bits(); // taken once: each thread writes rows of its own
    const qsizetype bytesPerLine = mask.bytesPerLine();
    const int height = page.height();
    if (height < 4 * strokeMaskContext) {
        strokeMaskRows(page, 0, height, bits, bytesPerLine);
        return mask;
    }
    const int middle = height / 2;
    runSideBySide(2, [&](int band) {
        strokeMaskRows(page, band == 0 ? 0 : middle, band == 0 ? middle : height, bits, bytesPerLine);
    });
    // A frame's edge across the seam, as the whole page has it.
    mendBandSeam(page, mask, middle);
    return mask;
}

// Whether a stroke mask has a stroke in a rectangle.
class StrokeMaskView {
public:
    explicit StrokeMaskView(const QImage &mask)
        : m_mask(mask)
    {
    }
    bool anyIn(const QRect &rect) const
    {
        const QRect inside = rect.intersected(m_mask.rect());
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            const uchar *row = m_mask.constScanLine(y);
            for (int x = inside.left(); x <= inside.right(); ++x) {
                if (row[x] != noStroke)
                    return true;
            }
        }
        return false;
    }

private:
    const QImage &m_mask;
};

// The page reduced by `factor` on each side, each pixel the mean of the factor ×
// factor pixels it stands for; what is left over at the right and bottom edges, less
// than a pixel of the copy, is dropped.
QImage reducedPage(const QImage &page, int factor)
{
    QImage reduced(page.width() / factor, page.height() / factor, QImage::Format_Grayscale8);
    if (reduced.isNull())
        return reduced;
    std::vector<int> sums(size_t(reduced.width()));
    const int block = factor * factor;
    for (int y = 0; y < reduced.height(); ++y) {
        std::fill(sums.begin(), sums.end(), 0);
        for (int dy = 0; dy < factor; ++dy) {
            const uchar *row = page.constScanLine(y * factor + dy);
            for (int x = 0; x < reduced.width(); ++x) {
                for (int dx = 0; dx < factor; ++dx)
                    sums[size_t(x)] += row[x * factor + dx];
            }
        }
        uchar *out = reduced.scanLine(y);
        for (int x = 0; x < reduced.width(); ++x)
            out[x] = uchar((sums[size_t(x)] + block / 2) / block);
    }
    return reduced;
}

// `rect` of the page on its copy reduced by `factor`, and back: every pixel of the
// copy that a pixel of `rect` falls in, and every pixel of the page that one of
// `rect`'s falls on.
QRect reducedRect(const QRect &rect, int factor)
{
    return QRect(QPoint(rect.left() / factor, rect.top() / factor), QPoint(rect.right() / factor, rect.bottom() / factor));
}
QRect enlargedRect(const QRect &rect, int factor)
{
    return QRect(rect.topLeft() * factor, rect.size() * factor);
}

// The rows of `line` of the page's copy reduced by largeTextReduction that hold
// strokes of which the page's own stroke mask has nothing, when more than
// missedStrokeShare of the line's strokes are such: letters whose strokes are wider
// than the mask's window, which it takes for fills. A stroke pixel of the copy stands
// for a square of the page; the page's mask has something of a thin stroke in every
// square it crosses. An empty rectangle when the page's mask holds the line.
QRect rowsOfMissedStrokes(const QImage &mask, const QImage &reducedMask, const QRect &line)
{
    const QRect area = line.intersected(reducedMask.rect());
    if (area.isEmpty())
        return {};
    const StrokeMaskView page(mask);
    int strokes = 0;
    std::vector<int> missed(size_t(area.height()), 0);
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const uchar *row = reducedMask.constScanLine(y);
        for (int x = area.left(); x <= area.right(); ++x) {
            if (row[x] == noStroke)
                continue;
            ++strokes;
            if (!page.anyIn(enlargedRect(QRect(x, y, 1, 1), largeTextReduction)))
                ++missed[size_t(y - area.top())];
        }
    }
    const int missedStrokes = std::accumulate(missed.begin(), missed.end(), 0);
    if (missedStrokes == 0 || double(missedStrokes) <= missedStrokeShare * double(strokes))
        return {};
    const auto holds = [](int pixels) { return pixels > 0; };
    const auto first = std::find_if(missed.begin(), missed.end(), holds);
    const auto last = std::find_if(missed.rbegin(), missed.rend(), holds);
    return QRect(QPoint(area.left(), area.top() + int(first - missed.begin())),
                 QPoint(area.right(), area.bottom() - int(last - missed.rbegin())));
}

// Whether `line` of a stroke mask holds a solid shape rather than letters: a square of
// strokes at least solidShapeShare of the line's height on each side. A letter's
// strokes are thin beside its height, however bold (a fifth of it, a little more where
// two meet); a switch, an avatar's disc or a filled box is as thick as it is tall.
bool holdsSolidShape(const QImage &mask, const QRect &line)
{
    const QRect area = line.intersected(mask.rect());
    const int width = area.width();
    std::vector<int> above(size_t(std::max(0, width)), 0);
    std::vector<int> here(above.size(), 0);
    int largest = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const uchar *row = mask.constScanLine(y);
        for (int i = 0; i < width; ++i) {
            if (row[area.left() + i] == noStroke) {
                here[size_t(i)] = 0;
                continue;
            }
            const int left = i > 0 ? here[size_t(i - 1)] : 0;
            const int diagonal = i > 0 ? above[size_t(i - 1)] : 0;
            here[size_t(i)] = 1 + std::min({left, above[size_t(i)], diagonal});
            largest = std::max(largest, here[size_t(i)]);
        }
        std::swap(above, here);
    }
    return double(largest) >= solidShapeShare * double(line.height());
}

// Hands the memory that engines and readings left free back to the system. The
// recognition threads go first, unless a reading keeps them: what each holds for
// itself (its allocator's cache, its thread data, its stack) goes with it. Their
// expiry ends them within a minute anyway, but an idle time shorter than that would
// otherwise leave them. Then the allocator, which keeps what was freed for the
// process, most of it scattered between blocks still in use, gives back every whole
// page it holds free: without this the idle application would stay at the size of
// its last run after its engines went.
void returnFreedMemory()
{
    textRecognitionPool().waitForDone(0);
    malloc_trim(0);
}

// Starts `api` for the layout pass alone. Finding the lines needs no language model:
// an engine so started costs a few milliseconds and about a megabyte, where a
// recognition engine costs well over a tenth of a second and ten times the memory.
// The layout pass therefore never waits for a recognition engine, and the ones a run
// is missing (the first after the launch or after the idle time) are made meanwhile.
void startLayoutEngine(tesseract::TessBaseAPI &api)
{
    api.InitForAnalysePage();
    keepThisThreadSingleThreaded();
}

// Some of the library's settings are not an engine's but the process's (variables
// the library declares once, outside any engine): setting one through any engine
// writes it for all. They are written once, before any engine of ours exists, and
// never while one reads them.
void settleLibraryWideRecognitionSettings()
{
    static std::once_flag settled;
    std::call_once(settled, [] {
        tesseract::TessBaseAPI api;
        // Every row is taken for proportional text. The search for fixed-pitch rows
        // (monospaced text cut into character cells) costs a few percent of a
        // reading, and its cells serve only the older character classifier: the LSTM
        // reads each run of words whole and places the spaces itself, monospaced
        // code included. The layout pass segments with the same setting.
        api.SetVariable("textord_all_prop", "1");
    });
}

// A started engine, ready to recognise.
std::unique_ptr<tesseract::TessBaseAPI> makeEngine()
{
    auto created = std::make_unique<tesseract::TessBaseAPI>();
    if (created->Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0)
        throw std::runtime_error("the recognition engine could not start");
    // Polarity is settled before recognition (darkOnLight), so the engine need not
    // retry every word inverted.
    created->SetVariable("tessedit_do_invert", "0");
    keepThisThreadSingleThreaded();
    prime(*created);
    return created;
}

class TesseractRecognizer final : public TextRecognizing, public std::enable_shared_from_this<TesseractRecognizer> {
public:
    explicit TesseractRecognizer(int engines, Clock &clock = Clock::system())
        : m_engines(engines, recognitionEngineIdleTime, makeEngine, clock, [this] {
            returnFreedMemory();
            // A standby engine that was in use went with the others: a fresh one
            // replaces it, made after the memory went back so that it fills what the
            // run left free.
            makeInBackground(m_engines.kept());
        })
    {
        // Before any engine is made or any layout runs.
        settleLibraryWideRecognitionSettings();
    }

    std::vector<TextFragment> recognize(const QImage &image, const std::atomic<bool> &cancelled) override;
    std::vector<TextFragment> recognizeApart(const QImage &image, const std::atomic<bool> &cancelled,
                                             const std::vector<QRegion> &apart) override;
    void setStandby(bool standby) override;
    void warmUp() override;

    // Lets the engines that are not in use go now.
    void releaseEngines() { m_engines.releaseIdle(); }
    void setIdleTime(Duration idleTime) { m_engines.setIdleTime(idleTime); }
    int engineCount() const { return m_engines.aliveCount(); }

private:
    using Engines = EnginePool<tesseract::TessBaseAPI>;

    Engines::Lease engine();
    // Makes engines in the background until `upTo` exist, side by side.
    void makeInBackground(int upTo);
    std::vector<QRect> findLines(const QImage &page);
    std::vector<QRect> findLinesInBand(const QImage &page, int top, int bottom, int ownTop, int ownBottom);
    std::vector<LinePiece> linePieces(const QImage &page, const QImage &mask, const std::vector<QRegion> &apart);
    std::vector<Word> readLine(const QImage &page, const QImage &mask, const QRect &line,
                               const std::atomic<bool> &cancelled, const QRect &within);

    Engines m_engines;
};

TesseractRecognizer::Engines::Lease TesseractRecognizer::engine()
{
    Engines::Lease lease = m_engines.borrow();
    // The engine may have been made on another thread: the setting is this thread's.
    keepThisThreadSingleThreaded();
    return lease;
}

void TesseractRecognizer::setStandby(bool standby)
{
    m_engines.setKept(standby ? standbyRecognitionEngines : 0);
    if (standby)
        makeInBackground(standbyRecognitionEngines);
}

void TesseractRecognizer::warmUp()
{
    makeInBackground(m_engines.capacity());
}

void TesseractRecognizer::makeInBackground(int upTo)
{
    // One job per engine that may be missing; a job finds out under the pool's lock
    // whether its engine is still wanted (a run may have made it meanwhile).
    for (int i = 0; i < std::min(upTo, m_engines.capacity()); ++i) {
        engineMakingPool().start([self = shared_from_this(), upTo] {
            try {
                self->m_engines.makeOne(upTo);
            } catch (const std::exception &) {
                // The first recognition reports an engine that cannot start.
            }
        });
    }
}

std::vector<QRect> TesseractRecognizer::findLines(const QImage &page)
{
    // The layout pass is the one step that cannot be shared out line by line, so a
    // tall page is analysed as two bands side by side. The bands overlap by several
    // line heights; each keeps the lines whose middle lies in its own half, which it
    // holds whole.
    const int height = page.height();
    const int overlap = std::max(layoutBandOverlap, height / 16);
    if (height < 4 * overlap)
        return mergeRows(findLinesInBand(page, 0, height, 0, height));
    const int middle = height / 2;
    std::vector<QRect> bands[2];
    runSideBySide(2, [&](int band) {
        bands[band] = band == 0 ? findLinesInBand(page, 0, middle + overlap, 0, middle)
                                : findLinesInBand(page, middle - overlap, height, middle, height);
    });
    std::vector<QRect> lines = std::move(bands[0]);
    lines.insert(lines.end(), bands[1].begin(), bands[1].end());
    return mergeRows(std::move(lines));
}

// The lines of rows `top` to `bottom` − 1 of the page whose middle lies in rows
// `ownTop` to `ownBottom` − 1, in page coordinates.
std::vector<QRect> TesseractRecognizer::findLinesInBand(const QImage &page, int top, int bottom, int ownTop, int ownBottom)
{
    tesseract::TessBaseAPI api;
    startLayoutEngine(api);
    // Sparse-text segmentation: a screen is loose text in panels, not a printed page.
    api.SetPageSegMode(tesseract::PSM_SPARSE_TEXT);
    // The mask is black and white already: handed over as one bit a pixel (1 white),
    // the engine keeps an eighth of the grey band and no thresholded copy of it.
    const int width = page.width();
    const int height = bottom - top;
    const int bytesPerLine = (width + 7) / 8;
    std::vector<uchar> bits(size_t(bytesPerLine) * size_t(height), 0);
    for (int y = 0; y < height; ++y) {
        const uchar *row = page.constScanLine(top + y);
        uchar *packed = bits.data() + size_t(y) * size_t(bytesPerLine);
        for (int x = 0; x < width; ++x) {
            if (row[x] == noStroke)
                packed[x / 8] |= uchar(0x80 >> (x % 8));
        }
    }
    api.SetImage(bits.data(), width, height, 0, bytesPerLine);
    api.SetSourceResolution(recognitionDotsPerInch);
    // No iterator means an empty page (an engine without an image, the only other
    // cause, cannot occur here).
    std::unique_ptr<tesseract::PageIterator> iterator(api.AnalyseLayout());
    std::vector<QRect> lines;
    if (!iterator) {
        api.Clear();
        return lines;
    }
    do {
        int left = 0, lineTop = 0, right = 0, lineBottom = 0;
        if (!PTIsTextType(iterator->BlockType())
            || !iterator->BoundingBox(tesseract::RIL_TEXTLINE, &left, &lineTop, &right, &lineBottom))
            continue;
        const QRect line = QRect(QPoint(left, lineTop), QPoint(right - 1, lineBottom - 1)).translated(0, top);
        if (line.center().y() >= ownTop && line.center().y() < ownBottom)
            lines.push_back(line);
    } while (iterator->Next(tesseract::RIL_TEXTLINE));
    iterator.reset();
    api.Clear();
    return lines;
}

// Reads one prepared line image with `api`. `toPage` maps the image's pixels to the
// page's. Returns false when cancelled; throws when the engine fails.
bool readImage(tesseract::TessBaseAPI &api, const QImage &image, const QTransform &toPage,
               const std::atomic<bool> &cancelled, std::vector<Word> &words)
{
    words.clear();
    api.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
    api.SetImage(image.constBits(), image.width(), image.height(), 1, int(image.bytesPerLine()));
    api.SetSourceResolution(recognitionDotsPerInch);

    tesseract::ETEXT_DESC monitor;
    monitor.cancel = &cancelRequested;
    monitor.cancel_this = const_cast<std::atomic<bool> *>(&cancelled);
    const int status = api.Recognize(&monitor);
    if (status != 0) {
        api.Clear();
        if (cancelled.load())
            return false;
        throw std::runtime_error("a text line could not be recognised");
    }

    // Words are put together from their characters, so that a word can be split.
    std::unique_ptr<tesseract::ResultIterator> iterator(api.GetIterator());
    if (iterator && !iterator->Empty(tesseract::RIL_WORD)) {
        do {
            const double confidence = double(iterator->Confidence(tesseract::RIL_WORD)) / 100;
            QString text;
            QRect box;
            QChar previous;
            int previousRight = 0;
            int left = 0, top = 0, right = 0, bottom = 0;
            int wordHeight = 0;
            if (iterator->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom))
                wordHeight = bottom - top;
            const auto close = [&] {
                if (!text.isEmpty())
                    words.push_back(Word{text, confidence, toPage.mapRect(box)});
                text.clear();
                box = QRect();
            };
            do {
                std::unique_ptr<char[]> symbol(iterator->GetUTF8Text(tesseract::RIL_SYMBOL));
                if (!symbol || !iterator->BoundingBox(tesseract::RIL_SYMBOL, &left, &top, &right, &bottom))
                    continue;
                const QString character = QString::fromUtf8(symbol.get());
                // A space read as none between digit groups (digitGroupGapHeights).
                if (!text.isEmpty() && previous.isDigit() && !character.isEmpty() && character.front().isDigit()
                    && double(left - previousRight) > digitGroupGapHeights * wordHeight)
                    close();
                text += character;
                box |= QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
                previous = character.isEmpty() ? QChar() : character.back();
                previousRight = right;
            } while (!iterator->IsAtFinalElement(tesseract::RIL_WORD, tesseract::RIL_SYMBOL)
                     && iterator->Next(tesseract::RIL_SYMBOL));
            close();
        } while (iterator->Next(tesseract::RIL_WORD));
    }
    iterator.reset();
    api.Clear();
    return true;
}

// How well a reading went: its characters' mean confidence.
double readingConfidence(const std::vector<Word> &words)
{
    double weighted = 0;
    qsizetype characters = 0;
    for (const Word &word : words) {
        weighted += word.confidence * double(word.text.size());
        characters += word.text.size();
    }
    return characters > 0 ? weighted / double(characters) : 0;
}

std::vector<Word> TesseractRecognizer::readLine(const QImage &page, const QImage &mask, const QRect &line,
                                                const std::atomic<bool> &cancelled, const QRect &within)
{
    const int margin = std::max(2, line.height() / 4);
    const QRect crop = line.adjusted(-margin, -margin, margin, margin).intersected(within);
    if (crop.isEmpty())
        return {};

    // Small text (a 1× screen's secondary text) is enlarged smoothly before reading: the
    // engine's own scaling of a few pixels' strokes loses them.
    const double enlargement = line.height() < smallestReadLineHeight
                                 ? std::min(maximumLineEnlargement, double(smallestReadLineHeight) / line.height())
                                 : 1.0;
    const auto preparedAt = [&](bool byRuns, double scale, QTransform &toPage) {
        const int pad = byRuns ? margin : 0;
        QImage image = byRuns ? strokesOnWhite(page, mask, crop, pad) : darkOnLight(page, crop);
        if (scale > 1) {
            image = image.scaled(qRound(image.width() * scale), qRound(image.height() * scale),
                                 Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        toPage = QTransform::fromScale(1 / scale, 1 / scale)
                 * QTransform::fromTranslate(crop.left() - pad, crop.top() - pad);
        return image;
    };
    const auto prepared = [&](bool byRuns, QTransform &toPage) { return preparedAt(byRuns, enlargement, toPage); };

    // The line is read as a whole first (darkOnLight); a line with a word of low
    // confidence is read again with each run of strokes set dark on white by itself
    // (strokesOnWhite), which parts white labels on chips from the dark text beside
    // them, and the more confident reading is kept.
    const Engines::Lease lease = engine();
    QTransform toPage;
    std::vector<Word> words;
    if (!readImage(*lease, prepared(false, toPage), toPage, cancelled, words))
        return {};
    const auto weakest = std::min_element(words.begin(), words.end(), [](const Word &a, const Word &b) {
        return a.confidence < b.confidence;
    });
    if (words.empty() || weakest->confidence < secondLookConfidence) {
        std::vector<Word> second;
        if (!readImage(*lease, prepared(true, toPage), toPage, cancelled, second))
            return {};
        if (readingConfidence(second) > readingConfidence(words))
            words = std::move(second);
    }
    // A long word of sharp strokes a pixel wide (a font's sample of capitals, slanted
    // and unsmoothed) enlarged by a fraction comes out with strokes of uneven weight,
    // and one unsure letter takes the whole word's confidence below the floor: the
    // line is lost. Such a line, and only such a line, is read once more enlarged by
    // the nearest whole factor, its strokes set dark on white by themselves, and the
    // more confident reading is kept; lines that read well, and lines read at their
    // own size, cost nothing more.
    const double wholeEnlargement = std::round(enlargement);
    if (wholeEnlargement != enlargement && readingConfidence(words) < ScreenTextLayout::confidenceFloor) {
        std::vector<Word> even;
        if (!readImage(*lease, preparedAt(true, wholeEnlargement, toPage), toPage, cancelled, even))
            return {};
        if (readingConfidence(even) > readingConfidence(words))
            words = std::move(even);
    }
    return words;
}

// The fragments of one text line: runs of words, split at wide gaps. A recognised
// line may run across the gutter of two columns whose rows line up; split there, its
// pieces keep the gutter empty for the column detection. Words within a run stay one
// fragment, so that the layout sets them apart by single spaces, as written.
void appendRuns(std::vector<TextFragment> &fragments, std::vector<Word> words, QSize page)
{
    std::erase_if(words, [](const Word &word) { return word.text.trimmed().isEmpty(); });
    if (words.empty())
        return;
    std::stable_sort(words.begin(), words.end(), [](const Word &a, const Word &b) { return a.box.left() < b.box.left(); });

    std::vector<TextFragment> asFragments;
    for (const Word &word : words)
        asFragments.push_back(TextFragment{word.text, word.confidence, QRectF(word.box)});
    const double runBreak = runBreakCharWidths * ScreenTextLayout::detail::medianCharacterWidth(asFragments);

    const auto addRun = [&](size_t first, size_t last) {
        QString text;
        double weighted = 0;
        qsizetype characters = 0;
        QRect box;
        for (size_t i = first; i <= last; ++i) {
            if (i > first)
                text += QLatin1Char(' ');
            text += words[i].text;
            const qsizetype count = graphemeCount(words[i].text);
            weighted += words[i].confidence * double(count);
            characters += count;
            box = box.united(words[i].box);
        }
        const QRectF normalised(double(box.left()) / page.width(), double(box.top()) / page.height(),
                                double(box.width()) / page.width(), double(box.height()) / page.height());
        fragments.push_back(TextFragment{text, characters > 0 ? weighted / double(characters) : 0, normalised});
    };

    size_t runStart = 0;
    for (size_t i = 1; i < words.size(); ++i) {
        const int gap = words[i].box.left() - (words[i - 1].box.right() + 1);
        if (runBreak > 0 && gap > runBreak) {
            addRun(runStart, i - 1);
            runStart = i;
        }
    }
    addRun(runStart, words.size() - 1);
}

// `lines` cut where they run from one of `apart` into another or out of them, as
// their middle row goes, each piece read from its own area only: the margin a line
// is read with takes nothing of the letters right beyond the edge.
std::vector<LinePiece> linePiecesApart(const std::vector<QRect> &lines, const std::vector<QRegion> &apart,
                                       const QRect &page)
{
    std::vector<LinePiece> pieces;
    pieces.reserve(lines.size());
    for (const QRect &line : lines) {
        // The area each column of the middle row lies in; -1 for none.
        std::vector<int> owner(size_t(line.width()), -1);
        const QRect row(line.left(), line.center().y(), line.width(), 1);
        for (size_t area = 0; area < apart.size(); ++area) {
            for (const QRect &part : apart[area].intersected(row)) {
                for (int x = part.left(); x <= part.right(); ++x)
                    owner[size_t(x - line.left())] = int(area);
            }
        }
        int start = 0;
        for (int x = 1; x <= line.width(); ++x) {
            if (x < line.width() && owner[size_t(x)] == owner[size_t(x - 1)])
                continue;
            const int left = line.left() + start;
            const int right = line.left() + x - 1;
            const QRect within(QPoint(start > 0 ? left : page.left(), page.top()),
                               QPoint(x < line.width() ? right : page.right(), page.bottom()));
            pieces.push_back({QRect(QPoint(left, line.top()), QPoint(right, line.bottom())), within});
            start = x;
        }
    }
    return pieces;
}

// The rows of `line` from the first that holds a stroke of the mask to the last; the
// line itself when none does.
QRect toOwnStrokes(const QImage &mask, const QRect &line)
{
    const QRect box = line.intersected(mask.rect());
    int top = box.bottom() + 1;
    int bottom = box.top() - 1;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        const uchar *row = mask.constScanLine(y);
        if (std::any_of(row + box.left(), row + box.right() + 1, [](uchar pixel) { return pixel != noStroke; })) {
            top = std::min(top, y);
            bottom = y;
        }
    }
    return top <= bottom ? QRect(QPoint(line.left(), top), QPoint(line.right(), bottom)) : line;
}

std::vector<TextFragment> TesseractRecognizer::recognize(const QImage &image, const std::atomic<bool> &cancelled)
{
    return recognizeApart(image, cancelled, {});
}

// The lines of a page to read, each with the columns it may be read from: one layout
// pass over the page's strokes, `mask` (every polarity and ground made black on
// white), and the passes that mend what it found.
std::vector<LinePiece> TesseractRecognizer::linePieces(const QImage &page, const QImage &mask,
                                                       const std::vector<QRegion> &apart)
{
    std::vector<QRect> lines = findLines(mask);
    // The layout pass drops text standing alone in a few strokes (a row number, a
    // digit in a badge); the strokes it left out are read as lines of their own.
    {
        std::vector<QRect> more = strokeGroups(mask, lines);
        lines.insert(lines.end(), more.begin(), more.end());
        lines = mergeRows(std::move(lines));
        // The line finder leaves a line's marks out of its box (the colon of "Name:").
        std::vector<QRect> widened(lines.size());
        runSideBySide(int(lines.size()), [&](int index) {
            widened[size_t(index)] = withMarksAfter(mask, lines[size_t(index)], lines);
        });
        lines = std::move(widened);
    }
    // A separator the finder took in with a row is left out of what the row is read from,
    // and rows of text it took for one line inside a frame are read apart. A row of boxed
    // buttons keeps its frames: each button is read inside its own below.
    lines = eachPartedSideBySide(lines, [&](const QRect &line) -> std::vector<QRect> {
        const QRect trimmed = withoutRulesBeside(mask, line);
        if (!framedInsides(mask, trimmed).empty())
            return {trimmed};
        return rowsOfText(mask, trimmed);
    });
    return eachPartedSideBySide(
        linePiecesApart(lines, apart, page.rect()), [&](const LinePiece &piece) -> std::vector<LinePiece> {
            // A row of boxed buttons: each read inside its frame.
            const std::vector<FramedInside> insides = framedInsides(mask, piece.line);
            if (!insides.empty()) {
                std::vector<LinePiece> framed;
                for (const FramedInside &inside : insides)
                    framed.push_back({inside.strokes, inside.room.intersected(piece.within)});
                return framed;
            }
            // A piece cut at a window's edge: what the line took in beyond that edge (a
            // line of the other window level with this one, but higher or lower) may have
            // set its rows, so the piece is read as the rows of text its own columns hold,
            // from its own strokes' rows: read as far up or down as the other window's
            // line reached, its margin takes in the row above or below it, and its words
            // come out as tall as both rows, on that row's line too.
            if (piece.within == page.rect())
                return {piece};
            std::vector<LinePiece> rows;
            for (const QRect &row : rowsOfText(mask, toOwnStrokes(mask, piece.line)))
                rows.push_back({row, piece.within});
            return rows;
        });
}

std::vector<TextFragment> TesseractRecognizer::recognizeApart(const QImage &image, const std::atomic<bool> &cancelled,
                                                              const std::vector<QRegion> &apart)
{
    if (image.isNull())
        return {};
    // The page and its copy reduced for large text (largeTextReduction), each with its
    // stroke mask and its lines, read from its own pixels.
    struct Scale {
        QImage page;
        QImage mask;
        std::vector<LinePiece> pieces;
    };
    Scale full;
    full.page = image.convertToFormat(QImage::Format_Grayscale8);
    full.mask = strokeMaskSideBySide(full.page);
    full.pieces = linePieces(full.page, full.mask, apart);

    // The lines of large text: those of the reduced copy with strokes that the page's
    // mask has nothing of (rowsOfMissedStrokes). Such a line stands for what the
    // page's own lines found inside it, which may be a few slivers of its letters'
    // edges, or the label of a button the size of a large letter (a fill to the page's
    // mask, a stroke to the reduced copy's): the better reading of the two is kept.
    Scale reduced;
    reduced.page = reducedPage(full.page, largeTextReduction);
    // For each of the page's lines, the large line it lies inside for the most part, or -1.
    std::vector<int> insideLarge(full.pieces.size(), -1);
    if (reduced.page.height() * largeTextReduction >= largeTextLineHeight) {
        std::vector<QRegion> reducedApart;
        for (const QRegion &area : apart) {
            QRegion onCopy;
            for (const QRect &part : area)
                onCopy += reducedRect(part, largeTextReduction);
            reducedApart.push_back(std::move(onCopy));
        }
        reduced.mask = strokeMaskSideBySide(reduced.page);
        reduced.pieces = linePieces(reduced.page, reduced.mask, reducedApart);
        // Each kept to the rows of those strokes: the reduced copy's finder may take a
        // line of small print close under a heading in with it.
        std::erase_if(reduced.pieces, [&](LinePiece &piece) {
            const QRect rows = piece.line.height() * largeTextReduction < largeTextLineHeight
                                 ? QRect()
                                 : rowsOfMissedStrokes(full.mask, reduced.mask, piece.line);
            if (rows.height() * largeTextReduction < largeTextLineHeight || holdsSolidShape(reduced.mask, piece.line))
                return true;
            piece.line.setTop(rows.top());
            piece.line.setBottom(rows.bottom());
            return false;
        });
        // The slivers of large letters that the page's mask kept lie at their edges,
        // some a pixel or two outside the box the reduced copy gives them.
        const auto area = [](const QRect &box) { return qint64(box.width()) * qint64(box.height()); };
        constexpr int edge = 2 * largeTextReduction;
        for (size_t piece = 0; piece < full.pieces.size(); ++piece) {
            const QRect &line = full.pieces[piece].line;
            for (size_t large = 0; large < reduced.pieces.size() && insideLarge[piece] < 0; ++large) {
                const QRect onPage =
                    enlargedRect(reduced.pieces[large].line, largeTextReduction).adjusted(-edge, -edge, edge, edge);
                if (2 * area(line.intersected(onPage)) > area(line))
                    insideLarge[piece] = int(large);
            }
        }
    }

    // Each line read side by side on the pool's threads, each with its own engine.
    struct Reading {
        const Scale *scale;
        const LinePiece *piece;
    };
    std::vector<Reading> readings;
    std::vector<QRect> lines;
    for (const Scale *scale : {&full, &reduced}) {
        for (const LinePiece &piece : scale->pieces) {
            readings.push_back({scale, &piece});
            lines.push_back(piece.line);
        }
    }
    std::vector<std::vector<Word>> words(lines.size());
    const std::vector<size_t> order = costliestFirst(lines);
    runSideBySide(int(lines.size()), [&](int index) {
        const size_t line = order[size_t(index)];
        const Reading &reading = readings[line];
        if (!cancelled.load())
            words[line] = readLine(reading.scale->page, reading.scale->mask, reading.piece->line, cancelled,
                                   reading.piece->within);
    });

    // A large line's reading against that of the page's lines inside it: the large one
    // is kept when it reads with confidence (a line of letters, not the marks of a
    // shape) and theirs does not read clearly more (largeReadingMargin).
    const auto score = [](const std::vector<Word> &read) {
        double sum = 0;
        for (const Word &word : read)
            sum += word.confidence * double(word.text.size());
        return sum;
    };
    for (size_t large = 0; large < reduced.pieces.size(); ++large) {
        std::vector<Word> &largeWords = words[full.pieces.size() + large];
        double inside = 0;
        for (size_t piece = 0; piece < full.pieces.size(); ++piece) {
            if (insideLarge[piece] == int(large))
                inside += score(words[piece]);
        }
        const bool keepLarge = score(largeWords) * largeReadingMargin >= inside
                            && readingConfidence(largeWords) >= secondLookConfidence;
        for (size_t piece = 0; piece < full.pieces.size(); ++piece) {
            if (insideLarge[piece] == int(large) && keepLarge)
                words[piece].clear();
        }
        if (!keepLarge)
            largeWords.clear();
    }

    std::vector<TextFragment> fragments;
    for (size_t line = 0; line < lines.size(); ++line)
        appendRuns(fragments, std::move(words[line]), readings[line].scale->page.size());
    return fragments;
}

} // namespace

std::shared_ptr<TextRecognizing> makeTesseractRecognizer(int engines)
{
    return std::make_shared<TesseractRecognizer>(engines);
}

std::shared_ptr<TextRecognizing> makeTesseractRecognizer(int engines, Clock &clock)
{
    return std::make_shared<TesseractRecognizer>(engines, clock);
}

int tesseractEngineCount(const TextRecognizing &recognizer)
{
    const auto *tesseract = dynamic_cast<const TesseractRecognizer *>(&recognizer);
    return tesseract ? tesseract->engineCount() : 0;
}

namespace {
std::shared_ptr<TesseractRecognizer> processRecognizer()
{
    static const std::shared_ptr<TesseractRecognizer> recognizer = [] {
        auto made = std::make_shared<TesseractRecognizer>(recognitionEngineCount());
        // The engines go with the application, while the engine library's own
        // shared data, made after this recogniser, still exists.
        if (QCoreApplication::instance())
            qAddPostRoutine([] {
                // An engine still being made or lent is given back first.
                engineMakingPool().waitForDone();
                textRecognitionPool().waitForDone();
                recognizer->releaseEngines();
            });
        return made;
    }();
    return recognizer;
}
} // namespace

bool textRecognitionBusy()
{
    return engineMakingPool().activeThreadCount() > 0 || textRecognitionPool().activeThreadCount() > 0;
}

std::shared_ptr<TextRecognizing> tesseractRecognizer()
{
    return processRecognizer();
}

void setRecognitionEngineIdleTime(Duration idleTime)
{
    processRecognizer()->setIdleTime(idleTime);
}

} // namespace scryline
